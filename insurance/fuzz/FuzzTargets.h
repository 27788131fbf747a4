// The insurance forms' reader of outside bytes under fuzzing, shared by its
// fuzz driver and the test that replays the seeds and mutates them: the
// settlement list the centre writes.
#pragma once

#include <cstdint>

#include "insurance/uDownPayinfo.h"
#include "platform/rtl/Encoding.h"

// The bytes become a "46" list; every line must give one record, and every
// value a field of at most 200 bytes of whole GBK characters without a NUL.
inline void FuzzPayinfoList(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 0;
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find_first_of("\r\n", i);
    ++lines;
    if (end == std::string_view::npos) break;
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
  LoadPayinfoText(ds.get(), text);
  if (size_t(ds->RecordCount()) != lines) __builtin_trap();
  for (ds->First(); !ds->Eof(); ds->Next())
    for (Integer f = 0; f < ds->Fields().Count(); ++f) {
      const String v = ds->Fields()[f]->AsString();
      if (v.size() > 200 || v.find('\0') != String::npos) __builtin_trap();
      for (size_t i = 0; i < v.size(); i += GBKCharLength(v, i))
        if (IsGBKLeadByte(static_cast<unsigned char>(v[i])) && i + 1 >= v.size()) __builtin_trap();
    }
}
