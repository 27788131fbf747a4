// uPrintItem: TPrintItemList, the named print variables the plug-in hands
// to the host's print manager (IVmMainintf.RunPrintManage).
//
// Each item is a heap TPrintItem (name, value, data type) owned by the
// list. Names compare ignoring the case of Latin letters; Add reuses the
// first item of an equal name (taking the new spelling) and ignores an
// empty name; AddWithNotExist keeps an existing item's value. The layout
// (the list, then the flag) is shared with the host.
#pragma once

#include "foundation/rkTypeDefine.h"
#include "plugin/uItemsObject.h"
#include "platform/rtl/Variant.h"

struct TPrintItem {
  String Name;
  OleVariant Value;
  TValueType DataType = TValueType::vtString;
};

class TPrintItemList : public TItemsObject {
 public:
  void Clear() override;
  virtual void AddDefaultItems();

  void Add(const String& name, const OleVariant& value, TValueType dataType);
  void AddWithNotExist(const String& name, const OleVariant& value, TValueType dataType);
  Integer FindByName(const String& name) const;
  TPrintItem* Items(Integer index) const { return static_cast<TPrintItem*>(FList->Get(index)); }

  bool PRINTONLYONCE() const { return FPRINTONLYONCE; }
  void SetPRINTONLYONCE(bool v) { FPRINTONLYONCE = v; }

 private:
  bool FPRINTONLYONCE = false;
};
