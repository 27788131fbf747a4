/*
 * Pins the answers of the field catalogue reached through the global BGFuncs pointer: which kind
 * owns a field ordinal, which ordinals fill each kind's roles, and which classes a field belongs
 * to. The fixture creates a plug object before each test body and drops it afterwards, so the
 * pointer is set only while a body runs. Test bodies go through f(), which calls GetBGFuncs() anew
 * each time. Expected values are mostly raw enumeration ordinals, so inserting or moving a field
 * or kind shifts the numbers here too.
 */
#include <gtest/gtest.h>

#include "plugin/PlugExports.h"
#include "plugin/uPlugTrans.h"
#include "taxexport/BGFunctions_C_Tovu.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// The catalogue as the program reaches it: made by the retail plug object
// that the host asks for, read through BGFuncs, gone with the object.
class ProductCatalogue : public testing::Test {
 protected:
  // The first check catches a catalogue left over from an earlier test, which would otherwise make
  // the last check pass without this plug having made anything. A failed ASSERT here makes gtest
  // skip the test body, so f() is not reached without a catalogue; TearDown still runs.
  void SetUp() override {
    ASSERT_EQ(BGFuncs, nullptr);
    CreateRetailPlug(plug.ReleaseAndGetAddressOf());
    ASSERT_TRUE(plug);
    ASSERT_NE(BGFuncs, nullptr);
  }
  void TearDown() override {
    // The reference must go before the check, because it is the release of the plug that clears
    // BGFuncs. An extra reference kept by a test body would make the next line fail.
    plug = nullptr;
    EXPECT_EQ(BGFuncs, nullptr);
  }
  TrkBasicGFunctions& f() { return GetBGFuncs(); }

  ComPtr<IRetailPlugin> plug;
};

}  // namespace

TEST_F(ProductCatalogue, IsTheProductCatalogue) { EXPECT_NE(dynamic_cast<TBGFuncs*>(BGFuncs), nullptr); }

// Uses plain TEST under its own suite name, since no plug may exist here and gtest does not let
// TEST and TEST_F share a suite. The raw pointer reads null, while the accessor throws instead of
// returning a reference.
TEST(ProductCatalogueLife, NoPlugObjectNoCatalogue) {
  EXPECT_EQ(BGFuncs, nullptr);
  EXPECT_THROW(GetBGFuncs(), EBGFuncsMissing);
}

// The cases sit on the borders between kinds. The ordinal just past a kind's last listed field
// still counts as that kind: btAtype ends at 14 in KindTable, yet 15 answers btAtype and 16 starts
// btPtype. Likewise 414 is still btNType, and from 415 on the answer is btNo.
TEST_F(ProductCatalogue, KindOfAField) {
  struct Case {
    int field;
    TBasicType kind;
  };
  for (const Case& c : {Case{0, btNo}, Case{1, btAtype}, Case{15, btAtype}, Case{16, btPtype}, Case{131, btPtype},
                        Case{132, btBtype}, Case{210, btBtype}, Case{257, btEtype}, Case{275, btKtype},
                        Case{289, btDtype}, Case{290, btVchType}, Case{296, btVchType}, Case{308, btRtype},
                        Case{332, btMtype}, Case{349, btGtype}, Case{369, btCSType}, Case{379, btLBType},
                        Case{380, btNType}, Case{414, btNType}, Case{415, btNo}, Case{65535, btNo}})
    EXPECT_EQ(f().GetBasicTypeByField(TFieldsList(c.field)), c.kind) << c.field;
}

// Every row of the kind table: first, last, the five role fields, letter,
// levels, caption and the right flag.
TEST_F(ProductCatalogue, KindTable) {
  // A zero in a role column means flNull, that is, the kind has no such field. The btNo row has
  // first 1 and last 0, an empty range that a first-to-last loop skips. The right column holds an
  // ordinal rather than a plain yes or no: 114, 192 and 274 each lie inside their own kind's
  // range.
  struct Row {
    TBasicType kind;
    int first, last, typeid_, sonnum, rec, fullName, userCode;
    const char* letter;
    int levels;
    const char* caption;
    int right;
  };
  const Row rows[] = {
      {btNo, 1, 0, 0, 0, 0, 0, 0, "U", 1, "", 0},
      {btAtype, 2, 14, 2, 3, 4, 7, 8, "A", 5, "科目", 0},
      {btPtype, 16, 130, 16, 17, 18, 21, 22, "P", 5, "商品", 114},
      {btBtype, 132, 209, 132, 133, 134, 137, 138, "B", 5, "单位", 192},
      {btEtype, 211, 256, 211, 212, 213, 216, 217, "E", 5, "职员", 0},
      {btKtype, 258, 274, 258, 259, 260, 263, 264, "K", 5, "仓库", 274},
      {btGtype, 333, 348, 333, 335, 334, 336, 337, "G", 1, "货位", 0},
      {btDtype, 276, 288, 276, 277, 278, 281, 282, "D", 1, "部门", 0},
      {btRtype, 297, 307, 297, 298, 299, 302, 303, "R", 5, "片区", 0},
      {btVchType, 290, 295, 290, 291, 294, 292, 0, "V", 1, "单据类型", 0},
      {btMtype, 309, 331, 309, 311, 312, 313, 314, "M", 1, "门店", 0},
      {btNType, 380, 413, 0, 0, 0, 0, 0, "U", 1, "", 0},
      {btCSType, 350, 368, 350, 354, 351, 356, 355, "S", 5, "生产厂商", 0},
      {btLBType, 370, 378, 370, 374, 371, 375, 376, "L", 5, "商品类别", 0},
      {btAll, 2, 413, 0, 0, 0, 0, 0, "U", 1, "", 0},
  };
  for (const Row& r : rows) {
    // Adds the kind's ordinal to failure messages, since all rows share the same EXPECT lines.
    SCOPED_TRACE(int(r.kind));
    EXPECT_EQ(f().GetBeginFieldsListOrd(r.kind), r.first);
    EXPECT_EQ(int(f().GetEndFieldList(r.kind)), r.last);
    EXPECT_EQ(int(f().GetTypeidField(r.kind)), r.typeid_);
    EXPECT_EQ(int(f().GetSonnumField(r.kind)), r.sonnum);
    EXPECT_EQ(int(f().GetRecField(r.kind)), r.rec);
    EXPECT_EQ(int(f().GetFullNameField(r.kind)), r.fullName);
    EXPECT_EQ(int(f().GetUsercodeField(r.kind)), r.userCode);
    EXPECT_EQ(f().BasicTypeToChar(r.kind), r.letter);
    EXPECT_EQ(f().GetBaiscTypesLevels(r.kind), r.levels);
    EXPECT_EQ(f().GetBasicTypeCaption(r.kind), r.caption);
    EXPECT_EQ(int(f().HaveRightField(r.kind)), r.right);
    EXPECT_EQ(f().GetBRootID(r.kind), "00000");
  }
}

// An unknown kind must get the neutral answers, not read past the end of a table: ordinal 0,
// flNull and the letter "U" that btNo also has.
TEST_F(ProductCatalogue, AKindOutsideTheEnumeration) {
  TBasicType stray = TBasicType(200);
  EXPECT_EQ(f().GetBeginFieldsListOrd(stray), 0);
  EXPECT_EQ(f().GetEndFieldList(stray), flNull);
  EXPECT_EQ(f().BasicTypeToChar(stray), "U");
  EXPECT_EQ(f().GetTypeidField(stray), flNull);
  EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(stray, flPFullName));
}

// An offset is the field's ordinal minus the first ordinal of its kind: flPFullName is 21 and
// btPtype starts at 16, giving 5. Fields without a kind give -1. The two-argument overload goes
// the other way and adds the offset to the kind's start, so btNType with 34 is 380 + 34 = 414,
// flEnd.
TEST_F(ProductCatalogue, Offsets) {
  EXPECT_EQ(f().GetOffSetOrFieldsList(flNQty), 0);
  EXPECT_EQ(f().GetOffSetOrFieldsList(flAssist), 33);
  EXPECT_EQ(f().GetOffSetOrFieldsList(flPFullName), 5);
  EXPECT_EQ(f().GetOffSetOrFieldsList(flBegin), -1);
  EXPECT_EQ(f().GetOffSetOrFieldsList(flNull), -1);
  EXPECT_EQ(f().GetOffSetOrFieldsList(flA_P), 13);
  EXPECT_EQ(f().GetOffSetOrFieldsList(Integer(btPtype), 5), flPFullName);
  EXPECT_EQ(f().GetOffSetOrFieldsList(Integer(btNType), 34), flEnd);
  // A sum that names no field, and kinds that are no kind, stay inside the
  // enumeration.
  EXPECT_EQ(f().GetOffSetOrFieldsList(Integer(btNType), 35), flNull);
  // 16 - 17 is -1, below the enumeration, so the answer is flNull.
  EXPECT_EQ(f().GetOffSetOrFieldsList(Integer(btPtype), -17), flNull);
  // A kind that does not exist starts at 0, so the offset itself becomes the ordinal.
  EXPECT_EQ(f().GetOffSetOrFieldsList(-1, 5), TFieldsList(5));
  // Extreme arguments must yield flNull as well, so the sum must not wrap round into a valid
  // ordinal.
  EXPECT_EQ(f().GetOffSetOrFieldsList(MaxInt, MaxInt), flNull);
}

// GetBasicTypeStr differs from BasicTypeToChar for btNType: it succeeds with an empty string where
// the other answers "U". Starting from "x" proves that the output is overwritten.
TEST_F(ProductCatalogue, KindLetters) {
  String text = "x";
  EXPECT_TRUE(f().GetBasicTypeStr(btNType, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(f().GetBasicTypeStr(btMtype, text));
  EXPECT_EQ(text, "M");
}

TEST_F(ProductCatalogue, SpecialCharactersAllowParentheses) {
  String ch = "none";
  // When nothing is found the output argument keeps its old value, so callers must look at the
  // result before using it.
  EXPECT_FALSE(f().haveSpecialChar("阿莫西林(胶囊)", ch));
  EXPECT_EQ(ch, "none");
  EXPECT_TRUE(f().haveSpecialChar("a;b,c", ch));
  // The comma is reported although the semicolon stands earlier in the text, so the output is not
  // simply the first punctuation mark.
  EXPECT_EQ(ch, ",");
  EXPECT_TRUE(f().haveSpecialChar("50%'", ch));
  EXPECT_EQ(ch, "%");
  // The base catalogue refuses the parenthesis.
  TrkBasicGFunctions base;
  EXPECT_TRUE(base.haveSpecialChar("阿莫西林(胶囊)", ch));
  EXPECT_EQ(ch, "(");
}

// For this kind the one-kind check accepts the rec field, 294, and refuses the full name, 292.
// IsSelectBasicField in FieldClasses does the opposite, so the two checks cannot replace each
// other.
TEST_F(ProductCatalogue, VchTypeHasNoUserCode) {
  EXPECT_EQ(f().GetUsercodeField(btVchType), flNull);
  EXPECT_EQ(f().GetFullNameField(btVchType), flVFullname);
  EXPECT_EQ(f().GetRecField(btVchType), flVVchtype);
  EXPECT_TRUE(f().IsSelectBasicFieldForOneBasic(btVchType, flVVchtype));
  EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(btVchType, flVFullname));
}

// Every field class, checked over the whole enumeration against its list.
TEST_F(ProductCatalogue, FieldClasses) {
  auto set = [](std::initializer_list<int> ords) { return std::vector<int>(ords); };
  auto ranges = [](std::initializer_list<std::pair<int, int>> rs) {
    std::vector<int> out;
    for (auto [a, b] : rs)
      for (int i = a; i <= b; ++i) out.push_back(i);
    return out;
  };
  struct Class {
    const char* name;
    // The parameter type in this pointer also selects the TFieldsList overload of IsNumberField,
    // which has another one taking TValueType.
    bool (TrkBasicGFunctions::*test)(TFieldsList);
    std::vector<int> members;
  };
  // The selectable class is the union of the full name and user code classes plus field 34. An
  // empty list, as for IsBSFField, demands false for each ordinal tried.
  const Class classes[] = {
      {"IsTypeIdField", &TrkBasicGFunctions::IsTypeIdField,
       set({2, 16, 132, 211, 258, 276, 290, 297, 309, 333, 350, 370})},
      {"IsRecField", &TrkBasicGFunctions::IsRecField, set({4, 18, 134, 213, 260, 278, 294, 299, 312, 334, 351, 371})},
      {"IsFullnameField", &TrkBasicGFunctions::IsFullnameField,
       set({7, 21, 137, 216, 263, 281, 292, 302, 313, 336, 356, 375})},
      {"IsUserCodeField", &TrkBasicGFunctions::IsUserCodeField,
       set({8, 22, 138, 217, 264, 282, 303, 314, 337, 355, 376})},
      {"IsSelectBasicField", &TrkBasicGFunctions::IsSelectBasicField,
       set({7, 8, 21, 22, 34, 137, 138, 216, 217, 263, 264, 281, 282, 292, 302, 303, 313, 314, 336, 337, 355, 356,
            375, 376})},
      {"IsBasicHideField", &TrkBasicGFunctions::IsBasicHideField,
       ranges({{2, 6}, {16, 20}, {31, 31}, {132, 136}, {151, 151}, {211, 215}, {258, 262}, {268, 268}, {276, 278},
               {290, 291}, {294, 294}, {297, 299}, {309, 309}, {311, 312}, {333, 334}, {350, 354}, {370, 374}})},
      {"IsMemoDateField", &TrkBasicGFunctions::IsMemoDateField, set({294, 386, 388, 389})},
      {"IsNotBasicField", &TrkBasicGFunctions::IsNotBasicField, ranges({{0, 1}, {380, 413}})},
      {"IsNumberField", &TrkBasicGFunctions::IsNumberField, ranges({{380, 385}, {387, 387}})},
      {"IsHejiField", &TrkBasicGFunctions::IsHejiField, set({380, 383, 387})},
      {"IsMoneyField", &TrkBasicGFunctions::IsMoneyField, set({381, 382, 383})},
      {"IsBSFField", &TrkBasicGFunctions::IsBSFField, set({})},
  };
  for (const Class& c : classes) {
    // Runs past flEnd, 414, so that ordinals outside the enumeration are shown to belong to no
    // class.
    for (int id = 0; id <= 416; ++id) {
      bool member = std::find(c.members.begin(), c.members.end(), id) != c.members.end();
      EXPECT_EQ((f().*c.test)(TFieldsList(id)), member) << c.name << " " << id;
    }
  }
}

TEST_F(ProductCatalogue, NumberValueTypes) {
  using enum TValueType;
  EXPECT_TRUE(f().IsNumberField(vtDouble));
  EXPECT_TRUE(f().IsNumberField(vtInteger));
  EXPECT_TRUE(f().IsNumberField(vtDoubleNoTotal));
  EXPECT_FALSE(f().IsNumberField(vtString));
  EXPECT_FALSE(f().IsNumberField(vtDate));
  EXPECT_FALSE(f().IsNumberField(vtTime));
}

TEST_F(ProductCatalogue, SelectableFieldsPerKind) {
  EXPECT_TRUE(f().IsSelectBasicFieldForOneBasic(btPtype, flPFullName));
  EXPECT_TRUE(f().IsSelectBasicFieldForOneBasic(btPtype, flPUserCode));
  EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(btPtype, flPBarCode));
  EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(btPtype, flBFullName));
  EXPECT_TRUE(f().IsSelectBasicFieldForOneBasic(btCSType, flCSUserCode));
  // These kinds have flNull as their full name and user code field, so a bare comparison with the
  // role field would wrongly accept flNull.
  for (TBasicType k : {btNo, btNType, btAll}) {
    EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(k, flNull)) << int(k);
    EXPECT_FALSE(f().IsSelectBasicFieldForOneBasic(k, flAFullName)) << int(k);
  }
  for (int k = 0; k < BasicTypeCount; ++k) EXPECT_FALSE(f().isMustUseRecAsID(TBasicType(k)));
}

// Slots the product catalogue keeps from the base.
TEST_F(ProductCatalogue, InheritedAnswers) {
  EXPECT_EQ(f().GetBLevelLen(btPtype), 5);
  // The parent is the id without its last level of five characters, matching the level length
  // above.
  EXPECT_EQ(f().GetParTypeID(btPtype, "0000100002"), "00001");
  EXPECT_EQ(f().GetRowIndexField(btPtype), flNull);
  EXPECT_TRUE(f().isIntField(flNInt));
  EXPECT_EQ(f().GetBeginFieldList(btAll), flATypeid);
  // flEnd counts as basic because IsNotBasicField covers only 0 to 1 and 380 to 413, which leaves
  // 414 out.
  EXPECT_TRUE(f().IsBasicField(flEnd));
  EXPECT_FALSE(f().IsBasicField(flAssist));
}
