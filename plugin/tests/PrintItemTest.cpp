#include <gtest/gtest.h>

#include "plugin/uPrintItem.h"

TEST(PrintItem, AddReusesNamesIgnoringCaseAndSkipsEmptyNames) {
  TOwned<TPrintItemList> l = MakeOwned<TPrintItemList>();
  l->Add("", Variant(1), TValueType::vtInteger);
  EXPECT_EQ(l->Count(), 0);
  l->Add("Total", Variant(1.5), TValueType::vtDouble);
  l->Add("Name", Variant("张三"), TValueType::vtString);
  l->Add("TOTAL", Variant(2.5), TValueType::vtDoubleNoTotal);
  ASSERT_EQ(l->Count(), 2);
  // The reused item takes the new spelling, value and type.
  EXPECT_EQ(l->Items(0)->Name, "TOTAL");
  EXPECT_EQ(l->Items(0)->Value.AsDouble(), 2.5);
  EXPECT_EQ(l->Items(0)->DataType, TValueType::vtDoubleNoTotal);
  // Values are kept as the host's variant kind: texts become wide strings.
  EXPECT_EQ(l->Items(1)->Value.VType(), varOleStr);
  EXPECT_EQ(l->FindByName("name"), 1);
  EXPECT_EQ(l->FindByName("none"), -1);

  l->AddWithNotExist("name", Variant("李四"), TValueType::vtString);
  EXPECT_EQ(l->Items(1)->Value.AsString(), "张三");
  l->AddDefaultItems();
  l->AddDefaultItems();
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(2)->Name, "QZV");
  EXPECT_EQ(l->Items(2)->Value.AsString(), "QZV");
  EXPECT_FALSE(l->PRINTONLYONCE());

  l->Clear();
  EXPECT_EQ(l->Count(), 0);
  l->Add("x", Variant(1), TValueType::vtInteger);  // freed with the list
}

TEST(PrintItem, DoubleByteNamesAreNotFolded) {
  // "癆" is B0 41 and "癮" B0 61: only their trail bytes differ, as "A" and "a".
  TOwned<TPrintItemList> l = MakeOwned<TPrintItemList>();
  l->Add("癆", Variant(1), TValueType::vtInteger);
  EXPECT_EQ(l->FindByName("癮"), -1);
  l->Add("癮", Variant(2), TValueType::vtInteger);
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Value.AsInteger(), 1);
  EXPECT_EQ(l->FindByName("癮"), 1);
}
