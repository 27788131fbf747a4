// rkAssitDataColEditor: the assist-data column editor ("业务类型字段设置").
// The user names a business-data column, picks its kind among those the
// grid can feed, and says for every input parameter of the kind's stored
// procedure where its value comes from: the grid row ("表"), a master-data
// control of the grid's form, a number of days before today, or a date.
// Saving writes the "$" configuration string that the assist-data column
// handler reads: the kind's ID, then six items per parameter (from the
// row, control name, master-data kind, parameter name, value, source).
//
// What it stores is what it shows:
// - a control-sourced parameter without a value counts as what its list
//   shows first, clicked or not: the grid row when the grid has the
//   parameter's kind, else the first control of that kind;
// - a control source is kept by the control's component name: applying a
//   stored string finds the control by name, so a control that was hidden
//   or added since does not shift the source to another control;
// - a new name is compared with the grid's names as whole items of its
//   comma list, ignoring case, and a name with "," (which would break the
//   grid's comma-joined caption string) is refused;
// - the grid's caption string, with the column's group as it will be
//   stored, must stay below 3900 GBK bytes.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/ui/Forms.h"

class TrkAssitDataHelper;
class TBusinessParamDefine;
class TListBox;
class TGroupBox;

// The editor's result.
struct TAssisSetData {
  String StoreName;
  String Caption;
  Integer ID = 0;
  String Values;
  String toString;  // not filled by the editor
};

class TrkAssitDataColEditor : public TRkPanel {
 public:
  explicit TrkAssitDataColEditor(TComponent* AOwner);
  ~TrkAssitDataColEditor() override;

  // Steps of opening: lists the form's controls, offers the kinds the grid
  // can feed and copies their parameters. False when no kind is offered.
  bool LoadKinds(TComponent* AGridForm);
  // Applies a stored configuration string (changing a column); a string
  // whose kind has no parameters here applies nothing.
  void ApplyValues(const String& AValues);
  // The parameters of the selected kind into the list, the first shown.
  void ShowParams();
  // Shows parameter AIndex of the list in the value inputs.
  void ShowParam(Integer AIndex);
  // The checks and the configuration string; closes the form with OK.
  bool Save();

  TrkAssitDataHelper* AssistDataHelper() const { return FAssistHelper; }
  void SetAssistDataHelper(TrkAssitDataHelper* v) { FAssistHelper = v; }
  void SetBasicTypes(const TBasicTypes& v) { FBasicTypes = v; }
  void SetCapAndNames(const String& v) { FCapAndNames = v; }
  // GBK bytes of the grid's caption string without this column; below 0:
  // not checked.
  void SetOtherCaptionBytes(Integer v) { FOtherCaptionBytes = v; }
  const TAssisSetData& Result() const { return FResult; }
  // The parameter copies of a kind (null when none).
  TStringList* ParamsOfKind(Integer AID) const;

  TRkPanel* FTopPanel = nullptr;
  TRKLabelBtnEdit* FName = nullptr;
  TRKLabelComBox* FTypeSel = nullptr;
  TRkPanel* FPanel = nullptr;
  bool FIsNew = true;
  TGroupBox* FGBox1 = nullptr;
  TGroupBox* FGBox2 = nullptr;
  TRKLabelComBox* FValueComb = nullptr;
  TRKLabelEmptyDate* FValueDate = nullptr;
  TRKLabelBtnEdit* FValueEdit = nullptr;
  TRkPanel* FBottomPanel = nullptr;
  TRKBitbtn* FbtnSave = nullptr;
  TRKBitbtn* FbtnClose = nullptr;
  TListBox* FList = nullptr;

 private:
  void TypeSelChange(TObject* Sender);
  void ListClick(TObject* Sender);
  void ValueCombChange(TObject* Sender);
  void ValueEditChange(TObject* Sender);
  void ValueDateChange(TObject* Sender);
  void SaveClick(TObject* Sender);
  // The parameter shown in the value inputs (null when none).
  TBusinessParamDefine* Current() const;
  // The controls of a kind (caption -> TRCapName), null when none.
  TStringList* ControlsOfKind(Integer AKind) const;
  bool GridHasKind(Integer AKind) const;
  // A control-sourced parameter without value takes what its list shows
  // first.
  void MarkAsShownFirst(TBusinessParamDefine* AParam) const;
  bool CheckName(const String& AName);
  Integer SelectedKind() const;

  TrkAssitDataHelper* FAssistHelper = nullptr;
  TOwned<TStringList> FParamValueList;  // ID text -> owned list of owned copies
  TOwned<TStringList> FControlsList;    // kind ordinal -> owned list of TRCapName
  String FCapAndNames;
  TBasicTypes FBasicTypes;
  TAssisSetData FResult;
  TOwned<TSelectDataClass> FKinds;    // the offered kinds: name -> ID
  TOwned<TSelectDataClass> FSources;  // the value list's entries
  Integer FOtherCaptionBytes = 0;
  bool FFilling = false;
};

// The dialog: AData holds the column being changed (Values not empty) or
// an empty record for a new one; on OK it receives the result and the
// answer is True. AOtherCaptionBytes: see SetOtherCaptionBytes.
bool AssisColSetter(TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                    TNotifyEvent AOnShow, TComponent* AForm, const TBasicTypes& ABasicTypes,
                    Integer AOtherCaptionBytes = 0);

// The dialog's form as AssisColSetter shows it (the caller owns it); null
// after the box that no kind can be offered.
TForm* CreateAssisColForm(const TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                          TNotifyEvent AOnShow, TComponent* AForm, const TBasicTypes& ABasicTypes,
                          Integer AOtherCaptionBytes = 0);
// The editor panel on such a form.
TrkAssitDataColEditor* AssisColEditorOf(TForm* AForm);
