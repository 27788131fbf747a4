// rkParamObjectUnit: the parameter object handed to a host function when
// it is opened: named variant values, some of them system parameters that
// survive Clear. Names compare through the runtime-name rule (SameText:
// ASCII letters ignore case, a double-byte character is one unit whose
// trail byte is never folded), so two Chinese names differing only in a
// trail byte that looks like a letter stay two parameters.
#pragma once

#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

struct TGParam {
  String ParamName;
  Variant ParamValue;
  bool IsSystem = false;
};

class TParamObject : public TObject {
 public:
  // Replaces the value of the entry of that name (its name and system flag
  // stay); else fills the first slot that Clear emptied; else appends.
  void Add(const String& AParamName, const Variant& AParamValue, bool IsSystem = false);
  // Replaces the value of the entry of that name; without one adds it as a
  // non-system parameter only when AddWhenNotExist.
  void SetValue(const String& AParamName, const Variant& AParamValue, bool AddWhenNotExist = true);
  // Empties the name and value of every non-system entry; no entry goes and
  // Count stays.
  void Clear();

  const std::vector<TGParam>& Params() const { return FParams; }
  Integer Count() const { return FCount; }
  // The entry of that name; -1 when none.
  Integer IndexOf(const String& AParamName) const;

 private:
  std::vector<TGParam> FParams;
  Integer FCount = 0;
};

enum class TDialogReturnType : uint8_t { rtOk, rtCancel };

// The typed readers (AsString, AsInteger, ...) are the host's.
class TGParamObject : public TParamObject {
 public:
  TDialogReturnType ReturnType() const { return FReturnType; }
  void SetReturnType(TDialogReturnType v) { FReturnType = v; }

 private:
  TDialogReturnType FReturnType = TDialogReturnType::rtOk;
};
