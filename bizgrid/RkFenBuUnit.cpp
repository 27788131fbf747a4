// The distribution window: see RkFenBuUnit.h.
#include "bizgrid/RkFenBuUnit.h"

#include <algorithm>

#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkChart.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Finally.h"
#include "platform/ui/ExtCtrls.h"

TRkfenbuform::TRkfenbuform(TComponent* AOwner) : TForm(AOwner) {}

// Runs as the class's registered builder, before PrepareFenbuForm gets the form, so the values set
// here are starting values: CopySourceSettings later replaces the row and title colours, and
// ReadyData the data source mode and FenbuMode. The handlers are bound to f because the method is
// static.
void TRkfenbuform::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TRkfenbuform*>(ARoot);
  f->SetCaption("分布表");
  f->SetWidth(795);
  f->SetHeight(528);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnShow = TNotifyEvent(f, &TRkfenbuform::FormShow);
  f->OnActivate = TNotifyEvent(f, &TRkfenbuform::FormActivate);

  f->Panel1 = AReader.Read<TPanel>("Panel1");
  f->Panel1->SetParent(f);
  f->Panel1->SetCaption(String());
  f->Panel1->SetBounds(0, f->ClientHeight() - 41, f->ClientWidth(), 41);
  f->Panel1->SetAlign(TAlign::alBottom);

  f->RkSelectPage1 = AReader.Read<TRkSelectPage>("RkSelectPage1");
  f->RkSelectPage1->SetParent(f->Panel1);
  f->RkSelectPage1->SetBounds(102, 5, 665, 29);
  f->RkSelectPage1->SetAnchors(TAnchors{TAnchorKind::akLeft, TAnchorKind::akBottom});
  f->RkSelectPage1->OnChangePage = TNotifyEvent(f, &TRkfenbuform::RkSelectPage1ChangePage);

  f->btnPic = AReader.Read<TRKBitbtn>("btnPic");
  f->btnPic->SetParent(f->Panel1);
  f->btnPic->SetBounds(16, 8, 75, 25);
  f->btnPic->SetCaption("图形对比");
  f->btnPic->OnClick = TNotifyEvent(f, &TRkfenbuform::btnPicClick);

  f->btnPrint = AReader.Read<TRKBitbtn>("btnPrint");
  f->btnPrint->SetParent(f->Panel1);
  f->btnPrint->SetBounds(704, 8, 75, 25);
  f->btnPrint->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  f->btnPrint->SetCaption("打印(&P)");
  f->btnPrint->OnClick = TNotifyEvent(f, &TRkfenbuform::btnPrintClick);

  f->Panel2 = AReader.Read<TPanel>("Panel2");
  f->Panel2->SetParent(f);
  f->Panel2->SetCaption(String());
  f->Panel2->SetAlign(TAlign::alClient);

  using M = TMenuOption;
  using G = TgaDBGridOption;
  TFenbubiaoGrid* g = AReader.Read<TFenbubiaoGrid>("FenbuGrid");
  f->FenbuGrid = g;
  g->SetParent(f->Panel2);
  g->SetAlign(TAlign::alClient);
  g->SetFooter(true);
  g->RowColor()->SetTextColor(clRed);
  g->RowColor()->SetBackColor(clSilver);
  g->ColorSetting()->SetTitleColor(clScrollBar);
  g->SetMenuOptions(TMenuOptions{M::moFenBu, M::moFenZhu, M::moExpress, M::moAlign, M::moLock, M::moAdd, M::moDelete,
                                 M::moModify, M::moExcel, M::moFilter, M::moHeBing, M::moDelConfig, M::moLocate,
                                 M::moLoadBasicData});
  g->SetOptions(TgaDBGridOptions{G::dgEditing, G::dgTitles, G::dgIndicator, G::dgColumnResize, G::dgColLines,
                                 G::dgRowLines, G::dgTabs, G::dgTwoColor, G::dgConfirmDelete, G::dgCancelOnExit,
                                 G::dgModifyOnly});
  g->FenbuMode = TFenBuZhuMode::dpFenBuBiao;
  g->SetDataSourceMode(TDataSourceMode::smDataSet);
  g->FenFieldType = TFenFieldType::ftBasic;
  g->SetFenBuLevel(TFenLevel::flAllYeZi);
}

// ---- events -----------------------------------------------------------------------------------

void TRkfenbuform::FormShow(TObject*) {
  if (FOnFormShow) FOnFormShow(this);
  if (FenbuGrid->CanFocus()) FenbuGrid->SetFocus();
}

// A form can be activated many times; the restore is called only while the grid holds a favourite
// to replay.
void TRkfenbuform::FormActivate(TObject*) {
  if (FenbuGrid->IsDoingFav()) FenbuGrid->DoFavRestore();
}

void TRkfenbuform::RkSelectPage1ChangePage(TObject*) { FenbuGrid->SetPageIndex(RkSelectPage1->PageIndex()); }

// The right is checked again at the click, apart from the button's visibility; the hook gets the
// grid, not the form, as its sender.
void TRkfenbuform::btnPrintClick(TObject*) {
  if (FenbuGrid->CanNotPrint) {
    SelfMessage("表格没有打印权限。", "提示", TMsgStype::sInfo);
    return;
  }
  if (FOnPrint) FOnPrint(FenbuGrid);
}

void TRkfenbuform::btnPicClick(TObject*) { DoGoTuXing(); }

// ---- the source -------------------------------------------------------------------------------

bool TRkfenbuform::ReadyData(const TGridFieldType& AField) {
  // Turns the source grid's columns into fields of the distribution and starts the run. It gives
  // false only when no number field qualifies; a refused run still gives true, and the caller must
  // ask Built.
  TFenbubiaoGrid* g = FenbuGrid;
  TrkBasicGFunctions& f = GetBGFuncs();
  g->ClearAllField();
  g->SetDataSourceMode(TDataSourceMode::smGrid);
  g->OnLoadSource = TLoadSourceByColumnEvent(this, &TRkfenbuform::DoLoadFBSource);
  const TBasicType kind = f.GetBasicTypeByField(AField.FieldsList);
  TMenuOptions options = g->MenuOptions();
  if (FFenBuZhuMode == TFenBuZhuMode::dpFenBuBiao) {
    g->FenBuBasicType = kind;
    options.Exclude(TMenuOption::moFenBu);
  } else if (FFenBuZhuMode == TFenBuZhuMode::dpFenZhuBiao) {
    g->SetFenZhuBasicType(kind);
    options.Exclude(TMenuOption::moFenBu);
    options.Exclude(TMenuOption::moFenZhu);
  }
  g->SetMenuOptions(options);
  g->FenbuMode = FFenBuZhuMode;
  g->SetModuleNo(0);
  g->SetModuleNoTwo(0);
  g->SetSourceDataCount(FGrid->GetDataRowCount());
  // Without limit data, or with the id "00000", the check by module number and caption below is
  // passed over.
  const bool everyRight = !FLimitData || FLimitData->EtypeId() == "00000";
  bool numbers = false;
  TColumnConfig* model = FGrid->ColumnConfig();
  for (Integer i = 0; i < model->ItemCount(); ++i) {
    const TGridFieldType* e = model->Item(i);
    TvqCustomStdColumn* c = e->StdColumn;
    if (SameText(e->DatabaseName, "rowfontcolor") || !c) continue;
    // This comes before the key test, so a hidden id, date or bill-type column is left out too.
    if (c->ColumnOptions().Contains(TgaColumnOption::gcoHideContent)) continue;
    const TFieldsList field = e->FieldsList;
    // Key fields go in with false where number fields pass true, and they do not set numbers: ids
    // and dates alone give nothing to distribute. They are taken even when ACol is negative or
    // CanNotGroup is set, since those tests come later.
    if (f.IsTypeIdField(field) || field == TFieldsList::flNDate || field == TFieldsList::flNVchtype) {
      g->AddField(field, e->Caption, e->DatabaseName, e->DisplayCaption, e->DisplayColWidth, false, c, String());
      continue;
    }
    if (e->ACol < 0 || e->CanNotGroup || c->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox) continue;
    if (!f.IsNumberField(field)) continue;
    // A number needs a way to be summed per category: either it is a total field whose column
    // totals, or it has an expression of its own. With an empty expression and no total column it
    // is skipped.
    if (!((f.IsHejiField(field) && c->GetTotalColumn()) || !e->FenbuValueExpress.empty())) continue;
    if (!everyRight && !FLimitData->GetGridLimit(FModuleNo, e->Caption)) continue;
    g->AddField(field, e->Caption, e->DatabaseName, e->DisplayCaption, 0, true, c, e->FenbuValueExpress);
    numbers = true;
  }
  if (!numbers) return false;
  // The sort acts on FGrid, the source itself, and has to come before InitGridData; a source
  // without the kind's typeid column is left unsorted.
  if (FFenBuZhuMode == TFenBuZhuMode::dpFenZhuBiao) {
    // The engine closes a group where the key changes: the source's lines
    // of one record must lie together, as the grid's own grouping sorts
    // them.
    if (TvqCustomStdColumn* key = FGrid->StdColumn(f.GetTypeidField(kind)))
      FGrid->SortByColumn(key, TvqDataSortOrder::soAscending, true);
  }
  g->InitGridData();
  if (g->IsDoingFav()) g->RestoreBasicFieldName();
  RkSelectPage1->SetPageCount(g->PageCount());
  return true;
}

void TRkfenbuform::DoLoadFBSource(TObject*, TvqCustomStdColumn* AColumn, Integer ARow, Variant& AValue) {
  AValue = Variant::Null();
  // Rows are asked for from 1 while FGrid counts from 0, so ARow 1 reads row 0. A row that is no
  // data row, or a missing column, gives Null.
  const Integer row = ARow - 1;
  if (!AColumn || !FGrid->IsDataRow(row)) return;
  AValue = FGrid->GetCellValue(AColumn, row);
  const TGridFieldType entry = FGrid->ColumnConfig()->GridFieldTypeByColumn(AColumn);
  // Only an empty bill-type id goes on to the lookup; all other values leave as read, Null
  // included.
  if (entry.FieldsList != TFieldsList::flVTypeid || !VariantToStr(AValue).empty()) return;
  // A bill-type id the row lacks is the bill type's own record.
  AValue = Variant(String());
  // The id is looked up by the row's bill-type number. Without that column, the local data or a
  // number, the value stays the empty string set above, not Null.
  TvqCustomStdColumn* vch = FGrid->StdColumn(TFieldsList::flNVchtype);
  if (!vch || !FGrid->BasicDataLocal()) return;
  const Variant number = FGrid->GetCellValue(vch, row);
  if (number.IsNull()) return;
  AValue = Variant(FGrid->BasicDataLocal()->GetBasicLocalValue(TFieldsList::flVTypeid, VarToIntDef(number, 0)));
}

// ---- the chart --------------------------------------------------------------------------------

bool TRkfenbuform::ColumnShown(const String& AName) {
  TgaColumn* c = FenbuGrid->FindColumnByFieldName(AName);
  return c && c->GetVisible() && !c->ColumnOptions().Contains(TgaColumnOption::gcoHideContent);
}

// A name is listed once, at the first category of the current page with a column that shows: "qty"
// counts as soon as "qtya3" shows, say.
std::vector<String> TRkfenbuform::ChartSeriesNames() {
  std::vector<String> names;
  TDataSetPlus* e = FenbuGrid->DataSetPlus();
  for (Integer n = 0; n < e->FieldsNumber->Count(); ++n) {
    const String name = e->FieldsNumber->Get(n);
    for (Integer p = e->PageBegin(); p <= e->PageEnd(); ++p) {
      if (ColumnShown(name + "a" + IntToStr(e->CategoryIndex(p)))) {
        names.push_back(name);
        break;
      }
    }
  }
  return names;
}

void TRkfenbuform::DoGoTuXing() {
  TDataSetPlus* e = FenbuGrid->DataSetPlus();
  std::vector<String> names;
  // All number names go along unfiltered: ShowDistributionChart itself leaves out those without a
  // shown column, and ChartSeriesNames here only feeds FSeriesCount.
  for (Integer n = 0; n < e->FieldsNumber->Count(); ++n) names.push_back(e->FieldsNumber->Get(n));
  std::vector<TChartCategory> categories;
  // For a grid that is not built the list stays empty, and the chart window then refuses to open.
  if (FenbuGrid->Built())
    for (Integer p = e->PageBegin(); p <= e->PageEnd(); ++p)
      categories.push_back({e->CategoryIndex(p), FenbuGrid->BandCaption(p)});
  FSeriesCount = Integer(ChartSeriesNames().size());
  ShowDistributionChart(FenbuGrid, names, categories, !FenbuGrid->CanNotPrint, FOnFormShow);
}

// ---- opening ----------------------------------------------------------------------------------

namespace {

// Makes the window's grid look and behave like the source. AForm's FOnPrint must be set before the
// call, since the print button shows only when there is both a hook and the right to print.
void CopySourceSettings(TRkfenbuform* AForm, TRkBandGrid* ASource) {
  TFenbubiaoGrid* g = AForm->FenbuGrid;
  TMenuOptions options = g->MenuOptions();
  if (!ASource->MenuOptions().Contains(TMenuOption::moExcel)) options.Exclude(TMenuOption::moExcel);
  g->SetMenuOptions(options);
  g->CanNotPrint = ASource->CanNotPrint;
  AForm->btnPrint->SetVisible(!g->CanNotPrint && AForm->FOnPrint);
  g->SetTitle(ASource->Title());
  g->SetOptions(g->Options() + TgaDBGridOptions{TgaDBGridOption::dgRowSelect});
  g->GMOptions = ASource->GMOptions;
  g->SetLimitData(ASource->LimitData());
  g->SetBasicRecordAll_C(ASource->BasicRecordAll_C());
  g->SetBasicDataLocal(ASource->BasicDataLocal());
  g->DataSetPlus()->BasicDataLocal = ASource->BasicDataLocal();
  g->SetGridFieldConfigClass(ASource->GridFieldConfigClass());
  g->SetDateDBHelper(ASource->DateDBHelper());
  g->SetVchtypeSelectData(ASource->VchtypeSelectData());
  g->ColorSetting()->SetFixedColor(ASource->ColorSetting()->FixedColor());
  g->ColorSetting()->SetTitleColor(ASource->ColorSetting()->TitleColor());
  g->SetColor(ASource->Color());
  g->Font()->SetColor(ASource->Font()->Color());
  g->Font()->SetName(ASource->Font()->Name());
  g->Font()->SetSize(ASource->Font()->Size());
  g->Font()->SetCharset(ASource->Font()->Charset());
  g->SetFavoriteHandler(ASource->FavoriteHandler());
  g->SetMoudleno(ASource->Moudleno());
  g->SetMoudlenoTwo(ASource->MoudlenoTwo());
  // The window's grid gets the same favourite as the source, so a replay goes on there; ending it
  // means clearing both grids.
  if (ASource->IsDoingFav()) g->SetDoingFav(ASource->GetDoingFav());
  for (TFieldsList f : ASource->NotShowBasicList()) g->AddNotShowFieldsList(f);
  g->RowColor()->SetTextColor(ASource->RowColor()->TextColor());
  g->RowColor()->SetBackColor(ASource->RowColor()->BackColor());
}

// The level of a replayed favourite's distribution, when the kind has it.
bool FavoriteLevel(TOneFavorite* AFav, TBasicType AKind, TFenLevel& ALevel) {
  if (!AFav || AFav->OperList->Count() == 0) return false;
  const Integer level = AFav->Records(0)->Level;
  // At least one level is assumed, so a kind reported with 0 levels accepts level 0 and nothing
  // else; one with 3 accepts 0 to 2. ALevel is written only on success.
  const Integer levels = std::max<Integer>(GetBGFuncs().GetBaiscTypesLevels(AKind), 1);
  if (level < 0 || level >= levels || level > Integer(TFenLevel::flAllYeZi)) return false;
  ALevel = TFenLevel(level);
  return true;
}

void StopReplay(TRkBandGrid* AGrid) { AGrid->SetDoingFav(nullptr); }

}  // namespace

// Makes the window ready without showing it. An empty result means there is nothing to show: no
// source grid, a level choice given up, no number field or a refused run. If a grid was given, its
// favourite replay has ended by then. The order matters: hooks first, then the source's settings,
// then field, level and mode, and ReadyData last, because it starts the run on all of them.
TOwned<TRkfenbuform> PrepareFenbuForm(TRkBandGrid* AGrid, const TGridFieldType& AField, TFenBuZhuMode AMode,
                                      TDateSectionData* ADateSection, TIntSectionData* AVchSection,
                                      TLimitData* ALimitData, Integer AModuleNo, TNotifyEvent AOnFormShow,
                                      TNotifyEvent AOnPrint) {
  if (!AGrid) return {};
  TOwned<TRkfenbuform> form(Create<TRkfenbuform>(nullptr));
  TFenbubiaoGrid* g = form->FenbuGrid;
  if (AOnFormShow) {
    form->FOnFormShow = AOnFormShow;
    g->SetOnRKFormShow(AOnFormShow);
  }
  form->FGrid = AGrid;
  form->FLimitData = ALimitData;
  form->FModuleNo = AModuleNo;
  if (AOnPrint) form->FOnPrint = AOnPrint;
  CopySourceSettings(form.get(), AGrid);

  TrkBasicGFunctions& f = GetBGFuncs();
  const TFieldsList field = AField.FieldsList;
  if (field == TFieldsList::flNDate) {
    g->SetDateSectionData(ADateSection);
    g->FenFieldType = TFenFieldType::ftDate;
  } else if (field == TFieldsList::flNVchtype) {
    g->SetVchtypeSectionData(AVchSection);
    g->FenFieldType = TFenFieldType::ftVchtype;
  }
  g->FenBuFieldBaseName = AField.DatabaseName;

  // Dates and bill types are split by the section data, so they have no level: level keeps its
  // starting value and no choice is asked for.
  const bool section = field == TFieldsList::flNDate || field == TFieldsList::flNVchtype;
  const TBasicType kind = f.GetBasicTypeByField(field);
  TFenLevel level = TFenLevel::flAllYeZi;
  if (!section) {
    if (AGrid->IsDoingFav() && FavoriteLevel(AGrid->GetDoingFav(), kind, level)) {
      // The favourite's own level.
    } else {
      // A favourite whose level the kind does not have is not replayed:
      // the command goes on as from the menu.
      StopReplay(AGrid);
      StopReplay(g);
      level = TFenLevel::flOne;
      // A kind with exactly one level takes flOne without asking. If the level choice returns
      // false the form is dropped; the replay was ended just above.
      if (f.GetBaiscTypesLevels(kind) != 1 && !GetFenLevel(level, kind, form->FOnFormShow)) return {};
    }
  }
  g->SetFenBuLevel(level);
  g->SetFenLevel(level);
  // The number pushed with the field depends on its sort: a date with section data gives its
  // ItemIndex, other dates and bill types give -1, a master-data kind gives its level.
  g->PushFenBuOperate(field, field == TFieldsList::flNDate && ADateSection ? ADateSection->ItemIndex
                                                                          : (section ? -1 : Integer(level)));

  form->FFieldsList = field;
  if (f.IsBSFField(field) && AField.BasicTypeOther != TBasicType::btNo) {
    const TBasicType other = AField.BasicTypeOther;
    SetBSType(g->FBS, 1, field, kind, other, f.GetTypeidField(other), f.isMustUseRecAsID(other),
              f.GetFullNameField(other), f.isMustUseRecAsID(kind));
  }
  form->FFenBuZhuMode = AMode;
  if (!form->ReadyData(AField)) {
    StopReplay(AGrid);
    StopReplay(g);
    SelfMessage("没有可分布的字段,请显示部分数值字段后再执行分布操作", "错误", TMsgStype::sError);
    return {};
  }
  // The engine refused the run (it said why): there is no table to show.
  if (!g->Built()) {
    // Only the source is cleared: the window's grid goes with the form.
    StopReplay(AGrid);
    return {};
  }
  return form;
}

void DoFenbu(TRkBandGrid* AGrid, const TGridFieldType& AField, TFenBuZhuMode AMode, TDateSectionData* ADateSection,
             TIntSectionData* AVchSection, TLimitData* ALimitData, Integer AModuleNo, TNotifyEvent AOnFormShow,
             TNotifyEvent AOnPrint) {
  TOwned<TRkfenbuform> form = PrepareFenbuForm(AGrid, AField, AMode, ADateSection, AVchSection, ALimitData,
                                               AModuleNo, AOnFormShow, AOnPrint);
  if (!form) return;
  // The source's replay lasts until the window closes and ends here. Declared after form, this
  // runs before the form is destroyed, and also when ShowModal throws.
  auto stop = Finally([AGrid] { StopReplay(AGrid); });
  form->ShowModal();
}

// Must run before the first PrepareFenbuForm, which relies on Build having made the child
// controls, above all FenbuGrid.
void RkFenBuUnitInitialize() {
  RegisterMetaClass<TFenbubiaoGrid, TRkBandGrid>("TFenbubiaoGrid");
  RegisterMetaClass<TRkfenbuform, TForm>("TRkfenbuform");
  RegisterFormBuilder(ClassOf<TRkfenbuform>(), &TRkfenbuform::Build);
}
