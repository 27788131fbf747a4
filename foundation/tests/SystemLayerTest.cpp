/*
 * Checks the framework's system layer: settings and the stack of box owners, form building with a
 * replaceable component class, string and colour helpers, interface ownership and the value type
 * tables. The test dialogs get their components from static Build functions, which RegisterClasses
 * ties to their classes, so it has to run before such a dialog is created. Modal tests queue
 * driver steps first and inspect the recorded message boxes afterwards. Registrations, the box
 * record, the class hook and the gdSystem() instance are global, so tests clear or reset what they
 * depend on.
 */
#include <gtest/gtest.h>

#include "foundation/rkTypeDefine.h"
#include "foundation/ugdSystem.h"
#include "foundation/uvqConsts.h"
#include "foundation/uvqIntfWrapper.h"
#include "foundation/uvqUtility.h"
#include "platform/os/Files.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

using S = TDriverStep;

// A framework dialog whose builder makes an edit and a button.
class TTestGaDialog : public TgaDialog {
 public:
  using TgaDialog::TgaDialog;
  // Both pointers are filled in by Build while the dialog is being created.
  TEdit* Edit1 = nullptr;
  TButton* btnClose = nullptr;
  // Overwritten for each component looked up, so after building it names the last one read.
  String LastPrefix;
  // The cast from the root relies on this function being registered for TTestGaDialog and no other
  // class.
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TTestGaDialog*>(root);
    f->SetCaption("对话框");
    f->Edit1 = r.Read<TEdit>("Edit1");
    f->Edit1->SetParent(f);
    f->btnClose = r.Read<TButton>("btnClose");
    f->btnClose->SetParent(f);
    f->btnClose->SetBounds(10, 40, 75, 25);
    // The modal result makes a click on this button end ShowModal with mrOk.
    f->btnClose->SetModalResult(mrOk);
  }

 protected:
  // Notes which component the reader is at, then leaves the choice of class to the base
  // implementation.
  void DoFindComponnentClass(TgdReader* reader, const String& className, TComponentClass& cls) override {
    LastPrefix = reader->CurClassName() + "/" + reader->CurCompName();
    TgaDialog::DoFindComponnentClass(reader, className, cls);
  }
};

// Adds nothing to TEdit; its distinct type lets a dynamic_cast tell whether the hook replaced the
// class.
class TSpecialEdit : public TEdit {
 public:
  using TEdit::TEdit;
};

// Registered as a class but without a form builder, so that creating it fails for want of a
// resource.
class TNoBuilderDialog : public TgaDialog {
 public:
  using TgaDialog::TgaDialog;
};

// The form most recently passed to the hook, null when a component was made without an owner.
TForm* gHookForm = nullptr;
// Replaces the class by changing cls in place; for other names cls stays as the caller set it.
void SubstituteEdits(TForm* form, const String& name, TComponentClass& cls) {
  gHookForm = form;
  if (name == "TEdit") cls = ClassOf<TSpecialEdit>();
}

// Shows a MsgBox from inside a dialog and records its owner.
class TBoxDialog : public TgdMainForm {
 public:
  explicit TBoxDialog(TComponent* owner) : TgdMainForm(owner) { FCustomControl = true; }
  TButton* btn = nullptr;
  // Not owned: the test points it at a form held by its own TOwned. Null in the inner dialog,
  // which ends the nesting.
  TBoxDialog* Inner = nullptr;
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TBoxDialog*>(root);
    f->btn = r.Read<TButton>("btn");
    f->btn->SetParent(f);
    f->btn->OnClick = TNotifyEvent(f, &TBoxDialog::Click);
  }
  // ShowModal blocks, so the second box comes after the inner dialog has closed and shows whether
  // ownership went back to this form.
  void Click(TObject*) {
    MsgBox("in " + Name());
    if (Inner) Inner->ShowModal();
    MsgBox("back in " + Name());
  }
};

// Called by several tests in one process, so registering the same classes again has to be
// harmless.
void RegisterClasses() {
  RegisterMetaClass<TTestGaDialog, TgaDialog>("TTestGaDialog");
  RegisterMetaClass<TSpecialEdit, TEdit>("TSpecialEdit");
  RegisterMetaClass<TNoBuilderDialog, TgaDialog>("TNoBuilderDialog");
  RegisterMetaClass<TBoxDialog, TgdMainForm>("TBoxDialog");
  RegisterFormBuilder(ClassOf<TTestGaDialog>(), &TTestGaDialog::Build);
  RegisterFormBuilder(ClassOf<TBoxDialog>(), &TBoxDialog::Build);
}

}  // namespace

TEST(ugdSystem, SettingsFileBesideTheLibraryAndTheOwnerStack) {
  TOwned<TgdSystem> sys = MakeOwned<TgdSystem>();
  EXPECT_EQ(sys->ConfigFileName(), GetModulePath() + "gdSystem.ini");
  EXPECT_FALSE(sys->DebugToLog());
  WriteFileText(sys->ConfigFileName(), "[Debug]\r\nDebugToLog=1\r\n");
  // A second instance is needed because the settings are read on creation. The file is gone before
  // the value is queried, which also keeps it from affecting later tests.
  TOwned<TgdSystem> withFile = MakeOwned<TgdSystem>();
  DeleteFile(sys->ConfigFileName());
  EXPECT_TRUE(withFile->DebugToLog());
  EXPECT_FALSE(withFile->LogMessage());

  // A non-zero handle is pushed and 0 pops: after 5 and 9 the top is 9, then 5, then nothing. The
  // extra 0 on the empty stack changes nothing.
  sys->SetMainForm(5);
  sys->SetMainForm(9);
  EXPECT_EQ(sys->MainForm(), 9u);
  sys->SetMainForm(0);
  EXPECT_EQ(sys->MainForm(), 5u);
  sys->SetMainForm(0);
  sys->SetMainForm(0);
  EXPECT_EQ(sys->MainForm(), 0u);
  EXPECT_EQ(gdSystem(), gdSystem());
}

TEST(ugdSystem, NestedModalFormsOwnTheMessageBoxesInTurn) {
  RegisterClasses();
  ClearRecordedMessageBoxes();
  TOwned<TBoxDialog> outer(Create<TBoxDialog>(Application));
  outer->SetName("Outer");
  TOwned<TBoxDialog> inner(Create<TBoxDialog>(Application));
  inner->SetName("Inner");
  outer->Inner = inner.get();
  TModalDriver driver;
  // The second script is consumed while the first is still inside its click: Outer's handler opens
  // Inner, which is clicked and closed, and only then does Outer reach its own Close step.
  driver.Expect("TBoxDialog", {S::Click("btn"), S::Close()}).Expect("TBoxDialog", {S::Click("btn"), S::Close()});
  outer->ShowModal();
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].Text, "in Outer");
  EXPECT_EQ(boxes[0].Owner, outer->Handle());
  EXPECT_EQ(boxes[1].Owner, inner->Handle());
  // This is "back in Inner": Inner has no further dialog, so its two boxes follow each other
  // directly.
  EXPECT_EQ(boxes[2].Owner, inner->Handle());
  EXPECT_EQ(boxes[3].Text, "back in Outer");
  EXPECT_EQ(boxes[3].Owner, outer->Handle());
  EXPECT_EQ(boxes[0].Caption, "提示");
  EXPECT_EQ(boxes[0].Flags & MB_TASKMODAL, MB_TASKMODAL);
  // Both forms have taken themselves off the owner stack again.
  EXPECT_EQ(gdSystem()->MainForm(), 0u);
  // The framework font, centred on the desktop.
  EXPECT_EQ(outer->Font()->Name(), "新宋体");
  EXPECT_EQ(outer->btn->Font()->Size(), 9);
  EXPECT_EQ(outer->Position(), TPosition::poDesktopCenter);
}

TEST(ugdSystem, FrameworkExceptionsOfTheFormBecomeBoxes) {
  RegisterClasses();
  ClearRecordedMessageBoxes();
  // CreateNewForm makes this local form without a registration or a form builder.
  struct TRaiser : public TgdMainForm {
    explicit TRaiser(TComponent* o) : TgdMainForm(o) {}
    void Dispatch(TMessage& m) override {
      if (m.Msg == WM_USER + 1) throw EgdTipError("请先选择");
      if (m.Msg == WM_USER + 2) throw EgdError("保存失败");
      TgdMainForm::Dispatch(m);
    }
  };
  TOwned<TRaiser> f(CreateNewForm<TRaiser>(Application));
  // Perform returns normally although Dispatch threw: the form catches the exception and turns it
  // into a box. A tip is captioned 提示, an error 错误 with the error icon.
  f->Perform(WM_USER + 1);
  f->Perform(WM_USER + 2);
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption + boxes[0].Text, "提示请先选择");
  EXPECT_EQ(boxes[1].Caption + boxes[1].Text, "错误保存失败");
  EXPECT_EQ(boxes[1].Icon(), MB_ICONERROR);
}

TEST(ugdSystem, DoubleByteAwareStrings) {
  // The limit counts bytes. "ab" takes two and 中 bytes 3 and 4, so a limit of 3 leaves half a
  // character, which is replaced by the fill character.
  EXPECT_EQ(LeftStrEx("ab中文", 3, '~'), "ab~");    // the limit cuts 中 in half
  EXPECT_EQ(LeftStrEx("ab中文", 4, '~'), "ab中");    // a clean cut appends nothing
  // Here 文 is cut in half, and a fill character of '\0' means that nothing is appended.
  EXPECT_EQ(LeftStrEx("ab中文", 5, '\0'), "ab中");
  EXPECT_EQ(LeftStrEx("ab", 5, '~'), "ab");
  EXPECT_EQ(LeftStrEx("ab", 0, '~'), "");
  // "]" (0x5D) can be the trail byte of a double-byte character: stepping
  // whole characters does not find it there.
  String text = "\x81\x5D]";
  // The bytes are 81 5D 5D: the first two form one character, so the real bracket is at byte 3.
  // Positions count from 1 and in bytes, hence also 3 for 文 below.
  EXPECT_EQ(PosChar("]", text), 3);
  EXPECT_EQ(PosChar("文", "中文"), 3);
  EXPECT_EQ(PosChar("x", "中文"), 0);
  // An empty path stays empty; adding a slash would turn it into the root directory.
  EXPECT_EQ(_2Path(""), "");
  EXPECT_EQ(_2Path("/a/"), "/a/");
  EXPECT_EQ(_2Path("/a"), "/a/");
  TObject* o = Create<TObject>();
  CheckFreeAndNil(o);
  EXPECT_EQ(o, nullptr);
}

TEST(ugdSystem, AutoFreeFreesUnlessReleased) {
  struct TTracked : public TObject {
    // Points at a flag outside the object, so it can still be read after the destructor has run.
    bool* Freed;
    explicit TTracked(bool* f) : Freed(f) {}
    ~TTracked() override { *Freed = true; }
  };
  bool freed = false;
  { auto ref = AutoFree(Create<TTracked>(&freed)); }
  EXPECT_TRUE(freed);
  freed = false;
  TObject* back = nullptr;
  {
    auto ref = AutoFree(Create<TTracked>(&freed));
    // ReleaseRef hands the object back to the caller, so the guard leaves it alone at the end of
    // the block and the test has to free it.
    back = ref->ReleaseRef();
  }
  EXPECT_FALSE(freed);
  back->Free();
  EXPECT_TRUE(freed);
}

TEST(uvqUtility, TheClassHookReplacesComponentsOfDialogsAndCodeBuiltOnes) {
  RegisterClasses();
  // Must be set before the dialog is created, since the class is chosen while its components are
  // read.
  GOnFindComponnentClass = &SubstituteEdits;
  TOwned<TTestGaDialog> d(Create<TTestGaDialog>(Application));
  EXPECT_NE(dynamic_cast<TSpecialEdit*>(d->Edit1), nullptr);
  EXPECT_EQ(gHookForm, d.get());
  EXPECT_EQ(d->LastPrefix, "TButton/btnClose");
  EXPECT_EQ(d->BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(d->Position(), TPosition::poMainFormCenter);
  TComponent* made = d->CreateComponent(ClassOf<TEdit>(), d.get());
  EXPECT_NE(dynamic_cast<TSpecialEdit*>(made), nullptr);
  // Without an owner nothing else would free this component, so TOwned holds it; the hook is then
  // given a null form.
  TOwned<TComponent> free(CreateComponent(ClassOf<TEdit>(), nullptr));
  EXPECT_NE(dynamic_cast<TSpecialEdit*>(free.get()), nullptr);
  EXPECT_EQ(gHookForm, nullptr);
  // The hook is global: it is removed for later tests, and the next line shows that the default
  // class then comes back unchanged.
  GOnFindComponnentClass = nullptr;
  EXPECT_EQ(FindComponentClass("TEdit", ClassOf<TEdit>()), ClassOf<TEdit>());

  try {
    Create<TNoBuilderDialog>(Application);
    FAIL() << "no exception";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "找不到资源TNoBuilderDialog");
  }

  // DialogEvents.OnShow runs after the dialog's own show.
  struct TShowLog {
    int Shown = 0;
    void Show(TObject*) { ++Shown; }
  } log;
  auto* events = Create<TgaDialogEvents>(d.get());
  events->OnShow = TNotifyEvent(&log, &TShowLog::Show);
  d->SetDialogEvents(events);
  TModalDriver driver;
  driver.Expect("TTestGaDialog", {S::Click("btnClose")});
  EXPECT_EQ(d->ShowModal(), mrOk);
  EXPECT_EQ(log.Shown, 1);
}

TEST(uvqUtility, ContrastAndHsv) {
  // A grey has no saturation, and it comes back unchanged.
  EXPECT_EQ(Contrast(clGray, 50), clGray);
  // Red keeps its hue and full value while saturation drops to 50: the other channels become 255 *
  // 0.5 = 127.5, cut to 127. Read back, that is 128 / 255 = 50.2, hence the tolerance.
  TColor red = Contrast(clRed, 50);
  TvqColor c;
  Color2Rgb(red, c.R, c.G, c.B);
  EXPECT_EQ(c.R, 255);
  EXPECT_EQ(c.G, 127);
  EXPECT_EQ(c.B, 127);
  EXPECT_NEAR(c.GetSaturation(), 50, 0.5);
  EXPECT_EQ(c.GetHue(), 0);
  TvqColor five;
  Color2Rgb(Contrast(clBlue, 0), five.R, five.G, five.B);
  EXPECT_NEAR(five.GetSaturation(), 5, 0.5);
  // Saturation is limited below by 5.
  Color2Rgb(Contrast(clLime, 200), five.R, five.G, five.B);
  // Both 0 and 200 end at the lower limit, so a larger argument does not mean a stronger colour.
  // The hue, 120 for green, is kept.
  EXPECT_NEAR(five.GetSaturation(), 5, 0.5);
  EXPECT_NEAR(five.GetHue(), 120, 1);
  double h, s, v;
  // For black the largest channel is 0, and dividing by it would give no saturation; 0 is returned
  // for both instead.
  RgbToHsv(0, 0, 0, h, s, v);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(h, 0);
}

TEST(uvqUtility, MethodListAndSmallHelpers) {
  TOwned<TvqMethodList> l = MakeOwned<TvqMethodList>();
  int data[12];
  // Neighbouring entries share an address, once as the second member and once as the first, so a
  // lookup has to compare the pair. The eleventh entry brings the capacity to 20.
  for (int i = 0; i < 11; ++i) l->Add(TMethod{&data[i], &data[i + 1]});
  EXPECT_EQ(l->Capacity(), 20);
  EXPECT_EQ(l->IndexOf(TMethod{&data[3], &data[4]}), 3);
  l->Remove(TMethod{&data[3], &data[4]});
  EXPECT_EQ(l->Count(), 10);
  // Removal closes the gap: the former entry 4 is now at index 3.
  EXPECT_EQ(l->Items(3).Code, &data[4]);
  try {
    // Ten entries remain, so index 10 is the first one past the end.
    l->Items(10);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (10)");
  }

  // Dates count days from 1899-12-30, so 2.0 is 1900-01-01; the fraction .75 is a time of day and
  // is dropped.
  EXPECT_EQ(DateToLongStr(42429.75), "2016-02-29");
  EXPECT_EQ(DateToLongStr(2.0), "1900-01-01");
  double d = 0;
  EXPECT_TRUE(TryStrToDouble(" 1.5 ", d));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(TryStrToDouble("x", d));
  Variant v = 3;
  EXPECT_FALSE(IsInvalidValue(v));
  AssignInvalidValue(v);
  EXPECT_TRUE(IsInvalidValue(v));
  // The invalid value is a marker of its own, distinct from Null.
  EXPECT_FALSE(IsInvalidValue(Variant::Null()));
  try {
    NotImplemented();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "未实现功能被调用!");
  }
}

TEST(uvqUtility, CanvasRestorerPutsTheStateBack) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->Brush()->SetColor(clRed);
  c->Font()->SetName("宋体");
  {
    // The guard needs a name: an unnamed temporary would restore the canvas at the end of this
    // statement, before the changes.
    auto keep = AutoCanvasRestorer(c.get());
    c->Brush()->SetColor(clBlue);
    c->Font()->SetName("Arial");
    c->Pen()->SetWidth(3);
  }
  EXPECT_EQ(c->Brush()->Color(), clRed);
  EXPECT_EQ(c->Font()->Name(), "宋体");
  // The width was not set beforehand; 1 is what the new canvas started with.
  EXPECT_EQ(c->Pen()->Width(), 1);
}

TEST(uvqIntfWrapper, CallsAfterTheLastOwnerWentRaise) {
  ComPtr<TvqIntfWrapper> impl(Create<TvqIntfWrapper>());
  EXPECT_FALSE(impl->HaveOwner());
  {
    // The wrapper counts as owned while this reference lives. The block ends it, while impl keeps
    // the wrapper itself alive for the check that follows.
    ComPtr<IvqIntfOwner> owner = impl->GetOwner();
    EXPECT_TRUE(impl->HaveOwner());
    EXPECT_NO_THROW(impl->CheckOwner());
    // The owner answers for the wrapper's interfaces too.
    EXPECT_TRUE(bool(Supports<IvqIntfWrapper>(owner)));
    EXPECT_EQ(owner->GetIntfWrapper().Get(), static_cast<IvqIntfWrapper*>(impl.Get()));
  }
  try {
    impl->CheckOwner();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "内部错误，接口实现者已释放！");
  }
}

TEST(rkTypeDefine, FieldAndFilterTypesOfValueTypes) {
  using V = TValueType;
  struct { V v; TFieldType field; TgaFilterFieldType filter; } cases[] = {
      {V::vtString, TFieldType::ftString, TgaFilterFieldType::fdText},
      {V::vtDouble, TFieldType::ftFloat, TgaFilterFieldType::fdNumeric},
      {V::vtInteger, TFieldType::ftInteger, TgaFilterFieldType::fdNumeric},
      {V::vtDate, TFieldType::ftDate, TgaFilterFieldType::fdDatetime},
      {V::vtDoubleNoTotal, TFieldType::ftFloat, TgaFilterFieldType::fdNumeric},
      {V::vtTime, TFieldType::ftTime, TgaFilterFieldType::fdDatetime},
  };
  for (auto& c : cases) {
    EXPECT_EQ(GetDbFieldType(c.v), c.field) << int(c.v);
    EXPECT_EQ(GetDBFilterType(c.v), c.filter) << int(c.v);
  }
}

TEST(rkTypeDefine, DataTypesSettersReportAndClamp) {
  struct TLog {
    std::vector<int> Fields;
    void Changed(TDataTypes*, TDatatypesField f) { Fields.push_back(int(f)); }
  } log;
  TOwned<TDataTypes> a = MakeOwned<TDataTypes>();
  // The number of decimals is kept within 0 to 10: 15 becomes 10 and -2 becomes 0.
  a->SetDigital(15);
  EXPECT_EQ(a->Digital(), 10);
  a->SetDigital(-2);
  EXPECT_EQ(a->Digital(), 0);
  a->SetValueType(TValueType::vtDouble);
  a->SetDigital(2);
  a->SetMaxValue(99);
  a->SetPositive(true);
  TOwned<TDataTypes> b = MakeOwned<TDataTypes>();
  b->DatatypesOnChange = TDatatypesOnChange(&log, &TLog::Changed);
  CopyDatatypes(a.get(), b.get());
  // The handler sits on the target, so these are the changes made by the copy, in order. Field 0
  // is reported twice, first and last.
  EXPECT_EQ(log.Fields, (std::vector<int>{0, 1, 3, 4, 2, 0}));
  EXPECT_EQ(b->ValueType(), TValueType::vtDouble);
  EXPECT_EQ(b->Digital(), 2);
  EXPECT_EQ(b->MaxValue(), 99);
  EXPECT_TRUE(b->Positive());
}

TEST(rkTypeDefine, SelectDataTableGrowsAndFindsCaptions) {
  struct TQuick : public TSelectDataClass {
    using TSelectDataClass::TSelectDataClass;
    // Runs during creation, as the test does not call it. With integer quick find the value itself
    // serves as the slot number: 3 slots cover 0 to 2, and slot 1 stays empty.
    void InitData() override {
      SetQuickFindType(TSelectDataFindType::sftInteger);
      SetQucikCount(3);
      Add("零", 0);
      Add("二", 2);
    }
  };
  TOwned<TSelectDataClass> t(Create<TSelectDataClass>(nullptr));
  EXPECT_EQ(t->ValueCapacity(), 10);
  for (int i = 0; i < 10; ++i) t->Add("c" + std::to_string(i), i * 10);
  t->Add("null", Variant::Null());
  // The first ten items fill the initial capacity; the eleventh raises it to 15.
  EXPECT_EQ(t->ValueCapacity(), 15);
  EXPECT_EQ(t->ItemCount(), 11);
  EXPECT_EQ(t->GetIndexByValue(30), 3);
  // Numbers match across types, so 30.0 finds the integer 30, while a text that matches nothing
  // gives -1 rather than a conversion error.
  EXPECT_EQ(t->GetIndexByValue(30.0), 3);
  EXPECT_EQ(t->GetIndexByValue("x"), -1);
  EXPECT_EQ(t->GetCaptionByValue(90), "c9");
  EXPECT_EQ(t->GetCaptionByValue(Variant::Null()), "");  // even though an item holds Null
  EXPECT_EQ(t->GetIndexByValue(Variant::Null()), 10);
  EXPECT_EQ(t->GetCaptionByValue(7), "");
  // Index 12 lies within the capacity of 15 but past the 11 items, and reads as an empty Variant.
  EXPECT_TRUE(t->GetValue(12).IsEmpty());

  TOwned<TQuick> q(Create<TQuick>(nullptr));
  EXPECT_EQ(q->GetCaptionByValue(2), "二");
  EXPECT_EQ(q->GetCaptionByValue(1), "");   // an empty slot
  EXPECT_EQ(q->GetCaptionByValue(50), "");  // beyond the table: empty, no error
}
