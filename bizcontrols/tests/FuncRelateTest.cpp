/*
 * Checks parameter lists, the function items that carry them, the ownership of menu trees, and the
 * handler that turns a control's related functions into a comma-separated id list. RelateHost
 * wires a function list, a dataset and the handler together and answers the handler's events. A
 * lookup goes from GetRelates through the load event into the dataset, is filtered against the
 * function list and is then cached by control number. Tests change the host's Rows and watch Loads
 * to tell a cached answer from a fresh one. The events have to be set before a load or an SQL call
 * can succeed.
 */
#include <gtest/gtest.h>

#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkFunctions.h"
#include "bizcontrols/rkMenuList.h"
#include "bizcontrols/rkParamObjectUnit.h"
#include "bizcontrols/tests/TableFixture.h"
#include "platform/rtl/Numbers.h"

TEST(ParamObject, NamesIgnoreLatinCaseOnly) {
  auto params = MakeOwned<TParamObject>();
  params->Add("BillID", Variant(1));
  params->Add("billid", Variant(2));
  ASSERT_EQ(params->Count(), 1);
  EXPECT_EQ(params->Params()[0].ParamName, "BillID");
  // The second Add found the existing entry: it replaced the value but kept the first spelling of
  // the name.
  EXPECT_EQ(params->Params()[0].ParamValue.AsInteger(), 2);
  // In GBK these differ only in a trail byte that reads as "A" and "a".
  params->Add("癆", Variant(3));
  params->Add("癮", Variant(4));
  ASSERT_EQ(params->Count(), 3);
  EXPECT_EQ(params->Params()[1].ParamValue.AsInteger(), 3);
  EXPECT_EQ(params->Params()[2].ParamValue.AsInteger(), 4);
}

// Clearing empties ordinary slots without removing them, so a system parameter keeps its index as
// well as its value.
TEST(ParamObject, ClearKeepsSystemParametersAndSlots) {
  auto params = MakeOwned<TParamObject>();
  params->Add("a", Variant(1));
  params->Add("sys", Variant(2), true);
  params->Add("b", Variant(3));
  params->Clear();
  EXPECT_EQ(params->Count(), 3);
  EXPECT_EQ(params->Params()[1].ParamName, "sys");
  EXPECT_EQ(params->Params()[1].ParamValue.AsInteger(), 2);
  params->Add("c", Variant(4));
  // The new name reuses the first emptied slot, index 0, so the count stays at 3.
  EXPECT_EQ(params->Count(), 3);
  EXPECT_EQ(params->Params()[0].ParamName, "c");

  // The last argument decides whether an unknown name is created. With false the call changes
  // nothing; with true it takes the next free slot, index 2, where b used to be.
  params->SetValue("missing", Variant(5), false);
  EXPECT_EQ(params->IndexOf("missing"), -1);
  params->SetValue("missing", Variant(5), true);
  EXPECT_EQ(params->IndexOf("MISSING"), 2);
  EXPECT_FALSE(params->Params()[2].IsSystem);
}

TEST(Functions, CloneCopiesAllButActionAndMenu) {
  TOwned<TrkFunctionItem> src(Create<TrkFunctionItem>(nullptr)), dst(Create<TrkFunctionItem>(nullptr));
  EXPECT_FALSE(src->HaveRight());
  EXPECT_FALSE(src->InRelate());
  EXPECT_TRUE(src->InVersion());
  src->SetID(7);
  src->SetCaption("销售单");
  src->SetHaveRight(true);
  src->SetInRelate(true);
  src->SetActionName("act");
  src->SetInMenu(true);
  src->Params()->Add("p", Variant(1));
  // Gives the target a parameter of its own, to show that cloning replaces the target's list and
  // does not merge into it.
  dst->Params()->Add("old", Variant(9));
  dst->CloneFrom(src.get());
  EXPECT_EQ(dst->ID(), 7);
  EXPECT_EQ(dst->Caption(), "销售单");
  EXPECT_TRUE(dst->HaveRight());
  EXPECT_TRUE(dst->InRelate());
  EXPECT_EQ(dst->ActionName(), "");
  EXPECT_FALSE(dst->InMenu());
  EXPECT_EQ(dst->Params()->IndexOf("p"), 0);
  EXPECT_EQ(dst->Params()->IndexOf("old"), -1);
}

TEST(MenuList, ItemsFreeTheirTrees) {
  auto menus = MakeOwned<TrkMenuDBHelpher>(nullptr);
  auto* top = Create<TrkMenuItemData>(nullptr);
  auto* detail = new TrkMenuDetial;
  detail->MID = 12;
  detail->nFID = 34;
  detail->sDispCaption = "销售";
  // From here the menu item owns the detail record, so the test does not delete it.
  top->SetMenuDetail(detail);
  auto* leaf = Create<TrkMenuItemData>(nullptr);
  top->SubMenus()->AddObject("leaf", leaf);
  menus->SysMenus()->AddObject("top", top);
  // The same leaf now sits in the top item's sub menus and in the leaf list. Only one of the two
  // may free it.
  menus->SysLeaveMenus()->AddObject("leaf", leaf);
  EXPECT_TRUE(top->IsPar());
  EXPECT_EQ(top->Caption(), "销售");
  EXPECT_EQ(top->sID(), "12");
  EXPECT_EQ(top->sFID(), "34");
  // Freed once each when the holder goes (the sanitizer build checks).
}

namespace {

// A host stand-in: a function list and a loader that serves rows of FID.
class RelateHost : public TObject {
 public:
  RelateHost() {
    Funcs = MakeOwned<TrkFuncHandler>(nullptr);
    Handler = MakeOwned<TrkFuncRelateHandler>(nullptr);
    Data = MakeOwned<TClientDataSet>(nullptr);
    // The handler gets plain pointers; the host's own members keep the function list and the
    // dataset alive.
    Handler->SetFuncHandler(Funcs.get());
    Handler->SetClientDataSet(Data.get());
    Handler->SetETypeID("00001");
    // Items 2, 3 and 4 each fail one condition, so each check is tried on its own. Items 1 and 5
    // pass all three.
    AddFunc(1, true, true, true);
    AddFunc(2, false, true, true);  // no right
    AddFunc(3, true, false, true);  // other edition
    AddFunc(4, true, true, false);  // not for relating
    AddFunc(5, true, true, true);
  }
  ~RelateHost() override {
    // The items are freed by hand while Funcs still exists, since members are destroyed after this
    // body. A list that also freed its objects would free them twice.
    for (Integer i = 0; i < Funcs->FuncList()->Count(); ++i) FreeObject(Funcs->FuncList()->GetObject(i));
  }
  void AddFunc(Integer id, bool right, bool version, bool relate) {
    auto* item = Create<TrkFunctionItem>(nullptr);
    item->SetID(id);
    item->SetHaveRight(right);
    item->SetInVersion(version);
    item->SetInRelate(relate);
    Funcs->FuncList()->AddObject(IntToStr(id), item);
  }
  void Load(TObject*, const String& AETypeID, TDataSet* ADataSet, char AMode, Integer AControlNo) {
    ++Loads;
    LastEtype = AETypeID;
    LastMode = AMode;
    LastControl = AControlNo;
    // The cast relies on the handler passing back the client dataset it was given in the
    // constructor.
    FillTable(static_cast<TClientDataSet*>(ADataSet), Columns, Rows);
  }
  void Execute(TObject*, const String& ASQL) {
    if (ASQL.empty()) throw Exception("empty");
    LastSQL = ASQL;
  }

  TOwned<TrkFuncHandler> Funcs;
  TOwned<TrkFuncRelateHandler> Handler;
  TOwned<TClientDataSet> Data;
  std::vector<TColumnSpec> Columns{{"FID", TFieldType::ftInteger}};
  // Id 99 is not in the function list. With 2, 3 and 4 filtered out, the rows give "5,1", which
  // also shows that row order is kept and not sorted.
  std::vector<std::vector<Variant>> Rows{{5}, {2}, {3}, {4}, {99}, {1}};
  Integer Loads = 0;
  String LastEtype;
  char LastMode = 0;
  Integer LastControl = 0;
  String LastSQL;
};

}  // namespace

TEST(FuncRelate, OnlyUsableFunctionsAreListedAndCached) {
  RelateHost host;
  EXPECT_EQ(host.Handler->GetRelates(10), "");  // no loader yet
  host.Handler->SetOnLoadFromDB(TOnGetRelateFuncsEvent(&host, &RelateHost::Load));
  // Control number 0 is answered without calling the loader, as the load count confirms.
  EXPECT_EQ(host.Handler->GetRelates(0), "");
  EXPECT_EQ(host.Loads, 0);
  EXPECT_EQ(host.Handler->GetRelates(10), "5,1");
  EXPECT_EQ(host.LastEtype, "00001");
  EXPECT_EQ(host.LastMode, 'C');
  EXPECT_EQ(host.LastControl, 10);
  host.Rows = {{1}};
  EXPECT_EQ(host.Handler->GetRelates(10), "5,1");  // cached
  EXPECT_EQ(host.Handler->GetRelatesWithRefresh(10), "1");
  host.Rows = {};
  // Dropping the cached entry makes the next GetRelates load again, this time from no rows.
  host.Handler->DeleteFromRalates(10);
  EXPECT_EQ(host.Handler->GetRelates(10), "");
  // Taken after the empty result was loaded, so a second load for the same control would raise the
  // count.
  Integer loads = host.Loads;
  EXPECT_EQ(host.Handler->GetRelates(10), "");  // the empty list is cached too
  EXPECT_EQ(host.Loads, loads);
}

TEST(FuncRelate, ARelatedFunctionDatasetWithoutFIDFailsTheLoad) {
  RelateHost host;
  host.Handler->SetOnLoadFromDB(TOnGetRelateFuncsEvent(&host, &RelateHost::Load));
  host.Columns = {{"ID", TFieldType::ftInteger}};
  host.Rows = {{1}};
  // The loader itself succeeds here; it is the missing FID column that makes the result false.
  // GetRelates then answers with an empty list instead of raising.
  EXPECT_FALSE(host.Handler->LoadFromDB(11));
  EXPECT_EQ(host.Handler->GetRelates(11), "");
}

TEST(FuncRelate, ExecuteSQLReportsTheHostsAnswer) {
  RelateHost host;
  EXPECT_FALSE(host.Handler->ExecuteSQL("x"));
  host.Handler->SetOnExecuteSQL(TOnExecuteRelateFuncSQL(&host, &RelateHost::Execute));
  EXPECT_TRUE(host.Handler->ExecuteSQL("Execute rk_ControlRelateFuncs 'W'"));
  EXPECT_EQ(host.LastSQL, "Execute rk_ControlRelateFuncs 'W'");
  // The host throws on empty text, and the handler turns that into false, the same answer as with
  // no event set.
  EXPECT_FALSE(host.Handler->ExecuteSQL(""));
}
