// The dataset's buffer window as the grids and the dataset binding read
// it: ActiveRecord, BufferCount, MoveBy with scroll events, resync, data
// link events and DisableControls.
#include "griddata/tests/MemTestUtil.h"

using enum TDataSetState;

namespace {

// Turns each notification into a short string, so a test can compare the exact order of calls. The
// scroll distance and the field name stay in the text, with "-" standing for a null field.
class RecordingLink : public TDataLink {
 public:
  std::vector<String> Events;
  void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Events.push_back("changed"); }
  void DataSetScrolled(Integer d) override { Events.push_back("scrolled " + std::to_string(d)); }
  void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
  void RecordChanged(TField* f) override { Events.push_back("record " + (f ? f->FieldName() : String("-"))); }
  void LayoutChanged() override { Events.push_back("layout"); }
  void UpdateData() override { Events.push_back("update"); }
};

// A dataset whose IDs run from 1 to `rows`, seen through one recording link that shows `buffers`
// rows.
struct Window {
  TOwned<TvqMemDataset> Ds = MakeMem();
  TOwned<TDataSource> Src = MakeOwned<TDataSource>(nullptr);
  RecordingLink Link;
  explicit Window(int rows, int buffers) {
    for (int i = 1; i <= rows; ++i) AddRow(*Ds, {i, "r" + std::to_string(i), 0});
    Src->SetDataSet(Ds.get());
    Link.SetDataSource(Src.get());
    Link.SetBufferCount(buffers);
    Ds->First();
    // Drops what the setup itself recorded, so a test sees only the events it causes.
    Link.Events.clear();
  }
  // Runs before the members are destroyed, so the link detaches while its source and dataset still
  // exist.
  ~Window() { Link.SetDataSource(nullptr); }
  // The IDs the link's rows show.
  Strings Rows() {
    Strings r;
    // Fields read the record the link's active row points at, so the loop moves that row and must
    // put it back afterwards.
    Integer save = Link.ActiveRecord();
    for (Integer i = 0; i < Link.RecordCount(); ++i) {
      Link.SetActiveRecord(i);
      r.push_back(Ds->FieldByName("ID")->AsString());
    }
    Link.SetActiveRecord(save);
    return r;
  }
};

}  // namespace

TEST(BufferWindow, LinkBufferCountSizesTheWindow) {
  Window w(20, 5);
  EXPECT_EQ(w.Ds->BufferCount(), 5);
  EXPECT_EQ(w.Link.RecordCount(), 5);
  EXPECT_EQ(w.Rows(), (Strings{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(w.Link.ActiveRecord(), 0);
}

TEST(BufferWindow, MoveByScrollsTheWindowAndReportsTheDistance) {
  Window w(20, 5);
  w.Ds->MoveBy(3);
  EXPECT_EQ(w.Ds->ActiveRecord(), 3);
  // The cursor went from row 0 to row 3 inside the window, so the rows shown did not shift.
  EXPECT_EQ(w.Link.Events, (Strings{"scrolled 0"}));
  w.Link.Events.clear();
  w.Ds->MoveBy(3);  // two rows past the window's end
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 7);
  EXPECT_EQ(w.Ds->ActiveRecord(), 4);
  EXPECT_EQ(w.Link.Events, (Strings{"scrolled 2"}));  // the link's rows moved down by two
  EXPECT_EQ(w.Rows(), (Strings{"3", "4", "5", "6", "7"}));
  w.Link.Events.clear();
  w.Ds->MoveBy(-6);
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(w.Ds->ActiveRecord(), 0);
  // The distance is the window's shift, not the cursor's: the top row went from record 3 to record
  // 1, though the cursor moved six records.
  EXPECT_EQ(w.Link.Events, (Strings{"scrolled -2"}));
  EXPECT_EQ(w.Rows(), (Strings{"1", "2", "3", "4", "5"}));
  w.Ds->Last();
  EXPECT_EQ(w.Rows(), (Strings{"16", "17", "18", "19", "20"}));
  EXPECT_EQ(w.Link.ActiveRecord(), 4);
  EXPECT_TRUE(w.Ds->Eof());
}

TEST(BufferWindow, RestoringAPositionRowByRow) {
  // The dataset binding puts a record back on the row it was shown on:
  // go to the bookmark, then move out and back by the saved row.
  for (Integer saved = 0; saved < 5; ++saved) {
    Window w(30, 5);
    // With saved = 1, MoveBy(17) reaches record 18 on row 4 (window 14 to 18), and MoveBy(-3) then
    // stops at record 15 on row 1.
    w.Ds->MoveBy(14 - saved + 4);  // record 19 - saved on the last row
    w.Ds->MoveBy(-(4 - saved));    // record 15 on row `saved`
    ASSERT_EQ(w.Ds->RecNo(), 15);
    ASSERT_EQ(w.Ds->ActiveRecord(), saved);
    TBookmark bm = w.Ds->Bookmark();
    w.Ds->First();  // a reload walks the dataset
    while (!w.Ds->Eof()) w.Ds->Next();
    w.Ds->GotoBookmark(bm);
    Integer a = w.Ds->ActiveRecord(), s = saved, n = w.Ds->BufferCount();
    if (a > s) {
      // The record sits too low. With a = 2, s = 1, n = 5 the window is 13 to 17; moving 3 down
      // ends on record 18 and scrolls by one, which lifts record 15 to row 1. The second move
      // brings the cursor back to it without scrolling.
      w.Ds->MoveBy(n - 1 - s);
      w.Ds->MoveBy(s - n + 1);
    } else if (a < s) {
      // The mirror case: with a = 2, s = 4, moving 4 up makes record 11 the top row, so record 15
      // lands on row 4 and the move back reaches it.
      w.Ds->MoveBy(-s);
      w.Ds->MoveBy(s);
    }
    EXPECT_EQ(w.Ds->ActiveRecord(), saved);
    EXPECT_EQ(w.Ds->RecNo(), 15);
    EXPECT_EQ(w.Link.ActiveRecord(), saved);
  }
}

TEST(BufferWindow, GrowingAndShrinkingKeepsTheCurrentRecord) {
  Window w(20, 3);
  w.Ds->MoveBy(5);
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 6);
  w.Link.SetBufferCount(8);
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 6);
  EXPECT_EQ(w.Link.RecordCount(), 8);
  w.Link.SetBufferCount(2);
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 6);
  // Only the range is checked: the current record must be on one of the two remaining rows,
  // whichever it is.
  EXPECT_LT(w.Link.ActiveRecord(), 2);
  EXPECT_GE(w.Link.ActiveRecord(), 0);
}

TEST(BufferWindow, EditingEventsReachTheLink) {
  Window w(3, 2);
  w.Ds->Edit();
  w.Ds->FieldByName("Name")->SetAsString("x");
  w.Ds->Post();
  // The order matters: "update" comes before "browsing", so the link is asked for its data before
  // it hears that editing has ended.
  EXPECT_EQ(w.Link.Events, (Strings{"editing", "record -", "record Name", "update", "browsing", "changed"}));
  w.Link.Events.clear();
  w.Ds->Append();
  EXPECT_EQ(w.Ds->State(), dsInsert);
  EXPECT_EQ(w.Link.ActiveRecord(), 1);
  // The new blank record takes the last row and pushes record 2 out at the top; Cancel brings it
  // back.
  EXPECT_EQ(w.Rows(), (Strings{"3", ""}));
  w.Ds->Cancel();
  EXPECT_EQ(w.Rows(), (Strings{"2", "3"}));
}

TEST(BufferWindow, DisabledControlsSendOneChangeAtTheEnd) {
  Window w(10, 3);
  w.Ds->DisableControls();
  w.Ds->DisableControls();
  w.Ds->Next();
  w.Ds->Edit();
  w.Ds->FieldByName("Name")->SetAsString("y");
  w.Ds->Post();
  // The calls nest: this one undoes only the second DisableControls, so nothing is sent yet.
  w.Ds->EnableControls();
  EXPECT_TRUE(w.Link.Events.empty());
  w.Ds->EnableControls();
  EXPECT_EQ(w.Link.Events, (Strings{"changed"}));
  w.Link.Events.clear();
  w.Ds->DisableControls();
  w.Ds->Close();
  w.Ds->Open();
  w.Ds->EnableControls();
  // Closing and reopening while disabled is reported as a layout change instead of a plain
  // "changed".
  EXPECT_EQ(w.Link.Events, (Strings{"layout"}));
}

TEST(BufferWindow, ClosingDeactivatesTheLink) {
  Window w(3, 2);
  w.Ds->Close();
  EXPECT_EQ(w.Link.Events, (Strings{"inactive"}));
  EXPECT_FALSE(w.Link.Active());
  w.Ds->Open();
  EXPECT_TRUE(w.Link.Active());
  EXPECT_EQ(w.Ds->BufferCount(), 2);
}

TEST(BufferWindow, ScrollEventsFireAroundMoves) {
  Window w(5, 2);
  struct Counter : TObject {
    int Before = 0, After = 0;
    void B(TDataSet*) { ++Before; }
    void A(TDataSet*) { ++After; }
  } c;
  w.Ds->BeforeScroll = TDataSetNotifyEvent(&c, &Counter::B);
  w.Ds->AfterScroll = TDataSetNotifyEvent(&c, &Counter::A);
  w.Ds->Next();
  w.Ds->Last();
  // Each of the three calls really changes the record (1 to 2, 2 to 5, 5 to 2), giving one event
  // pair per call.
  w.Ds->SetRecNo(2);
  EXPECT_EQ(c.Before, 3);
  EXPECT_EQ(c.After, 3);
}

TEST(BufferWindow, InsertInAFullWindowAndPost) {
  Window w(10, 3);
  w.Ds->MoveBy(4);  // record 5 on the last row
  EXPECT_EQ(w.Rows(), (Strings{"3", "4", "5"}));
  w.Ds->Insert();
  EXPECT_EQ(w.Ds->ActiveRecord(), 2);
  // The blank record takes row 2, the place of record 5, which slips below the window.
  EXPECT_EQ(w.Rows(), (Strings{"3", "4", ""}));
  w.Ds->FieldByName("ID")->SetAsInteger(45);
  w.Ds->Post();
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 45);
  EXPECT_EQ(w.Rows(), (Strings{"3", "4", "45"}));
  w.Ds->Next();
  // Record 45 was placed by position, not by its ID: it stands between 4 and 5.
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 5);
  EXPECT_EQ(w.Rows(), (Strings{"4", "45", "5"}));
  w.Ds->SetRecNo(1);
  w.Ds->Insert();
  w.Ds->Cancel();
  // Ten records plus the posted 45; the cancelled insert adds none.
  EXPECT_EQ(w.Ds->RecordCount(), 11);
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 1);
  w.Ds->Last();
  w.Ds->Delete();
  // Deleting the last record leaves no successor, so the cursor falls back to 9 and the window
  // refills from above.
  EXPECT_EQ(w.Rows(), (Strings{"7", "8", "9"}));
  EXPECT_EQ(w.Ds->FieldByName("ID")->AsInteger(), 9);
  EXPECT_EQ(w.Ds->RecordCount(), 10);
}
