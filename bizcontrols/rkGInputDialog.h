// rkGInputDialog: the add-custom-field dialog ("增加定制开发字段"), built in
// code. It asks for the display name, the dataset field name and the
// number kind of a new custom-developed grid column and checks nothing
// itself: the grid validates what comes back and shows the dialog again.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/ui/Forms.h"

class TRKLabelBtnEdit;
class TRKLabelComBox;
class TRkPanel;

// Holds the dialog's form and inputs for one call.
class TColSetClass : public TComponent {
 public:
  explicit TColSetClass(TComponent* AOwner);
  ~TColSetClass() override;

  // Builds the form (not shown yet): the two edits enabled only when
  // AEnabled, pre-filled; the list of number kinds with ANumberType
  // selected. AOnShow, when given, becomes the form's show handler and is
  // called at once with the button panel and with the form.
  void BuildForm(bool AEnabled, const String& AFieldName, const String& ADBName, TFieldsList ANumberType,
                 TNotifyEvent AOnShow);
  // Shows the form modally; on OK the three values are set and the result
  // is True.
  bool doShowForm(bool AEnabled, String& AFieldName, String& ADBName, TFieldsList& ANumberType,
                  TNotifyEvent AOnShow);

  TForm* FormInner = nullptr;  // owned
  TRKLabelBtnEdit* edtFieldName = nullptr;
  TRKLabelBtnEdit* edtDBName = nullptr;
  TRKLabelComBox* cmbNumberType = nullptr;
  TRkPanel* ButtonPanel = nullptr;

 private:
  void NameReturn(TObject* Sender);
  void DBNameReturn(TObject* Sender);
};

// The dialog: True and the display name, the dataset field name and the
// number kind set when the user confirmed; nothing changes otherwise.
bool rkCustomizeColumnSet(bool AEnabled, String& AFieldName, String& ADBName, TFieldsList& ANumberType,
                          TNotifyEvent AOnShow);
