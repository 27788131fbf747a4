// The in-memory dataset's readers under fuzzing, shared by the fuzz
// drivers and the tests that replay the seeds and mutate them. Each feeds
// bytes to one reader of a dataset with a field of every kind, accepts
// only the reader's own exceptions, reads every value of every record
// back as text, and checks that the dataset is left usable (browsing,
// controls enabled, a record can be added). Anything else escapes.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "griddata/uvqMemDataset.h"
#include "platform/os/Files.h"

inline TOwned<TvqMemDataset> FuzzDataset() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 10);
  ds->FieldDefs().Add("W", TFieldType::ftWideString, 10);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat);
  ds->FieldDefs().Add("Day", TFieldType::ftDate);
  ds->FieldDefs().Add("T", TFieldType::ftDateTime);
  ds->FieldDefs().Add("B", TFieldType::ftBoolean);
  ds->FieldDefs().Add("L", TFieldType::ftLargeint);
  ds->FieldDefs().Add("M", TFieldType::ftMemo);
  ds->FieldDefs().Add("S", TFieldType::ftSmallint);
  ds->FieldDefs().Add("N", TFieldType::ftFMTBcd);
  ds->CreateDataset();
  return ds;
}

// Every value of every record as text: garbage native bytes may fail to
// convert (a date out of range), never crash.
inline void FuzzReadBack(TvqMemDataset& ds) {
  ds.First();
  int guard = 0;
  while (!ds.Eof() && guard++ < 100000) {
    for (TField* f : ds.Fields().Items()) {
      try {
        (void)f->DisplayText();
        (void)f->Text();
        (void)f->AsVariant();
      } catch (const EConvertError&) {
      } catch (const EDatabaseError&) {
      } catch (const EIntError&) {
      } catch (const EVariantError&) {
      }
    }
    ds.Next();
  }
}

inline void FuzzCheckUsable(TvqMemDataset& ds) {
  if (!ds.Active() || ds.State() != TDataSetState::dsBrowse || ds.ControlsDisabled() || ds.IsLoading())
    __builtin_trap();
  Integer before = ds.RecordCount();
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(-1);
  ds.Post();
  if (ds.RecordCount() != before + 1) __builtin_trap();
}

inline void FuzzMemStream(const uint8_t* data, size_t size) {
  auto ds = FuzzDataset();
  TMemoryStream ms;
  ms.Data().assign(data, data + size);
  try {
    ds->LoadFromStream(ms);
  } catch (const Exception& e) {
    if (e.Message() != "The data is incorrect") throw;
  }
  FuzzReadBack(*ds);
  FuzzCheckUsable(*ds);
}

inline void FuzzMemText(const uint8_t* data, size_t size) {
  auto ds = FuzzDataset();
  String file = IncludeTrailingPathDelimiter(GetTempDir()) + "kelo_memtext_fuzz_" + std::to_string(getpid());
  WriteFileBytes(file, data, size);
  try {
    ds->LoadFromTextFile(file);
  } catch (const EDatabaseError&) {
  } catch (const EConvertError&) {
  }
  DeleteFile(file);
  FuzzReadBack(*ds);
  FuzzCheckUsable(*ds);
}
