/*
 * Lets the user edit the stored definition of one grid column in a modal form. Build creates the
 * controls, AfterConstruction loads the stored definition and the column's settings, and
 * ShowDialog runs InitFace to put them on the form. The two change handlers then keep length,
 * decimals and the formula button in line with the chosen types, and Post turns the controls back
 * into a TDSFField for the layout's save handler. FOrgLength and FLastDataTypeItemindex hold the
 * state Post compares against. The member f is a working copy of the column's settings, so it is
 * reloaded before use and must be written back to take effect.
 */
#include "bizgrid/rkDSFDesign.h"

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Memo.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The edits' ranges: what a stored value outside them would make of the
// form is not shown.
constexpr Integer kMinLength = 1, kMaxLength = 256, kMaxDigit = 8;
// The longest number a "无" number kind may hold.
constexpr Integer kMaxNumberLength = 18;

bool Ask(const char* AText, const char* ACaption, uint32_t AFlags) {
  return Application->MessageBox(AText, ACaption, MB_YESNO | MB_ICONQUESTION | AFlags) == IDYES;
}

}  // namespace

TrkDSFDesignfm::TrkDSFDesignfm(TRkBandGrid* AGrid, TvqCustomStdColumn* AColumn, TColumnConfig* AColumnConfig,
                               TBasicRecordAll_C* ARecordAll, TRkSelfBasicTypeAccess* ASelfBasicTypeAccess)
    : TForm(Application),
      FSelfBasicTypeAccess(ASelfBasicTypeAccess),
      FColumn(AColumn),
      FGRID(AGrid),
      FBasicRecordAll_C(ARecordAll),
      FColumnConfig(AColumnConfig) {}

TrkDSFDesignfm::~TrkDSFDesignfm() = default;

// ARoot must be a TrkDSFDesignfm, because the cast is unchecked. This is where the control
// pointers get their values; the other methods use them without a null test.
void TrkDSFDesignfm::Build(TReader& AReader, TComponent* ARoot) {
  auto* fm = static_cast<TrkDSFDesignfm*>(ARoot);
  fm->SetCaption("表格自定义字段编辑器");
  fm->SetBorderStyle(TFormBorderStyle::bsDialog);
  fm->SetClientWidth(347);
  fm->SetClientHeight(219);
  fm->SetPosition(TPosition::poScreenCenter);
  fm->Font()->SetName("MS Sans Serif");
  fm->Font()->SetSize(8);
  fm->OnShow = TNotifyEvent(fm, &TrkDSFDesignfm::FormShow);

  auto label = [&](const char* AName, Integer ALeft, const char* ACaption) {
    auto* l = AReader.Read<TLabel>(AName);
    l->SetParent(fm);
    l->SetBounds(ALeft, 10, 60, 12);
    l->Font()->SetName("宋体");
    l->Font()->SetSize(9);
    l->SetCaption(ACaption);
    return l;
  };
  fm->Label1 = label("Label1", 12, "当前字段：");
  fm->ColumnCaption = label("ColumnCaption", 72, "");

  fm->GroupBox1 = AReader.Read<TGroupBox>("GroupBox1");
  fm->GroupBox1->SetParent(fm);
  fm->GroupBox1->SetBounds(8, 28, 170, 148);
  fm->GroupBox1->SetCaption(String());
  auto combo = [&](const char* AName, Integer ATop, const char* ACaption) {
    auto* c = AReader.Read<TRKLabelComBox>(AName);
    c->SetParent(fm->GroupBox1);
    c->SetBounds(76, ATop, 86, 20);
    c->SetStyle(TComboBoxStyle::csDropDownList);
    c->SetCaption(ACaption);
    c->SetLabelSpacing(3);
    return c;
  };
  fm->cb_DateType = combo("cb_DateType", 16, "数据类型");
  fm->cb_DateType->OnChange = TNotifyEvent(fm, &TrkDSFDesignfm::DataTypeChange);
  fm->cb_NumberType = combo("cb_NumberType", 48, "数值类型");
  fm->cb_NumberType->OnChange = TNotifyEvent(fm, &TrkDSFDesignfm::NumberTypeChange);
  auto edit = [&](const char* AName, Integer ATop, const char* ACaption, Integer AMaxLength, Integer AMax) {
    auto* e = AReader.Read<TGLabelBtnEdit>(AName);
    e->SetParent(fm->GroupBox1);
    e->SetBounds(76, ATop, 86, 20);
    e->SetCaption(ACaption);
    e->SetBtnVisibel(false);
    e->SetMaxLength(AMaxLength);
    e->SetMaxValue(AMax);
    e->SetCanLeaveEmpty(false);
    e->DataTypes()->SetValueType(TValueType::vtInteger);
    // A plain number: typed text is no search for a record.
    e->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
    return e;
  };
  fm->ed_Length = edit("ed_Length", 80, "长度", 14, kMaxLength);
  // Only the length edit gets a lower bound here. The 0 that DataTypeChange writes for a kind lies
  // below it, but the edit is disabled in that case.
  fm->ed_Length->SetMinValue(kMinLength);
  fm->ed_Digit = edit("ed_Digit", 112, "小数位数", 12, kMaxDigit);

  fm->GroupBox2 = AReader.Read<TGroupBox>("GroupBox2");
  fm->GroupBox2->SetParent(fm);
  fm->GroupBox2->SetBounds(184, 28, 155, 148);
  fm->GroupBox2->SetCaption("公式内容");
  fm->mo_Express = AReader.Read<TMemo>("mo_Express");
  fm->mo_Express->SetParent(fm->GroupBox2);
  fm->mo_Express->SetBounds(8, 16, 139, 124);
  fm->mo_Express->SetReadOnly(true);
  fm->mo_Express->SetBorderStyle(TBorderStyle::bsNone);
  fm->mo_Express->SetScrollBars(TScrollStyle::ssVertical);

  auto button = [&](const char* AName, Integer ALeft, const char* ACaption) {
    auto* b = AReader.Read<TRKBitbtn>(AName);
    b->SetParent(fm);
    b->SetBounds(ALeft, 186, 75, 25);
    b->SetCaption(ACaption);
    return b;
  };
  fm->RKBitbtn3 = button("RKBitbtn3", 8, "定义公式");
  fm->RKBitbtn3->OnClick = TNotifyEvent(fm, &TrkDSFDesignfm::FormulaClick);
  fm->RKBitbtn2 = button("RKBitbtn2", 184, "确定");
  fm->RKBitbtn2->OnClick = TNotifyEvent(fm, &TrkDSFDesignfm::OkClick);
  fm->RKBitbtn1 = button("RKBitbtn1", 264, "取消");
  fm->RKBitbtn1->SetCancel(true);
  fm->RKBitbtn1->OnClick = TNotifyEvent(fm, &TrkDSFDesignfm::CancelClick);
}

// Needs the controls from Build, since it already touches RKBitbtn3. The save handler is also
// picked up here; without a layout service it stays unset and Post refuses.
void TrkDSFDesignfm::AfterConstruction() {
  TForm::AfterConstruction();
  FNumberTypes = Create<TSelectNumberTypeClass>(this);
  // The value 0 is what NumberTypeChange takes as a free number, whose length and decimals the
  // user may type.
  FNumberTypes->Add("无", Variant(0));
  FLayout = FSelfBasicTypeAccess ? FSelfBasicTypeAccess->LayoutAccess() : nullptr;
  const String fieldName = FColumn ? FColumn->GetFieldName() : String();
  if (FLayout && FGRID) {
    // The field class is released at the end of this block, so the found definition is kept by
    // value in FDSFField.
    TOwned<TDSFFieldClass> stored(FLayout->GetDsfFieldClass(FGRID->Moudleno()));
    FDSFField = stored->GetDSFFieldByDataBaseName(fieldName);
  }
  if (FColumnConfig && FColumn) f = FColumnConfig->GridFieldTypeByColumn(FColumn);
  // Remembers whether the column had a formula when the editor was created. CancelClick relies on
  // this, so it must not be refreshed later.
  FUseExpress = !(f.PassiveCalcExpr + f.Express).empty();
  RKBitbtn3->SetVisible(f.FieldsList == TFieldsList::flDSF4 || f.FieldsList == TFieldsList::flDSF5);
  if (FLayout) FSaveDSFEvent = FLayout->OnSaveDsf();
}

Integer TrkDSFDesignfm::DataTypeValue() const {
  const Integer v = cb_DateType->Value();
  return v < 0 ? 0 : v;
}

// Rebuilds the data-type list and selects the stored type. The order of entries is the two plain
// ones, the built-in kinds, the user-defined kinds, then a stored kind that none of these covered.
void TrkDSFDesignfm::InitFieldClasses() {
  TrkBasicGFunctions& cat = GetBGFuncs();
  // The combo lets go of the old list before it is freed; otherwise it would point at a deleted
  // object when InitFace runs again.
  cb_DateType->SetSelectData(nullptr);
  if (FDataTypes) FDataTypes->Free();
  FDataTypes = Create<TSelectDataClass>(this);
  FDataTypes->Add("文本", Variant(DSFTypeText));
  FDataTypes->Add("数值", Variant(DSFTypeNumber));
  for (Integer kind = 1; kind <= 13; ++kind) {
    const String caption = cat.GetBasicTypeCaption(TBasicType(kind));
    if (caption.empty()) continue;
    // Excluded kinds are matched as decimal text: kind 5 is left out when the list holds "5".
    if (FWithOutBasicType && FWithOutBasicType->IndexOf(IntToStr(kind)) >= 0) continue;
    FDataTypes->Add(caption, Variant(kind));
  }
  if (FSelfBasicTypeAccess) {
    TStringList* ids = nullptr;
    TStringList* names = nullptr;
    FSelfBasicTypeAccess->GetSelfBasicType(false, ids, names, -1);
    // Takes over both returned lists, so they are freed on leaving the block even if adding an
    // entry throws.
    TOwned<TStringList> ownIds(ids), ownNames(names);
    // Stops at the shorter list, so an id without a name, or a name without an id, is ignored.
    // Missing lists give no entries.
    for (Integer i = 0; ids && names && i < ids->Count() && i < names->Count(); ++i) {
      Integer id = 0;
      if (TryStrToInt(ids->Get(i), id)) FDataTypes->Add(names->Get(i), Variant(id));
    }
  }
  const Integer other = FDSFField.BasicTypeOther;
  if (other != 0 && FDataTypes->GetIndexByValue(Variant(other)) < 0) {
    // A kind the list no longer offers stays the column's kind.
    String caption;
    if (other > 0 && other < BasicTypeCount) caption = cat.GetBasicTypeCaption(TBasicType(other));
    else if (FSelfBasicTypeAccess && TRkSelfBasicTypeAccess::IsSelfBasicType(other))
      caption = FSelfBasicTypeAccess->GetSelfBTName(other);
    FDataTypes->Add(caption.empty() ? IntToStr(other) : caption, Variant(other));
  }
  cb_DateType->SetSelectData(FDataTypes);
  cb_DateType->SetItemIndex(0);
  // The kind has to be tested first, because Post stores a kind with FieldDataType 1 as well. With
  // BasicTypeOther 4 and FieldDataType 1 the result is kind 4, not text. If no branch applies, the
  // first entry, text, stays selected.
  if (other != 0) cb_DateType->SetValue(other);
  else if (FDSFField.FieldDataType == 6) cb_DateType->SetValue(DSFTypeNumber);
  else if (FDSFField.FieldDataType == 1) cb_DateType->SetValue(DSFTypeText);
  FOldType = FDSFField.FieldDataType;
  DataTypeChange(cb_DateType);
  NumberTypeChange(cb_NumberType);
  // Taken after the selection is final; Post sees a type change when the index differs from this
  // one.
  FLastDataTypeItemindex = cb_DateType->ItemIndex();
}

// Must follow InitFieldClasses: NumberTypeChange returns at once while cb_NumberType is disabled,
// and the data type decides that.
void TrkDSFDesignfm::InitNumberType() {
  cb_NumberType->SetSelectData(FNumberTypes);
  cb_NumberType->SetItemIndex(0);
  cb_NumberType->SetValue(FDSFField.NumberType);
  NumberTypeChange(cb_NumberType);
}

// Reloads the column's settings first, so the memo also shows a formula that was changed since the
// last call, as after FormulaClick.
void TrkDSFDesignfm::SetInnerExpress() {
  if (FColumnConfig && FColumn) f = FColumnConfig->GridFieldTypeByColumn(FColumn);
  TOwned<TStringList> dbNames = MakeOwned<TStringList>(), names = MakeOwned<TStringList>(),
                      captions = MakeOwned<TStringList>(), usable = MakeOwned<TStringList>(),
                      numbers = MakeOwned<TStringList>();
  if (FGetAllList) FGetAllList(dbNames.get(), names.get(), captions.get(), usable.get(), numbers.get(), false);
  // One pass, longest name first at each place: a caption that is another
  // column's internal name is never converted twice.
  mo_Express->Lines()->SetText(TRkExpressSet::ConvertText(f.PassiveCalcExpr + f.Express, dbNames.get(), captions.get()));
}

// The order matters. Both Init calls run the change handlers, which write default lengths and
// decimals, so the stored values are put in afterwards or they would be overwritten.
void TrkDSFDesignfm::InitFace() {
  InitFieldClasses();
  ColumnCaption->SetCaption(FColumn ? FColumn->Title()->Caption() : String());
  InitNumberType();
  SetInnerExpress();
  if (!FDSFField.ColumnName.empty() && FDSFField.Length != 0 && FDSFField.Length >= kMinLength &&
      FDSFField.Length <= kMaxLength)
    ed_Length->SetText(IntToStr(FDSFField.Length));
  // For a column without a stored definition the default on show is the baseline: a new text
  // column starts at 100, and confirming 100 gives no notice about a changed length.
  FOrgLength = StrToIntDef(ed_Length->Text(), 0);
  // A stored length the edit cannot show is still the stored one: storing
  // another tells that the change takes effect next time.
  if (!FDSFField.ColumnName.empty()) FOrgLength = FDSFField.Length;
  if (FDSFField.Digit >= 0 && FDSFField.Digit <= kMaxDigit) ed_Digit->SetText(IntToStr(FDSFField.Digit));
}

// Sets the defaults for the chosen type. Text gets length 100 and 0 decimals, a number leaves both
// to NumberTypeChange, and a kind such as 5 gets a locked length of 0. The 0 still passes Post's
// test for an empty length.
void TrkDSFDesignfm::DataTypeChange(TObject*) {
  if (!cb_DateType->Enabled()) return;
  const Integer v = DataTypeValue();
  const bool number = v == DSFTypeNumber;
  cb_NumberType->SetEnabled(number);
  ed_Digit->SetEnabled(number);
  ed_Length->SetEnabled(true);
  RKBitbtn3->SetEnabled(number && cb_NumberType->Value() > 0);
  if (v == DSFTypeText) {
    ed_Length->SetText("100");
    ed_Digit->SetText("0");
  } else if (number) {
    NumberTypeChange(cb_NumberType);
  } else if (v <= 14 || TRkSelfBasicTypeAccess::IsSelfBasicType(v) || v < DSFTypeText) {
    // A kind; also one the list keeps only because it is stored.
    ed_Length->SetText("0");
    ed_Length->SetEnabled(false);
  }
}

void TrkDSFDesignfm::NumberTypeChange(TObject*) {
  if (!cb_NumberType->Enabled()) return;
  const Integer kind = cb_NumberType->Value();
  // With nothing selected, the texts and enabled states stay as they are.
  if (kind == -1) return;
  if (kind != 0) {
    ed_Digit->SetEnabled(false);
    ed_Length->SetEnabled(false);
    // A number kind other than 0 doubles as a TFieldsList value, and that field's own length and
    // decimals are shown. If there is no such entry, the previous texts remain.
    TBasicFieldType* entry = FBasicRecordAll_C ? FBasicRecordAll_C->FieldsArray(TFieldsList(kind)) : nullptr;
    if (entry && entry->DataTypes) {
      ed_Digit->SetText(IntToStr(entry->DataTypes->Digital()));
      ed_Length->SetText(IntToStr(entry->DataTypes->Length()));
    }
  } else {
    ed_Digit->SetText("0");
    ed_Length->SetText(IntToStr(kMaxNumberLength));
    ed_Digit->SetEnabled(true);
    ed_Length->SetEnabled(true);
  }
  // A formula needs both the number type and a number kind other than 0. Post reads this enabled
  // state to decide whether an existing formula must go.
  RKBitbtn3->SetEnabled(DataTypeValue() == DSFTypeNumber && kind != 0);
}

// Stops at the first value that is not a number: "12" and empty cells pass, "abc" fails. Without a
// grid or column there is nothing to contradict a number type, so the answer is True.
bool TrkDSFDesignfm::ColumnHoldsNumbers() {
  if (!FGRID || !FColumn) return true;
  for (Integer r = 0; r < FGRID->GetDataRowCount(); ++r) {
    if (!FGRID->IsDataRow(r)) continue;
    const Variant v = FGRID->GetCellValue(FColumn, r);
    if (v.IsNull() || v.IsEmpty()) continue;
    const String text = VarToStr(v);
    Extended number = 0;
    if (text.empty() || TryStrToFloat(text, number)) continue;
    return false;
  }
  return true;
}

bool TrkDSFDesignfm::Post() {
  // Questions and checks: nothing is changed before all of them passed.
  if (!FSaveDSFEvent) return false;
  // Without a type-change handler nothing would clear the column, so a new type then counts as
  // unchanged here: no question is asked and the existing data must pass the number check.
  const bool typeChanged = FOnDSFTypeChangedEvent && cb_DateType->ItemIndex() != FLastDataTypeItemindex;
  if (typeChanged && !Ask("修改数据类型，将会清除原有数据，确认继续吗？", "确认", MB_DEFBUTTON2)) return false;
  const bool number = DataTypeValue() == DSFTypeNumber;
  // A type change the user agreed to clears the column first, so only data
  // that stays must read as numbers.
  if (number && !typeChanged && !ColumnHoldsNumbers()) {
    SelfMessage("表格中存在非数值类型数据，不允许修改类型为数值型！", "提示", TMsgStype::sInfo);
    return false;
  }
  const String lengthText = Trim(ed_Length->Text());
  const String digitText = Trim(ed_Digit->Text());
  if (lengthText.empty()) {
    SelfMessage("长度不能为空", "错误", TMsgStype::sInfo);
    return false;
  }
  if (digitText.empty()) {
    SelfMessage("小数位数不能为空", "错误", TMsgStype::sInfo);
    return false;
  }
  const Integer length = StrToIntDef(lengthText, 0);
  // The decimals edit is enabled only for a free number, so the limit of 18 applies there. A
  // length taken from a number kind is not held to it.
  if (length > kMaxNumberLength && ed_Digit->Enabled()) {
    SelfMessage("数值类型允许输入的长度最大为18，请修改后再试！", "错误", TMsgStype::sInfo);
    return false;
  }
  if (FColumnConfig && FColumn) f = FColumnConfig->GridFieldTypeByColumn(FColumn);
  // The button is disabled for text, for kinds and for number kind 0, which are the choices that
  // cannot keep a formula. Only PassiveCalcExpr is tested; a column with just Express is left
  // alone.
  const bool dropFormula = !f.PassiveCalcExpr.empty() && !RKBitbtn3->Enabled();
  if (dropFormula &&
      !Ask("已经使用公式，如果修改数据类型，或把数值类型修改 \"无\"，公式将被删除，继续吗？", "提示", 0))
    return false;
  // Only a notice, placed after the last question so that it does not appear for a change the user
  // then refuses.
  if (length != FOrgLength) SelfMessage("长度更改将在下次进入时生效", "提示", TMsgStype::sInfo);

  const String fieldName = FColumn ? FColumn->GetFieldName() : String();
  const Integer module = FGRID ? FGRID->Moudleno() : 0;
  try {
    if (typeChanged) FOnDSFTypeChangedEvent(FGRID, module, fieldName);
    if (dropFormula && FColumnConfig) {
      f.Express.clear();
      f.PassiveCalcExpr.clear();
      f.CanSetPassiveExpr = false;
      // Clearing the members of f changes only the copy; this call puts it back into the column
      // model before the configuration is saved.
      FColumnConfig->SetGridFieldTypeByColumn(FColumn, f);
      FColumnConfig->SaveBenModuleConfig('L');
    }
    TDSFField d;
    d.GroupID = module;
    d.ColumnName = fieldName;
    // The code is 6 for a number and 1 for everything else, kinds included. InitFieldClasses reads
    // the same codes back, so both places must change together.
    d.FieldDataType = number ? 6 : 1;
    d.Length = length;
    d.Digit = StrToIntDef(digitText, 0);
    // No selection gives -1, which is stored as 0, the free number.
    d.NumberType = std::max<Integer>(cb_NumberType->Value(), 0);
    d.BasicType = 11;
    d.FieldsList = FBasicRecordAll_C ? Integer(FBasicRecordAll_C->GetFieldsListByDatabaseName(fieldName)) : 0;
    const Integer kind = DataTypeValue();
    // The values of the two plain entries are not stored as kinds. 0 here tells InitFieldClasses
    // to go by FieldDataType instead.
    d.BasicTypeOther = kind == DSFTypeText || kind == DSFTypeNumber ? 0 : kind;
    FSaveDSFEvent(this, d);
    // The baselines move only after the save handler has returned. If it throws, they keep their
    // old values and the next attempt compares against the old definition again.
    FDSFField = d;
    FOldType = d.FieldDataType;
    FLastDataTypeItemindex = cb_DateType->ItemIndex();
    FOrgLength = d.Length;
    if (FLayout) FLayout->RefreshData();
  } catch (const Exception& e) {
    SelfMessage(e.Message(), "错误", TMsgStype::sError);
    return false;
  }
  return true;
}

void TrkDSFDesignfm::OkClick(TObject*) {
  if (Post()) SetModalResult(mrOk);
}

// The definition is stored before the formula command runs, so a refusal in Post keeps that
// command from starting. Afterwards the form closes as confirmed, whatever the command did.
void TrkDSFDesignfm::FormulaClick(TObject*) {
  if (!Post()) return;
  if (FModifyFormula) FModifyFormula(FColumn);
  SetInnerExpress();
  SetModalResult(mrOk);
}

void TrkDSFDesignfm::CancelClick(TObject*) {
  if (FColumnConfig && FColumn) {
    f = FColumnConfig->GridFieldTypeByColumn(FColumn);
    // Removes a formula only when the column had none at the start and has one now; a formula that
    // was there before stays.
    if (!FUseExpress && !f.PassiveCalcExpr.empty()) {
      f.PassiveCalcExpr.clear();
      FColumnConfig->SetGridFieldTypeByColumn(FColumn, f);
      FColumnConfig->SaveBenModuleConfig('L');
    }
  }
  SetModalResult(mrCancel);
}

void TrkDSFDesignfm::FormShow(TObject*) {
  if (FOnRKFormShow) FOnRKFormShow(this);
}

// The excluded kinds and the variable-list handler must be set before this call, because InitFace
// reads them while filling the form.
bool TrkDSFDesignfm::ShowDialog() {
  InitFace();
  return ShowModal() == mrOk;
}

// Has to run before the first editor is created, since Build supplies the controls
// AfterConstruction works on.
void rkDSFDesignInitialize() {
  RegisterMetaClass<TrkDSFDesignfm, TForm>("TrkDSFDesignfm");
  RegisterFormBuilder(ClassOf<TrkDSFDesignfm>(), &TrkDSFDesignfm::Build);
}
