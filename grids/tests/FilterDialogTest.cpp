// The grid's filter dialog, driven as a user drives it: the filter hot key
// opens it, clicks on the builder's words and menus, typing into the value
// editor, the dialog's buttons and the answered file dialogs.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "grids/fuFilterControlDlg.h"
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqFilterControl.h"
#include "grids/uvqFilterStream.h"
#include "grids/uvqGridFilter.h"
#include "platform/os/Files.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ModalDriver.h"

namespace {

using S = TDriverStep;
using Op = TvqFilterControlOperator;

TfmFilterControlDlg* Dialog(TCustomForm* AForm) {
  auto* dialog = dynamic_cast<TfmFilterControlDlg*>(AForm);
  EXPECT_NE(dialog, nullptr);
  return dialog;
}
TvqFilterView* View(TCustomForm* AForm) { return Dialog(AForm)->FilterControl()->FilterViewControl()->View(); }

// The centre of a rectangle of AControl in the dialog's client coordinates.
TPoint DialogPoint(TCustomForm* AForm, TControl* AControl, const TRect& ARect) {
  TPoint centre{(ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2};
  return AForm->ScreenToClient(AControl->ClientToScreen(centre));
}

void Input(TCustomForm* AForm, uint32_t AKind, TPoint APoint) {
  KeloInputAction a{};
  a.Kind = AKind;
  a.X = APoint.X;
  a.Y = APoint.Y;
  AForm->PerformInput(a);
  Application->ProcessMessages();
}

// A click on an element of the builder (its row's button, a word, a value).
void ClickElement(TCustomForm* AForm, TvqFilterElement* AElement) {
  ASSERT_NE(AElement, nullptr);
  Input(AForm, kaClick, DialogPoint(AForm, Dialog(AForm)->FilterControl()->FilterViewControl(),
                                    AElement->BoundsRect()));
}

// A click on an entry of the pop-up list shown for a word.
void ClickListEntry(TCustomForm* AForm, const String& AText) {
  TvqItemListBox* list = View(AForm)->Actions()->ItemList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Showing()) << "the list is not shown";
  Integer index = list->Items()->IndexOf(AText);
  ASSERT_GE(index, 0) << AText;
  Input(AForm, kaClick, DialogPoint(AForm, list, list->ItemRect(index)));
}

// An input step computed from what the dialog shows when it runs.
S Act(std::function<void(TCustomForm*)> AFn) { return S::Inspect(std::move(AFn)); }

TvqFilterCondition* ConditionRow(TCustomForm* AForm, Integer AIndex) {
  TvqFilterView* view = View(AForm);
  if (AIndex >= view->RowCount()) return nullptr;
  return dynamic_cast<TvqFilterCondition*>(view->Rows(AIndex));
}

// A stream with every button of the dialog, saving to files through the
// file dialogs; with AOk false the dialog offers Apply instead of OK.
class TAllButtonsStream : public TvqFilterStream {
 public:
  explicit TAllButtonsStream(bool AOk) : FOk(AOk) {}
  TgaFilterDlgOptions GetOptions() override {
    TgaFilterDlgOptions o{TgaFilterDlgOption::fdoOpenBtn, TgaFilterDlgOption::fdoSaveBtn,
                          TgaFilterDlgOption::fdoSaveAsBtn};
    if (FOk) o.Include(TgaFilterDlgOption::fdoOkBtn);
    return o;
  }

 private:
  bool FOk;
};

class FilterDialogTest : public DbGridTest {
 protected:
  TgaColumn* Column(Integer AIndex) { return grid->Columns()->GetColumn(AIndex); }
  Integer Rows() { return grid->DataController()->GetRowCount(); }
  // 20 rows, Amount 0, 1.5 .. 28.5; the Amount column selected, the filter
  // dialog on Ctrl+F.
  void OpenGrid() {
    Open(20);
    grid->SetHotKeys(ghFilter, "ctrl+F");
    grid->SetFocus();
    grid->MoveCol(grid->DataToRawColumn(2), 0);
    Process();
  }
  // The root's menu adds a condition on the selected column (its menu
  // answered by the script queued after the dialog's); its operator becomes
  // 大于 and the value editor takes AValue.
  static void AddAmountAbove(std::vector<S>& ASteps, const String& AValue) {
    ASteps.push_back(Act([](TCustomForm* f) { ClickElement(f, View(f)->Rows(0)->Button()); }));
    ASteps.push_back(Act([](TCustomForm* f) { ClickElement(f, ConditionRow(f, 1)->ConditionLabel()); }));
    ASteps.push_back(Act([](TCustomForm* f) { ClickListEntry(f, "大于"); }));
    ASteps.push_back(S::Type(AValue));
  }
  static void ExpectAddConditionMenu(TModalDriver& ADriver) {
    ADriver.Expect("TPopupMenuWindow", {S::Click("添加条件(&C)")});
  }
  // The criteria data of a stream the dialog returned, as the filter text.
  String FilterTextOf(IStream* AStream) {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(grid->DataController());
    TOwned<TvqStreamOverIStream> reader = MakeOwned<TvqStreamOverIStream>(ComPtr<IStream>(AStream));
    reader->SetPosition(0);
    criteria->ReadData(*reader);
    return criteria->FilterText();
  }
  // The user adds "Amount > 5", opens AFile, which the dialog refuses
  // (ACheckErrors looks at the error boxes), and presses OK: the builder
  // shows and applies exactly what it had before.
  void ExpectOpenRefusedKeepingTheBuilder(const String& AFile, const std::function<void()>& ACheckErrors) {
    ClearRecordedMessageBoxes();
    TFileDialogAnswers answers({AFile});
    TModalDriver driver;
    std::vector<S> steps;
    AddAmountAbove(steps, "5");
    steps.push_back(S::Click("打开(&N)"));
    steps.push_back(S::Inspect([&ACheckErrors](TCustomForm* f) {
      ACheckErrors();
      ASSERT_EQ(View(f)->RowCount(), 2);
      EXPECT_EQ(ConditionRow(f, 1)->Column(), Dialog(f)->Grid()->Columns()->GetColumn(2));
      EXPECT_EQ(ConditionRow(f, 1)->GetDisplayText(), "5");
    }));
    steps.push_back(S::Click("确定(&O)"));
    driver.Expect("TfmFilterControlDlg", steps);
    ExpectAddConditionMenu(driver);
    ComPtr<IgaFilterStream> stream(Create<TAllButtonsStream>(true));
    ComPtr<IStream> result = grid->ShowFilterForm(stream.Get());
    EXPECT_EQ(driver.Pending(), 0u);
    ASSERT_TRUE(result);
    EXPECT_EQ(FilterTextOf(result.Get()), "(Amount > 5)");
  }
  std::vector<String> ErrorBoxes() {
    std::vector<String> texts;
    for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
    return texts;
  }
};

// A scratch folder, removed with the test.
struct TScratch {
  String Path;
  TScratch() {
    static int run = 0;
    Path = GetTempDir() + "kelo-filterdlg-" + std::to_string(getpid()) + "-" + std::to_string(++run);
    ForceDirectories(Path);
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  String File(const String& AName) const { return Path + "/" + AName; }
};

}  // namespace

TEST_F(FilterDialogTest, TheHotKeyDialogBuildsAConditionByPointingAndOkFiltersTheGrid) {
  OpenGrid();
  ClearRecordedMessageBoxes();
  TModalDriver driver;
  std::vector<S> steps;
  // The dialog opens while Ctrl+F is down: the user lets go of Ctrl.
  steps.push_back(S::KeyUp(VK_CONTROL));
  steps.push_back(S::Inspect([](TCustomForm* f) {
    EXPECT_EQ(f->Caption(), "生成过滤条件");
    // The grid's stream: OK and cancel only; the filter starts empty.
    EXPECT_NE(Dialog(f)->OkdButton(), nullptr);
    EXPECT_EQ(f->FindComponent("btnOpen"), nullptr);
    EXPECT_EQ(View(f)->RowCount(), 1);
    EXPECT_EQ(View(f)->Rows(0)->Button()->Text(), "过滤条件");
  }));
  steps.push_back(Act([](TCustomForm* f) { ClickElement(f, View(f)->Rows(0)->Button()); }));
  steps.push_back(S::Inspect([](TCustomForm* f) {
    TvqFilterCondition* row = ConditionRow(f, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Column(), Dialog(f)->Grid()->Columns()->GetColumn(2));  // the selected column
    EXPECT_EQ(row->Operator(), Op::fcoBlanks);
    EXPECT_EQ(row->ConditionLabel()->Text(), "为空");
    EXPECT_EQ(row->GetDisplayText(), "");
    EXPECT_EQ(row->SurportOperators().Count(), 8);  // a number: no LIKE
  }));
  steps.push_back(Act([](TCustomForm* f) { ClickElement(f, ConditionRow(f, 1)->ConditionLabel()); }));
  steps.push_back(Act([](TCustomForm* f) { ClickListEntry(f, "大于"); }));
  steps.push_back(S::Type("10"));
  steps.push_back(S::Key(VK_RETURN));
  driver.Expect("TfmFilterControlDlg", steps);
  ExpectAddConditionMenu(driver);

  PressKey(form.get(), 'F', kCtrl);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(ErrorBoxes().empty());
  EXPECT_TRUE(grid->GetFilter()->GetActive());
  EXPECT_EQ(Rows(), 13);  // Amount 10.5 .. 28.5

  // Reopened, the dialog starts from the grid's filter.
  driver.Expect("TfmFilterControlDlg", {S::KeyUp(VK_CONTROL), S::Inspect([](TCustomForm* f) {
                                          ASSERT_EQ(View(f)->RowCount(), 2);
                                          TvqFilterCondition* row = ConditionRow(f, 1);
                                          ASSERT_NE(row, nullptr);
                                          EXPECT_EQ(row->Operator(), Op::fcoGreater);
                                          EXPECT_EQ(row->GetDisplayText(), "10");
                                        }),
                                        S::Click("取消(&C)")});
  PressKey(form.get(), 'F', kCtrl);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Rows(), 13);

  // With filtering switched off for the grid the key opens nothing.
  grid->SetOptions(grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgDisFilter});
  EXPECT_FALSE(grid->ShowFilterForm());
}

TEST_F(FilterDialogTest, ApplyFiltersTheGridWhileTheDialogStaysOpen) {
  OpenGrid();
  TModalDriver driver;
  std::vector<S> steps;
  steps.push_back(S::Inspect([](TCustomForm* f) {
    // Without fdoOkBtn every button sits at the right.
    EXPECT_EQ(Dialog(f)->OkdButton(), nullptr);
  }));
  AddAmountAbove(steps, "20");
  steps.push_back(S::Click("应用(&A)"));
  steps.push_back(S::Inspect([this](TCustomForm* f) {
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(grid->GetFilter()->GetActive());
    EXPECT_EQ(Rows(), 6);  // Amount 21 .. 28.5
  }));
  steps.push_back(S::Click("取消(&C)"));
  driver.Expect("TfmFilterControlDlg", steps);
  ExpectAddConditionMenu(driver);
  ComPtr<IgaFilterStream> stream(Create<TAllButtonsStream>(false));
  EXPECT_FALSE(grid->ShowFilterForm(stream.Get()));
  EXPECT_EQ(driver.Pending(), 0u);
  // Cancelling afterwards keeps what was applied.
  Process();
  EXPECT_EQ(Rows(), 6);
}

TEST_F(FilterDialogTest, FiltersAreSavedAndOpenedThroughTheFileDialogs) {
  OpenGrid();
  TScratch dir;
  // A file that is no filter, and one made by another dialog: ID > 17.
  WriteFileText(dir.File("junk.flt"), "TPF0 this is not a filter");
  {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(grid->DataController());
    criteria->AddItem(criteria->Root(), Column(0)->DataField(), TvqFilterOperatorKind::foGreater, Variant(17), "17");
    TMemoryStream data;
    criteria->WriteData(data);
    WriteFileBytes(dir.File("id17.flt"), data.Memory(), size_t(data.Size()));
  }
  ClearRecordedMessageBoxes();
  TFileDialogAnswers answers({dir.File("saved"), dir.File("junk.flt"), "", dir.File("id17.flt")});
  TModalDriver driver;
  std::vector<S> steps;
  AddAmountAbove(steps, "5");
  steps.push_back(S::Click("另存为"));
  steps.push_back(S::Inspect([&](TCustomForm*) { EXPECT_TRUE(FileExists(dir.File("saved.flt"))); }));
  // The junk file: its error is shown and the builder keeps its condition.
  steps.push_back(S::Click("打开(&N)"));
  steps.push_back(S::Inspect([this](TCustomForm* f) {
    EXPECT_EQ(ErrorBoxes(), std::vector<String>{"输入流错误."});
    ASSERT_EQ(View(f)->RowCount(), 2);
    EXPECT_EQ(ConditionRow(f, 1)->GetDisplayText(), "5");
  }));
  // A cancelled open changes nothing; the saved filter of the other dialog
  // replaces the conditions.
  steps.push_back(S::Click("打开(&N)"));
  steps.push_back(S::Click("打开(&N)"));
  steps.push_back(S::Inspect([](TCustomForm* f) {
    ASSERT_EQ(View(f)->RowCount(), 2);
    EXPECT_EQ(ConditionRow(f, 1)->Column(), Dialog(f)->Grid()->Columns()->GetColumn(0));
    EXPECT_EQ(ConditionRow(f, 1)->GetDisplayText(), "17");
  }));
  steps.push_back(S::Click("确定(&O)"));
  driver.Expect("TfmFilterControlDlg", steps);
  ExpectAddConditionMenu(driver);
  ComPtr<IgaFilterStream> stream(Create<TAllButtonsStream>(true));
  ComPtr<IStream> result = grid->ShowFilterForm(stream.Get());
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_TRUE(result);
  EXPECT_EQ(FilterTextOf(result.Get()), "(ID > 17)");

  // The saved file holds the amount condition as bare criteria data.
  auto saved = MakeOwned<TvqGridFilterCriteria>();
  saved->SetDataController(grid->DataController());
  TMemoryStream bytes;
  bytes.LoadFromFile(dir.File("saved.flt"));
  saved->ReadData(bytes);
  EXPECT_EQ(saved->FilterText(), "(Amount > 5)");
}

// A file cut short after its first condition: the error is shown, and the
// builder keeps exactly what it showed, so OK applies none of the half-read
// file.
TEST_F(FilterDialogTest, AFileCutShortLeavesTheBuilderAsItWas) {
  OpenGrid();
  TScratch dir;
  {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(grid->DataController());
    criteria->AddItem(criteria->Root(), Column(0)->DataField(), TvqFilterOperatorKind::foGreater, Variant(17), "17");
    criteria->AddItem(criteria->Root(), Column(1)->DataField(), TvqFilterOperatorKind::foEqual, Variant("N3"), "N3");
    TMemoryStream data;
    criteria->WriteData(data);
    WriteFileBytes(dir.File("cut.flt"), data.Memory(), size_t(data.Size()) - 3);
  }
  ExpectOpenRefusedKeepingTheBuilder(dir.File("cut.flt"), [this] { EXPECT_EQ(ErrorBoxes().size(), 1u); });
}

// A ".flt" whose LIKE condition holds an array: the whole file is refused
// with the stream error, and the builder keeps what it showed.
TEST_F(FilterDialogTest, AFileWithAValueItsOperatorCannotHoldIsRefusedWhole) {
  OpenGrid();
  TScratch dir;
  {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(grid->DataController());
    criteria->AddItem(criteria->Root(), Column(0)->DataField(), TvqFilterOperatorKind::foGreater, Variant(17), "17");
    criteria->AddItem(criteria->Root(), Column(1)->DataField(), TvqFilterOperatorKind::foLike,
                      VarArrayOf({Variant("药"), Variant("品")}), "药;品");
    TMemoryStream data;
    criteria->WriteData(data);
    WriteFileBytes(dir.File("array.flt"), data.Memory(), size_t(data.Size()));
  }
  ExpectOpenRefusedKeepingTheBuilder(dir.File("array.flt"), [this] {
    // The error box ends the message with a full stop, as it does every message.
    EXPECT_EQ(ErrorBoxes(), (std::vector<String>{"输入流错误."}));
  });
}

TEST_F(FilterDialogTest, TheButtonsFollowTheStreamsOptions) {
  Open(3);
  struct Case {
    const char* Name;
    IgaFilterStream* Stream;
    std::vector<String> Right;  // from the right edge leftwards
    std::vector<String> Left;   // from the left edge rightwards
  };
  ComPtr<IgaFilterStream> grid1(Create<TvqDbGridFilterStream>(grid));
  ComPtr<IgaFilterStream> all(Create<TAllButtonsStream>(true));
  ComPtr<IgaFilterStream> apply(Create<TAllButtonsStream>(false));
  const Case cases[] = {
      {"none", nullptr, {"取消(&C)", "保存(&S)"}, {}},
      {"grid", grid1.Get(), {"取消(&C)", "确定(&O)"}, {}},
      {"ok", all.Get(), {"取消(&C)", "确定(&O)"}, {"打开(&N)", "保存(&S)", "另存为"}},
      {"apply", apply.Get(), {"取消(&C)", "应用(&A)", "另存为", "保存(&S)", "打开(&N)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TfmFilterControlDlg> dialog(grid->CreateFilterForm(nullptr));
    dialog->SetFilterStream(c.Stream);
    dialog->Show();
    Process();
    TPanel* panel = dialog->pnlBottom();
    EXPECT_EQ(panel->Height(), 57);
    std::vector<TButton*> buttons;
    for (Integer i = 0; i < panel->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TButton*>(panel->Controls(i))) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), c.Right.size() + c.Left.size());
    TOwned<TCanvas> canvas = MakeOwned<TCanvas>();
    canvas->Font()->Assign(buttons[0]->Font());
    auto find = [&](const String& ACaption) -> TButton* {
      for (TButton* b : buttons)
        if (b->Caption() == ACaption) return b;
      ADD_FAILURE() << "no button " << ACaption;
      return nullptr;
    };
    Integer right = panel->ClientWidth() - 20, left = 20;
    for (const String& caption : c.Right) {
      TButton* b = find(caption);
      if (!b) continue;
      EXPECT_EQ(b->Width(), canvas->TextWidth(caption) + 40);
      EXPECT_EQ(b->Left() + b->Width(), right);
      EXPECT_EQ(b->Top(), (panel->ClientHeight() - b->Height()) / 2);
      right = b->Left() - 20;
    }
    for (const String& caption : c.Left) {
      TButton* b = find(caption);
      if (!b) continue;
      EXPECT_EQ(b->Width(), canvas->TextWidth(caption) + 20);
      EXPECT_EQ(b->Left(), left);
      left += b->Width() + 20;
    }
    dialog->Hide();
  }
}

TEST_F(FilterDialogTest, ABuilderStreamThatDoesNotReadLeavesNoDialogBehind) {
  Open(3);
  const Integer forms = Screen->FormCount();
  auto* junk = Create<TMemoryStream>();
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 0};
  junk->WriteBuffer(bytes, sizeof bytes);
  junk->SetPosition(0);
  ComPtr<IStream> stream = OwnedStreamAdapter(junk);
  EXPECT_THROW(grid->CreateFilterForm(stream.Get()), EReadError);
  EXPECT_EQ(Screen->FormCount(), forms);
  // A good stream starts the builder from its conditions.
  TMemoryStream data;
  {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(grid->DataController());
    criteria->AddItem(criteria->Root(), Column(0)->DataField(), TvqFilterOperatorKind::foLess, Variant(2), "2");
    criteria->WriteData(data);
  }
  data.SetPosition(0);
  ComPtr<IStream> good(Create<TStreamAdapter>(&data));
  TOwned<TfmFilterControlDlg> dialog(grid->CreateFilterForm(good.Get()));
  EXPECT_EQ(dialog->Grid(), grid);
  EXPECT_EQ(dialog->DialogEvents(), grid->DialogEvents());
  EXPECT_EQ(dialog->FilterControl()->Parent(), dialog.get());
  EXPECT_EQ(dialog->FilterControl()->Align(), TAlign::alClient);
  EXPECT_EQ(dialog->FilterControl()->Criteria()->FilterText(), "(ID < 2)");
}
