// Caption renaming and the related-function menus of the bound inputs;
// the bound date, the bound combo box and the bit button with its rights
// flag.
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/ui/Forms.h"

namespace {

// The label's look while its caption can be renamed.
void ShowCaptionEditable(TRKBoundLabel* ALabel, bool AOn) {
  // A control without a label is left alone, so the caption setters may call this without checking
  // first.
  if (!ALabel) return;
  ALabel->SetCursor(AOn ? crHandPoint : crDefault);
  // TColor keeps blue in its high byte, so 0xFF0000 is pure blue, not red.
  ALabel->Font()->SetColor(AOn ? TColor(0xFF0000) : clBlack);
  // The current style is read first and just the underline is added or removed, so bold or italic
  // set elsewhere on the label survives.
  TFontStyles style = ALabel->Font()->Style();
  ALabel->Font()->SetStyle(AOn ? style.Include(TFontStyle::fsUnderline) : style.Exclude(TFontStyle::fsUnderline));
}

// The tag tells the click handlers what an item is: a function's ID, 0 for the settings item, -1
// for separators and the clipboard commands. A function with ID 0 would therefore be taken for the
// settings item.
TMenuItem* AddRelateMenuItem(TPopupMenu* AMenu, const String& ACaption, Integer ATag, TNotifyEvent AClick) {
  TMenuItem* item = Create<TMenuItem>(AMenu);
  item->SetCaption(ACaption);
  item->SetTag(ATag);
  item->OnClick = AClick;
  AMenu->Items()->Add(item);
  return item;
}

// One item per function of the comma list, in list order; ids that name
// no function are left out.
void AddRelateFunctionItems(TPopupMenu* AMenu, TrkFuncRelateHandler* AHandler, const String& AIds,
                            TNotifyEvent AClick) {
  TrkFuncHandler* funcs = AHandler->FuncHandler();
  if (!funcs) return;
  TOwned<TStringList> ids(Create<TStringList>());
  // With "12,99,15" and no function 99, the menu gets the items 12 and 15 in that order. An ID
  // listed twice gives two items, as duplicates are not filtered.
  ids->SetCommaText(AIds);
  for (Integer i = 0; i < ids->Count(); ++i) {
    TrkFunctionItem* f = funcs->GetFuncByID(StringToInt(ids->Strings(i)));
    if (f) AddRelateMenuItem(AMenu, f->Caption(), f->ID(), AClick);
  }
}

// A copy of the function of a menu item, owned by AOwner; null for an
// unknown id.
TrkFunctionItem* CloneRelateFunction(TComponent* AOwner, TrkFuncRelateHandler* AHandler, Integer AID) {
  TrkFuncHandler* funcs = AHandler->FuncHandler();
  // The function is looked up again at click time from the ID in the tag, so an entry that has
  // gone since the menu was built gives null instead of a stale pointer.
  TrkFunctionItem* f = funcs ? funcs->GetFuncByID(AID) : nullptr;
  if (!f) return nullptr;
  // The receiver gets its own object, so changing its parameters leaves the handler's shared entry
  // as it was. AOwner frees the copy at the latest when it is itself destroyed.
  TrkFunctionItem* copy = Create<TrkFunctionItem>(AOwner);
  copy->CloneFrom(f);
  return copy;
}

// The related menu of a date or a combo box: its functions, then the
// settings item while a selector is installed.
void FillPlainRelateMenu(TPopupMenu* AMenu, TrkFuncRelateHandler* AHandler, Integer AControlNo,
                         TNotifyEvent AClick) {
  // Clearing comes before the handler test, so taking the handler away leaves an empty menu and
  // not the items of the old one.
  AMenu->Items()->Clear();
  if (!AHandler) return;
  AddRelateFunctionItems(AMenu, AHandler, AHandler->GetRelatesWithRefresh(AControlNo), AClick);
  if (ShowFunctionSelectHook) AddRelateMenuItem(AMenu, RelateSettingsCaption, 0, AClick);
}

// A click on such a menu: a function goes to AOnMenuClick as a copy, the
// settings item opens the selector; true when the choice changed and the
// menu must be rebuilt.
bool PlainRelateMenuClicked(TComponent* AControl, TrkFuncRelateHandler* AHandler, Integer AControlNo,
                            TObject* Sender, const TOnrkRelateMenuClickEvent& AOnMenuClick,
                            const TNotifyEvent& AOnRefresh) {
  if (!AHandler) return false;
  AssertDev(bool(AOnMenuClick), AControl->Name() + " OnMenuClick");
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return false;
  // Running a function changes nothing in the menu, so this branch answers false and the caller
  // does not rebuild.
  if (item->Tag() != 0) {
    TrkFunctionItem* copy = CloneRelateFunction(AControl, AHandler, item->Tag());
    if (copy && AOnMenuClick) AOnMenuClick(Sender, copy);
    return false;
  }
  // Tag 0 is the settings item. Without an installed hook the answer is false, as it is when the
  // dialog stored no change.
  return ShowFunctionSelectHook && ShowFunctionSelectHook(AHandler, AControlNo, AOnRefresh);
}

// The renamed caption from the input box; false when cancelled.
bool AskNewCaption(String& ACaption, bool AAllowEmpty, bool ACheckSpecial) {
  // ACaption goes in as the text to edit and comes back as the new one. The last two flags are
  // passed in the opposite order to this function's own parameters, so keep them crossed when
  // changing either signature.
  return GetInputStr(" 请输入修改后的名称", "名称", ACaption, 50, ACheckSpecial, AAllowEmpty);
}

// Sends the message to a form and every windowed component it holds (a
// snapshot: a receiver may rebuild the form's menus).
void SendToFormControls(TCustomForm* AForm, Cardinal AMsg, intptr_t AWParam) {
  // The list is built from the components the form owns, not from its direct child controls, so an
  // input sitting on a panel is reached too, provided the form owns it.
  std::vector<TWinControl*> receivers;
  for (Integer i = 0; i < AForm->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(AForm->Components(i))) receivers.push_back(w);
  // The form hears the message before its controls do.
  AForm->Perform(AMsg, AWParam, 0);
  for (TWinControl* w : receivers) w->Perform(AMsg, AWParam, 0);
}

}  // namespace

// ---- TGLabelBtnEdit: caption, menu ------------------------------------------------

void TGLabelBtnEdit::SetCanModifyCaption(bool AValue) {
  FCanModifyCaption = AValue;
  ShowCaptionEditable(EditLabel(), AValue);
}

void TGLabelBtnEdit::SetUseDevCaption(bool AValue) {
  FUseDevCaption = AValue;
  // The two modes exclude each other. Switching UseDevCaption off again does not bring renaming
  // back; SetCanModifyCaption has to be called for that.
  if (AValue) FCanModifyCaption = false;
}

void TGLabelBtnEdit::DoLabelClick(TObject* Sender) {
  // Without renaming, or without a field table to store the caption in, the click is handled as a
  // plain label click.
  if (!FCanModifyCaption || !FBasicRecord) {
    TRKLabelBtnEdit::DoLabelClick(Sender);
    return;
  }
  String caption = Caption();
  // An empty caption is accepted for flDisplayField alone. Cancelling leaves at once: nothing is
  // stored and the inherited click handling does not run.
  if (!AskNewCaption(caption, FFieldsList == TFieldsList::flDisplayField, false)) return;
  // A caption has two possible homes. If the host supplies GetVchType and the field may be saved
  // to the layout, it is stored for that vchType under this control's name; otherwise it is stored
  // for the field itself. vchType stays 0 when the handler does not set it.
  if (GetVchType && AllowSaveCaption2LayOut(FFieldsList)) {
    Integer vchType = 0;
    GetVchType(this, vchType);
    FBasicRecord->SaveOneVsfFieldDisplayCaption(FFieldsList, vchType, caption, Name());
    // The layout data is refreshed after the save, so that it can pick up the caption just stored.
    if (FSelfBasicTypeAccess)
      if (TRkLayoutAccess* layout = FSelfBasicTypeAccess->LayoutAccess()) layout->RefreshData();
  } else {
    FBasicRecord->SaveOneFieldDisplayCaption(FFieldsList, caption);
  }
  // The event runs before SetCaption: a handler finds the new text in its argument, while
  // Caption() still returns the old one.
  if (OnCaptionChanged) OnCaptionChanged(this, FFieldsList, caption);
  SetCaption(caption);
  TRKLabelBtnEdit::DoLabelClick(Sender);
}

void TGLabelBtnEdit::CreateRelateMenu() {
  if (FControlNo <= 0 || IsDesigning()) return;
  // This must be read before the Clear below, after which the count would be 0 each time. A first
  // fill uses GetRelates, a rebuild of a filled menu uses GetRelatesWithRefresh.
  bool wasEmpty = FPopUpMenu->Items()->Count() == 0;
  FPopUpMenu->Items()->Clear();
  if (!FFuncRelateHandler) return;
  String ids = wasEmpty ? FFuncRelateHandler->GetRelates(FControlNo)
                        : FFuncRelateHandler->GetRelatesWithRefresh(FControlNo);
  TNotifyEvent click(this, &TGLabelBtnEdit::DoPopUpMenuClick);
  AddRelateFunctionItems(FPopUpMenu, FFuncRelateHandler, ids, click);
  // The clipboard commands appear only while the edit accepts input. They have handlers of their
  // own and never reach DoPopUpMenuClick; the caption "-" draws a separator line.
  if (!CanNotInput()) {
    AddRelateMenuItem(FPopUpMenu, "-", -1, TNotifyEvent());
    AddRelateMenuItem(FPopUpMenu, "复制", -1, TNotifyEvent(this, &TGLabelBtnEdit::MenuCopy));
    AddRelateMenuItem(FPopUpMenu, "粘贴", -1, TNotifyEvent(this, &TGLabelBtnEdit::MenuPaste));
    AddRelateMenuItem(FPopUpMenu, "剪切", -1, TNotifyEvent(this, &TGLabelBtnEdit::MenuCut));
    AddRelateMenuItem(FPopUpMenu, "撤销", -1, TNotifyEvent(this, &TGLabelBtnEdit::MenuUndo));
    AddRelateMenuItem(FPopUpMenu, "-", -1, TNotifyEvent());
  }
  if (ShowFunctionSelectHook) AddRelateMenuItem(FPopUpMenu, RelateSettingsCaption, 0, click);
  SetPopupMenu(FPopUpMenu);
}

void TGLabelBtnEdit::MenuCopy(TObject*) { Edit()->CopyToClipboard(); }
void TGLabelBtnEdit::MenuPaste(TObject*) { Edit()->PasteFromClipboard(); }
void TGLabelBtnEdit::MenuCut(TObject*) { Edit()->CutToClipboard(); }
// The inner edit keeps no undo buffer: undoing gives back the text the
// visit started with.
void TGLabelBtnEdit::MenuUndo(TObject*) { Edit()->SetText(FLastText); }

void TGLabelBtnEdit::DoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // SetControlNo and SetBasicRecord build no menu here, so it is filled on the first mouse press,
  // before the inherited handling, and a right-click finds it ready. An empty menu counts as not
  // yet built.
  if (FControlNo > 0 && FFuncRelateHandler && FPopUpMenu->Items()->Count() == 0) CreateRelateMenu();
  TRKLabelBtnEdit::DoMouseDown(Sender, Button, Shift, X, Y);
}

void TGLabelBtnEdit::DoPopUpMenuClick(TObject* Sender) {
  if (!FFuncRelateHandler) return;
  AssertDev(bool(OnMenuClick), Name() + " OnMenuClick");
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  if (item->Tag() != 0) {
    TrkFunctionItem* copy = CloneRelateFunction(this, FFuncRelateHandler, item->Tag());
    if (!copy) return;
    // The function is told which record the edit holds. The parameter goes into the copy, so two
    // edits offering the same function do not overwrite each other's typeid.
    copy->Params()->Add("typeid", Variant(FTypeid), true);
    if (OnMenuClick) OnMenuClick(Sender, copy);
    return;
  }
  // Only tag 0 gets this far. If the dialog stored no change, no menu is rebuilt and no message is
  // sent.
  if (!ShowFunctionSelectHook || !ShowFunctionSelectHook(FFuncRelateHandler, FControlNo, OnrkRefresh)) return;
  CreateRelateMenu();
  // Every control with this number rebuilds its menu: the forms that can
  // hold one hear it, and so do their controls.
  TCustomForm* own = rkbasicfun::GetParentForm(this);
  if (Application->MainForm())
    for (Integer i = Screen->FormCount() - 1; i >= 0; --i) {
      // Counting down means that a form leaving the list while it handles the message shifts only
      // forms already visited.
      TCustomForm* f = Screen->Forms(i);
      if (f->FormStyle() == TFormStyle::fsMDIChild) SendToFormControls(f, RELATE_FUNC_REFRESH, FControlNo);
    }
  // The loop reaches MDI children alone, so a control on another kind of form has its own form
  // told here. The style test keeps an MDI child from being told twice.
  if (own && own->FormStyle() != TFormStyle::fsMDIChild) SendToFormControls(own, RELATE_FUNC_REFRESH, FControlNo);
}

// ---- TGLabelEmptyDate ----------------------------------------------------------------

TGLabelEmptyDate::TGLabelEmptyDate(TComponent* AOwner) : TRKLabelEmptyDate(AOwner) {
  FPopUpMenu = Create<TPopupMenu>(this);
  SetPopupMenu(FPopUpMenu);
  // The picker is a control of its own and gets the same menu, so a right-click on it offers the
  // same functions.
  Picker()->SetPopupMenu(FPopUpMenu);
}

void TGLabelEmptyDate::SetFieldsList(TFieldsList AValue) {
  FFieldsList = AValue;
  // The caption comes from the field table only if BasicRecord and BasicType were set beforehand,
  // as their setters do not come back to it. A field outside the range of its BasicType is still
  // stored but leaves the caption alone.
  if (!FBasicRecord || FBasicType == TBasicType::btNo) return;
  if (AValue < FBasicRecord->BeginField(FBasicType) || AValue > FBasicRecord->EndField(FBasicType)) return;
  if (TBasicFieldType* e = FBasicRecord->FieldsArray(AValue)) SetCaption(e->DisplayCaption);
}

void TGLabelEmptyDate::SetCanModifyCaption(bool AValue) {
  FCanModifyCaption = AValue;
  ShowCaptionEditable(EditLabel(), AValue);
}

void TGLabelEmptyDate::SetDateType(TDateType AValue) {
  FDateType = AValue;
  // dtDate has no caption of its own: going from dtStartDate back to dtDate keeps the start
  // caption.
  if (AValue == TDateType::dtStartDate) SetCaption("开始日期");
  if (AValue == TDateType::dtEndDate) SetCaption("结束日期");
}

void TGLabelEmptyDate::SetControlNo(Integer AValue) {
  if (AValue == FControlNo) return;
  FControlNo = AValue;
  CreateRelateMenu();
}

void TGLabelEmptyDate::SetFuncRelateHandler(TrkFuncRelateHandler* AValue) {
  FFuncRelateHandler = AValue;
  // Both this setter and SetControlNo end in a rebuild, so their order is free. With the number
  // set first, the menu is empty until the handler arrives; with the handler first, the rebuild
  // returns early while the number is still 0.
  CreateRelateMenu();
}

void TGLabelEmptyDate::CreateRelateMenu() {
  if (FControlNo <= 0 || IsDesigning()) return;
  FillPlainRelateMenu(FPopUpMenu, FFuncRelateHandler, FControlNo, TNotifyEvent(this, &TGLabelEmptyDate::DoPopUpMenuClick));
}

void TGLabelEmptyDate::DoPopUpMenuClick(TObject* Sender) {
  if (PlainRelateMenuClicked(this, FFuncRelateHandler, FControlNo, Sender, OnMenuClick, OnRKRefresh)) CreateRelateMenu();
}

void TGLabelEmptyDate::DoLabelClick(TObject* Sender) {
  // Unlike the other two bound inputs, a disabled date does not offer renaming.
  if (!FCanModifyCaption || !FBasicRecord || !Enabled()) {
    TRKLabelEmptyDate::DoLabelClick(Sender);
    return;
  }
  String caption = Caption();
  if (!AskNewCaption(caption, false, true)) return;
  FBasicRecord->SaveOneFieldDisplayCaption(FFieldsList, caption);
  if (OnCaptionChanged) OnCaptionChanged(this, FFieldsList, caption);
  SetCaption(caption);
  TRKLabelEmptyDate::DoLabelClick(Sender);
}

void TGLabelEmptyDate::Dispatch(TMessage& m) {
  // The date is written to the field table as text before the inherited exit handling, so code run
  // from there already finds the new value. Other messages pass straight through.
  if (m.Msg == CM_EXIT && FBasicRecord && FBasicType != TBasicType::btNo &&
      FFieldsList >= FBasicRecord->BeginField(FBasicType) && FFieldsList <= FBasicRecord->EndField(FBasicType))
    if (TBasicFieldType* e = FBasicRecord->FieldsArray(FFieldsList)) e->SetValue(Variant(GetDateStr()));
  TRKLabelEmptyDate::Dispatch(m);
}

// ---- TGLabelComBox ---------------------------------------------------------------------

TGLabelComBox::TGLabelComBox(TComponent* AOwner) : TRKLabelComBox(AOwner) {
  FPopUpMenu = Create<TPopupMenu>(this);
  SetPopupMenu(FPopUpMenu);
}

void TGLabelComBox::SetFieldsList(TFieldsList AValue) {
  FFieldsList = AValue;
  if (!FBasicRecord) return;
  TBasicFieldType* e = FBasicRecord->FieldsArray(AValue);
  if (FBasicType != TBasicType::btNo && e && AValue >= FBasicRecord->BeginField(FBasicType) &&
      AValue <= FBasicRecord->EndField(FBasicType))
    SetCaption(e->DisplayCaption);
  // The length limit does not depend on BasicType: any field except flNull that has an entry sets
  // it, even where the range test above left the caption alone.
  if (AValue != TFieldsList::flNull && e) SetMaxLength(e->DataTypes->Length());
}

void TGLabelComBox::SetCanModifyCaption(bool AValue) {
  FCanModifyCaption = AValue;
  ShowCaptionEditable(EditLabel(), AValue);
}

void TGLabelComBox::SetControlNo(Integer AValue) {
  if (AValue == FControlNo) return;
  FControlNo = AValue;
  // SetFuncRelateHandler only stores its pointer here, so set the handler before the number. In
  // the other order the menu stays empty until CreateRelateMenu is called again.
  CreateRelateMenu();
}

void TGLabelComBox::CreateRelateMenu() {
  if (FControlNo <= 0 || IsDesigning()) return;
  FillPlainRelateMenu(FPopUpMenu, FFuncRelateHandler, FControlNo, TNotifyEvent(this, &TGLabelComBox::DoPopUpMenuClick));
}

void TGLabelComBox::DoPopUpMenuClick(TObject* Sender) {
  if (PlainRelateMenuClicked(this, FFuncRelateHandler, FControlNo, Sender, OnMenuClick, OnrkRefresh)) CreateRelateMenu();
}

void TGLabelComBox::DoLabelClick(TObject* Sender) {
  if (!FCanModifyCaption || !FBasicRecord) {
    TRKLabelComBox::DoLabelClick(Sender);
    return;
  }
  String caption = Caption();
  // Neither an empty caption nor a skipped special-character check is allowed here, in contrast to
  // the button edit.
  if (!AskNewCaption(caption, false, true)) return;
  FBasicRecord->SaveOneFieldDisplayCaption(FFieldsList, caption);
  if (OnCaptionChanged) OnCaptionChanged(this, FFieldsList, caption);
  SetCaption(caption);
  TRKLabelComBox::DoLabelClick(Sender);
}

void TGLabelComBox::DoExit() {
  // The value is stored before the inherited exit handling, and only for a field within the range
  // of its BasicType that has an entry.
  if (FBasicRecord && FBasicType != TBasicType::btNo && FFieldsList >= FBasicRecord->BeginField(FBasicType) &&
      FFieldsList <= FBasicRecord->EndField(FBasicType))
    if (TBasicFieldType* e = FBasicRecord->FieldsArray(FFieldsList)) e->SetValue(Variant(Value()));
  TRKLabelComBox::DoExit();
}

// ---- TGRkBitbtn -------------------------------------------------------------------------

TGRkBitbtn::TGRkBitbtn(TComponent* AOwner) : TRKBitbtn(AOwner) {}

void TGRkBitbtn::SetBtnType(TBtnType AValue) {
  FBtnType = AValue;
  switch (AValue) {
    case TBtnType::btPrint: SetCaption("打印(&P)"); break;
    case TBtnType::btClose: SetCaption("关闭(&C)"); break;
    case TBtnType::btHelp: SetCaption("帮助(&H)"); break;
    case TBtnType::btOK: SetCaption("确定(&O)"); break;
    case TBtnType::btCancel: SetCaption("取消(&C)"); break;
    // Kinds not listed keep the caption they have, so a caption set by the form is not lost.
    default: break;
  }
}

void TGRkBitbtn::Click() {
  // FTip alone decides here; FUseBtnLimit and OnGetBtnLimit are not consulted. When it is set, the
  // user sees a message and the inherited Click does not run.
  if (FTip) {
    SelfMessage("你没有使用此项功能的权限！", "提示", TMsgStype::sInfo);
    return;
  }
  TRKBitbtn::Click();
}

void rkBasicinfoComponentInitialize() {
  // Each control is registered under its class name together with its direct base, so a change of
  // base class must be made here as well.
  RegisterMetaClass<TGLabelBtnEdit, TRKLabelBtnEdit>("TGLabelBtnEdit");
  RegisterMetaClass<TGLabelEmptyDate, TRKLabelEmptyDate>("TGLabelEmptyDate");
  RegisterMetaClass<TGLabelComBox, TRKLabelComBox>("TGLabelComBox");
  RegisterMetaClass<TGRkBitbtn, TRKBitbtn>("TGRkBitbtn");
}
