// TPopupDataList: the pop-up list of a lookup: a list box over a lookup
// dataset that shows ListField and answers KeyField's value of the chosen
// record as KeyValue.
//
// The list reads every record of the dataset behind ListSource when it is
// bound (source, dataset open, both fields found) and again when the
// dataset opens, closes, changes its layout or its data; the dataset's
// position and events are left as they were (its controls are disabled
// while it is read). Setting KeyValue selects the item with that key (none
// when no record has it); a click or a key that moves the selection by the
// user sets KeyValue, unless ReadOnly. It is a top-level pop-up window
// (stays on top, a tool window with a border) as high as its records, at
// most RowCount of them.
#pragma once

#include <vector>

#include "platform/db/DB.h"
#include "platform/ui/StdCtrls.h"

class TPopupDataList;

// The list's link to its lookup dataset.
class TPopupDataListLink : public TDataLink {
 public:
  explicit TPopupDataListLink(TPopupDataList* list) : FList(list) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void LayoutChanged() override;
  void DataSetScrolled(Integer) override {}

 private:
  TPopupDataList* FList;
};

class TPopupDataList : public TCustomListBox {
 public:
  explicit TPopupDataList(TComponent* owner);
  void BeforeDestruction() override;

  TDataSource* ListSource() const;
  void SetListSource(TDataSource* v);
  const String& KeyField() const { return FKeyField; }
  void SetKeyField(const String& v);
  const String& ListField() const { return FListField; }
  void SetListField(const String& v);
  TField* KeyFieldObj() const { return FKeyFieldObj; }
  TField* ListFieldObj() const { return FListFieldObj; }
  // The key of the selected record; Null when none is selected.
  const Variant& KeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  // Rows the list is sized for (7 by default).
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer v) { FRowCount = v < 1 ? 1 : v; }
  // Reads the records again (public for the link).
  void ReadList();

  void Notification(TComponent* component, TOperation operation) override;
  void DefaultHandler(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void SelectKey();
  void TakeSelection();

  TPopupDataListLink* FLink;  // owned
  String FKeyField, FListField;
  TField* FKeyFieldObj = nullptr;
  TField* FListFieldObj = nullptr;
  std::vector<Variant> FKeys;  // one per item
  Variant FKeyValue = Variant::Null();
  bool FReadOnly = false;
  bool FReading = false;
  Integer FRowCount = 7;
};

void DBCtrlsInitialize();
