// Cell access with result codes, clearing a row, sorting and the row
// helpers of the business grid.
#include "bizgrid/tests/BandGridFixture.h"

using enum TFieldsList;
using enum TBasicType;

// A code and a text come back together: 0 with the cell's text on success, a negative code with an
// empty string on failure.
TEST_F(BandGridTest, CellTextByCaptionAnswersWithACode) {
  Open(0, 3);
  // Added to the model after the grid was opened, so the caption is known but has no grid column.
  // That is what separates code -2 from -1, an unknown or empty caption.
  grid->ColumnConfig()->AddField(flNMemo, "NoColumn", "NoColumn", "", 60, true, false);
  struct Case {
    const char* caption;
    Integer row;
    Integer ret;
    const char* text;
  };
  for (const Case& c : {Case{"Spmc", 1, 0, "商品1"}, Case{"nothing", 0, -1, ""}, Case{"", 0, -1, ""},
                        Case{"NoColumn", 0, -2, ""}, Case{"Spmc", 99, -3, ""}}) {
    SCOPED_TRACE(String(c.caption) + " " + IntToStr(c.row));
    // 7 is not among the expected codes, so a call that leaves ret untouched fails the comparison
    // below.
    Integer ret = 7;
    EXPECT_EQ(grid->GetCellText(c.caption, c.row, ret), c.text);
    EXPECT_EQ(ret, c.ret);
  }
}

TEST_F(BandGridTest, WritingByFieldNameAnswersWithACodeAndWritesNothingOnFailure) {
  Open(0, 3);
  struct Case {
    const char* name;
    Integer row;
    bool ok;
    Integer ret;
  };
  // With three rows the valid indexes are 0 to 2, so 3 is the first one past the end. "SPMC"
  // succeeds, as field names match in either letter case. An unknown name gives -1 and a bad row
  // gives -2.
  for (const Case& c : {Case{"Spmc", 1, true, 0}, Case{"SPMC", 2, true, 0}, Case{"nothing", 0, false, -1},
                        Case{"Spmc", -1, false, -2}, Case{"Spmc", 3, false, -2}, Case{"Spmc", 50, false, -2}}) {
    SCOPED_TRACE(String(c.name) + " " + IntToStr(c.row));
    Integer ret = 7;
    EXPECT_EQ(grid->SetCellValueByDBName(c.name, c.row, Variant("改"), ret), c.ok);
    EXPECT_EQ(ret, c.ret);
  }
  // Row 0 was named just in the failing "nothing" case and keeps its text. The count of 3 shows
  // that writing at 3 or 50 appended no row.
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("Spmc"), 0)), "商品0");
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("Spmc"), 1)), "改");
  EXPECT_EQ(grid->GetDataRowCount(), 3);
  EXPECT_EQ(grid->FindColumnByField("__ROWNO"), grid->RowNoColumn());
  EXPECT_EQ(grid->FindColumnByField("spmc"), Column("Spmc"));
}

TEST_F(BandGridTest, ClearingARowZeroesMoneyAndEmptiesTheRest) {
  Open(0, 3);
  // The number fields hsJe and Sl become 0.0, while billid and Spmc become null. A null billid
  // still reads as 0 through GetCellValueEmpty, so the two readers must be kept apart.
  grid->ClearOneRow(1);
  EXPECT_EQ(grid->GetCellValue(Column("hsJe"), 1).AsDouble(), 0.0);
  EXPECT_EQ(grid->GetCellValue(Column("Sl"), 1).AsDouble(), 0.0);
  EXPECT_TRUE(grid->GetCellValue(Column("billid"), 1).IsNull());
  EXPECT_TRUE(grid->GetCellValue(Column("Spmc"), 1).IsNull());
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("Spmc"), 0)), "商品0");
  // Empty cells read with a typed default.
  EXPECT_EQ(grid->GetCellValueEmpty(Column("billid"), 1).AsInteger(), 0);
  EXPECT_EQ(VariantToStr(grid->GetCellValueEmpty(Column("Spmc"), 1)), "");
  EXPECT_EQ(VariantToStr(grid->GetCellValueEmpty(Column("Spmc"), 0)), "商品0");
}

// A row that is not there is no row to clear: a bound grid grows no rows
// past its records, and nothing is written anywhere.
TEST_F(BandGridTest, ClearingARowPastTheEndIsARangeErrorAndWritesNothing) {
  Open(0, 3);
  // The first index past the end, one far past it and one below zero take the same path.
  for (Integer row : {3, 10, -1}) {
    SCOPED_TRACE(row);
    try {
      grid->ClearOneRow(row);
      // Reached just when ClearOneRow returns normally. The explicit try block is there so that
      // the message text can be compared too.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "行索引超出范围");
    }
    Process();
    EXPECT_EQ(grid->GetDataRowCount(), 3);
    EXPECT_EQ(data->RecordCount(), 3);
    for (Integer r = 0; r < 3; ++r)
      EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("Spmc"), r)), "商品" + IntToStr(r));
  }
}

TEST_F(BandGridTest, SortingRemembersTheColumnUntilOrderNone) {
  Open(0, 4);
  Integer sorted = 0;
  struct Sink {
    Integer* n;
    void Sorted(TObject*) { ++*n; }
  } sink{&sorted};
  // The sink holds a pointer to the local counter, so both must stay alive while the grid can fire
  // the event.
  grid->OnAfterSort = TNotifyEvent(&sink, &Sink::Sorted);
  grid->SortByColumn(Column("Sl"), TvqDataSortOrder::soDescending, true);
  EXPECT_EQ(grid->PreSortColumn(), Column("Sl"));
  EXPECT_EQ(grid->GetCellValue(Column("Sl"), 0).AsDouble(), 4.0);
  // soNone forgets the remembered column even though another column, gx, is passed. The event
  // fires for this call as well, which makes the count 2.
  grid->SortByColumn(Column("gx"), TvqDataSortOrder::soNone, true);
  EXPECT_EQ(grid->PreSortColumn(), nullptr);
  EXPECT_EQ(sorted, 2);
}

TEST_F(BandGridTest, AllTypeidsOfARowAndTheKindsOfTheGrid) {
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  grid->InitGridData();
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Spmc", TFieldType::ftString, 20);
  ds->CreateDataSet();
  ds->AppendRecord({Variant("0000100001"), Variant("a")});
  grid->SetDataSet(ds.get());
  // The result is a comma-separated list of fixed slots. The product's id fills the third one and
  // a kind without a column leaves a blank.
  EXPECT_EQ(grid->GetAllTypeID(0), " , ,0000100001, , , , , , , , , , , , ");
  EXPECT_EQ(grid->GetAllBasicTypesInGrid(), TBasicTypes{btPtype});
  // ds is local while the grid belongs to the fixture, so the grid must let go of the dataset
  // before it is destroyed.
  grid->SetDataSet(nullptr);
}

TEST_F(BandGridTest, RowHeightsCanBeAnsweredByTheForm) {
  Open(0, 3);
  struct Sink {
    void Height(TObject*, Integer row, Integer& h, bool&) {
      // h is written for row 1 alone. For row 0 the handler leaves it as it came, and the grid
      // answers with its default height.
      if (row == 1) h = 40;
    }
  } sink;
  grid->OnGetRowsHeight = TGetIntValueEvent(&sink, &Sink::Height);
  EXPECT_EQ(grid->GetRowsHeight(0), grid->DefaultRowHeight());
  EXPECT_EQ(grid->GetRowsHeight(1), 40);
}
