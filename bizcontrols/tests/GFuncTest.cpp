/*
 * Pins down what the base catalogue answers when nothing is overridden, how its helpers change
 * once a catalogue overrides levels and ranges, and what the free functions for fields and number
 * texts return. Base() gives a bare catalogue that is called directly, without being installed.
 * GetBGFuncs instead reads the global BGFuncs, which ScopedCatalogue fills for the length of a
 * scope. Tests that expect the global to be empty therefore depend on earlier ones having left
 * nothing installed.
 */
#include <gtest/gtest.h>

#include "bizcontrols/tests/CatalogueFixture.h"
#include "platform/rtl/Variant.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

TOwned<TrkBasicGFunctions> Base() { return MakeOwned<TrkBasicGFunctions>(); }

}  // namespace

TEST(GFuncBase, RootAndParentIdsUseFiveCharacterLevelsForEveryKind) {
  auto f = Base();
  for (int k = 0; k < BasicTypeCount; ++k) EXPECT_EQ(f->GetBRootID(TBasicType(k)), "00000") << k;
  EXPECT_EQ(f->GetReturnRootID(btNo), "00000");
  EXPECT_EQ(f->GetParTypeID(btPtype, "00001"), "00000");
  EXPECT_EQ(f->GetParTypeID(btPtype, "0000100002"), "00001");
  // The parent is the id without its last five characters. An empty id has nothing to cut, and
  // like a first-level id it answers with the root.
  EXPECT_EQ(f->GetParTypeID(btPtype, ""), "00000");
  EXPECT_EQ(f->GetParTypeID(btPtype, "000010000200003"), "0000100002");
}

// The non-virtual helpers ask the virtual slots, so a catalogue's own
// levels and ranges carry through them.
TEST(GFuncBase, HelpersFollowTheCataloguesOverrides) {
  TFixtureCatalogue f;
  // The fixture's levels are three characters long, so the root shrinks to three zeros and
  // "abcdef" is cut to "abc".
  EXPECT_EQ(f.GetBRootID(btPtype), "000");
  EXPECT_EQ(f.GetParTypeID(btPtype, "abcdef"), "abc");
  EXPECT_EQ(f.GetParTypeID(btPtype, "abc"), "000");
  EXPECT_EQ(f.GetBeginFieldList(btPtype), flPTypeid);
  // The bare base says true for this field (see NeutralAnswers), so the false here has to come
  // from the fixture's ranges.
  EXPECT_FALSE(f.IsBasicField(flNQty));
  EXPECT_TRUE(f.IsBasicField(flNPrice));
}

TEST(GFuncBase, NeutralAnswers) {
  auto f = Base();
  EXPECT_EQ(f->GetBLevelLen(btAll), 5);
  EXPECT_EQ(f->GetEndFieldList(btPtype), flEnd);
  EXPECT_EQ(f->GetBeginFieldsListOrd(btPtype), -1);
  // -1 names no field: the begin field is flNull, not a wrapped ordinal.
  EXPECT_EQ(f->GetBeginFieldList(btPtype), flNull);
  EXPECT_EQ(f->GetOffSetOrFieldsList(flPFullName), -1);
  // flNull is the answer for a kind and offset that name no field, so callers have to test for it
  // before using the result.
  EXPECT_EQ(f->GetOffSetOrFieldsList(2, 5), flNull);
  EXPECT_EQ(f->GetBasicTypeByField(flPFullName), btNo);
  EXPECT_EQ(f->GetTypeidField(btPtype), flNull);
  EXPECT_EQ(f->HaveRightField(btPtype), flNull);
  EXPECT_EQ(f->GetBaiscTypesLevels(btPtype), -1);
  EXPECT_TRUE(f->CanUseTreeCoalition(btPtype));
  EXPECT_EQ(f->BasicTypeToChar(btPtype), "");
  EXPECT_EQ(f->GetBasicTypeCaption(btPtype), "");
  EXPECT_TRUE(f->IsBasicField(flNQty));
  String text = "kept";
  f->GetBasicTypeStr(btPtype, text);
  // The base leaves the caller's string as it was and does not clear it, so a caller should set it
  // beforehand.
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(f->isIntField(flNInt));
  EXPECT_FALSE(f->isIntField(flNQty));
  EXPECT_FALSE(f->isNotInt(flNInt));
  EXPECT_TRUE(f->isNotInt(flNull));
}

TEST(GFuncBase, KindsAndDateFields) {
  auto f = Base();
  for (TBasicType k : {btNo, btVchType, btNType, btAll}) EXPECT_FALSE(f->isBasicType(k)) << int(k);
  for (TBasicType k : {btAtype, btPtype, btMtype, btCSType, btLBType}) EXPECT_TRUE(f->isBasicType(k)) << int(k);
  EXPECT_TRUE(f->isDateOrVchType(flNDate));
  EXPECT_TRUE(f->isDateOrVchType(flNVchtype));
  // The bill type check accepts flNVchtype but not the similarly named flVVchtype.
  EXPECT_FALSE(f->isDateOrVchType(flVVchtype));
}

TEST(GFuncBase, BillColumnRoles) {
  auto f = Base();
  using enum TVchNumField;
  for (TVchNumField v : {vcfTotal, vcfTotal01, vcfTotal04, vcfSaleMoney, vcfBargainTotal})
    EXPECT_TRUE(f->isTotalVchField(v)) << int(v);
  // VcfExactMoney is no total here yet counts as calculated below, so the two checks cannot stand
  // in for each other.
  for (TVchNumField v : {vcfNull, vcfUnit, vcfCXFlag, VcfExactMoney}) EXPECT_FALSE(f->isTotalVchField(v)) << int(v);
  for (TVchNumField v : {vcfNull, vcfVchMemo, vcfUnit, vcfBaseUnitText, vcfAssUnitText, vcfAssUnitText2, vcfCXFlag})
    EXPECT_FALSE(f->isCalcVchField(v)) << int(v);
  for (TVchNumField v : {vcfTotal, VcfExactMoney}) EXPECT_TRUE(f->isCalcVchField(v)) << int(v);
}

// The test order wins over the position in the text.
TEST(GFuncBase, SpecialCharacterInTestOrder) {
  auto f = Base();
  struct Case {
    const char* text;
    bool found;
    const char* ch;
  };
  // In "a;b(c" the semicolon comes first, but the bracket is reported because it is tested
  // earlier. In the same way "a)b%" reports the percent sign.
  for (const Case& c : {Case{"a;b(c", true, "("}, Case{"x,y", true, ","}, Case{"a)b%", true, "%"},
                        Case{"o'k;", true, "'"}, Case{"纯文本", false, "untouched"}}) {
    // Set afresh for each case: when nothing is found, the output has to keep what the caller put
    // in.
    String ch = "untouched";
    EXPECT_EQ(f->haveSpecialChar(c.text, ch), c.found) << c.text;
    EXPECT_EQ(ch, c.ch) << c.text;
  }
}

TEST(GFuncGlobal, AnEmptyCatalogueIsAClearErrorNotACrash) {
  // Stops the test at once if a catalogue is still installed, since the checks below would then
  // fail for the wrong reason.
  ASSERT_EQ(BGFuncs, nullptr);
  EXPECT_THROW(GetBGFuncs(), EBGFuncsMissing);
  try {
    GetBGFuncs();
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message().empty());
  }
  {
    ScopedCatalogue installed(Create<TFixtureCatalogue>());
    // A length of 3 shows that the fixture answers; the bare base would say 5.
    EXPECT_EQ(GetBGFuncs().GetBLevelLen(btPtype), 3);
  }
  // Leaving the scope has to empty the global again, or later tests would see a catalogue that is
  // gone.
  EXPECT_THROW(GetBGFuncs(), EBGFuncsMissing);
}

TEST(GFuncUnit, AssistAndPerBillFieldRanges) {
  struct Case {
    TFieldsList field;
    bool vsf, dsf, saveCaption;
  };
  // The cases sit on the edges of the ranges. flVSF1 and flVSF10 both count, but among the flDSF
  // fields the range ends at flDSF5, so flDSF6 and flDSF10 are refused. Saving a caption is
  // allowed for the flVSF fields and also for flSelfAddtion and flDisplayField.
  for (const Case& c : {Case{flNVchtype, false, false, false}, Case{flVSF1, true, false, true},
                        Case{flVSF10, true, false, true}, Case{flDSF1, false, true, false},
                        Case{flDSF5, false, true, false}, Case{flDSF6, false, false, false},
                        Case{flDSF10, false, false, false}, Case{flSelfFullName, false, false, false},
                        Case{flSelfAddtion, false, false, true}, Case{flDisplayField, false, false, true},
                        Case{flAssist, false, false, false}}) {
    EXPECT_EQ(IsVsfField(c.field), c.vsf) << int(c.field);
    EXPECT_EQ(IsDsfField(c.field), c.dsf) << int(c.field);
    EXPECT_EQ(AllowSaveCaption2LayOut(c.field), c.saveCaption) << int(c.field);
  }
}

TEST(GFuncUnit, DisplayTextsOfNumbers) {
  using enum TDisplayFormat;
  struct Case {
    Variant value;
    Integer digits;
    TDisplayFormat format;
    bool total;
    const char* text;
  };
  // Null, text that is no number and zero give an empty string, except that dfAccount0 shows zero
  // as "0.00". Text that reads as a number is formatted like one. With two digits dfNormal leaves
  // 2.5 unpadded, dfEnd00 pads 1234.5 to "1234.50", and dfAccount also groups it as "1,234.50".
  const Case cases[] = {
      {Variant::Null(), 2, dfNormal, false, ""},
      {Variant("abc"), 2, dfNormal, false, ""},
      {Variant(0.0), 2, dfNormal, false, ""},
      {Variant(0.001), 2, dfNormal, false, ""},  // rounds to "0"
      {Variant(0.0), 2, dfAccount, false, ""},
      {Variant(2.5), 2, dfNormal, false, "2.5"},
      {Variant("1234.5"), 2, dfAccount, false, "1,234.50"},
      {Variant(1234.5), 2, dfEnd00, false, "1234.50"},
      {Variant(1234.5), 2, dfSemicolon, false, "1,234.50"},
      {Variant(0.0), 2, dfEnd00ZeroEmpty, false, ""},
      {Variant(0.0), 2, dfAccount0, false, "0.00"},
      {Variant(12.3), 2, dfBig, true, "壹拾贰元叁角"},
      {Variant(1e300), 2, dfBig, true, "数值太大，不能转换！"},
      // Beyond the fixed formats the platform falls back to its general form.
      {Variant(1e300), 2, dfNormal, false, "1E300"},
      {Variant(1e300), 2, dfAccount, false, "1E300"},
      {Variant("1e300"), 2, dfSemicolon, false, "1E300"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The case index goes into the failure message because several rows share the same value or
    // the same expected text.
    EXPECT_EQ(GetDFString2(c.value, c.digits, c.format, c.total), c.text) << "case " << i;
  }
}

TEST(GFuncUnit, ClearZeroKeepsModeAndSourceField) {
  // Fields are given values other than their cleared ones first, so that a reset which skipped one
  // of them would show.
  TSelectBasicParam p;
  p.SelectBasicMode = TSelectBasicMode::sbtBtnClick;
  p.SearchType = 3;
  p.SearchString = "阿莫西林";
  p.KTypeID = "00001";
  p.Assistant1 = "a";
  p.Assistant5 = "e";
  p.BaseUnit = 2;
  p.DisplayStop = 1;
  p.SourceFieldsList = flPFullName;
  ClearZero(p);
  // The mode and the source field survive the reset, so a caller can clear the search values and
  // go on with the same selection.
  EXPECT_EQ(p.SelectBasicMode, TSelectBasicMode::sbtBtnClick);
  EXPECT_EQ(p.SourceFieldsList, flPFullName);
  EXPECT_EQ(p.SearchType, 0);
  EXPECT_EQ(p.BaseUnit, 0);
  EXPECT_EQ(p.DisplayStop, 0);
  EXPECT_EQ(p.SubjectType, TSubjectType::stAll);
  EXPECT_EQ(p.SearchString, "");
  EXPECT_EQ(p.KTypeID, "");
  EXPECT_EQ(p.Assistant1, "");
  EXPECT_EQ(p.Assistant5, "");
}
