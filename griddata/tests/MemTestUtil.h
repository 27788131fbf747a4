// Shared fixture pieces for the in-memory dataset tests.
#pragma once

#include <gtest/gtest.h>

#include "griddata/uvqMemDataset.h"

// A dataset of ID (integer), Name (string 20) and Amount (float).
inline TOwned<TvqMemDataset> MakeMem(std::initializer_list<std::pair<String, TFieldType>> fields = {
                                         {"ID", TFieldType::ftInteger},
                                         {"Name", TFieldType::ftString},
                                         {"Amount", TFieldType::ftFloat}}) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  for (auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == TFieldType::ftString ? 20 : 0);
  ds->CreateDataset();
  return ds;
}

inline void AddRow(TDataSet& ds, std::initializer_list<Variant> values) {
  ds.Append();
  Integer i = 0;
  for (const Variant& v : values) ds.Fields().Fields(i++)->SetAsVariant(v);
  ds.Post();
}

// The values of one field in visible order, as texts ("" for null).
inline std::vector<String> Column(TDataSet& ds, const String& field) {
  std::vector<String> r;
  ds.First();
  while (!ds.Eof()) {
    r.push_back(ds.FieldByName(field)->AsString());
    ds.Next();
  }
  return r;
}

using Strings = std::vector<String>;
