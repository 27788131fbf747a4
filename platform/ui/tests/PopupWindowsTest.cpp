// Windows that float beside a form: the stay-on-top tool window, the
// floating tool form of ManualFloat, the lookup's pop-up data list, and the
// file dialogs answered like message boxes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/db/ClientDataSet.h"
#include "platform/db/Packets.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

struct TClickLog {
  std::vector<String> Clicked;
  void Click(TObject* s) { Clicked.push_back(static_cast<TComponent*>(s)->Name()); }
};

}  // namespace

TEST(ToolWindow, StaysOnTopTakesInputAndClosesWhenItsFormIsActivatedAgain) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 300, 200);
  auto* target = Create<TEdit>(form.get());
  target->SetParent(form.get());
  target->SetBounds(10, 10, 100, 21);
  auto* ok = Create<TButton>(form.get());
  ok->SetName("btnOk");
  ok->SetParent(form.get());
  ok->SetBounds(10, 150, 75, 25);
  ok->SetDefault(true);
  auto* cancel = Create<TButton>(form.get());
  cancel->SetName("btnCancel");
  cancel->SetParent(form.get());
  cancel->SetBounds(100, 150, 75, 25);
  cancel->SetCancel(true);
  TClickLog log;
  ok->OnClick = TNotifyEvent(&log, &TClickLog::Click);
  cancel->OnClick = TNotifyEvent(&log, &TClickLog::Click);
  form->Show();

  TOwned<TToolWindow> popup(CreateNewForm<TToolWindow>(Application));
  popup->SetRelateForm(form.get());
  auto* editor = Create<TEdit>(popup.get());
  editor->SetParent(popup.get());
  editor->SetAlign(TAlign::alClient);
  editor->SetText("");
  TPoint at = form->ClientToScreen({10, 40});
  popup->SetBounds(at.X, at.Y, 104, 25);
  popup->Show();
  EXPECT_TRUE(popup->HandleAllocated() && (popup->WindowExStyle() & WS_EX_TOPMOST) && (popup->WindowExStyle() & WS_EX_TOOLWINDOW));
  EXPECT_EQ(popup->FormStyle(), TFormStyle::fsStayOnTop);
  EXPECT_TRUE(editor->Focused());

  // Input at a point the tool window covers goes to it, though the form's
  // driver gives it.
  TDriverStep type = TDriverStep::Type("12");
  type.Action.Text = type.Text.c_str();
  form->PerformInput(TDriverStep::ClickAt(20, 45).Action);
  form->PerformInput(type.Action);
  EXPECT_EQ(editor->Text(), "12");
  // Enter and Esc reach the form's default and cancel buttons.
  form->PerformInput(TDriverStep::Key(VK_RETURN).Action);
  form->PerformInput(TDriverStep::Key(VK_ESCAPE).Action);
  EXPECT_EQ(log.Clicked, (std::vector<String>{"btnOk", "btnCancel"}));
  EXPECT_TRUE(popup->Visible());

  // A click on the form activates it: the tool window closes.
  form->PerformInput(TDriverStep::ClickAt(20, 20).Action);
  EXPECT_FALSE(popup->Visible());
  EXPECT_TRUE(target->Focused());

  // The application losing the activation closes it too.
  popup->Show();
  ASSERT_TRUE(popup->Visible());
  Application->Deactivate();
  EXPECT_FALSE(popup->Visible());
  form->Hide();
}

TEST(ManualFloat, PutsTheControlInAToolFormOwnedByTheControl) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 300, 200);
  TPanel* panel = Create<TPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetVisible(false);
  panel->SetDragKind(TDragKind::dkDock);
  panel->ManualFloat(TRect{400, 300, 600, 450});
  TCustomForm* host = panel->HostDockSite();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->ClassName(), "TCustomDockForm");
  EXPECT_EQ(host->Owner(), panel);
  EXPECT_TRUE(panel->Floating());
  EXPECT_EQ(host->BorderStyle(), TFormBorderStyle::bsSizeToolWin);
  EXPECT_EQ(host->ClientOrigin(), (TPoint{400, 300}));
  EXPECT_EQ(host->ClientWidth(), 200);
  EXPECT_EQ(host->ClientHeight(), 150);
  EXPECT_FALSE(host->Visible());  // the control is hidden: the form waits
  panel->SetAlign(TAlign::alClient);
  panel->SetVisible(true);
  host->Show();
  EXPECT_EQ(panel->Width(), 200);
  EXPECT_TRUE(panel->Showing());
  // Freeing the control takes its floating form with it.
  panel->Free();
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST(PopupDataList, ListsTheLookupRecordsAndMapsKeysToItems) {
  TDataPacket p;
  p.Fields = {{"ID", TFieldType::ftInteger, 0}, {"Name", TFieldType::ftString, 10}};
  p.Records.push_back({Variant(Integer(10)), Variant("甲")});
  p.Records.push_back({Variant(Integer(20)), Variant("乙")});
  p.Records.push_back({Variant(Integer(30)), Variant("丙")});
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  ds->Next();  // the list keeps the dataset where it was
  auto src = MakeOwned<TDataSource>();
  src->SetDataSet(ds.get());

  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 300, 200);
  auto* list = Create<TPopupDataList>(form.get());
  list->SetParent(form.get());
  list->SetKeyField("ID");
  list->SetListField("Name");
  EXPECT_EQ(list->Count(), 0);  // no source yet
  list->SetListSource(src.get());
  EXPECT_EQ(list->Items()->Text(), "甲\r\n乙\r\n丙\r\n");
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 20);
  list->SetKeyValue(Variant(Integer(30)));
  EXPECT_EQ(list->ItemIndex(), 2);
  list->SetKeyValue(Variant("x"));  // a key of another kind matches nothing
  EXPECT_EQ(list->ItemIndex(), -1);

  // Shown below a point: a click chooses the key.
  TPoint at = form->ClientToScreen({20, 20});
  list->SetBounds(at.X, at.Y, 100, 3 * list->ItemHeight() + 2);
  form->Show();
  list->SetVisible(true);
  EXPECT_TRUE(list->IsPopup());
  form->PerformInput(TDriverStep::ClickAt(25, 21 + list->ItemHeight()).Action);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->KeyValue().AsInteger(), 20);
  // Read-only: the user moves nothing.
  list->SetReadOnly(true);
  form->PerformInput(TDriverStep::ClickAt(25, 21).Action);
  EXPECT_EQ(list->KeyValue().AsInteger(), 20);
  // A record added to the lookup shows at once; the source going leaves it empty.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(40);
  ds->FieldByName("Name")->SetAsString("丁");
  ds->Post();
  EXPECT_EQ(list->Count(), 4);
  src.reset();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->ListSource(), nullptr);
  form->Hide();
}

TEST(FileDialogs, AreRecordedAndAnsweredInOrderKeepingExtensionAndFilter) {
  ClearRecordedFileDialogs();
  TOwned<TOpenDialog> open(Create<TOpenDialog>(nullptr));
  open->SetDefaultExt("flt");
  open->SetFilter("*.flt|*.flt|*.*|*.*");
  open->SetFileName("old.flt");
  TOwned<TSaveDialog> save(Create<TSaveDialog>(nullptr));
  save->SetDefaultExt("flt");
  {
    TFileDialogAnswers answers({"过滤/条件", "", "a.txt"});
    EXPECT_TRUE(open->Execute());
    EXPECT_EQ(open->FileName(), "过滤/条件.flt");  // the default extension added
    EXPECT_FALSE(open->Execute());              // cancelled: the name stays
    EXPECT_EQ(open->FileName(), "过滤/条件.flt");
    EXPECT_TRUE(save->Execute());
    EXPECT_EQ(save->FileName(), "a.txt");
    EXPECT_FALSE(save->Execute());  // answers used up: cancel
  }
  EXPECT_FALSE(open->Execute());  // no answerer: cancel
  std::vector<TRecordedFileDialog> seen = RecordedFileDialogs();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_FALSE(seen[0].Save);
  EXPECT_EQ(seen[0].DefaultExt, "flt");
  EXPECT_EQ(seen[0].Filter, "*.flt|*.flt|*.*|*.*");
  EXPECT_EQ(seen[0].FileName, "old.flt");
  EXPECT_EQ(seen[0].Answer, "过滤/条件");
  EXPECT_EQ(seen[1].Answer, "");
  EXPECT_TRUE(seen[2].Save);
  EXPECT_EQ(seen[2].Answer, "a.txt");
}
