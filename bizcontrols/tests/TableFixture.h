// Small client datasets for the service tests: the packets the host's
// load events hand over.
#pragma once

#include <utility>
#include <vector>

#include "platform/db/ClientDataSet.h"

struct TColumnSpec {
  const char* Name;
  TFieldType Type;
  Integer Size = 0;
};

// Fills ADataSet (closed or open) with the columns and rows.
inline void FillTable(TClientDataSet* ADataSet, const std::vector<TColumnSpec>& AColumns,
                      const std::vector<std::vector<Variant>>& ARows) {
  ADataSet->Close();
  ADataSet->FieldDefs().Clear();
  for (const TColumnSpec& c : AColumns) ADataSet->FieldDefs().Add(c.Name, c.Type, c.Size);
  ADataSet->CreateDataSet();
  for (const auto& row : ARows) ADataSet->AppendRecord(row);
  ADataSet->First();
}

// The rows as the packet a host passes over.
inline Variant TablePacket(const std::vector<TColumnSpec>& AColumns, const std::vector<std::vector<Variant>>& ARows) {
  TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
  FillTable(ds.get(), AColumns, ARows);
  return ds->Data();
}
