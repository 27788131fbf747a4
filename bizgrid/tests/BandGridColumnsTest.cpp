// The user's column shaping and the column menu, through right clicks and
// the menu's windows on a shown form: hide, add back, rename, alignment,
// format, restore; which commands a column is offered; the layout group;
// related functions.
#include "bizgrid/tests/BandGridFixture.h"

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkIgridsclass.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Menus.h"

using enum TFieldsList;
using S = TDriverStep;

namespace {

// Hears the grid's broadcasts of column changes; menu clicks (11) and the
// grid's own reports of changed widths (1) are left out.
class TPropLog : public TInterfacedObject, public IGridProp {
 public:
  // Codes stand in the order they were heard, so tests can compare a whole sequence or just the
  // last one.
  std::vector<Integer> Codes;
  TObject* getObject() override { return this; }
  bool PropMessage(Integer funcId, const Variant&, TObject*) override {
    if (funcId != 11 && funcId != 1) Codes.push_back(funcId);
    return true;
  }
  bool PropExecute(etType, Integer) override { return true; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    // IGridProp is offered first and other interface ids fall through to the base class, which
    // keeps its own interfaces reachable.
    return Offer<IGridProp>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }
};

// A grid of three free columns and the product kind (its full name, code
// and standard come as the catalogue's default columns).
class ColumnsTest : public BandGridTest {
 protected:
  // The plug-in's product grid: its command table offers every group.
  void SetUp() override {
    // The base fixture has to be ready first, because its form is then replaced by the product
    // form.
    BandGridTest::SetUp();
    form.reset(NewGridForm(grid, true));
  }
  // The fields are declared and the grid initialised before the dataset is bound. The default
  // module number 9301 is also the key under which the stored layout is looked up later.
  void OpenMixed(Integer AModule = 9301) {
    grid->SetUseConnectPtypeAndCsType(false);
    grid->SetMoudleno(AModule);
    grid->ClearAllField();
    grid->AddField(flNMemo, "Spmc", "Spmc", 90, true, "商品名称");
    grid->AddField(flNTotal, "Je", "Je", 80, true, "金额");
    grid->AddField(flNQty, "Sl", "Sl", 60, true, "数量");
    // The kind is given without names or width. Its columns PFullName, PUserCode and Standard join
    // the three free ones, so six columns show at the start.
    grid->AddField(flPTypeid, "", "", 0, true);
    grid->InitGridData();
    data = MakeOwned<TClientDataSet>(nullptr);
    // Area is in the data although no column shows it at first, so a test can add that column and
    // find a field for it.
    for (const char* n : {"Spmc", "PTypeId", "PFullName", "PUserCode", "Standard", "Area"})
      data->FieldDefs().Add(n, TFieldType::ftString, 30);
    data->FieldDefs().Add("Je", TFieldType::ftFloat, 0);
    data->FieldDefs().Add("Sl", TFieldType::ftFloat, 0);
    data->FieldDefs().Add("PRec", TFieldType::ftInteger, 0);
    data->CreateDataSet();
    for (Integer i = 0; i < 4; ++i) {
      data->Append();
      data->FieldByName("Spmc")->SetAsString("商品" + IntToStr(i));
      // The typeid is one more than the row index: row 2 holds "00003", with Je 31.5 and Sl 3.
      data->FieldByName("PTypeId")->SetAsString("0000" + IntToStr(i + 1));
      data->FieldByName("PFullName")->SetAsString("全名" + IntToStr(i));
      data->FieldByName("Je")->SetAsFloat(10.5 * (i + 1));
      data->FieldByName("Sl")->SetAsFloat(i + 1);
      data->Post();
    }
    data->First();
    grid->SetDataSet(data.get());
    // The log joins after the layout is built and the data bound, so it hears nothing of that
    // preparation.
    props = ComPtr<TPropLog>(Create<TPropLog>());
    grid->GridProps()->AddProp(props.Get());
    form->Show();
    Process();
  }
  // A null column stays null through the cast, so a test may ask for a column that is gone.
  TvqCustomStdColumn* Col(const char* AName) { return static_cast<TvqCustomStdColumn*>(Column(AName)); }
  // Right-clicks a data cell of the column; each script answers one menu
  // window, in order.
  void RightClickOn(const char* AName, std::vector<std::vector<S>> AWindows, Integer ARow = 1) {
    // The answers are queued before the click, since the menu windows run while Input is being
    // handled. Nothing may be pending afterwards: a window that failed to open leaves its script
    // behind.
    TModalDriver driver;
    for (auto& w : AWindows) driver.Expect("TPopupMenuWindow", std::move(w));
    const TRect cell = CellRectOf(Column(AName), ARow);
    Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // Opens the layout group once (the menu pops again where it was).
  void OpenLayoutGroup(const char* AName) {
    // The first window takes the click on the expander and the second, the menu popped again, is
    // closed by Escape. The ASSERT below ends just this helper; the calling test goes on.
    RightClickOn(AName, {{S::Click("▼ 显示设置菜单")}, {S::Key(VK_ESCAPE)}});
    ASSERT_TRUE(grid->GridSetMenuExpand());
  }
  // Tests compare this count before and after a step to see whether the module's layout was
  // written.
  Integer LocalWrites() const { return Integer(store.LocalRequests.size()); }
  const TGridFieldType* Entry(const String& ACaption) {
    // The lookup goes by the entry's Caption, not its DisplayCaption, so Entry("Spmc") still finds
    // the column once the user has renamed it.
    return grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption(ACaption));
  }
  std::vector<String> Visible() { return VisibleFieldNames(grid); }

  ComPtr<TPropLog> props;
};

}  // namespace

// The cases share one grid and depend on their order: the first two hide Je and PUserCode, the
// next two add them back, and the last two format the Je that has returned.
TEST_F(ColumnsTest, ColumnCommandsThroughTheMenuChangeModelGridAndHost) {
  OpenMixed();
  // The group stays open between right clicks, so the first window of each case already offers the
  // layout commands.
  OpenLayoutGroup("Spmc");
  struct Case {
    const char* what;
    const char* column;
    std::vector<std::vector<S>> windows;
    // -1 stands for a command that broadcasts nothing, as with the accounting format.
    Integer code;  // broadcast
    std::function<void()> check;
  };
  const Case cases[] = {
      {"hide a free column: it stays in the model, hidden", "Je",
       {{S::Click("隐藏此列(&Y)")}}, 6,
       [&] {
         ASSERT_NE(Entry("Je"), nullptr);
         // The hidden entry loses its place, ACol -1, but stays in the model, so the column can be
         // added back under the same caption.
         EXPECT_EQ(Entry("Je")->ACol, -1);
         EXPECT_FALSE(Col("Je")->GetVisible());
       }},
      {"hide a catalogue column: entry and column go", "PUserCode",
       {{S::Click("隐藏此列(&Y)")}}, 6,
       [&] {
         // Here a negative index means that the entry itself was removed, unlike the free column
         // above.
         EXPECT_LT(grid->ColumnConfig()->GetItemIndexByField(flPUserCode), 0);
         EXPECT_EQ(Column("PUserCode"), nullptr);
       }},
      {"add the free column back after Spmc, through the cascade", "Spmc",
       {{S::Click("增加一列(&Z)")}, {S::Click("其它")}, {S::Click("金额")}}, 10,
       [&] {
         EXPECT_TRUE(Col("Je")->GetVisible());
         const std::vector<String> v = Visible();
         const auto at = std::find(v.begin(), v.end(), "Spmc");
         ASSERT_NE(at, v.end());
         // Checked before at + 1 is read: with Spmc as the last visible column the next line would
         // read past the end.
         ASSERT_NE(at + 1, v.end());
         EXPECT_EQ(*(at + 1), "Je");
       }},
      {"add the catalogue column back by keys", "Spmc",
       {{S::Key('Z')}, {S::Key(VK_DOWN), S::Key(VK_DOWN), S::Key(VK_RIGHT)}, {S::Click("商品编号")}}, 10,
       [&] {
         ASSERT_NE(Column("PUserCode"), nullptr);
         EXPECT_GE(grid->ColumnConfig()->GetItemIndexByField(flPUserCode), 0);
         // The entry is looked up from the grid column, which shows that the new column and its
         // new entry are linked and not merely both present.
         EXPECT_EQ(grid->ColumnConfig()->GridFieldTypeByColumn(Col("PUserCode")).FieldsList, flPUserCode);
       }},
      {"right alignment", "Je",
       {{S::Click("对齐方式和显示格式(&D)")}, {S::Click("右对齐")}}, 5,
       [&] {
         EXPECT_EQ(Col("Je")->Alignment(), TAlignment::taRightJustify);
         EXPECT_EQ(Entry("Je")->Alignment, TAlignment::taRightJustify);
       }},
      {"accounting format", "Je",
       {{S::Click("对齐方式和显示格式(&D)")}, {S::Click("会计格式")}}, -1,
       [&] { EXPECT_EQ(Entry("Je")->DisplayFormat, TDisplayFormat::dfAccount); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so the log holds what this one command broadcast.
    props->Codes.clear();
    const Integer before = LocalWrites();
    RightClickOn(c.column, c.windows);
    c.check();
    EXPECT_EQ(props->Codes, c.code < 0 ? std::vector<Integer>{} : std::vector<Integer>{c.code});
    // The module's layout is written only as it stands once the command is
    // done: never with a column still unplaced or an entry still shown.
    const String final = grid->ColumnConfig()->CreateBenModuleConfigStr();
    // A command may write more than once, but it must write at least once, and each of those
    // writes has to equal the final string.
    ASSERT_GT(LocalWrites(), before);
    for (Integer w = before; w < LocalWrites(); ++w) EXPECT_EQ(store.LocalRequests[size_t(w)].second, final) << w;
    EXPECT_EQ(store.LocalLayouts[9301], final);
  }
}

TEST_F(ColumnsTest, HidingTheLastVisibleOrLastUnfrozenColumnIsRefused) {
  OpenMixed();
  // Five of the six visible columns are hidden, which leaves Spmc as the last one.
  for (const char* n : {"Je", "Sl", "PFullName", "PUserCode", "Standard"}) {
    TvqCustomStdColumn* c = Col(n);
    grid->DoHideOneColumn(c);
  }
  ASSERT_EQ(Visible(), std::vector<String>{"Spmc"});
  // Taken after the five permitted hides, so that later writes can be put down to the refused
  // hides or to the one add.
  const Integer writes = LocalWrites();
  TvqCustomStdColumn* last = Col("Spmc");
  grid->DoHideOneColumn(last);
  EXPECT_TRUE(Col("Spmc")->GetVisible());
  ASSERT_FALSE(RecordedMessageBoxes().empty());
  EXPECT_EQ(RecordedMessageBoxes().back().Text, "只有一列了，不能再隐藏列!");
  EXPECT_EQ(RecordedMessageBoxes().back().Caption, "提示");

  TvqCustomStdColumn* je = Col("Je");
  // The add list is addressed by index, so the caption is searched for first. Je is added without
  // a neighbour column, as the null shows.
  for (size_t i = 0; i < grid->AddFieldsArray().size(); ++i)
    if (grid->AddFieldsArray()[i].AGridFieldType.Caption == "Je") grid->DoShowOneColumn(nullptr, Integer(i));
  ASSERT_TRUE(je->GetVisible());
  // Freezing up to Spmc leaves Je as the sole unfrozen column. Two columns are visible now, so the
  // refusal comes from the second rule, with its own message.
  grid->SetFixedColumnBoundary(Col("Spmc"));
  ASSERT_EQ(grid->GetFixedCols(), 1);
  grid->DoHideOneColumn(je);
  EXPECT_TRUE(je->GetVisible());
  EXPECT_EQ(RecordedMessageBoxes().back().Text, "只有一列非锁定列了，不能再隐藏列!");
  // Both refused hides leave the count alone; bringing Je back accounts for the one extra write.
  EXPECT_EQ(LocalWrites(), writes + 1);  // only the add wrote
}

TEST_F(ColumnsTest, RenamingAsksAgainOnRefusalsAndStoresTheCaption) {
  OpenMixed();
  OpenLayoutGroup("Spmc");
  // One rename opens three dialogs in a row, because each refusal asks again. The four scripts
  // must stand in the order in which the windows appear.
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {S::Click("修改列名称(&X)")});
  // A special character, a name another column shows, then a good name.
  driver.Expect("TForm", {S::Key(VK_END), S::Type("(1),;"), S::Click("确定")});
  // Without VK_END first, the typed text replaces the caption in the box. The first script goes to
  // the end and appends its special characters instead.
  driver.Expect("TForm", {S::Type("数量"), S::Click("确定")});
  driver.Expect("TForm", {S::Type("品名"), S::Click("确定")});
  const TRect cell = CellRectOf(Column("Spmc"), 1);
  Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(driver.Pending(), 0u);
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "列名称不能包含特殊字符【;,】，请重新输入");
  EXPECT_EQ(boxes[0].Caption, "错误");
  EXPECT_EQ(boxes[1].Text, "列名称重复，请重新输入");
  // The new name must reach both the grid's title and the model's DisplayCaption; the entry's own
  // Caption still finds it.
  EXPECT_EQ(Column("Spmc")->Title()->Caption(), "品名");
  EXPECT_EQ(Entry("Spmc")->DisplayCaption, "品名");
  // Three attempts give a single code 7: the refused ones are not broadcast.
  EXPECT_EQ(props->Codes, std::vector<Integer>{7});
  const std::vector<String> captions = SplitChain(grid->ColumnConfig()->CaptionStr());
  EXPECT_NE(std::find(captions.begin(), captions.end(), "品名"), captions.end());

  // Blanks are refused by the dialog, 51 letters are cut to its 50, and
  // the same name in other letter case changes nothing.
  ClearRecordedMessageBoxes();
  // From here the log counts the renames of Je, called directly instead of through the menu.
  props->Codes.clear();
  // The blank name brings up one message and asks again. The second script then types 51 letters,
  // of which 50 arrive in the title.
  driver.Expect("TForm", {S::Type("   "), S::Click("确定")});
  driver.Expect("TForm", {S::Type(String(51, 'x')), S::Click("确定")});
  grid->DoModifyCaption(Col("Je"));
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "列名称不能为空，请重新输入");
  EXPECT_EQ(Column("Je")->Title()->Caption(), String(50, 'x'));
  // Fifty capital letters against fifty small ones: the dialog closes without a message, the old
  // spelling stays and no second code 7 is heard.
  driver.Expect("TForm", {S::Type(String(50, 'X')), S::Click("确定")});
  grid->DoModifyCaption(Col("Je"));
  EXPECT_EQ(Column("Je")->Title()->Caption(), String(50, 'x'));
  EXPECT_EQ(props->Codes, std::vector<Integer>{7});
  // Cancel ends.
  driver.Expect("TForm", {S::Type("金额"), S::Key(VK_ESCAPE)});
  // Escape drops the typed text, so the caption of fifty letters is still there.
  grid->DoModifyCaption(Col("Je"));
  EXPECT_EQ(Column("Je")->Title()->Caption(), String(50, 'x'));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(ColumnsTest, RestoringTwiceGivesTheSameLayoutHidesWhatTheUserAddedAndWritesOnce) {
  OpenMixed();
  const std::vector<String> initial = Visible();
  // The order is read from the model's entries by Caption, so hidden columns count too and
  // renaming has no effect on it.
  auto modelOrder = [&] {
    std::vector<String> order;
    for (const TGridFieldType* e : grid->GetVchFieldList()) order.push_back(e->Caption);
    return order;
  };
  const std::vector<String> initialOrder = modelOrder();
  // Empty until the first round fills it; the second round compares its own layout with that one.
  String restored;
  // The user moves a column in front, hides another and adds the area.
  grid->ColumnMoved(Col("Je"), Col("Spmc"));
  // The layout must really differ from the start here, or the restore below would pass without
  // doing anything. The checks on Area and Visible() serve the same end.
  ASSERT_NE(modelOrder(), initialOrder);
  TvqCustomStdColumn* sl = Col("Sl");
  grid->DoHideOneColumn(sl);
  // Area is found by its field kind, as its caption comes from the catalogue, and is placed
  // relative to Spmc.
  for (size_t i = 0; i < grid->AddFieldsArray().size(); ++i)
    if (grid->AddFieldsArray()[i].AGridFieldType.FieldsList == flPArea) grid->DoShowOneColumn(Col("Spmc"), Integer(i));
  ASSERT_NE(Column("Area"), nullptr);
  ASSERT_NE(Visible(), initial);

  // Round 1 undoes the three changes. Round 2 restores a layout that is already restored and must
  // arrive at the same string with the same number of writes.
  for (Integer round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    props->Codes.clear();
    const Integer writes = LocalWrites();
    const size_t requests = store.Requests.size();
    grid->GridDelConfig();
    EXPECT_EQ(modelOrder(), initialOrder);
    // The same columns show (the model's order reaches the grid when it
    // loads again).
    std::vector<String> shown = Visible(), wanted = initial;
    // Both lists are copies and sorted, so the check is about which columns show, not where they
    // stand.
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    // Added by the user and not part of the initial set, so the restore removes the column itself.
    EXPECT_EQ(Column("Area"), nullptr);
    if (round == 2) {
      EXPECT_EQ(grid->ColumnConfig()->CreateBenModuleConfigStr(), restored);
    }
    restored = grid->ColumnConfig()->CreateBenModuleConfigStr();
    // The host hears the end of the restore once: the module's own layout
    // empty (the developer's applies) and the captions.
    EXPECT_EQ(LocalWrites() - writes, 1);
    // The stored string is empty even though CreateBenModuleConfigStr gives the full layout, so
    // the two must not be compared here.
    EXPECT_EQ(store.LocalRequests.back().second, "");
    EXPECT_EQ(store.Requests.size() - requests, 1u);
    EXPECT_EQ(store.Requests.back().Mode, 'C');
    // Code 4 has to be the last one heard; the check leaves room for other codes before it.
    EXPECT_EQ(props->Codes.back(), 4);
    EXPECT_EQ(grid->GetFixedCols(), 0);
  }
}

TEST_F(ColumnsTest, BadInputChangesNothing) {
  OpenMixed();
  // Layout string, write count and column count are taken before the bad calls and compared after
  // them, together with the message boxes and broadcasts.
  const String layout = grid->ColumnConfig()->CreateBenModuleConfigStr();
  const Integer writes = LocalWrites();
  const Integer columns = grid->Columns()->Count();
  grid->DoShowOneColumn(Col("Spmc"), -1);
  // The size is the first index past the end of the add list, next to -1 below it and 1000000 far
  // beyond.
  grid->DoShowOneColumn(Col("Spmc"), Integer(grid->AddFieldsArray().size()));
  grid->DoShowOneColumn(nullptr, 1000000);
  TvqCustomStdColumn* none = nullptr;
  grid->DoHideOneColumn(none);
  grid->DoModifyCaption(nullptr);
  grid->SetAlignment(nullptr, TAlignment::taCenter);
  grid->SetDisplayFormat(nullptr, TDisplayFormat::dfBig);
  grid->DoMenuSet(nullptr);
  // Tags that belong to no related function are ignored. No handler is set in this test either.
  grid->DoRelateFuncClick(0);
  grid->DoRelateFuncClick(9999);
  grid->DoPopupMenuClick(nullptr, 9999, "?");
  grid->DoPopupMenuClick(nullptr, -3, "");
  // -1 and the count itself both lie outside the list, and both answer flNull instead of failing.
  EXPECT_EQ(grid->GetNotShowBasicList(-1), flNull);
  EXPECT_EQ(grid->GetNotShowBasicList(grid->GetNotShowBasicListCount()), flNull);
  // Only catalogue master-data fields join the never-show list, each once.
  grid->AddNotShowFieldsList(flNMemo);
  // Of the three calls the free field is turned away, the area is taken and its repetition is
  // dropped, which gives a count of 1.
  grid->AddNotShowFieldsList(flPArea);
  grid->AddNotShowFieldsList(flPArea);
  EXPECT_EQ(grid->GetNotShowBasicListCount(), 1);
  EXPECT_EQ(grid->ColumnConfig()->CreateBenModuleConfigStr(), layout);
  EXPECT_EQ(LocalWrites(), writes);
  EXPECT_EQ(grid->Columns()->Count(), columns);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  EXPECT_TRUE(props->Codes.empty());
  // Name queries ignore letter case.
  EXPECT_TRUE(grid->isDisplayNameExist("金额"));
  EXPECT_TRUE(grid->isDBNameCaptionExist("SPMC"));
  EXPECT_FALSE(grid->isDBNameCaptionExist(" "));
  // A catalogue field may be saved to the field configuration, a free one such as flNMemo may not.
  EXPECT_TRUE(grid->CanSaveToFieldConfig(flPFullName));
  EXPECT_FALSE(grid->CanSaveToFieldConfig(flNMemo));
}

// ---- which commands a column is offered ------------------------------------------------------

namespace {

// The shown top-level captions, "(x)" after a disabled one.
String ShownMenu(TGPopupMenu* AMenu) {
  // The result is one string joined by "|", so a case can compare presence, order and enabled
  // state at once. Separators appear in it as "-".
  String s;
  for (Integer i = 0; i < AMenu->Items()->Count(); ++i) {
    TMenuItem* it = AMenu->Items()->Items(i);
    // Invisible items are skipped before the joining bar is added, so they leave no empty place in
    // the text.
    if (!it->Visible()) continue;
    if (!s.empty()) s += "|";
    s += it->Caption() + (it->Enabled() ? "" : "(x)");
  }
  return s;
}

}  // namespace

TEST_F(ColumnsTest, VisibilityPerColumnAndGridKindGroupedMergedFrozenAndWithheld) {
  struct Case {
    const char* what;
    bool product;
    const char* column;
    // Runs on the opened grid before the menu is prepared; null means that the case needs nothing
    // more.
    std::function<void(TRkBandGrid*)> setup;
    const char* shown;
  };
  using enum TGMHaveNoRight;
  // Grouping and merging turn their own command into a cancel command and disable the other one,
  // and the class filter then shows an empty name. A money column has no kind, so its grouping,
  // merging and distribution commands are named after the caption and disabled.
  const Case cases[] = {
      {"product grid, a money column", true, "Je", nullptr,
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
       "取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|对齐方式和显示格式(&D)|-|"
       "增加显示字段(&A)|修改显示字段定义(&B)|删除显示字段(&D)|-|"
       "转成Excel(&E)|按[金额]转分布表(x)|按[金额]转分组表(x)|"
       "按[金额]合并(x)|-|刷新基本信息文本(&R)|恢复表格原始状态(&N)"},
      {"product grid, the product name: its kind groups and filters by class", true, "PFullName", nullptr,
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
       "取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|按[商品]类过滤(&J)|"
       "对齐方式和显示格式(&D)|-|增加显示字段(&A)|修改显示字段定义(&B)|"
       "删除显示字段(&D)|-|转成Excel(&E)|按[商品]转分布表|按[商品]转分组表|"
       "按[商品]合并|-|刷新基本信息文本(&R)|恢复表格原始状态(&N)"},
      {"grouped", true, "PFullName", [](TRkBandGrid* g) { g->SetFenZhuBasicType(TBasicType::btPtype); },
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
       "取消列锁定(&Q)(x)|定位(&L)|按[]类过滤(&J)(x)|对齐方式和显示格式(&D)|"
       "-|增加显示字段(&A)|修改显示字段定义(&B)|删除显示字段(&D)|-|"
       "转成Excel(&E)|按[商品]转分布表(x)|取消分组|按[商品]合并(x)|-|"
       "刷新基本信息文本(&R)|恢复表格原始状态(&N)"},
      {"merged", true, "PFullName", [](TRkBandGrid* g) { g->SetHeBingBasicType(TBasicType::btPtype); },
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
       "取消列锁定(&Q)(x)|定位(&L)|按[]类过滤(&J)(x)|对齐方式和显示格式(&D)|"
       "-|增加显示字段(&A)|修改显示字段定义(&B)|删除显示字段(&D)|-|"
       "转成Excel(&E)|按[商品]转分布表(x)|按[商品]转分组表(x)|取消合并|-|"
       "刷新基本信息文本(&R)|恢复表格原始状态(&N)"},
      {"frozen: neither hide nor add", true, "Spmc",
       [](TRkBandGrid* g) { g->SetFixedColumnBoundary(g->FindColumnByFieldName("Spmc")); },
       "▲ 隐藏设置菜单|修改列名称(&X)|锁定此列(&S)(x)|取消列锁定(&Q)|定位(&L)|"
       "过滤(&G)|对齐方式和显示格式(&D)|-|修改显示字段定义(&B)|-|"
       "转成Excel(&E)|按[商品名称]转分布表(x)|按[商品名称]转分组表(x)|"
       "按[商品名称]合并(x)|-|刷新基本信息文本(&R)|恢复表格原始状态(&N)"},
      {"withheld by the column's rights", true, "PFullName",
       [](TRkBandGrid* g) {
         // The rights sit on the model's entry, not on the grid column. Hiding, alignment,
         // grouping and merging vanish from the expected text instead of being disabled, while the
         // distribution command stays.
         TGridFieldType* e = g->ColumnConfig()->Item(g->ColumnConfig()->GetItemIndexByField(flPFullName));
         e->HaveNoRightOf = TGMHaveNoRights{moNoDelete, moNoAlign, moNoFenZhu, moNoHeBing, moNoFilter};
       },
       "▲ 隐藏设置菜单|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
       "取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|按[商品]类过滤(&J)|-|"
       "增加显示字段(&A)|修改显示字段定义(&B)|删除显示字段(&D)|-|"
       "转成Excel(&E)|按[商品]转分布表|-|刷新基本信息文本(&R)|"
       "恢复表格原始状态(&N)"},
      {"base grid: no command table", false, "Je", nullptr,
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|-|"
       "恢复表格原始状态(&N)"},
      {"base grid, a catalogue column: no rename either", false, "PFullName", nullptr,
       "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|锁定此列(&S)|取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|-|"
       "恢复表格原始状态(&N)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new form and grid for each case, so grouping, merging, frozen columns or rights set by one
    // case don't reach the next.
    form.reset(NewGridForm(grid, c.product));
    OpenMixed();
    grid->BasicTypeSet.Include(TBasicType::btPtype);
    // Opened before setup runs, so the clicks meet the grid in its ordinary state. Sl serves here
    // as a column that no case examines.
    OpenLayoutGroup("Sl");
    if (c.setup) c.setup(grid);
    // DoMenuSet prepares the menu for the column without popping it up, so the items can be read
    // directly.
    grid->DoMenuSet(Column(c.column));
    EXPECT_EQ(ShownMenu(grid->NewPopupMenu()), c.shown);
  }
}

TEST_F(ColumnsTest, FormatsOnlyForDecimalNumbersAndAColumnWithoutEntryGetsTheOutsideMenu) {
  OpenMixed();
  TGPopupMenu* menu = grid->NewPopupMenu();
  struct Case {
    const char* column;
    TDisplayFormat format;
    bool formats;
    Integer checked;  // the tag checked, 0 none
  };
  // Two of the money formats have no command under the tags 30 to 34: the format commands still
  // show for Je, but none is checked. For the text column the whole range is hidden.
  const Case cases[] = {
      {"Je", TDisplayFormat::dfAccount, true, grid->DisplayTag(TDisplayFormat::dfAccount)},
      {"Je", TDisplayFormat::dfEnd00ZeroEmpty, true, 0},
      {"Je", TDisplayFormat::dfAccount0, true, 0},
      {"Spmc", TDisplayFormat::dfNormal, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + std::to_string(Integer(c.format)));
    // The format is set straight on the model's entry; preparing the menu has to read it from
    // there and move the check mark.
    grid->ColumnConfig()->Item(grid->ColumnConfig()->GetIndexByColumn(Col(c.column)))->DisplayFormat = c.format;
    grid->DoMenuSet(Column(c.column));
    Integer checked = 0;
    // The whole range is scanned and checked keeps the last hit, so a mark left over from the
    // previous case shows up where 0 is expected.
    for (Integer tag = 30; tag <= 34; ++tag) {
      EXPECT_EQ(menu->MenuItem(tag)->Visible(), c.formats) << tag;
      if (menu->MenuItem(tag)->Checked()) checked = tag;
    }
    EXPECT_EQ(checked, c.checked);
  }
  // A column the form made without the model: only the forms' commands
  // and the restore, as beside the columns.
  TvqCustomStdColumn* own = grid->Columns()->Add("外来", "Spmc", TFieldType::ftString, 50, true);
  // The column is bound to the field Spmc, which does have an entry. The menu still treats it as
  // foreign, so sharing a field name is not enough.
  grid->DoMenuSet(own);
  EXPECT_EQ(ShownMenu(menu), "恢复表格原始状态(&N)");
}

TEST_F(ColumnsTest, TheLayoutGroupOpensAndClosesAndTheMenuReappearsInPlace) {
  OpenMixed();
  std::vector<String> shown;
  std::vector<TPoint> at;
  // Runs while the menu window is open, recording the shown commands and the window's position at
  // that moment.
  auto look = [&](TCustomForm* w) {
    shown.push_back(ShownMenu(grid->NewPopupMenu()));
    at.push_back({w->Left(), w->Top()});
  };
  // One right click leads to three windows: closed group, open group, closed again. Each click on
  // the expander ends one window and brings the next.
  RightClickOn("Je", {{S::Inspect(look), S::Click("▼ 显示设置菜单")},
                      {S::Inspect(look), S::Click("▲ 隐藏设置菜单")},
                      {S::Inspect(look), S::Key(VK_ESCAPE)}});
  ASSERT_EQ(shown.size(), 3u);
  // With the group closed, the hide, add, rename, format, field definition and restore commands
  // are missing, while locking, locating and filtering stay.
  EXPECT_EQ(shown[0],
            "▼ 显示设置菜单|锁定此列(&S)|取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|-|"
            "转成Excel(&E)|按[金额]转分布表(x)|按[金额]转分组表(x)|"
            "按[金额]合并(x)|-|刷新基本信息文本(&R)");
  EXPECT_EQ(shown[1],
            "▲ 隐藏设置菜单|隐藏此列(&Y)|增加一列(&Z)|修改列名称(&X)|锁定此列(&S)|"
            "取消列锁定(&Q)(x)|定位(&L)|过滤(&G)|对齐方式和显示格式(&D)|-|"
            "增加显示字段(&A)|修改显示字段定义(&B)|删除显示字段(&D)|-|"
            "转成Excel(&E)|按[金额]转分布表(x)|按[金额]转分组表(x)|"
            "按[金额]合并(x)|-|刷新基本信息文本(&R)|恢复表格原始状态(&N)");
  EXPECT_EQ(shown[2], shown[0]);
  EXPECT_EQ(at[1], at[0]);
  EXPECT_EQ(at[2], at[0]);
  // Counts the first popup and the two reappearances.
  EXPECT_EQ(grid->NewPopupMenu()->PopupCount(), 3);
}

// Right-clicking beside the last column: only the forms' commands and the
// restore.
TEST_F(ColumnsTest, BesideTheColumnsOnlyTheRestoreAndTheFormsCommands) {
  OpenMixed();
  std::vector<String> shown;
  TModalDriver driver;
  // The captions are read from the controls of the open window, so this checks what is really
  // drawn and not just the menu's items.
  driver.Expect("TPopupMenuWindow", {S::Inspect([&](TCustomForm* w) {
                                       for (Integer i = 0; i < w->ControlCount(); ++i)
                                         shown.push_back(w->Controls(i)->Caption());
                                     }),
                                     S::Key(VK_ESCAPE)});
  // Supplies the height of a data row. The click itself goes to x = 1700, to the right of the last
  // column.
  const TRect last = CellRectOf(grid->Columns()->GetColumn(grid->Columns()->Count() - 1), 1);
  Input(kaRightClick, {1700, last.Top + 5});
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(shown, std::vector<String>{"恢复表格原始状态(&N)"});
}

// ---- related functions -----------------------------------------------------------------------

namespace {

// The host's function list and related-function store: per control number
// the function ids, changed by the settings dialog.
class TRelateHost : public TObject {
 public:
  TRelateHost() {
    Funcs = MakeOwned<TrkFuncHandler>(nullptr);
    Handler = MakeOwned<TrkFuncRelateHandler>(nullptr);
    Data = MakeOwned<TClientDataSet>(nullptr);
    Data->FieldDefs().Add("FID", TFieldType::ftInteger, 0);
    Handler->SetClientDataSet(Data.get());
    Handler->SetFuncHandler(Funcs.get());
    // The handler asks for its functions through Load, so a change to Ids takes effect the next
    // time it loads.
    Handler->SetOnLoadFromDB(TOnGetRelateFuncsEvent(this, &TRelateHost::Load));
    for (const auto& [id, caption] : std::vector<std::pair<Integer, const char*>>{
             {7, "库存查询"}, {8, "销售明细"}, {9, "进货明细"}}) {
      auto* f = Create<TrkFunctionItem>(nullptr);
      f->SetID(id);
      f->SetCaption(caption);
      f->SetHaveRight(true);
      f->SetInRelate(true);
      // "old" is a marker: a click that delivers it has not replaced the parameter with the row's
      // typeid.
      f->Params()->Add("typeid", Variant(String("old")), false);
      Funcs->FuncList()->AddObject(IntToStr(id), f);
    }
  }
  ~TRelateHost() override {
    // The function items are released by hand here. The destructor body runs before the members
    // go, so the list can still be walked.
    for (Integer i = 0; i < Funcs->FuncList()->Count(); ++i) FreeObject(Funcs->FuncList()->GetObject(i));
  }
  void Load(TObject*, const String&, TDataSet*, char, Integer AControlNo) {
    // Closing and creating the dataset again empties it, so ids of an earlier control number
    // cannot remain. An unknown number finds an empty list in the map and loads no rows.
    Data->Close();
    Data->CreateDataSet();
    for (Integer id : Ids[AControlNo]) {
      Data->Append();
      Data->FieldByName("FID")->SetAsInteger(id);
      Data->Post();
    }
  }
  TOwned<TrkFuncHandler> Funcs;
  TOwned<TrkFuncRelateHandler> Handler;
  TOwned<TClientDataSet> Data;
  // The order of the ids matters: 8 before 7 is also the order expected in the submenu.
  std::map<Integer, std::vector<Integer>> Ids{{12, {8, 7}}, {13, {9}}};
};

// The selector hook is a plain function without an object of its own, so it reaches the host
// through this pointer.
TRelateHost* gRelateHost = nullptr;
Integer gSelectorCalls = 0;
// The settings dialog: the user ticks 9 as well.
bool FakeSelector(TrkFuncRelateHandler*, Integer AControlNo, TNotifyEvent) {
  ++gSelectorCalls;
  // Changes the store alone. The submenu shows the new id once the grid, told by the true result,
  // has loaded again.
  gRelateHost->Ids[AControlNo].push_back(9);
  return true;
}

class TRelateForm : public TForm {
 public:
  using TForm::TForm;
  Integer Refreshes = 0;
  void Dispatch(TMessage& m) override {
    // Counted and then passed on, so the form still handles the message as usual.
    if (m.Msg == REFRESH_GRID_RELATE_MESSAGE) ++Refreshes;
    TForm::Dispatch(m);
  }
};

struct TRelateSink {
  std::vector<std::pair<Integer, String>> Calls;  // function id, typeid
  void Click(TObject*, TrkFunctionItem* AFunction) {
    // The typeid is copied at the moment of the click, since the same function item is used again
    // for later rows.
    Calls.push_back({AFunction->ID(), VariantToStr(AFunction->Params()->Params()[0].ParamValue)});
  }
};

std::vector<String> SubCaptions(TRkBandGrid* AGrid) {
  std::vector<String> out;
  TMenuItem* root = AGrid->NewPopupMenu()->MenuItem(AGrid->FTag_RelateFunc);
  // The hint carries the function's id, so caption and id are checked together. The settings
  // command has 0 and the separator -100.
  for (Integer i = 0; i < root->Count(); ++i) out.push_back(root->Items(i)->Caption() + "/" + root->Items(i)->Hint());
  return out;
}

}  // namespace

TEST_F(ColumnsTest, ARelatedFunctionReachesTheFormWithTheRowsTypeidAndTheSettingsRebuildTheSubmenu) {
  TRelateHost host;
  gRelateHost = &host;
  gSelectorCalls = 0;
  const TShowFunctionSelectHook saved = ShowFunctionSelectHook;
  ShowFunctionSelectHook = &FakeSelector;
  // Puts the hook back even when an ASSERT leaves the test early. Declared after host, it is
  // destroyed first, so the global pointer is cleared while the host still exists.
  struct TRestoreHook {
    TShowFunctionSelectHook Saved;
    ~TRestoreHook() {
      ShowFunctionSelectHook = Saved;
      gRelateHost = nullptr;
    }
  } restore{saved};
  form.reset(CreateNewForm<TRelateForm>(Application));
  form->SetBounds(0, 0, 1800, 500);
  // The form class is this test's own, so the grid is built by hand and given the fixture's
  // services before OpenMixed uses them.
  grid = Create<TVmRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1780, 420);
  grid->SetBasicRecordAll_C(table.get());
  grid->SetGridFieldConfigClass(store.Service());
  grid->SetBasicDataLocal(cache.get());
  grid->Setbasictype(TBasicType::btPtype);
  // Adds the related functions to the existing menu options without dropping the others.
  grid->SetMenuOptions(grid->MenuOptions() + TMenuOptions{TMenuOption::moRelateFunc});
  OpenMixed();
  TRelateSink sink;
  grid->OnRelateClick = TRelateMenuClickEvent(&sink, &TRelateSink::Click);
  grid->SetFuncRelateHandler(host.Handler.get());
  // The handler is set before the control number, which selects whose functions are loaded: 12 has
  // 8 and 7.
  grid->SetControlNo(12);
  EXPECT_EQ(SubCaptions(grid), (std::vector<String>{"相关功能设置(&S)/0", "-/-100", "销售明细/8", "库存查询/7"}));

  // Row 3's product, through the menu's windows.
  const TRect row3 = CellRectOf(Column("Spmc"), 2);
  // Selects row index 2 by a left click. The right click that follows lands on row index 3, yet
  // the typeid delivered is "00003", that of index 2: the selected row counts, not the one under
  // the menu.
  Input(kaClick, {row3.Left + 5, row3.Top + 5});
  ASSERT_EQ(grid->GetSelectedRowIndex(), 2);
  RightClickOn("Spmc", {{S::Click("相关功能(&C)")}, {S::Click("销售明细")}}, 3);
  ASSERT_EQ(sink.Calls.size(), 1u);
  EXPECT_EQ(sink.Calls[0], (std::pair<Integer, String>{8, "00003"}));

  // The settings: the choice changes, the submenu follows, the form hears.
  RightClickOn("Spmc", {{S::Key('C')}, {S::Key('S')}});
  EXPECT_EQ(gSelectorCalls, 1);
  // The new id 9 stands last, because the selector appended it to the list of control number 12.
  EXPECT_EQ(SubCaptions(grid),
            (std::vector<String>{"相关功能设置(&S)/0", "-/-100", "销售明细/8", "库存查询/7", "进货明细/9"}));
  EXPECT_EQ(static_cast<TRelateForm*>(form.get())->Refreshes, 1);

  // Another control number: its own functions, not the stale ones.
  grid->SetControlNo(13);
  EXPECT_EQ(SubCaptions(grid), (std::vector<String>{"相关功能设置(&S)/0", "-/-100", "进货明细/9"}));
  // A hint that names nothing does nothing.
  TMenuItem* item = grid->NewPopupMenu()->MenuItem(grid->FTag_RelateFunc)->Items(2);
  // Index 2 is the first function, after the settings command and the separator. Its tag stays
  // valid, so the call gets as far as reading the hint, which is no number.
  item->SetHint("abc");
  grid->DoRelateFuncClick(item->Tag());
  EXPECT_EQ(sink.Calls.size(), 1u);
  EXPECT_EQ(gSelectorCalls, 1);
  // The host is local while the grid lives on in the fixture, so the handler is detached before it
  // is destroyed. The submenu empties with it.
  grid->SetFuncRelateHandler(nullptr);
  EXPECT_TRUE(SubCaptions(grid).empty());
}

// A form's own command linked to an action: shown with the commands and
// beside the columns, executed through the menu, kept through every
// preparation, and following the action's switches.
TEST_F(ColumnsTest, AFormsActionCommandStaysThroughEveryPreparationAndExecutes) {
  OpenMixed();
  struct TSink {
    Integer Runs = 0;
    void Run(TObject*) { ++Runs; }
  } sink;
  // The form owns the action, so the test doesn't free it.
  TAction* action = Create<TAction>(form.get());
  action->SetCaption("打印标签");
  action->OnExecute = TNotifyEvent(&sink, &TSink::Run);
  TMenuItem* own = grid->AddPopMenuItem("打印标签(&B)", action);
  EXPECT_TRUE(grid->NewPopupMenu()->isDevMenu(own));
  // B is the letter after & in the command's caption, so the key alone runs it.
  RightClickOn("Je", {{S::Key('B')}});
  EXPECT_EQ(sink.Runs, 1);
  // Beside the columns it stays too.
  grid->DoMenuSet(Column("Spmc"));
  TModalDriver driver;
  std::vector<String> shown;
  driver.Expect("TPopupMenuWindow", {S::Inspect([&](TCustomForm* w) {
                                       for (Integer i = 0; i < w->ControlCount(); ++i)
                                         shown.push_back(w->Controls(i)->Caption());
                                     }),
                                     S::Click("打印标签(&B)")});
  const TRect last = CellRectOf(grid->Columns()->GetColumn(grid->Columns()->Count() - 1), 1);
  Input(kaRightClick, {1700, last.Top + 5});
  // The form's command follows the restore. Its click is the second run, after the one by key.
  EXPECT_EQ(shown, (std::vector<String>{"恢复表格原始状态(&N)", "打印标签(&B)"}));
  EXPECT_EQ(sink.Runs, 2);
  // Disabling the action reaches the menu item at once, with no preparation in between.
  action->SetEnabled(false);
  EXPECT_FALSE(own->Enabled());
  action->SetVisible(false);
  // The menu is prepared again after hiding the action, to show that the preparation doesn't make
  // the item visible once more.
  grid->DoMenuSet(Column("Je"));
  EXPECT_FALSE(own->Visible());
}
