// The group summary's computation and result grid: totals, averages and
// counts, cross bands, result field names and column keys, the rows that
// count, and texts that must neither merge nor split groups.
#include <random>

#include "bizgrid/tests/GroupSummaryFixture.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"

namespace {

// The round trip through text is the reference: GroupTextRound has to give the very number that
// StrToFloat reads back from FloatToStr. For 123456789.123456789 fifteen digits leave
// 123456789.123457. The comparison is exact, with no tolerance, so a result one bit off fails.
TEST(GroupTextRound, EqualsTheFifteenDigitTextReadBack) {
  std::vector<long double> values{0.1L, 1.0L / 3, 2.5L, -7.125L, 123456789.123456789L, 1e-20L, 9.99999999999999949e14L,
                                  1e300L, 0.000123456789012345678L, 10.0L / 1.13L, 0.5L, 1234567890123456.5L};
  // The fixed seed repeats the same values on each run, so a failing value from the trace can be
  // reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(-1e7, 1e7);
  // Divisors run from 1 to 97, and the division is done in Extended, so most quotients carry
  // digits well past the fifteenth that must be rounded away.
  for (int i = 0; i < 20000; ++i) values.push_back(Extended(d(rng)) / Extended(1 + (i % 97)));
  // Amounts of two decimals from 0 to 19999.99. Dividing as double before widening leaves the
  // double's own error behind the fifteenth digit, and the rounding has to remove it.
  for (int i = 0; i < 2000; ++i) values.push_back(Extended(double(Integer(rng() % 2000000)) / 100.0));
  for (long double v : values) {
    SCOPED_TRACE(FloatToStr(v));
    const Extended want = StrToFloat(FloatToStr(v));
    EXPECT_EQ(GroupTextRound(v), want);
  }
}

TEST_F(GroupSummaryTest, TotalsAveragesAndCountsPerGroup) {
  // The four 甲/张 rows are neither adjacent nor of one store. They still form one group, because
  // the store is not among the group-by columns.
  Open({{"甲", "张", "北京", "1", 10},
        {"乙", "李", "北京", "5", 1},
        {"甲", "张", "上海", "2", 20},
        {"甲", "张", "北京", "3", 30},
        {"甲", "张", "北京", "4", 40.5}});
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "emp"}), Cols({"qty", "amount"}), true);
  // For 甲/张 the quantity is 1+2+3+4 = 10 over 4 rows, average 2.5, and the amount is 100.5,
  // average 25.125. With averages on, a summed field splits into "atotal" and "aavg", and "Count"
  // holds the group's row count.
  EXPECT_EQ(Records(view->CdsData(), {"unit", "emp", "qtyatotal", "qtyaavg", "amountatotal", "amountaavg", "Count"}),
            (std::vector<String>{"甲,张,10,2.5,100.5,25.125,4", "乙,李,5,5,1,1,1"}));
  // Bands per summed column, the average without a footer sum.
  TVmRkBandGrid* g = view->BandGrid;
  TgaColumn* avg = g->FindColumnByFieldName("qtyaavg");
  ASSERT_NE(avg, nullptr);
  ASSERT_NE(avg->ParentColumn(), nullptr);
  EXPECT_EQ(avg->ParentColumn()->Title()->Caption(), "数量");
  EXPECT_EQ(avg->Title()->Caption(), "平均");
  // Adding averages in a footer would mislead: 2.5 + 5 gives 7.5, while the average over all five
  // rows is 15 / 5 = 3.
  EXPECT_FALSE(avg->GetTotalColumn());
  EXPECT_TRUE(g->FindColumnByFieldName("qtyatotal")->GetTotalColumn());
  EXPECT_EQ(g->FindColumnByFieldName("qtyatotal")->Title()->Caption(), "合计");
  EXPECT_EQ(g->FindColumnByFieldName("Count")->Title()->Caption(), "记录数");

  // Totals only: one column per summed column.
  view = Summary(Cols({"unit"}), Cols({"qty"}), false);
  // Without averages the summed column keeps its plain field name, with no "atotal" suffix, and
  // shows the source caption itself.
  EXPECT_EQ(Records(view->CdsData(), {"unit", "qty"}), (std::vector<String>{"甲,10", "乙,5"}));
  EXPECT_EQ(view->BandGrid->FindColumnByFieldName("qty")->Title()->Caption(), "数量");
}

TEST_F(GroupSummaryTest, CrossValuesBecomeBandsAndEveryRowReachesItsBandAndTheTotal) {
  Open({{"甲", "张", "北京", "1", 10}, {"甲", "张", "上海", "2", 20}, {"乙", "李", "北京", "4", 40}});
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "store"}), Cols({"qty", "amount"}), false, "store");
  // Cross values stand in the order in which the rows first bring them, not sorted. The bands
  // below follow the same order, with the total last.
  EXPECT_EQ(view->GroupFilterValue(), (std::vector<String>{"北京", "上海"}));
  // 乙 has no row for 上海, so its fields in that band stay null rather than 0. The total still adds
  // up what is there: 1+2 = 3 for 甲 and 4 for 乙.
  EXPECT_EQ(Records(view->CdsData(), {"unit", "qty_北京", "amount_北京", "qty_上海", "amount_上海", "qty_gruoptotal",
                                      "amount_gruoptotal"}),
            (std::vector<String>{"甲,1,10,2,20,3,30", "乙,4,40,<null>,<null>,4,40"}));
  TVmRkBandGrid* g = view->BandGrid;
  std::vector<String> bands;
  // The column list is flat and holds bands as well as the columns under them, so a band is
  // recognised by having children.
  for (Integer i = 0; i < g->Columns()->Count(); ++i)
    if (g->Columns()->GetColumn(i)->GetChildColumnsCount() > 0) bands.push_back(g->Columns()->GetColumn(i)->Title()->Caption());
  EXPECT_EQ(bands, (std::vector<String>{"北京", "上海", "合计"}));
  EXPECT_EQ(g->FindColumnByFieldName("qty_上海")->Title()->Caption(), "数量");
  EXPECT_EQ(g->FindColumnByFieldName("qty_gruoptotal")->ParentColumn()->Title()->Caption(), "合计");
  EXPECT_EQ(view->FilterFieldNames(), "unit");
  // The cross column is no column of its own.
  EXPECT_EQ(g->FindColumnByFieldName("store"), nullptr);
}

TEST_F(GroupSummaryTest, LongAndCaseOnlyDifferentFieldNamesTakeShortNames) {
  Open({{"甲", "", "北京北京北京北京北京北京北京北京北京北京", "1", 10},
        {"甲", "", "Ab", "2", 20},
        {"甲", "", "ab", "4", 40},
        {"甲", "", "50%", "8", 80}});
  // Result fields are named after summed field and cross value. Here the first value makes too
  // long a name, "ab" differs from the earlier "Ab" only by case, and "50%" holds a special
  // character. "Ab" came first and keeps its long name.
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "store"}), Cols({"qty"}), false, "store");
  EXPECT_EQ(view->GroupFilterValue(), (std::vector<String>{"北京北京北京北京北京北京北京北京北京北京", "Ab", "ab", "50%"}));
  EXPECT_EQ(view->FieldNames(), (std::vector<String>{"qty_北京北京北京北京北京北京北京北京北京北京", "qty_ab", "qty_50%"}));
  // A short name is "_<summed column>_<cross value>", both counted from 0, so "ab", the third
  // value, gives "_0_2". FieldNames and RealFieldNames run in parallel and list just the replaced
  // names, which is why "qty_Ab" with index 1 is absent.
  EXPECT_EQ(view->RealFieldNames(), (std::vector<String>{"_0_0", "_0_2", "_0_3"}));
  EXPECT_EQ(Records(view->CdsData(), {"_0_0", "qty_Ab", "_0_2", "_0_3", "qty_gruoptotal"}),
            (std::vector<String>{"1,2,4,8,15"}));
  // Shown under their display captions, in bands titled with the values.
  for (const char* name : {"_0_0", "_0_2", "_0_3"}) {
    TgaColumn* c = view->BandGrid->FindColumnByFieldName(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Title()->Caption(), "数量");
  }
  EXPECT_EQ(view->BandGrid->FindColumnByFieldName("_0_3")->ParentColumn()->Title()->Caption(), "50%");
}

TEST_F(GroupSummaryTest, AGroupByFieldCountLeavesTheRecordCountAShortName) {
  std::vector<TSaleColumn> columns = SaleColumns();
  // Open sees that this name replaces "unit" at position 0 and writes each row's Unit text into
  // the field "Count".
  columns[0].Name = "Count";
  Open({{"甲", "张", "北京", "1", 10}, {"甲", "张", "北京", "2", 20}}, columns);
  // Built by hand because Cols looks names up in the default columns, where "Count" does not
  // occur, and would return an empty list.
  TGroupColumnList groupBy{{"Count", "单位", TFieldsList::flNMemo}};
  TOwned<TfrmrkGroupView> view = Summary(groupBy, Cols({"qty"}), true);
  EXPECT_EQ(view->CountFieldName(), "_count");
  EXPECT_EQ(Records(view->CdsData(), {"Count", "qtyatotal", "_count"}), (std::vector<String>{"甲,3,2"}));
}

// Texts that the joined key cannot tell apart, or tells apart only by
// case, stay in groups of their own and every row is counted once.
TEST_F(GroupSummaryTest, GroupsAreTheExactTextsWhateverTheJoinedKey) {
  struct Case {
    const char* What;
    std::vector<TSaleRow> Rows;
    std::vector<String> Want;  // unit,emp,qty
  };
  // The two texts differ in their last character alone, so a key cut off anywhere before it would
  // merge them.
  const String longA = String(300, 'a');
  const String longB = String(299, 'a') + "b";
  // In the first case "a|b" with "c" and "a" with "b|c" both join to "|a|b|c", yet the groups must
  // stay apart with 1+4 = 5 and 2. In the last case the text "abc" and the empty cell add nothing,
  // so 0+3+0 gives 3 in a single group.
  const std::vector<Case> cases{
      {"bar inside texts", {{"a|b", "c", "", "1"}, {"a", "b|c", "", "2"}, {"a|b", "c", "", "4"}},
       {"a,b|c,2", "a|b,c,5"}},
      {"case only", {{"ab", "x", "", "1"}, {"AB", "x", "", "2"}, {"ab", "x", "", "4"}, {"Ab", "x", "", "8"}},
       {"AB,x,2", "Ab,x,8", "ab,x,5"}},
      {"300 bytes", {{longA, "x", "", "1"}, {longB, "x", "", "2"}, {longA, "x", "", "4"}},
       {longA + ",x,5", longB + ",x,2"}},
      {"equal signs", {{"a=b", "c", "", "1"}, {"a", "=b", "", "2"}}, {"a=b,c,1", "a,=b,2"}},
      {"text in a number column", {{"a", "x", "", "abc"}, {"a", "x", "", "3"}, {"a", "x", "", ""}}, {"a,x,3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The last argument makes "qty" a string field, since a float field could not hold the text
    // "abc".
    Open(c.Rows, SaleColumns(), true);
    // The view lives for one pass of the loop, so it is gone before the next Open replaces the
    // source dataset.
    TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "emp"}), Cols({"qty"}), false);
    EXPECT_EQ(Records(view->CdsData(), {"unit", "emp", "qty"}), c.Want);
  }
}

TEST_F(GroupSummaryTest, CrossValuesAreToldApartExactlyAndTheEmptyValueIsOne) {
  Open({{"甲", "", "ab", "1"}, {"甲", "", "AB", "2"}, {"甲", "", "", "4"}, {"甲", "", "ab", "8"}, {"甲", "", "x=y", "16"}});
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "store"}), Cols({"qty"}), false, "store");
  EXPECT_EQ(view->GroupFilterValue(), (std::vector<String>{"ab", "AB", "", "x=y"}));
  // "ab" collects 1+8 = 9, "AB" moves to "_0_1" because "qty_AB" equals "qty_ab" but for case, and
  // the empty value gives the bare name "qty_". The total is 9+2+4+16 = 31.
  EXPECT_EQ(Records(view->CdsData(), {"qty_ab", "_0_1", "qty_", "qty_x=y", "qty_gruoptotal"}),
            (std::vector<String>{"9,2,4,16,31"}));
  TgaColumn* empty = view->BandGrid->FindColumnByFieldName("qty_");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ParentColumn()->Title()->Caption(), "");
}

// Keys the column model refuses (special characters, taken captions, a
// cross value "合计", two summed columns of one caption) give way to field
// names; every column is declared and titled with its own text.
TEST_F(GroupSummaryTest, RefusedCaptionsGiveWayToFieldNames) {
  std::vector<TSaleColumn> columns = SaleColumns();
  columns[3].Title = "金额";  // qty titled like amount
  Open({{"甲", "", "合计", "1", 10}, {"甲", "", "50%", "2", 20}, {"甲", "", "", "4", 40}}, columns);
  // Written out because Cols would supply the default caption 数量 for the quantity; here both sums
  // have to share one caption.
  TGroupColumnList sums{{"qty", "金额", TFieldsList::flNQty}, {"amount", "金额", TFieldsList::flNTotal}};
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "store"}), sums, false, "store");
  TVmRkBandGrid* g = view->BandGrid;
  std::vector<String> bands;
  Integer numberColumns = 0;
  for (Integer i = 0; i < g->Columns()->Count(); ++i) {
    TgaColumn* c = g->Columns()->GetColumn(i);
    if (c->GetChildColumnsCount() > 0) bands.push_back(c->Title()->Caption());
    else if (c->ParentColumn()) {
      // This counts columns inside a band only. The group-by column has neither children nor a
      // parent and falls through both branches.
      ++numberColumns;
      EXPECT_EQ(c->Title()->Caption(), "金额");
    }
  }
  // The first 合计 is the cross value from the data and the last one is the total band. Both keep
  // their title although they share it.
  EXPECT_EQ(bands, (std::vector<String>{"合计", "50%", "", "合计"}));
  // Four bands, three values and the total, with two summed columns each.
  EXPECT_EQ(numberColumns, 8);
  EXPECT_EQ(Records(view->CdsData(), {"qty_合计", "amount_合计", "_0_1", "_1_1", "qty_gruoptotal", "amount_gruoptotal"}),
            (std::vector<String>{"1,10,2,20,7,70"}));
  // The quantity keeps its catalogue field.
  EXPECT_EQ(g->ColumnConfig()->GridFieldTypeByColumn(static_cast<TvqCustomStdColumn*>(g->FindColumnByFieldName("qty_合计"))).FieldsList,
            TFieldsList::flNQty);
}

TEST_F(GroupSummaryTest, MoreThanTwoThousandColumnsAreRefusedWithTheirMessage) {
  std::vector<TSaleRow> rows;
  for (Integer i = 0; i < 1000; ++i) rows.push_back({"甲", "", "s" + IntToStr(i), "1"});
  Open(rows);
  // 1000 values and the total, each a band over one column: 2002 columns
  // with the group-by column.
  EXPECT_THROW(Summary(Cols({"unit", "store"}), Cols({"qty"}), false, "store"), EAbort);
  // EAbort is by convention a silent exception, so the message box is the only notice a user gets.
  // It is recorded here, and exactly one is expected.
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "当前汇总数据的列数太多，系统不允许进行您的操作!");
  EXPECT_EQ(boxes[0].Caption, "提示");
}

// A grouped grid's table as the grouping builds it: subtotal rows marked
// in "rowtag".
TEST_F(GroupSummaryTest, SubtotalRowsOfAGroupedGridAreNotCounted) {
  std::vector<TSaleColumn> columns = SaleColumns();
  // Without this column Open finds no "rowtag" field and drops the marks, and the subtotal rows
  // would look like ordinary ones. It stands behind the five default columns, so it replaces none
  // of them.
  columns.push_back({TFieldsList::flNMemo, "rowtag", "rowtag"});
  Open({{"甲", "张", "北京", "1", 10},
        {"甲", "", "小计", "1", 10, "True"},
        {"乙", "李", "北京", "2", 20},
        {"乙", "", "小计", "2", 20, "True"},
        {"甲", "王", "上海", "4", 40}},
       columns);
  grid->SetFenZhuBasicType(TBasicType::btPtype);
  // Checks the setup first: row 1, the subtotal of 甲, must be recognised by the grid before the
  // summary's results say anything about skipping it.
  ASSERT_TRUE(grid->isFenZhuSumRow(1));
  TOwned<TfrmrkGroupView> view = Summary(Cols({"unit", "store"}), Cols({"qty"}), true, "store");
  EXPECT_EQ(view->GroupFilterValue(), (std::vector<String>{"北京", "上海"}));
  // 甲 has rows of 1 and 4, so the total is 5 and the count 2; with its subtotal row counted they
  // would be 6 and 3. 小计 must not appear as a cross value either.
  EXPECT_EQ(Records(view->CdsData(), {"unit", "qty_北京", "qty_上海", "qty_gruoptotal", "Count"}),
            (std::vector<String>{"甲,1,4,5,2", "乙,2,<null>,2,1"}));
  grid->SetFenZhuBasicType(TBasicType::btNo);
}

TEST_F(GroupSummaryTest, NoSourceDatasetGivesNoCopy) {
  EXPECT_EQ(CopyGroupSource(nullptr), nullptr);
  Open({{"甲", "张", "北京", "1", 10}});
  // The caller owns the returned copy, hence the owning wrapper.
  TOwned<TClientDataSet> copy(CopyGroupSource(data.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Records(copy.get(), {"unit", "emp", "store", "qty", "amount"}), (std::vector<String>{"甲,张,北京,1,10"}));
}

// ---- the summary as the rows were first summed, for comparison ----------------------------------

// Rows carried as texts: keys "|" + text joined, sorted by the locale
// ignoring case, equal neighbours summed as texts.
std::vector<std::vector<String>> TextSummary(TVmRkBandGrid* AGrid, const TGroupColumnList& AGroupBy,
                                             const TGroupColumnList& ASums, bool AAverage, const String& ACross,
                                             std::vector<String>& AFields) {
  // Each source row starts as a group of one, so Count begins at 1 and grows with every row merged
  // into it. Texts holds the group-by values and Totals the sums, both as name and text pairs.
  struct TRow {
    String Key;
    std::vector<std::pair<String, String>> Texts;
    std::vector<std::pair<String, String>> Totals;
    Integer Count = 1;
  };
  // A missing name gives an empty text, the same as a stored empty one. The summing below reads
  // that as 0 and the output as null.
  auto value = [](const std::vector<std::pair<String, String>>& AList, const String& AName) -> String {
    for (const auto& p : AList)
      if (p.first == AName) return p.second;
    return String();
  };
  // Appending a name not yet present lets a group gain a cross field that its first row did not
  // have.
  auto setValue = [](std::vector<std::pair<String, String>>& AList, const String& AName, const String& AValue) {
    for (auto& p : AList)
      if (p.first == AName) {
        p.second = AValue;
        return;
      }
    AList.push_back({AName, AValue});
  };
  std::vector<String> crossValues;
  if (!ACross.empty())
    for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r) {
      const String t = AGrid->GetColStrText(ACross, r);
      if (std::find(crossValues.begin(), crossValues.end(), t) == crossValues.end()) crossValues.push_back(t);
    }
  std::vector<TRow> rows;
  for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r) {
    TRow row;
    for (const auto& c : AGroupBy) {
      // The cross field stays out of the key; otherwise each of its values would open a group of
      // its own instead of filling a band in the same record.
      if (c.FieldName == ACross) continue;
      const String t = AGrid->GetColStrText(c.FieldName, r);
      row.Key += "|" + t;
      row.Texts.push_back({c.FieldName, t});
    }
    for (const auto& s : ASums) {
      const String v = FloatToStr(AGrid->GetColNumericValue(s.FieldName, r));
      if (!ACross.empty()) {
        const String t = AGrid->GetColStrText(ACross, r);
        // With a cross field each number is entered twice, once for the total and once for the
        // band of its value.
        row.Totals.push_back({s.FieldName + "_gruoptotal", v});
        row.Totals.push_back({s.FieldName + "_" + t, v});
      } else {
        row.Totals.push_back({AAverage ? s.FieldName + "atotal" : s.FieldName, v});
      }
    }
    rows.push_back(row);
  }
  // Merging looks only at neighbours, so equal keys have to end up side by side. Keys that differ
  // by case alone compare as equal here and could interleave, so the compared rows must not
  // contain such pairs.
  std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return AnsiCompareText(a.Key, b.Key) < 0; });
  std::vector<TRow> groups;
  for (const TRow& row : rows) {
    if (groups.empty() || groups.back().Key != row.Key) {
      groups.push_back(row);
      continue;
    }
    TRow& g = groups.back();
    // The running sum is turned back into text after each row, so it is rounded at every step. A
    // band the group meets for the first time starts from 0.
    for (const auto& [name, v] : row.Totals)
      setValue(g.Totals, name, FloatToStr(StrToFloatDef(value(g.Totals, name), 0) + StrToFloatDef(v, 0)));
    ++g.Count;
  }
  AFields.clear();
  for (const auto& c : AGroupBy)
    if (c.FieldName != ACross) AFields.push_back(c.FieldName);
  if (!ACross.empty()) {
    for (const String& v : crossValues)
      for (const auto& s : ASums) AFields.push_back(s.FieldName + "_" + v);
    for (const auto& s : ASums) AFields.push_back(s.FieldName + "_gruoptotal");
  } else {
    for (const auto& s : ASums) {
      AFields.push_back(AAverage ? s.FieldName + "atotal" : s.FieldName);
      if (AAverage) AFields.push_back(s.FieldName + "aavg");
    }
  }
  if (AAverage) AFields.push_back("Count");
  std::vector<std::vector<String>> out;
  for (const TRow& g : groups) {
    std::vector<String> rec;
    for (const String& f : AFields) {
      String text = value(g.Texts, f);
      if (f == "Count") text = IntToStr(g.Count);
      else if (f.size() > 4 && f.substr(f.size() - 4) == "aavg") {
        // The average is derived from the finished total text, for example "qtyaavg" from
        // "qtyatotal", and divided by all rows of the group.
        const String total = value(g.Totals, f.substr(0, f.size() - 4) + "atotal");
        text = FloatToStr(double(StrToFloat(total) / g.Count));
      } else if (text.empty()) {
        // An empty text means either a sum field or an empty group-by value, and the latter would
        // come out as "<null>" too. The rows compared therefore need non-empty group-by texts.
        const String t = value(g.Totals, f);
        // No total means the group had no row for that cross value. The marker is the one Records
        // writes for a null field, so the lines can be compared directly.
        text = t.empty() ? String("<null>") : FloatToStr(double(StrToFloat(t)));
      }
      rec.push_back(text);
    }
    out.push_back(rec);
  }
  return out;
}

TEST_F(GroupSummaryTest, SameRecordsAsTheTextSummaryOnRandomRows) {
  std::mt19937 rng(20261213);
  const std::vector<String> units{"华东医药", "国药控股", "O'Neil", "九州通", "上药", "海王", "老百姓", "一心堂"};
  const std::vector<String> emps{"张三", "李四", "王五", "Zoe", "amy"};
  const std::vector<String> stores{"北京", "上海", "50%"};
  std::vector<TSaleRow> rows;
  // The braces fix the evaluation order from left to right, so the random draws fall to the same
  // fields each time. Quantities run from 0 to 999.99 and amounts to 9999.99, and 2000 rows over
  // 120 combinations give groups of many rows.
  for (Integer i = 0; i < 2000; ++i)
    rows.push_back({units[rng() % units.size()], emps[rng() % emps.size()], stores[rng() % stores.size()],
                    FloatToStr(Extended(Integer(rng() % 100000)) / 100), double(Integer(rng() % 1000000)) / 100});
  Open(rows);
  struct Case {
    TGroupColumnList GroupBy;
    bool Average;
    const char* Cross;
  };
  // An empty Cross means no cross bands. The last case uses the store as an ordinary group-by
  // column, the third one as bands, where "50%" also brings in short names.
  for (const Case& c : {Case{Cols({"unit", "emp"}), true, ""}, Case{Cols({"unit"}), false, ""},
                        Case{Cols({"unit", "emp", "store"}), false, "store"}, Case{Cols({"emp", "store"}), true, ""}}) {
    SCOPED_TRACE(c.Cross);
    std::vector<String> fields;
    // This call also fills the field list, which the lookup of the real names below depends on.
    const auto want = TextSummary(grid, c.GroupBy, Cols({"qty", "amount"}), c.Average, c.Cross, fields);
    TOwned<TfrmrkGroupView> view = Summary(c.GroupBy, Cols({"qty", "amount"}), c.Average, c.Cross);
    // The short names stand for the long ones.
    std::vector<String> real = fields;
    for (String& f : real)
      for (size_t i = 0; i < view->FieldNames().size(); ++i)
        if (view->FieldNames()[i] == f) f = view->RealFieldNames()[i];
    std::vector<String> got = Records(view->CdsData(), real);
    // The sizes must agree before the records are compared by index; a differing count ends the
    // test here.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      String line;
      for (size_t j = 0; j < want[i].size(); ++j) line += (j ? "," : "") + want[i][j];
      EXPECT_EQ(got[i], line) << i;
    }
  }
}

}  // namespace
