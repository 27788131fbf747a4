// The data-bound grid's locate and go-to dialogs, driven as a user drives
// them: opened by hot keys or by the grid, then only clicks, keys and typed
// text until they close.
#include <set>

#include "foundation/uvqVariant.h"
#include "grids/fuvqGridGoto.h"
#include "grids/fuvqGridLocate.h"
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "platform/classes/Streams.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

using S = TDriverStep;

// The entries of the locate column box for the demo dataset: the
// row-number column, then ID, Name, Amount, Day.
constexpr Integer kRowNoEntry = 0, kIdEntry = 1, kNameEntry = 2;

// Shared setup and script pieces for the dialog tests. A test registers its steps with a
// TModalDriver first, then opens the dialog by PressKey or ShowModal, and the steps run while that
// call is still inside the modal loop. Results are therefore collected by Inspect steps into
// locals captured by reference and compared after the call returns; those locals must outlive the
// modal run.
class GridDialogsTest : public DbGridTest {
 protected:
  // Ends by emptying the list of recorded boxes, so a test may compare that list exactly, or
  // expect it to be empty, without counting what opening the grid recorded.
  void OpenFocused(Integer ARows) {
    Open(ARows);
    grid->SetFocus();
    Process();
    ClearRecordedMessageBoxes();
  }
  // Chooses an entry of the column box as a user does: the list drops
  // down, Home and Down walk it, Enter takes the entry.
  static std::vector<S> ChooseColumn(Integer AEntry) {
    // Home comes first because the box may have a preselected entry; from entry 0 the number of
    // Down keys equals the entry. kNameEntry gives Home, Down, Down, Enter.
    std::vector<S> steps{S::Click("cbbLocate"), S::Key(VK_HOME)};
    for (Integer i = 0; i < AEntry; ++i) steps.push_back(S::Key(VK_DOWN));
    steps.push_back(S::Key(VK_RETURN));
    return steps;
  }
  // The click moves the focus to the edit before the text is typed. Nothing here clears text that
  // is already in the edit.
  static std::vector<S> TypeSearch(const String& AText) { return {S::Click("edtLocate"), S::Type(AText)}; }
  // Flattens the parts in argument order, which is the order the steps are run in. Elements of an
  // initializer_list are const, so the steps are copied, and a step such as a note may appear in
  // several places.
  static std::vector<S> Join(std::initializer_list<std::vector<S>> AParts) {
    std::vector<S> all;
    for (const auto& part : AParts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  // A hot key opens its dialog while the key is down: the user lets go of
  // the modifiers before typing into it.
  static std::vector<S> ReleaseModifiers() { return {S::KeyUp(VK_CONTROL), S::KeyUp(VK_MENU)}; }
  // Gives null for a form of another class. The Inspect steps use the result unchecked, so call it
  // only from steps registered for "TfmGridLocate".
  static TfmGridLocate* Locate(TCustomForm* AForm) { return dynamic_cast<TfmGridLocate*>(AForm); }
  static std::vector<String> BoxTexts() {
    std::vector<String> texts;
    for (const TRecordedBox& box : RecordedMessageBoxes()) texts.push_back(box.Text);
    return texts;
  }
  // The buttons the dialog made on its panel, in the order they were made.
  static std::vector<TButton*> PanelButtons(TfmGridLocate* AForm) {
    std::vector<TButton*> buttons;
    // Controls on the panel that are not buttons are passed over, so the index in the result can
    // differ from the control index.
    for (Integer i = 0; i < AForm->pnlBtns->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TButton*>(AForm->pnlBtns->Controls(i))) buttons.push_back(b);
    return buttons;
  }
};

// Notes the tick after each of four choices: Name clears it, ID sets it, the row-number column
// clears it although it shows numbers, and ID sets it again. Returning to ID shows that the tick
// follows every change of column and not just the first.
TEST_F(GridDialogsTest, ChoosingAColumnTicksWholeMatchForNumbersOnly) {
  OpenFocused(6);
  grid->SetHotKeys(ghLocate, "ctrl+F");
  std::vector<bool> ticked;
  auto note = S::Inspect([&](TCustomForm* f) { ticked.push_back(Locate(f)->chkMatchAll->Checked()); });
  TModalDriver driver;
  driver.Expect("TfmGridLocate", Join({ReleaseModifiers(), ChooseColumn(kNameEntry), {note}, ChooseColumn(kIdEntry),
                                       {note}, ChooseColumn(kRowNoEntry), {note}, ChooseColumn(kIdEntry), {note},
                                       {S::Click("取  消(&C)")}}));
  PressKey(form.get(), 'F', kCtrl);
  ASSERT_EQ(driver.Opened(), std::vector<String>{"TfmGridLocate:定位"});
  EXPECT_EQ(ticked, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(driver.Pending(), 0u);
}

// The grid's column indexes leave out the row-number column, which takes entry 0 of the box, so
// each data column sits one entry higher: selected column 1 is entry 2, kNameEntry. The objects of
// the entries are the grid's own column pointers.
TEST_F(GridDialogsTest, TheColumnBoxListsTheRowNumberColumnFirstAndPreselectsTheGridsColumn) {
  OpenFocused(6);
  grid->SetSelectedColIndex(1);  // Name
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
  TStrings* items = dialog->cbbLocate->Items();
  ASSERT_EQ(items->Count(), 5);
  EXPECT_EQ(items->GetObject(0), grid->RowNoColumn());
  EXPECT_EQ(items->GetObject(kNameEntry), grid->Columns()->GetColumn(1));
  EXPECT_EQ(items->Strings(kNameEntry), "Name");
  EXPECT_EQ(dialog->cbbLocate->ItemIndex(), kNameEntry);
}

// Names count from N1 in row 0, so "N7" is row index 6, and box entry 2 is column index 1. The
// result mrFinded sets a successful find apart from mrCancel and from the mrOk of save mode.
TEST_F(GridDialogsTest, FindClosesWithFindedAndFocusesTheRowAndColumn) {
  OpenFocused(12);
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
  TModalDriver driver;
  driver.Expect("TfmGridLocate", Join({ChooseColumn(kNameEntry), TypeSearch("N7"), {S::Click("查  找(&S)")}}));
  EXPECT_EQ(dialog->ShowModal(), mrFinded);
  EXPECT_EQ(grid->FocusedRowIndex(), 6);
  EXPECT_EQ(grid->GetSelectedColIndex(), 1);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  // The grid keeps the search: the next dialog starts from it.
  EXPECT_EQ(grid->GetSearch()->PreSearchText(), "N7");
  // Created without a stream, so the column and text it starts with can only come from the search
  // the grid kept.
  TOwned<TfmGridLocate> again(grid->CreateLocateForm(nullptr));
  EXPECT_EQ(again->cbbLocate->ItemIndex(), kNameEntry);
  String shownText;
  TModalDriver second;
  second.Expect("TfmGridLocate", {S::Inspect([&](TCustomForm* f) { shownText = Locate(f)->edtLocate->Text(); }),
                                  S::Key(VK_ESCAPE)});
  EXPECT_EQ(again->ShowModal(), mrCancel);
  EXPECT_EQ(shownText, "N7");
}

TEST_F(GridDialogsTest, NextContinuesDownwardsAndKeepsTheDialogOpen) {
  OpenFocused(12);
  grid->SetHotKeys(ghLocate, "ctrl+F");
  std::vector<Integer> rows;
  // Reads the grid while the dialog is still up, so each noted row is the effect of the one press
  // before it.
  auto note = S::Inspect([&](TCustomForm*) { rows.push_back(grid->FocusedRowIndex()); });
  // "N1" is in N1, N10, N11 and N12 (rows 0, 9, 10, 11); Enter presses the
  // default button, which is Next.
  TModalDriver driver;
  driver.Expect("TfmGridLocate", Join({ReleaseModifiers(), ChooseColumn(kNameEntry), TypeSearch("N1"),
                                       {S::Click("下一个(&N)"), note, S::Click("下一个(&N)"), note,
                                        S::Key(VK_RETURN), note, S::Click("取  消(&C)")}}));
  // Starting at row 4 makes the direction visible: the match in row 0 is above the start and must
  // not turn up, which leaves 9, 10 and 11 for the three presses.
  grid->DataController()->SetFocusedRowIndex(4);
  PressKey(form.get(), 'F', kCtrl);
  EXPECT_EQ(rows, (std::vector<Integer>{9, 10, 11}));
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  EXPECT_EQ(driver.Pending(), 0u);
}

// Both search buttons are pressed with a text no row holds. Each must give its own message, leave
// the dialog open and keep the focus on row 2.
TEST_F(GridDialogsTest, NothingFoundIsReportedByTheGridAndTheDialogStays) {
  OpenFocused(6);
  grid->DataController()->SetFocusedRowIndex(2);
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
  HWND boxOwner = 0;
  bool stillShown = false;
  TModalDriver driver;
  driver.Expect("TfmGridLocate",
                Join({ChooseColumn(kNameEntry), TypeSearch("zz"),
                      {S::Click("查  找(&S)"), S::Click("下一个(&N)"), S::Inspect([&](TCustomForm* f) {
                         // Taken while the dialog is up, since ShowModal has returned by the time
                         // the box owner is compared with this handle.
                         stillShown = f->Showing();
                         boxOwner = f->Handle();
                       }),
                       S::Click("取  消(&C)")}}));
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"找不到记录", "找不到记录"}));
  EXPECT_EQ(RecordedMessageBoxes()[0].Owner, boxOwner);
  EXPECT_EQ(grid->FocusedRowIndex(), 2);
}

// "N4" would match row 3, so a focus that stays on row 2 shows that no search ran. The empty
// SearchText shows that the typed text was not recorded either.
TEST_F(GridDialogsTest, WithoutAColumnTheButtonsDoNothing) {
  OpenFocused(6);
  grid->DataController()->SetFocusedRowIndex(2);
  for (bool saveMode : {false, true}) {
    SCOPED_TRACE(saveMode);
    TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
    if (saveMode) dialog->SetDlgOptions({TgaLocateDlgOption::floSaveBtn});
    // Undoes the preselection made when the dialog was created; otherwise the buttons would have a
    // column to work with.
    dialog->cbbLocate->SetItemIndex(-1);
    std::vector<S> steps = TypeSearch("N4");
    // Clicks only the buttons that the mode has: find and next when saveMode is false, save alone
    // when it is true.
    for (const char* caption : {"查  找(&S)", "下一个(&N)", "保  存(&S)"})
      if ((String(caption) == "保  存(&S)") == saveMode) steps.push_back(S::Click(caption));
    steps.push_back(S::Click("取  消(&C)"));
    TModalDriver driver;
    driver.Expect("TfmGridLocate", steps);
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(grid->FocusedRowIndex(), 2);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(dialog->GridSearch()->SearchText(), "");
  }
}

TEST_F(GridDialogsTest, SaveModeShowsCancelAndSaveSideBySideAndRecordsTheSearch) {
  OpenFocused(6);
  grid->SetSelectedColIndex(1);
  grid->DataController()->SetFocusedRowIndex(1);
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
  dialog->SetDlgOptions({TgaLocateDlgOption::floSaveBtn});
  // Must be read before ShowModal: the dialog loses the height of the range group on its way to
  // being shown, and the check below needs the height from before that.
  const Integer fullHeight = dialog->ClientHeight();
  std::vector<String> captions;
  std::vector<TRect> bounds;
  Integer panelWidth = 0, panelHeight = 0, clientHeight = 0;
  bool rangeShown = true;
  TModalDriver driver;
  driver.Expect("TfmGridLocate", Join({{S::Inspect([&](TCustomForm* f) {
                                         TfmGridLocate* d = Locate(f);
                                         for (TButton* b : PanelButtons(d)) {
                                           captions.push_back(b->Caption());
                                           bounds.push_back(b->BoundsRect());
                                         }
                                         panelWidth = d->pnlBtns->Width();
                                         panelHeight = d->pnlBtns->Height();
                                         clientHeight = d->ClientHeight();
                                         rangeShown = d->rgRangeOption->Visible();
                                       })},
                                       ChooseColumn(kIdEntry), TypeSearch("4"), {S::Key(VK_RETURN)}}));
  // Enter presses save here, as the default button, and the dialog closes with mrOk.
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // Fatal on purpose: captions and bounds are filled in pairs, so two captions guarantee that
  // bounds[0] and bounds[1] exist.
  ASSERT_EQ(captions, (std::vector<String>{"取  消(&C)", "保  存(&S)"}));
  // One row at the top right: cancel at the right, save just left of it.
  EXPECT_EQ(bounds[0].Top, 10);
  EXPECT_EQ(bounds[1].Top, 10);
  EXPECT_EQ(bounds[0].Right, panelWidth - 15);
  EXPECT_EQ(bounds[1].Right, bounds[0].Left - 10);
  EXPECT_LT(bounds[0].Bottom, panelHeight);
  // The range group is gone and the dialog shortened by its height.
  EXPECT_FALSE(rangeShown);
  EXPECT_EQ(clientHeight, fullHeight - 89);
  // Saving records the settings and searches nothing.
  TgaDBGridSearch* search = dialog->GridSearch();
  EXPECT_EQ(search->SearchColumn(), grid->Columns()->GetColumn(0));
  EXPECT_EQ(search->SearchText(), "4");
  // No step clicks the check box; the tick comes from choosing ID, a number column.
  EXPECT_TRUE(search->WholeMatch());
  EXPECT_EQ(grid->FocusedRowIndex(), 1);
}

TEST_F(GridDialogsTest, TheSearchButtonsStackUpFromTheBottomSizedByTheirCaptions) {
  OpenFocused(3);
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(nullptr));
  std::vector<String> captions;
  std::vector<TRect> bounds;
  Integer panelHeight = 0;
  bool rangeShown = false;
  TModalDriver driver;
  driver.Expect("TfmGridLocate", {S::Inspect([&](TCustomForm* f) {
                                    TfmGridLocate* d = Locate(f);
                                    for (TButton* b : PanelButtons(d)) {
                                      captions.push_back(b->Caption());
                                      bounds.push_back(b->BoundsRect());
                                    }
                                    panelHeight = d->pnlBtns->Height();
                                    rangeShown = d->rgRangeOption->Visible();
                                  }),
                                  S::Key(VK_ESCAPE)});
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  ASSERT_EQ(captions, (std::vector<String>{"取  消(&C)", "下一个(&N)", "查  找(&S)"}));
  EXPECT_TRUE(rangeShown);
  // 新宋体 9 pt: 6 px a byte, 12 px high; each button is 25 wider and 15
  // higher than its caption, 10 px above the one before.
  TOwned<TCanvas> canvas = MakeOwned<TCanvas>();
  canvas->Font()->Assign(dialog->Font());
  // The loop expects each button 10 above this value, so starting at 5 above the panel's edge puts
  // the first button's bottom 15 above it. After that the value is the top of the button just
  // checked.
  Integer bottom = panelHeight - 5;
  for (size_t i = 0; i < captions.size(); ++i) {
    SCOPED_TRACE(captions[i]);
    EXPECT_EQ(bounds[i].Left, 204);
    EXPECT_EQ(bounds[i].Width(), canvas->TextWidth(captions[i]) + 25);
    EXPECT_EQ(bounds[i].Height(), canvas->TextHeight(captions[i]) + 15);
    EXPECT_EQ(bounds[i].Bottom, bottom - 10);
    bottom = bounds[i].Top;
  }
  // Two double-width characters, two spaces and the four characters of "(&C)" make 10 units of 6
  // px, the ampersand included: 60 + 25 = 85.
  EXPECT_EQ(bounds[0].Width(), 10 * 6 + 25);
}

TEST_F(GridDialogsTest, StoredSettingsFillTheDialogAndBadOnesFailWithoutADialog) {
  OpenFocused(6);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  // Writes the settings in the order the dialog reads them: search type, whole-match byte, button,
  // text, column. The stream is rewound at the end because writing leaves the position behind the
  // last byte.
  auto stored = [&](Integer AType, Integer AButton) {
    auto stream = MakeOwned<TMemoryStream>();
    WriteIntegerProc(*stream, AType);
    const Byte whole = 1;
    stream->Write(&whole, 1);
    WriteIntegerProc(*stream, AButton);
    WriteStringProc(*stream, "N5");
    // Settings saved in another run: the column is named by its data
    // field's id, the field name.
    WriteStringProc(*stream, "Name");
    stream->Seek(0, TSeekOrigin::soBeginning);
    return stream;
  };
  auto good = stored(Integer(TgaGridSearchType::gstUp), 1);
  TOwned<TfmGridLocate> dialog(grid->CreateLocateForm(good.get()));
  EXPECT_EQ(dialog->GridSearch()->SearchColumn(), name);
  EXPECT_EQ(dialog->cbbLocate->ItemIndex(), kNameEntry);
  Integer range = -1;
  String text;
  bool whole = false;
  TModalDriver driver;
  driver.Expect("TfmGridLocate", {S::Inspect([&](TCustomForm* f) {
                                    range = Locate(f)->rgRangeOption->ItemIndex();
                                    text = Locate(f)->edtLocate->Text();
                                    whole = Locate(f)->chkMatchAll->Checked();
                                  }),
                                  S::Key(VK_ESCAPE)});
  dialog->ShowModal();
  EXPECT_EQ(range, Integer(TgaGridSearchType::gstUp));
  EXPECT_EQ(text, "N5");
  EXPECT_TRUE(whole);
  // The count of forms further down expects zero, so this dialog has to be gone before it.
  dialog.reset();

  // A search type out of range, and a stream cut short: the error comes
  // back and no dialog is left behind.
  auto badType = stored(7, 0);
  EXPECT_THROW(grid->CreateLocateForm(badType.get()), Exception);
  auto cut = stored(0, 0);
  // The column name is written last and has four letters, so the cut falls inside it and the
  // fields before it are still complete.
  cut->SetSize(cut->Size() - 3);
  EXPECT_THROW(grid->CreateLocateForm(cut.get()), Exception);
  Integer dialogs = 0;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (dynamic_cast<TfmGridLocate*>(Screen->Forms(i))) ++dialogs;
  EXPECT_EQ(dialogs, 0);
}

// ---- go to row ------------------------------------------------------------------------------

TEST_F(GridDialogsTest, GoToRowRefusesBadEntriesWithTheirMessageAndStaysOpen) {
  OpenFocused(6);
  grid->DataController()->SetFocusedRowIndex(3);
  String afterLetters;
  bool stillShown = false;
  HWND dialogHandle = 0;
  // Each entry replaces the one before: Backspace empties the edit first.
  auto enter = [](const String& AText) {
    std::vector<S> steps{S::Click("edtRowNo")};
    // Twelve is one more than the longest entry, the eleven digits of "99999999999".
    for (Integer i = 0; i < 12; ++i) steps.push_back(S::Key(VK_BACK));
    steps.push_back(S::Type(AText));
    steps.push_back(S::Click("确定"));
    return steps;
  };
  TModalDriver driver;
  driver.Expect("TfmGridGoto",
                Join({ReleaseModifiers(),
                      {S::Click("edtRowNo"), S::Type("ab"),
                       S::Inspect([&](TCustomForm* f) {
                         afterLetters = dynamic_cast<TfmGridGoto*>(f)->edtRowNo->Text();
                         dialogHandle = f->Handle();
                       })},
                      enter(""), enter("0"), enter("99999999999"), enter("7"),
                      {S::Inspect([&](TCustomForm* f) { stillShown = f->Showing(); }), S::Click("取消")}}));
  PressKey(form.get(), 'G', kCtrl | kAlt);
  ASSERT_EQ(driver.Opened(), std::vector<String>{"TfmGridGoto:定位到行"});
  EXPECT_EQ(afterLetters, "");
  EXPECT_TRUE(stillShown);
  // In order of entry: the empty text has no number, 0 lies before the first row, eleven nines
  // exceed a 32-bit integer, and 7 is one past the six rows. The letters add no message, as they
  // never reached the edit and nothing was confirmed.
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"没有录入行号", "找不到记录", "行号录入不正确", "找不到记录"}));
  for (const TRecordedBox& box : RecordedMessageBoxes()) {
    EXPECT_EQ(box.Caption, "提示");
    EXPECT_EQ(box.Owner, dialogHandle);
  }
  EXPECT_EQ(grid->FocusedRowIndex(), 3);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(GridDialogsTest, GoToRowOneFocusesTheFirstDataRowAndTheLastRowIsReachable) {
  OpenFocused(6);
  // Entries count from 1 and row indexes from 0, so "6" is row 5. Leading zeros do not change the
  // number: "006" is row 5 too.
  for (auto [entry, row] : {std::pair<const char*, Integer>{"1", 0}, {"6", 5}, {"006", 5}}) {
    SCOPED_TRACE(entry);
    // Row 3 is none of the expected rows, so every pass has to move the focus itself; without this
    // the "006" pass would start on the row it expects.
    grid->DataController()->SetFocusedRowIndex(3);
    TModalDriver driver;
    driver.Expect("TfmGridGoto", Join({ReleaseModifiers(), {S::Click("edtRowNo"), S::Type(entry), S::Key(VK_RETURN)}}));
    PressKey(form.get(), 'G', kCtrl | kAlt);
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(grid->FocusedRowIndex(), row);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
  }
}

}  // namespace
