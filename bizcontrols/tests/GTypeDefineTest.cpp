/*
 * Checks the shared type definitions by calling them directly, with no form or database behind
 * them. Ordinals are converted at and just past the ends of their enumerations, choice lists are
 * read back row by row, and short strings are measured in GBK bytes. The last two tests look at
 * whole objects: one is cloned field by field, the other is inspected as freshly constructed. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/rtl/SysUtils.h"

// Stored ordinals come back from the host's tables: both ends of each
// enumeration convert, one past either end is a range error.
TEST(GTypeDefine, OrdinalsConvertOnlyInsideTheEnumeration) {
  EXPECT_EQ(FieldsListOf(0), TFieldsList::flNull);
  EXPECT_EQ(FieldsListOf(15), TFieldsList::flA_P);
  EXPECT_EQ(FieldsListOf(131), TFieldsList::flP_B);
  EXPECT_EQ(FieldsListOf(379), TFieldsList::flR_N);
  EXPECT_EQ(FieldsListOf(414), TFieldsList::flEnd);
  EXPECT_THROW(FieldsListOf(415), ERangeError);
  EXPECT_THROW(FieldsListOf(-1), ERangeError);
  EXPECT_EQ(BasicTypeOf(14), TBasicType::btAll);
  EXPECT_THROW(BasicTypeOf(15), ERangeError);
  EXPECT_THROW(BasicTypeOf(-1), ERangeError);
}

TEST(GTypeDefine, ChoiceListsInTheirOrder) {
  struct Row {
    const char* caption;
    Integer value;
  };
  // The ASSERT on the count leaves only this lambda, before rows[i] could be compared with a list
  // of another length; the remaining lists are still checked.
  auto expectRows = [](TSelectDataClass* list, std::vector<Row> rows) {
    ASSERT_EQ(list->Count(), Integer(rows.size())) << list->ClassName();
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(list->GetCaption(Integer(i)), rows[i].caption);
      EXPECT_EQ(list->GetValue(Integer(i)).AsInteger(), rows[i].value);
    }
  };
  expectRows(MakeOwned<TSelectDisplayFormatClass>(nullptr).get(),
             {{"普通格式", 0}, {"会计格式", 1}, {"末尾补零式", 2}, {"大写式", 3}, {"千分号格式", 4}});
  expectRows(MakeOwned<TSelectAlignmentClass>(nullptr).get(), {{"左对齐", 0}, {"右对齐", 1}, {"居中", 2}});
  // The values are not consecutive: 386 is absent, so the seventh row, index 6, holds 387. Code
  // must go through GetValue and not add the index to 380.
  expectRows(MakeOwned<TSelectNumberTypeClass>(nullptr).get(),
             {{"数量", 380}, {"单价", 381}, {"含税单价", 382}, {"金额", 383}, {"折扣", 384}, {"税率", 385}, {"整数", 387}});
  expectRows(MakeOwned<TFZGridTypeClass>(nullptr).get(), {{"标准格式", 1}, {"总量格式", 3}, {"明细格式", 0}});
}

// A short string keeps its byte limit without splitting a GBK character.
TEST(GTypeDefine, ShortStringsCutBetweenCharacters) {
  TShortString<10> unit;
  unit = "盒";
  EXPECT_EQ(unit.Len, 2);
  EXPECT_EQ(unit.Str(), "盒");
  unit = "123456789中";  // 11 bytes: the character would straddle the limit
  EXPECT_EQ(unit.Str(), "123456789");
  // Six characters need 12 bytes; five fill the limit of 10 exactly, so nothing is lost beyond the
  // sixth.
  unit = "一二三四五六";  // 12 bytes
  EXPECT_EQ(unit.Str(), "一二三四五");
  TSelectBasicData d;
  d.szTypeid = String(60, '0');
  EXPECT_EQ(d.szTypeid.Len, 50);
  // One byte more than the capacity, 50 + 1 here and 10 + 1 for szUnit. A larger size would mean
  // that padding or another member had changed the record's layout.
  EXPECT_EQ(sizeof(d.szTypeid), 51u);
  EXPECT_EQ(sizeof(d.szUnit), 11u);
}

TEST(GTypeDefine, ParamDefinitionClonesEveryValue) {
  auto source = MakeOwned<TBusinessParamDefine>(nullptr);
  source->SetIsGrid(1);
  source->_ID = 7;
  source->BasicType = 2;
  source->IsNumeric = 1;
  source->DateType = 3;
  source->IsOutputPara = 1;
  source->GroupID = 4;
  source->ParamName = "@ptypeid";
  source->ParamComment = "商品";
  source->ParamCaption = "商品编号";
  source->MatchControl = "edPtype";
  source->ControlName = "btn";
  source->Value = "00001";
  auto target = MakeOwned<TBusinessParamDefine>(nullptr);
  // The object called is the source and the argument is overwritten.
  source->doClone(target.get());
  EXPECT_EQ(target->IsGrid(), 1);
  EXPECT_EQ(target->_ID, 7);
  EXPECT_EQ(target->BasicType, 2);
  EXPECT_EQ(target->IsNumeric, 1);
  EXPECT_EQ(target->DateType, 3);
  EXPECT_EQ(target->IsOutputPara, 1);
  EXPECT_EQ(target->GroupID, 4);
  EXPECT_EQ(target->ParamName, "@ptypeid");
  EXPECT_EQ(target->ParamComment, "商品");
  EXPECT_EQ(target->ParamCaption, "商品编号");
  EXPECT_EQ(target->MatchControl, "edPtype");
  EXPECT_EQ(target->ControlName, "btn");
  EXPECT_EQ(target->Value, "00001");
}

TEST(GTypeDefine, AResetColumnDefinition) {
  TGridFieldType t;
  EXPECT_EQ(t.ACol, -1);
  EXPECT_EQ(t.nCostumeTag, TCostumeColTag::ctOther);
  EXPECT_EQ(t.FieldsList, TFieldsList::flNull);
  EXPECT_TRUE(t.HaveNoRightOf.Empty());
}
