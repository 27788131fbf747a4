// TPlugParams: a list of named variant values that the plug-in keeps (the
// retail plug object's print items) and hands to the host packed as a
// parameter packet.
//
// Names are unique ignoring the case of Latin letters, except for entries
// emptied by Clear, whose names are all empty; Clear keeps every entry in
// its place (empty name, unassigned value) and Add reuses the first emptied
// entry before it appends. Count always equals the length of the array.
#pragma once

#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

struct TPParam {
  String ParamName;
  Variant ParamValue;
};

class TPlugParams : public TObject {
 public:
  TPlugParams() = default;
  ~TPlugParams() override;

  // Replaces the value of the entry of that name (ignoring ASCII case; the
  // name keeps the form in which it was first stored), else fills the
  // first emptied entry, else appends.
  void Add(const String& name, const Variant& value);
  // Empties every entry's name and value; the entries and Count stay.
  void Clear();

  Integer Count() const { return FCount; }
  // Resizes the list: new entries are empty, entries past the count go.
  void SetCount(Integer value);
  const std::vector<TPParam>& Params() const { return FParams; }
  // Adds every entry in order (same-named entries replace values); an
  // empty argument or the list's own array does nothing.
  void SetParams(const std::vector<TPParam>& params);
  // Null when the list has no entries; otherwise every entry, emptied ones
  // included, as a parameter packet of all parameter kinds.
  Variant GetOleParams() const;
  Variant OleParams() const { return GetOleParams(); }

 private:
  std::vector<TPParam> FParams;
  Integer FCount = 0;
};

void UPlugParamsInitialize();
void UPlugParamsFinalize();
