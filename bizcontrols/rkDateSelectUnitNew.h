// rkDateSelectUnitNew: the date-group dialog TfrmDateSelector. It lists the
// three built-in groups (by month, week, day over the caller's range) and
// the user's groups from the host's storage object, lets the user type and
// store groups of named sections (dates through a picker laid over the
// grid's date cells), and on OK fills the caller's section set with the
// sections of the shown group that touch the range.
//
// Days enter the stored text and the section set as "yyyy-mm-dd" of the
// date they parse to, so that the set's byte-order look-up holds. A
// section name may not hold a comma: the stored text has no quoting.
// A save that the host refuses by an exception changes nothing in the
// dialog (a renamed line gets its old name back).
#pragma once

#include <vector>

#include "platform/ui/Forms.h"

class TDateSectionData;
class TRKDateSubsecDBHelper;
class TGroupBox;
class TListBox;
class TRKBitbtn;
class TStringGrid;
class TRKDatePicker;
class TDateTimePicker;
class TLabel;
class TStringList;

// The range of a dialog: both ends as whole days. An empty end takes the
// other end; two empty ends are today. A text that is no day, and a range
// longer than the built-in groups are made for (a hundred years), are
// refused: the answer is the message that says so (empty when the range
// stands), and both ends are then today.
String DateGroupRange(const String& AStartDate, const String& AEndDate, Double& AStart, Double& AEnd);
// The sections texts of the built-in groups over a range; each has at
// least one section, and is made in time linear in its sections.
String DateGroupMonthText(Double AStart, Double AEnd);
String DateGroupWeekText(Double AStart, Double AEnd);
String DateGroupDayText(Double AStart, Double AEnd);

class TfrmDateSelector : public TForm {
 public:
  explicit TfrmDateSelector(TComponent* AOwner);
  ~TfrmDateSelector() override;

  bool ShowDateGroupSelector(TColor AColor, const String& AStartDate, const String& AEndDate,
                             TDateSectionData* ADateSectionData, Integer& AIndex);

  // Everything the method does before the dialog is shown: the colour, the
  // range, the grid's titles and the group list (for pictures of the
  // dialog). A range whose start or end is no day is refused with an error
  // box (False) and nothing is prepared.
  bool PrepareDialog(TColor AColor, const String& AStartDate, const String& AEndDate,
                     TDateSectionData* ADateSectionData);

  TNotifyEvent OnRKShow() const { return FONRKShow; }
  void SetOnRKShow(const TNotifyEvent& v) { FONRKShow = v; }
  bool IsInNew() const { return FisInNew; }

  TGroupBox* GroupBox1 = nullptr;
  TListBox* listGroupName = nullptr;
  TRKBitbtn* btnAdd = nullptr;
  TRKBitbtn* btnChange = nullptr;
  TRKBitbtn* btnDel = nullptr;
  TGroupBox* groupDetail = nullptr;
  TStringGrid* grid = nullptr;
  TRKBitbtn* btnSave = nullptr;
  TRKDatePicker* datePicker = nullptr;
  TDateTimePicker* dtpPicker3 = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TLabel* lbStartEnd = nullptr;
  TRKBitbtn* btnOK = nullptr;
  TRKBitbtn* btnCancel = nullptr;

  bool IsDoingFav = false;
  TRKDateSubsecDBHelper* dbHelper = nullptr;

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void loadData();
  void ShowGroup(Integer AIndex);
  bool IsUserGroup() const;
  void HidePicker();
  // Checks and stores the shown user group; False after a refusal.
  bool SaveGroup();
  bool ConfirmGroup();
  void AddGroupLine(const String& ACaption, const String& AText, Integer AKey);

  void listGroupNameClick(TObject* Sender);
  void btnAddClick(TObject* Sender);
  void btnChangeClick(TObject* Sender);
  void btnDelClick(TObject* Sender);
  void btnSaveClick(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void gridSelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
  void gridKeyPress(TObject* Sender, char& Key);
  void gridTopLeftChanged(TObject* Sender);
  void datePickerCloseUp(TObject* Sender);

  String FStartDate;
  String FEndDate;
  TStringList* FList = nullptr;  // one call of ShowDateGroupSelector
  std::vector<Integer> FKeys;    // parallel to FList
  TDateSectionData* FDateSection = nullptr;
  bool FisInNew = false;
  TNotifyEvent FONRKShow;
  bool FPickerClosing = false;
};

void rkDateSelectUnitNewInitialize();
