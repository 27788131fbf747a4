/*
 * Checks the life of a form from its builder to its closing: loading, message dispatch, painting,
 * focus, modal showing, key routing and timers. Small form classes are built in code through a
 * reader, and nearly every handler appends a line to one shared log, so a test proves an order of
 * events by comparing that log with a list. Modal tests queue their input in a driver before
 * calling ShowModal, which plays it while the form is open and returns when a step closes it. The
 * application, the system layer and the recorded boxes and print jobs are shared by all tests, so
 * what a test changes there has to be put back or cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Printers.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Shared by form hooks and local handler structs alike. SetUp empties it before each test; tests
// that build a TTestDialog and then compare the log clear it again, because creation has already
// written to it.
std::vector<String> gFormLog;

// A dialog built in code the way a form file describes it: an edit on a
// panel, OK and Cancel buttons.
class TTestDialog : public TForm {
 public:
  using TForm::TForm;
  // The component pointers stay null until Build has read them. The form owns the components, so
  // nothing here frees them.
  TPanel* Panel1 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  // Taken in the middle of Build, because the loading state is over by the time the constructor
  // returns and could not be seen from a test.
  bool LoadingSeenBySetter = false;

  // Runs for TTestDialog and for each class derived from it, with the object under construction as
  // root, which is why the cast holds. The order of the Read calls fixes the order of the
  // components on the form, and the order of the SetParent calls the tab order.
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TTestDialog*>(root);
    f->SetCaption("测试");
    f->SetBorderStyle(TFormBorderStyle::bsDialog);
    f->SetClientWidth(300);
    f->SetClientHeight(120);
    f->SetPosition(TPosition::poScreenCenter);
    f->Panel1 = r.Read<TPanel>("Panel1");
    f->Panel1->SetParent(f);
    f->Panel1->SetBounds(0, 0, 300, 60);
    f->Edit1 = r.Read<TEdit>("Edit1");
    f->Edit1->SetParent(f->Panel1);
    f->Edit1->SetBounds(10, 10, 120, 21);
    f->LoadingSeenBySetter = f->Edit1->IsLoading();
    f->Edit2 = r.Read<TEdit>("Edit2");
    f->Edit2->SetParent(f);
    f->Edit2->SetBounds(10, 64, 120, 21);
    f->btnOK = r.Read<TButton>("btnOK");
    f->btnOK->SetParent(f);
    f->btnOK->SetBounds(140, 90, 75, 25);
    f->btnOK->SetCaption("确定");
    f->btnOK->SetModalResult(mrOk);
    f->btnOK->SetDefault(true);
    f->btnCancel = r.Read<TButton>("btnCancel");
    f->btnCancel->SetParent(f);
    f->btnCancel->SetBounds(220, 90, 75, 25);
    f->btnCancel->SetCaption("取消");
    f->btnCancel->SetModalResult(mrCancel);
    f->btnCancel->SetCancel(true);
    // Only assigned here. It fires after the whole form is loaded, so the handler may rely on
    // every component, those of a descendant level included.
    f->OnCreate = TNotifyEvent(f, &TTestDialog::FormCreate);
  }
  void FormCreate(TObject*) { gFormLog.push_back("OnCreate"); }
  // Logs after the inherited call, so the line marks the point where the form's own loading is
  // finished.
  void Loaded() override {
    TForm::Loaded();
    gFormLog.push_back("Loaded form");
  }
};

// A descendant level adds a label; its builder runs after the ancestor's.
class TTestDialog2 : public TTestDialog {
 public:
  using TTestDialog::TTestDialog;
  TLabel* Label1 = nullptr;
  // Edit1 is already set here because the ancestor's builder has run; the log line records that,
  // so a wrong order shows up as "no".
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TTestDialog2*>(root);
    gFormLog.push_back(String("level2 sees Edit1: ") + (f->Edit1 ? "yes" : "no"));
    f->Label1 = r.Read<TLabel>("Label1");
    f->Label1->SetParent(f);
    f->Label1->SetCaption("名称");
  }
};

// An edit that logs when it is loaded.
class TLoggingEdit : public TEdit {
 public:
  using TEdit::TEdit;
  void Loaded() override {
    TEdit::Loaded();
    gFormLog.push_back("Loaded " + Name());
  }
};

// Has a registered class but no builder, so creating it the normal way fails while CreateNewForm,
// which reads no form description, succeeds.
class TNoBuilderForm : public TForm {
 public:
  using TForm::TForm;
};

// A reader whose class look-up replaces TEdit by TLoggingEdit.
class TSubstitutingForm : public TTestDialog {
 public:
  using TTestDialog::TTestDialog;

 protected:
  // The hook has to be in place before the inherited call, which is where the components are read
  // and their classes looked up.
  void ReadState(TReader& reader) override {
    reader.OnFindComponentClass = TReader::TFindComponentClassEvent(this, &TSubstitutingForm::FindClassHook);
    TTestDialog::ReadState(reader);
  }
  // Replaces one class and leaves cls alone for all others. The substitute must derive from TEdit,
  // because the builder keeps the result in a TEdit pointer.
  void FindClassHook(TReader*, const String& className, TComponentClass& cls) {
    if (className == "TEdit") cls = ClassOf<TLoggingEdit>();
  }
};

// Called before every test, so registering the same class again must do no harm. Each ancestor is
// registered before its descendants. TSubstitutingForm gets no builder of its own and is filled by
// that of TTestDialog.
void RegisterTestClasses() {
  RegisterMetaClass<TTestDialog, TForm>("TTestDialog");
  RegisterMetaClass<TTestDialog2, TTestDialog>("TTestDialog2");
  RegisterMetaClass<TLoggingEdit, TEdit>("TLoggingEdit");
  RegisterMetaClass<TNoBuilderForm, TForm>("TNoBuilderForm");
  RegisterMetaClass<TSubstitutingForm, TTestDialog>("TSubstitutingForm");
  RegisterFormBuilder(ClassOf<TTestDialog>(), &TTestDialog::Build);
  RegisterFormBuilder(ClassOf<TTestDialog2>(), &TTestDialog2::Build);
}

class FormsTest : public testing::Test {
 protected:
  // Messages left from before are run last, so anything they do happens before the test body
  // starts.
  void SetUp() override {
    RegisterTestClasses();
    gFormLog.clear();
    ClearRecordedMessageBoxes();
    Application->ProcessMessages();
  }
  void TearDown() override { Application->ProcessMessages(); }
};

}  // namespace

TEST_F(FormsTest, BuildersRunAncestorsFirstUnderLoadingThenLoadedThenOnCreate) {
  TOwned<TTestDialog2> f(Create<TTestDialog2>(Application));
  EXPECT_TRUE(f->LoadingSeenBySetter);
  EXPECT_FALSE(f->Edit1->IsLoading());
  EXPECT_FALSE(f->IsLoading());
  // The edits are plain here and log nothing when loaded, so only the form's own line stands
  // between the builder and OnCreate.
  EXPECT_EQ(gFormLog, (std::vector<String>{"level2 sees Edit1: yes", "Loaded form", "OnCreate"}));
  // Components in form-file order, owned by the form.
  ASSERT_EQ(f->ComponentCount(), 6);
  EXPECT_EQ(f->Components(0)->Name(), "Panel1");
  EXPECT_EQ(f->Components(5)->Name(), "Label1");
  EXPECT_EQ(f->Edit1->Parent(), f->Panel1);
  EXPECT_EQ(f->ClientWidth(), 300);
  EXPECT_EQ(f->Width(), 306);  // dialog frame of 3 on each side
  // Labels size themselves to the caption once loaded (MS Sans Serif 8: 6 px a byte for Chinese).
  EXPECT_EQ(f->Label1->Width(), 24);
  EXPECT_TRUE(ObjectInheritsFrom(f.get(), ClassOf<TForm>()));
  EXPECT_EQ(ClassOf(f.get())->ClassParent(), ClassOf<TTestDialog>());
  // The look-up by name ignores case.
  EXPECT_EQ(GetClass("ttestdialog2"), ClassOf<TTestDialog2>());
}

TEST_F(FormsTest, ClassLookupEventSubstitutesAndMissingBuilderRaises) {
  TOwned<TSubstitutingForm> f(Create<TSubstitutingForm>(Application));
  EXPECT_NE(dynamic_cast<TLoggingEdit*>(f->Edit1), nullptr);
  EXPECT_NE(dynamic_cast<TLoggingEdit*>(f->Edit2), nullptr);
  // Loaded runs for the form first, then the components in creation order.
  EXPECT_EQ(gFormLog, (std::vector<String>{"Loaded form", "Loaded Edit1", "Loaded Edit2", "OnCreate"}));

  // Counted while f is alive, so the comparison below shows that the failed form did not stay
  // behind in the application's list.
  Integer before = Application->ComponentCount();
  try {
    Create<TNoBuilderForm>(Application);
    FAIL() << "no exception";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "找不到资源TNoBuilderForm");
  }
  EXPECT_EQ(Application->ComponentCount(), before);
  // A plain TForm and an empty form made with CreateNewForm need no builder.
  TOwned<TForm> plain(Create<TForm>(Application));
  TOwned<TNoBuilderForm> empty(CreateNewForm<TNoBuilderForm>(Application));
  EXPECT_EQ(empty->ComponentCount(), 0);
}

TEST_F(FormsTest, MessagesGoWindowProcWndProcDispatchDefaultHandler) {
  struct TProbe : public TCustomControl {
    using TCustomControl::TCustomControl;
    // Each override logs only the test's own message, because creating, showing and painting the
    // window send many others through the same path.
    void WndProc(TMessage& m) override {
      if (m.Msg == WM_USER + 1) gFormLog.push_back("WndProc");
      TCustomControl::WndProc(m);
    }
    void Dispatch(TMessage& m) override {
      if (m.Msg == WM_USER + 1) gFormLog.push_back("Dispatch");
      TCustomControl::Dispatch(m);
    }
    // The end of the chain. It does not call the inherited handler, and the result set here
    // travels back through Dispatch and WndProc to the caller of SendMessage.
    void DefaultHandler(TMessage& m) override {
      if (m.Msg == WM_USER + 1) {
        gFormLog.push_back("DefaultHandler");
        m.Result = 42;
      }
    }
    void Paint() override { Canvas()->TextOut(1, 2, "painted"); }
  };
  TOwned<TForm> f(CreateNewForm<TForm>(Application));
  auto* p = Create<TProbe>(f.get());
  p->SetParent(f.get());
  p->SetBounds(0, 0, 60, 20);
  EXPECT_EQ(Sys().SendMessage(p->Handle(), WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(gFormLog, (std::vector<String>{"WndProc", "Dispatch", "DefaultHandler"}));

  // A made paint reaches only a showing window, once.
  Application->ProcessMessages();
  EXPECT_TRUE(p->Canvas()->Records().empty());
  f->Show();
  Application->ProcessMessages();
  ASSERT_EQ(p->Canvas()->Records().size(), 1u);
  EXPECT_EQ(p->Canvas()->Records()[0].Text, "painted");
  // Nothing was invalidated since the last paint, so another round of messages must not paint
  // again. After Invalidate exactly one more paint follows.
  Application->ProcessMessages();
  EXPECT_EQ(p->Canvas()->Records().size(), 1u);
  p->Invalidate();
  Application->ProcessMessages();
  EXPECT_EQ(p->Canvas()->Records().size(), 2u);
  f->Hide();
}

// A window painted again and again keeps the latest of what it drew, not
// every frame: a thousand paints of fifty calls keep at most the
// recording's limit, the last paint whole. A printer's document keeps
// every call, and its job the text of all of them.
TEST_F(FormsTest, AThousandPaintsKeepTheRecordingBounded) {
  struct TBusy : public TCustomControl {
    using TCustomControl::TCustomControl;
    Integer Paints = 0;
    void Paint() override {
      ++Paints;
      // Every text names its paint and its call, such as "1000.49", so the check below can tell
      // the last paint from any earlier one.
      for (Integer i = 0; i < 50; ++i) Canvas()->TextOut(1, i, IntToStr(Paints) + "." + IntToStr(i));
    }
  };
  TOwned<TForm> f(CreateNewForm<TForm>(Application));
  auto* p = Create<TBusy>(f.get());
  p->SetParent(f.get());
  p->SetBounds(0, 0, 60, 60);
  f->Show();
  for (Integer n = 0; n < 1000; ++n) {
    p->Invalidate();
    // Messages are run in every round so that each Invalidate gets its own paint; requests left
    // waiting would merge into one.
    Application->ProcessMessages();
  }
  // At least, not exactly, since showing the form may add paints to the thousand asked for.
  ASSERT_GE(p->Paints, 1000);
  const std::vector<TCanvasRecord>& records = p->Canvas()->Records();
  EXPECT_LE(records.size(), TRecordingBackend::kDefaultLimit);
  ASSERT_GE(records.size(), 50u);
  // The last fifty records must be the fifty calls of the last paint, in order, which shows that
  // the oldest records are the ones given up.
  for (Integer i = 0; i < 50; ++i)
    EXPECT_EQ(records[records.size() - 50 + size_t(i)].Text, IntToStr(p->Paints) + "." + IntToStr(i));
  f->Hide();

  // Ten lines more than a window's recording keeps, so a printer canvas held to the same limit
  // would lose some and fail the count.
  const size_t lines = TRecordingBackend::kDefaultLimit + 10;
  ClearRecordedPrintJobs();
  Printer()->BeginDoc();
  for (size_t i = 0; i < lines; ++i) Printer()->Canvas()->TextOut(0, 0, "x");
  Printer()->EndDoc();
  const std::vector<TRecordedPrintJob> jobs = RecordedPrintJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Lines.size(), lines);
  ClearRecordedPrintJobs();
}

TEST_F(FormsTest, FocusExitsUpAndEntersDownAndAFailingExitKeepsIt) {
  TOwned<TTestDialog> f(Create<TTestDialog>(Application));
  struct TLogger {
    void Enter(TObject* s) { gFormLog.push_back("enter " + static_cast<TComponent*>(s)->Name()); }
    // Logs before it throws, so a refused exit still shows in the log, and the missing lines after
    // it prove that the focus change stopped there.
    void Exit(TObject* s) {
      gFormLog.push_back("exit " + static_cast<TComponent*>(s)->Name());
      if (Refuse && s == Refuse) throw Exception("值不对");
    }
    TObject* Refuse = nullptr;
  } logger;
  for (TWinControl* c : std::vector<TWinControl*>{f->Panel1, f->Edit1, f->Edit2, f->btnOK}) {
    c->OnEnter = TNotifyEvent(&logger, &TLogger::Enter);
    c->OnExit = TNotifyEvent(&logger, &TLogger::Exit);
  }
  gFormLog.clear();
  f->Show();
  // The first control in tab order takes the focus, entered from the form down.
  EXPECT_EQ(f->ActiveControl(), f->Edit1);
  EXPECT_TRUE(f->Edit1->Focused());
  EXPECT_EQ(gFormLog, (std::vector<String>{"enter Panel1", "enter Edit1"}));
  EXPECT_EQ(f->Edit1->SelLength(), 0);  // empty text: nothing to select

  gFormLog.clear();
  f->Edit2->SetFocus();
  // Exits run from the inside out: first the edit, then the panel around it. Edit2 sits directly
  // on the form, so nothing else is entered on the way.
  EXPECT_EQ(gFormLog, (std::vector<String>{"exit Edit1", "exit Panel1", "enter Edit2"}));

  gFormLog.clear();
  logger.Refuse = f->Edit2;
  // The exception leaves SetFocus itself, since no message loop stands between the handler and the
  // test to catch it.
  EXPECT_THROW(f->Edit1->SetFocus(), Exception);
  EXPECT_EQ(gFormLog, (std::vector<String>{"exit Edit2"}));
  EXPECT_TRUE(f->Edit2->Focused());
  EXPECT_EQ(f->ActiveControl(), f->Edit2);
  // Must be lifted before SelectNext below, which leaves Edit2 and would run into the refusal
  // again.
  logger.Refuse = nullptr;

  // Tab order: Edit2 -> btnOK -> btnCancel -> (Panel1 is no tab stop) Edit1.
  gFormLog.clear();
  f->SelectNext(f->Edit2, true, true);
  EXPECT_EQ(f->ActiveControl(), f->btnOK);
  // Puts btnCancel first and so makes btnOK the last stop; the forward search from btnOK has to
  // wrap round to reach it.
  f->btnCancel->SetTabOrder(0);
  EXPECT_EQ(f->FindNextControl(f->btnOK, true, true, false), f->btnCancel);
  f->Hide();
}

TEST_F(FormsTest, ModalDialogTypedConfirmedAndCancelled) {
  TOwned<TTestDialog> f(Create<TTestDialog>(Application));
  std::vector<String> changes;
  // Keeps the text after every change, so both the number and the order of the change events can
  // be compared.
  struct TChangeLog {
    std::vector<String>* Out;
    void Changed(TObject* s) { Out->push_back(static_cast<TEdit*>(s)->Text()); }
  } changeLog{&changes};
  f->Edit1->OnChange = TNotifyEvent(&changeLog, &TChangeLog::Changed);
  f->Edit1->SetMaxLength(6);
  {
    TModalDriver driver;
    // The first text needs no click before it, because Edit1 has the focus when the dialog opens.
    // The Inspect step runs between two inputs, while the dialog is still modal.
    driver.Expect("TTestDialog", {TDriverStep::Type("Ab中文xyz"), TDriverStep::Key(VK_BACK),
                                  TDriverStep::Inspect([](TCustomForm* form) {
                                    EXPECT_EQ(static_cast<TTestDialog*>(form)->Edit1->Text(), "Ab中");
                                  }),
                                  TDriverStep::Type("Z"), TDriverStep::Click("btnOK")});
    EXPECT_EQ(f->ShowModal(), mrOk);
    // No script may be left over, which shows that the dialog really opened and used the one
    // prepared.
    EXPECT_EQ(driver.Pending(), 0u);

  }
  // Six bytes at most: "Ab中文" fills it, x y z are refused, Backspace
  // removes the whole last character.
  EXPECT_EQ(f->Edit1->Text(), "Ab中Z");
  // A double-byte character gives one change, not one for each byte, and the refused letters give
  // none.
  EXPECT_EQ(changes, (std::vector<String>{"A", "Ab", "Ab中", "Ab中文", "Ab中", "Ab中Z"}));
  EXPECT_FALSE(f->Visible());

  // Enter presses the default button, Escape the cancel button.
  {
    TModalDriver driver;
    // Scripts are used up in the order they were added, one per showing: the first ShowModal gets
    // Enter, the second Escape.
    driver.Expect("", {TDriverStep::Key(VK_RETURN)}).Expect("", {TDriverStep::Key(VK_ESCAPE)});
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(f->ShowModal(), mrCancel);
  }
  // The button clicked last keeps the focus for the next showing, so Enter
  // and Escape above reached it. Shift+Tab into the edit selects its text;
  // typing replaces it.
  {
    TModalDriver driver;
    driver.Expect("", {TDriverStep::Click("Edit2"), TDriverStep::Key(VK_TAB, 1), TDriverStep::Type("q"),
                       TDriverStep::Close()});
    EXPECT_EQ(f->ShowModal(), mrCancel);
  }
  EXPECT_EQ(f->Edit1->Text(), "q");
}

TEST_F(FormsTest, NestedModalFormsAndTheNoDriverPolicies) {
  TOwned<TTestDialog> outer(Create<TTestDialog>(Application));
  TOwned<TTestDialog2> inner(Create<TTestDialog2>(Application));
  // Got starts at a value that is not the expected result, so a handler that never ran cannot pass
  // for a confirmed dialog.
  struct TOpener {
    TTestDialog2* Inner;
    TModalResult Got = -1;
    void Click(TObject*) { Got = Inner->ShowModal(); }
  } opener{inner.get()};
  // Without a modal result of its own, the button runs its handler and leaves the outer dialog
  // open. Otherwise the steps queued after the click would have no form to act on.
  outer->btnOK->SetModalResult(mrNone);
  outer->btnOK->OnClick = TNotifyEvent(&opener, &TOpener::Click);
  {
    TModalDriver driver;
    // The outer script stops inside its first click while the inner dialog plays the second
    // script. Only when the inner one has closed does the outer go on with Inspect.
    driver
        .Expect("TTestDialog", {TDriverStep::Click("btnOK"), TDriverStep::Inspect([](TCustomForm* form) {
                                  // Back from the inner form: the focus is where it was.
                                  EXPECT_TRUE(static_cast<TTestDialog*>(form)->btnOK->Focused());
                                  EXPECT_TRUE(form->Active());
                                }),
                                TDriverStep::Click("Edit1"), TDriverStep::Type("x"), TDriverStep::Click("btnCancel")})
        .Expect("TTestDialog2", {TDriverStep::Type("in"), TDriverStep::Click("btnOK")});
    EXPECT_EQ(outer->ShowModal(), mrCancel);
    // Both entries show the same caption because the descendant's builder does not set one and
    // keeps the ancestor's.
    EXPECT_EQ(driver.Opened(), (std::vector<String>{"TTestDialog:测试", "TTestDialog2:测试"}));
  }
  EXPECT_EQ(opener.Got, mrOk);
  EXPECT_EQ(inner->Edit1->Text(), "in");
  EXPECT_EQ(outer->Edit1->Text(), "x");
  EXPECT_EQ(Sys().ModalDepth(), 0u);

  // No driver: a test fails with the form's class and caption...
  try {
    // The driver went out of scope with the block above, so this showing has no input at all. The
    // form must be hidden again even though ShowModal leaves by an exception.
    outer->ShowModal();
    FAIL() << "no exception";
  } catch (const EModalDriverMissing& e) {
    EXPECT_EQ(std::string(e.what()), "no modal driver input for TTestDialog \"测试\"");
  }
  EXPECT_FALSE(outer->Visible());
  // ...and the host stand-in's policy answers cancel, also when a close
  // handler refuses.
  Sys().SetNoDriverCancels(1);
  struct TRefuse {
    void Query(TObject*, bool& can) { can = false; }
  } refuse;
  outer->OnCloseQuery = TCloseQueryEvent(&refuse, &TRefuse::Query);
  EXPECT_EQ(outer->ShowModal(), mrCancel);
  // The policy belongs to the shared system layer. Left on, it would turn a missing driver in a
  // later test into a silent cancel.
  Sys().SetNoDriverCancels(0);
}

TEST_F(FormsTest, ExceptionsInHandlersBecomeErrorBoxesAndTheLoopGoesOn) {
  TOwned<TTestDialog> f(Create<TTestDialog>(Application));
  Application->SetTitle("KeloPlug");
  struct THandlers {
    int Clicks = 0;
    // The first click raises an ordinary error and the second a silent abort, so a single handler
    // covers both ways an exception is treated.
    void Fail(TObject*) {
      if (++Clicks == 1) throw Exception("出错了");
      Abort();
    }
  } h;
  f->btnOK->SetModalResult(mrNone);
  f->btnOK->OnClick = TNotifyEvent(&h, &THandlers::Fail);
  TModalDriver driver;
  // The second and third clicks can only arrive if the modal loop outlived the exceptions before
  // them.
  driver.Expect("", {TDriverStep::Click("btnOK"), TDriverStep::Click("btnOK"), TDriverStep::Click("btnCancel")});
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(h.Clicks, 2);
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);  // EAbort is silent
  // The box shows the message with a full stop added, and its owner is the dialog, not the
  // application.
  EXPECT_EQ(boxes[0].Text, "出错了.");
  EXPECT_EQ(boxes[0].Caption, "KeloPlug");
  EXPECT_EQ(boxes[0].Icon(), MB_ICONSTOP);
  EXPECT_EQ(boxes[0].Owner, f->Handle());
}

TEST_F(FormsTest, KeysGoThroughPreviewControlAndDialogKeysInOrder) {
  TOwned<TTestDialog> f(Create<TTestDialog>(Application));
  struct TKeys {
    void FormKey(TObject*, Word& key, TShiftState) { gFormLog.push_back("form " + std::to_string(key)); }
    // Zeroing the key ends its handling as a key-down only. For Z the log still shows a "press"
    // line, and the letter still reaches the text.
    void EditKey(TObject*, Word& key, TShiftState) {
      gFormLog.push_back("edit " + std::to_string(key));
      if (key == 'Z') key = 0;
    }
    void EditPress(TObject*, char& key) { gFormLog.push_back(String("press ") + key); }
    void OkClick(TObject*) { gFormLog.push_back("ok"); }
  } k;
  // With the preview on, the form sees each ordinary key before the focused edit does, which gives
  // the pairs "form 65", "edit 65". Shift with Z yields the capital, A alone the small letter.
  f->SetKeyPreview(true);
  f->OnKeyDown = TKeyEvent(&k, &TKeys::FormKey);
  f->Edit1->OnKeyDown = TKeyEvent(&k, &TKeys::EditKey);
  f->Edit1->OnKeyPress = TKeyPressEvent(&k, &TKeys::EditPress);
  f->btnOK->OnClick = TNotifyEvent(&k, &TKeys::OkClick);
  gFormLog.clear();
  TModalDriver driver;
  driver.Expect("", {TDriverStep::Key('A'), TDriverStep::Key('Z', 1), TDriverStep::Key(VK_RETURN)});
  EXPECT_EQ(f->ShowModal(), mrOk);
  // Enter is a dialog key: the default button takes it before the preview.
  EXPECT_EQ(gFormLog, (std::vector<String>{"form 65", "edit 65", "press a", "form 90", "edit 90", "press Z", "ok"}));
  // A zeroed key still types (the character was translated before).
  EXPECT_EQ(f->Edit1->Text(), "aZ");
}

TEST_F(FormsTest, AClickThatCannotFocusDoesNotClick) {
  TOwned<TTestDialog> f(Create<TTestDialog>(Application));
  struct TGuard {
    int Clicks = 0;
    void Exit(TObject*) { throw Exception("请先输入"); }
    void Click(TObject*) { ++Clicks; }
  } g;
  // Edit1 has the focus when the dialog opens, so a press on the button must first leave it, and
  // this handler refuses.
  f->Edit1->OnExit = TNotifyEvent(&g, &TGuard::Exit);
  f->btnCancel->OnClick = TNotifyEvent(&g, &TGuard::Click);
  TModalDriver driver;
  // The Inspect step also proves that the dialog is still open after the click: btnCancel would
  // have closed it. The mrCancel below therefore comes from the Close step.
  driver.Expect("", {TDriverStep::Click("btnCancel"), TDriverStep::Inspect([](TCustomForm* form) {
                       EXPECT_TRUE(static_cast<TTestDialog*>(form)->Edit1->Focused());
                     }),
                     TDriverStep::Close()});
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(g.Clicks, 0);
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "请先输入.");
}

TEST_F(FormsTest, TimersReachControlsWhenIdle) {
  struct TTicker : public TWinControl {
    using TWinControl::TWinControl;
    int Ticks = 0;
    // Counts the message and passes it on, so the control's normal timer handling still runs.
    void Dispatch(TMessage& m) override {
      if (m.Msg == WM_TIMER) ++Ticks;
      TWinControl::Dispatch(m);
    }
  };
  // Fixes the clock, so that from here on only SysAdvanceClock moves it and the test does not
  // depend on real time.
  Sys().SetNow(45000.0);
  TOwned<TForm> f(CreateNewForm<TForm>(Application));
  auto* t = Create<TTicker>(f.get());
  t->SetParent(f.get());
  Sys().SetTimer(t->Handle(), 1, 60);
  // No time has passed since the timer was set, so nothing is due. After 60 the first tick is.
  Application->ProcessMessages();
  EXPECT_EQ(t->Ticks, 0);
  SysAdvanceClock(60);
  Application->ProcessMessages();
  EXPECT_EQ(t->Ticks, 1);
  SysAdvanceClock(120);
  Application->ProcessMessages();
  EXPECT_EQ(t->Ticks, 2);  // one per due time, however late
  // The clock is shared through the system layer, so the time set here must not stay for later
  // tests.
  Sys().SetNow(0);
}
