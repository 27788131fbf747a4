/*
 * Lets the user pick one or more records of a user-defined kind from a tree or a search, in a
 * modal window. PrepareSelfBasicSelector hands the form its data sources, wires the grid, builds
 * the columns and loads the first page, in that order. From then on each load passes through one
 * handler, which fetches the dataset, filters it for a search and sets the exit button's caption.
 * Hidden grid columns carry the ids that the row handlers read back by field name. The chosen rows
 * are copied out to the caller before the form is freed.
 */
#include "bizgrid/RkSelfBasicTypeSelector.h"

#include "bizcontrols/RkDlvBasicCom.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkTSele.h"
#include "foundation/RkClasss.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace {

constexpr const char* ExitCaption = "退出(&C)";
constexpr const char* BackCaption = "返回(&C)";
constexpr const char* TopParid = "00000";

// The search of one dataset: the fields it reads, found once, and the text.
// Owned by the dataset it filters, so the filter can never outlive the
// fields it points at.
class TSelfSearchFilter : public TComponent {
 public:
  // Type 0 searches all three fields, while 1, 2 and 3 take the full name, the code or the pinyin
  // code alone.
  TSelfSearchFilter(TDataSet* ADataSet, const String& AText, Integer AType)
      : TComponent(ADataSet), FText(AText) {
    auto wanted = [&](Integer AOwnType) { return AType == 0 || AType == AOwnType; };
    if (wanted(1)) FFields.push_back(ADataSet->FindField("FullName"));
    if (wanted(2)) FFields.push_back(ADataSet->FindField("Usercode"));
    if (wanted(3)) FFields.push_back(ADataSet->FindField("PyCode"));
    // FindField answers null for a field the dataset lacks. If no field is left, FilterRecord
    // rejects each record.
    std::erase(FFields, nullptr);
    // One buffer serves all the fields: it is as long as the largest of them plus one byte for the
    // terminator. Sizes of 20 and 60 give 61 bytes.
    size_t size = 1;
    for (TField* f : FFields) size = std::max(size, size_t(std::max<Integer>(f->DataSize(), 1)));
    FBuffer.resize(size + 1);
  }

  // A record already rejected stays rejected; otherwise the first field that contains the text
  // accepts it.
  void FilterRecord(TDataSet*, bool& AAccept) {
    if (!AAccept) return;
    for (TField* f : FFields)
      if (Contains(f)) return;
    AAccept = false;
  }

 private:
  bool Contains(TField* AField) {
    std::string_view text;
    // Plain string fields are read into the shared buffer, which spares a String for each record.
    // GetData answers false for a null, which then matches nothing.
    if (AField->DataType() == TFieldType::ftString || AField->DataType() == TFieldType::ftFixedChar) {
      if (!AField->GetData(FBuffer.data())) return false;
      text = std::string_view(FBuffer.data());
    } else {
      // The text is only a view, so the converted value has to be kept in a member while it is
      // searched.
      FOther = AField->AsString();
      text = FOther;
    }
    // Only a match that starts between characters counts.
    size_t boundary = 0;
    // In GBK the second byte of a character can equal an ASCII letter. Searching "a" in a two-byte
    // character that ends in that byte hits at 1; the boundary steps from 0 to 2, the two differ
    // and the hit is dropped. Hits come in rising order, so the boundary carries on from one to
    // the next and the text is walked once.
    for (size_t at = text.find(FText); at != std::string_view::npos; at = text.find(FText, at + 1)) {
      while (boundary < at) boundary += GBKCharLength(text, boundary);
      if (boundary == at) return true;
    }
    return false;
  }

  String FText;
  std::vector<TField*> FFields;
  std::vector<char> FBuffer;
  String FOther;
};

}  // namespace

// Leaves a null or closed dataset untouched, so the load handler can pass on whatever it was
// given.
void FilterSelfBasicData(TDataSet* ADataSet, const String& ASearchText, Integer ASearchType) {
  if (!ADataSet || !ADataSet->Active()) return;
  auto* filter = Create<TSelfSearchFilter>(ADataSet, ASearchText, ASearchType);
  ADataSet->SetFiltered(true);
  ADataSet->SetOnFilterRecordEvent(TFilterRecordEvent(filter, &TSelfSearchFilter::FilterRecord));
  // Puts the cursor on the first record that passes, wherever it stood before.
  ADataSet->First();
}

// ---- the form -----------------------------------------------------------------------------

TRkSelfBasicTypeSelectorfm::TRkSelfBasicTypeSelectorfm(TComponent* AOwner) : TForm(AOwner) {}

void TRkSelfBasicTypeSelectorfm::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TRkSelfBasicTypeSelectorfm*>(ARoot);
  f->SetCaption("自定义类型选择");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(738);
  f->SetClientHeight(418);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  // With key preview the form sees Escape before the focused control does, so FormKeyDown can
  // close the window from inside the grid.
  f->SetKeyPreview(true);
  f->OnKeyDown = TKeyEvent(f, &TRkSelfBasicTypeSelectorfm::FormKeyDown);
  f->OnShow = TNotifyEvent(f, &TRkSelfBasicTypeSelectorfm::FormShow);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetBounds(16, 8, 702, 393);
  f->RkPanel1->SetAnchors(
      TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight, TAnchorKind::akBottom});
  f->RkPanel1->SetBevelOuter(TBevelCut::bvNone);
  TSeleBasicClass* p = f->SeleBasicClass1 = AReader.Read<TSeleBasicClass>("SeleBasicClass1");
  p->SetParent(f->RkPanel1);
  p->SetAlign(TAlign::alClient);
  p->SetCanSeleParNode(false);
  // cobSelfTypeChange reads this value back to return to the top when the kind changes.
  p->SetIniParid(TopParid);
  p->SetBasicType(TBasicType::btNType);
  p->SetMoudleNo(0);
  p->SetSelectOptions(TSelectBasicOptions{TSelectBasicOption::opSearch});
  p->OnUserSelectOver = TNotifyEvent(f, &TRkSelfBasicTypeSelectorfm::SeleBasicClass1UserSelectOver);
  p->OnSeleBasicLoadData =
      TSeleBasicLoadDataEvent(f, &TRkSelfBasicTypeSelectorfm::SeleBasicClass1SeleBasicLoadData);
  p->OnSeleSetReleData = TSeleSetReleDataEvent(f, &TRkSelfBasicTypeSelectorfm::SeleBasicClass1SeleSetReleData);

  f->btnExit = AReader.Read<TRKBitbtn>("btnExit");
  f->btnExit->SetParent(f);
  f->btnExit->SetBounds(645, 379, 69, 23);
  f->btnExit->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  // The caption doubles as the button's state: btnExitClick compares it with ExitCaption to choose
  // between closing and going up.
  f->btnExit->SetCaption(ExitCaption);
  f->btnExit->Font()->SetName("宋体");
  f->btnExit->Font()->SetSize(9);
  f->btnExit->OnClick = TNotifyEvent(f, &TRkSelfBasicTypeSelectorfm::btnExitClick);

  f->cobSelfType = AReader.Read<TVmGLabelComBox>("cobSelfType");
  f->cobSelfType->SetParent(f);
  f->cobSelfType->SetBounds(564, 42, 145, f->cobSelfType->Height());
  f->cobSelfType->SetStyle(TComboBoxStyle::csDropDownList);
  f->cobSelfType->SetCaption("类型");
  f->cobSelfType->OnChange = TNotifyEvent(f, &TRkSelfBasicTypeSelectorfm::cobSelfTypeChange);
}

// Lets the grid ask this form for a row's kind, id and son count, which the handlers read from the
// row's own columns. It needs the form's access and local data fields to be set already.
void TRkSelfBasicTypeSelectorfm::WireGrid(TSelectBasicOptions AOptions) {
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  grid->OnGetRec = TGetIntValueEvent(this, &TRkSelfBasicTypeSelectorfm::GridGetRec);
  grid->OnGetTypeid = TGetTypeidEvent(this, &TRkSelfBasicTypeSelectorfm::GridGetTypeid);
  grid->OnGetSonnum = TGetIntValueEvent(this, &TRkSelfBasicTypeSelectorfm::GridGetSonnum);
  SeleBasicClass1->SetBasicType(TBasicType::btNType);
  grid->SetSelfBasicTypeAccess(FSelfBasicTypeAccess);
  grid->SetBasicDataLocal(FBasicDataLocal);
  TMenuOptions menu = grid->MenuOptions();
  menu.Exclude(TMenuOption::moModify);
  grid->SetMenuOptions(menu);
  (void)AOptions;
}

// Sets up the captions, columns and kind list for the kind the form was opened with. The select
// options must be set before, since they decide whether there is a tick column.
// PrepareSelfBasicSelector calls this once; a later change of kind in the combo box does not
// repeat it.
void TRkSelfBasicTypeSelectorfm::IniForm() {
  TStrings* types = SeleBasicClass1->Combox()->Items();
  types->Clear();
  // The entries stand in the order of the search types TSelfSearchFilter tells apart, 0 to 3, and
  // should be kept in step with them.
  for (const char* t : {"快速查询", "按全名查询", "按编号查询", "按拼音码查询"}) types->Add(t);
  SeleBasicClass1->Combox()->SetItemIndex(0);

  SetCaption((FSelfBasicTypeAccess ? FSelfBasicTypeAccess->GetSelfBTName(FSelfBasicType) : String()) + "选择");
  // The default holds unless the kind has its own "ed_FullName" caption. The result is more than a
  // label: SeleBasicClass1SeleSetReleData finds the name column by this same text.
  FFullNameCaption = "全名";
  if (FSelfBasicTypeAccess) {
    TOwned<THashtable> captions(FSelfBasicTypeAccess->GetSelfFieldsCaption(FSelfBasicType));
    if (captions && captions->Contain("ed_FullName")) FFullNameCaption = VarToStr(captions->Items("ed_FullName"));
  }

  SeleBasicClass1->SetSelfBtID(FSelfBasicType);
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  grid->SetBasicDataLocal(FBasicDataLocal);
  grid->SetBasicRecordAll_C(FBasicRecordAll_c);
  grid->SetGridFieldConfigClass(FGridFieldConfigClass);
  grid->SetMoudleno(FSelfBasicType);
  grid->ClearAllField();
  const bool multi = SeleBasicClass1->SelectOptions().Contains(TSelectBasicOption::opMultiSelect);
  if (multi) grid->AddField(TFieldsList::flNInt, "选择", "select", 30, true);
  grid->AddField(TFieldsList::flSelfAddtion, "rec", "rec", 0, false);
  // The columns added with width 0 and not visible are there for their data. RowInteger and
  // GridGetTypeid look up "SelfbtID", "sSonnum" and "sTypeid" by field name, so renaming one here
  // means renaming it there.
  grid->AddField(TFieldsList::flSelfAddtion, "SelfbtID", "SelfbtID", 0, false);
  grid->AddField(TFieldsList::flSelfAddtion, "Parid", "Parid", 0, false);
  grid->AddField(TFieldsList::flNInt, "leveal", "leveal", 0, false);
  grid->AddField(TFieldsList::flNInt, "sSonnum", "sSonnum", 0, false);
  grid->AddField(TFieldsList::flSelfAddtion, "sTypeid", "sTypeid", 0, false);
  grid->AddField(TFieldsList::flSelfFullName, FFullNameCaption, "FullName", 100, true);
  grid->AddField(TFieldsList::flSelfAddtion, "编号", "UserCode", 100, true);
  grid->AddField(TFieldsList::flSelfAddtion, "拼音码", "PyCode", 100, true);
  grid->InitGridData();
  if (multi)
    if (TvqCustomStdColumn* tick = grid->StdColumnNum("选择")) {
      // The tick column has to accept input for rows to be marked by check box.
      tick->SetReadOnly(false);
      tick->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    }

  TStrings* kinds = cobSelfType->Items();
  kinds->Clear();
  // The object slot of each entry holds the kind's id as a number cast to a pointer. It must be
  // cast back and never followed or freed. "全部" carries the group id that stands for all kinds.
  kinds->AddObject("全部", reinterpret_cast<TObject*>(intptr_t(SELFBASICTYPEGROUPIDBEIGN)));
  if (FSelfBasicTypeAccess) {
    TStringList* ids = nullptr;
    TStringList* names = nullptr;
    FSelfBasicTypeAccess->GetSelfBasicType(false, ids, names, FSelfBasicTypeAccess->SelClassID());
    TOwned<TStringList> ownIds(ids), ownNames(names);
    for (Integer i = 0; i < names->Count() && i < ids->Count(); ++i)
      kinds->AddObject(names->Get(i), reinterpret_cast<TObject*>(intptr_t(StrToIntDef(ids->Get(i), 0))));
  }
  cobSelfType->SetCaption("类型");
  for (Integer i = 0; i < kinds->Count(); ++i)
    if (Integer(reinterpret_cast<intptr_t>(kinds->GetObject(i))) == FSelfBasicType) {
      cobSelfType->SetItemIndex(i);
      break;
    }
  // The kind can be changed only when the form was opened for all kinds. Since this is decided
  // once, the box stays enabled after the user narrows the list to one kind.
  cobSelfType->SetEnabled(FSelfBasicType == SELFBASICTYPEGROUPIDBEIGN);
}

void TRkSelfBasicTypeSelectorfm::FormShow(TObject*) {
  if (FOnRKFormShow) FOnRKFormShow(this);
  // SetFocus raises an error on a control that cannot take the focus, for instance one the show
  // handler has just hidden or disabled.
  if (SeleBasicClass1->CanFocus()) SeleBasicClass1->SetFocus();
}

void TRkSelfBasicTypeSelectorfm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_ESCAPE) Close();
}

// Closes the window, or goes up one class when the caption says "返回". After going up, the row of
// the class just left is made current, so the user keeps their place in the parent's list.
void TRkSelfBasicTypeSelectorfm::btnExitClick(TObject*) {
  if (btnExit->Caption() == ExitCaption) {
    Close();
    return;
  }
  // Copied first, because SeleBasicClass1SeleBasicLoadData overwrites FParid when the parent is
  // loaded.
  const String shown = FParid;
  // With no level to go up to, the button closes the window after all.
  if (!SeleBasicClass1->LoadUpData()) {
    Close();
    return;
  }
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r)
    if (grid->GetTypeId(TBasicType::btNType, r) == shown) {
      grid->SetRowIndex(r);
      break;
    }
}

void TRkSelfBasicTypeSelectorfm::cobSelfTypeChange(TObject*) {
  const Integer i = cobSelfType->ItemIndex();
  if (i < 0) return;
  // The load handler reads FSelfBasicType, so the new kind has to be stored before LoadData runs.
  FSelfBasicType = Integer(reinterpret_cast<intptr_t>(cobSelfType->Items()->GetObject(i)));
  // Another kind's class ids mean nothing here: start at its top.
  SeleBasicClass1->SetParid(SeleBasicClass1->IniParid());
  SeleBasicClass1->LoadData();
}

// Serves both browsing and searching. The dataset is fetched for the current kind and, for a
// search, filtered before the grid gets it. Without an access object the grid is given a null
// dataset.
void TRkSelfBasicTypeSelectorfm::SeleBasicClass1SeleBasicLoadData(TObject*, TTreeListMode AMode,
                                                                  const String& AParid, const String& ASearchText,
                                                                  Integer ASearchType) {
  // Kept even during a search, when the class is not passed on to the access object.
  FParid = AParid;
  // A search sends an empty parid instead of the class being shown.
  const String parid = ASearchText.empty() ? AParid : String();
  TDataSet* data = nullptr;
  if (FSelfBasicTypeAccess) {
    data = FSelfBasicTypeAccess->LoadSelfBasicData(FSelfBasicType, parid, true);
    if (!ASearchText.empty()) FilterSelfBasicData(data, ASearchText, ASearchType);
  }
  const bool top = parid.empty() || parid == TopParid;
  // "返回" appears only in tree mode below the top. Tree mode at "00000" gives "退出", and so does a
  // search, whose parid is empty.
  btnExit->SetCaption(AMode != TTreeListMode::tlTree || top ? ExitCaption : BackCaption);
  SeleBasicClass1->Grid()->SetDataSet(data);
}

void TRkSelfBasicTypeSelectorfm::SeleBasicClass1SeleSetReleData(TObject*, Integer AIndex, Integer ARow,
                                                                std::vector<TSelectBasicData>& AArray) {
  if (AIndex < 0 || AIndex >= Integer(AArray.size())) return;
  // A row whose kind or son count is no number cannot be chosen.
  RowInteger("SelfbtID", ARow);
  // The results are dropped because only the exception matters: StrToInt throws on text such as
  // "abc", which leaves the method before the name is filled in. A null cell counts as 0 and
  // passes.
  RowInteger("sSonnum", ARow);
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  Integer ret = 0;
  // Found by caption, unlike the id columns, so it must be the text IniForm gave the column.
  AArray[size_t(AIndex)].FullName = grid->GetCellText(FFullNameCaption, ARow, ret);
}

// Ends the dialog with the chosen rows, unless all kinds are open and the rows come from different
// ones. Comparing each row with the first is enough: Rec values 7, 7, 9 fail at the third, the
// message appears and the window stays open because no modal result is set.
void TRkSelfBasicTypeSelectorfm::SeleBasicClass1UserSelectOver(TObject*) {
  // The smaller of the two counts keeps the loop inside the array.
  const Integer count = std::min<Integer>(SeleBasicClass1->ReturnCount(), Integer(SeleBasicClass1->ReturnArray().size()));
  if (FSelfBasicType == SELFBASICTYPEGROUPIDBEIGN && count > 0) {
    const std::vector<TSelectBasicData>& chosen = SeleBasicClass1->ReturnArray();
    for (Integer i = 1; i < count; ++i)
      if (chosen[size_t(i)].Rec != chosen[0].Rec) {
        SelfMessage("不能同事选择两个类中的项！", "错误", TMsgStype::sError);
        return;
      }
  }
  SetModalResult(mrOk);
}

// Reads a cell as a number. A missing column, a row that holds no data and a null cell all give 0,
// and " 12 " gives 12. Other text makes StrToInt throw, which GridGetRec swallows and
// SeleBasicClass1SeleSetReleData relies on.
Integer TRkSelfBasicTypeSelectorfm::RowInteger(const char* AField, Integer ARow) {
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  TgaColumn* column = grid->ColumnOfFieldName(AField);
  if (!column || !grid->IsDataRow(ARow)) return 0;
  const Variant v = grid->GetCellValue(column, ARow);
  if (v.IsNull() || v.IsEmpty()) return 0;
  return StrToInt(Trim(VarToStr(v)));
}

void TRkSelfBasicTypeSelectorfm::GridGetRec(TObject*, Integer ARow, Integer& AValue, bool& AHandled) {
  // Reads for display stay quiet; choosing checks the row itself.
  try {
    AValue = RowInteger("SelfbtID", ARow);
  } catch (const Exception&) {
    AValue = 0;
  }
  // Set after a failed read too, so a bad cell is answered with 0.
  AHandled = true;
}

void TRkSelfBasicTypeSelectorfm::GridGetTypeid(TObject*, Integer ARow, String& ATypeId, bool& AHandled) {
  TSeleBandGrid* grid = SeleBasicClass1->Grid();
  TgaColumn* column = grid->ColumnOfFieldName("sTypeid");
  // Without the column or a data row, ATypeId keeps the value it came in with.
  if (column && grid->IsDataRow(ARow)) ATypeId = VarToStr(grid->GetCellValue(column, ARow));
  AHandled = true;
}

void TRkSelfBasicTypeSelectorfm::GridGetSonnum(TObject*, Integer ARow, Integer& AValue, bool& AHandled) {
  // Row -1 is answered with 0 without reading the grid.
  AValue = ARow == -1 ? 0 : RowInteger("sSonnum", ARow);
  AHandled = true;
}

// Returns a loaded form that has not been shown yet; the caller frees it. The order matters:
// WireGrid and IniForm read the fields set first, IniForm needs the select options, and LoadData
// comes last because it needs the columns and handlers. If a step throws, the half-built form is
// freed and the exception goes on to the caller.
TRkSelfBasicTypeSelectorfm* PrepareSelfBasicSelector(TComponent* AOwner, Integer ASelfBasicType,
                                                     TSelectBasicOptions AOptions, TGBasicDataLocalClass* ALocal,
                                                     TNotifyEvent AOnShow, TBasicRecordAll_C* ABasicRecord,
                                                     TGGridFieldConfigClass* AGridFieldConfig,
                                                     TRkSelfBasicTypeAccess* ASelfAccess,
                                                     const TSelectBasicParam& AParam) {
  auto* form = Create<TRkSelfBasicTypeSelectorfm>(AOwner);
  try {
    form->FSelfBasicType = ASelfBasicType;
    form->FBasicDataLocal = ALocal;
    form->FBasicRecordAll_c = ABasicRecord;
    form->FGridFieldConfigClass = AGridFieldConfig;
    form->FSelfBasicTypeAccess = ASelfAccess;
    TSeleBasicClass* panel = form->SeleBasicClass1;
    panel->SetSelectBasicParam(AParam);
    panel->SetSelectOptions(AOptions);
    panel->SetFenleiClassByRec(true);
    panel->SetParid(TopParid);
    form->WireGrid(AOptions);
    form->IniForm();
    form->FOnRKFormShow = AOnShow;
    panel->LoadData();
  } catch (...) {
    form->Free();
    throw;
  }
  return form;
}

// Runs the selector and copies the chosen rows to the caller. A cancel writes neither output, so
// the return value is then the count the caller passed in.
Integer SelectMultSelfBasicData(Integer ASelfBasicType, TSelectBasicOptions AOptions, TGBasicDataLocalClass* ALocal,
                                TNotifyEvent AOnShow, TBasicRecordAll_C* ABasicRecord,
                                TGGridFieldConfigClass* AGridFieldConfig, TRkSelfBasicTypeAccess* ASelfAccess,
                                TSelectBasicParam& AParam, std::vector<TSelectBasicData>& AReturnArray,
                                Integer& AReturnCount) {
  // The form is freed on leaving this function, although Application is named as its owner.
  TOwned<TRkSelfBasicTypeSelectorfm> form(PrepareSelfBasicSelector(
      Application, ASelfBasicType, AOptions, ALocal, AOnShow, ABasicRecord, AGridFieldConfig, ASelfAccess, AParam));
  TSeleBasicClass* panel = form->SeleBasicClass1;
  auto answer = [&] {
    AReturnCount = panel->ReturnCount();
    // Copied while the form still lives, as the array belongs to its panel. With a count of 0 the
    // caller's array is left as it was.
    if (AReturnCount > 0) AReturnArray = panel->ReturnArray();
  };
  // When the panel reports a single candidate, it is taken as the answer without showing the
  // window.
  if (panel->OnlyOne()) {
    form->SetModalResult(mrOk);
    answer();
  } else if (form->ShowModal() == mrOk) {
    answer();
  }
  return AReturnCount;
}

// Must run before the first selector is created, because Build sets the control pointers that
// PrepareSelfBasicSelector uses unchecked. The hook lets other units call the selector through a
// pointer.
void RkSelfBasicTypeSelectorInitialize() {
  RegisterMetaClass<TRkSelfBasicTypeSelectorfm, TForm>("TRkSelfBasicTypeSelectorfm");
  RegisterFormBuilder(ClassOf<TRkSelfBasicTypeSelectorfm>(), &TRkSelfBasicTypeSelectorfm::Build);
  SelectMultSelfBasicDataHook = &SelectMultSelfBasicData;
}

// Clears the hook, so code that tests it for null no longer reaches this unit after shutdown.
void RkSelfBasicTypeSelectorFinalize() { SelectMultSelfBasicDataHook = nullptr; }
