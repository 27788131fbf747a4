// The pivot engine: distribution, grouping, merge and tree merge over grid
// cells (a table of the documented cases), the faults its literal rules
// had, dataset mode, how often it asks for a cell, and the two modes no
// caller selects.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkdatasetplus.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "bizcontrols/tests/TableFixture.h"
#include "foundation/RkClasss.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Grid rows as the business grid hands them to the engine: basic columns
// and number columns by list index, one colour tag per row; every call is
// counted by (kind, index, row).
struct TPlusGrid : TObject {
  std::vector<std::vector<Variant>> Basics;
  std::vector<std::vector<Variant>> Numbers;
  std::vector<Variant> Colors;
  std::map<std::tuple<int, Integer, Integer>, int> Calls;  // kind 0 basic, 1 number, 2 colour
  int Total = 0;

  void Load(TObject*, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue) {
    ++Total;
    const int kind = AIsColor ? 2 : AIsBasic ? 0 : 1;
    ++Calls[{kind, AIndex, ARow}];
    AValue = Variant::Null();
    const size_t r = size_t(ARow - 1);
    if (AIsColor) {
      if (r < Colors.size()) AValue = Colors[r];
      return;
    }
    auto& cols = AIsBasic ? Basics : Numbers;
    if (AIndex < 0 || size_t(AIndex) >= cols.size()) throw Exception("read at index " + IntToStr(AIndex));
    if (r < cols[size_t(AIndex)].size()) AValue = cols[size_t(AIndex)][r];
  }
  Integer Rows() const {
    size_t n = 0;
    for (auto& c : Basics) n = std::max(n, c.size());
    for (auto& c : Numbers) n = std::max(n, c.size());
    return Integer(n);
  }
};

std::vector<Variant> Texts(std::initializer_list<const char*> l) {
  std::vector<Variant> v;
  for (const char* s : l) v.push_back(Variant(s));
  return v;
}
std::vector<Variant> Nums(std::initializer_list<double> l) {
  std::vector<Variant> v;
  for (double d : l) v.push_back(Variant(d));
  return v;
}

// A record as "field=value" items of its non-null fields, in field order.
String DumpRecord(TDataSet* ds) {
  String out;
  for (Integer i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields(i);
    if (f->IsNull()) continue;
    if (!out.empty()) out += " ";
    out += f->FieldName() + "=" + f->AsString();
  }
  return out;
}
std::vector<String> Dump(TDataSet* ds) {
  std::vector<String> rows;
  if (!ds->Active()) return rows;
  for (ds->First(); !ds->Eof(); ds->Next()) rows.push_back(DumpRecord(ds));
  return rows;
}
String Joined(TStrings* l) {
  String out;
  for (Integer i = 0; i < l->Count(); ++i) out += (i ? "|" : "") + l->Get(i);
  return out;
}
std::vector<String> FieldNames(TDataSet* ds) {
  std::vector<String> n;
  for (Integer i = 0; i < ds->FieldCount(); ++i) n.push_back(ds->Fields(i)->FieldName());
  return n;
}

// A catalogue whose level length a test chooses.
class TPlusCatalogue : public TrkBasicGFunctions {
 public:
  explicit TPlusCatalogue(Integer ALen) : FLen(ALen) {}
  Integer GetBLevelLen(TBasicType) override { return FLen; }

 private:
  Integer FLen;
};

class DataSetPlusTest : public testing::Test {
 protected:
  void SetUp() override { ClearRecordedMessageBoxes(); }
  void TearDown() override { ClearRecordedMessageBoxes(); }

  // An engine in grid mode over Grid, basics and numbers named as given.
  void Setup(TFenBuZhuMode AMode, std::initializer_list<const char*> ABasics,
             std::initializer_list<const char*> ANumbers, std::initializer_list<const char*> ASums) {
    Plus->DataSetPlusMode = AMode;
    Plus->DataSourceMode = TDataSourceMode::smGrid;
    for (const char* s : ABasics) Plus->FieldsBasic->Add(s);
    for (const char* s : ANumbers) Plus->FieldsNumber->Add(s);
    for (const char* s : ASums) Plus->FieldsSum->Add(s);
    Plus->OnLoadFBSource = TLoadFBSourceEvent(&Grid, &TPlusGrid::Load);
    Plus->DataSetDest = Dest.get();
  }
  std::vector<String> Run() {
    Plus->SourceDataCount = Grid.Rows();
    Plus->DoPlus();
    return Dump(Dest.get());
  }

  TPlusGrid Grid;
  TOwned<TDataSetPlus> Plus = MakeOwned<TDataSetPlus>();
  TOwned<TvqMemDataset> Dest = MakeOwned<TvqMemDataset>();
};

// ---- the documented cases, one table ----------------------------------------

struct TPlusCase {
  const char* Name;
  std::function<void(DataSetPlusTest&, TPlusGrid&, TDataSetPlus&)> Setup;
  std::vector<String> Expected;
};

class DataSetPlusCases : public DataSetPlusTest {
 public:
  void Use(const TPlusCase& c) { c.Setup(*this, Grid, *Plus); }
  using DataSetPlusTest::Run;
  using DataSetPlusTest::Setup;
};

TEST_F(DataSetPlusCases, DocumentedCases) {
  const std::vector<TPlusCase> cases = {
      {"grouping A A B: details, subtotal after each group",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenZhuBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
         g.Basics = {Texts({"A", "A", "B"})};
         g.Numbers = {Nums({1, 2, 4})};
       },
       {"id=A qty=1 rowfontcolor=F", "id=A qty=2 rowfontcolor=F", "id=A小计 qty=3 rowtag=True",
        "id=B qty=4 rowfontcolor=F", "id=B小计 qty=4 rowtag=True"}},
      {"grouping an empty source: one subtotal row",
       [](DataSetPlusTest& t, TPlusGrid&, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenZhuBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
       },
       {"id=小计 qty=0 rowtag=True"}},
      {"merging an empty source: one row with an empty key",
       [](DataSetPlusTest& t, TPlusGrid&, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
       },
       {"id= qty=0"}},
      {"merge at flOne: two ids of one class",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
         p.FenLevel = TFenLevel::flOne;
         g.Basics = {Texts({"0000100001", "0000100002"})};
         g.Numbers = {Nums({1, 2})};
       },
       {"id=00001 qty=3"}},
      {"unsorted keys A B A: three groups",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
         g.Basics = {Texts({"A", "B", "A"})};
         g.Numbers = {Nums({1, 2, 4})};
       },
       {"id=A qty=1", "id=B qty=2", "id=A qty=4"}},
      {"a number not summed: filled in details only",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenZhuBiao, {"id"}, {"qty", "price"}, {"qty"});
         p.FenZhuField = "id";
         g.Basics = {Texts({"A"})};
         g.Numbers = {Nums({2}), Nums({5})};
       },
       {"id=A qty=2 price=5 rowfontcolor=F", "id=A小计 qty=2 rowtag=True"}},
      {"a merge leaves a number not summed empty",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id", "name"}, {"qty", "price"},
                                                 {"qty"});
         p.FenZhuField = "id";
         g.Basics = {Texts({"A", "A"}), Texts({"x", "y"})};
         g.Numbers = {Nums({2, 3}), Nums({5, 6})};
       },
       {"id=A qty=5"}},
      {"tree merge at flOne",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
         p.UseTreeCoalition = true;
         p.FenLevel = TFenLevel::flOne;
         g.Basics = {Texts({"00001", "0000100001", "00002"})};
         g.Numbers = {Nums({1, 3, 2})};
       },
       {"id=00001 qty=4", "id=0000100001 qty=3", "id=00002 qty=2"}},
      {"tree merge at flTwo: the class row keeps its own value",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
         p.FenZhuField = "id";
         p.UseTreeCoalition = true;
         p.FenLevel = TFenLevel::flTwo;
         g.Basics = {Texts({"00001", "0000100001", "00002"})};
         g.Numbers = {Nums({1, 3, 2})};
       },
       {"id=00001 qty=1", "id=0000100001 qty=3", "id=00002 qty=2"}},
      {"distribution: an empty source gives no records",
       [](DataSetPlusTest& t, TPlusGrid&, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenBuBiao, {"buyer", "id"}, {"qty"}, {});
         p.FenBuField = "id";
       },
       {}},
      {"distribution at flTwo: ids sharing ten characters are one category",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenBuBiao, {"buyer", "id"}, {"qty"}, {});
         p.FenBuField = "id";
         p.FenLevel = TFenLevel::flTwo;
         g.Basics = {Texts({"b", "b"}), Texts({"000010000100001", "000010000100002"})};
         g.Numbers = {Nums({1, 2})};
       },
       {"buyer=b qtya0=3 qtya1=3"}},
      {"distribution: A,B and AB,empty are two records",
       [](DataSetPlusTest& t, TPlusGrid& g, TDataSetPlus& p) {
         static_cast<DataSetPlusCases&>(t).Setup(TFenBuZhuMode::dpFenBuBiao, {"x", "y", "id"}, {"qty"}, {});
         p.FenBuField = "id";
         g.Basics = {Texts({"A", "AB"}), Texts({"B", ""}), Texts({"c", "c"})};
         g.Numbers = {Nums({1, 2})};
       },
       {"x=A y=B qtya0=1 qtya1=1", "x=AB y= qtya0=2 qtya1=2"}},
  };
  for (const TPlusCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScopedCatalogue catalogue(new TPlusCatalogue(5));
    Grid.Basics.clear();
    Grid.Numbers.clear();
    Grid.Colors.clear();
    Plus = MakeOwned<TDataSetPlus>();
    Dest = MakeOwned<TvqMemDataset>();
    Use(c);
    EXPECT_EQ(Run(), c.Expected);
  }
}

// 50 categories stay on one page; 51 make two, and the second page shows
// the last category; a row of page 1 still has its record there, with the
// totals only; a category met later gets the next free index.
TEST_F(DataSetPlusTest, DistributionPages) {
  Setup(TFenBuZhuMode::dpFenBuBiao, {"buyer", "id"}, {"qty"}, {});
  Plus->FenBuField = "id";
  for (int i = 0; i < 50; ++i) {
    Grid.Basics.resize(2);
    Grid.Basics[0].push_back(Variant(i == 0 ? "first" : "b"));
    Grid.Basics[1].push_back(Variant("c" + IntToStr(i)));
  }
  Grid.Numbers = {std::vector<Variant>(50, Variant(1.0))};
  Run();
  EXPECT_EQ(Plus->PageIndex(), 0);
  EXPECT_EQ(Plus->PageCount(), 0);
  EXPECT_EQ(Plus->FenBuTypeidLists()->Count(), 51);
  EXPECT_EQ(Dest->FieldCount(), 1 + 51);

  Grid.Basics[0].push_back(Variant("b"));
  Grid.Basics[1].push_back(Variant("c50"));
  Grid.Numbers[0].push_back(Variant(1.0));
  Dest = MakeOwned<TvqMemDataset>();
  Plus->DataSetDest = Dest.get();
  Run();
  EXPECT_EQ(Plus->PageCount(), 2);
  EXPECT_EQ(Plus->PageIndex(), 1);
  EXPECT_EQ(Plus->PageBegin(), 0);
  EXPECT_EQ(Plus->PageEnd(), 49);
  // "TOTAL" kept its index from the first run; c50 is new.
  EXPECT_EQ(Plus->TypeIDToRec()->IndexOf("TOTAL"), 50);
  EXPECT_EQ(Plus->TypeIDToRec()->IndexOf("c50"), 51);

  Plus->SetPageIndex(2);
  Dest = MakeOwned<TvqMemDataset>();
  Plus->DataSetDest = Dest.get();
  EXPECT_EQ(Run(), (std::vector<String>{"buyer=first qtya50=1", "buyer=b qtya51=1 qtya50=50"}));
  EXPECT_EQ(FieldNames(Dest.get()), (std::vector<String>{"buyer", "qtya51", "qtya50"}));
  EXPECT_EQ(Plus->PageBegin(), 50);
  EXPECT_EQ(Plus->PageEnd(), 50);
}

// ---- faults of the literal rules ----------------------------------------------

// Row keys joined with "*" made ("A*","B") and ("A","*B") one record.
TEST_F(DataSetPlusTest, RowKeysAreUnambiguous) {
  Setup(TFenBuZhuMode::dpFenBuBiao, {"x", "y", "id"}, {"qty"}, {});
  Plus->FenBuField = "id";
  Grid.Basics = {Texts({"A*", "A"}), Texts({"B", "*B"}), Texts({"c", "c"})};
  Grid.Numbers = {Nums({1, 2})};
  EXPECT_EQ(Run(), (std::vector<String>{"x=A* y=B qtya0=1 qtya1=1", "x=A y=*B qtya0=2 qtya1=2"}));
}

// Keys and categories compare bytes: "a" and "A" are two.
TEST_F(DataSetPlusTest, KeysAndCategoriesCompareBytes) {
  Setup(TFenBuZhuMode::dpFenBuBiao, {"x", "id"}, {"qty"}, {});
  Plus->FenBuField = "id";
  Grid.Basics = {Texts({"k", "K", "k"}), Texts({"a", "A", "a"})};
  Grid.Numbers = {Nums({1, 2, 4})};
  EXPECT_EQ(Run(), (std::vector<String>{"x=k qtya0=5 qtya2=5", "x=K qtya1=2 qtya2=2"}));
  EXPECT_EQ(Plus->FenBuTypeidLists()->Count(), 3);
}

// Distribution fields of 25 and grouping fields of 255 bytes cut long ids
// and texts (splitting a GBK character); fields now fit the longest value.
TEST_F(DataSetPlusTest, StringFieldsFitTheLongestValue) {
  const String deep(45, '1');
  const String longText = String(255, 'x') + "药品";
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"id", "memo"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Grid.Basics = {{Variant(deep)}, {Variant(longText)}};
  Grid.Numbers = {Nums({1})};
  Run();
  Dest->First();
  EXPECT_EQ(Dest->FieldByName("memo")->AsString(), longText);
  EXPECT_EQ(Dest->FieldByName("memo")->Size(), Integer(longText.size()));
  Dest->Next();
  EXPECT_EQ(Dest->FieldByName("id")->AsString(), deep + "小计");

  Dest = MakeOwned<TvqMemDataset>();
  Plus = MakeOwned<TDataSetPlus>();
  Setup(TFenBuZhuMode::dpFenBuBiao, {"id", "cat"}, {"qty"}, {});
  Plus->FenBuField = "cat";
  Grid.Basics = {{Variant(deep)}, {Variant("c")}};
  EXPECT_EQ(Run(), (std::vector<String>{"id=" + deep + " qtya0=1 qtya1=1"}));
}

// A name defined twice gave two fields of one name: the dataset refused it.
TEST_F(DataSetPlusTest, NamesDefinedTwiceGiveOneField) {
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"id", "name", "NAME", "rowtag", "rowfontcolor", ""}, {"qty", "Qty"},
        {"qty"});
  Plus->FenZhuField = "id";
  Grid.Basics = {Texts({"A"}), Texts({"n1"}), Texts({"n2"}), Texts({""}), Texts({"zz"}), Texts({"?"})};
  Grid.Numbers = {Nums({1}), Nums({7})};
  Grid.Colors = {Variant("T")};
  EXPECT_EQ(Run(), (std::vector<String>{"id=A name=n2 rowtag= rowfontcolor=T qty=7", "id=A小计 rowtag=True qty=7"}));
  EXPECT_EQ(FieldNames(Dest.get()), (std::vector<String>{"id", "name", "rowtag", "rowfontcolor", "qty"}));
  // Each distinct name's cell once; the colour replaces "rowfontcolor"'s
  // cell, which is not read; the blank name is not read.
  EXPECT_EQ(Grid.Total, 5);
}

// A distribution or grouping field naming no basic read at index -1; grid
// mode without a reader read nothing but still defined the result.
TEST_F(DataSetPlusTest, FieldNamingNoBasicRunsNothing) {
  Setup(TFenBuZhuMode::dpFenBuBiao, {"id"}, {"qty"}, {});
  Plus->FenBuField = "other";
  Grid.Basics = {Texts({"A"})};
  Grid.Numbers = {Nums({1})};
  EXPECT_TRUE(Run().empty());
  EXPECT_FALSE(Dest->Active());
  EXPECT_EQ(Grid.Total, 0);
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "未指定分布字段");
  EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "提示");

  Plus->DataSetPlusMode = TFenBuZhuMode::dpFenZhuBiao;
  Plus->FenZhuField = "other";
  Run();
  EXPECT_FALSE(Dest->Active());
  Plus->DataSetPlusMode = TFenBuZhuMode::dpHeBinBiao;
  Plus->UseTreeCoalition = true;
  Run();
  EXPECT_FALSE(Dest->Active());
  EXPECT_EQ(Grid.Total, 0);

  Plus->FenZhuField = "id";
  Plus->OnLoadFBSource = nullptr;
  Plus->UseTreeCoalition = false;
  Run();
  EXPECT_FALSE(Dest->Active());
}

// Bill types in no section had the empty category without a field (the
// run stopped with a field-not-found error); a repeated caption made two
// fields of one name.
TEST_F(DataSetPlusTest, BillTypesInNoSectionFormTheEmptyCategory) {
  TIntSectionData sections;
  sections.Add("销售");
  sections.Add(0, 11);
  sections.Add("进货");
  sections.Add(1, 34);
  sections.Add("销售");
  sections.Add(2, 45);
  Setup(TFenBuZhuMode::dpFenBuBiao, {"buyer", "vch"}, {"qty"}, {});
  Plus->FenBuField = "vch";
  Plus->SetFenFieldType(TFenFieldType::ftVchtype);
  Plus->VchtypeSectionData = &sections;
  Grid.Basics = {Texts({"b", "b", "b", "b", "b", "b"}), Texts({"11", "45", "abc", "-5", "2147483648", "34"})};
  Grid.Numbers = {Nums({1, 2, 4, 8, 16, 32})};
  EXPECT_EQ(Run(), (std::vector<String>{"buyer=b qtya0=3 qtya1=32 qtya2=28 qtya3=63"}));
  EXPECT_EQ(Joined(Plus->FenBuTypeidLists()), "销售|进货||TOTAL");
}

// Pages out of range made the run read outside the categories.
TEST_F(DataSetPlusTest, PagesOutOfRangeAreRefused) {
  Setup(TFenBuZhuMode::dpFenBuBiao, {"id"}, {"qty"}, {});
  Plus->FenBuField = "id";
  Grid.Basics = {Texts({"A"})};
  Grid.Numbers = {Nums({1})};
  for (Integer page : {-1, 1}) {
    Plus->SetPageIndex(page);
    EXPECT_THROW(Run(), EDataSetPlusError) << page;
  }
  EXPECT_FALSE(Dest->Active());
  EXPECT_EQ(Grid.Total, 0);
  Plus->SetPageIndex(0);
  Run();
  EXPECT_TRUE(Dest->Active());
  Plus->SetPageIndex(Plus->PageCount() + 1);
  EXPECT_THROW(Run(), EDataSetPlusError);
  EXPECT_EQ(Dump(Dest.get()), (std::vector<String>{"qtya0=1 qtya1=1"}));
}

// Rows with an empty id were dropped from the tree; a level length of 0
// divided by zero.
TEST_F(DataSetPlusTest, TreeMergeKeepsEmptyAndShortIds) {
  ScopedCatalogue catalogue(new TPlusCatalogue(5));
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Plus->UseTreeCoalition = true;
  Plus->FenLevel = TFenLevel::flOne;
  Grid.Basics = {Texts({"", "", "001", "0000100001"})};
  Grid.Numbers = {Nums({1, 2, 4, 8})};
  EXPECT_EQ(Run(), (std::vector<String>{"id= qty=3", "id=00001 qty=8", "id=0000100001 qty=8", "id=001 qty=4"}));
}

// Ids of 50 characters reach ten levels; an id that holds "小计" is a
// detail row like any other: only "rowtag" marks a subtotal.
TEST_F(DataSetPlusTest, LongIdsAndIdsHoldingTheSubtotalWord) {
  ScopedCatalogue catalogue(new TPlusCatalogue(5));
  const String deep(50, '7');
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Plus->UseTreeCoalition = true;
  Plus->FenLevel = TFenLevel::flOne;
  Grid.Basics = {{Variant(deep)}};
  Grid.Numbers = {Nums({3})};
  const std::vector<String> rows = Run();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), "id=77777 qty=3");
  EXPECT_EQ(rows.back(), "id=" + deep + " qty=3");

  Dest = MakeOwned<TvqMemDataset>();
  Plus = MakeOwned<TDataSetPlus>();
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Grid.Basics = {Texts({"A", "A小计"})};
  Grid.Numbers = {Nums({1, 2})};
  EXPECT_EQ(Run(), (std::vector<String>{"id=A qty=1 rowfontcolor=F", "id=A小计 qty=1 rowtag=True",
                                        "id=A小计 qty=2 rowfontcolor=F", "id=A小计小计 qty=2 rowtag=True"}));
}

TEST_F(DataSetPlusTest, TreeMergeWithoutLevelLengthKeepsWholeIds) {
  ScopedCatalogue catalogue(new TPlusCatalogue(0));
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Plus->UseTreeCoalition = true;
  Plus->FenLevel = TFenLevel::flOne;
  Grid.Basics = {Texts({"00001", "0000100001"})};
  Grid.Numbers = {Nums({1, 2})};
  EXPECT_EQ(Run(), (std::vector<String>{"id=00001 qty=1", "id=0000100001 qty=2"}));
}

// A date with a time sorted after its section's last day as text.
TEST_F(DataSetPlusTest, DatesCompareByTheirFirstTenCharacters) {
  TDateSectionData sections;
  sections.Add("2024年3月", "2024-03-01", "2024-03-31");
  sections.Add("2024年4月", "2024-04-01", "2024-04-30");
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"day"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "day";
  Plus->SetFenFieldType(TFenFieldType::ftDate);
  Plus->DateSectionData = &sections;
  Grid.Basics = {Texts({"2024-03-31 10:20:00", "2024-04-01", "", "2024-02-30"})};
  Grid.Numbers = {Nums({1, 2, 4, 8})};
  EXPECT_EQ(Run(), (std::vector<String>{"day=2024-03-31 10:20:00 qty=1 rowfontcolor=F",
                                        "day=2024年3月小计 qty=1 rowtag=True", "day=2024-04-01 qty=2 rowfontcolor=F",
                                        "day=2024年4月小计 qty=2 rowtag=True", "day= qty=4 rowfontcolor=F",
                                        "day=2024-02-30 qty=8 rowfontcolor=F", "day=不在日期段中小计 qty=12 rowtag=True"}));
}

// A numeric cell was printed and read back; a text beyond a double raised.
TEST_F(DataSetPlusTest, NumericCellsCountAsTheirNumber) {
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Grid.Basics = {Texts({"A", "A", "A", "A", "A", "A"})};
  Grid.Numbers = {
      {Variant(1.0 / 3), Variant("abc"), Variant("1e999"), Variant::Null(), Variant("-1e-400"), Variant(Integer(2))}};
  Run();
  Dest->First();
  double expected = 1.0 / 3;
  expected += 2;
  EXPECT_EQ(Dest->FieldByName("qty")->AsFloat(), expected);
}

TEST_F(DataSetPlusTest, NegativeRowCountIsRefused) {
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Plus->SourceDataCount = -1;
  EXPECT_THROW(Plus->DoPlus(), EDataSetPlusError);
  EXPECT_FALSE(Dest->Active());
}

// ---- reader calls -----------------------------------------------------------------

// Every cell a run needs is asked once; a merge asks only its key and the
// summed numbers.
TEST_F(DataSetPlusTest, EachCellIsReadOnce) {
  Setup(TFenBuZhuMode::dpFenZhuBiao, {"id", "name"}, {"qty", "price"}, {"qty"});
  Plus->FenZhuField = "id";
  Grid.Basics = {Texts({"A", "A", "B"}), Texts({"x", "y", "z"})};
  Grid.Numbers = {Nums({1, 2, 3}), Nums({4, 5, 6})};
  Run();
  EXPECT_EQ(Grid.Total, 3 * 5);
  for (auto& [key, n] : Grid.Calls) EXPECT_EQ(n, 1);

  Grid.Calls.clear();
  Grid.Total = 0;
  Plus->DataSetPlusMode = TFenBuZhuMode::dpHeBinBiao;
  Run();
  EXPECT_EQ(Grid.Total, 3 * 2);
  for (Integer r = 1; r <= 3; ++r) {
    EXPECT_EQ((Grid.Calls[{0, 0, r}]), 1);
    EXPECT_EQ((Grid.Calls[{1, 0, r}]), 1);
  }

  Grid.Calls.clear();
  Grid.Total = 0;
  Plus->DataSetPlusMode = TFenBuZhuMode::dpFenBuBiao;
  Plus->FenBuField = "name";
  Run();
  EXPECT_EQ(Grid.Total, 3 * 4);
}

// ---- dataset mode --------------------------------------------------------------------

TEST_F(DataSetPlusTest, DatasetModeReadsAnyDataSet) {
  TOwned<TClientDataSet> src = MakeOwned<TClientDataSet>();
  FillTable(src.get(), {{"no", TFieldType::ftAutoInc}, {"id", TFieldType::ftString, 10}, {"qty", TFieldType::ftFloat},
                        {"memo", TFieldType::ftString, 5}},
            {{Variant(Integer(1)), "00001001", 1.0, "abc"},
             {Variant(Integer(2)), "00001002", 2.0, "de"},
             {Variant(Integer(3)), "00002001", 4.0, Variant::Null()}});
  Plus->DataSetPlusMode = TFenBuZhuMode::dpFenZhuBiao;
  Plus->DataSetSource = src.get();
  Plus->DataSetDest = Dest.get();
  Plus->FieldsBasic->Add("id");
  Plus->FieldsBasic->Add("memo");
  Plus->FieldsNumber->Add("qty");
  Plus->FieldsSum->Add("qty");
  Plus->FenZhuField = "id";
  Plus->FenLevel = TFenLevel::flOne;
  Plus->DoPlus();
  EXPECT_EQ(Plus->SourceDataCount, 3);
  EXPECT_EQ(FieldNames(Dest.get()), (std::vector<String>{"no", "id", "qty", "memo", "rowfontcolor", "rowtag"}));
  EXPECT_EQ(Dest->FieldByName("no")->DataType(), TFieldType::ftInteger);
  EXPECT_EQ(Dump(Dest.get()),
            (std::vector<String>{"id=00001001 qty=1 memo=abc rowfontcolor=F", "id=00001002 qty=2 memo=de rowfontcolor=F",
                                 "id=00001小计 qty=3 rowtag=True", "id=00002001 qty=4 memo= rowfontcolor=F",
                                 "id=00002小计 qty=4 rowtag=True"}));

  // A distribution maps ids through ShowTypeIDList.
  Dest = MakeOwned<TvqMemDataset>();
  Plus->DataSetDest = Dest.get();
  Plus->DataSetPlusMode = TFenBuZhuMode::dpFenBuBiao;
  Plus->FieldsBasic->Clear();
  Plus->FieldsBasic->Add("memo");
  Plus->FieldsBasic->Add("id");
  Plus->FenBuField = "id";
  Plus->ShowTypeIDList->Add("00002");
  Plus->ShowTypeIDList->Add("00001");
  Plus->DoPlus();
  EXPECT_EQ(Joined(Plus->FenBuTypeidLists()), "00001|00002|TOTAL");
  EXPECT_EQ(Dump(Dest.get()),
            (std::vector<String>{"memo=abc qtya0=1 qtya2=1", "memo=de qtya0=2 qtya2=2", "memo= qtya1=4 qtya2=4"}));
}

// ---- the two modes no caller selects ----------------------------------------------------

// Distribution, then a merge by FenZhuField over the distribution's own
// fields.
TEST_F(DataSetPlusTest, FenBuZhuBiaoMergesTheDistribution) {
  Setup(TFenBuZhuMode::dpFenBuZhuBiao, {"region", "buyer", "cat"}, {"qty"}, {"qty"});
  Plus->FenBuField = "cat";
  Plus->FenZhuField = "region";
  Plus->DataSourceMode = TDataSourceMode::smGrid;
  Grid.Basics = {Texts({"north", "north", "south"}), Texts({"b1", "b2", "b3"}), Texts({"x", "y", "x"})};
  Grid.Numbers = {Nums({1, 2, 4})};
  // The second step reads the temporary table; grid mode is the first.
  Plus->SourceDataCount = 3;
  Plus->DoPlus();
  EXPECT_EQ(Dump(Dest.get()), (std::vector<String>{"region=north qtya0=1 qtya1=2 qtya2=3",
                                                   "region=south qtya0=4 qtya1=0 qtya2=4"}));
}

// Ancestors of any depth get their subtree's values; an id may close
// several levels at once.
TEST_F(DataSetPlusTest, CreateNodeValueAddsIntoEveryAncestor) {
  TOwned<TClientDataSet> src = MakeOwned<TClientDataSet>();
  FillTable(src.get(), {{"id", TFieldType::ftString, 30}, {"qty", TFieldType::ftFloat}},
            {{"00001", 1.0},
             {"0000100001", 2.0},
             {"000010000100001", 4.0},
             {"00001000010000100001", 8.0},
             {"0000100002", 16.0},
             {"00002", 32.0},
             {Variant::Null(), 64.0}});
  Plus->DataSetPlusMode = TFenBuZhuMode::dpCreateNodeValue;
  Plus->DataSetSource = src.get();
  Plus->DataSetDest = Dest.get();
  Plus->FenZhuField = "id";
  Plus->FieldsNumber->Add("qty");
  Plus->DoPlus();
  EXPECT_EQ(Dump(src.get()),
            (std::vector<String>{"id=00001 qty=31", "id=0000100001 qty=14", "id=000010000100001 qty=12",
                                 "id=00001000010000100001 qty=8", "id=0000100002 qty=16", "id=00002 qty=32", "qty=64"}));
}

}  // namespace

namespace {

// The records are written in bulk; a result that sorts by a field is sorted
// afterwards, as after the dataset's own loading.
TEST_F(DataSetPlusTest, SortedResultIsSortedAfterTheRun) {
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty"}, {"qty"});
  Plus->FenZhuField = "id";
  Dest->SetSortedField("id");
  Grid.Basics = {Texts({"B", "A"})};
  Grid.Numbers = {Nums({1, 2})};
  EXPECT_EQ(Run(), (std::vector<String>{"id=A qty=2", "id=B qty=1"}));
  EXPECT_EQ(Dest->RecordCount(), 2);
}

}  // namespace

namespace {

// Kept as the system has it: the tree merge blanks the caller's numbers
// that get no sum (their columns stay empty), and a single-page run leaves
// PageCount as an earlier paging run set it.
TEST_F(DataSetPlusTest, KeptBehaviours) {
  ScopedCatalogue catalogue(new TPlusCatalogue(5));
  Setup(TFenBuZhuMode::dpHeBinBiao, {"id"}, {"qty", "price"}, {"qty"});
  Plus->FenZhuField = "id";
  Plus->UseTreeCoalition = true;
  Plus->FenLevel = TFenLevel::flOne;
  Grid.Basics = {Texts({"00001"})};
  Grid.Numbers = {Nums({1}), Nums({9})};
  EXPECT_EQ(Run(), (std::vector<String>{"id=00001 qty=1"}));
  EXPECT_EQ(Joined(Plus->FieldsNumber.get()), "qty|");
  EXPECT_EQ(FieldNames(Dest.get()), (std::vector<String>{"id", "qty", "price"}));

  Dest = MakeOwned<TvqMemDataset>();
  Plus = MakeOwned<TDataSetPlus>();
  Setup(TFenBuZhuMode::dpFenBuBiao, {"id"}, {"qty"}, {});
  Plus->FenBuField = "id";
  Grid.Basics = {{}};
  Grid.Numbers = {{}};
  for (int i = 0; i < 60; ++i) {
    Grid.Basics[0].push_back(Variant("c" + IntToStr(i)));
    Grid.Numbers[0].push_back(Variant(1.0));
  }
  Run();
  EXPECT_EQ(Plus->PageCount(), 2);
  Grid.Basics[0].resize(3);
  Grid.Numbers[0].resize(3);
  Plus->SetPageIndex(0);
  Run();
  EXPECT_EQ(Plus->PageIndex(), 0);
  EXPECT_EQ(Plus->PageCount(), 2);
}

}  // namespace
