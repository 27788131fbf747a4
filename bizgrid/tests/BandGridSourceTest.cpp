// The business grid over an ADO dataset: a load reads the recordset, not
// the dataset's buffers, and gives the same rows; the grid's cell editor
// commits before a form's shortcut runs; the framework's dialogs are made
// with the framework's button and picker classes.
#include "bizgrid/tests/BandGridFixture.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/uvqUtility.h"
#include "platform/db/ADODB.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The same rows as an ADO dataset.
TOwned<TClientDataSet> SourceAsAdo(TOwned<TClientDataSet> ADataSet) {
  auto ado = MakeOwned<TADODataSet>(nullptr);
  ado->SetData(ADataSet->Data());
  return TOwned<TClientDataSet>(ado.release());
}

// Every cell of every visible column: value and text.
struct SourceCells {
  std::vector<String> Names;
  std::vector<std::vector<Variant>> Values;
  std::vector<std::vector<String>> Texts;
};

SourceCells ReadSourceCells(TRkBandGrid* AGrid) {
  SourceCells out;
  for (Integer c = 0; c < AGrid->Columns()->Count(); ++c) out.Names.push_back(AGrid->Columns()->GetColumn(c)->GetFieldName());
  for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r) {
    out.Values.emplace_back();
    out.Texts.emplace_back();
    for (Integer c = 0; c < AGrid->Columns()->Count(); ++c) {
      TgaColumn* column = AGrid->Columns()->GetColumn(c);
      out.Values.back().push_back(AGrid->GetCellValue(column, r));
      out.Texts.back().push_back(AGrid->GetCellText(column, r));
    }
  }
  return out;
}

TrkBandGridField* SourceFieldOf(TRkBandGrid* AGrid, const char* AName) {
  TrkBandGridController* c = AGrid->RkDataController();
  for (Integer i = 0; i < c->Fields()->Count(); ++i)
    if (auto* f = dynamic_cast<TrkBandGridField*>(c->Fields()->Items(i)); f && SameText(f->FieldName(), AName)) return f;
  return nullptr;
}

}  // namespace

class BandGridSourceTest : public BandGridTest {
 protected:
  // The line grid with one more column that no dataset has.
  void OpenBoth(Integer ARows) {
    Open(0, ARows);
    grid->AddField(TFieldsList::flNMemo, "nowhere", "nowhere", 60, true, "无处");
    grid->SetDataSet(nullptr);
    grid->SetDataSet(data.get());
    Process();
  }
};

// The fast path reads the recordset and gives what the buffers give, cell
// for cell; a column the recordset lacks is empty.
TEST_F(BandGridSourceTest, AdoPathGivesTheBufferPathsRows) {
  OpenBoth(12);
  EXPECT_FALSE(grid->IsADODataSet());
  const SourceCells buffered = ReadSourceCells(grid);
  ASSERT_EQ(buffered.Values.size(), 12u);

  data = SourceAsAdo(std::move(data));
  grid->SetDataSet(data.get());
  Process();
  ASSERT_TRUE(grid->IsADODataSet());
  // The columns read the recordset's fields, and none for the absent one.
  ASSERT_NE(SourceFieldOf(grid, "Spmc"), nullptr);
  EXPECT_TRUE(SourceFieldOf(grid, "Spmc")->ADOField());
  EXPECT_EQ(SourceFieldOf(grid, "Spmc")->ADOField()->Name(), "Spmc");
  ASSERT_NE(SourceFieldOf(grid, "nowhere"), nullptr);
  EXPECT_FALSE(SourceFieldOf(grid, "nowhere")->ADOField());

  const SourceCells fast = ReadSourceCells(grid);
  ASSERT_EQ(fast.Names, buffered.Names);
  ASSERT_EQ(fast.Values.size(), buffered.Values.size());
  for (size_t r = 0; r < fast.Values.size(); ++r)
    for (size_t c = 0; c < fast.Names.size(); ++c) {
      EXPECT_TRUE(fast.Values[r][c].Identical(buffered.Values[r][c]))
          << fast.Names[c] << " row " << r << ": " << VarToStr(fast.Values[r][c]) << " / "
          << VarToStr(buffered.Values[r][c]);
      EXPECT_EQ(fast.Texts[r][c], buffered.Texts[r][c]) << fast.Names[c] << " row " << r;
    }
  TgaColumn* nowhere = Column("nowhere");
  ASSERT_NE(nowhere, nullptr);
  for (Integer r = 0; r < 12; ++r) EXPECT_EQ(grid->GetCellText(nowhere, r), "") << r;
  EXPECT_EQ(VarToStr(grid->GetCellValue(Column("Spmc"), 3)), "商品3");
  // A client dataset again takes the buffer path.
  auto plain = MakeLineData(2);
  grid->SetDataSet(plain.get());
  EXPECT_FALSE(grid->IsADODataSet());
  EXPECT_FALSE(SourceFieldOf(grid, "Spmc")->ADOField());
  EXPECT_EQ(grid->GetDataRowCount(), 2);
  grid->SetDataSet(nullptr);
}

// Whoever positioned the recordset finds it where it stood: a load walks
// it from the first record to the end.
TEST_F(BandGridSourceTest, LoadingLeavesTheRecordsetOnItsRecord) {
  Open(0, 1);
  data = SourceAsAdo(MakeLineData(6));
  ComPtr<_Recordset> rs = static_cast<TADODataSet*>(data.get())->Recordset();
  rs->MoveNext();
  rs->MoveNext();
  const Variant third = rs->Bookmark();
  grid->SetDataSet(data.get());
  Process();
  ASSERT_TRUE(grid->IsADODataSet());
  EXPECT_EQ(grid->GetDataRowCount(), 6);
  ASSERT_FALSE(rs->Eof());
  EXPECT_TRUE(rs->Bookmark().Identical(third));
  EXPECT_EQ(VarToStr(rs->Fields().Item("Spmc")->Value()), "商品2");
  // One past the end stays past the end.
  while (!rs->Eof()) rs->MoveNext();
  grid->SetDataSet(nullptr);
  grid->SetDataSet(data.get());
  EXPECT_EQ(grid->GetDataRowCount(), 6);
  EXPECT_TRUE(rs->Eof());
  grid->SetDataSet(nullptr);
}

// Empty and wrong sources leave an empty grid, never a failure.
TEST_F(BandGridSourceTest, EmptyOrWrongSourcesGiveAnEmptyGrid) {
  Open(0, 3);
  // The fast path asked for over a client dataset loads nothing.
  EXPECT_EQ(grid->GetDataRowCount(), 3);
  grid->SetIsAdoDataSet(true);
  data->SetData(data->Data());
  Process();
  EXPECT_EQ(grid->GetDataRowCount(), 0);
  grid->SetDataSet(nullptr);

  // An ADO dataset without records, and one without the grid's fields.
  auto none = SourceAsAdo(MakeLineData(0));
  grid->SetDataSet(none.get());
  Process();
  EXPECT_TRUE(grid->IsADODataSet());
  EXPECT_EQ(grid->GetDataRowCount(), 0);
  TDataPacket p;
  p.Fields = {{"other", TFieldType::ftString, 10}};
  p.Records = {{Variant("x")}, {Variant("y")}};
  auto other = MakeOwned<TADODataSet>(nullptr);
  other->SetData(EncodeDataPacket(p));
  grid->SetDataSet(other.get());
  Process();
  EXPECT_EQ(grid->GetDataRowCount(), 2);
  EXPECT_EQ(grid->GetCellText(Column("Spmc"), 0), "");
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  grid->SetDataSet(nullptr);
}

// What binding a dataset does, for a client dataset and an ADO dataset
// alike (the flag says which kind).
class BandGridBindingKinds : public BandGridTest, public testing::WithParamInterface<bool> {
 protected:
  TOwned<TClientDataSet> Kind(TOwned<TClientDataSet> ADataSet) {
    return GetParam() ? SourceAsAdo(std::move(ADataSet)) : std::move(ADataSet);
  }
};

TEST_P(BandGridBindingKinds, RowsTreeModeAndCacheFilledColumns) {
  Open(0, 1);
  data = Kind(MakeLineData(5));
  grid->SetDataSet(data.get());
  Process();
  EXPECT_EQ(grid->IsADODataSet(), GetParam());
  EXPECT_EQ(grid->GetDataRowCount(), 5);
  EXPECT_EQ(VarToStr(grid->GetCellValue(Column("Djh"), 4)), "XS-1004");
  EXPECT_EQ(grid->GetCellText(Column("Gfsh"), 3), "");
  // Tree mode without the son count leaves the grid empty.
  grid->SetMenuOptions(grid->MenuOptions() + TMenuOptions{TMenuOption::moExpand});
  grid->SetDataSet(data.get());
  Process();
  EXPECT_EQ(grid->GetDataRowCount(), 0);
  grid->SetDataSet(nullptr);
}

TEST_P(BandGridBindingKinds, ManufacturerCellsAreFilledFromTheCache) {
  data = Kind(DeclareManufacturerRows());
  grid->SetDataSet(data.get());
  TgaColumn* maker = grid->StdColumn(flCSTypeid);
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 0)), "00009");
  EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 1)), "");
  grid->SetDataSet(nullptr);
}

TEST_P(BandGridBindingKinds, RowColoursFollowTheDatasetsMarks) {
  data = Kind(DeclareRowColourMarks());
  grid->SetDataSet(data.get());
  std::map<Integer, TColor> fonts = ShownSpmcFontColours();
  ASSERT_EQ(fonts.count(0), 1u);
  EXPECT_EQ(fonts[0], TColor(0x0000FF));
  for (Integer r : {1, 2, 3}) EXPECT_NE(fonts[r], TColor(0x0000FF)) << r;
  grid->SetDataSet(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ClientAndAdo, BandGridBindingKinds, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Ado" : "Client"; });

// A command run by a form shortcut while a cell is edited reads the grid:
// it finds the typed text there, and the edit goes on.
TEST_F(BandGridSourceTest, AFormShortcutSeesTheTextTypedIntoACell) {
  grid->AddField(flNMemo, "Spmc", "Spmc", 80, true, "商品名称");
  grid->AddField(flNQty, "Sl", "Sl", 60, true, "数量");
  grid->InitGridData();
  grid->SetOptions(grid->Options() - TgaDBGridOptions{TgaDBGridOption::dgRowSelect} +
                   TgaDBGridOptions{TgaDBGridOption::dgEditing});
  for (const char* name : {"Spmc", "Sl"}) static_cast<TvqCustomStdColumn*>(Column(name))->SetReadOnly(false);
  grid->SetIsVchGrid(true);
  grid->SetMinRowCount(2);
  struct Command {
    TRkBandGrid* grid;
    std::vector<String> seen;
    void ShortCut(TMessage& m, bool& handled) {
      const bool ctrl = KeyboardShiftState().Contains(TShiftStateItem::ssCtrl);
      if (!((Word(m.WParam) == 'S' && ctrl) || Word(m.WParam) == VK_F4)) return;
      seen.push_back(VarToStr(grid->GetCellValue(grid->FindColumnByFieldName("Sl"), 0)) + "|" +
                     VarToStr(grid->GetCellValue(grid->FindColumnByFieldName("Spmc"), 1)));
      handled = true;
    }
  } command{grid, {}};
  form->OnShortCut = TShortCutEvent(&command, &Command::ShortCut);
  form->Show();
  Process();
  grid->SetFocus();
  grid->SetRowIndex(0);
  grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Sl")));
  Process();
  KeloInputAction typed{};
  typed.Kind = kaType;
  typed.Text = "12.5";
  form->PerformInput(typed);
  Process();
  ASSERT_TRUE(grid->GetInplaceEditor() && grid->GetInplaceEditor()->Visible());
  ASSERT_NE(dynamic_cast<TRkGridEdit*>(grid->GetInplaceEditor()), nullptr);
  Key('S', 2);
  grid->SetRowIndex(1);
  grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Spmc")));
  Process();
  typed.Text = "螺栓";
  form->PerformInput(typed);
  Process();
  Key(VK_F4);
  ASSERT_EQ(command.seen.size(), 2u);
  EXPECT_EQ(command.seen[0], "12.5|");
  EXPECT_EQ(command.seen[1], "12.5|螺栓");
  // Plain keys are no shortcuts: they type on.
  typed.Text = "钉";
  form->PerformInput(typed);
  Key(VK_DOWN);
  EXPECT_EQ(VarToStr(grid->GetCellValue(Column("Spmc"), 1)), "螺栓钉");
  EXPECT_EQ(command.seen.size(), 2u);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// The class hook: a framework button or picker class becomes the business
// one; a class of its own, or one the replacement does not derive from,
// stays as it is.
class TSourceOwnButton : public TButton {
 public:
  using TButton::TButton;
};
class TSourceOwnBitbtn : public TRKBitbtn {
 public:
  using TRKBitbtn::TRKBitbtn;
};

TEST(BandGridDialogClasses, AClassIsOnlyReplacedByADescendant) {
  RegisterMetaClass<TSourceOwnButton, TButton>("TSourceOwnButton");
  RegisterMetaClass<TSourceOwnBitbtn, TRKBitbtn>("TSourceOwnBitbtn");
  const struct {
    TComponentClass In;
    TComponentClass Out;
  } cases[] = {
      {ClassOf<TButton>(), ClassOf<TRKBitbtn>()},
      {ClassOf<Trk0BitBtn>(), ClassOf<TRKBitbtn>()},
      {ClassOf<TRKBitbtn>(), ClassOf<TRKBitbtn>()},
      {ClassOf<TSourceOwnButton>(), ClassOf<TSourceOwnButton>()},
      {ClassOf<TSourceOwnBitbtn>(), ClassOf<TSourceOwnBitbtn>()},
      {ClassOf<TDateTimePicker>(), ClassOf<TRkDateTimePicker>()},
      {ClassOf<TRkDateTimePicker>(), ClassOf<TRkDateTimePicker>()},
      {ClassOf<TEdit>(), ClassOf<TEdit>()},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    TComponentClass cls = c.In;
    DoFindComponnectClass(nullptr, c.In ? c.In->ClassName() : String(), cls);
    auto name = [](TComponentClass k) { return k ? k->ClassName() : String("nil"); };
    EXPECT_EQ(name(cls), name(c.Out)) << name(c.In);
  }
  // The units' start-up set the hook for every dialog.
  EXPECT_EQ(GOnFindComponnentClass, &DoFindComponnectClass);
  EXPECT_EQ(FindComponentClass("TButton", ClassOf<TButton>()), ClassOf<TRKBitbtn>());
}

// The grid's own dialogs, opened by their keys, carry the business button.
TEST_F(VmGridTest, TheGridsDialogsShowTheBusinessButtons) {
  Open(9001, 4);
  vm->SetFocus();
  vm->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Spmc")));
  Process();
  std::vector<std::vector<String>> shown;
  auto inspect = [&](TCustomForm* w) {
    shown.emplace_back();
    for (Integer i = 0; i < w->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TButton*>(w->Components(i)))
        shown.back().push_back(b->ClassName() + ":" + b->Caption());
  };
  TModalDriver driver;
  driver.Expect("TfmGridLocate", {TDriverStep::Inspect(inspect), TDriverStep::Click("取  消(&C)")});
  driver.Expect("TfmFilterControlDlg", {TDriverStep::Inspect(inspect), TDriverStep::Click("取消(&C)")});
  Key('F', 2);
  Key('L', 2);
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& buttons : shown) {
    EXPECT_FALSE(buttons.empty());
    for (const String& b : buttons) EXPECT_EQ(b.substr(0, 10), "TRKBitbtn:") << b;
  }
}
