// The column model: declaring columns, the three strings, what reaches the
// host's layout store, rights, and refused stored strings.
#include <gtest/gtest.h>

#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "bizgrid/tests/LineGrid.h"
#include "platform/classes/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

class ColumnModel : public testing::Test {
 protected:
  void SetUp() override {
    table = MakeFieldTable(StandardFields());
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 800, 500);
    grid = Create<TRkBandGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 780, 400);
    grid->SetBasicRecordAll_C(table.get());
    grid->SetGridFieldConfigClass(store.Service());
    model = grid->ColumnConfig();
  }
  void TearDown() override { form.reset(); }

  // The layout string's captions in order.
  String Captions(const String& ALayout) {
    String out;
    std::vector<String> items = SplitChain(ALayout);
    for (size_t i = 0; i < items.size(); i += 5) out += items[i] + " ";
    return out;
  }
  String Layout() { return model->CreateBenModuleConfigStr(); }

  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table;
  TFakeLayoutStore store;
  TOwned<TForm> form;
  TRkBandGrid* grid = nullptr;
  TColumnConfig* model = nullptr;
};

}  // namespace

TEST_F(ColumnModel, FreeColumnsAreUniqueAndFreeOfSpecialCharacters) {
  ASSERT_GE(model->AddField(flNMemo, "Spmc", "Spmc", "商品名称", 60, true, false), 0);
  struct Case {
    const char* caption;
    const char* dbName;
  };
  for (const Case& c : {Case{"Spmc", "other"}, Case{"other", "Spmc"}, Case{"a;b", "ab"}, Case{"50%", "pct"},
                        Case{"x'y", "xy"}}) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(model->AddField(flNMemo, c.caption, c.dbName, "", 60, true, false), -1);
    const Integer columns = grid->Columns()->Count();
    EXPECT_EQ(grid->AddField(flNMemo, c.caption, c.dbName, 60, true, "t"), nullptr);
    EXPECT_EQ(grid->Columns()->Count(), columns);
  }
  EXPECT_EQ(model->ItemCount(), 1);
  // Accepted names are taken: the next declaration of one of them fails too.
  EXPECT_NE(grid->AddField(flNMemo, "Ggxh", "Ggxh", 60, true, "规格型号"), nullptr);
  EXPECT_EQ(grid->AddField(flNMemo, "Ggxh2", "Ggxh", 60, true, "规格型号"), nullptr);
}

TEST_F(ColumnModel, MasterDataFieldsOnceTypeidBringsRecAndManufacturer) {
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flPFullName, "", "", 0, true);
  grid->AddField(flPFullName, "", "", 0, true);
  std::vector<TFieldsList> fields;
  for (Integer i = 0; i < model->ItemCount(); ++i) fields.push_back(model->Item(i)->FieldsList);
  EXPECT_EQ(fields, (std::vector<TFieldsList>{flPTypeid, flPRec, flCSTypeid, flCSRec, flPFullName}));
  EXPECT_TRUE(grid->NeedAddCsTypeid());
  // The typeid entry is hidden; its rec entry is no visible column either.
  EXPECT_EQ(model->Item(0)->ACol, -1);
  EXPECT_FALSE(model->Item(1)->UserVisible);
  EXPECT_EQ(model->Item(1)->DatabaseName, "PRec");
  EXPECT_EQ(model->Item(4)->DatabaseName, "PFullName");
  // Without the connection the manufacturer stays out.
  grid->ClearAllField();
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flPTypeid, "", "", 0, true);
  EXPECT_EQ(model->ItemCount(), 2);
}

TEST_F(ColumnModel, WidthZeroTakesTheCatalogueWidthOrOneHundred) {
  table->FieldsArray(flNDate)->DisplayColWidth = 0;
  struct Case {
    TFieldsList field;
    const char* name;
    Integer width;
    Integer expected;
  };
  for (const Case& c : {Case{flNMemo, "a", 0, 100}, Case{flNQty, "b", 0, 80}, Case{flNDate, "c", 0, 100},
                        Case{flNQty, "d", 33, 33}}) {
    SCOPED_TRACE(c.name);
    TvqCustomStdColumn* column = grid->AddField(c.field, c.name, c.name, c.width, true, c.name);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Width(), c.expected);
    EXPECT_EQ(model->Item(model->GetItemIndexByCaption(c.name))->DisplayColWidth, c.expected);
  }
}

TEST_F(ColumnModel, LayoutStringLeavesTheTypeidOutAndWritesFiveItemsAColumn) {
  grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flNQty, "Sl", "Sl", 70, false, "数量");
  model->Item(model->GetItemIndexByCaption("Sl"))->Alignment = TAlignment::taRightJustify;
  model->Item(model->GetItemIndexByCaption("Sl"))->DisplayFormat = TDisplayFormat::dfAccount;
  grid->SetUseConnectPtypeAndCsType(false);
  // Both typeid entries (product, manufacturer) stay out; rec entries go in.
  EXPECT_EQ(Layout(), "Spmc,1,60,0,0,商品Rec,-1,0,0,0,厂商Rec,-1,0,0,0,Sl,-1,70,1,1");
  // A free column without caption travels as one blank.
  model->Item(0)->Caption = "";
  EXPECT_EQ(SplitChain(Layout())[0], " ");
}

TEST_F(ColumnModel, ChainsKeepInnerEmptyItemsAndDropATrailingOne) {
  EXPECT_EQ(SplitChain("a,,b,"), (std::vector<String>{"a", "", "b"}));
  EXPECT_EQ(SplitChain(""), std::vector<String>{});
  EXPECT_EQ(SplitChain(","), std::vector<String>{""});
  EXPECT_EQ(JoinChain({" ", "1", "a b"}), " ,1,a b");
}

TEST_F(ColumnModel, DesignStringsCompareAsSets) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"a,b,c", "a,b,c", true}, Case{"a,b,c", "c,a,b", true}, Case{"a,b", "a,b,c", false},
                        Case{"", "", true}, Case{"a", "", false}, Case{"商品,数量", "数量,商品", true}}) {
    SCOPED_TRACE(String(c.a) + " | " + c.b);
    EXPECT_EQ(TColumnConfig::isDesignStrSame(c.a, c.b), c.same);
  }
}

// A stored string is checked whole: nothing of a refused one is applied.
TEST_F(ColumnModel, RefusedLayoutStringsChangeNothing) {
  DeclareLineGrid(grid);
  const String before = Layout();
  for (const char* bad : {"Spmc,1,160,0", "Spmc,1,160,0,0,Djh", "Spmc,x,160,0,0", "Spmc,1,160,3,0",
                          "Spmc,1,160,0,7", "Spmc,1,160,a,0", "Spmc,1,160,-1,0", "Djh,2,90,0,0,Spmc,1,160,0,9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(model->CheckTextConfig(bad).empty());
    model->ReadTextConfig(bad);
    EXPECT_EQ(Layout(), before);
  }
  EXPECT_EQ(model->CheckTextConfig("Spmc,1,0,2,6,,x,y,z,w"), "");
  EXPECT_FALSE(model->CheckTextConfig("Spmc,1,0,2,6, ,x,y,z,w").empty());
}

TEST_F(ColumnModel, AppliedLayoutOrdersSizesAndHides) {
  DeclareLineGrid(grid);
  model->ReadTextConfig("Spmc,1,160,1,0,gx,2,0,0,0,Djh,3,abc,2,1,Sl,-1,50,0,0");
  EXPECT_EQ(Captions(Layout()).substr(0, 15), "Spmc gx Djh Sl ");
  const TGridFieldType spmc = model->GridFieldType(0);
  EXPECT_EQ(spmc.DisplayColWidth, 160);
  EXPECT_EQ(spmc.Alignment, TAlignment::taRightJustify);
  EXPECT_EQ(spmc.StdColumn->Width(), 160);
  // Widths "0" and "abc" read as 100; a negative position hides.
  EXPECT_EQ(model->GridFieldType(1).DisplayColWidth, 100);
  EXPECT_EQ(model->GridFieldType(2).DisplayColWidth, 100);
  EXPECT_EQ(model->GridFieldType(2).DisplayFormat, TDisplayFormat::dfAccount);
  EXPECT_EQ(model->GridFieldType(3).ACol, -1);
}

// The removal pass for full-name and user-code columns the string does not
// name reaches every entry, the last one included.
TEST_F(ColumnModel, UnnamedNameColumnsGoDownToTheLastEntry) {
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flPUserCode, "", "", 0, true);
  grid->AddField(flPFullName, "", "", 0, true);
  ASSERT_EQ(model->Item(model->ItemCount() - 1)->FieldsList, flPFullName);
  model->ReadTextConfig("Spmc,1,60,0,0");
  EXPECT_LT(model->GetItemIndexByField(flPFullName), 0);
  EXPECT_LT(model->GetItemIndexByField(flPUserCode), 0);
  // A must-show field stays.
  grid->AddMustShowField(flPFullName);
  grid->AddField(flPFullName, "", "", 0, true);
  model->ReadTextConfig("Spmc,1,60,0,0");
  EXPECT_GE(model->GetItemIndexByField(flPFullName), 0);
}

TEST_F(ColumnModel, MergedLayoutIsWholeGroupsJoinedPlainly) {
  grid->AddField(flNMemo, "A", "A", 60, true, "a");
  grid->AddField(flNMemo, "", "blank", 60, true, "b");
  grid->AddField(flNMemo, "C", "C", 60, true, "c");
  grid->AddField(flNMemo, "D", "D", 60, true, "d");
  // Stored knows C and the blank caption (X is gone); A goes before the
  // first later current caption found (the blank one), D, with no later
  // caption, whole at the end.
  const String merged = model->AdapterLocalGridConfig("C,1,90,0,0, ,2,70,0,0,X,3,50,0,0");
  EXPECT_EQ(merged, "C,1,90,0,0,A,1,60,0,0, ,2,70,0,0,D,1,60,0,0");
  EXPECT_EQ(SplitChain(merged).size() % 5, 0u);
  EXPECT_EQ(model->CheckTextConfig(merged), "");
  EXPECT_EQ(store.LocalLayouts[0], Layout());
}

TEST_F(ColumnModel, CaptionStringCarriesCommasOfExpressionsAsAt) {
  grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  TGridFieldType* e = model->Item(0);
  e->Express = "iif(【Sl】>0,1,2)";
  e->CreateByCoustom = true;
  const String captions = model->CreateCaptionConfigStr();
  EXPECT_EQ(captions, "Spmc,商品名称,iif(【Sl】>0@1@2),Spmc,11,6");
  e->Express.clear();
  e->DisplayCaption = "改过";
  model->ReadCaptionConfig(captions);
  EXPECT_EQ(e->Express, "iif(【Sl】>0,1,2)");
  EXPECT_EQ(e->DisplayCaption, "商品名称");
  // Groups that are not six items, or name a kind that is no kind, change
  // nothing.
  model->ReadCaptionConfig("Spmc,x,,Spmc,11");
  model->ReadCaptionConfig("Spmc,x,,Spmc,99,6");
  model->ReadCaptionConfig("Spmc,x,,Spmc,abc,6");
  EXPECT_EQ(e->DisplayCaption, "商品名称");
}

TEST_F(ColumnModel, StoredLayoutIsReadOnceThenTheDesignAndLocalLayoutGoBack) {
  grid->SetMoudleno(9001);
  grid->SetTitle("明细");
  DeclareLineGrid(grid);
  grid->InitGridData();
  // Nothing stored: read, then the new design goes with an empty layout.
  EXPECT_EQ(store.ModesSent().substr(0, 2), "RW");
  const auto& w = store.Requests[1];
  EXPECT_EQ(w.Module, 9001);
  EXPECT_EQ(w.Title, "明细");
  EXPECT_EQ(w.Limit, "1");
  EXPECT_EQ(w.Design, model->CreateDesignConfigStr());
  EXPECT_TRUE(SplitChain(w.Design).size() == 32u);
  // With no local layout the developer's layout stands: the local layout
  // of all columns went out, then the reset to the developer's emptied it.
  ASSERT_GE(store.LocalRequests.size(), 3u);
  EXPECT_EQ(store.LocalRequests[0].first, 'R');
  EXPECT_EQ(SplitChain(store.LocalRequests[1].second).size(), 5u * 32);
  EXPECT_EQ(store.LocalLayouts[9001], "");
  EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 60);
  EXPECT_EQ(model->Item(model->GetItemIndexByCaption("Spmc"))->DisplayColWidth, 60);
}

TEST_F(ColumnModel, AChangedDesignDiscardsTheStoredLayout) {
  grid->SetMoudleno(9001);
  store.Stored[{9001, ""}] = {"Spmc,1,160,0,0", "Spmc,Old", ""};
  store.LocalLayouts[9001] = "Spmc,1,160,0,0";
  DeclareLineGrid(grid);
  grid->InitGridData();
  ASSERT_GE(store.Requests.size(), 2u);
  EXPECT_EQ(store.Requests[1].Mode, 'W');
  EXPECT_EQ(store.Requests[1].Layout, "");
  EXPECT_EQ(store.Requests[1].Design, model->CreateDesignConfigStr());
  EXPECT_TRUE(model->TextConfig().empty());
  EXPECT_EQ(Captions(Layout()).substr(0, 3), "gx ");
}

TEST_F(ColumnModel, ASecondModuleNumberSendsTheTitleWithTheGridIndex) {
  grid->SetMoudleno(9001);
  grid->SetTitle("明细");
  grid->SetGridIndex(2);
  grid->SetMoudlenoTwo(9002);
  grid->SetNotUseGridLimit(true);
  DeclareLineGrid(grid);
  grid->InitGridData();
  ASSERT_FALSE(store.Requests.empty());
  EXPECT_EQ(store.Requests[0].Module, 9002);
  EXPECT_EQ(store.Requests[0].Title, "明细-2");
  EXPECT_EQ(store.Requests[0].Limit, "");
}

TEST_F(ColumnModel, BadStoredLayoutsLeaveTheDevelopersLayout) {
  grid->SetMoudleno(9001);
  DeclareLineGrid(grid);
  const String design = model->CreateDesignConfigStr();
  for (const char* bad : {"Spmc,1,160,0", "Spmc,1,160,9,0", "Spmc,one,160,0,0"}) {
    SCOPED_TRACE(bad);
    store.Stored[{9001, ""}] = {"", design, ""};
    store.LocalLayouts[9001] = bad;
    DeclareLineGrid(grid);
    model->SetDBConf(false);
    grid->InitGridData();
    EXPECT_TRUE(model->TextConfig().empty());
    EXPECT_EQ(Captions(Layout()).substr(0, 3), "gx ");
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 60);
  }
  // A good one is applied.
  store.LocalLayouts[9001] = "Spmc,1,160,0,0";
  DeclareLineGrid(grid);
  model->SetDBConf(false);
  grid->InitGridData();
  EXPECT_EQ(model->TextConfig(), "Spmc,1,160,0,0");
  EXPECT_EQ(Captions(Layout()).substr(0, 5), "Spmc ");
  EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 160);
}

TEST_F(ColumnModel, AHandlerRaisingWhileLoadingLeavesTheDevelopersLayout) {
  grid->SetMoudleno(9001);
  DeclareLineGrid(grid);
  store.Stored[{9001, ""}] = {"", model->CreateDesignConfigStr(), ""};
  store.LocalLayouts[9001] = "";
  store.FailLocalWrites = 1;  // the 'L' save after an empty local layout
  grid->InitGridData();
  EXPECT_TRUE(model->TextConfig().empty());
  EXPECT_EQ(Captions(Layout()).substr(0, 3), "gx ");
}

TEST_F(ColumnModel, RightsOfColumnsAndFields) {
  TOwned<TLimitData> limits = MakeOwned<TLimitData>(nullptr);
  grid->SetLimitData(limits.get());
  grid->SetMoudleno(12);
  limits->SetEtypeId("0000100001");
  limits->SetGridLimit(12, "Spmc", false);
  TOwned<TStringList> refused = MakeOwned<TStringList>();
  refused->Add("Ggxh");
  model->SetLimitCapList(refused.get());
  EXPECT_FALSE(model->GetLimit(flNMemo, "Spmc", false));
  EXPECT_FALSE(model->GetLimit(flNMemo, "Ggxh", false));
  EXPECT_TRUE(model->GetLimit(flNMemo, "Djh", false));
  // A refusal asked to speak shows the box.
  ClearRecordedMessageBoxes();
  EXPECT_FALSE(model->GetLimit(flNMemo, "Spmc", true));
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "您没有查看该字段的权限");
  EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "提示");
  ClearRecordedMessageBoxes();
  // The root employee sees everything.
  limits->SetEtypeId(GetBGFuncs().GetBRootID(btEtype));
  EXPECT_TRUE(model->GetLimit(flNMemo, "Spmc", false));
  EXPECT_TRUE(model->GetLimit(flNMemo, "Ggxh", false));
}

TEST_F(ColumnModel, DisplayTitleTakesTheFormsNameOfTheKind) {
  table->FieldsArray(flPUserCode)->DisplayCaption = "商品编号(商品)";
  EXPECT_EQ(model->GetBFieldDispTitle(flPUserCode), "商品编号(商品)");
  model->SetDevSetFullName(btPtype, "药品");
  EXPECT_EQ(model->GetBFieldDispTitle(flPUserCode), "药品编号(药品)");
  EXPECT_EQ(model->GetBFieldDispTitle(flNull), "");
}

// A stored width is kept to what a screen holds: a width past it would
// overflow the grid's layout sums.
TEST_F(ColumnModel, AStoredWidthBeyondAScreenIsKeptToWhatAScreenHolds) {
  grid->SetMoudleno(9001);
  DeclareLineGrid(grid);
  store.Stored[{9001, ""}] = {"", model->CreateDesignConfigStr(), ""};
  for (const char* width : {"2147483647", "32768"}) {
    SCOPED_TRACE(width);
    store.LocalLayouts[9001] = String("Spmc,1,") + width + ",0,0,Djh,2,2147483647,0,0";
    DeclareLineGrid(grid);
    model->SetDBConf(false);
    grid->InitGridData();
    ASSERT_FALSE(model->TextConfig().empty());
    EXPECT_EQ(model->Item(model->GetItemIndexByCaption("Spmc"))->DisplayColWidth, MaxStreamedExtent);
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), MaxStreamedExtent);
    EXPECT_EQ(grid->FindColumnByFieldName("Djh")->Width(), MaxStreamedExtent);
    form->Show();
    Application->ProcessMessages();
    grid->Repaint();
    TgaGridDrawInfo di;
    grid->CalcDrawInfo(di);
    EXPECT_LE(di.Horz.GridBoundary, di.Horz.GridExtent);
  }
  // What a screen holds is kept as it is; a number past the integers is
  // no width and reads as 100.
  for (const auto& [width, kept] : {std::pair<const char*, Integer>{"32767", 32767}, {"99999999999", 100}}) {
    store.LocalLayouts[9001] = String("Spmc,1,") + width + ",0,0";
    DeclareLineGrid(grid);
    model->SetDBConf(false);
    grid->InitGridData();
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), kept) << width;
  }
}

// A stored string the host cannot give as text, and a layout that names
// none of the grid's columns, leave the developer's layout as a broken one
// does; what the host keeps is not written over by the read that failed.
TEST_F(ColumnModel, UnreadableStoredStringsAndLayoutsNamingNoColumnLeaveTheDevelopersLayout) {
  grid->SetMoudleno(9001);
  DeclareLineGrid(grid);
  const String design = model->CreateDesignConfigStr();
  auto open = [&] {
    DeclareLineGrid(grid);
    model->SetDBConf(false);
    grid->InitGridData();
  };
  auto developers = [&] {
    EXPECT_TRUE(model->TextConfig().empty());
    EXPECT_EQ(Captions(Layout()).substr(0, 3), "gx ");
    EXPECT_TRUE(grid->FindColumnByFieldName("Spmc")->GetVisible());
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 60);
  };
  const TFakeLayoutStore::TStored kept{"Spmc,1,160,0,0", design, ""};
  {
    SCOPED_TRACE("the three strings unreadable");
    store.Stored[{9001, ""}] = kept;
    store.LocalLayouts[9001] = "Spmc,1,160,0,0";
    store.FailReads = 1;
    store.Requests.clear();
    open();
    developers();
    EXPECT_EQ(store.ModesSent().find('W'), String::npos) << store.ModesSent();
    EXPECT_EQ((store.Stored[{9001, ""}].Design), design);
    // Read again at the next start: then it applies.
    open();
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 160);
  }
  {
    SCOPED_TRACE("the local layout unreadable");
    store.LocalLayouts[9001] = "Spmc,1,160,0,0";
    store.FailLocalReads = 1;
    open();
    developers();
    EXPECT_EQ(store.LocalLayouts[9001], "Spmc,1,160,0,0") << "kept for a read that works";
    open();
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 160);
  }
  // Captions that no longer match any column ("?" for what did not
  // convert): refused whole, not applied as "hide everything".
  for (const char* stranger : {"?pmc,1,160,0,0,?jh,2,90,0,0", "Nobody,1,160,0,0", ",1,160,0,0"}) {
    SCOPED_TRACE(stranger);
    EXPECT_FALSE(model->CheckTextConfig(stranger).empty());
    store.LocalLayouts[9001] = stranger;
    open();
    developers();
  }
  // A layout naming one declared column
  // among strangers is the user's and applies.
  EXPECT_EQ(model->CheckTextConfig("?pmc,1,160,0,0,Spmc,2,90,0,0"), "");
  EXPECT_EQ(model->CheckTextConfig(""), "");
}
