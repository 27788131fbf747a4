// The business grid's core on a shown form: the declared line grid, the
// layout the user changes through the mouse, rights, binding and painting.
#include "bizgrid/tests/BandGridFixture.h"

#include <functional>

#include "platform/ui/Windows.h"

using enum TFieldsList;
using enum TBasicType;
using O = TgaColumnOption;

// Module number 0 keeps stored layouts out of play, so the figures below are those of the
// declaration itself.
TEST_F(BandGridTest, DeclaredLineGridGivesItsColumns) {
  Open(0, 5);
  ASSERT_EQ(grid->Columns()->Count(), 32);
  ASSERT_EQ(grid->ColumnConfig()->ItemCount(), 32);
  struct Case {
    const char* name;
    bool visible;
    Integer width;
    const char* format;
    bool total;
  };
  // The cases mix shown and hidden columns: hidden ones such as Dj still carry their declared
  // width of 60 and their number format.
  for (const Case& c : {Case{"gx", true, 60, "", true}, Case{"billid", false, 60, "0.", true},
                        Case{"Spmc", true, 60, "", false}, Case{"totalmoney", true, 80, "0.##", true},
                        Case{"Sl", true, 60, "0.####", true}, Case{"Dj", false, 60, "0.####", false},
                        Case{"hsJe", true, 60, "0.##", true}, Case{"Slv", true, 60, "0.##", false},
                        Case{"HbFlag", false, 60, "0.", true}}) {
    SCOPED_TRACE(c.name);
    TgaColumn* column = Column(c.name);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetVisible(), c.visible);
    EXPECT_EQ(column->Width(), c.width);
    EXPECT_EQ(column->GetDisplayFormat(), c.format);
    EXPECT_EQ(column->GetTotalColumn(), c.total);
  }
  EXPECT_EQ(Column("Spmc")->Title()->Caption(), "商品名称");
  EXPECT_TRUE(Column("Spmc")->ReadOnly());
  EXPECT_TRUE(Column("Spmc")->ColumnOptions().Contains(O::gcoSortable));
  // Without a module the developer's layout stands and nothing is stored.
  EXPECT_TRUE(grid->ColumnConfig()->TextConfig().empty());
  EXPECT_TRUE(store.Requests.empty());
  // A position of -1 marks the hidden Dj. Stored layout strings use the same sign, a negative
  // position, to hide a column.
  EXPECT_EQ(grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Dj"))->ACol, -1);
  EXPECT_EQ(grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Spmc"))->ACol, 1);
}

TEST_F(BandGridTest, DraggingABorderStoresTheLayoutAndANewFormShowsIt) {
  Open(9001, 5);
  TgaColumn* spmc = Column("Spmc");
  const TRect title = TitleRect(spmc);
  // The press lands on the right edge of the title, which sizes the column; a press in the middle
  // of a title moves it instead. 60 declared plus 100 dragged gives 160.
  Drag({title.Right, title.Top + 5}, {title.Right + 100, title.Top + 5});
  EXPECT_EQ(spmc->Width(), 160);
  const std::vector<String> local = SplitChain(store.LocalLayouts[9001]);
  // A stored layout holds five items a column. The loop below reads local[i + 2] without a bounds
  // check, so a broken group has to stop the test here.
  ASSERT_EQ(local.size() % 5, 0u);
  bool found = false;
  // Stepping by five keeps i on the captions; the width stands two items further on.
  for (size_t i = 0; i < local.size(); i += 5)
    if (local[i] == "Spmc") {
      found = true;
      EXPECT_EQ(local[i + 2], "160");
    }
  EXPECT_TRUE(found);
  // A new form of the same module shows the stored width.
  TRkBandGrid* second = nullptr;
  form2.reset(NewGridForm(second));
  // The module number is the key of the stored layout, and InitGridData is what reads it, so
  // number and columns must both be set before that call.
  second->SetMoudleno(9001);
  DeclareLineGrid(second);
  second->InitGridData();
  EXPECT_EQ(second->FindColumnByFieldName("Spmc")->Width(), 160);
  // Djh was not dragged and keeps its declared 80, which shows that the stored widths went to the
  // right columns.
  EXPECT_EQ(second->FindColumnByFieldName("Djh")->Width(), 80);
}

TEST_F(BandGridTest, DraggingAColumnStoresTheOrderAndANewFormShowsIt) {
  Open(9001, 5);
  TgaColumn* spmc = Column("Spmc");
  TgaColumn* gx = Column("gx");
  const TRect from = TitleRect(spmc);
  const TRect to = TitleRect(gx);
  // The press is in the middle of the title, clear of the sizing borders, and the drop is five
  // pixels inside the left edge of gx so that Spmc lands before it.
  Drag({(from.Left + from.Right) / 2, from.Top + 5}, {to.Left + 5, to.Top + 5});
  ASSERT_EQ(VisibleFieldNames(grid)[0], "Spmc");
  // The drag has to reach three places that must agree: the shown columns, the order of the config
  // entries and the stored string.
  EXPECT_EQ(grid->ColumnConfig()->Item(0)->Caption, "Spmc");
  EXPECT_EQ(SplitChain(store.LocalLayouts[9001])[0], "Spmc");
  TRkBandGrid* second = nullptr;
  form2.reset(NewGridForm(second));
  second->SetMoudleno(9001);
  DeclareLineGrid(second);
  second->InitGridData();
  EXPECT_EQ(VisibleFieldNames(second)[0], "Spmc");
  EXPECT_EQ(VisibleFieldNames(second)[1], "gx");
}

TEST_F(BandGridTest, AWithheldCaptionShowsStars) {
  TOwned<TLimitData> limits = MakeOwned<TLimitData>(nullptr);
  limits->SetEtypeId("0000100002");
  // The refusal is keyed by module number and caption, so 9001 must match the number passed to
  // Open. The employee must not be the root one, whom refusals do not bind.
  limits->SetGridLimit(9001, "Spmc", false);
  grid->SetLimitData(limits.get());
  Open(9001, 3);
  TgaColumn* spmc = Column("Spmc");
  EXPECT_TRUE(spmc->IsHideContent());
  // The column stays in the grid and its text alone is replaced; Spbm in the same row still reads
  // "P0".
  EXPECT_EQ(grid->GetCellText(spmc, 0), "****");
  EXPECT_EQ(grid->GetCellText(Column("Spbm"), 0), "P0");
}

TEST_F(BandGridTest, AWithheldMasterDataFieldGetsNoColumnTheRootEmployeeSeesIt) {
  TOwned<TLimitData> limits = MakeOwned<TLimitData>(nullptr);
  const Integer kind = Integer(btPtype);
  // A withheld master-data field is described by its kind, its offset within that kind and
  // HasLimit 0. Both passes share this one packet, so the employee id alone decides the outcome.
  limits->SetBasicLimit(TablePacket({{"BasicOrd", TFieldType::ftInteger}, {"Offset", TFieldType::ftInteger},
                                     {"HasLimit", TFieldType::ftInteger}},
                                    {{kind, GetBGFuncs().GetOffSetOrFieldsList(flPUserCode), 0}}));
  grid->SetLimitData(limits.get());
  struct Case {
    const char* who;
    String etype;
    bool userCodeShown;
  };
  for (const Case& c : {Case{"clerk", "0000100002", false}, Case{"root", GetBGFuncs().GetBRootID(btEtype), true}}) {
    SCOPED_TRACE(c.who);
    limits->SetEtypeId(c.etype);
    grid->SetMoudleno(9002);
    // The second pass declares the same names again; without clearing, they would be refused as
    // duplicates.
    grid->ClearAllField();
    grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
    // Just the typeid is declared here. The full-name and user-code columns looked up below come
    // in with InitGridData, which is where the right is applied.
    grid->AddField(flPTypeid, "", "", 0, true);
    // The config reads its stored strings once. Resetting the flag and emptying the store make
    // each pass start as a first opening, untouched by what the previous one wrote.
    grid->ColumnConfig()->SetDBConf(false);
    store.Stored.clear();
    grid->InitGridData();
    EXPECT_NE(grid->FindColumnByFieldName("PFullName"), nullptr);
    EXPECT_EQ(grid->FindColumnByFieldName("PUserCode") != nullptr, c.userCodeShown);
  }
}

TEST_F(BandGridTest, ClearingColumnsUnderALayoutLockKeepsTheBinding) {
  Open(0, 4);
  grid->BeginLockLayout();
  grid->ClearAllField();
  grid->EndLockLayout();
  EXPECT_EQ(grid->Dataset(), data.get());
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_EQ(grid->ColumnConfig()->ItemCount(), 0);
  // Outside the lock the same call also drops the dataset. Code that redeclares columns over a
  // bound grid must therefore hold the lock or bind again afterwards.
  grid->ClearAllField();
  EXPECT_EQ(grid->Dataset(), nullptr);
}

TEST_F(BandGridTest, TreeModeWithoutTheSonCountLeavesTheGridEmpty) {
  Open(0, 4);
  EXPECT_EQ(grid->GetDataRowCount(), 4);
  grid->SetMenuOptions(grid->MenuOptions() + TMenuOptions{TMenuOption::moExpand});
  // The dataset is bound again so that it is loaded under the new option. It has no son count to
  // build a tree from, so the four rows become none instead of a flat list.
  grid->SetDataSet(data.get());
  Process();
  EXPECT_EQ(grid->GetDataRowCount(), 0);
}

TEST_F(BandGridTest, RowColoursFollowTheDatasetsMarks) {
  TOwned<TClientDataSet> ds = DeclareRowColourMarks();
  grid->SetDataSet(ds.get());
  std::map<Integer, TColor> fonts = ShownSpmcFontColours();
  // Presence is checked first because operator[] would insert a default colour for a row that was
  // never painted.
  ASSERT_EQ(fonts.count(0), 1u);
  EXPECT_EQ(fonts[0], TColor(0x0000FF));
  for (Integer r : {1, 2, 3}) EXPECT_NE(fonts[r], TColor(0x0000FF)) << r;
  // The dataset is a local and dies before the fixture's grid does, so the grid has to let go of
  // it here.
  grid->SetDataSet(nullptr);
}

TEST_F(BandGridTest, SelectingARowTellsTheFormAndSurvivesAFaultyHandler) {
  Open(0, 6);
  struct Sink {
    std::vector<Integer> rows;
    Integer before = 0;
    void Before(TgaColumn*, Integer) { ++before; }
    // The throw stands for a faulty handler of the form. The row change must still complete and be
    // announced, and no message box may appear.
    void After(TgaColumn*, Integer) { throw Exception("二次开发"); }
    void Changed(Integer r) { rows.push_back(r); }
  } sink;
  grid->OnBeforeSelCell = TSelCellEvent(&sink, &Sink::Before);
  grid->OnAfterSelCell = TSelCellEvent(&sink, &Sink::After);
  grid->OnAfterRowChanged = TRowChangedEvent(&sink, &Sink::Changed);
  // A windowed control on the form hears of the row change.
  struct TListener : public TWinControl {
    using TWinControl::TWinControl;
    std::vector<intptr_t> heard;
    void WndProc(TMessage& m) override {
      if (m.Msg == MATCH_CHANGED_MSG) heard.push_back(m.WParam);
      // The inherited handler still has to run, or the control would not work as a window.
      TWinControl::WndProc(m);
    }
  };
  TListener* listener = Create<TListener>(form.get());
  listener->SetParent(form.get());
  listener->SetBounds(0, 450, 10, 10);
  grid->SetFocus();
  const TRect cell = CellRectOf(Column("Spmc"), 3);
  Input(kaClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(grid->GetRowIndex(), 3);
  // Calling back() on an empty vector is undefined, hence the ASSERT. The last entry is compared,
  // not the count, because earlier row changes may have been reported too.
  ASSERT_FALSE(sink.rows.empty());
  EXPECT_EQ(sink.rows.back(), 3);
  EXPECT_GE(sink.before, 1);
  EXPECT_EQ(grid->LastRowIndex(), 3);
  ASSERT_FALSE(listener->heard.empty());
  EXPECT_EQ(listener->heard.back(), intptr_t(grid->Handle()));
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(BandGridTest, ManufacturerCellsAreFilledFromTheCache) {
  TOwned<TClientDataSet> ds = DeclareManufacturerRows();
  grid->SetDataSet(ds.get());
  // The manufacturer column is found by its field. Row 0 gets "00009" from the cache, while row 1
  // has no manufacturer and must stay empty.
  TgaColumn* maker = grid->StdColumn(flCSTypeid);
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 0)), "00009");
  EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 1)), "");
  EXPECT_TRUE(grid->NeedAddCsTypeid());
  grid->SetDataSet(nullptr);
}

// The makers are part of the load: a binding inside an update and a
// reload fill them too, and a binding leaves no change for the footers to
// handle later (they were summed over the filled rows).
TEST_F(BandGridTest, ManufacturersAreFilledByEveryLoadAndLeaveNothingPending) {
  TOwned<TClientDataSet> ds = DeclareManufacturerRows();
  TgaColumn* maker = grid->StdColumn(flCSTypeid);
  ASSERT_NE(maker, nullptr);
  TrkBandGridController* controller = grid->RkDataController();
  const struct {
    const char* Name;
    std::function<void()> Bind;
  } cases[] = {
      {"bound", [&] { grid->SetDataSet(ds.get()); }},
      {"bound inside an update",
       [&] {
         // The binding happens while updates are held back, so the cells must be filled by the
         // time EndUpdate returns.
         controller->BeginUpdate();
         grid->SetDataSet(ds.get());
         controller->EndUpdate();
       }},
      {"reloaded",
       [&] {
         grid->SetDataSet(ds.get());
         ds->Refresh();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Unbinding first keeps the values of the previous case from satisfying the checks of this
    // one.
    grid->SetDataSet(nullptr);
    c.Bind();
    ASSERT_EQ(grid->GetDataRowCount(), 2);
    EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 0)), "00009");
    EXPECT_EQ(VariantToStr(grid->GetCellValue(maker, 1)), "");
    EXPECT_EQ(grid->GetCellText(maker, 0), "00009");
    // A change still pending here would be handled after the footers were summed, so the list has
    // to be empty as soon as the load is over.
    EXPECT_TRUE(controller->DHDataChanges().Empty());
  }
  grid->SetDataSet(nullptr);
}
