/*
 * Runs the dialog in which a user picks the conditions of a group summary over a grid.
 * PrepareGridGroup refuses an empty grid and stores the source grid on the form before IniGrid
 * sorts its visible columns into two candidate datasets, one for grouping and one for summing.
 * Ticked turns the chosen rows of either candidate grid into a column list, both for the preview
 * in ChangeStyle and for the final run. Leaving the first page refills two combo boxes whose
 * common index ties a caption to its field name. btnOKClick checks the choice and passes it on
 * with a separate copy of the data.
 */
#include "bizgrid/rkGridGroup.h"

#include <algorithm>

#include "bizcontrols/RKCBasicCom.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/StdCtrls.h"

namespace {

constexpr const char* kNoSumColumn = "没有找到可以统计的列";
constexpr const char* kNoCross = "不竖列显示";
// Lower bound for both text fields of a candidate dataset; longer texts raise the size in
// CandidateDataSet.
constexpr Integer kMinCandidateText = 50;

// The plain message box of the platform (the application's title).
void PlainMessage(const String& AText) { Application->MessageBox(AText, Application->Title(), MB_OK); }

// One candidate column of the source grid.
struct TGroupCandidate {
  String FieldName;
  String Caption;
  // Stays 0 for summed columns and for fields that IsNotBasicField reports.
  Integer BasicType = 0;
  // The TFieldsList value as a number, so that it can pass through an integer field and be cast
  // back in Ticked.
  Integer FieldsList = 0;
};

// Measures first and defines the fields afterwards, because sizes are fixed once CreateDataSet
// runs. With field names of 12 and 64 bytes and captions of 6, the sizes become 64 and 50. The
// dataset belongs to AOwner.
TClientDataSet* CandidateDataSet(TComponent* AOwner, const std::vector<TGroupCandidate>& ARows, bool AWithBasicType) {
  size_t nameSize = kMinCandidateText, captionSize = kMinCandidateText;
  for (const TGroupCandidate& c : ARows) {
    nameSize = std::max(nameSize, c.FieldName.size());
    captionSize = std::max(captionSize, c.Caption.size());
  }
  auto* cds = Create<TClientDataSet>(AOwner);
  cds->FieldDefs().Add("fieldname", TFieldType::ftString, Integer(nameSize));
  cds->FieldDefs().Add("Caption", TFieldType::ftString, Integer(captionSize));
  cds->FieldDefs().Add("SelectedCol", TFieldType::ftString, 10);
  // Both tests of AWithBasicType must agree, since the write further down looks this field up by
  // name.
  if (AWithBasicType) cds->FieldDefs().Add("BasicType", TFieldType::ftInteger);
  cds->FieldDefs().Add("FieldsList", TFieldType::ftInteger);
  cds->CreateDataSet();
  for (const TGroupCandidate& c : ARows) {
    cds->Append();
    cds->FieldByName("fieldname")->SetAsString(c.FieldName);
    cds->FieldByName("Caption")->SetAsString(c.Caption);
    cds->FieldByName("SelectedCol")->SetAsString(String());
    if (AWithBasicType) cds->FieldByName("BasicType")->SetAsInteger(c.BasicType);
    cds->FieldByName("FieldsList")->SetAsInteger(c.FieldsList);
    cds->Post();
  }
  // Appending leaves the cursor on the last record, so it is put back to the start.
  cds->First();
  return cds;
}

}  // namespace

TfrmGridGroup::TfrmGridGroup(TComponent* AOwner) : TForm(AOwner) {}

// The datasets are components owned by this form, so the grids let go of them while both sides
// still exist.
void TfrmGridGroup::BeforeDestruction() {
  for (TVmRkBandGrid* g : {BandGrid, GroupGrid, StyleGrid})
    if (g) g->SetDataSet(nullptr);
  TForm::BeforeDestruction();
}

// Receives the new form as ARoot and casts it without a check, so it may be registered for this
// class only. Each container is read before the controls that take it as parent.
void TfrmGridGroup::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfrmGridGroup*>(ARoot);
  f->SetCaption("汇总条件");
  f->SetClientWidth(618);
  f->SetClientHeight(528);
  f->SetPosition(TPosition::poMainFormCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnShow = TNotifyEvent(f, &TfrmGridGroup::FormShow);

  f->btnOK = AReader.Read<TRKBitbtn>("btnOK");
  f->btnOK->SetParent(f);
  f->btnOK->SetBounds(456, 495, 67, 25);
  f->btnOK->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  f->btnOK->SetCaption("汇总(&O)");
  f->btnOK->OnClick = TNotifyEvent(f, &TfrmGridGroup::btnOKClick);

  f->btnAll = AReader.Read<TRKBitbtn>("btnAll");
  f->btnAll->SetParent(f);
  f->btnAll->SetBounds(542, 495, 67, 25);
  f->btnAll->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  f->btnAll->SetCaption("关闭(&C)");
  f->btnAll->OnClick = TNotifyEvent(f, &TfrmGridGroup::btnAllClick);

  f->PageControl1 = AReader.Read<TPageControl>("PageControl1");
  f->PageControl1->SetParent(f);
  f->PageControl1->SetBounds(8, 8, 602, 479);
  // OnChanging comes before the switch, so ActivePage is still the page being left;
  // PageControl1Changing relies on that.
  f->PageControl1->OnChanging = TTabChangingEvent(f, &TfrmGridGroup::PageControl1Changing);

  f->TabSheet1 = AReader.Read<TTabSheet>("TabSheet1");
  f->TabSheet1->SetPageControl(f->PageControl1);
  f->TabSheet1->SetCaption("汇总依据");

  f->Label1 = AReader.Read<TLabel>("Label1");
  f->Label1->SetParent(f->TabSheet1);
  f->Label1->SetBounds(12, 8, 300, 13);
  f->Label1->SetCaption("选择要汇总的依据和列(双击选择)");

  f->GroupBox1 = AReader.Read<TGroupBox>("GroupBox1");
  f->GroupBox1->SetParent(f->TabSheet1);
  f->GroupBox1->SetBounds(8, 26, 578, 388);

  f->GroupBox2 = AReader.Read<TGroupBox>("GroupBox2");
  f->GroupBox2->SetParent(f->GroupBox1);
  f->GroupBox2->SetBounds(8, 14, 276, 366);
  f->GroupBox2->SetCaption("汇总依据");

  f->BandGrid = AReader.Read<TVmRkBandGrid>("BandGrid");
  f->BandGrid->SetParent(f->GroupBox2);
  f->BandGrid->SetBounds(8, 18, 260, 340);

  f->GroupBox3 = AReader.Read<TGroupBox>("GroupBox3");
  f->GroupBox3->SetParent(f->GroupBox1);
  f->GroupBox3->SetBounds(294, 14, 276, 366);
  f->GroupBox3->SetCaption("要汇总的列");

  f->GroupGrid = AReader.Read<TVmRkBandGrid>("GroupGrid");
  f->GroupGrid->SetParent(f->GroupBox3);
  f->GroupGrid->SetBounds(8, 18, 260, 340);

  f->chkhj = AReader.Read<TRKCheckBox>("chkhj");
  f->chkhj->SetParent(f->TabSheet1);
  f->chkhj->SetBounds(16, 422, 60, 17);
  f->chkhj->SetCaption("合计");
  f->chkhj->SetChecked(true);
  // Ticked and disabled, so in the dialog the user can only add the average through chkpj.
  f->chkhj->SetEnabled(false);

  f->chkpj = AReader.Read<TRKCheckBox>("chkpj");
  f->chkpj->SetParent(f->TabSheet1);
  f->chkpj->SetBounds(96, 422, 60, 17);
  f->chkpj->SetCaption("平均");

  f->TabSheet2 = AReader.Read<TTabSheet>("TabSheet2");
  f->TabSheet2->SetPageControl(f->PageControl1);
  f->TabSheet2->SetCaption("样式设置");

  f->Label2 = AReader.Read<TLabel>("Label2");
  f->Label2->SetParent(f->TabSheet2);
  f->Label2->SetBounds(12, 8, 300, 13);
  f->Label2->SetCaption("设计统计表格竖列项目");

  f->RKLabelComBox1 = AReader.Read<TRKLabelComBox>("RKLabelComBox1");
  f->RKLabelComBox1->SetParent(f->TabSheet2);
  f->RKLabelComBox1->SetBounds(200, 32, 200, f->RKLabelComBox1->Height());
  f->RKLabelComBox1->SetStyle(TComboBoxStyle::csDropDownList);
  f->RKLabelComBox1->SetCaption("横向分类汇总的项目");
  f->RKLabelComBox1->OnChange = TNotifyEvent(f, &TfrmGridGroup::RKLabelComBox1Change);

  f->RKLabelComBox2 = AReader.Read<TRKLabelComBox>("RKLabelComBox2");
  f->RKLabelComBox2->SetParent(f->TabSheet2);
  f->RKLabelComBox2->SetBounds(420, 32, 120, f->RKLabelComBox2->Height());
  f->RKLabelComBox2->SetStyle(TComboBoxStyle::csDropDownList);
  // Stays hidden because it only holds the field names that belong to the captions in
  // RKLabelComBox1, entry by entry.
  f->RKLabelComBox2->SetVisible(false);
  f->RKLabelComBox2->SetLabelVisible(false);

  f->GroupBox4 = AReader.Read<TGroupBox>("GroupBox4");
  f->GroupBox4->SetParent(f->TabSheet2);
  f->GroupBox4->SetBounds(8, 64, 578, 380);
  f->GroupBox4->SetCaption("样式预览");

  f->RKLabel1 = AReader.Read<TRKLabel>("RKLabel1");
  f->RKLabel1->SetParent(f->GroupBox4);
  f->RKLabel1->SetBounds(12, 20, 400, 13);
  f->RKLabel1->SetCaption("按[%%]横向统计显示,只统计合计");

  f->VmRkPanel1 = AReader.Read<TVmRkPanel>("VmRkPanel1");
  f->VmRkPanel1->SetParent(f->GroupBox4);
  f->VmRkPanel1->SetBounds(8, 40, 562, 332);

  f->StyleGrid = AReader.Read<TVmRkBandGrid>("StyleGrid");
  f->StyleGrid->SetParent(f->VmRkPanel1);
  f->StyleGrid->SetAlign(TAlign::alClient);
}

// Gives a candidate grid the source grid's data settings and rebuilds its columns. Ticked reads
// fieldname, Caption and FieldsList by name, so these names must stay the same here, in
// CandidateDataSet and in Ticked. AWithBasicType must match the flag given for the grid's dataset.
void TfrmGridGroup::PrepareCandidateGrid(TVmRkBandGrid* AGrid, bool AWithBasicType) {
  AGrid->SetMenuOptions(TMenuOptions{});
  using O = TgaDBGridOption;
  AGrid->SetOptions((AGrid->Options() + TgaDBGridOptions{O::dgRowSelect, O::dgDisSort, O::dgDisFilter,
                                                          O::dgDisColMove}) -
                    TgaDBGridOptions{O::dgFooter, O::dgEditing});
  AGrid->SetBasicRecordAll_C(FGrid->BasicRecordAll_C());
  AGrid->SetBasicDataLocal(FGrid->BasicDataLocal());
  AGrid->SetGridFieldConfigClass(FGrid->GridFieldConfigClass());
  AGrid->SetLimitData(FGrid->LimitData());
  // Clearing first keeps a second call from adding the columns twice.
  AGrid->ClearAllField();
  AGrid->AddField(TFieldsList::flNMemo, "Caption", "Caption", 170, true, "列");
  AGrid->AddSelectCol("选");
  AGrid->AddField(TFieldsList::flNMemo, "fieldname", "fieldname", 60, false);
  if (AWithBasicType) AGrid->AddField(TFieldsList::flNMemo, "BasicType", "BasicType", 60, false);
  AGrid->AddField(TFieldsList::flNMemo, "FieldsList", "FieldsList", 60, false);
}

// Needs FGrid to be set. Only the list of summable columns may not be empty; an empty group-by
// list passes here and ends in the first message of btnOKClick, as nothing can be ticked.
bool TfrmGridGroup::IniGrid() {
  PrepareCandidateGrid(BandGrid, true);
  PrepareCandidateGrid(GroupGrid, false);
  StyleGrid->SetBasicRecordAll_C(FGrid->BasicRecordAll_C());
  StyleGrid->SetBasicDataLocal(FGrid->BasicDataLocal());
  StyleGrid->SetGridFieldConfigClass(FGrid->GridFieldConfigClass());
  StyleGrid->SetLimitData(FGrid->LimitData());
  StyleGrid->SetMenuOptions(TMenuOptions{});

  std::vector<TGroupCandidate> groupBy, summed;
  auto* columns = FGrid->Columns();
  for (Integer i = 0; i < columns->Count(); ++i) {
    TgaColumn* column = columns->GetColumn(i);
    if (!column->GetVisible()) continue;
    // A band shows no value of its own.
    if (column->GetChildColumnsCount() > 0 || column->GetFieldName().empty()) continue;
    // A handler, when assigned, replaces the IsHideContent test altogether, so it can also admit a
    // column that test would drop. accept starts as true, so a handler that leaves it alone keeps
    // the column.
    if (FGrid->OnFilteColInGridGroupEvt) {
      bool accept = true;
      FGrid->OnFilteColInGridGroupEvt(FGrid, column, accept);
      if (!accept) continue;
    } else if (column->IsHideContent()) {
      continue;
    }
    const TFieldsList field =
        FGrid->ColumnConfig()->GridFieldTypeByColumn(static_cast<TvqCustomStdColumn*>(column)).FieldsList;
    TGroupCandidate c{column->GetFieldName(), column->Title()->Caption(), 0, Integer(field)};
    // Just these two kinds can be summed; a numeric column of another kind becomes a group-by
    // candidate. One flNMemo, one flNQty and one flNTotal column give one group-by candidate and
    // two summed ones.
    if (field == TFieldsList::flNTotal || field == TFieldsList::flNQty) {
      summed.push_back(c);
      continue;
    }
    if (!GetBGFuncs().IsNotBasicField(field)) c.BasicType = Integer(GetBGFuncs().GetBasicTypeByField(field));
    groupBy.push_back(c);
  }
  // Tested before a dataset is made, so on failure FGridCds and FGroupCds are still null.
  if (summed.empty()) {
    AssertCust(false, kNoSumColumn);
    return false;
  }
  FGridCds = CandidateDataSet(this, groupBy, true);
  FGroupCds = CandidateDataSet(this, summed, false);
  // The columns are set up before the data is attached, the same order as in ChangeStyle.
  BandGrid->InitGridData();
  GroupGrid->InitGridData();
  BandGrid->SetDataSet(FGridCds);
  GroupGrid->SetDataSet(FGroupCds);
  return true;
}

void TfrmGridGroup::FormShow(TObject*) {
  PageControl1->SetActivePage(TabSheet1);
  if (FOnRKShow) FOnRKShow(this);
  // OnShow comes again with each showing of the form; the stored item marks the menu as already
  // extended.
  if (!actSelAll) {
    actSelAll = GroupGrid->AddPopMenuItem("全选", TNotifyEvent(this, &TfrmGridGroup::actSelAllExecute));
    actUnSelAll = GroupGrid->AddPopMenuItem("全不选", TNotifyEvent(this, &TfrmGridGroup::actUnSelAllExecute));
  }
}

// Sets the rows one by one and repaints once after the loop.
void TfrmGridGroup::SetAllGroupRows(bool ATicked) {
  const Integer rows = GroupGrid->GetDataRowCount();
  for (Integer r = 0; r < rows; ++r) GroupGrid->SetRowSelected(r, ATicked);
  GroupGrid->Invalidate();
}

void TfrmGridGroup::actSelAllExecute(TObject*) { SetAllGroupRows(true); }
void TfrmGridGroup::actUnSelAllExecute(TObject*) { SetAllGroupRows(false); }

// Returns the chosen rows in grid order, and that order becomes the column order of the preview
// and the result. With rows 1 and 3 of four ticked, the list holds those two, row 1 first. A null
// dataset gives an empty list.
TGroupColumnList TfrmGridGroup::Ticked(TVmRkBandGrid* AGrid, TClientDataSet* ACds) {
  TGroupColumnList out;
  if (!ACds) return out;
  const Integer rows = AGrid->GetDataRowCount();
  for (Integer r = 0; r < rows; ++r) {
    if (!AGrid->RowSelected(r)) continue;
    TGroupColumnItem item;
    item.FieldName = AGrid->GetColStrValue("fieldname", r);
    item.Caption = AGrid->GetColStrValue("Caption", r);
    // Undoes the cast to Integer made in IniGrid.
    item.FieldId = TFieldsList(AGrid->GetColIntValueNotCheck("FieldsList", r));
    out.push_back(item);
  }
  return out;
}

// Rebuilds the cross choice only on leaving the first page, where the ticks may have changed. The
// rebuild always goes back to index 0, so an earlier cross choice is lost after a visit to the
// first page.
void TfrmGridGroup::PageControl1Changing(TObject*, bool& AllowChange) {
  AllowChange = true;
  if (PageControl1->ActivePage() != TabSheet1) return;
  const TGroupColumnList ticked = Ticked(BandGrid, FGridCds);
  RKLabelComBox1->Items()->Clear();
  RKLabelComBox2->Items()->Clear();
  // Entry 0 of both boxes means no cross column, so entry i above 0 is ticked[i - 1] in both. With
  // A and B ticked, index 2 gives B's caption here and B's field name in the other box. Entries
  // must be added to both boxes together.
  RKLabelComBox1->Items()->Add(kNoCross);
  RKLabelComBox2->Items()->Add(kNoCross);
  for (const TGroupColumnItem& item : ticked) {
    RKLabelComBox1->Items()->Add(item.Caption);
    RKLabelComBox2->Items()->Add(item.FieldName);
  }
  RKLabelComBox1->SetItemIndex(0);
  RKLabelComBox2->SetItemIndex(0);
  // A cross column leaves the rows and becomes bands, so at least one more group-by column has to
  // remain.
  RKLabelComBox1->SetEnabled(ticked.size() >= 2);
  // In VCL style, setting ItemIndex from code raises no OnChange, so the handler is called
  // directly.
  RKLabelComBox1Change(RKLabelComBox1);
}

// Index 0 and index -1 both count as no cross column and hide the label.
void TfrmGridGroup::RKLabelComBox1Change(TObject*) {
  const Integer index = RKLabelComBox1->ItemIndex();
  if (index > 0) {
    RKLabel1->SetCaption("按[" + RKLabelComBox1->Items()->Get(index) + "]横向统计显示");
    RKLabel1->SetVisible(true);
  } else {
    RKLabel1->SetVisible(false);
  }
  if (RKLabelComBox1->Enabled()) ChangeStyle();
}

// The preview: the result grid's columns for the ticked columns, with two
// sample bands for a cross column, over eight rows of placeholder text.
void TfrmGridGroup::ChangeStyle() {
  // Detached first, because the columns are cleared next and the old FViewCds is freed further
  // down.
  StyleGrid->SetDataSet(nullptr);
  StyleGrid->ClearAllField();
  StyleGrid->SetFooter(chkhj->Checked());
  const TGroupColumnList groupBy = Ticked(BandGrid, FGridCds);
  const TGroupColumnList sums = Ticked(GroupGrid, FGroupCds);
  const Integer index = RKLabelComBox1->ItemIndex();
  const String crossField = index > 0 ? RKLabelComBox2->Items()->Get(index) : String();
  const String crossCaption = index > 0 ? RKLabelComBox1->Items()->Get(index) : String();
  Integer n = 0;
  std::vector<String> names;
  // One generated name serves as grid column and dataset field, and names collects them so that
  // both sides match. Two group-by columns and one sum without average give v0, v1 and v2.
  auto add = [&](TFieldsList AField, const String& ATitle) {
    const String name = "v" + IntToStr(n++);
    names.push_back(name);
    return StyleGrid->AddField(AField, name, name, 100, true, ATitle);
  };
  std::vector<std::pair<TvqCustomStdColumn*, TvqCustomStdColumn*>> parents;
  for (const TGroupColumnItem& item : groupBy)
    if (crossField.empty() || item.FieldName != crossField) add(TFieldsList::flNMemo, item.Caption);
  if (!crossField.empty()) {
    // Each band is followed by its sums. With cross caption C and two sums, the bands C1, C2 and
    // the total take 3 * (1 + 2) = 9 columns.
    for (const String& band : {crossCaption + "1", crossCaption + "2", String("合计")}) {
      TvqCustomStdColumn* b = add(TFieldsList::flNTotal, band);
      for (size_t k = 0; k < sums.size(); ++k) {
        TvqCustomStdColumn* c = add(TFieldsList::flNTotal, IntToStr(Integer(k + 1)) + "." + sums[k].Caption);
        if (b && c) parents.push_back({c, b});
      }
    }
  } else if (chkpj->Checked()) {
    // Each sum takes a band and two children, and one record count follows them all: two sums give
    // 2 * 3 + 1 = 7 columns.
    for (const TGroupColumnItem& s : sums) {
      TvqCustomStdColumn* b = add(TFieldsList::flNTotal, s.Caption);
      TvqCustomStdColumn* t = add(TFieldsList::flNTotal, "合计");
      TvqCustomStdColumn* a = add(TFieldsList::flNTotal, "平均");
      if (b && t) parents.push_back({t, b});
      if (b && a) parents.push_back({a, b});
    }
    add(TFieldsList::flNInt, "记录数");
  } else {
    for (const TGroupColumnItem& s : sums) add(TFieldsList::flNTotal, s.Caption);
  }
  StyleGrid->InitGridData();
  // Children are put under their bands only after InitGridData has run over the flat list, as
  // CreateGridColumn does for the result grid.
  for (auto [child, band] : parents) {
    band->SetExpanded(true);
    band->Title()->SetAlignment(TAlignment::taCenter);
    child->SetParentColumn(band);
  }
  if (FViewCds) FViewCds->Free();
  FViewCds = Create<TClientDataSet>(this);
  // Size 20 is enough for the sample texts below: 14 dots, or 18 bytes in UTF-8 for six dots and
  // four Chinese characters.
  for (const String& name : names) FViewCds->FieldDefs().Add(name, TFieldType::ftString, 20);
  FViewCds->CreateDataSet();
  // Without a column there is no field 0 to write to.
  if (!names.empty()) {
    // Only the first column gets text: dots in rows 0 and 7, the region text in the six rows
    // between.
    for (Integer r = 0; r < 8; ++r) {
      FViewCds->Append();
      FViewCds->Fields().Fields(0)->SetAsString(r == 0 || r == 7 ? ".............." : "...数据区域...");
      FViewCds->Post();
    }
    FViewCds->First();
  }
  StyleGrid->SetDataSet(FViewCds);
}

// Reads the ticks anew on each press. The first failed test shows its message and returns, leaving
// the dialog open for another try.
void TfrmGridGroup::btnOKClick(TObject*) {
  FGridList = Ticked(BandGrid, FGridCds);
  FGroupList = Ticked(GroupGrid, FGroupCds);
  if (FGridList.empty()) return PlainMessage("请选择统计依据");
  if (FGroupList.empty()) return PlainMessage("请选择要统计的列");
  if (!chkhj->Checked() && !chkpj->Checked()) return PlainMessage("请选择合计的规则是合计还是平均");
  String crossField, crossCaption;
  const Integer index = RKLabelComBox1->ItemIndex();
  // While the first page is active the boxes may still list ticks from an earlier visit, so their
  // index is ignored there.
  if (PageControl1->ActivePage() == TabSheet2 && index > 0) {
    crossCaption = RKLabelComBox1->Items()->Get(index);
    crossField = RKLabelComBox2->Items()->Get(index);
  }
  // The copy lives until ShowGroupView returns, which is after its modal window has closed.
  TOwned<TClientDataSet> copy(CopyGroupSource(FGrid->DataSet()));
  ShowGroupView(FGrid, copy.get(), FGridList, FGroupList, FOnRKShow, chkhj->Checked(), chkpj->Checked(), crossField,
                crossCaption);
}

void TfrmGridGroup::btnAllClick(TObject*) { Close(); }

// Fields are added in source order, so values can be copied by position. The copy has no owner
// component and belongs to the caller. An inactive source gives the fields without records.
TClientDataSet* CopyGroupSource(TDataSet* ASource) {
  if (!ASource) return nullptr;
  auto* copy = Create<TClientDataSet>(nullptr);
  try {
    const TFields& fields = ASource->Fields();
    for (Integer i = 0; i < fields.Count(); ++i) {
      TField* f = fields.Fields(i);
      // An integer field takes the existing numbers as they are instead of handing out its own.
      const TFieldType type = f->DataType() == TFieldType::ftAutoInc ? TFieldType::ftInteger : f->DataType();
      copy->FieldDefs().Add(f->FieldName(), type, f->Size());
    }
    copy->CreateDataSet();
    if (ASource->Active()) {
      // The walk moves the source's own cursor, so its place is remembered and attached controls
      // are held still meanwhile.
      TBookmark mark = ASource->GetBookmark();
      ASource->DisableControls();
      ASource->First();
      while (!ASource->Eof()) {
        copy->Append();
        for (Integer i = 0; i < fields.Count(); ++i) copy->Fields().Fields(i)->SetValue(fields.Fields(i)->Value());
        copy->Post();
        ASource->Next();
      }
      if (ASource->BookmarkValid(mark)) ASource->GotoBookmark(mark);
      ASource->EnableControls();
      copy->First();
    }
  } catch (...) {
    // Nobody else holds the copy yet, so it is freed here before the exception goes on.
    copy->Free();
    throw;
  }
  return copy;
}

TfrmGridGroup* PrepareGridGroup(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow) {
  if (!AGrid) return nullptr;
  if (AGrid->GetDataRowCount() == 0) {
    PlainMessage("没有数据");
    return nullptr;
  }
  // TOwned frees the form on the early return; release hands it to the caller on success.
  TOwned<TfrmGridGroup> form(Create<TfrmGridGroup>(Application));
  form->FGrid = AGrid;
  form->FOnRKShow = AOnShow;
  if (!form->IniGrid()) return nullptr;
  return form.release();
}

// A null form means that there was no grid or that PrepareGridGroup has already told the user why,
// so nothing more is shown.
void ShowGridGroup(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow) {
  TOwned<TfrmGridGroup> form(PrepareGridGroup(AGrid, AOnShow));
  if (form) form->ShowModal();
}

// Must run before the first dialog is created, because the form's controls come from the
// registered builder. The procedure pointer lets other code open the dialog without including this
// unit.
void rkGridGroupInitialize() {
  RegisterMetaClass<TVmRkBandGrid, TRkBandGrid>("TVmRkBandGrid");
  RegisterMetaClass<TfrmGridGroup, TForm>("TfrmGridGroup");
  RegisterFormBuilder(ClassOf<TfrmGridGroup>(), &TfrmGridGroup::Build);
  ShowGridGroupProc = &ShowGridGroup;
}
