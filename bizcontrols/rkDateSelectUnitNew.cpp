/*
 * Lets the user pick or edit a grouping of a date range and hands the chosen sections to the
 * caller's TDateSectionData. PrepareDialog checks the range, loadData lists three computed groups
 * followed by the host's stored ones, and ShowGroup spreads the selected group's comma-separated
 * text over the grid. From there the grid is the working copy: SaveGroup turns it back into text
 * for the host, while ConfirmGroup reads it straight into the caller's sections. FisInNew marks an
 * added group that is not stored yet and holds the selection on it until it is saved or deleted. A
 * replay (IsDoingFav) takes the same path without showing the window.
 */
#include "bizcontrols/rkDateSelectUnitNew.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Keys of the lines that have no stored record; a stored group carries its nRec instead. SaveData
// passes DateKeyNew to the host as the record number of a group that was just added.
constexpr Integer DateKeyMonth = -33, DateKeyWeek = -32, DateKeyDay = -31, DateKeyNew = -1;

// The longest range the built-in groups are made for: a hundred years
// (36,525 days at most). A range of centuries is a mistyped year in the
// caller's data; its day group alone would be hundreds of thousands of
// sections, and each section a column of a distribution table.
constexpr Integer DateGroupMaxYears = 100;
// This is the limit that is compared; DateGroupMaxYears only appears in the message, so the two
// must be changed together.
constexpr Double DateGroupMaxDays = 36525;

// ARow is the grid row. Row 0 holds the headings, so the number shown is also the position among
// the data rows, counted from 1.
String DateRowMsg(Integer ARow, const char* AText) { return "第" + IntToStr(ARow) + AText; }

void DateError(const String& AText) { SelfMessage(AText, "错误", TMsgStype::sError); }

void DateNewNotSaved() { SelfMessage("刚才新增的分组没有保存，请先保存。", "系统提示", TMsgStype::sInfo); }

// Appends in place: a group of every day over decades has tens of
// thousands of sections, and a copy of the whole text for each would cost
// the square of its length.
void DateJoin(String& AText, const String& AItem) {
  // Sections and the fields inside them share this one separator: two sections read
  // "a,first,last,b,first,last", and ShowGroup tells them apart only by counting in threes. That
  // is why SaveGroup refuses a name with a comma.
  if (!AText.empty()) AText += ',';
  AText += AItem;
}

// The size suits a button standing alone; Build narrows the three under the group list to 51, so
// that they end at 59, 114 and 169 within the box's width of 177.
TRKBitbtn* DateButton(TReader& AReader, const char* AName, TWinControl* AParent, Integer ALeft, Integer ATop,
                      const char* ACaption) {
  auto* b = AReader.Read<TRKBitbtn>(AName);
  b->SetParent(AParent);
  b->SetBounds(ALeft, ATop, 75, 25);
  b->SetCaption(ACaption);
  return b;
}

}  // namespace

// Answers the refusal as a message, or an empty text when the range is accepted. AStart and AEnd
// are set to today first and keep that value on a refusal, so they are never left unset. The ends
// are not swapped when they come in reverse; only their distance is checked.
String DateGroupRange(const String& AStartDate, const String& AEndDate, Double& AStart, Double& AEnd) {
  AStart = AEnd = std::floor(Date());
  if (AStartDate.empty() && AEndDate.empty()) return String();
  // A missing end is the other end.
  const String& first = AStartDate.empty() ? AEndDate : AStartDate;
  // With one end missing both references name the same text, which makes a range of one day.
  const String& last = AEndDate.empty() ? AStartDate : AEndDate;
  Double s = 0, e = 0;
  // A text that is no day is refused rather than read as today: today in
  // place of a mistyped year widens the range by years.
  if (!TryDayText(first, s))
    return "日期范围的" + String(AStartDate.empty() ? "截止" : "开始") + "日期“" + first + "”不是有效的日期，不能按日期分组。";
  if (!TryDayText(last, e)) return "日期范围的截止日期“" + last + "”不是有效的日期，不能按日期分组。";
  // The limit itself still passes: 2000-01-01 to 2100-01-01 is exactly 36525 days, one day more is
  // refused.
  if (std::fabs(e - s) > DateGroupMaxDays)
    return "日期范围“" + first + " ~ " + last + "”超过了" + IntToStr(DateGroupMaxYears) + "年，日期分组只能用于" +
           IntToStr(DateGroupMaxYears) + "年以内的日期范围，请检查数据中的日期是否有误。";
  AStart = s;
  AEnd = e;
  return String();
}

// Months are given whole, not cut to the range: 2024-01-15 to 2024-02-03 yields 2024-01-01 to
// 2024-01-31 and 2024-02-01 to 2024-02-29. The end is tested after a month is written, so there is
// at least one section.
String DateGroupMonthText(Double AStart, Double AEnd) {
  String text;
  Word y = 0, m = 0, d = 0;
  DecodeDate(AStart, y, m, d);
  for (;;) {
    Double first = EncodeDate(y, m, 1);
    Double last = first + DaysOfMonth(y, m) - 1;
    DateJoin(text, IntToStr(y) + "年" + IntToStr(m) + "月," + DayText(first) + "," + DayText(last));
    if (!(AEnd > last)) break;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  return text;
}

String DateGroupWeekText(Double AStart, Double AEnd) {
  String text;
  // The calendar ends on Friday 9999-12-31: the week that would run past
  // it ends on that day (no day of the range lies beyond it). The calendar
  // begins on Monday 0001-01-01, so no first week begins before it.
  const Double lastDay = EncodeDate(9999, 12, 31);
  // This needs a day number that counts from Monday as 0: Wednesday 2024-01-03 has 2 and leads
  // back to 2024-01-01. Any other numbering would shift every week of the group.
  Double monday = AStart - rkbasicfun::DayOfWeek(AStart);
  for (Integer n = 1;; ++n, monday += 7) {
    const Double sunday = monday + 6;
    DateJoin(text, "第" + IntToStr(n) + "周," + DayText(monday) + "," + DayText(std::min(sunday, lastDay)));
    // Tested against the uncut Sunday; the range cannot reach beyond the calendar's last day, so
    // the shortened week is also the last one.
    if (!(AEnd > sunday)) break;
  }
  return text;
}

String DateGroupDayText(Double AStart, Double AEnd) {
  String text;
  for (Integer n = 1;; ++n) {
    // Computed from AStart each time, so section n is always day n of the range: from 2024-01-01
    // the third section is 2024-01-03, with the same first and last day.
    Double day = AStart + n - 1;
    DateJoin(text, "第" + IntToStr(n) + "天," + DayText(day) + "," + DayText(day));
    if (!(AEnd >= day + 1)) break;
  }
  return text;
}

// ---- TfrmDateSelector -----------------------------------------------------

TfrmDateSelector::TfrmDateSelector(TComponent* AOwner) : TForm(AOwner) {}

// FList normally lives for one run of the dialog; this frees one left by a run that ended early
// through an exception or by PrepareDialog called alone.
TfrmDateSelector::~TfrmDateSelector() { FreeAndNil(FList); }

// Works on ARoot through f, which must be a TfrmDateSelector because the cast is unchecked. The
// handlers are bound to f as well.
void TfrmDateSelector::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfrmDateSelector*>(ARoot);
  f->SetCaption("日期分组选择");
  f->SetBounds(0, 0, 548, 490);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);

  f->GroupBox1 = AReader.Read<TGroupBox>("GroupBox1");
  f->GroupBox1->SetParent(f);
  f->GroupBox1->SetBounds(8, 4, 177, 409);
  f->GroupBox1->SetCaption("日期分组类型");
  f->listGroupName = AReader.Read<TListBox>("listGroupName");
  f->listGroupName->SetParent(f->GroupBox1);
  f->listGroupName->SetBounds(8, 18, 161, 345);
  f->listGroupName->OnClick = TNotifyEvent(f, &TfrmDateSelector::listGroupNameClick);
  f->btnAdd = DateButton(AReader, "btnAdd", f->GroupBox1, 8, 372, "添加(&A)");
  f->btnAdd->SetWidth(51);
  f->btnAdd->OnClick = TNotifyEvent(f, &TfrmDateSelector::btnAddClick);
  f->btnChange = DateButton(AReader, "btnChange", f->GroupBox1, 63, 372, "改名(&G)");
  f->btnChange->SetWidth(51);
  f->btnChange->OnClick = TNotifyEvent(f, &TfrmDateSelector::btnChangeClick);
  f->btnDel = DateButton(AReader, "btnDel", f->GroupBox1, 118, 372, "删除(&D)");
  f->btnDel->SetWidth(51);
  f->btnDel->OnClick = TNotifyEvent(f, &TfrmDateSelector::btnDelClick);

  f->groupDetail = AReader.Read<TGroupBox>("groupDetail");
  f->groupDetail->SetParent(f);
  f->groupDetail->SetBounds(192, 4, 340, 409);
  f->groupDetail->SetCaption("分组详情");
  f->grid = AReader.Read<TStringGrid>("grid");
  f->grid->SetParent(f->groupDetail);
  f->grid->SetBounds(8, 18, 324, 345);
  f->grid->SetColCount(3);
  f->grid->SetFixedCols(0);
  f->grid->SetDefaultRowHeight(18);
  f->grid->SetColWidths(0, 69);
  f->grid->SetColWidths(1, 93);
  f->grid->SetColWidths(2, 92);
  f->grid->SetScrollBars(TScrollStyle::ssVertical);
  f->grid->SetEditing(true);
  f->grid->OnSelectCell = TSelectCellEvent(f, &TfrmDateSelector::gridSelectCell);
  f->grid->OnKeyPress = TKeyPressEvent(f, &TfrmDateSelector::gridKeyPress);
  f->grid->OnTopLeftChanged = TNotifyEvent(f, &TfrmDateSelector::gridTopLeftChanged);
  f->btnSave = DateButton(AReader, "btnSave", f->groupDetail, 257, 372, "保存(&S)");
  f->btnSave->OnClick = TNotifyEvent(f, &TfrmDateSelector::btnSaveClick);

  f->datePicker = AReader.Read<TRKDatePicker>("datePicker");
  // The picker shares its parent with the grid, so gridSelectCell can place it over a cell by
  // adding the cell's rectangle to the grid's own position.
  f->datePicker->SetParent(f->groupDetail);
  f->datePicker->SetBounds(80, 100, 93, 18);
  f->datePicker->SetAllowBlank(false);
  f->datePicker->SetDateFormat(TDTDateFormat::dfShort);
  f->datePicker->SetDPEnabled(true);
  f->datePicker->SetVisible(false);
  f->datePicker->Picker()->OnCloseUp = TNotifyEvent(f, &TfrmDateSelector::datePickerCloseUp);
  // Closing the calendar and leaving the control both store the date; whichever comes second finds
  // the picker hidden and does nothing.
  f->datePicker->OnExit = TNotifyEvent(f, &TfrmDateSelector::datePickerCloseUp);
  f->dtpPicker3 = AReader.Read<TDateTimePicker>("dtpPicker3");
  f->dtpPicker3->SetParent(f->groupDetail);
  f->dtpPicker3->SetBounds(80, 130, 93, 18);
  f->dtpPicker3->SetVisible(false);
  f->dtpPicker3->OnCloseUp = TNotifyEvent(f, &TfrmDateSelector::datePickerCloseUp);

  f->GroupBox3 = AReader.Read<TGroupBox>("GroupBox3");
  f->GroupBox3->SetParent(f);
  f->GroupBox3->SetBounds(8, 416, 524, 41);
  f->lbStartEnd = AReader.Read<TLabel>("lbStartEnd");
  f->lbStartEnd->SetParent(f->GroupBox3);
  f->lbStartEnd->SetBounds(10, 17, 250, 13);
  f->btnOK = DateButton(AReader, "btnOK", f->GroupBox3, 357, 11, "确定(&O)");
  f->btnOK->OnClick = TNotifyEvent(f, &TfrmDateSelector::btnOKClick);
  f->btnCancel = DateButton(AReader, "btnCancel", f->GroupBox3, 441, 11, "取消(&C)");
  // Cancel closes the dialog through its modal result alone, whereas OK has none here: btnOKClick
  // sets it only once ConfirmGroup has accepted the rows.
  f->btnCancel->SetModalResult(mrCancel);
  f->btnCancel->SetCancel(true);
}

// The range is checked before anything is changed, so a refusal leaves the dialog's earlier state
// alone. ADateSectionData is kept as a pointer and filled later by ConfirmGroup, so it must
// outlive the run; it may be null.
bool TfrmDateSelector::PrepareDialog(TColor AColor, const String& AStartDate, const String& AEndDate,
                                     TDateSectionData* ADateSectionData) {
  Double s = 0, e = 0;
  const String refused = DateGroupRange(AStartDate, AEndDate, s, e);
  if (!refused.empty()) {
    DateError(refused);
    return false;
  }
  FisInNew = false;
  grid->SetFixedColor(AColor);
  FStartDate = DateToString(s);
  FEndDate = DateToString(e);
  lbStartEnd->SetCaption("日期范围：" + AStartDate + " ~ " + AEndDate);
  grid->Rows(0)->Clear();
  grid->SetCells(0, 0, "名称");
  grid->SetCells(1, 0, "起始日期");
  grid->SetCells(2, 0, "截止日期");
  FreeAndNil(FList);
  // The list must exist before loadData runs, which returns at once without one.
  FList = Create<TStringList>();
  FKeys.clear();
  FDateSection = ADateSectionData;
  loadData();
  return true;
}

// AIndex is an input in a replay, naming the group to apply, and an output in the dialog, where it
// changes only on OK.
bool TfrmDateSelector::ShowDateGroupSelector(TColor AColor, const String& AStartDate, const String& AEndDate,
                                             TDateSectionData* ADateSectionData, Integer& AIndex) {
  if (!PrepareDialog(AColor, AStartDate, AEndDate, ADateSectionData)) {
    // No sections over a range that was refused.
    if (ADateSectionData) ADateSectionData->Clear();
    return false;
  }
  bool result = false;
  if (IsDoingFav) {
    // A replayed group that no longer exists gives no sections.
    if (AIndex >= 0 && AIndex < listGroupName->Count()) {
      listGroupName->SetItemIndex(AIndex);
      ShowGroup(AIndex);
      btnOKClick(this);
    } else if (FDateSection) {
      FDateSection->Clear();
    }
    result = true;
  } else {
    if (FONRKShow) FONRKShow(this);
    if (ShowModal() == mrOk) {
      AIndex = listGroupName->ItemIndex();
      result = true;
    }
  }
  FreeAndNil(FList);
  return result;
}

// The list box, FList and FKeys are parallel: one index means the same group in all three. Lines
// must therefore be added here and the list box must keep the order of insertion.
void TfrmDateSelector::AddGroupLine(const String& ACaption, const String& AText, Integer AKey) {
  listGroupName->Items()->Add(ACaption);
  FList->Add(AText);
  FKeys.push_back(AKey);
}

void TfrmDateSelector::loadData() {
  if (!dbHelper || !FList) return;
  // The host loads before the lists are emptied, so an exception from it leaves the shown groups
  // as they were.
  dbHelper->LoadData();
  listGroupName->Clear();
  FList->Clear();
  FKeys.clear();
  Double s = 0, e = 0;
  // The answer can be ignored, because both texts were written by PrepareDialog from a range it
  // had accepted.
  DateGroupRange(FStartDate, FEndDate, s, e);
  // The three computed groups must stay at indexes 0 to 2: every test for a user's group in this
  // dialog is "index greater than 2".
  AddGroupLine("按月", DateGroupMonthText(s, e), DateKeyMonth);
  AddGroupLine("按周", DateGroupWeekText(s, e), DateKeyWeek);
  AddGroupLine("按日", DateGroupDayText(s, e), DateKeyDay);
  TClientDataSet* ds = dbHelper->FData;
  // Without an open data set holding all three fields only the computed groups are listed. Reading
  // starts at the current record, so the host's handler has to leave the cursor on the first one.
  if (ds->Active() && ds->FindField("caption") && ds->FindField("nRec") && ds->FindField("subsection"))
    for (; !ds->Eof(); ds->Next())
      AddGroupLine(ds->FieldByName("caption")->AsString(), ds->FieldByName("subsection")->AsString(),
                   ds->FieldByName("nRec")->AsInteger());
  listGroupName->SetItemIndex(0);
  ShowGroup(0);
}

bool TfrmDateSelector::IsUserGroup() const { return listGroupName->ItemIndex() > 2; }

void TfrmDateSelector::HidePicker() { datePicker->SetVisible(false); }

void TfrmDateSelector::ShowGroup(Integer AIndex) {
  bool user = AIndex > 2;
  btnChange->SetEnabled(user);
  btnDel->SetEnabled(user);
  btnSave->SetEnabled(user);
  for (Integer r = 1; r < grid->RowCount(); ++r)
    if (grid->ExistingRow(r)) grid->Rows(r)->Clear();
  grid->SetFixedRows(1);
  TOwned<TChaiStrings> items = MakeOwned<TChaiStrings>();
  if (AIndex >= 0 && AIndex < FList->Count()) items->SetChaiStrings(FList->Get(AIndex));
  Integer n = items->Count();
  grid->SetRowCount(std::max<Integer>(5, n / 3 + 1));
  for (Integer k = 0; k < n; ++k) grid->SetCells(k % 3, 1 + k / 3, items->Strings(k));
  // Rounds up to whole rows and adds the heading, plus one empty row for input in a user's group:
  // six items give 2 + 1 + 1 = 4 rows there and 3 in a computed group.
  grid->SetRowCount((n + 2) / 3 + 1 + (user ? 1 : 0));
  HidePicker();
}

void TfrmDateSelector::listGroupNameClick(TObject*) {
  if (FisInNew) {
    // AddGroupLine appended the unsaved group, so it is the last line; the selection goes back
    // there and the grid keeps its input.
    listGroupName->SetItemIndex(listGroupName->Count() - 1);
    DateNewNotSaved();
    return;
  }
  ShowGroup(listGroupName->ItemIndex());
}

void TfrmDateSelector::btnAddClick(TObject*) {
  if (FisInNew) return DateNewNotSaved();
  String name;
  if (!GetInputStr(" 日期分组名称", "名称", name, 50, true, false)) return;
  AddGroupLine(name, String(), DateKeyNew);
  listGroupName->SetItemIndex(listGroupName->Count() - 1);
  ShowGroup(listGroupName->ItemIndex());
  HidePicker();
  // Set only once the line is in place, so a cancelled name leaves no trace. From here on list
  // clicks, adding and renaming are turned away until SaveGroup or btnDelClick resets the flag.
  FisInNew = true;
}

void TfrmDateSelector::btnChangeClick(TObject*) {
  if (FisInNew) return DateNewNotSaved();
  Integer i = listGroupName->ItemIndex();
  if (i <= 2) return;
  String name;
  if (!GetInputStr(" 日期分组名称", "名称", name, 50, true, false)) return;
  const String old = listGroupName->Items()->Get(i);
  // The new name goes into the list first because SaveGroup takes the caption from there; a
  // refusal or an exception puts the old one back. SaveGroup also reads the grid, so renaming
  // stores edited rows too.
  listGroupName->Items()->Put(i, name);
  bool saved = false;
  try {
    saved = SaveGroup();
  } catch (...) {
    listGroupName->Items()->Put(i, old);
    throw;
  }
  if (!saved) listGroupName->Items()->Put(i, old);
}

void TfrmDateSelector::btnDelClick(TObject*) {
  if (FisInNew) {
    // An unsaved group has no record at the host, so reloading the lists is enough to drop it.
    FisInNew = false;
    loadData();
    return;
  }
  Integer i = listGroupName->ItemIndex();
  if (i < 0) return DateError("请先选择要删除的日期分组");
  if (i <= 2 || !dbHelper) return;
  dbHelper->DeleteOneRow(FKeys[size_t(i)]);
  loadData();
  HidePicker();
}

void TfrmDateSelector::btnSaveClick(TObject*) { SaveGroup(); }

// Answers False when nothing was stored. Rows lacking a name or a date are skipped, the others
// must ascend without overlap, and each is compared with the last complete row before it. Dates
// are stored in DayText's form, however they were typed.
bool TfrmDateSelector::SaveGroup() {
  HidePicker();
  Integer index = listGroupName->ItemIndex();
  if (index <= 2 || !FList) return false;
  String text;
  bool havePrev = false;
  Double prevFirst = 0, prevLast = 0;
  for (Integer r = 1; r < grid->RowCount(); ++r) {
    const String name = grid->Cells(0, r), firstText = grid->Cells(1, r), lastText = grid->Cells(2, r);
    if (name.empty() || firstText.empty() || lastText.empty()) continue;
    if (name.find(',') != String::npos) {
      DateError(DateRowMsg(r, "行的名称不能包含逗号。"));
      return false;
    }
    Double first = 0, last = 0;
    if (!TryDayText(firstText, first)) {
      DateError(DateRowMsg(r, "行的开始日期数据无效。"));
      return false;
    }
    // After a row of 01-10 to 01-20, a start of 01-05 is reported as earlier than the row above,
    // 01-15 or 01-20 as an overlap, and 01-21 is accepted.
    if (havePrev && prevLast >= first) {
      DateError(DateRowMsg(r, prevFirst > first ? "行的日期比上一行的日期更小，请修改。" : "行的日期与上一行有重合部分。"));
      return false;
    }
    if (!TryDayText(lastText, last)) {
      DateError(DateRowMsg(r, "行的截止日期数据无效。"));
      return false;
    }
    if (first > last) {
      DateError(DateRowMsg(r, "行的开始日期大于了截止日期。"));
      return false;
    }
    if (Length(name) > 30) {
      DateError(DateRowMsg(r, "行的名称长度超过30个字符。"));
      return false;
    }
    DateJoin(text, name + "," + DayText(first) + "," + DayText(last));
    havePrev = true;
    prevFirst = first;
    prevLast = last;
  }
  // A host that raises keeps the dialog as it was.
  if (dbHelper) dbHelper->SaveData(FKeys[size_t(index)], listGroupName->Items()->Get(index), text);
  FisInNew = false;
  loadData();
  // loadData has selected the first group; the saved one is found again by position, which relies
  // on the host returning its groups in the same order, a new one last.
  if (index < listGroupName->Count()) {
    listGroupName->SetItemIndex(index);
    ShowGroup(index);
  }
  return true;
}

// Takes the rows as they stand in the grid, stored or not, so edits count for this run without
// being saved.
bool TfrmDateSelector::ConfirmGroup() {
  HidePicker();
  if (FDateSection) FDateSection->Clear();
  Double s = 0, e = 0;
  DateGroupRange(FStartDate, FEndDate, s, e);
  const Integer last = grid->RowCount() - 1;
  // The first pair of rows i < j named alike, in row order: the smallest
  // first row of a name that comes again, with that name's second row.
  // One pass over the rows; a built-in group over years has thousands.
  {
    std::unordered_map<String, std::pair<Integer, Integer>> rowsOf;  // first and second row of a name
    Integer dupFirst = 0, dupSecond = 0;
    for (Integer r = 1; r <= last; ++r) {
      String name = grid->Cells(0, r);
      if (name.empty()) continue;
      // try_emplace moves the name only when it inserts. For a name already known, at points to
      // its entry and the row becomes its second one; further repeats are passed over.
      auto [at, fresh] = rowsOf.try_emplace(std::move(name), r, 0);
      if (fresh || at->second.second != 0) continue;
      at->second.second = r;
      // With the names A, B, B, A the pair 2 and 3 is found first, then replaced by 1 and 4,
      // because A's first row is smaller.
      if (dupFirst == 0 || at->second.first < dupFirst) {
        dupFirst = at->second.first;
        dupSecond = r;
      }
    }
    if (dupFirst != 0) {
      DateError("第" + IntToStr(dupFirst) + "行和第" + IntToStr(dupSecond) + "行的名称重复。");
      return false;
    }
  }
  bool any = false;
  for (Integer r = 1; r <= last; ++r) {
    const String name = grid->Cells(0, r), firstText = grid->Cells(1, r), lastText = grid->Cells(2, r);
    if (name.empty() || firstText.empty() || lastText.empty()) continue;
    Double first = 0, lastDay = 0;
    if (!TryDayText(firstText, first)) {
      DateError(DateRowMsg(r, "行的开始日期数据无效。"));
      return false;
    }
    if (!TryDayText(lastText, lastDay)) {
      DateError(DateRowMsg(r, "行的截止日期数据无效。"));
      return false;
    }
    if (Length(name) > 30) {
      DateError(DateRowMsg(r, "行的名称长度超过30个字符。"));
      return false;
    }
    any = true;
    // A section counts when it starts in the range, ends in it or covers it. For 01-10 to 01-20,
    // 01-05 to 01-12 and 01-01 to 01-31 are added, uncut, and 01-21 to 01-31 is left out. Such a
    // row outside the range still sets any.
    bool touches = (first >= s && first <= e) || (lastDay >= s && lastDay <= e) || (first <= s && lastDay >= e);
    if (touches && FDateSection) FDateSection->Add(name, DayText(first), DayText(lastDay));
  }
  if (!any) {
    SelfMessage("请至少为一行记录设置有效的分段名称", "提示", TMsgStype::sInfo);
    return false;
  }
  return true;
}

void TfrmDateSelector::btnOKClick(TObject*) {
  // In a replay no window is open, so filling the sections is the whole effect.
  if (ConfirmGroup() && !IsDoingFav) SetModalResult(mrOk);
}

void TfrmDateSelector::gridSelectCell(TObject*, Integer ACol, Integer ARow, bool&) {
  // Names are typed into the cell; dates come from the picker laid over it, and only in a user's
  // group.
  grid->SetEditing(ACol == 0);
  if (ACol == 0 || !IsUserGroup()) {
    HidePicker();
    return;
  }
  Double s = 0, e = 0;
  DateGroupRange(FStartDate, FEndDate, s, e);
  const String cell = grid->Cells(ACol, ARow);
  // The 0.99 keeps the range's last day selectable when the picker's value carries a time of day.
  Double d = s, lo = s, hi = e + 0.99;
  if (!cell.empty()) {
    if (!TryDayText(cell, d)) {
      d = s;
      grid->SetCells(ACol, ARow, FStartDate);
    }
    // A date already in the cell may lie outside the range; the limits are widened to it, so that
    // opening the picker does not alter it.
    lo = std::min(d, s);
    hi = std::max(d, e + 0.99);
  }
  TRect r = grid->CellRect(ACol, ARow);
  datePicker->SetBounds(grid->Left() + r.Left, grid->Top() + r.Top, r.Right - r.Left, r.Bottom - r.Top);
  // The limits still belong to the cell edited before, so they are opened wide before the date is
  // set and narrowed only afterwards.
  datePicker->SetMinDate(0);
  datePicker->SetMaxDate(2958465);
  datePicker->SetDate(d);
  datePicker->SetMinDate(lo);
  datePicker->SetMaxDate(hi);
  datePicker->SetVisible(true);
  datePicker->BringToFront();
}

void TfrmDateSelector::datePickerCloseUp(TObject*) {
  // Hiding the picker can make it lose the focus and call this again through OnExit; the flag
  // stops that inner call.
  if (FPickerClosing || !datePicker->Visible()) return;
  FPickerClosing = true;
  const Integer col = grid->Col(), row = grid->Row();
  const Double d = std::floor(datePicker->GetDate());
  if (col >= 0 && row >= 1) grid->SetCells(col, row, DayText(d));
  HidePicker();
  // Choosing a date in the last row adds an empty one, which keeps a row free for input and makes
  // row + 1 exist for the lines below.
  if (row == grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
  if (col == 2) {
    // When the next row has a name, its start follows this end: 2024-01-31 puts 2024-02-01 there,
    // replacing what it held, unless that day is past the picker's limit.
    if (!grid->Cells(0, row + 1).empty() && d + 1 <= datePicker->MaxDate())
      grid->SetCells(1, row + 1, DayText(d + 1));
  } else if (col == 1) {
    if (grid->Cells(2, row).empty()) grid->SetCells(2, row, FEndDate);
  }
  FPickerClosing = false;
}

void TfrmDateSelector::gridKeyPress(TObject*, char& Key) {
  if (grid->Col() == 0) return;
  // A zero key is swallowed. Date columns let only digits through, and only in a user's group; the
  // name column takes every key.
  if (!(Key >= '0' && Key <= '9' && IsUserGroup())) Key = 0;
}

// The picker sits at fixed pixels and would not follow its cell when the grid scrolls.
void TfrmDateSelector::gridTopLeftChanged(TObject*) { HidePicker(); }

// Links the class to Build, which creates the controls that PrepareDialog and the handlers use
// without checking for null; it has to run before the form is made.
void rkDateSelectUnitNewInitialize() {
  RegisterMetaClass<TfrmDateSelector, TForm>("TfrmDateSelector");
  RegisterFormBuilder(ClassOf<TfrmDateSelector>(), &TfrmDateSelector::Build);
}
