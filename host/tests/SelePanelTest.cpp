// The selector panel over a fixture loader: a small class tree whose
// levels and searches the test serves itself, on a shown form with
// kelohost's services for the catalogue and the product cache. Ticks,
// choices, refusals, the remembered place, the buttons per options and
// mode, and the class path's cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkTSele.h"
#include "foundation/rkbasicfun.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/tests/HostDbFixture.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

// A selector panel is driven with simulated clicks and keys over a small tree whose ids take five
// characters a level. The panel asks for rows through its load event; Load answers with a new
// dataset built from the tree, and the row events then read id, son count and rec back from the
// grid's cells. Finished choices land in the panel's return array and are counted by Over. The
// remembered place lives outside the panel, so it is cleared around each test. Open must come
// before the other helpers, which work on the panel it creates.
struct TPanelRow {
  const char* TypeID;
  const char* Name;
  Integer Sons;
  Integer Rec;
};
// Two classes with children; recs 6 and 7 are products of the host's cache.
const TPanelRow PanelTree[] = {
    {"00001", "甲类", 2, 0},       {"0000100001", "甲一", 0, 6}, {"0000100002", "甲二", 0, 7},
    {"00002", "乙类", 1, 0},       {"0000200001", "乙一", 0, 8}, {"00003", "丙", 0, 9},
    {"00004", "丁", 0, 10},        {"00005", "戊类", 1, 0},      {"0000500001", "戊一", 0, 11},
};

class SelePanel : public HostDbTest {
 protected:
  void SetUp() override {
    OpenHost("selepanel");
    ClearRecordedMessageBoxes();
    // A place remembered by an earlier test would make a panel with opRemember start at another
    // level.
    SetTSeleLastTime(TBasicType::btPtype, String(), String());
  }
  void TearDown() override {
    // The grid points at the datasets in data without owning them, so the form with the grid has
    // to go before they are cleared.
    Form.reset();
    data.clear();
    Application->ProcessMessages();
    SetTSeleLastTime(TBasicType::btPtype, String(), String());
    exist->ReleasePluginObjects();
    exist = nullptr;
    DeleteFile(file);
    ClearRecordedMessageBoxes();
  }

  // A shown form with a panel of the product kind over the fixture tree.
  TSeleBasicClass* Open(TSelectBasicOptions AOptions, bool ALoad = true) {
    // A second Open in the same test destroys the earlier form and its panel here, so pointers
    // taken from them are no longer good.
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 600, 420);
    auto* p = Create<TSeleBasicClass>(Form.get());
    p->SetParent(Form.get());
    p->SetBounds(0, 0, 580, 380);
    p->SetBasicType(TBasicType::btPtype);
    p->SetSelectOptions(AOptions);
    // The starting level is asked for after kind and options are set, because the remembered place
    // belongs to a kind and is used under opRemember.
    p->SetParid(p->IniParid());
    TSeleBandGrid* g = p->Grid();
    g->SetBasicRecordAll_C(exist->GetBasicRecordAll_C1());
    g->SetBasicDataLocal(exist->GetGBasicDataLocalClass1());
    g->AddField(TFieldsList::flNInt, "选择", "select", 30, true);
    // The three columns of width 0 are invisible and only carry the values that the row events
    // read back through Cell.
    g->AddField(TFieldsList::flSelfAddtion, "sTypeid", "sTypeid", 0, false);
    g->AddField(TFieldsList::flNInt, "sSonnum", "sSonnum", 0, false);
    g->AddField(TFieldsList::flNInt, "rec", "rec", 0, false);
    g->AddField(TFieldsList::flSelfFullName, "全名", "FullName", 100, true);
    g->InitGridData();
    if (TvqCustomStdColumn* tick = g->StdColumnNum("选择")) {
      // The tick column is made writable and drawn as a check box, so it can be ticked by code and
      // by a click.
      tick->SetReadOnly(false);
      tick->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    }
    g->OnGetTypeid = TGetTypeidEvent(this, &SelePanel::RowTypeid);
    g->OnGetSonnum = TGetIntValueEvent(this, &SelePanel::RowSons);
    g->OnGetRec = TGetIntValueEvent(this, &SelePanel::RowRec);
    p->OnSeleBasicLoadData = TSeleBasicLoadDataEvent(this, &SelePanel::Load);
    p->OnUserSelectOver = TNotifyEvent(this, &SelePanel::Over);
    // Must be set before the form is shown and loaded, because Load and the row events go through
    // this pointer.
    panel = p;
    Form->Show();
    Application->ProcessMessages();
    // Without the load a test can set its search request first and start the loading itself.
    if (ALoad) p->LoadData();
    Application->ProcessMessages();
    return p;
  }
  Variant Cell(const char* AField, Integer ARow) {
    TSeleBandGrid* g = panel->Grid();
    return g->GetCellValue(g->ColumnOfFieldName(AField), ARow);
  }
  void RowTypeid(TObject*, Integer ARow, String& AId, bool& AHandled) {
    // A negative row is no data row; the id and the handled flag stay as they came in.
    if (ARow < 0) return;
    AId = VarToStr(Cell("sTypeid", ARow));
    AHandled = true;
  }
  void RowSons(TObject*, Integer ARow, Integer& AValue, bool& AHandled) {
    // A negative row or an empty text counts as 0, but any other text goes to StrToInt, which
    // raises on a non-number such as x. The test with BadSons relies on that error.
    AValue = ARow < 0 ? 0 : VarToStr(Cell("sSonnum", ARow)) == "" ? 0 : StrToInt(VarToStr(Cell("sSonnum", ARow)));
    AHandled = true;
  }
  void RowRec(TObject*, Integer ARow, Integer& AValue, bool& AHandled) {
    // Unlike the son count, a rec that is no number quietly becomes 0.
    AValue = ARow < 0 ? 0 : StrToIntDef(VarToStr(Cell("rec", ARow)), 0);
    AHandled = true;
  }
  // The fixture loader: a level's children, or the names containing the
  // text.
  void Load(TObject*, TTreeListMode AMode, const String& AParid, const String& AText, Integer AType) {
    // Keeps mode, parent, text and type of the request in one line; a load of the top level reads
    // 0:00000::0.
    Loads.push_back(IntToStr(Integer(AMode)) + ":" + AParid + ":" + AText + ":" + IntToStr(AType));
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("select", TFieldType::ftInteger, 0);
    ds->FieldDefs().Add("sTypeid", TFieldType::ftString, 30);
    // The son count is a string field so that BadSons can put a text there that is no number.
    ds->FieldDefs().Add("sSonnum", TFieldType::ftString, 10);
    ds->FieldDefs().Add("rec", TFieldType::ftInteger, 0);
    ds->FieldDefs().Add("FullName", TFieldType::ftString, 40);
    ds->CreateDataSet();
    for (const TPanelRow& r : PanelTree) {
      const String id = r.TypeID;
      // The parent is the id without its last five characters: 0000100002 lies under 00001, and a
      // five-character id lies under 00000, the top.
      const String parent = id.size() > 5 ? id.substr(0, id.size() - 5) : String("00000");
      // With a text the parent is ignored and the whole tree is searched, so 一 finds rows under
      // three different classes.
      const bool wanted = AText.empty() ? parent == AParid : String(r.Name).find(AText) != String::npos;
      if (!wanted) continue;
      ds->Append();
      ds->FieldByName("select")->SetAsInteger(0);
      ds->FieldByName("sTypeid")->SetAsString(id);
      // Only rows without sons get the bad text; the classes keep their numbers.
      ds->FieldByName("sSonnum")->SetAsString(BadSons && r.Sons == 0 ? String("x") : IntToStr(r.Sons));
      ds->FieldByName("rec")->SetAsInteger(r.Rec);
      ds->FieldByName("FullName")->SetAsString(r.Name);
      ds->Post();
    }
    panel->Grid()->SetDataSet(ds.get());
    // Moving the owner leaves the dataset at its address, so the pointer just given to the grid
    // stays good. Earlier datasets are kept as well, until TearDown.
    data.push_back(std::move(ds));
  }
  void Over(TObject*) { ++Overs; }
  std::vector<String> Names() {
    std::vector<String> out;
    for (Integer r = 0; r < panel->Grid()->GetDataRowCount(); ++r) out.push_back(VarToStr(Cell("FullName", r)));
    return out;
  }
  std::vector<String> Chosen() {
    std::vector<String> out;
    // The count and the array's size are separate values, so the loop stops at the smaller one and
    // never reads past the array.
    for (Integer i = 0; i < panel->ReturnCount() && i < Integer(panel->ReturnArray().size()); ++i)
      out.push_back(panel->ReturnArray()[size_t(i)].TypeId + "/" + IntToStr(panel->ReturnArray()[size_t(i)].Rec));
    return out;
  }
  // Writes the tick by code, without a mouse click; the test of the modify event clicks the cell
  // itself.
  void Tick(Integer ARow) { panel->Grid()->SetCellValue(panel->Grid()->StdColumnNum("选择"), ARow, Variant(Integer(1))); }
  void Input(const KeloInputAction& a) {
    Form->PerformInput(a);
    Application->ProcessMessages();
  }
  void ClickOn(TControl* c, Integer x = 6, Integer y = 6) {
    TPoint p = Form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
    // The pause keeps this click apart from the one before it, so that two clicks in a row are not
    // taken for a double click.
    Input(TDriverStep::Wait(1000).Action);
    Input(TDriverStep::ClickAt(p.X, p.Y).Action);
  }
  // Tags from 100 up mean the query button or the class path button; smaller ones number the
  // command buttons.
  void Press(Integer ATag) { ClickOn(ATag >= 100 ? (ATag == SeleTagQuery ? panel->QueryButton() : panel->ClassPathButton())
                                                 : static_cast<TControl*>(panel->CommandButton(ATag))); }
  TPoint RowPoint(Integer ARow) {
    TSeleBandGrid* g = panel->Grid();
    TgaColumn* c = g->ColumnOfFieldName("FullName");
    // CellRect wants the raw column and the row as displayed. With top row 0 and a title offset of
    // 1, data row 3 is grid row 4.
    TRect r = g->CellRect(g->DataToRawColumn(c->Index()), ARow - g->GetTopRowIndex() + g->TitleOffset());
    return Form->ScreenToClient(g->ClientToScreen(TPoint{r.Left + 6, r.Top + 5}));
  }
  void ClickRow(Integer ARow) {
    TPoint p = RowPoint(ARow);
    Input(TDriverStep::Wait(1000).Action);
    Input(TDriverStep::ClickAt(p.X, p.Y).Action);
  }

  TOwned<TForm> Form;
  // Belongs to Form and changes with each Open.
  TSeleBasicClass* panel = nullptr;
  std::vector<TOwned<TClientDataSet>> data;
  std::vector<String> Loads;
  Integer Overs = 0;
  // Read while Load builds its rows, so it has to be set before Open to affect the first load.
  bool BadSons = false;
};

using O = TSelectBasicOption;
using PanelTexts = std::vector<String>;

}  // namespace

TEST_F(SelePanel, TickedRowsAreChosenInRowOrderAndTheLastIsRemembered) {
  Open(TSelectBasicOptions{O::opMultiSelect, O::opRemember});
  ASSERT_EQ(Names(), (PanelTexts{"甲类", "乙类", "丙", "丁", "戊类"}));
  // Ticked in the order 3, 2 but returned as 2, 3. The remembered id is therefore 00004, the last
  // in row order, although it was ticked first.
  Tick(3);
  Tick(2);
  Press(SeleTagChoose);
  EXPECT_EQ(Chosen(), (PanelTexts{"00003/9", "00004/10"}));
  EXPECT_EQ(Overs, 1);
  EXPECT_EQ(TSeleLastTimeTypeID(TBasicType::btPtype), "00004");
  EXPECT_EQ(panel->ReturnArray()[0].sSenderClass, "TRKBitbtn");
  // Nothing ticked: refused with the array empty.
  panel->Grid()->SetCellValue(panel->Grid()->StdColumnNum("选择"), 2, Variant(Integer(0)));
  // Both ticks are taken back by hand, since the rows are still loaded after the choice.
  panel->Grid()->SetCellValue(panel->Grid()->StdColumnNum("选择"), 3, Variant(Integer(0)));
  Press(SeleTagChoose);
  EXPECT_EQ(Boxes(), PanelTexts{"提示|没有选择合法的记录。"});
  EXPECT_EQ(panel->ReturnCount(), 0);
}

TEST_F(SelePanel, ADoubleClickOnARecordTicksItAndChoosesEveryTickedRow) {
  Open(TSelectBasicOptions{O::opMultiSelect});
  // Row 2 is ticked beforehand and row 3 only by the double click, so the result must hold both.
  Tick(2);
  TPoint p = RowPoint(3);
  Input(TDriverStep::Wait(1000).Action);
  Input(TDriverStep::DoubleClick(p.X, p.Y).Action);
  EXPECT_EQ(Chosen(), (PanelTexts{"00003/9", "00004/10"}));
  EXPECT_EQ(Overs, 1);
}

TEST_F(SelePanel, ClassesAreRefusedAsRecordsAndChosenOnlyOneAtATime) {
  Open(TSelectBasicOptions{O::opMultiSelect, O::opSelectClass, O::opSelectClassVisible});
  // Row 0 is a class with two sons, which the plain choose button refuses: nothing is returned and
  // no choice is reported.
  Tick(0);
  Press(SeleTagChoose);
  EXPECT_EQ(Boxes(), PanelTexts{"提示|不能选择一类基础资料。"});
  EXPECT_TRUE(panel->ReturnArray().empty());
  EXPECT_EQ(Overs, 0);
  // Without search the search row is disabled.
  EXPECT_FALSE(panel->SearchEdit()->Enabled());
  EXPECT_FALSE(panel->QueryButton()->Enabled());
  struct TCase {
    std::vector<Integer> Ticked;
    PanelTexts Boxes;
    PanelTexts Chosen;
  };
  // Rows 0 and 4 are classes, row 2 is a record. Two classes and a class mixed with a record get
  // different messages; one class alone is returned with rec 0.
  const TCase cases[] = {
      {{}, {"提示|请先选择一个类！"}, {}},
      {{0, 4}, {"提示|只能选择一个类!"}, {}},
      {{0, 2}, {"提示|请选择一类基础资料。"}, {}},
      {{4}, {}, {"00005/0"}},
  };
  for (const TCase& c : cases) {
    for (Integer r = 0; r < 5; ++r)
      panel->Grid()->SetCellValue(panel->Grid()->StdColumnNum("选择"), r, Variant(Integer(0)));
    for (Integer r : c.Ticked) Tick(r);
    // A refused choice may leave the former result standing, so the count is reset to keep one
    // case's result out of the next.
    panel->SetReturnCount(0);
    Press(SeleTagChooseClass);
    // The last case expects no box after three cases that showed one, so Boxes() has to hand out
    // only what came since the last call.
    EXPECT_EQ(Boxes(), c.Boxes);
    EXPECT_EQ(Chosen(), c.Chosen);
  }
}

TEST_F(SelePanel, AllAnswersOneClearedEntryForTheTopLevel) {
  Open(TSelectBasicOptions{O::opAllSelect, O::opAllSelectVisible});
  // Three old entries, one with a name, show that the button cuts the array to one entry and
  // clears what that entry held.
  panel->ReturnArray().assign(3, TSelectBasicData{});
  panel->ReturnArray()[0].FullName = "旧";
  Press(SeleTagAll);
  ASSERT_EQ(panel->ReturnArray().size(), 1u);
  EXPECT_EQ(Chosen(), PanelTexts{"00000/0"});
  EXPECT_EQ(panel->ReturnArray()[0].FullName, "");
  EXPECT_EQ(Overs, 1);
}

TEST_F(SelePanel, ABlankSearchLoadsTheTopLevelAndATextSearches) {
  Open(TSelectBasicOptions{O::opSearch});
  ClickRow(0);
  Input(TDriverStep::Wait(1000).Action);
  // The double click opens the first class, so the blank search starts below the top level and has
  // to lead back to it.
  TPoint p = RowPoint(0);
  Input(TDriverStep::DoubleClick(p.X, p.Y).Action);
  ASSERT_EQ(Names(), (PanelTexts{"甲一", "甲二"}));
  ClickOn(panel->SearchEdit()->Edit());
  TDriverStep t = TDriverStep::Type("   ");
  // Action.Text is a bare pointer, so it is set again to the string of this local step, which
  // lives until the input is done.
  t.Action.Text = t.Text.c_str();
  Input(t.Action);
  Press(SeleTagQuery);
  EXPECT_EQ(Names(), (PanelTexts{"甲类", "乙类", "丙", "丁", "戊类"}));
  // The three blanks arrive at the loader as an empty text with the top level as parent.
  EXPECT_EQ(Loads.back(), "0:00000::0");
  ClickOn(panel->SearchEdit()->Edit());
  // The blanks are still in the edit: End puts the caret behind them and three backspaces remove
  // them before the new text is typed.
  Input(TDriverStep::Key(VK_END).Action);
  for (Integer i = 0; i < 3; ++i) Input(TDriverStep::Key(VK_BACK).Action);
  TDriverStep u = TDriverStep::Type("一");
  u.Action.Text = u.Text.c_str();
  Input(u.Action);
  Input(TDriverStep::Key(VK_RETURN).Action);
  EXPECT_EQ(Names(), (PanelTexts{"甲一", "乙一", "戊一"}));
  EXPECT_EQ(panel->Mode(), TTreeListMode::tlSearch);
  EXPECT_EQ(panel->Grid(), Screen->ActiveControl()) << "Enter in the search edit gives the grid the focus";
}

TEST_F(SelePanel, ANewPanelOfTheKindOpensWhereTheLastChoiceWasMade) {
  Open(TSelectBasicOptions{O::opRemember});
  // The double click opens 甲类 and row 1 there is 甲二, which Enter then chooses.
  TPoint p = RowPoint(0);
  Input(TDriverStep::Wait(1000).Action);
  Input(TDriverStep::DoubleClick(p.X, p.Y).Action);
  ClickRow(1);
  Input(TDriverStep::Key(VK_RETURN).Action);
  ASSERT_EQ(Chosen(), PanelTexts{"0000100002/7"});
  // The first form is destroyed here, so the level and the row can only come from the remembered
  // choice.
  Open(TSelectBasicOptions{O::opRemember});
  EXPECT_EQ(Names(), (PanelTexts{"甲一", "甲二"}));
  EXPECT_EQ(panel->Grid()->GetRowIndex(), 1);
  EXPECT_EQ(panel->Parid(), "00001");
}

TEST_F(SelePanel, EnterOnAClassOpensItWithoutChoosingItsFirstRow) {
  Open(TSelectBasicOptions{});
  ClickRow(0);
  // One key press must do one thing: it opens the class and must not also choose a row of the
  // level it has just loaded.
  Input(TDriverStep::Key(VK_RETURN).Action);
  EXPECT_EQ(Names(), (PanelTexts{"甲一", "甲二"}));
  EXPECT_EQ(Overs, 0);
  EXPECT_EQ(panel->ReturnCount(), 0);
}

TEST_F(SelePanel, ButtonsFollowTheOptionsAndTheMode) {
  struct TCase {
    TSelectBasicOptions Options;
    PanelTexts Shown;
    PanelTexts EnabledInTree;
    PanelTexts EnabledInList;
  };
  // A button shown without its enabling option, such as 删除 in the second case, stays disabled. 新增
  // and 修改 are enabled in the tree but not in the search list.
  const TCase cases[] = {
      {{}, {"选中"}, {"选中"}, {"选中"}},
      {{O::opInsertVisible, O::opInsert, O::opDeleteVisible, O::opReplacer},
       {"选中", "新增", "删除", "替换品"},
       {"选中", "新增", "替换品"},
       {"选中", "替换品"}},
      {{O::opSelectClassVisible, O::opSelectClass, O::opAllSelectVisible, O::opModifyVisible, O::opModify},
       {"选中", "选中一类", "全部", "修改"},
       {"选中", "选中一类", "修改"},
       {"选中", "选中一类"}},
  };
  for (const TCase& c : cases) {
    TSelectBasicOptions options = c.Options;
    // Search is added to the options of each case because the list state is reached through the
    // search edit.
    options.Include(O::opSearch);
    Open(options);
    PanelTexts shown, tree, list;
    // Visible buttons close up without gaps: 60 wide in steps of 65, so the second one stands at
    // 70 whichever button it is.
    Integer left = 5;
    for (Integer tag = 1; tag <= 7; ++tag) {
      TRKBitbtn* b = panel->CommandButton(tag);
      if (!b->Visible()) continue;
      shown.push_back(b->Caption());
      EXPECT_EQ(b->Left(), left) << b->Caption();
      EXPECT_EQ(b->Width(), 60);
      left += 65;
      if (b->Enabled()) tree.push_back(b->Caption());
    }
    ClickOn(panel->SearchEdit()->Edit());
    TDriverStep t = TDriverStep::Type("一");
    t.Action.Text = t.Text.c_str();
    Input(t.Action);
    // The search puts the panel into list mode; the states gathered before it belong to the tree.
    panel->RunCommand(SeleTagQuery, nullptr);
    for (Integer tag = 1; tag <= 7; ++tag)
      if (panel->CommandButton(tag)->Visible() && panel->CommandButton(tag)->Enabled())
        list.push_back(panel->CommandButton(tag)->Caption());
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(tree, c.EnabledInTree);
    EXPECT_EQ(list, c.EnabledInList);
  }
}

TEST_F(SelePanel, ClassPathsLongerThanSeventyAreCutOnACharacterBoundary) {
  const String han = "中";
  auto chinese = [&](Integer n) {
    String s;
    for (Integer i = 0; i < n; ++i) s += han;
    return s;
  };
  struct TCase {
    String Path;
    String Shown;
  };
  // Lengths count two bytes for a Chinese character, so a with 36 of them makes 73. A path of 73
  // keeps 71 bytes and one of 74 keeps 70, or one byte less where the cut would split a character:
  // 36 characters and an a keep 35 characters, 70 bytes.
  const TCase cases[] = {
      {String(70, 'a'), String(70, 'a')},
      {String(73, 'a'), String(71, 'a') + "..."},
      {String(74, 'a'), String(70, 'a') + "..."},
      {"a" + chinese(36), "a" + chinese(35) + "..."},                // 73 bytes: 71 ends between characters
      {chinese(36) + "a", chinese(35) + "..."},                      // 73 bytes: 71 would split one
      {"a" + chinese(36) + "a", "a" + chinese(34) + "..."},          // 74 bytes: 70 would split one
      {chinese(37), chinese(35) + "..."},                            // 74 bytes: 70 ends between
  };
  for (const TCase& c : cases) EXPECT_EQ(TSeleBasicClass::CutClassPath(c.Path), c.Shown) << c.Path.size();
}

TEST_F(SelePanel, OnlyOneTakesTheSingleRowAtTheFirstFieldThatMatches) {
  // Opened without loading, so the first load already carries the search request.
  Open(TSelectBasicOptions{}, false);
  TSelectBasicParam request;
  request.SearchString = "yp101";
  panel->SetSelectBasicParam(request);
  panel->LoadData();
  // The fixture searches names only, and no name contains the code, so the list is empty.
  ASSERT_EQ(Names(), PanelTexts{});
  // The fixture's search by name: 甲一 is rec 6, the product YP101.
  request.SearchString = "甲一";
  panel->SetSelectBasicParam(request);
  panel->LoadData();
  ASSERT_EQ(Names(), PanelTexts{"甲一"});
  EXPECT_FALSE(panel->OnlyOne()) << "no fields to compare";
  struct TSets : TObject {
    std::set<TFieldsList> Fields;
    void Set(TObject*, std::set<TFieldsList>& AFields) { AFields = Fields; }
  } sets;
  panel->OnSetOnlyOneField = TSeleSetOnlyOneFieldEvent(&sets, &TSets::Set);
  // The code matches, case-free; the pinyin code compared after it does not.
  sets.Fields = {TFieldsList::flPUserCode, TFieldsList::flPPYZJM};
  // Only the request changes here; without a new load the single row 甲一 stays, and the text is
  // compared with the fields of its product.
  request.SearchString = "yp101";
  panel->SetSelectBasicParam(request);
  EXPECT_TRUE(panel->OnlyOne());
  EXPECT_EQ(Chosen(), PanelTexts{"0000100001/6"});
  // The full name alone does not match the code, so the row is not taken.
  sets.Fields = {TFieldsList::flPFullName};
  EXPECT_FALSE(panel->OnlyOne());
  // With this switch the single row is enough, even though the field still does not match.
  panel->SetOnlyOneSingleRow(true);
  EXPECT_TRUE(panel->OnlyOne());
}

TEST_F(SelePanel, AChoiceOfARowWhoseSonCountIsNoNumberShowsAnErrorAndPaintingGoesOn) {
  // Set before Open, because the rows get their son counts while they are loaded.
  BadSons = true;
  Open(TSelectBasicOptions{});
  // Forces a repaint over rows whose son count cannot be read as a number; that must pass without
  // a message.
  panel->Grid()->Invalidate();
  Application->ProcessMessages();
  EXPECT_EQ(Boxes(), PanelTexts{}) << "painting never raises";
  // Row 2 is 丙, which has no sons and so carries the bad text.
  ClickRow(2);
  Input(TDriverStep::Key(VK_RETURN).Action);
  const PanelTexts boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The message quotes the text that could not be converted, which ties the error to the son
  // count.
  EXPECT_NE(boxes[0].find("'x'"), String::npos) << boxes[0];
  EXPECT_EQ(Overs, 0);
}

TEST_F(SelePanel, ThePanelDecidesWhetherATickCellMayChange) {
  Open(TSelectBasicOptions{O::opMultiSelect});
  struct TGate : TObject {
    bool Allow = false;
    Integer Asked = 0;
    void Decide(TObject* Sender, TgaColumn*, bool& ACanModify) {
      ++Asked;
      EXPECT_EQ(Sender, nullptr);
      // Combined with the incoming value, so the handler can withdraw a permission but not grant
      // one the panel has refused.
      ACanModify = ACanModify && Allow;
    }
  } gate;
  panel->OnGetCanModify = TCanModifyEvent(&gate, &TGate::Decide);
  auto tickCell = [&](Integer ARow) {
    TSeleBandGrid* g = panel->Grid();
    TgaColumn* c = g->StdColumnNum("选择");
    TRect r = g->CellRect(g->DataToRawColumn(c->Index()), ARow - g->GetTopRowIndex() + g->TitleOffset());
    // Aims at the middle of the cell, where the check box is expected, unlike RowPoint, which
    // stays near the corner.
    TPoint p = Form->ScreenToClient(g->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
    Input(TDriverStep::Wait(1000).Action);
    Input(TDriverStep::ClickAt(p.X, p.Y).Action);
  };
  tickCell(2);
  EXPECT_NE(VariantToInt(Cell("select", 2)), 1);
  // Shows that the handler was really asked, so the unchanged cell is not just a click that
  // missed.
  EXPECT_GT(gate.Asked, 0);
  gate.Allow = true;
  // A fresh row is used, so the tick can only come from this click.
  tickCell(3);
  EXPECT_EQ(VariantToInt(Cell("select", 3)), 1);
}
