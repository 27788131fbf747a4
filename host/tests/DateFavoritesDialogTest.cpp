// The date-group and favourites dialogs over the services kelohost makes,
// driven through the system layer's input: names typed into the grid,
// days typed into the picker laid over a date cell, buttons clicked, and
// what reaches the host's tables checked row by row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkFavSelector.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Grids.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Drives the dialogs against a database file made new for each test, with the clock fixed and no
// user present. A test hands RunDialog, or a TModalDriver of its own, the steps for the forms it
// expects; the steps run while the modal call is in progress and act through PerformInput. The
// outcome is then read in three places: the tables through Scalar and Text, the recorded message
// boxes through Boxes, and the section set that the caller lent to the dialog. The box record is
// shared by the whole process, so it is emptied before a test starts and again at each reading.
class DateFavDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // Noon on 10 June 2024, the half being half a day, so that results do not depend on the day
    // the test runs.
    Sys().SetNow(EncodeDate(2024, 6, 10) + 0.5);
    // The process id keeps test processes that run at the same time on separate files. Tests
    // within one process share the path, which is why it is deleted both before and after each.
    file = GetTempDir() + "/kelohost_datefav_" + IntToStr(Integer(::getpid())) + ".db";
    DeleteFile(file);
    db.Open(GBKToUTF8(file));
    exist = ComPtr<THostExistForm>(Create<THostExistForm>(db, screen, "00001"));
    // Boxes left by an earlier test would otherwise turn up in this test's first reading.
    ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    // The form was made over db, so it is released before the file is removed. The database object
    // itself is a member and is destroyed after TearDown.
    exist = nullptr;
    DeleteFile(file);
    Sys().SetNow(0);
  }
  // Reads the first column of the first row, so the query must give at least one row; the counts
  // and the "limit 1" queries do.
  Integer Scalar(const String& sql) { return db.Query(sql).Records.at(0).at(0).AsInteger(); }
  String Text(const String& sql) { return db.Query(sql).Records.at(0).at(0).AsString(); }
  // Returns the boxes as "caption:text" and empties the record, so a call reports just what came
  // since the one before. Call it once per check and keep the result: a second call in a row gives
  // an empty list.
  std::vector<String> Boxes() {
    std::vector<String> texts;
    for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Caption + ":" + b.Text);
    ClearRecordedMessageBoxes();
    return texts;
  }

  // The order of the fields matters. The screen is built on out, and the form on db and screen, so
  // the form is declared last and is destroyed first.
  String file;
  THostDatabase db;
  std::ostringstream out;
  THostScreen screen{out};
  ComPtr<THostExistForm> exist;
};

// Input on a shown dialog.
void ClickOn(TCustomForm* form, TControl* c, Integer x, Integer y) {
  // The point is given in the control's own client area; it goes through screen coordinates into
  // those of the form, because the input is performed on the form.
  TPoint p = form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}
void TypeIn(TCustomForm* form, const String& text) {
  TDriverStep s = TDriverStep::Type(text);
  // The action holds a bare pointer to the characters. It is pointed at the text of this local
  // step, which lives until PerformInput has returned.
  s.Action.Text = s.Text.c_str();
  form->PerformInput(s.Action);
}
// The name may be a component's, such as btnAdd, or a button's caption, such as 确定 in the name
// dialog.
void ClickName(TCustomForm* form, const String& name) {
  TDriverStep s = TDriverStep::Click(name);
  s.Action.Text = s.Text.c_str();
  form->PerformInput(s.Action);
}
void ClickLine(TfrmDateSelector* f, Integer i) {
  TRect r = f->listGroupName->ItemRect(i);
  ClickOn(f, f->listGroupName, r.Left + 4, r.Top + 2);
}
// Takes the column before the row. Row 0 is the title row, so the first group row is row 1.
void ClickCell(TfrmDateSelector* f, Integer col, Integer row) {
  TRect r = f->grid->CellRect(col, row);
  ClickOn(f, f->grid, r.Left + 4, r.Top + 4);
}
// Selects the name cell and types into its in-place edit.
void TypeName(TfrmDateSelector* f, Integer row, const String& name) {
  ClickCell(f, 0, row);
  // The first click may do no more than select the cell. The second is sent when the cell is
  // selected but its editor is still closed, so an editor that is already open gets no extra
  // click.
  if (f->grid->Col() == 0 && f->grid->Row() == row && !f->grid->EditorMode()) ClickCell(f, 0, row);
  // A failed ASSERT leaves this helper, not the test that called it; the test goes on with its
  // next step.
  ASSERT_TRUE(f->grid->EditorMode());
  // The typed name has to replace the old one: without the selection, typing "a,b" over 甲 could
  // leave both in the cell.
  f->grid->InplaceEditor()->SelectAll();
  TypeIn(f, name);
}
// Selects a date cell, types the day into the picker laid over it and
// leaves the picker for the name cell of row 1.
void PickDay(TfrmDateSelector* f, Integer col, Integer row, const String& y, const String& m, const String& d) {
  ClickCell(f, col, row);
  ASSERT_TRUE(f->datePicker->Visible()) << col << "," << row;
  // Eight pixels to the right of the checkbox, so that the click gives the picker the focus
  // without landing on the checkbox.
  ClickOn(f, f->datePicker->Picker(), f->datePicker->Picker()->CheckboxRect().Right + 8, 8);
  ASSERT_EQ(f->ActiveControl(), f->datePicker->Picker());
  TypeIn(f, y + "-" + m + "-" + d);
  // Moving to another cell hides the picker. The tests read the grid's cells after this, not while
  // the picker still has the focus.
  ClickCell(f, 0, 1);
  ASSERT_FALSE(f->datePicker->Visible());
}
// Leaves out the title row but keeps the empty row at the bottom, which comes out as ",,".
std::vector<String> GridRows(TfrmDateSelector* f) {
  std::vector<String> rows;
  for (Integer r = 1; r < f->grid->RowCount(); ++r)
    rows.push_back(f->grid->Cells(0, r) + "," + f->grid->Cells(1, r) + "," + f->grid->Cells(2, r));
  return rows;
}

// Answers the dialog that asks for a group's name. The text is captured by value because the step
// runs after this function has returned.
TDriverStep Name(const String& text) {
  return TDriverStep::Inspect([text](TCustomForm* form) {
    TypeIn(form, text);
    ClickName(form, "确定");
  });
}

// Runs the dialog over the host's storage with a script for the form.
bool RunDialog(TRKDateSubsecDBHelper* helper, std::function<void(TfrmDateSelector*)> script,
               std::vector<std::vector<TDriverStep>> nested, TDateSectionData* sections, Integer& index,
               const String& start = "2024-01-15", const String& end = "2024-12-20") {
  // The driver must be in place with all its scripts before the form is shown, since the modal
  // call returns only after the scripts have closed the dialog.
  TModalDriver driver;
  driver.Expect("TfrmDateSelector", {TDriverStep::Inspect([script](TCustomForm* form) {
                  script(static_cast<TfrmDateSelector*>(form));
                })});
  // The name dialogs are queued in the order in which the script's clicks open them.
  for (auto& steps : nested) driver.Expect("", steps);
  TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
  form->dbHelper = helper;
  // The index goes in and comes back by reference: the first test passes -1 and finds 4 after OK.
  // The default range, 2024-01-15 to 2024-12-20, decides which day fills an empty last day and
  // which sections OK takes.
  return form->ShowDateGroupSelector(clSkyBlue, start, end, sections, index);
}

}  // namespace

TEST_F(DateFavDialogs, AGroupTypedByPickerIsSavedRenamedReopenedAndDeleted) {
  TMessageBoxAnswers answers({});
  TRKDateSubsecDBHelper* helper = exist->GetFDateDBHelper();
  ASSERT_NE(helper, nullptr);
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  Integer index = -1;
  std::vector<String> typed;
  bool ok = RunDialog(
      helper,
      [&](TfrmDateSelector* f) {
        EXPECT_EQ(f->listGroupName->Count(), 4);
        // This opens the name dialog, which the first nested script answers with 季节; the click on
        // btnChange further down gets 季度.
        ClickName(f, "btnAdd");
        ASSERT_EQ(f->listGroupName->Count(), 5);
        EXPECT_TRUE(f->IsInNew());
        EXPECT_EQ(f->grid->RowCount(), 2);
        TypeName(f, 1, "一季");
        PickDay(f, 1, 1, "2024", "02", "01");
        // The first day fills an empty last day with the range end; a
        // row appears below.
        EXPECT_EQ(f->grid->Cells(2, 1), "2024-12-20");
        // Row 2 is named before row 1's last day is picked, so that the pick has a named row to
        // move: the day after 2024-04-30 gives 2024-05-01.
        TypeName(f, 2, "二季");
        PickDay(f, 2, 1, "2024", "04", "30");
        // The last day moves the named next row's first day on.
        EXPECT_EQ(f->grid->Cells(1, 2), "2024-05-01");
        PickDay(f, 2, 2, "2024", "08", "31");
        // Row 3 had no name yet when row 2's last day was picked, so its first day is picked by
        // hand. Its last day is then filled with the range end, 2024-12-20.
        TypeName(f, 3, "三季");
        PickDay(f, 1, 3, "2024", "09", "01");
        typed = GridRows(f);
        ClickName(f, "btnSave");
        EXPECT_FALSE(f->IsInNew());
        // No second click on btnSave follows the rename, yet the caption query below expects 季度 in
        // the table.
        ClickName(f, "btnChange");
        EXPECT_EQ(f->listGroupName->Items()->Get(4), "季度");
        ClickName(f, "btnOK");
      },
      {{Name("季节")}, {Name("季度")}}, sections.get(), index);
  EXPECT_TRUE(ok);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(typed, (std::vector<String>{"一季,2024-02-01,2024-04-30", "二季,2024-05-01,2024-08-31",
                                        "三季,2024-09-01,2024-12-20", ",,"}));
  EXPECT_EQ(Text("select caption from DateSubsection order by nRec desc limit 1"), "季度");
  // The empty bottom row, still present in typed as ",,", does not reach the stored text.
  EXPECT_EQ(Text("select subsection from DateSubsection order by nRec desc limit 1"),
            "一季,2024-02-01,2024-04-30,二季,2024-05-01,2024-08-31,三季,2024-09-01,2024-12-20");
  ASSERT_EQ(sections->Count(), 3);
  // 1 June lies between 2024-05-01 and 2024-08-31, the days of the second row.
  EXPECT_EQ(sections->CaptionOf("2024-06-01"), "二季");
  EXPECT_EQ(Boxes(), std::vector<String>{});

  // Reopened: the group is listed; deleting it removes its row.
  ok = RunDialog(
      helper,
      [&](TfrmDateSelector* f) {
        ASSERT_EQ(f->listGroupName->Count(), 5);
        ClickLine(f, 4);
        EXPECT_EQ(GridRows(f).front(), "一季,2024-02-01,2024-04-30");
        EXPECT_TRUE(f->btnDel->Enabled());
        // The deletion takes effect at once: leaving by Cancel makes the call return False but
        // does not bring the row back.
        ClickName(f, "btnDel");
        EXPECT_EQ(f->listGroupName->Count(), 4);
        ClickName(f, "btnCancel");
      },
      {}, sections.get(), index);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Scalar("select count(*) from DateSubsection"), 1);
}

// Each stored group is opened, saved and confirmed; the boxes tell what
// was refused, the table what was stored, the section set what OK took.
TEST_F(DateFavDialogs, SaveAndOkRefuseWhatTheStoredTextCannotHold) {
  TMessageBoxAnswers answers({});
  const String n15 = "一二三四五六七八九十一二三四五";  // 30 bytes
  struct TCase {
    String Stored;
    String Typed;       // typed over row 1's name when not empty
    String SaveBox;     // "" when the save passes
    // When this is empty, the table must still hold Stored unchanged.
    String Saved;       // the stored text after a passing save
    String OkBox;       // "" when OK closes
    // The set is new for each case, so a refused OK leaves it at 0. A passing OK can leave 0 as
    // well, when no section touches the range.
    Integer Sections;   // what OK put into the set
  };
  // Save and OK do not refuse the same things. Commas, overlaps, rows out of order and a first day
  // after the last are stopped by Save but pass OK; repeated names are saved but stopped by OK.
  // Names over the limit and days that do not exist stop both: n15 fits with 30 bytes, "a" in
  // front makes 31. The text "2024-1-5" is saved as 2024-01-05, and the trailing 乙 without days is
  // dropped. The 2023 section closes with 0 because it ends before 2024-01-15.
  const TCase cases[] = {
      {n15 + ",2024-02-01,2024-02-10", "", "", n15 + ",2024-02-01,2024-02-10", "", 1},
      {"a" + n15 + ",2024-02-01,2024-02-10", "", "错误:第1行的名称长度超过30个字符。", "", "错误:第1行的名称长度超过30个字符。", 0},
      {"甲,2024-02-01,2024-02-10", "a,b", "错误:第1行的名称不能包含逗号。", "", "", 1},
      {"甲,2024-02-01,2024-02-10,甲,2024-03-01,2024-03-10", "", "", "甲,2024-02-01,2024-02-10,甲,2024-03-01,2024-03-10",
       "错误:第1行和第2行的名称重复。", 0},
      // The first pair in row order: row 1 comes again in row 4 before
      // row 2 comes again in row 3.
      {"甲,2024-01-01,2024-01-02,乙,2024-01-03,2024-01-04,乙,2024-01-05,2024-01-06,甲,2024-01-07,2024-01-08", "", "",
       "甲,2024-01-01,2024-01-02,乙,2024-01-03,2024-01-04,乙,2024-01-05,2024-01-06,甲,2024-01-07,2024-01-08",
       "错误:第1行和第4行的名称重复。", 0},
      {"甲,2024-02-01,2024-02-10,乙,2024-02-10,2024-02-20", "", "错误:第2行的日期与上一行有重合部分。", "", "", 2},
      {"甲,2024-02-01,2024-02-10,乙,2024-02-11,2024-02-20", "", "", "甲,2024-02-01,2024-02-10,乙,2024-02-11,2024-02-20", "", 2},
      {"甲,2024-03-01,2024-03-10,乙,2024-02-01,2024-02-20", "", "错误:第2行的日期比上一行的日期更小，请修改。", "", "", 2},
      {"甲,2024-02-30,2024-03-10", "", "错误:第1行的开始日期数据无效。", "", "错误:第1行的开始日期数据无效。", 0},
      {"甲,2024-02-01,2024-13-01", "", "错误:第1行的截止日期数据无效。", "", "错误:第1行的截止日期数据无效。", 0},
      {"甲,2024-03-01,2024-02-01", "", "错误:第1行的开始日期大于了截止日期。", "", "", 1},
      {"甲,2024-1-5,2024-1-20,乙", "", "", "甲,2024-01-05,2024-01-20", "", 1},
      {"甲,2023-01-01,2023-01-31", "", "", "甲,2023-01-01,2023-01-31", "", 0},
      {"", "", "", "", "提示:请至少为一行记录设置有效的分段名称", 0},
  };
  for (const TCase& c : cases) {
    db.Execute("delete from DateSubsection where nRec > 1");
    db.Execute("insert into DateSubsection(caption, subsection) values ('case', ?1)", {Variant(c.Stored)});
    TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
    Integer index = 0;
    std::vector<String> saveBoxes, okBoxes;
    bool closed = false;
    RunDialog(
        exist->GetFDateDBHelper(),
        [&](TfrmDateSelector* f) {
          ClickLine(f, 4);
          if (!c.Typed.empty()) TypeName(f, 1, c.Typed);
          ClickName(f, "btnSave");
          // Read between the two clicks; otherwise the boxes from Save would be counted with those
          // from OK.
          saveBoxes = Boxes();
          ClickName(f, "btnOK");
          okBoxes = Boxes();
          closed = f->ModalResult() == mrOk;
          // A refused OK leaves the dialog open, so the script has to end the modal call itself.
          if (!closed) ClickName(f, "btnCancel");
        },
        {}, sections.get(), index);
    const String what = UTF8ToGBK("case ") + c.Stored + "/" + c.Typed;
    EXPECT_EQ(saveBoxes, c.SaveBox.empty() ? std::vector<String>{} : std::vector<String>{c.SaveBox}) << what;
    EXPECT_EQ(okBoxes, c.OkBox.empty() ? std::vector<String>{} : std::vector<String>{c.OkBox}) << what;
    EXPECT_EQ(closed, c.OkBox.empty()) << what;
    EXPECT_EQ(Text("select subsection from DateSubsection where caption = 'case'"),
              c.Saved.empty() ? c.Stored : c.Saved)
        << what;
    EXPECT_EQ(sections->Count(), c.Sections) << what;
  }
}

TEST_F(DateFavDialogs, AnUnsavedNewGroupHoldsTheListUntilSavedOrDropped) {
  TMessageBoxAnswers answers({});
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  Integer index = 0;
  RunDialog(
      exist->GetFDateDBHelper(),
      [&](TfrmDateSelector* f) {
        ClickName(f, "btnAdd");
        ASSERT_TRUE(f->IsInNew());
        ClickLine(f, 0);
        EXPECT_EQ(f->listGroupName->ItemIndex(), 4);
        ClickName(f, "btnAdd");
        ClickName(f, "btnChange");
        // One box each for the click on the list, for Add and for Change. Neither button gets as
        // far as the name dialog: a single name is queued, and the first Add used it.
        EXPECT_EQ(Boxes(), std::vector<String>(3, "系统提示:刚才新增的分组没有保存，请先保存。"));
        // Delete drops the unsaved group only.
        ClickName(f, "btnDel");
        EXPECT_FALSE(f->IsInNew());
        EXPECT_EQ(f->listGroupName->Count(), 4);
        ClickLine(f, 1);
        EXPECT_EQ(f->grid->Cells(0, 1), "第1周");
        EXPECT_FALSE(f->btnSave->Enabled());
        ClickName(f, "btnCancel");
      },
      {{Name("新组")}}, sections.get(), index);
  EXPECT_EQ(Scalar("select count(*) from DateSubsection"), 1);
  EXPECT_EQ(Boxes(), std::vector<String>{});
}

// A host that raises on saving leaves the dialog as it was: the new
// group stays unsaved, a renamed line keeps its old name.
TEST_F(DateFavDialogs, ARaisingHostSaveChangesNothingInTheDialog) {
  TMessageBoxAnswers answers({});
  TOwned<TRKDateSubsecDBHelper> helper = MakeOwned<TRKDateSubsecDBHelper>();
  // Stands in for the host: it loads the real rows but raises on each save. The helper's events
  // are bound to this local object, so it must still exist while RunDialog runs.
  struct TFailing : TObject {
    THostDatabase* Db;
    void Load(TDataSet* ds) {
      static_cast<TClientDataSet*>(ds)->SetData(
          EncodeDataPacket(Db->Query("select caption, nRec, subsection from DateSubsection order by nRec")));
    }
    void Save(Integer, const String&, const String&) { throw Exception("磁盘已满"); }
  } failing;
  failing.Db = &db;
  helper->SetOnDataLoader(TLoadDateSubsecEvent(&failing, &TFailing::Load));
  helper->SetOnSaveData(TSaveSubsectionEvent(&failing, &TFailing::Save));
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  Integer index = 0;
  RunDialog(
      helper.get(),
      [&](TfrmDateSelector* f) {
        ClickLine(f, 3);
        // The name dialog returns 改名, but storing it raises, so the line keeps its old name.
        ClickName(f, "btnChange");
        EXPECT_EQ(f->listGroupName->Items()->Get(3), "上下半年");
        ClickName(f, "btnAdd");
        TypeName(f, 1, "甲");
        // Picking the first day alone is enough for a complete row, because the range end
        // 2024-12-20 fills the last day.
        PickDay(f, 1, 1, "2024", "02", "01");
        ClickName(f, "btnSave");
        EXPECT_TRUE(f->IsInNew());
        EXPECT_EQ(f->listGroupName->ItemIndex(), 4);
        EXPECT_EQ(GridRows(f).front(), "甲,2024-02-01,2024-12-20");
        std::vector<String> boxes = Boxes();
        // The failed rename and the failed save give one box each, with the same text. The text is
        // compared with itself and not spelled out; with no box at all the check still fails,
        // since two are expected.
        EXPECT_EQ(boxes, std::vector<String>(2, boxes.empty() ? String() : boxes.front()));
        ClickName(f, "btnCancel");
      },
      {{Name("改名")}, {Name("新组")}}, sections.get(), index);
}

// Replaying a favourite runs OK on the stored index without showing the
// dialog; an index the list no longer has gives True and no sections.
TEST_F(DateFavDialogs, ReplayConfirmsTheGroupAtTheIndexWithoutShowing) {
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  // This old section must be gone after the first replay, which expects 2 and not 3. The set is
  // then carried from case to case, so each replay has to replace what the one before left.
  sections->Add("旧", "2000-01-01", "2000-01-01");
  struct TCase {
    Integer Index;
    Integer Sections;
  } cases[] = {{0, 2}, {3, 1}, {9, 0}, {-1, 0}};
  for (const TCase& c : cases) {
    TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
    form->dbHelper = exist->GetFDateDBHelper();
    form->IsDoingFav = true;
    // The dialog takes the index by reference, so it gets a copy and not the constant case.
    Integer index = c.Index;
    EXPECT_TRUE(form->ShowDateGroupSelector(clSkyBlue, "2024-05-20", "2024-06-10", sections.get(), index));
    EXPECT_EQ(sections->Count(), c.Sections) << c.Index;
    EXPECT_FALSE(form->Visible());
  }
  // Only the first half-year touches the range.
  Integer index = 3;
  TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
  form->dbHelper = exist->GetFDateDBHelper();
  form->IsDoingFav = true;
  form->ShowDateGroupSelector(clSkyBlue, "2024-05-20", "2024-06-10", sections.get(), index);
  EXPECT_EQ(sections->CaptionOf("2024-06-01"), "上半年");
}

// A range whose end is no day, or that spans more than a hundred years (a
// mistyped year), opens no dialog and replays nothing: the error names
// the range, and the caller's sections are emptied.
TEST_F(DateFavDialogs, ARangeWhoseEndIsNoDayOrThatIsTooLongIsRefused) {
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  // These are range ends; the start is 2024-05-20 in both cases. June has 30 days, and the year
  // 3024 makes the range a thousand years long.
  const std::pair<const char*, String> ranges[] = {
      {"2024-06-31", "错误:日期范围的截止日期“2024-06-31”不是有效的日期，不能按日期分组。"},
      {"3024-06-10",
       "错误:日期范围“2024-05-20 ~ 3024-06-10”超过了100年，日期分组只能用于100年以内的日期范围，请检查数据中的日期是否有误。"},
  };
  for (const auto& [end, box] : ranges)
    for (bool replay : {false, true}) {
      // Without a section in the set beforehand, the count of 0 below would not show that the
      // refusal emptied it.
      sections->Add("旧", "2000-01-01", "2000-01-01");
      TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
      form->dbHelper = exist->GetFDateDBHelper();
      form->IsDoingFav = replay;
      Integer index = 2;
      EXPECT_FALSE(form->ShowDateGroupSelector(clSkyBlue, "2024-05-20", end, sections.get(), index)) << end;
      EXPECT_EQ(Boxes(), (std::vector<String>{box}));
      EXPECT_EQ(sections->Count(), 0);
      EXPECT_FALSE(form->Visible());
    }
}

// The weeks over the calendar's last days: the last week ends on its last
// day, 9999-12-31, and a replay of the week group takes both weeks.
TEST_F(DateFavDialogs, TheWeekGroupOverTheCalendarsLastDaysHasItsWeeks) {
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
  form->dbHelper = exist->GetFDateDBHelper();
  form->IsDoingFav = true;
  Integer index = 1;
  EXPECT_TRUE(form->ShowDateGroupSelector(clSkyBlue, "9999-12-22", "9999-12-31", sections.get(), index));
  EXPECT_EQ(Boxes(), std::vector<String>{});
  ASSERT_EQ(sections->Count(), 2);
  // 27 December 9999 is a Monday. A full week from there would end on 2 January 10000, past the
  // calendar's last day, so the section is cut at Friday the 31st.
  EXPECT_EQ(sections->SectionStartDate(1), "9999-12-27");
  EXPECT_EQ(sections->SectionEndDate(1), "9999-12-31");
  EXPECT_EQ(sections->CaptionOf("9999-12-31"), "第2周");
}

TEST_F(DateFavDialogs, TheFavouritesDialogChoosesDeletesAndLeaves) {
  TMessageBoxAnswers answers({});
  TFavoriteStockHandler* handler = exist->GetFavoriteStockHandler1();
  ASSERT_NE(handler, nullptr);
  TModuleFavorites favs;
  favs.SetModuleNo(1);
  auto clickLine = [](TCustomForm* form, Integer i) {
    auto* f = static_cast<TfrmFavSelector*>(form);
    TRect r = f->lstFavorites->ItemRect(i);
    ClickOn(f, f->lstFavorites, r.Left + 4, r.Top + 2);
  };
  {
    TModalDriver driver;
    driver.Expect("TfrmFavSelector", {TDriverStep::Inspect([&](TCustomForm* f) { clickLine(f, 1); }),
                                      TDriverStep::Click("btnSelect")});
    // The second line gives 2, and the double click on the first line below gives 1. The value is
    // not the line's index, and -1 is left to mean that nothing was chosen.
    EXPECT_EQ(ShowFavSelector(&favs, handler, TNotifyEvent()), 2);
  }
  {
    TModalDriver driver;
    driver.Expect("TfrmFavSelector", {TDriverStep::Inspect([&](TCustomForm* f) {
                    auto* form = static_cast<TfrmFavSelector*>(f);
                    TRect r = form->lstFavorites->ItemRect(0);
                    TPoint p = f->ScreenToClient(form->lstFavorites->ClientToScreen(TPoint{r.Left + 4, r.Top + 2}));
                    f->PerformInput(TDriverStep::DoubleClick(p.X, p.Y).Action);
                  })});
    EXPECT_EQ(ShowFavSelector(&favs, handler, TNotifyEvent()), 1);
  }
  {
    TModalDriver driver;
    // Deleting the selected line leaves one line and no selection, so Select and Delete both
    // answer with the hint and the dialog stays open. Those two boxes are read inside the script.
    // The queued btnSelect adds a third, which is checked after the dialog has closed through
    // RKBitbtn1.
    driver.Expect("TfrmFavSelector", {TDriverStep::Inspect([&](TCustomForm* f) {
                                        auto* form = static_cast<TfrmFavSelector*>(f);
                                        clickLine(f, 0);
                                        ClickName(f, "btnDelete");
                                        EXPECT_EQ(form->lstFavorites->Count(), 1);
                                        ClickName(f, "btnSelect");
                                        ClickName(f, "btnDelete");
                                        EXPECT_EQ(Boxes(), std::vector<String>(2, "提示:请先选择收藏项。"));
                                      }),
                                      TDriverStep::Click("btnSelect"), TDriverStep::Click("RKBitbtn1")});
    EXPECT_EQ(ShowFavSelector(&favs, handler, TNotifyEvent()), -1);
  }
  EXPECT_EQ(Scalar("select count(*) from Favorite"), 1);
  EXPECT_EQ(Boxes(), std::vector<String>{"提示:请先选择收藏项。"});
  // Without a handler the call returns -1 at once; no driver is waiting here to close a dialog.
  EXPECT_EQ(ShowFavSelector(&favs, nullptr, TNotifyEvent()), -1);

  // A name the module pair has already is refused with code 1.
  TOneFavorite* kept = favs.Favorite(0);
  // The favourite left after the deletion is already in the table, so saving it again meets its
  // own name.
  EXPECT_FALSE(handler->SaveOneFavoriteToDB(kept));
  TOwned<TOneFavorite> other = MakeOwned<TOneFavorite>();
  other->SetName(kept->Name());
  // The same name is accepted under another module number, which brings the table back to two
  // rows.
  other->SetModuleNo(2);
  EXPECT_TRUE(handler->SaveOneFavoriteToDB(other.get()));
  EXPECT_EQ(Scalar("select count(*) from Favorite"), 2);
}
