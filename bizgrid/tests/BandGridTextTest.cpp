// Display texts, row accessors and drill-down of the business grid: names
// from the master-data cache by typeid or rec, number formats, the footer,
// "小计" rows, row numbers, and walking a class tree by Enter and double
// click.
#include "bizgrid/tests/BandGridFixture.h"

#include "foundation/rkTypeDefine.h"
#include "platform/sys/Messages.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// A product grid: typeid, rec, full name, user code and a few free columns.
class BandGridText : public BandGridTest {
 protected:
  // The cache holds a two-level tree in which each level adds five characters to the typeid: class
  // "00001" has the children "0000100001" and "0000100002". The son count, 2 or 0, separates
  // classes from leaves, and the number before the typeid is the rec.
  void SetUp() override {
    BandGridTest::SetUp();
    cache->Add(btPtype, 1, "00001", {{flPFullName, "西药"}, {flPUserCode, "XY"}, {flPSonnum, "2"}});
    cache->Add(btPtype, 2, "0000100001", {{flPFullName, "阿莫西林"}, {flPUserCode, "A01"}, {flPSonnum, "0"}});
    cache->Add(btPtype, 3, "0000100002", {{flPFullName, "布洛芬"}, {flPUserCode, "B02"}, {flPSonnum, "0"}});
    cache->Add(btCSType, 5, "00005", {{flCSFullName, "华北制药"}});
    // With the connection on, declaring the product typeid would bring manufacturer columns along.
    // It has to be off before Declare runs.
    grid->SetUseConnectPtypeAndCsType(false);
  }
  void Declare() {
    // Master-data fields take their names from the catalogue, hence the empty strings. The free
    // columns further down pass their own caption, field name, width and title.
    grid->AddField(flPTypeid, "", "", 0, true);
    grid->AddField(flPFullName, "", "", 0, true);
    grid->AddField(flPUserCode, "", "", 0, true);
    grid->AddField(flNMemo, "Memo", "Memo", 80, true, "备注");
    grid->AddField(flNQty, "Qty", "Qty", 80, true, "数量");
    grid->AddField(flNTotal, "Total", "Total", 80, true, "金额");
    grid->AddField(flNTaxRate, "Rate", "Rate", 80, true, "税率");
    grid->AddField(flNInt, "Num", "Num", 80, true, "整数");
    grid->AddField(flNDate, "Day", "Day", 80, true, "日期");
    grid->AddField(flSelfAddtion, "Extra", "Extra", 80, true, "附加");
    grid->InitGridData();
  }
  struct TRow {
    // These two are variants so that a row can leave either one null and be identified by the
    // other, or by neither.
    Variant typeid_, rec;
    const char* memo;
    double qty, total;
    Integer num;
    const char* day;
    const char* extra;
  };
  void Bind(const std::vector<TRow>& ARows) {
    rows = MakeOwned<TClientDataSet>(nullptr);
    rows->FieldDefs().Add("PTypeId", TFieldType::ftString, 30);
    rows->FieldDefs().Add("PRec", TFieldType::ftInteger, 0);
    rows->FieldDefs().Add("Memo", TFieldType::ftString, 30);
    rows->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
    rows->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
    rows->FieldDefs().Add("Rate", TFieldType::ftFloat, 0);
    rows->FieldDefs().Add("Num", TFieldType::ftInteger, 0);
    rows->FieldDefs().Add("Day", TFieldType::ftString, 10);
    rows->FieldDefs().Add("Extra", TFieldType::ftString, 10);
    rows->CreateDataSet();
    // The values follow the order of the field definitions above. The tax rate is not part of
    // TRow: each row gets 13, placed between Total and Num.
    for (const TRow& r : ARows)
      rows->AppendRecord({r.typeid_, r.rec, Variant(r.memo), Variant(r.qty), Variant(r.total), Variant(13.0),
                          Variant(r.num), Variant(r.day), Variant(r.extra)});
    grid->SetDataSet(rows.get());
    form->Show();
    Process();
  }
  String Text(TFieldsList AField, Integer ARow) { return grid->GetCellText(grid->StdColumn(AField), ARow); }
  String Text(const char* AName, Integer ARow) { return grid->GetCellText(Column(AName), ARow); }
  void TearDown() override {
    // The grid lets go of the dataset before it is freed, and the base class cleans up last. The
    // null check covers a setup that failed before there was a grid.
    if (grid) grid->SetDataSet(nullptr);
    rows.reset();
    BandGridTest::TearDown();
  }

  TOwned<TClientDataSet> rows;
};

const Variant Null = Variant::Null();

}  // namespace

TEST_F(BandGridText, MasterDataNamesComeFromTheCacheByTypeidOrRec) {
  Declare();
  Bind({{Variant("0000100001"), Null, "", 1, 10.5, 1, "", ""},
        {Null, Variant(3), "", 2, 21, 2, "", ""},
        {Variant("0000199999"), Null, "", 3, 31.5, 3, "", ""},
        {Null, Null, "", 0, 0, 0, "", ""}});
  struct Case {
    Integer row;
    const char* name;
    const char* code;
  };
  // Row 0 is found by typeid and row 1 by rec 3. Row 2 has a typeid the cache does not know and
  // shows nothing, not the raw id; row 3 has neither key.
  for (const Case& c : {Case{0, "阿莫西林", "A01"}, Case{1, "布洛芬", "B02"}, Case{2, "", ""}, Case{3, "", ""}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Text(flPFullName, c.row), c.name);
    EXPECT_EQ(Text(flPUserCode, c.row), c.code);
  }
  EXPECT_EQ(grid->TypeId(btPtype, 0), "0000100001");
  EXPECT_EQ(grid->TypeId(btPtype, 1), "0000100002");  // from the rec by the cache
  EXPECT_EQ(grid->Rec(btPtype, 0), 2);                // from the typeid by the cache
  EXPECT_EQ(grid->Rec(btPtype, 1), 3);
  // The parent is the typeid without its last five characters: "0000100001" gives "00001".
  EXPECT_EQ(grid->ParId(btPtype, 0), "00001");
  EXPECT_EQ(grid->TypeId(btBtype, 0), "");  // no column of that kind
  EXPECT_EQ(grid->Rec(btBtype, 0), 0);
  EXPECT_EQ(grid->TypeId(btPtype, 99), "");  // no such row
  // The footer of a master-data column is always empty.
  EXPECT_EQ(grid->StdColumn(flPFullName)->GetFooterValue(), "");
}

TEST_F(BandGridText, FreeColumnTextsAndTheFooter) {
  TOwned<TSelectAlignmentClass> choices = MakeOwned<TSelectAlignmentClass>(nullptr);
  Declare();
  // With a choice list attached, the column shows the name of the choice in place of its number: 1
  // reads "右对齐" and 2 reads "居中".
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Num"))->SelectData = choices.get();
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Total"))->DisplayFormat =
      TDisplayFormat::dfAccount;
  struct Sink {
    // The handler gets the text by reference and may replace it whole. It also applies to an empty
    // memo, so row 1 reads "[]1".
    void Status(TgaColumn*, String& t, Integer r) { t = "[" + t + "]" + IntToStr(r); }
    void Date(TgaColumn*, String& t, Integer) { t += "日"; }
  } sink;
  grid->OnGetStatusText = TGetColumnTextEvent(&sink, &Sink::Status);
  grid->OnGetDateText = TGetColumnTextEvent(&sink, &Sink::Date);
  Bind({{Variant("0000100001"), Null, "甲", 1.5, 1234.5, 1, "2026-01-02", "x"},
        {Variant("0000100002"), Null, "", 2.25, 10, 2, "", ""}});
  struct Case {
    const char* column;
    Integer row;
    const char* text;
  };
  // The date handler's "日" does not appear for the empty date of row 1, unlike the status text,
  // which is decorated even when empty.
  for (const Case& c : {Case{"Memo", 0, "[甲]0"}, Case{"Memo", 1, "[]1"}, Case{"Qty", 0, "1.5"},
                        Case{"Qty", 1, "2.25"}, Case{"Total", 0, "1,234.50"}, Case{"Rate", 0, "13"},
                        Case{"Num", 0, "右对齐"}, Case{"Num", 1, "居中"}, Case{"Day", 0, "2026-01-02日"},
                        Case{"Day", 1, ""}, Case{"Extra", 0, "x"}}) {
    SCOPED_TRACE(String(c.column) + " " + IntToStr(c.row));
    EXPECT_EQ(Text(c.column, c.row), c.text);
  }
  // The footer shows sums of the total fields only; the row numbers' one
  // reads "合计".
  EXPECT_EQ(Column("Qty")->GetFooterValue(), "3.75");
  EXPECT_EQ(Column("Total")->GetFooterValue(), "1,244.50");
  EXPECT_EQ(Column("Rate")->GetFooterValue(), "");
  EXPECT_EQ(Column("Memo")->GetFooterValue(), "");
  // Row numbers count from 1 here, and -1 asks for the footer's text.
  EXPECT_EQ(grid->GetDisplayRowNoText(-1), "合计");
  EXPECT_EQ(grid->GetDisplayRowNoText(1), "1");
}

TEST_F(BandGridText, AStatusColumnOfAnotherKindShowsItsName) {
  grid->AddField(flNMemo, "Maker", "Maker", 80, true, "厂商");
  // Naming another kind makes a free memo column read its value as a typeid of that kind. It is
  // set before InitGridData, as the column declarations are.
  grid->ColumnConfig()->Item(0)->BasicTypeOther = btCSType;
  grid->InitGridData();
  rows = MakeOwned<TClientDataSet>(nullptr);
  rows->FieldDefs().Add("Maker", TFieldType::ftString, 10);
  rows->CreateDataSet();
  rows->AppendRecord({Variant("00005")});
  rows->AppendRecord({Variant("00006")});
  grid->SetDataSet(rows.get());
  EXPECT_EQ(Text("Maker", 0), "华北制药");
  // "00006" is not in the cache, so the cell is empty and does not fall back to the id.
  EXPECT_EQ(Text("Maker", 1), "");
}

TEST_F(BandGridText, MergedRowsHideColumnsThatCannotGroup) {
  Declare();
  // The flag takes effect once rows are merged by a kind, as set on the next line. Qty then shows
  // nothing although the row holds 1.5, while the unflagged Total still shows its 1.
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Qty"))->CanNotGroup = true;
  grid->SetHeBingBasicType(btPtype);
  Bind({{Variant("0000100001"), Null, "", 1.5, 1, 1, "", ""}});
  EXPECT_EQ(Text("Qty", 0), "");
  EXPECT_EQ(Text("Total", 0), "1");
}

// "小计" is the mark grouping appends to a typeid: cut as a unit, and only
// at the end of the id.
TEST_F(BandGridText, SubtotalRowsOfAGroupingByTheKind) {
  Declare();
  grid->SetFenZhuBasicType(btPtype);
  // Read in pairs from the front, the bytes group as B0 D0, A1 BC and a lone C6, so the mark's
  // four bytes straddle two characters. A plain byte comparison of the tail would take this id for
  // a subtotal.
  const String misaligned = "\xB0\xD0\xA1\xBC\xC6";  // ends with the bytes of "小计" but not its characters
  Bind({{Variant("0000100001小计"), Null, "", 1, 1, 1, "", ""},
        {Variant("小计0000100001"), Null, "", 1, 1, 1, "", ""},
        {Variant("0000100002"), Null, "", 1, 1, 1, "", ""},
        {Variant(misaligned), Null, "", 1, 1, 1, "", ""}});
  struct Case {
    Integer row;
    const char* name;
    const char* code;
  };
  // For row 0 the mark is cut off, the name is looked up by the remaining "0000100001" and the
  // mark is added back to it. The user code stays empty on that row. Rows 1 and 3 match nothing in
  // the cache.
  for (const Case& c : {Case{0, "阿莫西林小计", ""}, Case{1, "", ""}, Case{2, "布洛芬", "B02"}, Case{3, "", ""}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Text(flPFullName, c.row), c.name);
    EXPECT_EQ(Text(flPUserCode, c.row), c.code);
  }
  // A subtotal row has no typeid.
  EXPECT_EQ(grid->TypeId(btPtype, 0), "");
  EXPECT_EQ(grid->TypeId(btPtype, 1), "");
  // The merge description names the one column that shows the group.
  grid->FBS.Index = 0;
  // FieldList is the column that displays the group and ShowField is the field it displays. The
  // user-code column therefore shows full names, and on the subtotal row the full-name column is
  // blank.
  grid->FBS.FieldList = flPUserCode;
  grid->FBS.ShowField = flPFullName;
  // Unbinding and binding again makes the grid load the same rows under the description just set.
  grid->SetDataSet(nullptr);
  grid->SetDataSet(rows.get());
  EXPECT_EQ(Text(flPUserCode, 0), "阿莫西林小计");
  EXPECT_EQ(Text(flPFullName, 0), "");
  EXPECT_EQ(Text(flPUserCode, 2), "布洛芬");
}

TEST_F(BandGridText, RowNumbersOfClassesGetAStar) {
  Declare();
  grid->SetLineNoPlusStar(true);
  Bind({{Variant("00001"), Null, "", 1, 1, 1, "", ""}, {Variant("0000100001"), Null, "", 1, 1, 1, "", ""}});
  // The number counts from 1 while Sonnum takes a row index from 0. Number 1 is row 0, a class
  // with two children, and gets the star; number 2 is a leaf.
  EXPECT_EQ(grid->GetDisplayRowNoText(1), "1*");
  EXPECT_EQ(grid->GetDisplayRowNoText(2), "2");
  EXPECT_EQ(grid->Sonnum(btPtype, 0), 2);
  EXPECT_EQ(grid->Sonnum(btPtype, 1), 0);
}

TEST_F(BandGridText, EventsAnswerForTheRowAccessors) {
  Declare();
  struct Sink {
    void Typeid(TObject*, Integer r, String& t, bool& h) {
      t = "E" + IntToStr(r);
      // The handler writes a text for both rows but claims just row 0. For row 1 the "E1" must be
      // ignored and the dataset's typeid returned.
      h = r == 0;
    }
    void Rec(TObject*, Integer, Integer& v, bool& h) {
      v = 42;
      h = true;
    }
  } sink;
  grid->OnGetTypeid = TGetTypeidEvent(&sink, &Sink::Typeid);
  Bind({{Variant("0000100001"), Null, "", 1, 1, 1, "", ""}, {Variant("0000100002"), Null, "", 1, 1, 1, "", ""}});
  EXPECT_EQ(grid->TypeId(btPtype, 0), "E0");
  EXPECT_EQ(grid->TypeId(btPtype, 1), "0000100002");
  // This handler is attached after the binding and answers at once, without a reload. Its 42
  // overrides the rec 3 that the cache would give.
  grid->OnGetRec = TGetIntValueEvent(&sink, &Sink::Rec);
  EXPECT_EQ(grid->Rec(btPtype, 1), 42);
}

namespace {

// A form that loads a class's children when the grid asks.
class BandGridDrill : public BandGridText {
 protected:
  void SetUp() override {
    BandGridText::SetUp();
    // "00002" is a top-level class with no children, so the first level offers one row that opens
    // and one that does not.
    cache->Add(btPtype, 4, "00002", {{flPFullName, "中药"}, {flPSonnum, "0"}});
    Declare();
    grid->LoadUpDownSet()->SetUseLoadUpDown(true);
    grid->OnLoadUpDownData = TLoadUpDownDataEvent(this, &BandGridDrill::Load);
    // The first level is loaded by a direct call, then the record is cleared so that the tests see
    // the grid's own requests alone.
    Load(nullptr, "00000");
    asked.clear();
  }
  // A parent other than "00001" yields the top level, which covers both the first load and the
  // return root sent on the way up. Binding here happens inside the grid's own event, so its drill
  // state has to survive a new dataset.
  void Load(TObject*, const String& AParent) {
    asked.push_back(AParent);
    std::vector<TRow> r;
    if (AParent == "00001") {
      r = {{Variant("0000100001"), Null, "", 1, 1, 1, "", ""}, {Variant("0000100002"), Null, "", 1, 1, 1, "", ""}};
    } else {
      r = {{Variant("00001"), Null, "", 1, 1, 1, "", ""}, {Variant("00002"), Null, "", 1, 1, 1, "", ""}};
    }
    Bind(r);
  }
  std::vector<String> asked;
};

}  // namespace

TEST_F(BandGridDrill, EnterAndDoubleClickWalkDownAndTheFormGetsTheReturnRoot) {
  grid->SetFocus();
  grid->SetRowIndex(0);
  // Row 0 is "00001" with two children, so Enter opens it and the form is asked once for that
  // parent.
  Key(VK_RETURN);
  ASSERT_EQ(asked, std::vector<String>{"00001"});
  EXPECT_EQ(grid->DownTypeid(), "00001");
  EXPECT_EQ(grid->LoadUpDownSet()->DownCount(), 1);
  // A leaf does not open.
  grid->SetRowIndex(1);
  Key(VK_RETURN);
  EXPECT_EQ(asked.size(), 1u);
  // Up from the first level: the root, sent as the kind's return root.
  EXPECT_TRUE(grid->LoadUpDownData(true));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], GetBGFuncs().GetReturnRootID(btPtype));
  EXPECT_EQ(grid->DownTypeid(), "");
  EXPECT_EQ(grid->LoadUpDownSet()->DownCount(), 0);
  // Going up selects the class that was left, not merely the first row of the reloaded level.
  EXPECT_EQ(grid->TypeId(btPtype, grid->GetRowIndex()), "00001");  // the class it came from
  // Nothing is open: up does nothing.
  EXPECT_FALSE(grid->LoadUpDownData(true));
  // A double click on a class opens it.
  const TRect cell = CellRectOf(grid->StdColumn(flPFullName), 0);
  grid->SetRowIndex(0);
  Input(kaDoubleClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(asked.back(), "00001");
}

TEST_F(BandGridDrill, UpStopsAtTheTopClass) {
  grid->SetRowIndex(0);
  // False steps down and true steps up.
  ASSERT_TRUE(grid->LoadUpDownData(false));
  // The top is set to the class that is now open, so the step up is refused and the open class
  // stays as it was.
  grid->LoadUpDownSet()->SetTopID("00001");
  EXPECT_FALSE(grid->LoadUpDownData(true));
  EXPECT_EQ(grid->DownTypeid(), "00001");
}

TEST_F(BandGridDrill, AStepThatDoesNotGoOnKeepsTheFilter) {
  grid->SetRowIndex(1);  // "中药" has no children
  ComPtr<IgaFilterList> filter = grid->GetFilter();
  // Each row has a quantity of 1, so the filter hides none and the row indexes used below stay
  // valid.
  filter->AddItem(Column("Qty"), TvqFilterOperatorKind::foGreater, Variant(0), "0");
  ASSERT_EQ(filter->GetCount(), 1);
  EXPECT_FALSE(grid->LoadUpDownData(false));
  EXPECT_EQ(filter->GetCount(), 1);
  // A step that goes on clears it.
  grid->SetRowIndex(0);
  EXPECT_TRUE(grid->LoadUpDownData(false));
  // The filter is fetched again because the step has bound a new dataset, and the check should not
  // rest on the pointer held from before.
  EXPECT_EQ(grid->GetFilter()->GetCount(), 0);
}

TEST_F(BandGridDrill, SubtotalAndGroupedRowsDoNotDrill) {
  // The id is that of a class with children, so the mark alone stops the step. Bind is called
  // directly and leaves the record of requests empty for the last check.
  Bind({{Variant("00001小计"), Null, "", 1, 1, 1, "", ""}});
  grid->SetRowIndex(0);
  EXPECT_FALSE(grid->LoadUpDownData(false));
  // The second attempt adds grouping by the kind, and the form must still not be asked to load
  // anything.
  grid->SetFenZhuBasicType(btPtype);
  EXPECT_FALSE(grid->LoadUpDownData(false));
  EXPECT_TRUE(asked.empty());
}
