/*
 * Builds the panel that sets where a column's parameters get their values, writes those choices as
 * a configuration string and reads one back. LoadKinds comes first, once the helper and the grid's
 * kinds are set: it lists the form's controls, then clones the parameters of the offered kinds.
 * ShowParams lists the selected kind's clones, ShowParam opens one in the matching input, and the
 * change handlers write straight back into that clone. FFilling keeps those handlers quiet while
 * code fills the inputs. ApplyValues lays a stored string over the clones, Save turns them into
 * FResult, and AssisColSetter wraps it all in a modal dialog.
 */
#include "bizcontrols/rkAssitDataColEditor.h"

#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkGridAssistDataHandler.h"
#include "foundation/RkClasss.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The grid row's value in the source list. Controls are entered there by their index, 0 and up, so
// the two cannot collide. Save writes the same number as text.
constexpr Integer kGridSource = -100;
// The grid's caption string must stay below this many bytes.
constexpr size_t kCaptionStrCap = 3900;

// The cast is unchecked, so pass only objects held by FParamValueList or FControlsList, whose
// entries are string lists.
TStringList* AsList(TObject* AObject) { return static_cast<TStringList*>(AObject); }

// Where a parameter's value comes from, as the value inputs tell them.
bool FromEdit(const TBusinessParamDefine* p) { return p->IsNumeric > 0 || p->DateType == 2; }
// A parameter that is neither from the edit nor from a control gets the date input. For a
// non-numeric one, DateType 0 means a control, 1 a date and 2 the edit; a numeric one uses the
// edit whatever its DateType.
bool FromControl(const TBusinessParamDefine* p) { return !FromEdit(p) && p->DateType <= 0; }

}  // namespace

// FKinds and FSources are still empty when they are handed to the combos here. LoadKinds and
// ShowParam hand them over again once they hold entries.
TrkAssitDataColEditor::TrkAssitDataColEditor(TComponent* AOwner)
    : TRkPanel(AOwner),
      FParamValueList(MakeOwned<TStringList>()),
      FControlsList(MakeOwned<TStringList>()),
      FKinds(MakeOwned<TSelectDataClass>(nullptr)),
      FSources(MakeOwned<TSelectDataClass>(nullptr)) {
  SetCaption(String());
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  SetBounds(0, 0, 271, 376);
  // The controls belong to the dialog's form, where its input finds them by
  // name; on their own they belong to the editor.
  TComponent* o = AOwner ? AOwner : this;

  CreatePanel(FTopPanel, o, this, 73, 0, TAlign::alTop);
  FTopPanel->SetCaption(String());
  CreateLabelEdit(FName, o, FTopPanel, 80, 12, 160, "字段名称", true);
  FName->SetBtnVisibel(false);
  FName->SetMaxLength(50);
  CreateLabelComb(FTypeSel, o, FTopPanel, 80, 42, 160, "业务类型", true);
  FTypeSel->SetStyle(TComboBoxStyle::csDropDownList);
  FTypeSel->SetSelectData(FKinds.get());
  FTypeSel->OnChange = TNotifyEvent(this, &TrkAssitDataColEditor::TypeSelChange);

  CreatePanel(FBottomPanel, o, this, 44, 0, TAlign::alBottom);
  FBottomPanel->SetCaption(String());
  CreateBitBtn(FbtnSave, o, FBottomPanel, 60, 10, 75, "保存(&S)");
  // The save button has no modal result of its own, because Save may refuse and must then leave
  // the dialog open. The close button can end it directly with mrCancel.
  FbtnSave->OnClick = TNotifyEvent(this, &TrkAssitDataColEditor::SaveClick);
  CreateBitBtn(FbtnClose, o, FBottomPanel, 150, 10, 75, "退出(&E)");
  FbtnClose->SetModalResult(mrCancel);
  FbtnClose->SetCancel(true);

  CreatePanel(FPanel, o, this, 0, 0, TAlign::alClient);
  FPanel->SetCaption(String());
  CreateGroupBox(FGBox1, o, FPanel, 13, 4, 176, 245, "参数列表", TAlign::alNone);
  CreateListBox(FList, o, FGBox1, 9, 18, 150, 227, TAlign::alNone);
  FList->OnClick = TNotifyEvent(this, &TrkAssitDataColEditor::ListClick);
  CreateGroupBox(FGBox2, o, FPanel, 13, 186, 59, 245, "参数定义", TAlign::alNone);
  // The three value inputs share one place in FGBox2, and ShowParam makes at most one of them
  // visible.
  CreateLabelComb(FValueComb, o, FGBox2, 80, 22, 150, "业务类型", false);
  FValueComb->SetStyle(TComboBoxStyle::csDropDownList);
  FValueComb->SetSelectData(FSources.get());
  FValueComb->OnChange = TNotifyEvent(this, &TrkAssitDataColEditor::ValueCombChange);
  CreateLabelDate(FValueDate, o, FGBox2, 80, 22, 150, String(), false);
  FValueDate->OnDateChange = TNotifyEvent(this, &TrkAssitDataColEditor::ValueDateChange);
  CreateLabelEdit(FValueEdit, o, FGBox2, 80, 22, 150, String(), false);
  FValueEdit->SetBtnVisibel(false);
  FValueEdit->DataTypes()->SetValueType(TValueType::vtInteger);
  FValueEdit->OnChange = TNotifyEvent(this, &TrkAssitDataColEditor::ValueEditChange);
  // Named, so that scripts and tests reach them as a user would.
  FName->SetName("FName");
  FTypeSel->SetName("FTypeSel");
  FList->SetName("FList");
  FValueComb->SetName("FValueComb");
  FValueDate->SetName("FValueDate");
  FValueEdit->SetName("FValueEdit");
  FbtnSave->SetName("FbtnSave");
  FbtnClose->SetName("FbtnClose");
}

// FParamValueList does not free its objects, and the clones were created without an owner, so both
// levels are freed by hand. The clones go before their list, which is the way to reach them.
TrkAssitDataColEditor::~TrkAssitDataColEditor() {
  for (Integer i = 0; i < FParamValueList->Count(); ++i) {
    TStringList* params = AsList(FParamValueList->GetObject(i));
    for (Integer k = 0; k < params->Count(); ++k) FreeObject(params->GetObject(k));
    FreeObject(params);
  }
  ClearBasicComList(FControlsList.get());
}

TStringList* TrkAssitDataColEditor::ParamsOfKind(Integer AID) const {
  const Integer i = FParamValueList->IndexOf(IntToStr(AID));
  return i < 0 ? nullptr : AsList(FParamValueList->GetObject(i));
}

TStringList* TrkAssitDataColEditor::ControlsOfKind(Integer AKind) const {
  const Integer i = FControlsList->IndexOf(IntToStr(AKind));
  return i < 0 ? nullptr : AsList(FControlsList->GetObject(i));
}

bool TrkAssitDataColEditor::GridHasKind(Integer AKind) const {
  // The range is tested before the cast, so that the set is not asked about an ordinal outside the
  // enumeration.
  return AKind >= 0 && AKind < BasicTypeCount && FBasicTypes.Contains(TBasicType(AKind));
}

Integer TrkAssitDataColEditor::SelectedKind() const { return FTypeSel->Value(); }

bool TrkAssitDataColEditor::LoadKinds(TComponent* AGridForm) {
  if (!FAssistHelper) return false;
  // The controls must be listed before the loop below, since isNeedToShow counts a kind as
  // available when the form has a control for it. MarkAsShownFirst needs the same list.
  GetBasicComList(AGridForm, FControlsList.get(), FAssistHelper->RecordAll(), false);
  TStringList* names = FAssistHelper->NameList();
  for (Integer i = 0; i < names->Count(); ++i) {
    // The helper keeps the kind's ID in the object slot itself; it is a number, not a pointer to
    // follow.
    const Integer id = Integer(reinterpret_cast<intptr_t>(names->GetObject(i)));
    if (!FAssistHelper->isNeedToShow(id, FBasicTypes, FControlsList.get())) continue;
    FKinds->Add(names->Get(i), Variant(id));
  }
  FTypeSel->SetSelectData(FKinds.get());
  if (FKinds->Count() == 0) return false;
  FTypeSel->SetItemIndex(0);
  for (Integer k = 0; k < FKinds->Count(); ++k) {
    const Integer id = VariantToInt(FKinds->GetValue(k));
    // A kind ID that occurs twice keeps its first set of clones, as lookups by ID would not reach
    // a second one.
    if (ParamsOfKind(id)) continue;
    auto* copies = Create<TStringList>();
    for (TBusinessParamDefine* p : FAssistHelper->ParamsOf(id)) {
      // The dialog edits clones, so cancelling leaves the helper's definitions as they were.
      auto* copy = Create<TBusinessParamDefine>(nullptr);
      p->doClone(copy);
      MarkAsShownFirst(copy);
      copies->AddObject(copy->ParamName, copy);
    }
    FParamValueList->AddObject(IntToStr(id), copies);
  }
  // This has to follow the cloning: before it, ParamsOfKind finds nothing for the selected kind
  // and the list would stay empty.
  ShowParams();
  return true;
}

// Leaves parameters alone that have a value or do not come from a control. For the grid only the
// flag is set and Value stays empty; for a control Value becomes "0", the index of the first one.
// With neither available, nothing changes.
void TrkAssitDataColEditor::MarkAsShownFirst(TBusinessParamDefine* AParam) const {
  if (!FromControl(AParam) || !AParam->Value.empty()) return;
  if (GridHasKind(AParam->BasicType)) {
    AParam->SetIsGrid(1);
    return;
  }
  TStringList* controls = ControlsOfKind(AParam->BasicType);
  if (!controls || controls->Count() == 0) return;
  AParam->SetIsGrid(0);
  AParam->Value = "0";
}

// Item 0 is the kind's ID and groups start at item 1. Within a group, offset 0 is the grid flag, 1
// the source, 3 the parameter name and 4 the value. Parameters that the string does not mention
// keep what LoadKinds gave them. With 12 items the group at 1 is read, but the one at 7 would need
// item 12 and is dropped.
void TrkAssitDataColEditor::ApplyValues(const String& AValues) {
  TOwned<TChaiStrings> items = MakeOwned<TChaiStrings>(nullptr);
  items->SetDevideStr("$");
  items->SetChaiStrings(AValues);
  if (items->Count() == 0) return;
  Integer id = 0;
  if (!TryStrToInt(Trim(items->Strings(0)), id)) return;
  TStringList* params = ParamsOfKind(id);
  if (!params) return;
  // Only whole groups of six are read; a cut-off group tells nothing sure.
  for (Integer g = 1; g + 5 < items->Count(); g += 6) {
    const String name = items->Strings(g + 3);
    TBusinessParamDefine* p = nullptr;
    // Matching by name rather than position keeps a stored string usable when the procedure's
    // parameters were reordered. A name that is gone is skipped.
    for (Integer k = 0; k < params->Count() && !p; ++k) {
      auto* candidate = static_cast<TBusinessParamDefine*>(params->GetObject(k));
      if (AnsiSameText(candidate->ParamName, name)) p = candidate;
    }
    if (!p) continue;
    p->Value = items->Strings(g + 4);
    Integer isGrid = 0;
    p->SetIsGrid(TryStrToInt(Trim(items->Strings(g)), isGrid) ? isGrid : 0);
    const String component = items->Strings(g + 1);
    // The stored index is used only when no component name came with it. Otherwise it is cleared
    // and looked up anew: a control stored as "0" that now stands third gets "2".
    if (p->IsGrid() != 1 && FromControl(p) && !component.empty()) {
      // The source is the named control, wherever it stands in the list now.
      p->Value.clear();
      if (TStringList* controls = ControlsOfKind(p->BasicType))
        for (Integer k = 0; k < controls->Count(); ++k)
          if (AnsiSameText(static_cast<TRCapName*>(controls->GetObject(k))->ComName, component))
            p->Value = IntToStr(k);
    }
    // If the named control was not found, Value is empty here and the parameter falls back to the
    // first source on offer.
    MarkAsShownFirst(p);
  }
  const Integer at = FKinds->GetIndexByValue(Variant(id));
  if (at >= 0) FTypeSel->SetItemIndex(at);
  ShowParams();
}

void TrkAssitDataColEditor::ShowParams() {
  FFilling = true;
  FList->Items()->Clear();
  FFilling = false;
  if (TStringList* params = ParamsOfKind(SelectedKind()))
    for (Integer k = 0; k < params->Count(); ++k) {
      auto* p = static_cast<TBusinessParamDefine*>(params->GetObject(k));
      // Output parameters and those with DateType 3 are not offered to the user, so positions in
      // FList can differ from those in the kind's list. That is why the clone itself is stored
      // with each entry.
      if (p->IsOutputPara > 0 || p->DateType == 3) continue;
      FList->Items()->AddObject(p->ParamCaption, p);
    }
  if (FList->Count() > 0) FList->SetItemIndex(0);
  // With an empty list the index is out of range, and ShowParam then just hides all three inputs.
  ShowParam(FList->ItemIndex());
}

TBusinessParamDefine* TrkAssitDataColEditor::Current() const {
  const Integer i = FList->ItemIndex();
  if (i < 0 || i >= FList->Count()) return nullptr;
  return static_cast<TBusinessParamDefine*>(FList->Items()->GetObject(i));
}

// FFilling stays set until the input is filled, or its change event would write a half-set value
// back into the parameter. Each way out must reset it, or later user input would be ignored.
void TrkAssitDataColEditor::ShowParam(Integer AIndex) {
  FFilling = true;
  FValueComb->SetVisible(false);
  FValueDate->SetVisible(false);
  FValueEdit->SetVisible(false);
  TBusinessParamDefine* p =
      AIndex >= 0 && AIndex < FList->Count() ? static_cast<TBusinessParamDefine*>(FList->Items()->GetObject(AIndex))
                                             : nullptr;
  if (!p) {
    FFilling = false;
    return;
  }
  if (FromEdit(p)) {
    FValueEdit->SetCaption(p->ParamCaption);
    FValueEdit->SetMaxLength(9);
    FValueEdit->SetText(p->Value);
    FValueEdit->SetVisible(true);
  } else if (p->DateType <= 0) {
    TOwned<TSelectDataClass> sources = MakeOwned<TSelectDataClass>(nullptr);
    if (GridHasKind(p->BasicType)) {
      sources->Add("表", Variant(kGridSource));
      // The grid is the first entry, which is what an empty value will show, so the flag is made
      // to agree.
      if (p->Value.empty()) p->SetIsGrid(1);
    }
    if (TStringList* controls = ControlsOfKind(p->BasicType))
      for (Integer k = 0; k < controls->Count(); ++k) sources->Add(controls->Get(k), Variant(k));
    // The combo lets go of the old list first, because the move below frees it.
    FValueComb->SetSelectData(nullptr);
    FSources = std::move(sources);
    FValueComb->SetSelectData(FSources.get());
    FValueComb->SetCaption(p->ParamCaption);
    // The first entry is the default; a numeric Value then overrides it, such as "-100" for the
    // grid or "1" for the second control.
    if (FSources->Count() > 0) FValueComb->SetItemIndex(0);
    Integer value = 0;
    if (TryStrToInt(Trim(p->Value), value)) FValueComb->SetValue(value);
    FValueComb->SetVisible(true);
  } else {
    FValueDate->SetCaption(p->ParamCaption);
    FValueDate->SetDateStr(p->Value);
    FValueDate->SetVisible(true);
  }
  FFilling = false;
}

void TrkAssitDataColEditor::TypeSelChange(TObject*) { ShowParams(); }

void TrkAssitDataColEditor::ListClick(TObject*) {
  if (!FFilling) ShowParam(FList->ItemIndex());
}

void TrkAssitDataColEditor::ValueCombChange(TObject*) {
  TBusinessParamDefine* p = Current();
  if (FFilling || !p) return;
  const Integer value = FValueComb->Value();
  // Value -1 together with no selected entry means nothing is chosen, so the parameter keeps its
  // source.
  if (value == -1 && FValueComb->ItemIndex() < 0) return;
  p->Value = IntToStr(value);
  p->SetIsGrid(value == kGridSource ? 1 : 0);
}

void TrkAssitDataColEditor::ValueEditChange(TObject*) {
  TBusinessParamDefine* p = Current();
  if (!FFilling && p) p->Value = FValueEdit->Text();
}

void TrkAssitDataColEditor::ValueDateChange(TObject*) {
  TBusinessParamDefine* p = Current();
  if (!FFilling && p) p->Value = FValueDate->GetDateStr();
}

// Expects a trimmed name, so one made of blanks arrives empty. Save calls it for new columns only;
// when a column is changed, the name box is disabled.
bool TrkAssitDataColEditor::CheckName(const String& AName) {
  auto refuse = [this](const char* AText) {
    SelfMessage(AText, "提示", TMsgStype::sInfo);
    if (FName->CanFocus()) FName->SetFocus();
    return false;
  };
  if (AName.empty()) return refuse("字段名称不能为空");
  Extended number = 0;
  if (TryStrToFloat(AName, number)) return refuse("字段名称，不能为数值！");
  // A "," would split the grid's comma-joined caption string. None of these
  // bytes can be the trail byte of a double-byte character.
  if (AName.find_first_of("%()';,") != String::npos) return refuse("字段名称，不能包含特殊符号，如括号，百分号等。");
  bool taken = false;
  // With names "A, b" and the new name "B", the first pass compares "A" and the second " b",
  // trimmed to "b", which matches. The last item ends at the string's end, which puts "at" past
  // the size and stops the loop.
  for (size_t at = 0; at <= FCapAndNames.size() && !taken;) {
    size_t end = FCapAndNames.find(',', at);
    if (end == String::npos) end = FCapAndNames.size();
    taken = AnsiSameText(Trim(FCapAndNames.substr(at, end - at)), AName);
    at = end + 1;
  }
  TBasicRecordAll_C* catalogue = FAssistHelper ? FAssistHelper->RecordAll() : nullptr;
  if (taken || (catalogue && catalogue->isSysDBNameOrSysCaption(AName)))
    return refuse("该数据集字段名称和系统配置重复，请重新输入");
  return true;
}

// FResult is set and the form closed only after the checks pass, so a refusal leaves both
// untouched. For example, kind 7 with one parameter P of BasicType 3, set to the grid by the user,
// gives "7$1$-100$3$P$-100$2".
bool TrkAssitDataColEditor::Save() {
  const String name = Trim(FName->Text());
  if (FIsNew && !CheckName(name)) return false;
  const Integer id = SelectedKind();
  TAssisSetData result;
  result.Caption = name;
  result.ID = id;
  result.StoreName = FAssistHelper ? FAssistHelper->GetStoreNameByID(id) : String();
  result.Values = IntToStr(id);
  if (TStringList* params = ParamsOfKind(id))
    for (Integer k = 0; k < params->Count(); ++k) {
      auto* p = static_cast<TBusinessParamDefine*>(params->GetObject(k));
      if (p->IsOutputPara > 0) continue;
      String source;
      if (p->IsGrid() == 1) {
        source = "-100";
      } else if (p->DateType == 2 || p->DateType == 3) {
        // The default goes into the parameter itself, because Value is written again as an item of
        // its own below.
        if (p->Value.empty()) p->Value = "0";
        source = p->Value;
      } else {
        Integer at = -1;
        TStringList* controls = ControlsOfKind(p->BasicType);
        // Value is an index into the controls here. With two controls only "0" and "1" give a
        // name; other text leaves the source empty.
        if (controls && TryStrToInt(Trim(p->Value), at) && at >= 0 && at < controls->Count())
          source = static_cast<TRCapName*>(controls->GetObject(at))->ComName;
      }
      const char* kind = FromEdit(p) ? "4" : p->DateType == 3 ? "5" : p->DateType > 0 ? "3" : "2";
      result.Values += "$" + IntToStr(p->IsGrid()) + "$" + source + "$" + IntToStr(p->BasicType) + "$" +
                       p->ParamName + "$" + p->Value + "$" + kind;
    }
  if (FOtherCaptionBytes >= 0) {
    // The column's group of the caption string as the column model writes
    // it: caption, title, configuration, field name, kind, offset.
    // Without a catalogue both numbers are written as "0".
    Integer kindOrd = 0, offset = 0;
    if (BGFuncs) {
      kindOrd = Integer(BGFuncs->GetBasicTypeByField(TFieldsList::flAssist));
      offset = BGFuncs->GetOffSetOrFieldsList(TFieldsList::flAssist);
    }
    const String group = name + "," + name + "," + result.Values + "," + name + "," + IntToStr(kindOrd) + "," +
                         IntToStr(offset);
    // One byte is added for the comma that joins this group to the others, if there are any. With
    // 3800 other bytes a group of 98 makes 3899 and fits, while 99 makes 3900 and is refused.
    const size_t total = size_t(FOtherCaptionBytes) + (FOtherCaptionBytes > 0 ? 1 : 0) + group.size();
    if (total >= kCaptionStrCap) {
      SelfMessage("配置串已经达到最大长度，不能再添加显示字段了。", "提示", TMsgStype::sInfo);
      return false;
    }
  }
  FResult = result;
  if (TForm* form = rkbasicfun::GetParentForm(this)) form->SetModalResult(mrOk);
  return true;
}

void TrkAssitDataColEditor::SaveClick(TObject*) { Save(); }

// ---- the dialog ----------------------------------------------------------------------------------

TrkAssitDataColEditor* AssisColEditorOf(TForm* AForm) {
  // Finds the editor among the form's components, which works because CreateAssisColForm makes the
  // form its owner.
  if (!AForm) return nullptr;
  for (Integer i = 0; i < AForm->ComponentCount(); ++i)
    if (auto* e = dynamic_cast<TrkAssitDataColEditor*>(AForm->Components(i))) return e;
  return nullptr;
}

TForm* CreateAssisColForm(const TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                          TNotifyEvent AOnShow, TComponent* AForm, const TBasicTypes& ABasicTypes,
                          Integer AOtherCaptionBytes) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(form->Left(), form->Top(), 281, 406);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetCaption("业务类型字段设置");
  form->SetPosition(TPosition::poScreenCenter);
  auto* editor = Create<TrkAssitDataColEditor>(form.get());
  editor->SetParent(form.get());
  // The kinds and the helper must be set before LoadKinds, which reads both.
  editor->SetBasicTypes(ABasicTypes);
  editor->SetAssistDataHelper(AHelper);
  editor->SetOtherCaptionBytes(AOtherCaptionBytes);
  if (!editor->LoadKinds(AForm)) {
    SelfMessage("没有和当前表格相关的业务数据类型", "提示", TMsgStype::sInfo);
    return nullptr;
  }
  editor->SetCapAndNames(ACapAndNames);
  // A filled Values, not the ID or caption, marks an existing column. Its name is then fixed, so
  // the focus below goes to the kind instead.
  if (!AData.Values.empty()) {
    editor->ApplyValues(AData.Values);
    editor->FName->SetEnabled(false);
    editor->FIsNew = false;
    editor->FName->SetText(AData.Caption);
  } else {
    editor->FIsNew = true;
  }
  form->SetActiveControl(editor->FIsNew ? static_cast<TWinControl*>(editor->FName) : editor->FTypeSel);
  // The handler runs twice, first with the form and then with the editor as sender, so it has to
  // tell them apart.
  if (AOnShow) {
    AOnShow(form.get());
    AOnShow(editor);
  }
  return form.release();
}

bool AssisColSetter(TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                    TNotifyEvent AOnShow, TComponent* AForm, const TBasicTypes& ABasicTypes,
                    Integer AOtherCaptionBytes) {
  TOwned<TForm> form(CreateAssisColForm(AData, ACapAndNames, AHelper, AOnShow, AForm, ABasicTypes,
                                        AOtherCaptionBytes));
  if (!form) return false;
  if (form->ShowModal() != mrOk) return false;
  // The result is copied while the form still exists; it is freed on return. After a cancel AData
  // is unchanged.
  AData = AssisColEditorOf(form.get())->Result();
  return true;
}
