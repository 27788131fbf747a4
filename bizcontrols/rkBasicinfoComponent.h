// rkBasicinfoComponent: the inputs bound to master data and to the host's
// field table.
//
// - TGLabelBtnEdit: the labelled button edit bound to one kind of master
//   data and one catalogue field. It selects a record through the host's
//   OnSelectBasic (or the user-defined kind selector), shows its name from
//   the host's local cache, keeps Typeid and Rec, and tells every windowed
//   component of its form when its record changed (MATCH_CHANGED_MSG); a
//   control whose MatchControl names it shows a field of its record. In
//   the modifying bands it edits a field's value instead.
// - TGLabelEmptyDate, TGLabelComBox: the labelled date and combo box bound
//   to a catalogue field, written back to the field table on leaving.
// - TGRkBitbtn: the bit button with a standard kind and a rights flag.
//
// The three bound inputs let the user rename the field's caption by a
// click on the label, and offer the host functions related to their
// control number in a right-click menu, whose last item opens the
// related-function settings through ShowFunctionSelectHook.
//
// Sound behaviour where the plain reading would fail:
// - A count from OnSelectBasic beyond the array it filled is cut to the
//   array (0 entries: nothing chosen).
// - The record-changed broadcast walks a snapshot of the form's components
//   and skips any freed while it runs.
// - MATCH_CHANGED_MSG naming no live control, or a master text that is no
//   number where a rec is needed, empties the follower's text and raises
//   nothing.
#pragma once

#include <vector>

#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkFunctions.h"
#include "bizcontrols/rkGTypeDefine.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "platform/ui/Menus.h"
#include "plugin/uMainIntf.h"

class TGGridFieldConfigClass;
class TRkSelfBasicTypeAccess;

enum class TBasicinfoEditBandType : uint8_t { bebtSelectRecord, bebtModifyField, bebtOther, bebtSelRecCanModify };
enum class TDateType : uint8_t { dtDate, dtStartDate, dtEndDate };

// The host's selection: fills AReturnArray with the chosen records and
// sets AReturnCount (above 0: chosen).
using TSelectBasicinfoEvent =
    Delegate<void(TObject* Sender, TBasicType ABasicType, TSelectBasicParam& ASelectParam,
                  TSelectBasicOptions ASelectOptions, std::vector<TSelectBasicData>& AReturnArray,
                  Integer& AReturnCount)>;
using TSelectSelfBasicinfoEvent =
    Delegate<void(TObject* Sender, Integer ASelfBasicType, TSelectBasicParam& ASelectParam,
                  TSelectBasicOptions ASelectOptions, std::vector<TSelectBasicData>& AReturnArray,
                  Integer& AReturnCount)>;
using TGetVchTypeEvent = Delegate<void(TObject* Sender, Integer& AVchType)>;
using TGetVchCodeEvent = Delegate<void(TObject* Sender, Integer& AVchCode)>;
using TGetEtypeIDEvent = Delegate<void(TObject* Sender, String& AEtypeID)>;
using TGetBillStatusEvent = Delegate<void(TObject* Sender, Byte& AStatus)>;
using TOnDisplayCaptionChanged = Delegate<void(TObject* Sender, TFieldsList AFieldsList, const String& ACaption)>;
// MenuData is a copy owned by the control.
using TOnrkRelateMenuClickEvent = Delegate<void(TObject* Sender, TrkFunctionItem* MenuData)>;
using TOnGetBtnLimitEvent = Delegate<void(TObject* Sender, TBtnType ABtnType, bool& AHaveLimit)>;
using TOnGetMoudleNoEvent = Delegate<void(TObject* Sender, Integer& AMoudleNo)>;

// The related-function settings dialog (set by its unit at
// initialisation): true when a changed choice was stored. While it is
// null the settings item is not offered.
using TShowFunctionSelectHook = bool (*)(TrkFuncRelateHandler* ARHandler, Integer AControlNo,
                                         TNotifyEvent AOnRefresh);
extern constinit TShowFunctionSelectHook ShowFunctionSelectHook;

// The user-defined kind selector (set by its unit): the number of records
// chosen. While it is null nothing is chosen.
using TSelectMultSelfBasicDataHook = Integer (*)(Integer ASelfBasicType, TSelectBasicOptions AOptions,
                                                 TGBasicDataLocalClass* ALocal, TNotifyEvent AOnShow,
                                                 TBasicRecordAll_C* ABasicRecord,
                                                 TGGridFieldConfigClass* AGridFieldConfig,
                                                 TRkSelfBasicTypeAccess* ASelfAccess, TSelectBasicParam& AParam,
                                                 std::vector<TSelectBasicData>& AReturnArray,
                                                 Integer& AReturnCount);
extern constinit TSelectMultSelfBasicDataHook SelectMultSelfBasicDataHook;

// The pop-up menu's caption of the related-function settings.
inline constexpr const char* RelateSettingsCaption = "相关功能设置(&S)";

// ---- TGLabelBtnEdit ---------------------------------------------------------------

class TGLabelBtnEdit : public TRKLabelBtnEdit {
 public:
  explicit TGLabelBtnEdit(TComponent* AOwner);

  const String& Typeid() const { return FTypeid; }
  virtual void SetTypeid(const String& AValue);
  // Commits typed text first (the exit handling), then answers.
  Integer GetRec();
  void SetRec(Integer AValue);
  Integer Rec() { return GetRec(); }
  const String& TypeidOther() const { return FTypeidOther; }
  void SetTypeidOther(const String& AValue);
  Variant Value();
  void SetValue(const Variant& AValue);
  void SetText(const String& AValue) override;

  TBasicType BasicType() const { return FBasicType; }
  void SetBasicType(TBasicType AValue);
  TBasicType BasicTypeOther() const { return FBasicTypeOther; }
  void SetBasicTypeOther(TBasicType AValue) { FBasicTypeOther = AValue; }
  TFieldsList FieldsList() const { return FFieldsList; }
  void SetFieldsList(TFieldsList AValue);
  TBasicinfoEditBandType BasicinfoEditBandType() const { return FBasicinfoEditBandType; }
  void SetBasicinfoEditBandType(TBasicinfoEditBandType AValue) { FBasicinfoEditBandType = AValue; }
  TBaseInfoValueType BaseInfoValueType() const { return FBaseInfoValueType; }
  void SetBaseInfoValueType(TBaseInfoValueType AValue) { FBaseInfoValueType = AValue; }
  Integer SelfBasicType() const { return FSelfBasicType; }
  void SetSelfBasicType(Integer AValue) { FSelfBasicType = AValue; }
  TSelectBasicOptions SelectOptions() const { return FSelectOptions; }
  void SetSelectOptions(TSelectBasicOptions AValue) { FSelectOptions = AValue; }
  const String& MatchControl() const { return FMatchControl; }
  void SetMatchControl(const String& AValue) { FMatchControl = AValue; }
  TFieldsList MatchFieldsList() const { return FMatchFieldsList; }
  void SetMatchFieldsList(TFieldsList AValue) { FMatchFieldsList = AValue; }
  bool AllowEditAfterPost() const { return FAllowEditAfterPost; }
  void SetAllowEditAfterPost(bool AValue) { FAllowEditAfterPost = AValue; }
  bool CanModifyCaption() const { return FCanModifyCaption; }
  void SetCanModifyCaption(bool AValue);
  bool UseDevCaption() const { return FUseDevCaption; }
  void SetUseDevCaption(bool AValue);
  Integer ControlNo() const { return FControlNo; }
  void SetControlNo(Integer AValue) { FControlNo = AValue; }
  bool TabStopInner() const { return FTabStopInner; }
  void SetTabStop(bool AValue);

  TBasicRecordAll_C* BasicRecord() const { return FBasicRecord; }
  void SetBasicRecord(TBasicRecordAll_C* AValue) { FBasicRecord = AValue; }
  TGBasicDataLocalClass* BasicDataLocalClass() const { return FBasicDataLocalClass; }
  void SetBasicDataLocalClass(TGBasicDataLocalClass* AValue) { FBasicDataLocalClass = AValue; }
  TRkSelfBasicTypeAccess* SelfBasicTypeAccess() const { return FSelfBasicTypeAccess; }
  void SetSelfBasicTypeAccess(TRkSelfBasicTypeAccess* AValue) { FSelfBasicTypeAccess = AValue; }
  TGGridFieldConfigClass* GridFieldConfigClass() const { return FGridFieldConfigClass; }
  void SetGridFieldConfigClass(TGGridFieldConfigClass* AValue) { FGridFieldConfigClass = AValue; }
  TrkFuncRelateHandler* FuncRelateHandler() const { return FFuncRelateHandler; }
  // The first handler stays; null clears it.
  void SetFuncRelateHandler(TrkFuncRelateHandler* AValue);
  TPopupMenu* RelateMenu() const { return FPopUpMenu; }

  const std::vector<TSelectBasicData>& ReturnArray() const { return FReturnArray; }
  Integer ReturnCount() const { return FReturnCount; }
  const String& LastText() const { return FLastText; }
  const String& OrgText() const { return FOrgText; }
  Integer Sonnum() const { return FSonnum; }

  // Builds the related-function menu anew.
  void CreateRelateMenu();

  TSelectBasicinfoEvent OnSelectBasic;
  TSelectSelfBasicinfoEvent OnSelectSelfBasic;
  TGetVchTypeEvent GetVchType;
  TGetVchCodeEvent GetVchCode;
  TGetEtypeIDEvent GetEtypeID;
  TGetBillStatusEvent GetBillStatus;
  TOnLogLoad VsfLoadLoad;
  TOnLogAdd VsfLogAdd;
  TOnLogAdd VsfChange;
  TNotifyEvent OnTypeIdChange;
  TOnDisplayCaptionChanged OnCaptionChanged;
  TOnrkRelateMenuClickEvent OnMenuClick;

  void Dispatch(TMessage& message) override;

 protected:
  void DoKeyPress1(TObject* Sender, char& Key) override;
  void DoBtnClick(TObject* Sender) override;
  void DoDblClick(TObject* Sender) override;
  void DoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DoKeyDown1(TObject* Sender, Word& Key, TShiftState Shift) override;
  bool GetBlank() override;
  void DoLabelClick(TObject* Sender) override;
  virtual void DoAfterSetTypeID(String& ATypeid, String& AText, String& ALastText, Integer& ARec);
  virtual void DoAfterSelBasicRecord(String& ATypeid, String& AText, String& ALastText, Integer& ARec);

  // Selects a record; true when something was chosen (and always in the
  // modifying bands).
  bool DoSelectBasic(TSelectBasicMode AMode, const String& AText);
  // Tells every windowed component of the form that the record changed.
  void TypeidChangedMsg();
  void DoExit() override;

 private:
  void SetFieldAfter();
  bool FieldInKind() const;
  void SetOrgText(const String& AValue);
  void MatchChanged(TMessage& message);
  void WriteChangeLog();
  void DoPopUpMenuClick(TObject* Sender);
  void MenuCopy(TObject* Sender);
  void MenuPaste(TObject* Sender);
  void MenuCut(TObject* Sender);
  void MenuUndo(TObject* Sender);
  String NameOf(TFieldsList AField, Integer ARec);

  TBaseInfoValueType FBaseInfoValueType = TBaseInfoValueType::biTypeID;
  TBasicType FBasicTypeOther = TBasicType::btNo;
  String FTypeidOther;
  Integer FSelfBasicType = 0;
  TRkSelfBasicTypeAccess* FSelfBasicTypeAccess = nullptr;
  bool FAllowEditAfterPost = false;
  String FMatchControl;
  TFieldsList FMatchFieldsList = TFieldsList::flNull;
  TGGridFieldConfigClass* FGridFieldConfigClass = nullptr;
  bool FCanModifyCaption = false;
  TBasicType FBasicType = TBasicType::btNo;
  TFieldsList FFieldsList = TFieldsList::flNull;
  TBasicinfoEditBandType FBasicinfoEditBandType = TBasicinfoEditBandType::bebtSelectRecord;
  TBasicRecordAll_C* FBasicRecord = nullptr;
  TGBasicDataLocalClass* FBasicDataLocalClass = nullptr;
  TSelectBasicOptions FSelectOptions;
  String FTypeid;
  Integer FRec = 0;
  Integer FSonnum = 0;
  String FOrgText;
  bool FOrgTextAssigned = false;
  bool FUseDevCaption = false;
  Integer FControlNo = 0;
  TPopupMenu* FPopUpMenu = nullptr;  // owned
  TrkFuncRelateHandler* FFuncRelateHandler = nullptr;
  bool FTabStopInner = true;
  std::vector<TSelectBasicData> FReturnArray;
  Integer FReturnCount = 0;
  String FLastText;
};

// ---- TGLabelEmptyDate -------------------------------------------------------------

class TGLabelEmptyDate : public TRKLabelEmptyDate {
 public:
  explicit TGLabelEmptyDate(TComponent* AOwner);

  TBasicRecordAll_C* BasicRecord() const { return FBasicRecord; }
  void SetBasicRecord(TBasicRecordAll_C* AValue) { FBasicRecord = AValue; }
  TBasicType BasicType() const { return FBasicType; }
  void SetBasicType(TBasicType AValue) { FBasicType = AValue; }
  TFieldsList FieldsList() const { return FFieldsList; }
  void SetFieldsList(TFieldsList AValue);
  bool CanModifyCaption() const { return FCanModifyCaption; }
  void SetCanModifyCaption(bool AValue);
  TDateType DateType() const { return FDateType; }
  void SetDateType(TDateType AValue);
  Integer ControlNo() const { return FControlNo; }
  void SetControlNo(Integer AValue);
  TrkFuncRelateHandler* FuncRelateHandler() const { return FFuncRelateHandler; }
  void SetFuncRelateHandler(TrkFuncRelateHandler* AValue);
  TPopupMenu* RelateMenu() const { return FPopUpMenu; }
  void CreateRelateMenu();

  TOnrkRelateMenuClickEvent OnMenuClick;
  TOnDisplayCaptionChanged OnCaptionChanged;

  void Dispatch(TMessage& message) override;

 protected:
  void DoLabelClick(TObject* Sender) override;

 private:
  void DoPopUpMenuClick(TObject* Sender);

  bool FCanModifyCaption = false;
  TBasicRecordAll_C* FBasicRecord = nullptr;
  TFieldsList FFieldsList = TFieldsList::flNull;
  TBasicType FBasicType = TBasicType::btNo;
  TDateType FDateType = TDateType::dtDate;
  Integer FControlNo = 0;
  TPopupMenu* FPopUpMenu = nullptr;  // owned
  TrkFuncRelateHandler* FFuncRelateHandler = nullptr;
};

// ---- TGLabelComBox ----------------------------------------------------------------

class TGLabelComBox : public TRKLabelComBox {
 public:
  explicit TGLabelComBox(TComponent* AOwner);

  TBasicRecordAll_C* BasicRecord() const { return FBasicRecord; }
  void SetBasicRecord(TBasicRecordAll_C* AValue) { FBasicRecord = AValue; }
  TBasicType BasicType() const { return FBasicType; }
  void SetBasicType(TBasicType AValue) { FBasicType = AValue; }
  TFieldsList FieldsList() const { return FFieldsList; }
  void SetFieldsList(TFieldsList AValue);
  bool CanModifyCaption() const { return FCanModifyCaption; }
  void SetCanModifyCaption(bool AValue);
  Integer ControlNo() const { return FControlNo; }
  void SetControlNo(Integer AValue);
  TrkFuncRelateHandler* FuncRelateHandler() const { return FFuncRelateHandler; }
  void SetFuncRelateHandler(TrkFuncRelateHandler* AValue) { FFuncRelateHandler = AValue; }
  TPopupMenu* RelateMenu() const { return FPopUpMenu; }
  void CreateRelateMenu();

  TOnrkRelateMenuClickEvent OnMenuClick;
  TOnDisplayCaptionChanged OnCaptionChanged;

 protected:
  void DoLabelClick(TObject* Sender) override;
  void DoExit() override;

 private:
  void DoPopUpMenuClick(TObject* Sender);

  bool FCanModifyCaption = false;
  TBasicRecordAll_C* FBasicRecord = nullptr;
  TBasicType FBasicType = TBasicType::btNo;
  TFieldsList FFieldsList = TFieldsList::flNull;
  Integer FControlNo = 0;
  TPopupMenu* FPopUpMenu = nullptr;  // owned
  TrkFuncRelateHandler* FFuncRelateHandler = nullptr;
};

// ---- TGRkBitbtn -------------------------------------------------------------------

class TGRkBitbtn : public TRKBitbtn {
 public:
  explicit TGRkBitbtn(TComponent* AOwner);

  TBtnType BtnType() const { return FBtnType; }
  virtual void SetBtnType(TBtnType AValue);
  virtual Integer GetBtnTypeOrd() const { return Integer(FBtnType); }
  TBtnLimitType BtnLimitType() const { return FBtnLimitType; }
  void SetBtnLimitType(TBtnLimitType AValue) { FBtnLimitType = AValue; }
  bool UseBtnLimit() const { return FUseBtnLimit; }
  void SetUseBtnLimit(bool AValue) { FUseBtnLimit = AValue; }
  // The user lacks the right for this button (set by the host).
  bool Tip() const { return FTip; }
  void SetTip(bool AValue) { FTip = AValue; }

  TOnGetBtnLimitEvent OnGetBtnLimit;
  TOnGetMoudleNoEvent OnGetMoudleNo;

  void Click() override;

 private:
  TBtnType FBtnType = TBtnType::btNone;
  TBtnLimitType FBtnLimitType = TBtnLimitType::ltNone;
  bool FUseBtnLimit = false;
  bool FTip = false;
};

void rkBasicinfoComponentInitialize();
