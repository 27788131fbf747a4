// The product grid over the host's own services and tables: the export
// form's line grid declared and laid out, layouts the user makes stored in
// the host's tables and shown by the next form, bad and outdated stored
// layouts, the login user's rights, and the menu, keys and ticks through
// input on a shown form.
#include <gtest/gtest.h>

#include <functional>

#include "host/BizGridDemo.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalDriver.h"

using enum TFieldsList;

namespace {

class BizGridHost : public testing::Test {
 protected:
  void TearDown() override {
    form2.reset();
    form.reset();
    rows.reset();
  }
  // A shown form with the line grid of AModule (0: none) over the host.
  TForm* NewForm(TVmRkBandGrid*& AGrid, Integer AModule, Integer ARows = 6,
                 const std::function<void(TVmRkBandGrid*)>& ADeclare = nullptr) {
    TForm* f = CreateNewForm<TForm>(Application);
    f->SetBounds(0, 0, 1800, 500);
    AGrid = Create<TVmRkBandGrid>(f);
    AGrid->SetParent(f);
    AGrid->SetBorderStyle(TBorderStyle::bsNone);
    AGrid->SetBounds(0, 0, 1780, 420);
    AGrid->SetOptions(AGrid->Options() + TgaDBGridOptions{TgaDBGridOption::dgColumnResize, TgaDBGridOption::dgEditing});
    host.Wire(AGrid);
    AGrid->Setbasictype(TBasicType::btPtype);
    AGrid->SetMoudleno(AModule);
    if (ADeclare) ADeclare(AGrid);
    else DeclareDemoLineGrid(AGrid);
    AGrid->InitGridData();
    if (!rows) rows = MakeDemoLineRows(ARows);
    AGrid->SetDataSet(rows.get());
    f->Show();
    Process();
    return f;
  }
  void Open(Integer AModule, Integer ARows = 6) { form.reset(NewForm(grid, AModule, ARows)); }
  static void Process() { Application->ProcessMessages(); }
  void Input(uint32_t AKind, TPoint APoint, uint32_t AKey = 0, uint32_t AShift = 0) {
    KeloInputAction a{};
    a.Kind = AKind;
    a.X = APoint.X;
    a.Y = APoint.Y;
    a.Key = AKey;
    a.Shift = AShift;
    form->PerformInput(a);
    Process();
  }
  void Drag(TPoint AFrom, TPoint ATo) {
    Input(kaMouseDown, AFrom);
    Input(kaMouseMove, ATo);
    Input(kaMouseUp, ATo);
    SysAdvanceClock(1000);
  }
  TRect TitleRect(TgaColumn* AColumn) { return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), 0); }
  TRect CellRectOf(TgaColumn* AColumn, Integer ARow) {
    return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), ARow - grid->GetTopRowIndex() + grid->TitleOffset());
  }
  static std::vector<String> VisibleNames(TRkBandGrid* AGrid) {
    std::vector<String> out;
    for (Integer i = 0; i < AGrid->Columns()->Count(); ++i)
      if (AGrid->Columns()->GetColumn(i)->GetVisible()) out.push_back(AGrid->Columns()->GetColumn(i)->GetFieldName());
    return out;
  }
  // The login user's stored local layout of a module ("" when none).
  String Local(Integer AModule) {
    String text;
    host.Exist()->GetGGridFieldConfigClass1()->DoRWLocalGridFieldConfig(nullptr, String(), AModule, 'R', text);
    return text;
  }
  TDataPacket Layouts(Integer AModule) {
    return host.Db().Query("select Title, ConfigStr, DesignStr from GridLayout where Module = ?1", {Variant(AModule)});
  }

  TBizGridHost host;
  TOwned<TForm> form;
  TOwned<TForm> form2;
  TOwned<TClientDataSet> rows;
  TVmRkBandGrid* grid = nullptr;
};

}  // namespace

TEST_F(BizGridHost, TheLineGridWithoutModuleShowsTheDevelopersLayout) {
  // Module 0 is stored like any other, but a grid without module reads no
  // layout.
  String local = "Spmc,0,160,0,0";
  host.Exist()->GetGGridFieldConfigClass1()->DoRWLocalGridFieldConfig(nullptr, String(), 0, 'W', local);
  Open(0);
  EXPECT_EQ(grid->ColumnConfig()->ItemCount(), 32);
  std::vector<String> shown;
  for (const TDemoLineColumn& c : DemoLineGridColumns())
    if (c.Visible) shown.push_back(c.Name);
  EXPECT_EQ(VisibleNames(grid), shown);
  for (const TDemoLineColumn& c : DemoLineGridColumns()) {
    TgaColumn* column = grid->FindColumnByFieldName(c.Name);
    ASSERT_NE(column, nullptr) << c.Name;
    if (c.Visible) {
      EXPECT_EQ(column->Width(), c.Width) << c.Name;
    }
  }
  // Quantities, amounts and the tick sum in the footer.
  for (const char* name : {"Sl", "hsJe", "totalmoney", "gx"})
    EXPECT_TRUE(grid->FindColumnByFieldName(name)->GetTotalColumn()) << name;
  EXPECT_FALSE(grid->FindColumnByFieldName("Spmc")->GetTotalColumn());
  EXPECT_EQ(grid->GetCellText(grid->FindColumnByFieldName("hsJe"), 1), "21");
  EXPECT_TRUE(Layouts(0).Records.empty());
}

TEST_F(BizGridHost, DraggingABorderAndAColumnStoresTheLayoutAndANewFormShowsIt) {
  Open(DemoLineModule);
  TgaColumn* spmc = grid->FindColumnByFieldName("Spmc");
  const TRect title = TitleRect(spmc);
  Drag({title.Right, title.Top + 5}, {title.Right + 100, title.Top + 5});
  EXPECT_EQ(spmc->Width(), 160);
  const TRect from = TitleRect(spmc), to = TitleRect(grid->FindColumnByFieldName("gx"));
  Drag({(from.Left + from.Right) / 2, from.Top + 5}, {to.Left + 5, to.Top + 5});
  ASSERT_EQ(VisibleNames(grid)[0], "Spmc");
  const std::vector<String> local = SplitChain(Local(DemoLineModule));
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.size() % 5, 0u);
  EXPECT_EQ(local[0], "Spmc");
  EXPECT_EQ(local[2], "160");
  TVmRkBandGrid* second = nullptr;
  form2.reset(NewForm(second, DemoLineModule));
  EXPECT_EQ(VisibleNames(second)[0], "Spmc");
  EXPECT_EQ(second->FindColumnByFieldName("Spmc")->Width(), 160);
  EXPECT_EQ(second->FindColumnByFieldName("Djh")->Width(), 80);
}

TEST_F(BizGridHost, BadHandWrittenLayoutsLeaveTheDevelopersLayout) {
  for (const char* bad : {"Spmc,0,160,0", "Spmc,x,160,0,0", "Spmc,0,160,7,0", "Spmc,0,160,0,9", "Spmc,0,160,0,0,gx"}) {
    SCOPED_TRACE(bad);
    String text = bad;
    host.Exist()->GetGGridFieldConfigClass1()->DoRWLocalGridFieldConfig(nullptr, String(), DemoLineModule, 'W', text);
    form.reset();
    Open(DemoLineModule);
    EXPECT_EQ(VisibleNames(grid)[0], "gx");
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 60);
  }
}

TEST_F(BizGridHost, AChangedDesignSendsTheNewDesignWithAnEmptyLayout) {
  Open(DemoLineModule);
  auto stored = Layouts(DemoLineModule);
  ASSERT_EQ(stored.Records.size(), 1u);
  ASSERT_NE(stored.Records[0][2].AsString().find("isout"), String::npos);
  String layout = "Spmc,0,160,0,0";
  String design = stored.Records[0][2].AsString(), captions;
  grid->ColumnConfig()->RWConfigStr('G', DemoLineModule, TBasicType::btNo, grid->Title(), layout, design, captions);
  // The form drops a column.
  TVmRkBandGrid* second = nullptr;
  form2.reset(NewForm(second, DemoLineModule, 6, [](TVmRkBandGrid* g) {
    for (const TDemoLineColumn& c : DemoLineGridColumns())
      if (String(c.Name) != "isout") g->AddField(c.Field, c.Name, c.Name, c.Width, c.Visible, c.Title, false);
  }));
  stored = Layouts(DemoLineModule);
  ASSERT_EQ(stored.Records.size(), 1u);
  EXPECT_EQ(stored.Records[0][1].AsString(), "");
  EXPECT_EQ(stored.Records[0][2].AsString().find("isout"), String::npos);
  EXPECT_NE(stored.Records[0][2].AsString().find("Spmc"), String::npos);
  EXPECT_EQ(second->FindColumnByFieldName("Spmc")->Width(), 60);
}

TEST_F(BizGridHost, ASecondModuleNumberStoresUnderTheTitleWithTheGridIndex) {
  form.reset(NewForm(grid, DemoLineModule, 6, [](TVmRkBandGrid* g) {
    g->SetTitle("明细");
    g->SetMoudlenoTwo(5);
    g->SetGridIndex(2);
    DeclareDemoLineGrid(g);
  }));
  // The layout goes under the second number.
  EXPECT_TRUE(Layouts(DemoLineModule).Records.empty());
  const auto stored = Layouts(5);
  ASSERT_EQ(stored.Records.size(), 1u);
  EXPECT_EQ(stored.Records[0][0].AsString(), "明细-2");
}

TEST_F(BizGridHost, RightsHideWithheldCaptionsAndFieldsAndTheRootSeesAll) {
  auto declare = [](TVmRkBandGrid* g) {
    g->AddField(flPTypeid, "", "", 0, true);
    g->AddField(flPRecPrice, "", "", 0, true);
    g->AddField(flNTotal, "成本", "cost", 80, true, "成本");
    g->AddField(flNTotal, "单价", "price", 80, true, "单价");
  };
  struct Case {
    const char* who;
    bool limited;
  };
  for (const Case& c : {Case{"00001", true}, Case{"00000", false}}) {
    SCOPED_TRACE(c.who);
    host.Login(c.who);
    form.reset();
    form.reset(NewForm(grid, 1, 3, declare));
    auto* cost = static_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("cost"));
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->ColumnOptions().Contains(TgaColumnOption::gcoHideContent), c.limited);
    if (c.limited) {
      EXPECT_EQ(cost->HideContentStr(), "****");
    }
    EXPECT_FALSE(grid->FindColumnByFieldName("price")->ColumnOptions().Contains(TgaColumnOption::gcoHideContent));
    TgaColumn* recPrice = grid->StdColumn(flPRecPrice);
    EXPECT_EQ(recPrice != nullptr && recPrice->GetVisible(), !c.limited);
  }
}

TEST_F(BizGridHost, TheMenuKeysAndTicksThroughInput) {
  Open(DemoLineModule, 4);
  grid->SetFocus();
  // A right click on a column pops the menu made of the tagged commands.
  std::vector<String> shown;
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) {
                                       for (Integer i = 0; i < w->ControlCount(); ++i)
                                         shown.push_back(w->Controls(i)->Caption());
                                     }),
                                     TDriverStep::Key(VK_ESCAPE)});
  TgaColumn* spmc = grid->FindColumnByFieldName("Spmc");
  const TRect cell = CellRectOf(spmc, 1);
  Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(grid->GetSelectedColumn(), spmc);
  // Grouping and merging show for every column, enabled by its kind; the
  // layout group is closed behind its toggle.
  EXPECT_EQ(shown, (std::vector<String>{"▼ 显示设置菜单", "锁定此列(&S)", "取消列锁定(&Q)", "定位(&L)", "过滤(&G)", "-",
                                        "转成Excel(&E)", "按[商品名称]转分布表", "按[商品名称]转分组表",
                                        "按[商品名称]合并", "-", "刷新基本信息文本(&R)"}));
  EXPECT_FALSE(grid->NewPopupMenu()->MenuItem(grid->FTag_FenZhu)->Enabled());
  for (Integer tag = 1; tag <= 34; ++tag) EXPECT_NE(grid->NewPopupMenu()->MenuItem(tag), nullptr) << tag;
  // Ctrl+F and Ctrl+L open the grid's dialogs; without the filter option
  // Ctrl+L does nothing.
  driver.Expect("TfmGridLocate", {TDriverStep::Close()});
  driver.Expect("TfmFilterControlDlg", {TDriverStep::Close()});
  Input(kaKeyPress, {}, 'F', 2);
  Input(kaKeyPress, {}, 'L', 2);
  EXPECT_EQ(driver.Pending(), 0u);
  grid->SetMenuOptions(grid->MenuOptions() - TMenuOptions{TMenuOption::moFilter});
  Input(kaKeyPress, {}, 'L', 2);
  EXPECT_EQ(driver.Pending(), 0u);
  // A click on a tick box stores 1 and shows the mark; the title's box
  // ticks every row.
  TgaColumn* gx = grid->FindColumnByFieldName("gx");
  const TRect box = CellRectOf(gx, 2);
  Input(kaClick, {box.Right - 9, (box.Top + box.Bottom) / 2});
  EXPECT_EQ(grid->GetColIntValue("gx", 2), 1);
  EXPECT_EQ(grid->GetCellText(gx, 2), "√");
  EXPECT_EQ(grid->GetCellText(gx, 1), "");
  const TRect title = TitleRect(gx);
  Input(kaClick, {(title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2});
  for (Integer r = 0; r < 4; ++r) EXPECT_EQ(grid->GetColIntValue("gx", r), 1) << r;
}

// Hide, rename and align through the menu: the host's tables hold the
// strings and the next form shows them; the restore, twice, brings the
// developer's layout back for this form and the next.
TEST_F(BizGridHost, ColumnCommandsThroughTheMenuAreStoredAndRestoredTwice) {
  constexpr Integer kModule = 9011;
  Open(kModule, 4);
  auto rightClick = [&](const char* AField, std::vector<std::vector<TDriverStep>> AWindows,
                        std::vector<TDriverStep> ADialog = {}) {
    TModalDriver driver;
    for (auto& w : AWindows) driver.Expect("TPopupMenuWindow", std::move(w));
    if (!ADialog.empty()) driver.Expect("TForm", std::move(ADialog));
    const TRect cell = CellRectOf(grid->FindColumnByFieldName(AField), 1);
    Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
    EXPECT_EQ(driver.Pending(), 0u);
  };
  rightClick("Djh", {{TDriverStep::Click("▼ 显示设置菜单")}, {TDriverStep::Click("隐藏此列(&Y)")}});
  rightClick("Spmc", {{TDriverStep::Click("修改列名称(&X)")}},
             {TDriverStep::Type("品名"), TDriverStep::Click("确定")});
  rightClick("hsJe", {{TDriverStep::Click("对齐方式和显示格式(&D)")}, {TDriverStep::Click("右对齐")}});
  // The host's tables.
  const std::vector<String> local = SplitChain(Local(kModule));
  const auto djh = std::find(local.begin(), local.end(), "Djh");
  ASSERT_NE(djh, local.end());
  EXPECT_EQ(*(djh + 1), "-1");
  const std::vector<String> captions = SplitChain(
      VarToStr(host.Db().QueryValue("select CaptionStr from GridLayout where Module = ?1", {Variant(kModule)})));
  EXPECT_NE(std::find(captions.begin(), captions.end(), "品名"), captions.end());
  // The next form.
  TVmRkBandGrid* second = nullptr;
  form2.reset(NewForm(second, kModule));
  EXPECT_FALSE(second->FindColumnByFieldName("Djh")->GetVisible());
  EXPECT_EQ(second->FindColumnByFieldName("Spmc")->Title()->Caption(), "品名");
  EXPECT_EQ(second->FindColumnByFieldName("hsJe")->Alignment(), TAlignment::taRightJustify);
  form2.reset();

  for (Integer round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    rightClick("Spmc", {{TDriverStep::Click("恢复表格原始状态(&N)")}});
    EXPECT_TRUE(grid->FindColumnByFieldName("Djh")->GetVisible());
    // The restore leaves the module's own layout empty; the grid's own
    // report of the reset widths may store the restored layout after it.
    const String stored = Local(kModule);
    EXPECT_TRUE(stored.empty() || stored == grid->ColumnConfig()->CreateBenModuleConfigStr()) << stored;
    TVmRkBandGrid* next = nullptr;
    form2.reset(NewForm(next, kModule));
    EXPECT_TRUE(next->FindColumnByFieldName("Djh")->GetVisible());
    EXPECT_EQ(VisibleNames(next), VisibleNames(grid));
    form2.reset();
  }
}

// A stored layout whose bytes are no text the plug-in can hold (not UTF-8,
// or a character GBK lacks) reaches the grid as an error, not as a text
// with "?" in place of those bytes: the developer's layout stands, every
// column shown, and the host's stored strings are not written over by the
// read that failed (the shown grid stores its local layout as ever).
TEST_F(BizGridHost, StoredLayoutsThatAreNoTextLeaveTheDevelopersLayout) {
  Open(DemoLineModule);
  form.reset();
  struct Case {
    const char* what;
    const char* sql;
  };
  const Case cases[] = {
      {"a byte no UTF-8 has",
       "update GridLocalLayout set ConfigStr = cast(X'FF706D632C312C3136302C302C30' as text) where Module = ?1"},
      {"a character GBK lacks",
       "update GridLocalLayout set ConfigStr = cast(X'F09F98802C312C3136302C302C30' as text) where Module = ?1"},
      {"captions no UTF-8 has",
       "update GridLayout set CaptionStr = cast(X'FF2CFF2C2C2C302C30' as text) where Module = ?1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    String local = "Spmc,0,160,0,0";
    host.Exist()->GetGGridFieldConfigClass1()->DoRWLocalGridFieldConfig(nullptr, String(), DemoLineModule, 'W', local);
    host.Db().Execute(c.sql, {Variant(DemoLineModule)});
    const Variant before = host.Db().QueryValue(
        "select hex(CaptionStr) from GridLayout where Module = ?1",
        {Variant(DemoLineModule)});
    Open(DemoLineModule);
    std::vector<String> shown;
    for (const TDemoLineColumn& col : DemoLineGridColumns())
      if (col.Visible) shown.push_back(col.Name);
    EXPECT_EQ(VisibleNames(grid), shown);
    EXPECT_EQ(grid->FindColumnByFieldName("Spmc")->Width(), 60);
    EXPECT_EQ(VarToStr(host.Db().QueryValue(
                  "select hex(CaptionStr) from GridLayout where Module = ?1",
                  {Variant(DemoLineModule)})),
              VarToStr(before));
    form.reset();
    host.Db().Execute("update GridLayout set CaptionStr = '' where Module = ?1", {Variant(DemoLineModule)});
  }
}
