// The "分类汇总" command through input on shown forms: the product grid's
// menu opens the condition dialog, double clicks tick candidates, the
// messages of missing ticks, the cross column's combo and where it counts,
// 全选 / 全不选 from the grid's menu, and the result window.
#include "bizcontrols/rkbasiccomponent.h"
#include "bizgrid/tests/GroupSummaryFixture.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Scripts are queued on a TModalDriver before any window exists, so the helpers below return steps
// that work out their point only when they run, from the dialog then on screen. RightClick starts
// the chain, and the tests read what the steps gathered as soon as it returns.
class GridGroupDialogTest : public GroupSummaryTest {
 protected:
  void SetUp() override {
    GroupSummaryTest::SetUp();
    // The unit's hook, whatever an earlier test left in it.
    ShowGridGroupProc = &ShowGridGroup;
    grid->SetHaveGridGroup(true);
  }
  // Handles the messages the input caused before returning, so the next step finds the form
  // already updated.
  static void Do(TCustomForm* AForm, const TDriverStep& AStep) {
    AForm->PerformInput(AStep.Action);
    Application->ProcessMessages();
  }
  // ARect is in the control's own coordinates, while input needs form coordinates, hence the added
  // origin. With an origin X of 100 and a cell from 10 to 31, the point is 100 + 41 / 2 = 120.
  static TPoint Centre(TControl* AControl, const TRect& ARect) {
    const TPoint o = AControl->ClientOriginInForm();
    return {o.X + (ARect.Left + ARect.Right) / 2, o.Y + (ARect.Top + ARect.Bottom) / 2};
  }
  // Input whose point is found on the shown dialog.
  static TDriverStep OnDialog(std::function<void(TfrmGridGroup*)> AFn) {
    // The cast is unchecked, so queue such a step only for a "TfrmGridGroup" window. AFn is copied
    // into the step, but whatever it captures by reference must live until the script has run.
    return TDriverStep::Inspect([AFn](TCustomForm* f) { AFn(static_cast<TfrmGridGroup*>(f)); });
  }
  // Toggles one candidate by a double click: AGroupGrid true means the columns to sum, false the
  // columns to group by. ARow counts data rows from 0, so with the standard columns Tick(false, 2)
  // hits 门店 and Tick(true, 1) hits 金额. The page holding the grids must be in front.
  static TDriverStep Tick(bool AGroupGrid, Integer ARow) {
    return OnDialog([AGroupGrid, ARow](TfrmGridGroup* f) {
      TVmRkBandGrid* g = AGroupGrid ? f->GroupGrid : f->BandGrid;
      g->Repaint();
      TgaColumn* c = g->FindColumnByFieldName("Caption");
      // CellRect wants raw grid positions: the column index is converted, and the title rows are
      // added to the data row.
      const TRect r = g->CellRect(g->DataToRawColumn(c->Index()), g->TitleOffset() + ARow);
      const TPoint p = Centre(g, r);
      Do(f, TDriverStep::DoubleClick(p.X, p.Y));
      // Puts time between this double click and whatever input the script sends next.
      Do(f, TDriverStep::Wait(1000));
    });
  }
  // Changes the page by clicking its tab, as a user does. Page 0 has the two candidate grids, page
  // 1 the cross combo.
  static TDriverStep Page(Integer AIndex) {
    return OnDialog([AIndex](TfrmGridGroup* f) {
      const TPoint p = Centre(f->PageControl1, f->PageControl1->TabRect(AIndex));
      Do(f, TDriverStep::ClickAt(p.X, p.Y));
    });
  }
  // Focuses the cross combo and steps down its list.
  static TDriverStep CrossDown(Integer ASteps) {
    // The keys move from the current entry, so the step count is relative. From the first entry of
    // 不竖列显示, 单位, 门店, two steps reach 门店.
    return OnDialog([ASteps](TfrmGridGroup* f) {
      f->RKLabelComBox1->SetFocus();
      for (Integer i = 0; i < ASteps; ++i) Do(f, TDriverStep::Key(VK_DOWN));
    });
  }
  // The result follows row order, not the order in which rows were ticked.
  static std::vector<String> Ticked(TVmRkBandGrid* AGrid) {
    std::vector<String> out;
    for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r)
      if (AGrid->RowSelected(r)) out.push_back(AGrid->GetColStrValue("Caption", r));
    return out;
  }
  static std::vector<String> Captions(TVmRkBandGrid* AGrid) {
    std::vector<String> out;
    for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r) out.push_back(AGrid->GetColStrValue("Caption", r));
    return out;
  }
  // The menu's "分类汇总"; queue the dialog's scripts after it, then
  // RightClick.
  static void ExpectCommand(TModalDriver& ADriver) {
    ADriver.Expect("TPopupMenuWindow", {TDriverStep::Click("分类汇总")});
  }
  // Clicks 5 pixels inside the first data cell, so the grid needs at least one row; the empty grid
  // test aims at the title instead. The queued menu, dialog and result window are worked through
  // before this returns.
  void RightClick() {
    const TRect r = grid->CellRect(grid->DataToRawColumn(0), grid->TitleOffset());
    const TPoint o = grid->ClientOriginInForm();
    form->PerformInput(TDriverStep::RightClick(o.X + r.Left + 5, o.Y + r.Top + 5).Action);
    Application->ProcessMessages();
  }
  // One string per box checks caption, text and order together. The record is not emptied here, so
  // a test that looks twice must clear it in between.
  std::vector<String> Boxes() {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back(b.Caption + ":" + b.Text);
    return out;
  }
};

// Values are in the order unit, emp, store, qty, amount. Grouped by unit, 甲 has amount 10 + 20 =
// 30 and 乙 has 40; the stores give two cross values, 北京 and 上海.
std::vector<TSaleRow> ThreeRows() {
  return {{"甲", "张", "北京", "1", 10}, {"甲", "张", "上海", "2", 20}, {"乙", "李", "北京", "4", 40}};
}

TEST_F(GridGroupDialogTest, MissingTicksAreToldThenTheResultWindowShowsTheSummary) {
  Open(ThreeRows());
  std::vector<String> groupBy, sums, result;
  bool printShown = false;
  TRect crossLabel, crossBox;
  struct THook {
    std::vector<String> Seen;
    void Show(TObject* Sender) { Seen.push_back(Sender->ClassName()); }
  } hook;
  grid->OnRKShow = TNotifyEvent(&hook, &THook::Show);
  TModalDriver driver;
  ExpectCommand(driver);
  // The first OK has no tick and the second only 单位, so each brings a message. After 金额 is ticked
  // the third opens the result window, whose script runs inside that click. The dialog is still
  // there afterwards for btnAll.
  driver.Expect("TfrmGridGroup",
                {OnDialog([&](TfrmGridGroup* f) {
                   groupBy = Captions(f->BandGrid);
                   sums = Captions(f->GroupGrid);
                   crossLabel = f->RKLabelComBox1->EditLabel()->BoundsRect();
                   crossBox = f->RKLabelComBox1->BoundsRect();
                 }),
                 TDriverStep::Click("btnOK"), Tick(false, 0), TDriverStep::Click("btnOK"), Tick(true, 1),
                 TDriverStep::Click("btnOK"), TDriverStep::Click("btnAll")});
  driver.Expect("TfrmrkGroupView", {TDriverStep::Inspect([&](TCustomForm* f) {
                                      auto* v = static_cast<TfrmrkGroupView*>(f);
                                      result = Records(v->CdsData(), {"unit", "amount"});
                                      printShown = v->RKBitbtn1->Visible();
                                    }),
                                    TDriverStep::Click("打印(&P)"), TDriverStep::Click("关闭(&C)")});
  RightClick();
  // Nothing pending shows that each expected window really opened; otherwise the gathered values
  // below could be empty for that reason alone.
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(groupBy, (std::vector<String>{"单位", "职员", "门店"}));
  EXPECT_EQ(sums, (std::vector<String>{"数量", "金额"}));
  const String title = Application->Title();
  EXPECT_EQ(Boxes(), (std::vector<String>{title + ":请选择统计依据", title + ":请选择要统计的列"}));
  EXPECT_EQ(result, (std::vector<String>{"甲,30", "乙,40"}));
  // The result always offers printing; without the grid's handler a click
  // does nothing and the window stays until closed.
  EXPECT_TRUE(printShown);
  // The cross column's caption is whole: its label is as wide as its text
  // (18 bytes of 6 pixels) and ends 3 pixels before the combo box.
  EXPECT_EQ(crossLabel.Width(), 108);
  EXPECT_EQ(crossLabel.Right + 3, crossBox.Left);
  // The host's hook sees both windows before they show.
  EXPECT_EQ(hook.Seen, (std::vector<String>{"TfrmGridGroup", "TfrmrkGroupView"}));
}

// Candidate names are held whole: a cut name finds no column and sums to 0.
TEST_F(GridGroupDialogTest, LongFieldNamesAndCaptionsAreOfferedWhole) {
  // 6 + 60 = 66 characters, well past the 30 byte limit on stored names that the result window's
  // script deals with.
  const String name = "amount" + String(60, 'x');
  const String caption = String(40, 'C') + "金额" + String(20, 'c');
  std::vector<TSaleColumn> columns = SaleColumns();
  // Index 4 is the amount column, so the fifth value of each row is now summed under the long
  // name.
  columns[4].Name = name;
  columns[4].Caption = caption;
  Open(ThreeRows(), columns);
  std::vector<String> result;
  TModalDriver driver;
  ExpectCommand(driver);
  driver.Expect("TfrmGridGroup", {Tick(false, 0), Tick(true, 1), TDriverStep::Click("btnOK"), TDriverStep::Click("btnAll")});
  driver.Expect("TfrmrkGroupView", {TDriverStep::Inspect([&](TCustomForm* f) {
                                      auto* v = static_cast<TfrmrkGroupView*>(f);
                                      // Over 30 bytes: stored under its short name.
                                      const String real = v->GetRealFieldName(0, 0);
                                      result = Records(v->CdsData(), {"unit", real});
                                      TgaColumn* c = v->BandGrid->FindColumnByFieldName(real);
                                      // A missing column leaves a marker in the list, so the
                                      // comparison fails readably instead of going through a null
                                      // pointer.
                                      result.push_back(c ? c->Title()->Caption() : String("<no column>"));
                                    }),
                                    TDriverStep::Click("关闭(&C)")});
  RightClick();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(result, (std::vector<String>{"甲,30", "乙,40", caption}));
}

TEST_F(GridGroupDialogTest, TheCrossComboNeedsTwoTicksAndCountsOnlyOnItsOwnPage) {
  Open(ThreeRows());
  struct TSeen {
    bool Enabled;
    std::vector<String> Items;
    bool LabelShown;
    String Label;
    bool operator==(const TSeen&) const = default;
  };
  // One snapshot per look step, in script order: one tick, two ticks, then a cross column chosen.
  std::vector<TSeen> seen;
  auto look = OnDialog([&](TfrmGridGroup* f) {
    std::vector<String> items;
    for (Integer i = 0; i < f->RKLabelComBox1->Items()->Count(); ++i) items.push_back(f->RKLabelComBox1->Items()->Get(i));
    seen.push_back({f->RKLabelComBox1->Enabled(), items, f->RKLabel1->Visible(), f->RKLabel1->Caption()});
  });
  std::vector<std::vector<String>> bands;
  // A column with child columns is a band. Each result window adds one list, which stays empty
  // when the summary has no cross column.
  auto view = [&](TCustomForm* f) {
    TVmRkBandGrid* g = static_cast<TfrmrkGroupView*>(f)->BandGrid;
    std::vector<String> b;
    for (Integer i = 0; i < g->Columns()->Count(); ++i)
      if (g->Columns()->GetColumn(i)->GetChildColumnsCount() > 0) b.push_back(g->Columns()->GetColumn(i)->Title()->Caption());
    bands.push_back(b);
  };
  struct TPrint {
    std::vector<TObject*> Grids;
    void Print(TObject* Sender) { Grids.push_back(Sender); }
  } print;
  grid->OnGridGroupPrint = TNotifyEvent(&print, &TPrint::Print);
  // Compared as an address only: by the time of the check its window has been closed, so nothing
  // may be read through it.
  TVmRkBandGrid* printedGrid = nullptr;
  TModalDriver driver;
  ExpectCommand(driver);
  // The order matters: the first OK is clicked with page 1 in front and 门店 chosen, the second
  // after going back to page 0 with the choice unchanged. Only the page differs between the two
  // results.
  driver.Expect("TfrmGridGroup", {Tick(false, 0), Page(1), look, Page(0), Tick(false, 2), Tick(true, 0), Page(1), look,
                                  CrossDown(2), look, TDriverStep::Click("btnOK"), Page(0), TDriverStep::Click("btnOK"),
                                  TDriverStep::Click("btnAll")});
  driver.Expect("TfrmrkGroupView", {TDriverStep::Inspect(view), TDriverStep::Inspect([&](TCustomForm* f) {
                                      printedGrid = static_cast<TfrmrkGroupView*>(f)->BandGrid;
                                    }),
                                    TDriverStep::Click("打印(&P)"), TDriverStep::Click("关闭(&C)")});
  driver.Expect("TfrmrkGroupView", {TDriverStep::Inspect(view), TDriverStep::Click("关闭(&C)")});
  RightClick();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<String> one{"不竖列显示", "单位"}, two{"不竖列显示", "单位", "门店"};
  // Stops the test here if a snapshot is missing, as the lines below index all three.
  ASSERT_EQ(seen.size(), 3u);
  // The label's own text is passed as the expected one, so it is not checked while the label is
  // hidden.
  EXPECT_EQ(seen[0], (TSeen{false, one, false, seen[0].Label}));
  EXPECT_EQ(seen[1], (TSeen{true, two, false, seen[1].Label}));
  EXPECT_EQ(seen[2], (TSeen{true, two, true, "按[门店]横向统计显示"}));
  // The cross column counts while its page is shown, not after going back.
  EXPECT_EQ(bands, (std::vector<std::vector<String>>{{"北京", "上海", "合计"}, {}}));
  EXPECT_EQ(print.Grids, (std::vector<TObject*>{printedGrid}));
}

TEST_F(GridGroupDialogTest, SelectAllAndNoneFromTheSummedGridsMenu) {
  Open(ThreeRows());
  std::vector<std::vector<String>> ticked;
  auto look = OnDialog([&](TfrmGridGroup* f) { ticked.push_back(Ticked(f->GroupGrid)); });
  auto menu = OnDialog([](TfrmGridGroup* f) {
    TVmRkBandGrid* g = f->GroupGrid;
    const TRect r = g->CellRect(g->DataToRawColumn(g->FindColumnByFieldName("Caption")->Index()), g->TitleOffset());
    const TPoint p = Centre(g, r);
    Do(f, TDriverStep::RightClick(p.X, p.Y));
  });
  TModalDriver driver;
  ExpectCommand(driver);
  driver.Expect("TfrmGridGroup", {menu, look, menu, look, Tick(true, 1), look, TDriverStep::Click("btnAll")});
  // Both popups have the same class and are answered in queue order: the first menu step gets 全选,
  // the second 全不选. Swapping these two lines would swap the results.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("全选")});
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("全不选")});
  RightClick();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(ticked, (std::vector<std::vector<String>>{{"数量", "金额"}, {}, {"金额"}}));
}

TEST_F(GridGroupDialogTest, ColumnsOnOfferAndTheRefusalsBeforeTheDialog) {
  // Hidden contents are not offered; a form's filter decides instead.
  Open(ThreeRows());
  TgaColumn* emp = grid->FindColumnByFieldName("emp");
  // Adds to the options already set, so the column's other behaviour stays as it was.
  emp->SetColumnOptions(emp->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoHideContent});
  TgaColumn* qty = grid->FindColumnByFieldName("qty");
  qty->SetColumnOptions(qty->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoHideContent});
  std::vector<String> groupBy, sums;
  auto read = OnDialog([&](TfrmGridGroup* f) {
    groupBy = Captions(f->BandGrid);
    sums = Captions(f->GroupGrid);
  });
  {
    TModalDriver driver;
    ExpectCommand(driver);
    driver.Expect("TfrmGridGroup", {read, TDriverStep::Click("btnAll")});
    RightClick();
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(groupBy, (std::vector<String>{"单位", "门店"}));
  EXPECT_EQ(sums, (std::vector<String>{"金额"}));

  struct TFilter {
    // Sets the answer both ways, so emp and qty come back although their contents are still
    // hidden, and only store is refused.
    void Accept(TObject*, TgaColumn* AColumn, bool& AAccept) { AAccept = AColumn->GetFieldName() != "store"; }
  } filter;
  grid->OnFilteColInGridGroupEvt = TFilteColInGridGroupEvent(&filter, &TFilter::Accept);
  {
    TModalDriver driver;
    ExpectCommand(driver);
    driver.Expect("TfrmGridGroup", {read, TDriverStep::Click("btnAll")});
    RightClick();
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(groupBy, (std::vector<String>{"单位", "职员"}));
  EXPECT_EQ(sums, (std::vector<String>{"数量", "金额"}));

  // Nothing to sum: the message, no dialog.
  grid->OnFilteColInGridGroupEvt = TFilteColInGridGroupEvent();
  // Both columns are text, which leaves candidates to group by but none to sum.
  Open(ThreeRows(), {{TFieldsList::flNMemo, "单位", "unit"}, {TFieldsList::flNMemo, "门店", "store"}});
  {
    TModalDriver driver;
    ExpectCommand(driver);
    RightClick();
    EXPECT_EQ(driver.Pending(), 0u);
    // The one window opened is the popup menu; the dialog would have been a second.
    EXPECT_EQ(driver.Opened().size(), 1u);
  }
  EXPECT_EQ(Boxes(), (std::vector<String>{"提示:没有找到可以统计的列"}));
  ClearRecordedMessageBoxes();

  // An empty grid: "没有数据".
  Open({});
  {
    TModalDriver driver;
    ExpectCommand(driver);
    // Without data rows there is no data cell to aim at, so the click goes to raw row 0, in the
    // title.
    const TRect r = grid->CellRect(grid->DataToRawColumn(0), 0);
    const TPoint o = grid->ClientOriginInForm();
    form->PerformInput(TDriverStep::RightClick(o.X + r.Left + 5, o.Y + r.Top + 5).Action);
    Application->ProcessMessages();
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(Boxes(), (std::vector<String>{Application->Title() + ":没有数据"}));
}

}  // namespace

namespace {

// The dialog at 800x500, where its page control needs more height than
// the client has: its buttons, anchored right and bottom, are reached
// through the form's bar and then show whole, and nothing of them is ever
// drawn over the form's frame.
TEST_F(GridGroupDialogTest, AtASmallSizeTheButtonsAreReachedThroughTheBarAndShowWhole) {
  // The pixel checks need real drawing, so this is on before the forms open and goes off again
  // once the dialog is freed.
  SetRasterPainting(true);
  Open(ThreeRows());
  TOwned<TfrmGridGroup> dlg(PrepareGridGroup(grid, TNotifyEvent()));
  ASSERT_TRUE(dlg);
  dlg->SetBounds(0, 0, 800, 500);
  // Shown without a modal loop, so the test itself can scroll and capture between steps.
  dlg->Show();
  Application->ProcessMessages();
  TControlScrollBar* bar = dlg->VertScrollBar();
  ASSERT_TRUE(bar->IsScrollBarVisible());
  const TRect in = dlg->NonClientInsets();
  // Captured images include the frame, so client positions are shifted by the insets. With a top
  // inset of 30 and a client height of 450, rows from 480 down belong to the frame.
  const Integer clientBottom = in.Top + dlg->ClientHeight();
  // The frame under the client, as a row far from the buttons shows it.
  auto frameIntact = [&](const TRasterImage& AImg) {
    // Each row is compared with its own leftmost pixel, so rows may differ in colour but none may
    // change along its width. The side frames are left out.
    for (Integer y = clientBottom; y < AImg.Height; ++y)
      for (Integer x = in.Left; x < AImg.Width - in.Right; ++x)
        if (AImg.Pixel(x, y) != AImg.Pixel(in.Left, y)) return false;
    return true;
  };
  EXPECT_TRUE(frameIntact(CaptureForm(dlg.get())));
  bar->SetPosition(bar->MaxPosition());
  Application->ProcessMessages();
  const TRasterImage img = CaptureForm(dlg.get());
  // What scrolling left on screen must equal a full repaint, which shows up stale or shifted
  // pixels.
  EXPECT_EQ(img, PaintFormAfresh(dlg.get()));
  EXPECT_TRUE(frameIntact(img));
  for (TControl* button : {static_cast<TControl*>(dlg->btnOK), static_cast<TControl*>(dlg->btnAll)}) {
    // Read after scrolling, when the bounds are relative to the visible client area; a top below 0
    // would mean the button is cut off above.
    const TRect b = button->BoundsRect();
    EXPECT_GE(b.Top, 0) << button->Name();
    EXPECT_LE(b.Bottom, dlg->ClientHeight()) << button->Name();
    // A push button's dark bottom edge, along its whole width.
    const Integer y = in.Top + b.Bottom - 1;
    Integer dark = 0;
    // The mask drops the top byte, and each dark pixel adds 1. The first and last columns are
    // skipped, so an unbroken edge on a button 75 wide counts 73.
    for (Integer x = in.Left + b.Left + 1; x < in.Left + b.Right - 1; ++x) dark += (img.Pixel(x, y) & 0xFFFFFF) <= 0x808080;
    EXPECT_EQ(dark, b.Width() - 2) << button->Name();
  }
  dlg.reset();
  SetRasterPainting(false);
}

}  // namespace
