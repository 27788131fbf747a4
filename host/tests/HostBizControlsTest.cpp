// The bound controls set up by the host stand-in over a database with the
// demo rows: selection through the browse button, Enter and the host's
// dialog, the record-changed broadcast and its follower, leaving with
// typed or emptied text, the change log, caption renaming, the related-
// function menu and the button rights. Forms are driven through input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/rkbasicfun.h"
#include "host/HostBizControls.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/tests/HostDbFixture.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Windows.h"

using enum TFieldsList;
using S = TDriverStep;

namespace {

// A windowed control that counts the record-changed messages it hears and
// may free another component when it hears one.
class TMatchCounter : public TWinControl {
 public:
  using TWinControl::TWinControl;
  Integer Heard = 0;
  // Works once: the pointer is cleared on the first message heard, so a later broadcast frees
  // nothing.
  TComponent* FreeOnHear = nullptr;
  void Dispatch(TMessage& m) override {
    if (m.Msg == MATCH_CHANGED_MSG) {
      ++Heard;
      if (FreeOnHear) {
        // The field is emptied before the object is freed, so a message that arrives during the
        // freeing can't free the same component twice.
        TComponent* c = FreeOnHear;
        FreeOnHear = nullptr;
        FreeObject(c);
      }
      // The message ends here and doesn't reach the base class; other messages go on to
      // TWinControl unchanged.
      return;
    }
    TWinControl::Dispatch(m);
  }
};

// Supplies the event handlers that the tests attach to the controls. The question handlers give
// fixed answers, except for the bill status, which a test may change while it runs; the others
// count calls or append a line to Events.
struct TBoundLog : TObject {
  std::vector<String> Events;
  Integer TypeIdChanges = 0;
  // Answered by Status. The change-log test starts with 3, where a row is written, and sets 1 for
  // a bill that isn't posted.
  Byte BillStatus = 3;
  void TypeIdChanged(TObject*) { ++TypeIdChanges; }
  void Status(TObject*, Byte& s) { s = BillStatus; }
  void VchType(TObject*, Integer& v) { v = 151; }
  void VchCode(TObject*, Integer& v) { v = 77; }
  void Etype(TObject*, String& e) { e = "00002"; }
  // Writes the clicked menu item, the function's caption and its "typeid" parameter as one line,
  // such as "menu 零售单 零售单 00001". A function without that parameter gives "-" in the last place.
  // The sender has to be a TMenuItem.
  void Menu(TObject* sender, TrkFunctionItem* item) {
    Integer i = item->Params()->IndexOf("typeid");
    Events.push_back("menu " + dynamic_cast<TMenuItem*>(sender)->Caption() + " " + item->Caption() + " " +
                     (i >= 0 ? item->Params()->Params()[size_t(i)].ParamValue.AsString() : String("-")));
  }
  void CaptionChanged(TObject*, TFieldsList f, const String& c) { Events.push_back("caption " + IntToStr(Integer(f)) + " " + c); }
};

// The settings dialog as the selector unit would set it: records the call
// and answers as told.
struct TSelectorCall {
  Integer Calls = 0;
  Integer ControlNo = 0;
  bool Answer = true;
};
// The hook is a plain function with no object behind it, so it finds its record through this
// pointer. A test must set it before the hook can run.
TSelectorCall* SelectorCall = nullptr;
bool FakeShowFunctionSelect(TrkFuncRelateHandler*, Integer AControlNo, TNotifyEvent) {
  ++SelectorCall->Calls;
  SelectorCall->ControlNo = AControlNo;
  return SelectorCall->Answer;
}

// Builds a form with a product edit, a code edit that follows it, a counter for broadcasts and a
// plain edit to leave to. The form isn't shown in SetUp, so a test can add controls or set a
// record first and then call Show. Input goes through the form, with messages processed after each
// action.
class HostBizControlsTest : public HostDbTest {
 protected:
  void SetUp() override {
    OpenHost("biz");
    biz = exist->BizControls();
    // The recorded boxes outlive a single test, so they are emptied here and BoxTexts returns just
    // those of the running test.
    ClearRecordedMessageBoxes();
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetName("frmBound");
    Form->SetBounds(0, 0, 520, 320);
    Product = AddEdit("edtPtype", 20);
    Product->SetBasicType(TBasicType::btPtype);
    Product->SetFieldsList(flPFullName);
    Product->OnTypeIdChange = TNotifyEvent(&Log, &TBoundLog::TypeIdChanged);
    Code = AddEdit("edtCode", 60);
    // The follower finds its master by component name, so this text must equal the name given to
    // Product. The field list on the next line picks what it shows of the master's record, here
    // the user code.
    Code->SetMatchControl("edtPtype");
    Code->SetMatchFieldsList(flPUserCode);
    Counter = Create<TMatchCounter>(Form.get());
    Counter->SetParent(Form.get());
    Counter->SetBounds(400, 280, 10, 10);
    Other = Create<TEdit>(Form.get());
    Other->SetName("edtOther");
    Other->SetParent(Form.get());
    Other->SetBounds(100, 240, 120, 21);
    biz->InitGLabelBtnEdit(Product);
    biz->InitGLabelBtnEdit(Code);
  }
  void TearDown() override {
    // The form goes first, because its controls hold pointers to the host's service objects, which
    // are released further down. Messages still waiting are handled in between.
    Form.reset();
    Application->ProcessMessages();
    // The hook is global. Resetting it here keeps it from reaching the next test even when an
    // assertion ended this one early.
    ShowFunctionSelectHook = nullptr;
    exist->ReleasePluginObjects();
    exist = nullptr;
    DeleteFile(file);
  }
  // The form owns the new edit, so the returned pointer is valid until Form is reset. The caller
  // still has to set its fields and pass it to InitGLabelBtnEdit.
  TGLabelBtnEdit* AddEdit(const char* name, Integer top) {
    auto* e = Create<TGLabelBtnEdit>(Form.get());
    e->SetName(name);
    e->SetParent(Form.get());
    e->SetBounds(100, top, 200, 21);
    return e;
  }
  void Show() {
    Form->Show();
    Application->ProcessMessages();
  }
  // Messages that the action posts are handled before this returns, so a test can check the
  // outcome on the next line.
  void Input(const KeloInputAction& a) {
    Form->PerformInput(a);
    Application->ProcessMessages();
  }
  void ClickIn(TControl* c, Integer dx = 5, Integer dy = 5) {
    // Input is given in form coordinates, so the offset inside the control is added to the
    // control's client origin.
    TPoint o = c->ClientOriginInForm();
    Input(S::ClickAt(o.X + dx, o.Y + dy).Action);
  }
  void RightClickIn(TControl* c, Integer dx = 5, Integer dy = 5) {
    TPoint o = c->ClientOriginInForm();
    Input(S::RightClick(o.X + dx, o.Y + dy).Action);
  }
  void Key(uint32_t vk, uint32_t shift = 0) { Input(S::Key(vk, shift).Action); }
  void Type(const String& text) {
    TDriverStep s = S::Type(text);
    // The action carries a bare character pointer. It is aimed again at the string of this local
    // copy, which lives until Input has returned.
    s.Action.Text = s.Text.c_str();
    Input(s.Action);
  }
  // Clicks into the edit and replaces its text by typing.
  void Retype(TGLabelBtnEdit* e, const String& text) {
    ClickIn(e->Edit());
    Key(VK_END);
    // The count is taken once, before the text shrinks, and is in bytes. A GBK Chinese character
    // has two, so "医用口罩" gets eight presses for four characters; the surplus ones find an empty
    // edit and change nothing.
    for (size_t i = e->Text().size(); i > 0; --i) Key(VK_BACK);
    if (!text.empty()) Type(text);
  }
  void Browse(TGLabelBtnEdit* e) { ClickIn(e->Button(), 4, 6); }
  // A click on line i of the host's selection list (its client area starts
  // inside a two-pixel border).
  static TDriverStep Line(Integer i) { return S::ClickAt(60, 8 + 2 + 13 * i + 6); }
  // Gives an empty list for a form without "lstRecords", so a wrong dialog shows up as a failed
  // comparison.
  static std::vector<String> Lines(TCustomForm* f) {
    std::vector<String> r;
    if (auto* l = dynamic_cast<TListBox*>(f->FindComponent("lstRecords")))
      for (Integer i = 0; i < l->Items()->Count(); ++i) r.push_back(l->Items()->Strings(i));
    return r;
  }
  // A query without rows throws from at(), which fails the test instead of yielding a zero.
  Integer Scalar(const String& sql) { return db.Query(sql).Records.at(0).at(0).AsInteger(); }
  std::vector<String> BoxTexts() const {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back(b.Caption + "|" + b.Text);
    return out;
  }

  THostBizControls* biz = nullptr;
  TOwned<TForm> Form;
  TGLabelBtnEdit* Product = nullptr;
  TGLabelBtnEdit* Code = nullptr;
  TMatchCounter* Counter = nullptr;
  TEdit* Other = nullptr;
  TBoundLog Log;
};

}  // namespace

TEST_F(HostBizControlsTest, TheHostSetsUpTheEditWithItsServicesAndFieldCaption) {
  EXPECT_EQ(Product->BasicRecord(), exist->GetBasicRecordAll_C1());
  EXPECT_EQ(Product->BasicDataLocalClass(), exist->GetGBasicDataLocalClass1());
  EXPECT_EQ(Product->SelfBasicTypeAccess(), exist->GetRkSelfBasicTypeAccess1());
  EXPECT_EQ(Product->GridFieldConfigClass(), exist->GetGGridFieldConfigClass1());
  EXPECT_EQ(Product->FuncRelateHandler(), exist->GetrkFuncRelateHandler1());
  // An event converts to true when a handler is attached, so these two lines check that the host
  // connected its selection and its log writer.
  EXPECT_TRUE(bool(Product->OnSelectBasic));
  EXPECT_TRUE(bool(Product->VsfLogAdd));
  EXPECT_EQ(Product->Caption(), exist->GetBasicRecordAll_C1()->FieldsArray(flPFullName)->DisplayCaption);
  // The service getter hands out the same change-log writer.
  EXPECT_TRUE(bool(exist->GetRkLogAdd()));
}

TEST_F(HostBizControlsTest, BrowseButtonOpensTheHostDialogAndTheFollowerShowsTheMastersField) {
  Show();
  TModalDriver driver;
  // The steps are queued before the button is pressed, because the modal dialog runs inside
  // Browse, which returns after it has closed. Line(3) clicks at y = 8 + 2 + 39 + 6 = 55, the
  // fourth entry, YP101.
  driver.Expect("TForm", {S::Inspect([](TCustomForm* f) {
                            EXPECT_EQ(f->Caption(), "选择商品");
                            EXPECT_EQ(Lines(f), (std::vector<String>{
                                                    "YP001  阿莫西林胶囊 0.25g*24粒", "YP002  板蓝根颗粒 10g*20袋",
                                                    "YP003  医用口罩", "YP101  头孢克肟胶囊 0.1g*6粒",
                                                    "YP102  罗红霉素片 150mg*12片", "YP103  复方氨酚烷胺片"}))
                                << "classes are not offered";
                          }),
                          Line(3), S::Click("btnOK")});
  Browse(Product);
  // Nothing pending proves that the dialog did open and that its script was used.
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Product->Text(), "头孢克肟胶囊 0.1g*6粒");
  EXPECT_EQ(Product->Typeid(), "000040000100001");
  EXPECT_EQ(Product->Rec(), 6);
  EXPECT_EQ(Product->ReturnCount(), 1);
  EXPECT_EQ(Code->Text(), "YP101");
  // Text, typeid and rec all change, yet the choice raises one change event and sends one message.
  EXPECT_EQ(Log.TypeIdChanges, 1);
  EXPECT_EQ(Counter->Heard, 1);
}

TEST_F(HostBizControlsTest, EnterOnATypedCodeOrASingleNameMatchChoosesWithoutADialog) {
  Show();
  struct TCase {
    const char* Typed;
    const char* Shown;
  };
  // The first case is a full code. The second is part of a name that occurs in just one product,
  // so there is nothing to choose between.
  for (const TCase& c : {TCase{"YP002", "板蓝根颗粒 10g*20袋"}, {"口罩", "医用口罩"}}) {
    Retype(Product, c.Typed);
    Key(VK_RETURN);  // no dialog: a test driver without a script would fail it
    EXPECT_EQ(Product->Text(), c.Shown) << c.Typed;
    EXPECT_TRUE(Code->Edit()->Focused()) << "Enter moves on to the next input";
  }
}

TEST_F(HostBizControlsTest, SeveralNameMatchesAreListedAndThreeRecordsJoinTheirNames) {
  Show();
  TModalDriver driver;
  // Two names contain the typed word, so the choice is left to the user. Enter in the list
  // confirms the clicked line just as the button does.
  driver.Expect("TForm", {S::Inspect([](TCustomForm* f) {
                            EXPECT_EQ(Lines(f), (std::vector<String>{"YP001  阿莫西林胶囊 0.25g*24粒",
                                                                     "YP101  头孢克肟胶囊 0.1g*6粒"}));
                          }),
                          Line(1), S::Key(VK_RETURN)});
  Retype(Product, "胶囊");
  Key(VK_RETURN);
  EXPECT_EQ(Product->Text(), "头孢克肟胶囊 0.1g*6粒");

  TSelectBasicOptions options = Product->SelectOptions();
  Product->SetSelectOptions(options.Include(TSelectBasicOption::opMultiSelect));
  driver.Expect("TForm", {Line(4), Line(0), Line(2), Line(5), Line(2), S::Click("btnOK")});
  Browse(Product);
  EXPECT_EQ(Product->ReturnCount(), 3);
  // Two names are written out and the third is replaced by "等...". Typeid and Rec below are those
  // of the first record, while ReturnArray holds all three.
  EXPECT_EQ(Product->Text(), "阿莫西林胶囊 0.25g*24粒,罗红霉素片 150mg*12片,等...");
  EXPECT_EQ(Product->Typeid(), "00001");
  EXPECT_EQ(Product->Rec(), 1);
  ASSERT_EQ(Product->ReturnArray().size(), 3u);
  EXPECT_EQ(Product->ReturnArray()[2].TypeId, "000040000200001");
}

TEST_F(HostBizControlsTest, ACancelledSelectionKeepsTheRecordAndStillBroadcasts) {
  Product->SetTypeid("00002");
  Show();
  // Setting the typeid has already sent a message, so the count is compared with this starting
  // value and not with zero.
  Integer heard = Counter->Heard;
  TModalDriver driver;
  // Another product is clicked before Escape, which shows that marking a line doesn't choose it.
  driver.Expect("TForm", {Line(0), S::Key(VK_ESCAPE)});
  Browse(Product);
  EXPECT_EQ(Product->Text(), "板蓝根颗粒 10g*20袋");
  EXPECT_EQ(Product->Typeid(), "00002");
  EXPECT_EQ(Product->Rec(), 2);
  EXPECT_EQ(Product->ReturnCount(), 1);
  EXPECT_EQ(Counter->Heard, heard + 1);
}

TEST_F(HostBizControlsTest, LeavingRestoresUnconfirmedTextOrKeepsItAndEmptiedTextClearsTheRecord) {
  Product->SetTypeid("00001");
  Show();
  // The text is typed but not confirmed with Enter, so leaving the edit puts the record's name
  // back.
  Retype(Product, "随便");
  ClickIn(Other);
  EXPECT_EQ(Product->Text(), "阿莫西林胶囊 0.25g*24粒");
  EXPECT_EQ(Product->Typeid(), "00001");

  // With this type the typed text stays on leaving, although the typeid still names the old
  // record. Text and record may then differ.
  Product->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtSelRecCanModify);
  Retype(Product, "随便");
  ClickIn(Other);
  EXPECT_EQ(Product->Text(), "随便");
  EXPECT_EQ(Product->Typeid(), "00001");

  Integer heard = Counter->Heard;
  Retype(Product, "");
  ClickIn(Other);
  EXPECT_EQ(Product->Typeid(), "");
  EXPECT_EQ(Product->Rec(), 0);
  EXPECT_EQ(Product->ReturnCount(), 0);
  EXPECT_EQ(Counter->Heard, heard + 1) << "one message, from leaving";
}

TEST_F(HostBizControlsTest, TypeidAndRecLookUpsAndTheirFailures) {
  Integer heard = Counter->Heard;
  Product->SetTypeid("00003");
  EXPECT_EQ(Product->Text(), "医用口罩");
  EXPECT_EQ(Counter->Heard, heard + 1);
  Product->SetTypeid("00003");
  EXPECT_EQ(Counter->Heard, heard + 1) << "the same typeid sends nothing";
  Product->SetTypeid("");
  EXPECT_EQ(Product->Text(), "");
  EXPECT_EQ(Product->Rec(), 0);
  EXPECT_EQ(Product->ReturnCount(), 0);
  // An unknown typeid leaves the control empty; the value asked for isn't kept in Typeid.
  Product->SetTypeid("99999");
  EXPECT_EQ(Product->Text(), "");
  EXPECT_EQ(Product->Typeid(), "");
  EXPECT_EQ(Product->ReturnCount(), 0);
  Product->SetRec(7);
  EXPECT_EQ(Product->Text(), "罗红霉素片 150mg*12片");
  EXPECT_EQ(Product->Typeid(), "000040000100002");
  EXPECT_EQ(Product->ReturnCount(), 1);
  // A rec that names no record is a failed look-up, not an empty record.
  Product->SetRec(-1);
  EXPECT_EQ(Product->Text(), "");
  EXPECT_EQ(Product->Typeid(), "");
  EXPECT_EQ(Product->ReturnCount(), 0);
  // Value reads and writes the typeid until the value type is switched to biRec. The same record
  // then reads as 1 instead of "00001".
  Product->SetValue(Variant(String("00001")));
  EXPECT_EQ(Product->Value().AsString(), "00001");
  Product->SetBaseInfoValueType(TBaseInfoValueType::biRec);
  EXPECT_EQ(Product->Value().AsInteger(), 1);
}

TEST_F(HostBizControlsTest, AFollowerEmptiesOnAMessageFromNoControlAndTheBroadcastSkipsWhatWentMeanwhile) {
  Code->SetText("YP001");
  // The first parameter tells the follower who sent the message. No control answers to 999999, so
  // there is no record to show and the old code must not stay.
  Code->Perform(MATCH_CHANGED_MSG, 999999, 0);
  EXPECT_EQ(Code->Text(), "");
  // A field that holds the rec of a supplier, with no number in it.
  auto* supplier = AddEdit("edtSupplier", 100);
  supplier->SetMatchControl("edtPtype");
  supplier->SetMatchFieldsList(flPDefaultSupRec);
  biz->InitGLabelBtnEdit(supplier);
  // Old text is put in first so that the emptying can be seen. A followed field without a value
  // must clear it.
  supplier->SetText("旧值");
  Product->SetTypeid("00001");
  EXPECT_EQ(supplier->Text(), "");
  EXPECT_EQ(Code->Text(), "YP001");
  // A receiver that frees a later receiver while the broadcast runs.
  auto* victim = Create<TMatchCounter>(Form.get());
  victim->SetParent(Form.get());
  // The victim was created after Counter, so it is freed before its turn in the running broadcast.
  // The sender must pass over it and go on.
  Counter->FreeOnHear = victim;
  Integer heard = Counter->Heard;
  Product->SetTypeid("00002");
  EXPECT_EQ(Counter->Heard, heard + 1);
  EXPECT_EQ(Code->Text(), "YP002");
}

TEST_F(HostBizControlsTest, PostedBillFieldChangesWriteOneLogRowAndCaseOnlyChangesNone) {
  auto* memo = AddEdit("edtVsf1", 100);
  memo->SetFieldsList(flVSF1);
  memo->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtModifyField);
  memo->SetAllowEditAfterPost(true);
  // These four answers end up in the log row: status 3 lets it be written, 151 goes to GroupID, 77
  // to VchCode and "00002" to Etypeid.
  memo->GetBillStatus = TGetBillStatusEvent(&Log, &TBoundLog::Status);
  memo->GetVchType = TGetVchTypeEvent(&Log, &TBoundLog::VchType);
  memo->GetVchCode = TGetVchCodeEvent(&Log, &TBoundLog::VchCode);
  memo->GetEtypeID = TGetEtypeIDEvent(&Log, &TBoundLog::Etype);
  biz->InitGLabelBtnEdit(memo);
  Show();
  Retype(memo, "abc");
  ClickIn(Other);
  ASSERT_EQ(Scalar("select count(*) from VsfChangeLog"), 1);
  TDataPacket row = db.Query("select Etypeid, VchCode, GroupID, ControlName, BeforeEdit, AfterEdit from VsfChangeLog");
  const auto& r = row.Records.at(0);
  EXPECT_EQ(r.at(0).AsString(), "00002");
  EXPECT_EQ(r.at(1).AsInteger(), 77);
  EXPECT_EQ(r.at(2).AsInteger(), 151);
  EXPECT_EQ(r.at(3).AsString(), "edtVsf1");
  EXPECT_EQ(r.at(4).AsString(), "");
  EXPECT_EQ(r.at(5).AsString(), "abc");

  Retype(memo, "ABC");
  ClickIn(Other);
  EXPECT_EQ(Scalar("select count(*) from VsfChangeLog"), 1) << "a change of letter case alone";
  Retype(memo, "abd");
  // The status changes after the typing but before the edit is left. As no row is added, the
  // status at leaving is the one that counts.
  Log.BillStatus = 1;
  ClickIn(Other);
  EXPECT_EQ(Scalar("select count(*) from VsfChangeLog"), 1) << "a bill not posted";
}

TEST_F(HostBizControlsTest, RenamingACaptionStoresItForTheFieldOrPerBill) {
  Product->SetCanModifyCaption(true);
  Product->OnCaptionChanged = TOnDisplayCaptionChanged(&Log, &TBoundLog::CaptionChanged);
  auto* vsf = AddEdit("edtVsf2", 100);
  vsf->SetFieldsList(flVSF2);
  vsf->SetCanModifyCaption(true);
  // The bill type and the control's name become part of the key under which this caption is
  // stored. The product's caption is stored by field number alone, in FieldConfig.
  vsf->GetVchType = TGetVchTypeEvent(&Log, &TBoundLog::VchType);
  biz->InitGLabelBtnEdit(vsf);
  vsf->SetCaption("单据自定义2");
  auto* display = AddEdit("edtDisplay", 140);
  display->SetFieldsList(flDisplayField);
  display->SetCanModifyCaption(true);
  biz->InitGLabelBtnEdit(display);
  display->SetCaption("显示");
  Show();
  TModalDriver driver;
  // A special character is fine here; an empty name is refused for a
  // field other than the display field, then the input is cancelled.
  driver.Expect("TForm", {S::Type("品(名)"), S::Click("确定")});
  ClickIn(Product->EditLabel(), 3, 3);
  EXPECT_EQ(Product->Caption(), "品(名)");
  EXPECT_EQ(db.Query("select DisplayCaption from FieldConfig where FieldID = ?1", {Variant(Integer(flPFullName))})
                .Records.at(0).at(0).AsString(),
            "品(名)");
  EXPECT_EQ(Log.Events, (std::vector<String>{"caption " + IntToStr(Integer(flPFullName)) + " 品(名)"}));

  // Two dialogs are queued for one click: the empty name is refused with a message box, the input
  // opens again, and Escape ends it with the old caption.
  driver.Expect("TForm", {S::Key(VK_DELETE), S::Click("确定")})
      .Expect("TForm", {S::Key(VK_ESCAPE)});
  ClickIn(Product->EditLabel(), 3, 3);
  EXPECT_EQ(Product->Caption(), "品(名)");
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"错误|名称不能为空，请重新输入"}));

  // The refusal above is still recorded and would spoil the check that the display field accepts
  // an empty name without a box.
  ClearRecordedMessageBoxes();
  driver.Expect("TForm", {S::Key(VK_DELETE), S::Click("确定")});
  ClickIn(display->EditLabel(), 3, 3);
  EXPECT_EQ(display->Caption(), "");
  EXPECT_TRUE(BoxTexts().empty());

  driver.Expect("TForm", {S::Type("批号"), S::Click("确定")});
  ClickIn(vsf->EditLabel(), 3, 3);
  EXPECT_EQ(db.Query("select VchType, ControlName, Caption from VsfFieldCaption where FieldID = ?1",
                     {Variant(Integer(flVSF2))})
                .Records.size(),
            1u);
  EXPECT_EQ(db.Query("select Caption from VsfFieldCaption where FieldID = ?1 and VchType = 151 and ControlName = "
                     "'edtVsf2'",
                     {Variant(Integer(flVSF2))})
                .Records.at(0).at(0).AsString(),
            "批号");
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(HostBizControlsTest, TheComboBoxRefusesSpecialCharactersAndEmptyNames) {
  auto* combo = Create<TGLabelComBox>(Form.get());
  combo->SetName("cmbKind");
  combo->SetParent(Form.get());
  combo->SetBounds(100, 180, 150, 21);
  combo->SetBasicType(TBasicType::btPtype);
  combo->SetCanModifyCaption(true);
  biz->InitGLabelComBox(combo);
  combo->SetFieldsList(flPType);
  // Read after the field list is set, so it is the caption that two refused names and a cancel
  // must leave in place.
  String before = combo->Caption();
  Show();
  TModalDriver driver;
  // One click leads to three dialogs, since each refusal asks again. For "型(号)" the message names
  // just the first special character, "(".
  driver.Expect("TForm", {S::Type("型(号)"), S::Click("确定")})
      .Expect("TForm", {S::Key(VK_DELETE), S::Click("确定")})
      .Expect("TForm", {S::Key(VK_ESCAPE)});
  ClickIn(combo->EditLabel(), 3, 3);
  EXPECT_EQ(combo->Caption(), before);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"错误|名称不能包含特殊字符【(】，请重新输入", "错误|名称不能为空，请重新输入"}));
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(HostBizControlsTest, TheRelatedMenuListsFunctionsAndFixedItemsAndItsSettingsReachEveryControl) {
  TSelectorCall call;
  SelectorCall = &call;
  ShowFunctionSelectHook = &FakeShowFunctionSelect;
  // The twin below gets the same number. A change of the related functions is passed on by this
  // number, not by control name or record.
  Product->SetControlNo(12);
  Product->SetTypeid("00001");
  Product->OnMenuClick = TOnrkRelateMenuClickEvent(&Log, &TBoundLog::Menu);
  auto* twin = AddEdit("edtTwin", 100);
  twin->SetControlNo(12);
  // This edit takes no typing, and its menu further down has no copy, paste, cut or undo entries.
  twin->SetCanNotInput(true);
  biz->InitGLabelBtnEdit(twin);
  Show();
  auto captions = [](TPopupMenu* m) {
    std::vector<String> r;
    for (Integer i = 0; i < m->Items()->Count(); ++i) r.push_back(m->Items()->Items(i)->Caption());
    return r;
  };
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {S::Click("零售单")});
  RightClickIn(Product->Edit());
  EXPECT_EQ(captions(Product->RelateMenu()),
            (std::vector<String>{"商品信息", "零售单", "-", "复制", "粘贴", "剪切", "撤销", "-", "相关功能设置(&S)"}));
  EXPECT_EQ(Log.Events, (std::vector<String>{"menu 零售单 零售单 00001"}));

  // The twin hasn't been right-clicked, so its menu is still empty. The entries it has after the
  // settings call can therefore only come from the refresh message.
  EXPECT_TRUE(twin->RelateMenu()->Items()->Count() == 0) << "built on the first press";
  driver.Expect("TPopupMenuWindow", {S::Click("相关功能设置(&S)")});
  RightClickIn(Product->Edit());
  EXPECT_EQ(call.Calls, 1);
  EXPECT_EQ(call.ControlNo, 12);
  EXPECT_EQ(captions(twin->RelateMenu()), (std::vector<String>{"商品信息", "零售单", "相关功能设置(&S)"}))
      << "the same control number rebuilt through the refresh message";

  // Without a settings dialog the item is not offered.
  ShowFunctionSelectHook = nullptr;
  // The parameter is the control number, so the twin rebuilds its menu at once. With the hook
  // gone, the settings entry is left out.
  twin->Perform(RELATE_FUNC_REFRESH, 12, 0);
  EXPECT_EQ(captions(twin->RelateMenu()), (std::vector<String>{"商品信息", "零售单"}));
  EXPECT_EQ(driver.Pending(), 0u);
  // The record is a local of this test, so the pointer must not outlive it.
  SelectorCall = nullptr;
}

TEST_F(HostBizControlsTest, AButtonTheLoginUserMayNotUseTellsSoAndDoesNotClick) {
  auto* del = Create<TGRkBitbtn>(Form.get());
  del->SetName("btnDelete");
  del->SetParent(Form.get());
  del->SetBounds(10, 280, 75, 25);
  auto* save = Create<TGRkBitbtn>(Form.get());
  save->SetName("btnSave");
  save->SetParent(Form.get());
  save->SetBounds(100, 280, 75, 25);
  biz->InitGBitbtn(del);
  biz->InitGBitbtn(save);
  // Initialising the buttons sets Tip on the one the login user has no right to, and leaves it off
  // on the other.
  EXPECT_TRUE(del->Tip());
  EXPECT_FALSE(save->Tip());
  Integer clicks = 0;
  // An event needs a method of a TObject, and a local struct can't reach the test's variables, so
  // it counts through a pointer.
  struct TCount : TObject {
    Integer* N = nullptr;
    void Click(TObject*) { ++*N; }
  } count;
  count.N = &clicks;
  del->OnClick = TNotifyEvent(&count, &TCount::Click);
  save->OnClick = TNotifyEvent(&count, &TCount::Click);
  Show();
  // The refused click shows the message box and never reaches OnClick. Both buttons share one
  // counter, so the 1 at the end comes from the save button alone.
  ClickIn(del, 20, 10);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示|你没有使用此项功能的权限！"}));
  ClickIn(save, 20, 10);
  EXPECT_EQ(clicks, 1);
}
