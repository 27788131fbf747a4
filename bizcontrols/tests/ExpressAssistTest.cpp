// The formula editor's text conversion, buttons and checks, and the
// assist-data handlers over a definitions object whose procedure runner
// records what it was asked.
#include <gtest/gtest.h>

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkGridAssistDataHandler.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Tests the formula editor and the assist-data columns of a grid. The editor tests hand parallel
// lists of column properties to one TRkExpressSet, then compare its texts, buttons and verdicts.
// The assist tests register kinds of data with a helper, describe columns to the grid handler in
// "$" separated texts, and ask for values; each request that gets as far as a procedure ends in
// the fixture's Exec, which records it and answers as the test's mode says. Message boxes are
// recorded and read back through BoxTexts.
TOwned<TStringList> Lines(std::initializer_list<const char*> items) {
  TOwned<TStringList> list = MakeOwned<TStringList>();
  for (const char* s : items) list->Add(s);
  return list;
}

// Reading also clears the record, so each call returns only the boxes shown since the last one.
// The tests that loop over cases depend on this.
std::vector<String> BoxTexts() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
  ClearRecordedMessageBoxes();
  return texts;
}

class ExpressEditor : public testing::Test {
 protected:
  void SetUp() override {
    ClearRecordedMessageBoxes();
    editor.reset(Create<TRkExpressSet>(nullptr));
  }
  // Four columns: two numbers, a text, and "Own", which may not be used.
  void Fill() {
    // The four lists are parallel: index i describes the same column in each. "-1" marks a number
    // column and "0" in the visible list one that may not be used. The captions are handed over
    // last, here and wherever a test changes the lists.
    editor->SetIsNumberList(Lines({"0", "-1", "-1", "-1"}).get());
    editor->SetVisibleList(Lines({"1", "1", "1", "0"}).get());
    editor->SetVarList(Lines({"【Memo】", "【Qty】", "【Price】", "【Own】"}).get());
    editor->SetCapList(Lines({"【备注】", "【数量】", "【单价】", "【本列】"}).get());
  }
  std::vector<String> ButtonCaptions() {
    std::vector<String> out;
    for (TRKBitbtn* b : editor->VarButtons()) out.push_back(b->Caption());
    return out;
  }
  // Declared before editor and so destroyed after it.
  TMessageBoxAnswers answers{{}};
  TOwned<TRkExpressSet> editor;
};

}  // namespace

TEST_F(ExpressEditor, TextsConvertInOnePassAndAReplacementIsNotReplacedAgain) {
  // A caption that is another column's internal name: applying the pairs
  // one after another would turn 【Qty】 into 【数量】 and then into 【Total】.
  auto vars = Lines({"【Qty】", "【数量】", "【Qty】2"});
  // Pairs go by index. The first caption is also the second internal name, and the third internal
  // name begins with the first, so both chained replacement and a too short match would show.
  auto caps = Lines({"【数量】", "【Total】", "【第二数量】"});
  struct Case {
    const char* inner;
    const char* display;
  };
  // In "【Qty】2*2" the longer name 【Qty】2 has to win; matching 【Qty】 first would give "【数量】2*2".
  // Every case is also converted back with the lists exchanged and must give the inner text again.
  for (const Case& c : {Case{"【Qty】+【数量】", "【数量】+【Total】"}, Case{"【Qty】2*2", "【第二数量】*2"},
                        Case{"IF(【Qty】>0,【数量】,0)", "IF(【数量】>0,【Total】,0)"}, Case{"1+2", "1+2"},
                        Case{"", ""}}) {
    SCOPED_TRACE(c.inner);
    EXPECT_EQ(TRkExpressSet::ConvertText(c.inner, vars.get(), caps.get()), c.display);
    EXPECT_EQ(TRkExpressSet::ConvertText(c.display, caps.get(), vars.get()), c.inner);
  }
  // Lists of unequal length convert only the indices both hold.
  EXPECT_EQ(TRkExpressSet::ConvertText("【Qty】2", vars.get(), Lines({"【数量】"}).get()), "【数量】2");
}

TEST_F(ExpressEditor, InnerTextRoundTripsThroughTheMemo) {
  Fill();
  // LENGTH is in neither list and passes through unchanged in both directions.
  editor->SetInnerExpress("【Qty】*【Price】+LENGTH(【Memo】)");
  EXPECT_EQ(editor->Express(), "【数量】*【单价】+LENGTH(【备注】)");
  EXPECT_EQ(editor->InnerExpress(), "【Qty】*【Price】+LENGTH(【Memo】)");
  editor->SetInnerExpress("");
  EXPECT_EQ(editor->Express(), "");
}

TEST_F(ExpressEditor, NumberColumnsGetButtonsFirstAndUnusableOnesNone) {
  Fill();
  EXPECT_EQ(ButtonCaptions(), (std::vector<String>{"【数量】", "【单价】", "【备注】"}));
  // Tag is the column's index in the lists, not the button's position: the first button is 【数量】,
  // column 1, and the third is 【备注】, column 0.
  EXPECT_EQ(editor->VarButtons()[0]->Tag(), 1);
  EXPECT_EQ(editor->VarButtons()[2]->Tag(), 0);
  EXPECT_GT(editor->VarButtons()[0]->Width(), 0);
  EXPECT_EQ(editor->VarButtons()[1]->Left(),
            editor->VarButtons()[0]->Left() + editor->VarButtons()[0]->Width() + 10);
  for (Integer j = 0; j < 6; ++j) EXPECT_EQ(editor->CalcButton(j)->Left(), j * 55 + 15) << j;
  // Nothing usable, or lists of unequal length: no button is made or read
  // past the lists.
  editor->SetVisibleList(Lines({"0", "0"}).get());
  editor->SetCapList(Lines({"【备注】", "【数量】", "【单价】", "【本列】"}).get());
  EXPECT_TRUE(editor->VarButtons().empty());
  editor->SetVisibleList(Lines({"1", "1", "1", "1"}).get());
  // The number list now has one entry, which limits the buttons to index 0 although two captions
  // are given.
  editor->SetIsNumberList(Lines({"-1"}).get());
  editor->SetCapList(Lines({"【备注】", "【数量】"}).get());
  EXPECT_EQ(ButtonCaptions(), std::vector<String>{"【备注】"});
}

TEST_F(ExpressEditor, ChecksRefuseUnusableColumnsAnywhereAndBadFormulas) {
  Fill();
  struct Case {
    String display;
    bool ok;
    const char* box;  // "" for none
  };
  // Well formed, but nested 10,000 deep: it must come back as an ordinary refusal and not exhaust
  // the stack.
  const String deep = String(10000, '(') + "1" + String(10000, ')');
  // The two box texts tell the checks apart. The shorter one is for an unusable or unknown column
  // and for misplaced column brackets, the longer one for a formula that cannot be calculated. The
  // unusable name is found without regard to case but only as a whole word: "own" gets the shorter
  // text, "Owner" the longer.
  for (const Case& c : {
           Case{"【数量】*【单价】", true, ""},
           Case{"IF(【数量】>0,【单价】,0)", true, ""},
           Case{"Qty*2", false, "公式非法，请检查！"},  // bare names are the calculator's, and none is here
           Case{"【本列】+1", false, "公式非法。"},
           Case{"【Own】+1", false, "公式非法。"},
           Case{"Own+1", false, "公式非法。"},
           Case{"IF(【本列】>0,1,0)", false, "公式非法。"},
           Case{"IF(own>0,1,0)", false, "公式非法。"},
           Case{"Owner+1", false, "公式非法，请检查！"},
           Case{"】【", false, "公式非法。"},
           Case{"【未知】+1", false, "公式非法。"},
           Case{"   ", false, "公式非法，请检查！"},
           Case{"()", false, "公式非法，请检查！"},
           Case{"1+", false, "公式非法，请检查！"},
           Case{deep, false, "公式非法，请检查！"},
       }) {
    SCOPED_TRACE(c.display.substr(0, 40));
    editor->SetExpress(c.display);
    EXPECT_EQ(editor->CheckPress(), c.ok);
    std::vector<String> boxes = BoxTexts();
    if (*c.box) EXPECT_EQ(boxes, std::vector<String>{c.box});
    else EXPECT_TRUE(boxes.empty());
  }
}

// Leading and trailing spaces are part of the expected lines, so the texts must match to the last
// blank.
TEST(ExpressHelp, ThirtyThreeLines) {
  std::vector<String> lines = ExpressHelpLines();
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[2], "   条件函数说明：");
  EXPECT_EQ(lines[6], "  ");
  EXPECT_EQ(lines[12], "         if(【销售回款】>100000, 【销售回款】*0.02, 【销售回款】*0.01) ");
  EXPECT_EQ(lines[32], "   AVERAGE 返回一列的平均值");
}

// ------------------------------------------------------------------ assist data

namespace {

// One recorded procedure call. Names and Values run parallel, and the values are kept as text, so
// an empty string also stands for a value that was null.
struct TAssistCall {
  String Proc;
  std::vector<String> Names;
  std::vector<String> Values;
};

class AssistData : public testing::Test {
 protected:
  // What Exec does after recording the call: fill in an output, throw, or return without any
  // output.
  enum class Mode { Answer, Raise, NoOutput };

  void SetUp() override {
    // Fixed at noon on 2024-06-10, so that dates counted from today come out the same on every
    // run.
    Sys().SetNow(EncodeDate(2024, 6, 10) + 0.5);
    ClearRecordedMessageBoxes();
    helper.reset(Create<TrkAssitDataHelper>(nullptr));
    // The fourth argument lists the basic kinds the data depends on, the last one its procedure's
    // parameters in calling order. Id 3 is left undefined, which a later test uses.
    Kind(1, "门店库存", "p_stock", "2,5", {"@ptypeid", "@ktypeid", "@qty"});
    Kind(2, "近期销量", "p_sales", "2", {"@ptypeid", "@begindate", "@enddate", "@qty"});
    Kind(4, "无关", "p_none", "0,11,14", {"@out"});
    Kind(5, "总数", "p_total", "2", {"@out"});
    helper->ExecQuery = TExecProcedure(this, &AssistData::Exec);
    sys = MakeOwned<TStringList>();
    sys->Add("@etypeid=00001");
    grid.reset(Create<TrkGridAssistHandler>(nullptr, nullptr, helper.get(), sys.get()));
  }
  void TearDown() override { Sys().SetNow(0); }
  // The definitions live only until this method returns, so the pointers in refs are good for the
  // AddKind call and no longer.
  void Kind(Integer id, const char* name, const char* proc, const char* kinds, std::vector<const char*> params) {
    std::vector<TOwned<TBusinessParamDefine>> defs;
    std::vector<const TBusinessParamDefine*> refs;
    for (const char* p : params) {
      defs.push_back(TOwned<TBusinessParamDefine>(Create<TBusinessParamDefine>(nullptr)));
      defs.back()->ParamName = p;
      refs.push_back(defs.back().get());
    }
    helper->AddKind(id, name, proc, kinds, refs);
  }
  void Exec(const String& AProc, const std::vector<String>& ANames, const std::vector<Variant>& AValues,
            TParams* AOutput) {
    TAssistCall call{AProc, ANames, {}};
    for (const Variant& v : AValues) call.Values.push_back(VarToStr(v));
    // Recorded before the mode is looked at, so failing calls are counted too.
    calls.push_back(call);
    if (mode == Mode::Raise) throw Exception("存储过程出错");
    if (mode == Mode::NoOutput) return;
    // The output is named @qty for every procedure. The column of kind 5, whose definition says
    // @out, still gets 42.5.
    AOutput->CreateParam(TFieldType::ftFloat, "@qty", TParamType::ptOutput)->SetValue(Variant(42.5));
  }

  TMessageBoxAnswers answers{{}};
  TOwned<TrkAssitDataHelper> helper;
  TOwned<TStringList> sys;
  // The handler is given plain pointers to helper and sys. Declared after them, it is destroyed
  // first.
  TOwned<TrkGridAssistHandler> grid;
  std::vector<TAssistCall> calls;
  Mode mode = Mode::Answer;
};

// Fifteen items, looked up by basic kind number: item 2, counted from 0, is the product P01 and
// item 5 is K01.
const char* const RowOfProduct = " , ,P01, , ,K01, , , , , , , , , ";

}  // namespace

// A configuration is the id of the kind, then groups of six items. In "0$$5$@ktypeid$K9$3" the
// second item is a control's name (empty here), the third the basic kind, the fourth the
// parameter, the fifth a value and the sixth the source. Sources seen in these tests are 0 for the
// grid row, 2 for a control, 3 for the given value, and 4 and 5 for dates.
TEST_F(AssistData, ConfigurationsDefineColumnsOrNoneWithoutRaising) {
  struct Case {
    const char* config;
    Integer id;  // -1: no column
  };
  for (const Case& c : {
           Case{"", -1},
           Case{"0", -1},
           Case{"abc", -1},
           Case{"-3$1$$2$@ptypeid$$0", -1},
           Case{"7$2$ed_Missing$3$@p$$9", -1},   // source 9
           Case{"1$1$$15$@ptypeid$$0", -1},      // kind 15
           Case{"1$1$$-1$@ptypeid$$0", -1},      // kind -1
           Case{"1$0$$2$@ptypeid$$6", -1},       // source 6
           Case{"5", 5},
           Case{"1$1$$2$@ptypeid", 1},           // trailing items dropped: empty
           Case{"1$1$$2$@ptypeid$$0$0$ed$5$@ktypeid$$2", 1},
           Case{"9$1$$2$@x$$0", 9},              // an unknown kind: no procedure
       }) {
    SCOPED_TRACE(c.config);
    // The caption is the same in each pass, so accepted configurations replace one another and the
    // count stays at 1.
    EXPECT_NO_THROW(grid->AddOneColumn("列", c.config));
    EXPECT_EQ(grid->GetIDByCaption("列"), c.id);
    EXPECT_EQ(grid->ColumnCount(), c.id < 0 ? 0 : 1);
  }
  // The column left over is the one from the last case, with the unknown id 9, so there is no
  // procedure name to find.
  EXPECT_EQ(grid->Column("列")->StoreName, "");
  EXPECT_EQ(grid->GetIDByCaption("没有"), -1);
  EXPECT_TRUE(grid->GetValue("没有").IsEmpty());
}

TEST_F(AssistData, ACaptionDefinedAgainReplacesItsColumn) {
  grid->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$$5$@ktypeid$K9$3");
  // The second group names basic kind 5, which is why the column is listed under btKtype. The new
  // definition is a bare id without groups, so that listing has to disappear with the old one.
  EXPECT_EQ(grid->ColumnsOfKind(TBasicType::btKtype), std::vector<String>{"库存"});
  grid->AddOneColumn("库存", "5");
  EXPECT_EQ(grid->ColumnCount(), 1);
  EXPECT_EQ(grid->GetIDByCaption("库存"), 5);
  EXPECT_EQ(grid->Column("库存")->StoreName, "p_total");
  EXPECT_TRUE(grid->ColumnsOfKind(TBasicType::btKtype).empty());
}

TEST_F(AssistData, ValuesComeFromTheRowControlsAndDatesWithTheSystemParameters) {
  grid->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$$5$@ktypeid$K9$3");
  grid->AddOneColumn("总数", "5");
  grid->AddOneColumn("销量", "2$1$$2$@ptypeid$$0$0$$0$@begindate$-5$4$0$$0$@enddate$$5");
  // The value of the begin date is subtracted from today: -5 gives 2024-06-10 + 5 = 2024-06-15.
  // The end date has no value and is today.
  grid->SetGridValues(RowOfProduct);
  EXPECT_EQ(VarToStr(grid->GetValue("库存")), "42.5");
  EXPECT_EQ(VarToStr(grid->GetValue("总数")), "42.5");
  EXPECT_EQ(VarToStr(grid->GetValue("销量")), "42.5");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Proc, "p_stock");
  // The kind's own parameters come first, in their defined order, and the system parameters
  // follow. @qty is sent although the column does not configure it.
  EXPECT_EQ(calls[0].Names, (std::vector<String>{"@ptypeid", "@ktypeid", "@qty", "@etypeid"}));
  // K9 is the value given in the configuration; with source 3 the row's own K01 is not used.
  EXPECT_EQ(calls[0].Values, (std::vector<String>{"P01", "K9", "", "00001"}));
  // Only an ID: the output and the system parameters.
  EXPECT_EQ(calls[1].Names, (std::vector<String>{"@out", "@etypeid"}));
  // Five days ahead as the begin is after today as the end: swapped.
  EXPECT_EQ(calls[2].Values, (std::vector<String>{"P01", "2024-06-10", "2024-06-15", "", "00001"}));
  // A row of fewer than 15 items reads empty past its end.
  grid->SetGridValues("a,b");
  grid->GetValue("库存");
  // Item 2 lies past the end of "a,b", so the product is sent empty and the call is still made.
  EXPECT_EQ(calls.back().Values[0], "");
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AssistData, AParameterWithoutSourceGivesNullAndFailuresABoxAndNoValue) {
  grid->AddOneColumn("缺参", "1$1$$2$@ptypeid$$0");                              // @ktypeid not configured
  grid->AddOneColumn("缺控件", "1$1$$2$@ptypeid$$0$0$ed_Missing$5$@ktypeid$$2");  // no such control
  grid->AddOneColumn("坏日期", "2$1$$2$@ptypeid$$0$0$$0$@begindate$$4$0$$0$@enddate$x$0");
  grid->SetGridValues(RowOfProduct);
  // Null means that a parameter could not be supplied, and in that case the procedure is not
  // called at all.
  for (const char* caption : {"缺参", "缺控件"}) EXPECT_TRUE(grid->GetValue(caption).IsNull()) << caption;
  EXPECT_TRUE(calls.empty());
  grid->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$$5$@ktypeid$K9$3");
  mode = Mode::Raise;
  // A failed call gives Empty, not Null, plus one box that carries the exception's message.
  EXPECT_TRUE(grid->GetValue("库存").IsEmpty());
  std::vector<String> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("存储过程出错"), String::npos);
  mode = Mode::NoOutput;
  EXPECT_TRUE(grid->GetValue("库存").IsEmpty());
  // A procedure that returns without an output is reported as well, again with one box.
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(AssistData, KindsAreOfferedOnlyWhenTheGridHasOneOfTheirKindsAndTheRestIsAtHand) {
  TBasicTypes all;
  for (Integer k = 0; k < BasicTypeCount; ++k) all.Include(TBasicType(k));
  TBasicTypes products;
  products.Include(TBasicType::btPtype);
  auto stores = Lines({"5"});
  auto everything = Lines({"0", "2", "5", "11", "14"});
  struct Case {
    Integer id;
    const TBasicTypes* grid;
    TStrings* controls;
    bool offered;
  };
  // Kind 1 depends on "2,5": the grid supplies 2 and the control list must supply 5, so it drops
  // out without controls. Controls alone are not enough when the grid has none of the kinds. Kind
  // 5 depends only on 2 and needs no controls.
  for (const Case& c : {Case{1, &products, stores.get(), true}, Case{1, &products, nullptr, false},
                        Case{1, nullptr, everything.get(), false}, Case{4, &all, everything.get(), false},
                        Case{5, &products, nullptr, true}, Case{9, &all, everything.get(), false}}) {
    SCOPED_TRACE(c.id);
    // The helper takes the set by reference, so a case without a grid passes this empty one.
    TBasicTypes none;
    EXPECT_EQ(helper->isNeedToShow(c.id, c.grid ? *c.grid : none, c.controls), c.offered);
  }
  EXPECT_TRUE(helper->CanShow(1));
  helper->SetNoShowTypeList("1,3");
  EXPECT_FALSE(helper->CanShow(1));
  EXPECT_TRUE(helper->CanShow(5));
  // Kind 1 was offered with these same arguments above; the no-show list alone turns it off.
  EXPECT_FALSE(helper->isNeedToShow(1, products, stores.get()));
  EXPECT_EQ(helper->GetStoreNameByID(2), "p_sales");
  EXPECT_EQ(helper->GetStoreNameByID(3), "");
}

TEST_F(AssistData, ListingTheFormsControlsNeverFreesThem) {
  TOwned<TForm> form(Create<TForm>(nullptr));
  TEdit* edit = Create<TEdit>(form.get());
  edit->SetName("edit");
  TOwned<TStringList> list = MakeOwned<TStringList>();
  // The list starts out holding a live control of the form. If emptying it freed its objects, the
  // component count below would fall from 1 to 0 and edit would point at a freed object.
  list->AddObject("edit", edit);
  GetBasicComList(form.get(), list.get(), nullptr, true);
  EXPECT_EQ(list->Count(), 0);
  GetBasicComList(form.get(), list.get(), nullptr, false);
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(edit->Name(), "edit");
}
