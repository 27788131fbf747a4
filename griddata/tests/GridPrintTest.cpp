// The print-data core: field names made unique and short, grid field
// lists merged by field name with their lists aligned, the sparse cells
// with the field sizes they imply, and the client dataset written from
// them.
#include <gtest/gtest.h>

#include "griddata/uvqGridPrint.h"
#include "platform/classes/Collection.h"

namespace {

using Strings = std::vector<String>;

Strings Names(TStrings* AList) {
  Strings r;
  for (Integer i = 0; i < AList->Count(); ++i) r.push_back(AList->Get(i));
  return r;
}

std::vector<TObject*> Objects(TStrings* AList) {
  std::vector<TObject*> r;
  for (Integer i = 0; i < AList->Count(); ++i) r.push_back(AList->GetObject(i));
  return r;
}

std::vector<Integer> Sizes(const TgaPrintData& AData) {
  std::vector<Integer> r;
  for (Integer i = 0; i < AData.FieldDefs()->Count(); ++i) r.push_back(AData.FieldDefsSize(i));
  return r;
}

// Grid columns are collection items; their index names an unnamed field.
struct Columns {
  TOwned<TCollection> Owner{
      MakeOwned<TCollection>([](TCollection* c) -> TCollectionItem* { return new TCollectionItem(c); })};
  TCollectionItem* Add() { return Owner->Add(); }
};

String Repeat(const String& AText, Integer ACount) {
  String r;
  for (Integer i = 0; i < ACount; ++i) r += AText;
  return r;
}

}  // namespace

TEST(GridPrint, UniqueFieldNames) {
  TOwned<TgdD7StringList> list = MakeOwned<TgdD7StringList>();
  for (const char* name : {"金额", "金额", "金额", "JE", "je", "Je1"}) EXPECT_TRUE(AddFieldDef(list.get(), name, nullptr, 0));
  EXPECT_EQ(Names(list.get()), (Strings{"金额", "金额1", "金额2", "JE", "je1", "Je11"}));

  Columns cols;
  cols.Add();
  cols.Add();
  TCollectionItem* third = cols.Add();
  list->Clear();
  EXPECT_TRUE(AddFieldDef(list.get(), "", third, 0));
  EXPECT_TRUE(AddFieldDef(list.get(), "", third, 0));
  EXPECT_FALSE(AddFieldDef(list.get(), "", nullptr, 0));
  EXPECT_EQ(Names(list.get()), (Strings{"列2", "列21"}));
  EXPECT_EQ(Objects(list.get()), (std::vector<TObject*>{third, third}));
}

// Names stay under 32 bytes with their number, and a cut never splits a
// double-byte character ("A" puts every character boundary on an odd byte).
TEST(GridPrint, LongNamesAreCut) {
  const String wide = "A" + Repeat("汉", 39);  // 79 bytes
  const String ascii32 = Repeat("x", 32);
  struct Case {
    String Name;
    Integer Number;
    String Expected;
  };
  const Case cases[] = {
      {wide, 0, "A" + Repeat("汉", 15)},          // 31 bytes
      {wide, 1, "A" + Repeat("汉", 14) + "1"},    // 29 + 1
      {wide, 10, "A" + Repeat("汉", 14) + "10"},  // 29 + 2
      {Repeat("汉", 40), 0, Repeat("汉", 15)},    // 30: the 16th would straddle byte 31
      {Repeat("x", 31), 0, Repeat("x", 31)},
      {ascii32, 0, Repeat("x", 31)},
      {ascii32, 5, Repeat("x", 30) + "5"},
  };
  for (const Case& c : cases) {
    TOwned<TgdD7StringList> list = MakeOwned<TgdD7StringList>();
    AddFieldDef(list.get(), c.Name, nullptr, c.Number);
    EXPECT_EQ(list->Get(0), c.Expected) << c.Name << " " << c.Number;
  }
  // The third repeat of a long caption: cut for its number, still unique.
  TOwned<TgdD7StringList> list = MakeOwned<TgdD7StringList>();
  for (int i = 0; i < 3; ++i) AddFieldDef(list.get(), wide, nullptr, 0);
  EXPECT_EQ(Names(list.get()), (Strings{"A" + Repeat("汉", 15), "A" + Repeat("汉", 14) + "1", "A" + Repeat("汉", 14) + "2"}));
}

// Two grids merged by field name; an entry that makes no field (no caption,
// no column) records nothing, so names and sizes stay with their fields.
TEST(GridPrint, MergedListsStayAligned) {
  Columns cols;
  TCollectionItem* name1 = cols.Add();
  TCollectionItem* amount1 = cols.Add();
  TCollectionItem* name2 = cols.Add();
  TCollectionItem* other2 = cols.Add();

  TgaPrintData data(nullptr);
  TgaGridPrintFieldList* g1 = data.GridPrintFieldList(0);
  g1->AddField("行号", "行号", nullptr, 15);
  g1->AddField("名称", "Name", name1, 0);
  g1->AddField("", "Parent", nullptr, 0);
  g1->AddField("金额", "Amount", amount1, 3);
  g1->AddField("名称", "Name", other2, 0);  // same print field name in one grid
  EXPECT_EQ(Names(g1->FieldNames()), (Strings{"行号", "Name", "Parent", "Amount", "Name1"}));

  TgaGridPrintFieldList* g2 = data.AppendGrid(nullptr);
  g2->AddField("名称", "name", name2, 9);
  g2->AddField("说明", "Memo", other2, 7);

  data.InitFieldNames();
  EXPECT_EQ(Names(data.FieldDefs()), (Strings{"行号", "名称", "金额", "名称1", "说明"}));
  EXPECT_EQ(Names(data.FieldNames()), (Strings{"行号", "Name", "Amount", "Name1", "Memo"}));
  EXPECT_EQ(Sizes(data), (std::vector<Integer>{15, 0, 3, 0, 7}));

  data.UpdateFieldColumns(g2);
  const std::vector<TObject*> second{nullptr, name2, nullptr, nullptr, other2};
  EXPECT_EQ(Objects(data.FieldDefs()), second);
  EXPECT_EQ(Objects(data.FieldNames()), second);
  data.UpdateFieldColumns(g1);
  EXPECT_EQ(Objects(data.FieldNames()), (std::vector<TObject*>{nullptr, name1, amount1, other2, nullptr}));
}

TEST(GridPrint, SplittingCaptions) {
  struct Case {
    const char* Text;
    Strings Tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"名称,金额", {"名称", "金额"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a,,b", {"a", "", "b"}},
      {"\"a,b\"", {"\"a", "b\""}},
  };
  TgaStringSpliter spliter;
  for (const Case& c : cases) {
    spliter.SetText(c.Text);
    Strings tokens;
    String token;
    while (spliter.NextToken(token)) tokens.push_back(token);
    EXPECT_EQ(tokens, c.Tokens) << c.Text;
  }
}

// Cells widen their field to at least 255 bytes (or their length + 1); a
// field without cells keeps its size, at least 1 in the dataset. Every
// record is written, one without cells too.
TEST(GridPrint, CellsSizesAndTheDataset) {
  TgaPrintData data(nullptr);
  TgaGridPrintFieldList* g = data.GridPrintFieldList(0);
  g->AddField("行号", "行号", nullptr, 15);
  g->AddField("名称", "Name", nullptr, 0);
  g->AddField("金额", "Amount", nullptr, 0);
  g->AddField("说明", "Memo", nullptr, 7);
  data.InitFieldNames();

  const String longText = Repeat("长", 150);  // 300 bytes
  data.SetCellsPrintText(0, 0, "1");
  data.SetCellsPrintText(0, 2, "3");
  data.SetCellsPrintText(1, 0, "old");
  data.SetCellsPrintText(1, 0, "阿司匹林");
  data.SetCellsPrintText(1, 2, longText);
  data.SetCellsPrintText(2, 0, "");
  data.SetCellsPrintText(2, 2, "1234.5");
  data.SetRecordCount(3);
  EXPECT_EQ(Sizes(data), (std::vector<Integer>{255, 301, 255, 7}));
  EXPECT_EQ(data.GetCellsPrintText(1, 0), "阿司匹林");
  EXPECT_EQ(data.GetCellsPrintText(2, 0), "");

  TOwned<TClientDataSet> cds = MakeOwned<TClientDataSet>();
  data.SaveToCds(cds.get());
  ASSERT_EQ(cds->FieldCount(), 4);
  const Strings names{"行号", "名称", "金额", "说明"};
  const std::vector<Integer> sizes{255, 301, 255, 7};
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(cds->FieldDefs().Items(i)->Name(), names[size_t(i)]);
    EXPECT_EQ(cds->FieldDefs().Items(i)->DataType(), TFieldType::ftString);
    EXPECT_EQ(cds->FieldDefs().Items(i)->Size(), sizes[size_t(i)]);
  }
  ASSERT_EQ(cds->RecordCount(), 3);
  const std::vector<Strings> records{{"1", "阿司匹林", "", ""}, {"", "", "", ""}, {"3", longText, "1234.5", ""}};
  cds->First();
  for (const Strings& expected : records) {
    Strings got;
    for (Integer i = 0; i < 4; ++i) got.push_back(cds->Fields(i)->AsString());
    EXPECT_EQ(got, expected);
    cds->Next();
  }

  // A field that never gets a cell and starts at 0 is still 1 byte wide.
  TgaPrintData empty(nullptr);
  empty.GridPrintFieldList(0)->AddField("A", "A", nullptr, 0);
  empty.InitFieldNames();
  empty.SetRecordCount(1);
  TOwned<TClientDataSet> one = MakeOwned<TClientDataSet>();
  empty.SaveToCds(one.get());
  EXPECT_EQ(one->FieldDefs().Items(0)->Size(), 1);
  EXPECT_EQ(one->RecordCount(), 1);

  // No fields: the dataset is left alone.
  TgaPrintData none(nullptr);
  none.InitFieldNames();
  TOwned<TClientDataSet> untouched = MakeOwned<TClientDataSet>();
  none.SaveToCds(untouched.get());
  EXPECT_EQ(untouched->FieldDefs().Count(), 0);
  EXPECT_FALSE(untouched->Active());
}
