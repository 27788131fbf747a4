// The plug-in's product grid: the switches it turns on, the tick column,
// cells by field name and the sum-row guard, the locate and filter keys,
// colour columns and the group-summary command.
#include "bizgrid/tests/BandGridFixture.h"

#include "platform/sys/Messages.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// Three rows: a tick text, a product, an id, a quantity (the last empty).
TOwned<TClientDataSet> SmallData(Integer ARows = 3) {
  // Field names match the names OpenSmall declares, which is how columns and data meet.
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("SelectedCol", TFieldType::ftString, 4);
  ds->FieldDefs().Add("Spmc", TFieldType::ftString, 20);
  ds->FieldDefs().Add("billid", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Sl", TFieldType::ftFloat, 0);
  ds->CreateDataSet();
  // Row i holds 商品i, the id i + 1 and the quantity at i modulo 3, so row 1 reads 商品1, 2 and 2.5,
  // and row 2 has a null quantity. The expected values in the tests below rest on these numbers.
  const Variant qty[] = {Variant(1.5), Variant(2.5), Variant::Null()};
  for (Integer i = 0; i < ARows; ++i)
    ds->AppendRecord({Variant(""), Variant("商品" + IntToStr(i)), Variant(i + 1), qty[i % 3]});
  // Appending leaves the cursor on the last record, so it is moved back before a grid binds.
  ds->First();
  return ds;
}

// RecordGroupSummary opens no dialog; it leaves the grid it was called with here, so that a test
// can compare it after a click.
TVmRkBandGrid* gGroupGrid = nullptr;
void RecordGroupSummary(TVmRkBandGrid* AGrid, TNotifyEvent) { gGroupGrid = AGrid; }

}  // namespace

// Fixture for the cell tests. OpenSmall declares the columns, builds the grid and binds the rows,
// in that order; the dataset sits in the fixture's data member because the grid is handed a bare
// pointer to it.
class VmCellsTest : public VmGridTest {
 protected:
  // The tick column, a product, an id, a quantity and a declared column
  // the dataset lacks.
  void OpenSmall(Integer ARows = 3, bool ATickColumn = true) {
    // Passing false leaves the grid with no tick column at all, which
    // WithoutATickColumnNothingIsTicked depends on.
    if (ATickColumn) vm->AddSelectCol("选择");
    vm->AddField(flNMemo, "Spmc", "Spmc", 80, true, "商品名称");
    vm->AddField(flNInt, "billid", "billid", 60, true, "单据id");
    vm->AddField(flNQty, "Sl", "Sl", 60, true, "数量");
    // SmallData has no Spbm field, so this column exists but reads as empty text and as zero.
    vm->AddField(flNMemo, "Spbm", "Spbm", 60, true, "商品编号");
    vm->InitGridData();
    data = SmallData(ARows);
    vm->SetDataSet(data.get());
    form->Show();
    Process();
  }
};

TEST_F(VmGridTest, ConstructionSwitchesOnEveryCommandGroupAndTheKeys) {
  // Switched on means that an entry holds its own index, so entry 14 is 14 here, while the plain
  // grid below has 0 there.
  for (size_t i = 0; i < vm->GMOptions.size(); ++i) EXPECT_EQ(vm->GMOptions[i], Extended(i)) << i;
  EXPECT_EQ(MenuOptionsBits(vm->MenuOptions()), 0x25FBFFu);
  // A shortcut is the key code plus modifier bits: 16454 is 0x4000 for Ctrl plus 70 for F, and
  // 16460 is 0x4000 plus 76 for L.
  EXPECT_EQ(vm->FindShortCut(), 16454);
  EXPECT_EQ(vm->FilterShortCut(), 16460);
  struct Case {
    const char* text;
    TShortCut key;
  };
  // Modifiers add up, so Alt (0x8000) with Ctrl (0x4000) gives 0xC000 whatever their order in the
  // text. A missing key, an unknown modifier, an empty text and a function key past F24 all give
  // 0, the value for no shortcut.
  for (const Case& c : {Case{"Ctrl+F", 16454}, Case{"ctrl+l", 16460}, Case{"Shift+F2", TShortCut(0x2000 | 0x71)},
                        Case{"Alt+Ctrl+Del", TShortCut(0xC000 | VK_DELETE)}, Case{"Ctrl+", 0}, Case{"Hyper+F", 0},
                        Case{"", 0}, Case{"F25", 0}}) {
    EXPECT_EQ(TextToShortCut(c.text), c.key) << c.text;
  }
  // The menu shows them beside "定位(&L)" and "过滤(&G)", and follows a change.
  TGPopupMenu* menu = vm->NewPopupMenu();
  EXPECT_EQ(ShortCutToText(menu->MenuItem(vm->FTag_Locate)->ShortCut()), "Ctrl+F");
  EXPECT_EQ(ShortCutToText(menu->MenuItem(vm->FTag_Filter)->ShortCut()), "Ctrl+L");
  // The menu was created before this change and its items are read again after it, so the setters
  // must reach an existing menu.
  vm->SetFilterShortCut(TextToShortCut("Shift+F2"));
  vm->SetFindShortCut(0);
  EXPECT_EQ(ShortCutToText(menu->MenuItem(vm->FTag_Filter)->ShortCut()), "Shift+F2");
  EXPECT_EQ(menu->MenuItem(vm->FTag_Locate)->ShortCut(), 0);
  EXPECT_EQ(menu->MenuItem(vm->FTag_Delete)->ShortCut(), 0);
  // The base grid leaves the groups off.
  TRkBandGrid* plain = nullptr;
  // The plain grid gets a form of its own, held by the fixture, and NewGridForm hands the grid
  // back through its argument.
  form2.reset(NewGridForm(plain));
  EXPECT_EQ(plain->GMOptions[14], 0.0L);
  // The two masks differ in a single bit: 0x25FBFF less 0x24FBFF is 0x10000, which is bit 16.
  EXPECT_EQ(MenuOptionsBits(plain->MenuOptions()), 0x24FBFFu);
}

TEST_F(VmGridTest, TheGroupSummaryShowsOnlyWhenWantedAndItsDialogIsThere) {
  TMenuItem* item = vm->GridGroupItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), "分类汇总");
  EXPECT_TRUE(vm->NewPopupMenu()->isDevMenu(item));
  struct Case {
    bool wanted, dialog, shown;
  };
  // All four combinations are tried; the item shows when the grid wants it and a dialog procedure
  // is installed, and either one alone leaves it hidden.
  for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                        Case{true, true, true}}) {
    ShowGridGroupProc = c.dialog ? &RecordGroupSummary : nullptr;
    vm->SetHaveGridGroup(c.wanted);
    EXPECT_EQ(item->Visible(), c.shown) << c.wanted << c.dialog;
  }
  // The last case left the procedure installed and the item visible, so the click can get through.
  // Clearing the pointer first proves that the value comes from this click.
  gGroupGrid = nullptr;
  item->Click();
  EXPECT_EQ(gGroupGrid, vm);
  // The procedure is global, so leaving it set would carry this test's callback over into later
  // tests.
  ShowGridGroupProc = nullptr;
}

TEST_F(VmCellsTest, TypedReadsByFieldName) {
  OpenSmall();
  // A negative row stands for the current row. With row 2 current, both -1 and -7 read row 2,
  // which gives the id 3 and 商品2 in the cases below.
  vm->SetSelectedRowIndex(2);
  struct Case {
    const char* name;
    Integer row;
    Integer i;
    double d;
    const char* s;
  };
  // Halves round to the even neighbour, so 1.5 and 2.5 both read as the integer 2. A null quantity
  // reads as 0 and as the text "0", while a column without a field and an unknown name give empty
  // text. Text that is no number reads as 0, and field names match in any letter case.
  for (const Case& c : {Case{"billid", 1, 2, 2.0, "2"}, Case{"BILLID", 0, 1, 1.0, "1"}, Case{"Sl", 0, 2, 1.5, "1.5"},
                        Case{"Sl", 1, 2, 2.5, "2.5"}, Case{"Sl", 2, 0, 0.0, "0"}, Case{"Spmc", 1, 0, 0.0, "商品1"},
                        Case{"Spbm", 0, 0, 0.0, ""}, Case{"nothing", 0, 0, 0.0, ""}, Case{"billid", -1, 3, 3.0, "3"},
                        Case{"Spmc", -7, 0, 0.0, "商品2"}}) {
    SCOPED_TRACE(String(c.name) + " " + IntToStr(c.row));
    EXPECT_EQ(vm->GetColIntValue(c.name, c.row), c.i);
    EXPECT_EQ(vm->GetColIntValueNotCheck(c.name, c.row), c.i);
    EXPECT_EQ(vm->GetColNumericValue(c.name, c.row), c.d);
    EXPECT_EQ(vm->GetColStrValue(c.name, c.row), c.s);
  }
  EXPECT_EQ(vm->GetColStrText("Spmc", 0), "商品0");
  EXPECT_EQ(vm->GetColStrText("nothing", 0), "");
  EXPECT_FALSE(vm->IsEmpty());
}

// Reads by name remember the columns they found: a column that shows
// another field since, or is gone, is never read for the old name.
TEST_F(VmCellsTest, TypedReadsFollowColumnsRenamedOrFreedBetweenReads) {
  OpenSmall(3, false);
  // The first round looks the columns up and the second repeats the reads once they have been
  // found, so both ways are covered before the columns change.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(vm->GetColStrValue("Spmc", 1), "商品1");
    EXPECT_EQ(vm->GetColIntValueNotCheck("billid", 1), 2);
  }
  TgaColumn* name = vm->FindColumnByFieldName("Spmc");
  TgaColumn* code = vm->FindColumnByFieldName("Spbm");
  ASSERT_TRUE(name && code);
  // The two columns swap fields. The object that showed Spmc still exists but now shows Spbm, so a
  // remembered pointer is only good while its field name still matches.
  name->SetFieldName("Spbm");
  code->SetFieldName("Spmc");
  Process();  // the columns take their new fields' values
  // Both spellings are tried because a lookup that ignores letter case must give up its old answer
  // for either one.
  for (const char* field : {"Spmc", "SPMC"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(vm->GetColStrValue(field, 1), "商品1");
    EXPECT_EQ(vm->ColumnOfFieldName(field), code);
  }
  // Freeing the column makes a remembered pointer dangle. The reads must notice that and answer as
  // for an unknown name, with 0 and empty text.
  vm->FindColumnByFieldName("billid")->Free();
  EXPECT_EQ(vm->GetColIntValueNotCheck("billid", 1), 0);
  EXPECT_EQ(vm->GetColStrValue("billid", 1), "");
  EXPECT_EQ(vm->GetColStrValue("Spmc", 2), "商品2");
}

TEST_F(VmCellsTest, RowsPastTheEndAreARangeErrorAndNothingIsWritten) {
  OpenSmall();
  vm->SetCellValue("billid", 0, Variant(9));
  EXPECT_EQ(vm->GetColIntValue("billid", 0), 9);
  // Writing to an unknown field name is ignored without an exception, unlike the writes past the
  // end below.
  vm->SetCellValue("nothing", 0, Variant(9));
  // Three rows make 0 to 2 valid, so 3 is the first row past the end. The unchecked integer read
  // raises here as well; it differs from the checked one on empty grids.
  for (Integer row : {3, 4, 100}) {
    SCOPED_TRACE(row);
    EXPECT_THROW(vm->GetColIntValue("billid", row), ERangeError);
    EXPECT_THROW(vm->GetColIntValueNotCheck("billid", row), ERangeError);
    EXPECT_THROW(vm->GetColNumericValue("Sl", row), ERangeError);
    EXPECT_THROW(vm->GetColStrValue("Spmc", row), ERangeError);
    EXPECT_THROW(vm->GetColStrText("Spmc", row), ERangeError);
    EXPECT_THROW(vm->SetCellValue("billid", row, Variant(5)), ERangeError);
    EXPECT_THROW(vm->RowSelected(row), ERangeError);
  }
  // Neither the grid nor the dataset has grown, so a refused write did not append a row.
  EXPECT_EQ(vm->GetDataRowCount(), 3);
  EXPECT_EQ(data->RecordCount(), 3);
  // The grid's own coded access answers instead of raising.
  Integer ret = 0;
  // These calls report through the ret argument: writing past the end returns false with -2, and
  // reading there gives empty text with -3.
  EXPECT_FALSE(vm->SetCellValueByDBName("billid", 3, Variant(5), ret));
  EXPECT_EQ(ret, -2);
  EXPECT_EQ(vm->GetCellText("Spmc", 3, ret), "");
  EXPECT_EQ(ret, -3);
  EXPECT_EQ(vm->GetDataRowCount(), 3);
}

TEST_F(VmCellsTest, TheGuardEndsSilentlyOnAnEmptyGridAndRefusesMergedRows) {
  OpenSmall(0);
  EXPECT_TRUE(vm->IsEmpty());
  // On an empty grid the checked read raises EAbort, the exception that the framework does not
  // show to the user. The text read and the unchecked read return their defaults instead.
  EXPECT_THROW(vm->GetColIntValue("billid", -1), EAbort);
  EXPECT_EQ(vm->GetColStrValue("Spmc", -1), "");
  EXPECT_EQ(vm->GetColIntValueNotCheck("billid", -1), 0);
  data = SmallData(3);
  vm->SetDataSet(data.get());
  Process();
  // This row is valid and not merged, so the call has to return; an exception escaping here fails
  // the test.
  vm->CheckIsDataRow(1, true);
  // From here the rows count as merged by product, so the same row 1 that just passed is refused.
  vm->SetHeBingBasicType(btPtype);
  // The message matters as well as the type, hence the explicit handlers. EAbort derives from
  // Exception, so it has to be caught first or a silent abort would land in the general handler.
  try {
    vm->GetColIntValue("billid", 1);
    ADD_FAILURE() << "no exception";
  } catch (const EAbort&) {
    ADD_FAILURE() << "silent abort";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "当前行是在合并情况下，不能执行您的操作");
  }
  // The second argument chooses how a refusal is reported: false raises the silent EAbort, where
  // the checked read above raised an exception with a message.
  EXPECT_THROW(vm->CheckIsDataRow(1, false), EAbort);
  // Text reads skip the guard, so merged rows can still be read this way.
  EXPECT_EQ(vm->GetColStrValue("Spmc", 1), "商品1");
  vm->SetHeBingBasicType(btNo);
}

TEST_F(VmCellsTest, WithoutATickColumnNothingIsTicked) {
  OpenSmall(3, false);
  EXPECT_EQ(vm->SelectCol(), nullptr);
  EXPECT_FALSE(vm->UseDefaultSelectEvent());
  // Both ways of ticking must do nothing when there is no column to hold the tick, and the row
  // still reads as not selected.
  vm->SetRowSelected(0, true);
  vm->SelectOneRow(0);
  EXPECT_FALSE(vm->RowSelected(0));
}

TEST_F(VmCellsTest, TheTickColumnFlipsByCallMouseAndKeysAndAsksTheForm) {
  OpenSmall();
  ASSERT_NE(vm->SelectCol(), nullptr);
  EXPECT_EQ(vm->SelectCol()->GetFieldName(), "SelectedCol");
  // The width follows the caption as measured on the grid's own canvas plus 10 pixels, so the test
  // does not depend on a particular font.
  EXPECT_EQ(vm->SelectCol()->Width(), vm->Canvas()->TextWidth("选择") + 10);
  EXPECT_TRUE(vm->UseDefaultSelectEvent());
  // SelectOneRow flips the state, so calling it twice brings the row back. The tick is plain cell
  // text: "√" when on and empty when off.
  vm->SelectOneRow(0);
  EXPECT_TRUE(vm->RowSelected(0));
  EXPECT_EQ(vm->GetColStrValue("SelectedCol", 0), "√");
  vm->SelectOneRow(0);
  EXPECT_FALSE(vm->RowSelected(0));
  EXPECT_EQ(vm->GetColStrValue("SelectedCol", 0), "");
  // The form may refuse a change.
  struct Sink {
    std::vector<std::pair<Integer, bool>> asked;
    bool allow = false;
    // The handler gets the row and the state it would change to, and answers through can.
    void Ask(TObject*, Integer row, bool selecting, bool& can) {
      asked.push_back({row, selecting});
      can = allow;
    }
  } sink;
  vm->OnChangeSelectStatus = TChangeSelectStatusEvent(&sink, &Sink::Ask);
  vm->SelectOneRow(1);
  EXPECT_FALSE(vm->RowSelected(1));
  sink.allow = true;
  // Row -1 means the current row, so row 1 has to be made current first.
  vm->SetSelectedRowIndex(1);
  vm->SelectOneRow(-1);
  EXPECT_TRUE(vm->RowSelected(1));
  // Both questions are {1, true}: the refusal left row 1 unticked, so the second call asks again
  // to select it and not to clear it.
  EXPECT_EQ(sink.asked, (std::vector<std::pair<Integer, bool>>{{1, true}, {1, true}}));
  // The sink is a local while the grid belongs to the fixture, so the handler is taken off before
  // the sink goes away. The key and mouse changes below then go through unasked.
  vm->OnChangeSelectStatus = TChangeSelectStatusEvent();
  // Double click, space and Enter on the current row.
  vm->SetFocus();
  const TRect cell = CellRectOf(Column("Spmc"), 2);
  // The double click lands on the product cell, not on the tick column. It first makes row 2
  // current and then flips that row; space and Enter flip it again, from on to off and back to on.
  Input(kaDoubleClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(vm->GetRowIndex(), 2);
  EXPECT_TRUE(vm->RowSelected(2));
  Key(VK_SPACE);
  EXPECT_FALSE(vm->RowSelected(2));
  Key(VK_RETURN);
  EXPECT_TRUE(vm->RowSelected(2));
  // Row 1 still has its tick from the call above, so flipping one row leaves the ticks of the
  // others alone.
  EXPECT_TRUE(vm->RowSelected(1));
  EXPECT_FALSE(vm->RowSelected(0));
}

TEST_F(VmCellsTest, ATypeidCellWithoutValueComesFromTheRowsRecord) {
  // Record 7 in the cache carries the typeid that the first row below is missing.
  cache->Add(btPtype, 7, "0000100007", {{flPFullName, "阿莫西林"}});
  vm->AddField(flPTypeid, "", "", 0, true);
  vm->AddField(flPRec, "", "", 0, true);
  vm->InitGridData();
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
  ds->FieldDefs().Add("PRec", TFieldType::ftInteger, 0);
  ds->CreateDataSet();
  // The three rows cover the choice: a null typeid with record 7 is filled from the cache, a
  // typeid of its own wins over the record, and a row with neither stays null.
  ds->AppendRecord({Variant::Null(), Variant(7)});
  ds->AppendRecord({Variant("0000100001"), Variant(7)});
  ds->AppendRecord({Variant::Null(), Variant::Null()});
  data = std::move(ds);
  vm->SetDataSet(data.get());
  TgaColumn* typeId = vm->TypeidColumn(btPtype);
  ASSERT_NE(typeId, nullptr);
  EXPECT_EQ(VariantToStr(vm->GetCellValue(typeId, 0)), "0000100007");
  EXPECT_EQ(VariantToStr(vm->GetCellValue(typeId, 1)), "0000100001");
  EXPECT_TRUE(vm->GetCellValue(typeId, 2).IsNull());
}

namespace {

// Records the colours each cell of "Spmc" ends its drawing with.
class TColourProbe : public TVmRkBandGrid {
 public:
  using TVmRkBandGrid::TVmRkBandGrid;
  // The inherited drawing runs first, so the canvas then holds the colours the cell ended up with.
  void DrawColumnCell(TgaDrawColumnCellArgs* AArgs) override {
    TVmRkBandGrid::DrawColumnCell(AArgs);
    if (AArgs->Column() && AArgs->Column()->GetFieldName() == "Spmc" && AArgs->DataRow() >= 0)
      Drawn[AArgs->DataRow()] = {AArgs->Canvas()->Font()->Color(), AArgs->Canvas()->Brush()->Color()};
  }
  // Keyed by data row, so a repeated paint overwrites the earlier colours of the same row.
  std::map<Integer, std::pair<TColor, TColor>> Drawn;
};

}  // namespace

TEST_F(VmGridTest, ColourColumnsColourTheRowAndBadValuesKeepTheGridsColours) {
  // One row drawn by a grid with a text-colour and a background column.
  auto draw = [this](const char* AFontField, const Variant& AFont, TFieldType AFontType, const Variant& ABack,
                     TFieldType ABackType) {
    TColourProbe* probe = Create<TColourProbe>(form.get());
    probe->SetParent(form.get());
    probe->SetBounds(0, 0, 600, 200);
    probe->SetBasicRecordAll_C(table.get());
    probe->AddField(flNMemo, "Spmc", "Spmc", 80, true, "商品名称");
    // Both colour columns are declared invisible: they steer the drawing of the row without taking
    // up space in the grid.
    probe->AddField(flNMemo, AFontField, AFontField, 40, false, "");
    probe->AddField(flNMemo, "BackColor", "BackColor", 40, false, "");
    probe->InitGridData();
    EXPECT_TRUE(probe->HasColorCol());
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("Spmc", TFieldType::ftString, 20);
    // A string field needs a length, here 8, while the other types used take 0.
    ds->FieldDefs().Add(AFontField, AFontType, AFontType == TFieldType::ftString ? 8 : 0);
    ds->FieldDefs().Add("BackColor", ABackType, 0);
    ds->CreateDataSet();
    ds->AppendRecord({Variant("a"), AFont, ABack});
    probe->SetDataSet(ds.get());
    form->Show();
    Process();
    probe->Repaint();
    std::pair<TColor, TColor> drawn{};
    EXPECT_EQ(probe->Drawn.count(0), 1u);
    if (probe->Drawn.count(0)) drawn = probe->Drawn[0];
    // The dataset is a local of this lambda, so it is unbound before it is destroyed. Freeing the
    // probe keeps it from painting along with the next case's grid.
    probe->SetDataSet(nullptr);
    probe->Free();
    return drawn;
  };
  using enum TFieldType;
  // Null in both colour fields gives the grid's own colours, the reference for the fallback cases.
  const auto plain = draw("FontColor", Variant::Null(), ftInteger, Variant::Null(), ftInteger);
  // If the plain colours equalled the wanted ones, the first case would pass even with the colour
  // columns ignored.
  ASSERT_NE(plain.first, TColor(0x0000FF));
  ASSERT_NE(plain.second, TColor(0x00FF00));
  struct Case {
    const char* what;
    const char* fontField;
    Variant font;
    TFieldType fontType;
    Variant back;
    TFieldType backType;
    TColor wantFont, wantBack;
  };
  // The two colours are decided separately: in the second case the text colour applies while -1
  // leaves the background plain. Text and the fraction 2.5 are not colours either and also fall
  // back.
  for (const Case& c : {
           Case{"both", "FontColor", Variant(0x0000FF), ftInteger, Variant(0x00FF00), ftInteger, TColor(0x0000FF),
                TColor(0x00FF00)},
           Case{"Color names the text column", "Color", Variant(0xFF0000), ftInteger, Variant(-1), ftInteger,
                TColor(0xFF0000), plain.second},
           Case{"minus one", "FontColor", Variant(-1), ftInteger, Variant(-1), ftInteger, plain.first, plain.second},
           Case{"not an integer", "FontColor", Variant("红"), ftString, Variant(2.5), ftFloat, plain.first,
                plain.second},
       }) {
    SCOPED_TRACE(c.what);
    const auto drawn = draw(c.fontField, c.font, c.fontType, c.back, c.backType);
    EXPECT_EQ(drawn.first, c.wantFont);
    EXPECT_EQ(drawn.second, c.wantBack);
  }
}

TEST_F(VmGridTest, CtrlFLocatesCtrlLFiltersAndTheOptionsSwitchThemOff) {
  Open(9001, 6);
  vm->SetFocus();
  vm->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Spmc")));
  Process();
  constexpr uint32_t ctrl = 2;
  {
    // The driver closes the two dialogs as they open; nothing pending afterwards means that both
    // shortcuts opened theirs.
    TModalDriver driver;
    driver.Expect("TfmGridLocate", {TDriverStep::Close()});
    driver.Expect("TfmFilterControlDlg", {TDriverStep::Close()});
    Key('F', ctrl);
    Key('L', ctrl);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  struct Case {
    const char* what;
    TMenuOption off;
    uint32_t key;
  };
  for (const Case& c : {Case{"no filter", TMenuOption::moFilter, 'L'}, Case{"no locate", TMenuOption::moLocate, 'F'}}) {
    SCOPED_TRACE(c.what);
    // The options are saved and put back, so the second case switches off the locate command
    // alone.
    const TMenuOptions kept = vm->MenuOptions();
    vm->SetMenuOptions(kept - TMenuOptions{c.off});
    TModalDriver driver;
    Key(c.key, ctrl);
    EXPECT_EQ(driver.Pending(), 0u);
    vm->SetMenuOptions(kept);
  }
  // Plain letters are no shortcut.
  TModalDriver driver;
  Key('F');
  Key('L');
}

TEST_F(VmGridTest, HidingFullNamesTakesThemOutOfTheCatalogueUntilTheNextStart) {
  // These point at the table's own entries, so a change made by building the grid shows up in
  // them.
  TBasicFieldType* product = table->FieldsArray(flPFullName);
  TBasicFieldType* unit = table->FieldsArray(flBFullName);
  ASSERT_TRUE(product && unit);
  // Hiding, showing and hiding again proves that the names come back and can be taken out once
  // more. Each round changes the flag first and then declares and builds the grid anew.
  for (bool hide : {true, false, true}) {
    SCOPED_TRACE(hide);
    vm->SethideFullName(hide);
    vm->ClearAllField();
    vm->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
    vm->InitGridData();
    EXPECT_EQ(product->UserVisible, !hide);
    EXPECT_EQ(unit->UserVisible, !hide);
  }
}

// The form's show hook reaches the dialogs the grid opens itself: the
// locate and filter dialogs the keys open are handed to it before they
// show.
TEST_F(VmGridTest, TheFormsShowHookReachesTheLocateAndFilterDialogs) {
  Open(9001, 6);
  struct TShown {
    std::vector<String> Forms;
    void Shown(TObject* Sender) {
      // Senders that are not forms are skipped, so the list holds the class names of the shown
      // forms in order of appearance.
      if (auto* f = dynamic_cast<TCustomForm*>(Sender)) Forms.push_back(f->ClassName());
    }
  } shown;
  vm->SetOnRKFormShow(TNotifyEvent(&shown, &TShown::Shown));
  EXPECT_TRUE(vm->OnRKFormShow());
  vm->SetFocus();
  vm->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Spmc")));
  Process();
  constexpr uint32_t ctrl = 2;
  {
    TModalDriver driver;
    driver.Expect("TfmGridLocate", {TDriverStep::Close()});
    driver.Expect("TfmFilterControlDlg", {TDriverStep::Close()});
    Key('F', ctrl);
    Key('L', ctrl);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(shown.Forms, (std::vector<String>{"TfmGridLocate", "TfmFilterControlDlg"}));
  // Taken away, the dialogs show as designed.
  vm->SetOnRKFormShow(TNotifyEvent());
  {
    TModalDriver driver;
    driver.Expect("TfmGridLocate", {TDriverStep::Close()});
    Key('F', ctrl);
  }
  // The locate dialog opened a second time, yet the count stays at the two forms recorded while
  // the hook was set.
  EXPECT_EQ(shown.Forms.size(), 2u);
}

// The product grid keeps frozen columns over a new binding; the plain
// business grid releases them unless told to keep them.
TEST_F(VmGridTest, TheProductGridKeepsFrozenColumnsOverANewBinding) {
  EXPECT_TRUE(vm->CanLockSave());
  Open(9001, 4);
  vm->SetFixedColumnBoundary(Column("Spmc"));
  const Integer fixed = vm->GetFixedCols();
  // Without a frozen column the comparisons below would hold trivially as 0 equals 0.
  ASSERT_GT(fixed, 0);
  TOwned<TClientDataSet> other = MakeLineData(2);
  vm->SetDataSet(other.get());
  Process();
  EXPECT_EQ(vm->GetFixedCols(), fixed);
  // The second dataset dies with this test, before the fixture's grid, so the grid is bound back
  // to the fixture's data. That is a further new binding, and it must keep the frozen columns too.
  vm->SetDataSet(data.get());
  Process();
  EXPECT_EQ(vm->GetFixedCols(), fixed);
}

TEST_F(BandGridTest, ANewBindingReleasesFrozenColumnsUnlessTheGridKeepsThem) {
  EXPECT_FALSE(grid->CanLockSave());
  Open(9001, 4);
  grid->SetFixedColumnBoundary(Column("Spmc"));
  ASSERT_GT(grid->GetFixedCols(), 0);
  TOwned<TClientDataSet> other = MakeLineData(2);
  grid->SetDataSet(other.get());
  Process();
  EXPECT_EQ(grid->GetFixedCols(), 0);
  EXPECT_EQ(grid->GetDataRowCount(), 2);
  // Unbinding releases them too.
  grid->SetFixedColumnBoundary(Column("Spmc"));
  ASSERT_GT(grid->GetFixedCols(), 0);
  grid->SetDataSet(nullptr);
  Process();
  EXPECT_EQ(grid->GetFixedCols(), 0);
  // With the switch on, the plain grid behaves like the product grid: the same change of dataset
  // now leaves the frozen count as it was.
  grid->SetCanLockSave(true);
  grid->SetDataSet(data.get());
  grid->SetFixedColumnBoundary(Column("Spmc"));
  const Integer fixed = grid->GetFixedCols();
  grid->SetDataSet(other.get());
  Process();
  EXPECT_EQ(grid->GetFixedCols(), fixed);
  grid->SetDataSet(data.get());
  Process();
}

// Building the grid brings its top panel to the grid's visibility.
TEST_F(BandGridTest, TheTopPanelTakesTheGridsVisibilityWhenTheGridIsBuilt) {
  TPanel* panel = Create<TPanel>(form.get());
  panel->SetParent(form.get());
  grid->SetVisible(false);
  grid->SetTopPanel(panel);
  // Attaching the panel to a hidden grid changes nothing yet; it is InitGridData that hides it.
  ASSERT_TRUE(panel->Visible());
  grid->SetMoudleno(9001);
  DeclareLineGrid(grid);
  grid->InitGridData();
  EXPECT_FALSE(panel->Visible());
  // The panel is detached while the grid is shown again, so that change cannot reach it through
  // the grid.
  grid->SetTopPanel(nullptr);
  grid->SetVisible(true);
  grid->SetTopPanel(panel);
  grid->InitGridData();
  EXPECT_TRUE(panel->Visible());
}
