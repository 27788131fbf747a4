/*
 * Builds a panel for picking base-data rows: a search row on top, a grid in the middle and seven
 * command buttons below. Rows are supplied by the owner's OnSeleBasicLoadData handler, which
 * DoLoadData calls after storing the mode and the parent id on view. Buttons reach the commands
 * through RunCommand, while Enter and double-click in the grid go through ChooseFromGrid. A
 * successful choice fills FReturnArray and FReturnCount and then raises OnUserSelectOver. With
 * opRemember set, the last parent id and typeid per kind outlive the panel, so a later panel of
 * the same kind can reopen at that place.
 */
#include "bizgrid/rkTSele.h"

#include <algorithm>

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The memory of the last parent id and typeid per kind; made on first use
// and released at finalisation.
struct TSeleMemory {
  // Both arrays are indexed through KindIndex. An empty entry means nothing is remembered for that
  // kind.
  std::array<String, BasicTypeCount> ParID;
  std::array<String, BasicTypeCount> TypeID;
};
// Readers test this pointer and writers go through Memory(), so a program that just reads
// allocates nothing.
constinit TSeleMemory* gMemory = nullptr;

TSeleMemory& Memory() {
  if (!gMemory) gMemory = new TSeleMemory;
  return *gMemory;
}

// A kind outside the range shares slot 0, which keeps the array accesses in bounds.
size_t KindIndex(TBasicType AKind) {
  const size_t i = size_t(AKind);
  return i < BasicTypeCount ? i : 0;
}

// The number of characters one tree level takes in a typeid. The result is at least 1, so callers
// may divide by it; 5 stands in when the look-up throws or gives no positive length.
Integer LevelLen(TBasicType AKind) {
  try {
    const Integer n = GetBGFuncs().GetBLevelLen(AKind);
    return n > 0 ? n : 5;
  } catch (const Exception&) {
    return 5;
  }
}

// Also true for an empty text, which is why GridGetTypeid tests for emptiness first.
bool AllZeros(const String& AText) {
  return std::all_of(AText.begin(), AText.end(), [](char c) { return c == '0'; });
}

// Latin letters upper-cased, double-byte characters kept whole.
String FoldLatin(const String& AText) {
  String out = AText;
  // Steps by whole characters because the second byte of a GBK character can lie in the range a to
  // z, and changing it would turn the character into another one.
  for (size_t i = 0; i < out.size(); i += GBKCharLength(out, i))
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
  return out;
}

// ASub starts at a character boundary of AText.
bool ContainsOnBoundary(const String& AText, const String& ASub) {
  if (ASub.empty()) return true;
  // The boundary moves forward across all hits, so the text is walked once. With two-byte
  // characters a hit at byte 3 moves the boundary 0, 2, 4; 4 is not 3, so the hit began inside a
  // character and the search goes on.
  size_t boundary = 0;
  for (size_t at = AText.find(ASub); at != String::npos; at = AText.find(ASub, at + 1)) {
    while (boundary < at) boundary += GBKCharLength(AText, boundary);
    if (boundary == at) return true;
  }
  return false;
}

// The order fixes the tags: caption i belongs to tag i + 1. CommandButton and the visibility table
// in SetSelectOptions count on the same order.
const char* const CommandCaptions[7] = {"选中", "选中一类", "全部", "新增", "删除", "修改", "替换品"};

}  // namespace

// Tests the pointer instead of calling Memory(), so asking before anything was stored gives an
// empty string and creates nothing.
String TSeleLastTimeParID(TBasicType AKind) { return gMemory ? gMemory->ParID[KindIndex(AKind)] : String(); }
String TSeleLastTimeTypeID(TBasicType AKind) { return gMemory ? gMemory->TypeID[KindIndex(AKind)] : String(); }
void SetTSeleLastTime(TBasicType AKind, const String& AParid, const String& ATypeid) {
  Memory().ParID[KindIndex(AKind)] = AParid;
  Memory().TypeID[KindIndex(AKind)] = ATypeid;
}

// ---- TSeleBandGrid ------------------------------------------------------------------------

void TSeleBandGrid::DoCanEditModify(TgaColumn* AColumn, bool& ACanModify) {
  // The base class decides first and the panel's handler may then overrule it. The panel is found
  // as the grid's owner; under another owner the base answer stands.
  TRkBandGrid::DoCanEditModify(AColumn, ACanModify);
  auto* panel = dynamic_cast<TSeleBasicClass*>(Owner());
  if (panel && panel->OnGetCanModify) panel->OnGetCanModify(nullptr, AColumn, ACanModify);
}

// ---- construction -------------------------------------------------------------------------

TSeleBasicClass::TSeleBasicClass(TComponent* AOwner) : TWinControl(AOwner) {}

// Creates the parts and their handlers. Other methods use the grid and the buttons without a null
// test, so they may be called only after this has run.
void TSeleBasicClass::AfterConstruction() {
  TWinControl::AfterConstruction();
  FBotBtnList = Create<TStringList>();
  FIsReplacer = false;
  FSelfBtID = 0;
  FReturnArray.assign(10, TSelectBasicData{});
  // Calls the base version directly, since the search row that the override lays out does not
  // exist yet.
  TWinControl::SetBounds(Left(), Top(), 400, 500);
  // The id of the top level is one level of zeros, "00000" at a level length of 5.
  FIniParid = RepeatChar("0", LevelLen(FBasicType));

  FPanelTop = Create<TPanel>(this);
  FPanelTop->SetParent(this);
  FPanelTop->SetBevelOuter(TBevelCut::bvNone);
  FPanelTop->SetAlign(TAlign::alTop);
  FPanelTop->SetHeight(60);
  FPanelBottom = Create<TPanel>(this);
  FPanelBottom->SetParent(this);
  FPanelBottom->SetAlign(TAlign::alBottom);
  FPanelBottom->SetHeight(26);
  FPanelClient = Create<TPanel>(this);
  FPanelClient->SetParent(this);
  FPanelClient->SetAlign(TAlign::alClient);

  FComBox = Create<TRKLabelComBox>(this);
  FComBox->SetParent(FPanelTop);
  FComBox->SetLabelVisible(false);
  FComBox->SetStyle(TComboBoxStyle::csDropDownList);
  FComBox->SetBounds(5, 5, 120, FComBox->Height());
  FEdit = Create<TRKLabelBtnEdit>(this);
  FEdit->SetParent(FPanelTop);
  FEdit->SetLabelVisible(false);
  FEdit->SetBtnVisibel(false);
  FEdit->SetTop(5);
  FEdit->OnKeyDown = TKeyEvent(this, &TSeleBasicClass::EditKeyDown);
  FQureyBtn = Create<TRKBitbtn>(this);
  FQureyBtn->SetParent(FPanelTop);
  FQureyBtn->SetBounds(0, 5, 65, 22);
  FQureyBtn->SetCaption("查询");
  FQureyBtn->SetTag(SeleTagQuery);
  FQureyBtn->OnClick = TNotifyEvent(this, &TSeleBasicClass::ButtonClick);
  // The second row hangs from the combo box's real height: with a height of 20 this is 25, which
  // puts the path button at 30 and the label at 34.
  const Integer belowCombo = FComBox->Top() + FComBox->Height();
  FFenBtn = Create<TRKBitbtn>(this);
  FFenBtn->SetParent(FPanelTop);
  FFenBtn->SetBounds(7, belowCombo + 5, 65, 22);
  FFenBtn->SetCaption("分类路径");
  FFenBtn->SetTag(SeleTagClassPath);
  FFenBtn->OnClick = TNotifyEvent(this, &TSeleBasicClass::ButtonClick);
  FFenLabel = Create<TLabel>(this);
  FFenLabel->SetParent(FPanelTop);
  FFenLabel->Font()->SetName("宋体");
  FFenLabel->Font()->SetSize(9);
  FFenLabel->SetLeft(FFenBtn->Left() + FFenBtn->Width() + 7);
  FFenLabel->SetTop(belowCombo + 9);
  FFenLabel->SetCaption("点击按钮显示当前行的分类路径（下次点击时刷新）");

  FGrid = Create<TSeleBandGrid>(this);
  FGrid->SetParent(FPanelClient);
  FGrid->SetAlign(TAlign::alClient);
  FGrid->SetMenuOptions(TMenuOptions{TMenuOption::moAlign, TMenuOption::moLock, TMenuOption::moAdd,
                                     TMenuOption::moDelete, TMenuOption::moModify, TMenuOption::moDelConfig,
                                     TMenuOption::moLoadBasicData});
  // The grid starts in tree mode; DoLoadData switches this and the line-number setting with the
  // mode of every load.
  FGrid->LoadUpDownSet()->SetUseLoadUpDown(true);
  FGrid->SetLineNoPlusStar(true);
  FGrid->SetReadOnly(false);
  FGrid->OnLoadUpDownData = TLoadUpDownDataEvent(this, &TSeleBasicClass::GridLoadUpDownData);
  FGrid->OnDblClick = TNotifyEvent(this, &TSeleBasicClass::GridDblClick);
  FGrid->OnKeyDown = TKeyEvent(this, &TSeleBasicClass::GridKeyDown);
  FGrid->OnKeyPress = TKeyPressEvent(this, &TSeleBasicClass::GridKeyPress);
  FGrid->OnLoadUp = TLoadUpEvent(this, &TSeleBasicClass::GridLoadUp);
  FGrid->OnGetTypeid = TGetTypeidEvent(this, &TSeleBasicClass::GridGetTypeid);

  for (Integer i = 0; i < 7; ++i) {
    auto* b = Create<TRKBitbtn>(this);
    b->SetParent(FPanelBottom);
    b->SetBounds(0, 2, 60, 22);
    b->SetCaption(CommandCaptions[i]);
    b->SetTag(i + 1);
    b->OnClick = TNotifyEvent(this, &TSeleBasicClass::ButtonClick);
    // Buttons are added in tag order, so list index i holds tag i + 1.
    FBotBtnList->AddObject(CommandCaptions[i], b);
  }
  // The default options are stored as they are: every button stays shown
  // until a caller sets its own.
  using O = TSelectBasicOption;
  FSelectOptions = TSelectBasicOptions{O::opInsert,
                                       O::opModify,
                                       O::opDelete,
                                       O::opSelectClass,
                                       O::opAllSelect,
                                       O::opInsertVisible,
                                       O::opModifyVisible,
                                       O::opDeleteVisible,
                                       O::opSelectClassVisible,
                                       O::opAllSelectVisible,
                                       O::opSearch};
  // FOnlyOneSlur makes OnlyOne accept a field that contains the search text instead of equalling
  // it. FOnlyOneSingleRow makes it accept a sole row even when no field matches.
  FOnlyOneSlur = false;
  FOnlyOneSingleRow = false;
  RepackButtons();
  LayoutSearchRow();
}

// The list has no owner and is freed here; the buttons in it are components owned by the panel.
TSeleBasicClass::~TSeleBasicClass() { FreeObject(FBotBtnList); }

// Gives null for a tag outside the list. The cast relies on the list holding nothing but the
// buttons added in AfterConstruction.
TRKBitbtn* TSeleBasicClass::CommandButton(Integer ATag) const {
  if (!FBotBtnList || ATag < 1 || ATag > FBotBtnList->Count()) return nullptr;
  return static_cast<TRKBitbtn*>(FBotBtnList->GetObject(ATag - 1));
}

String TSeleBasicClass::ButtonCaption(Integer ATag) const {
  TRKBitbtn* b = CommandButton(ATag);
  return b ? b->Caption() : String();
}

void TSeleBasicClass::SetButtonCaption(Integer ATag, const String& ACaption) {
  if (TRKBitbtn* b = CommandButton(ATag)) b->SetCaption(ACaption);
}

String TSeleBasicClass::QueryCaption() const { return FQureyBtn->Caption(); }
void TSeleBasicClass::SetQueryCaption(const String& v) { FQureyBtn->SetCaption(v); }
String TSeleBasicClass::ClassPathCaption() const { return FFenBtn->Caption(); }
void TSeleBasicClass::SetClassPathCaption(const String& v) { FFenBtn->SetCaption(v); }

void TSeleBasicClass::SetBasicType(TBasicType v) {
  FBasicType = v;
  FGrid->Setbasictype(v);
}

void TSeleBasicClass::SetSelectOptions(TSelectBasicOptions v) {
  using O = TSelectBasicOption;
  FSelectOptions = v;
  // Row selection is added to the options the grid already has, so its other settings survive.
  TgaDBGridOptions o = FGrid->Options();
  o.Include(TgaDBGridOption::dgRowSelect);
  FGrid->SetOptions(o);
  const bool search = v.Contains(O::opSearch);
  FComBox->SetEnabled(search);
  FEdit->SetEnabled(search);
  FQureyBtn->SetEnabled(search);
  // This option works the other way round: its presence turns the path button off.
  FFenBtn->SetEnabled(!v.Contains(O::opNoPath));
  // Listed by tag, 1 to 7; the choose button is shown whatever the options say. This settles
  // visibility alone, while SetBtnVisible settles which command buttons are enabled after a load.
  const bool shown[7] = {true,
                         v.Contains(O::opSelectClassVisible),
                         v.Contains(O::opAllSelectVisible),
                         v.Contains(O::opInsertVisible),
                         v.Contains(O::opDeleteVisible),
                         v.Contains(O::opModifyVisible),
                         v.Contains(O::opReplacer)};
  for (Integer i = 0; i < 7; ++i) CommandButton(i + 1)->SetVisible(shown[i]);
  RepackButtons();
}

// Closes the gaps that hidden buttons leave. With 60-wide buttons the lefts run 5, 70, 135; if tag
// 2 is hidden, tag 3 moves up to 70.
void TSeleBasicClass::RepackButtons() {
  Integer left = 5;
  for (Integer tag = 1; tag <= 7; ++tag) {
    TRKBitbtn* b = CommandButton(tag);
    if (!b->Visible()) continue;
    b->SetLeft(left);
    left += b->Width() + 5;
  }
}

void TSeleBasicClass::LayoutSearchRow() {
  // SetBounds can run before the parts exist, and there is nothing to place then.
  if (!FComBox) return;
  FComBox->SetLeft(5);
  const Integer width = FPanelTop ? FPanelTop->ClientWidth() : Width();
  FQureyBtn->SetLeft(width - 10 - FQureyBtn->Width());
  // The edit fills the space between the combo box and the query button. At a client width of 400
  // the button (65 wide) starts at 325 and the edit at 130, which leaves it 190; a panel too
  // narrow gives 0 rather than a negative width.
  const Integer editLeft = FComBox->Left() + FComBox->Width() + 5;
  FEdit->SetBounds(editLeft, 5, std::max<Integer>(FQureyBtn->Left() - 5 - editLeft, 0), FEdit->Height());
}

void TSeleBasicClass::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // The base goes first because the layout reads the width it sets.
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  LayoutSearchRow();
}

// The parts are made while a form that streams this panel is loading: they
// end their loading with it.
void TSeleBasicClass::Loaded() {
  TWinControl::Loaded();
  // Walks the owned components at every depth with its own stack, since a part may own further
  // parts that are still loading. The IsLoading test keeps a finished part from being loaded
  // twice.
  std::vector<TComponent*> pending{this};
  while (!pending.empty()) {
    TComponent* c = pending.back();
    pending.pop_back();
    for (Integer i = 0; i < c->ComponentCount(); ++i) {
      TComponent* part = c->Components(i);
      if (part->IsLoading()) part->Loaded();
      pending.push_back(part);
    }
  }
}

void TSeleBasicClass::Dispatch(TMessage& message) {
  TWinControl::Dispatch(message);
  // Focus given to the panel itself is passed on to the grid, after the base class has handled the
  // message.
  if (message.Msg == WM_SETFOCUS) FocusGrid();
}

void TSeleBasicClass::FocusGrid() {
  if (FGrid && FGrid->CanFocus()) FGrid->SetFocus();
}

// ---- rows ---------------------------------------------------------------------------------

Integer TSeleBasicClass::RowCount() { return FGrid->GetDataRowCount(); }
// A row counts as a class when the grid reports children below it; there is no separate flag.
bool TSeleBasicClass::IsClassRow(Integer ARow) { return FGrid->GetSonnum(FBasicType, ARow) > 0; }
String TSeleBasicClass::RowTypeid(Integer ARow) { return FGrid->GetTypeId(FBasicType, ARow); }
Integer TSeleBasicClass::RowRec(Integer ARow) { return FGrid->GetRec(FBasicType, ARow); }
// The tick column of multi-select is found by its title, so renaming that column breaks
// multi-select. RowTicked reads a missing column as not ticked.
TvqCustomStdColumn* TSeleBasicClass::SelectColumn() { return FGrid->StdColumnNum("选择"); }

// Ticked means the value 1, as ChooseFromGrid writes it. A cell that cannot be read as a number
// counts as not ticked instead of stopping the caller's loop.
bool TSeleBasicClass::RowTicked(TvqCustomStdColumn* AColumn, Integer ARow) {
  if (!AColumn) return false;
  try {
    return VariantToInt(FGrid->GetCellValue(AColumn, ARow)) == 1;
  } catch (const Exception&) {
    return false;
  }
}

// ---- loading ------------------------------------------------------------------------------

void TSeleBasicClass::DoLoadData(TTreeListMode AMode, const String& AParid, Integer ASearchType,
                                 const String& ASearchText) {
  // The state is set before the event, so the handler already sees the new mode and parent. Moving
  // up and down the tree is possible in tree mode alone; lists and searches turn it off.
  FMode = AMode;
  FGrid->LoadUpDownSet()->SetUseLoadUpDown(AMode == TTreeListMode::tlTree);
  FGrid->SetLineNoPlusStar(AMode == TTreeListMode::tlTree);
  FParid = AParid;
  if (OnSeleBasicLoadData) OnSeleBasicLoadData(this, AMode, AParid, ASearchText, ASearchType);
}

void TSeleBasicClass::LoadData() {
  using O = TSelectBasicOption;
  // A preset search text takes precedence: the result is a flat list, and the remembered place is
  // neither used nor changed.
  if (!FSelectBasicParam.SearchString.empty()) {
    DoLoadData(TTreeListMode::tlList, FParid, FSelectBasicParam.SearchType, FSelectBasicParam.SearchString);
    SetBtnVisible(TTreeListMode::tlList);
    return;
  }
  String level = FParid;
  const bool remember = FSelectOptions.Contains(O::opRemember);
  if (remember) {
    const String last = TSeleLastTimeParID(FBasicType);
    // The remembered level is used if it lies under the requested one: for FParid "00001",
    // "0000100002" is taken and "00003" is not. The top level needs its own test because "00000"
    // is not a prefix of the ids below it.
    if (!last.empty() && (last.compare(0, FParid.size(), FParid) == 0 || FParid == FIniParid)) level = last;
  }
  DoLoadData(TTreeListMode::tlTree, level, 0, String());
  // Stores the parent alone and leaves the remembered typeid as it was, since SetLastIdPos still
  // needs it below.
  Memory().ParID[KindIndex(FBasicType)] = level;
  SetBtnVisible(TTreeListMode::tlTree);
  // Must follow the load, as it looks for the remembered row among the rows now in the grid.
  if (remember) SetLastIdPos();
}

// Moves one level up the tree. False means there is no higher level to show, either because the
// top is on view or because the grid is not in tree mode.
bool TSeleBasicClass::LoadUpData() {
  if (!FGrid->LoadUpDownSet()->UseLoadUpDown() || FParid.empty() || FParid == FIniParid) {
    FReturnCount = 0;
    return false;
  }
  const size_t level = size_t(LevelLen(FBasicType));
  // Cuts the last level off the id. At a level length of 5, "0000100002" becomes "00001", and
  // "00001" becomes the top level.
  const String target = FParid.size() <= level ? FIniParid : FParid.substr(0, FParid.size() - level);
  FIsReplacer = false;
  DoLoadData(TTreeListMode::tlTree, target, 0, String());
  SetBtnVisible(TTreeListMode::tlTree);
  return true;
}

// Changes whether the buttons are enabled, not whether they are shown. Adding, deleting and
// modifying need tree mode as well as their option.
void TSeleBasicClass::SetBtnVisible(TTreeListMode AMode) {
  using O = TSelectBasicOption;
  const bool tree = AMode == TTreeListMode::tlTree;
  CommandButton(SeleTagAdd)->SetEnabled(FSelectOptions.Contains(O::opInsert) && tree);
  CommandButton(SeleTagDelete)->SetEnabled(FSelectOptions.Contains(O::opDelete) && tree);
  CommandButton(SeleTagModify)->SetEnabled(FSelectOptions.Contains(O::opModify) && tree);
  CommandButton(SeleTagChooseClass)->SetEnabled(FSelectOptions.Contains(O::opSelectClass));
  CommandButton(SeleTagAll)->SetEnabled(FSelectOptions.Contains(O::opAllSelect));
  CommandButton(SeleTagReplacer)->SetEnabled(FSelectOptions.Contains(O::opReplacer));
}

// Lets a preset search that found exactly one row answer for the user. On true the row is current,
// remembered and stored as the result; OnUserSelectOver is not raised, so the caller acts on the
// return value.
bool TSeleBasicClass::OnlyOne() {
  if (FSelectBasicParam.SearchString.empty() || !OnSetOnlyOneField || RowCount() != 1) return false;
  std::set<TFieldsList> fields;
  OnSetOnlyOneField(this, fields);
  TGBasicDataLocalClass* local = FGrid->BasicDataLocal();
  const Integer rec = RowRec(0);
  const String wanted = FoldLatin(FSelectBasicParam.SearchString);
  bool matched = false;
  if (local && !fields.empty()) {
    TFieldsList first = TFieldsList::flNull, last = TFieldsList::flNull;
    // If the first field cannot be read, first stays flNull and the loop below compares nothing.
    try {
      first = GetBGFuncs().GetBeginFieldList(FBasicType);
      last = GetBGFuncs().GetEndFieldList(FBasicType);
    } catch (const Exception&) {
    }
    Integer compared = 0;
    // Goes through the kind's field range in enum order. Wanted fields outside the range are
    // passed over, and the search ends after ten comparisons.
    for (Integer f = Integer(first); f <= Integer(last) && first != TFieldsList::flNull && compared < 10; ++f) {
      if (!fields.count(TFieldsList(f))) continue;
      ++compared;
      const String value = FoldLatin(local->GetBasicLocalValue(TFieldsList(f), rec));
      // For the search text "AB" the value "XABY" matches only with FOnlyOneSlur set; otherwise
      // the whole value must be equal, Latin case aside.
      if (FOnlyOneSlur ? ContainsOnBoundary(value, wanted) : value == wanted) {
        matched = true;
        break;
      }
    }
  }
  if (!matched && !FOnlyOneSingleRow) return false;
  FGrid->SetRowIndex(0);
  SaveLastId(0);
  FReturnArray.assign(1, TSelectBasicData{});
  FReturnArray[0].TypeId = RowTypeid(0);
  FReturnArray[0].Rec = rec;
  FReturnCount = 1;
  return true;
}

// ---- the grid's requests ------------------------------------------------------------------

void TSeleBasicClass::GridLoadUpDownData(TObject*, const String& ATypeId) {
  DoLoadData(TTreeListMode::tlTree, ATypeId, 0, String());
  SetBtnVisible(TTreeListMode::tlTree);
}

void TSeleBasicClass::GridLoadUp(TObject* Sender, const String& ATypeId, bool& ADoLoad, bool& AHandled) {
  if (OnSeleLoadUp) OnSeleLoadUp(Sender, ATypeId, ADoLoad, AHandled);
}

void TSeleBasicClass::GridGetTypeid(TObject*, Integer ARow, String& ATypeId, bool& AHandled) {
  // Answers for row -1 alone and leaves real rows to the grid. Below the top level it appends a
  // level of nines, so "00001" gives "0000199999"; at the top it gives "00000".
  if (ARow != -1) return;
  const Integer level = LevelLen(FBasicType);
  ATypeId = !FParid.empty() && !AllZeros(FParid) ? FParid + RepeatChar("9", level) : RepeatChar("0", level);
  AHandled = true;
}

void TSeleBasicClass::GridDblClick(TObject*) {
  if (RowCount() == 0) return;
  ChooseFromGrid();
}

// Enter is taken at its key-down: the grid spends the Enter character on
// its own return handling, and drills into a class only after the key-down
// handlers ran, so a class row is left to that drill.
void TSeleBasicClass::GridKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  // Tells GridKeyPress that this Enter has been dealt with, so one keystroke does not choose
  // twice.
  FEnterTaken = RowCount() > 0;
  if (FEnterTaken) ChooseFromGrid();
}

void TSeleBasicClass::GridKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  const bool taken = FEnterTaken;
  // Cleared at the Enter character, so the next keystroke is judged afresh.
  FEnterTaken = false;
  if (taken || RowCount() == 0) return;
  ChooseFromGrid();
}

void TSeleBasicClass::ChooseFromGrid() {
  const Integer row = FGrid->GetRowIndex();
  if (FSelectOptions.Contains(TSelectBasicOption::opMultiSelect)) {
    TvqCustomStdColumn* column = SelectColumn();
    if (!column || row < 0) return;
    // DoChoose collects ticked rows in multi-select, so the current row must be ticked first. Rows
    // ticked earlier are chosen along with it.
    FGrid->SetCellValue(column, row, Variant(Integer(1)));
  }
  if (!IsClassRow(row)) DoChoose(FGrid);
}

void TSeleBasicClass::EditKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  DoQuery();
  FocusGrid();
}

// ---- commands -----------------------------------------------------------------------------

void TSeleBasicClass::ButtonClick(TObject* Sender) {
  auto* c = dynamic_cast<TComponent*>(Sender);
  // A sender that is not a component is treated like the choose button.
  RunCommand(c ? Integer(c->Tag()) : SeleTagChoose, Sender);
}

void TSeleBasicClass::RunCommand(Integer ATag, TObject* ASender) {
  switch (ATag) {
    // DoChoose records the sender's class name in its entries, so a missing sender is replaced by
    // the panel.
    case SeleTagChoose: DoChoose(ASender ? ASender : this); break;
    case SeleTagChooseClass: DoChooseClass(); break;
    case SeleTagAll: DoAll(); break;
    case SeleTagAdd: DoModifyButton(TBtnType::btAdd); break;
    case SeleTagDelete: DoModifyButton(TBtnType::btDelete); break;
    case SeleTagModify: DoModifyButton(TBtnType::btModify); break;
    case SeleTagReplacer: DoReplacer(); break;
    case SeleTagClassPath: DoClassPath(); break;
    case SeleTagQuery: DoQuery(); break;
    default: return;
  }
  FocusGrid();
}

// Collects the chosen rows, lets OnSeleSetReleData adjust them, then sets the count, remembers the
// place and raises OnUserSelectOver. A refusal on the way returns before that event.
void TSeleBasicClass::DoChoose(TObject* Sender) {
  if (RowCount() == 0) return;
  FReturnArray.clear();
  const String sender = Sender ? Sender->ClassName() : ClassName();
  // True when the row is a class that may not be chosen; the user has then been told and the
  // entries are gone. FCanSeleParNode permits classes, and the row with the top level's id is let
  // through.
  auto refuseClass = [&](Integer ARow) {
    if (!IsClassRow(ARow) || FCanSeleParNode || RowTypeid(ARow) == FIniParid) return false;
    FReturnArray.clear();
    SelfMessage("不能选择一类基础资料。", "提示", TMsgStype::sInfo);
    return true;
  };
  auto take = [&](Integer ARow) {
    TSelectBasicData d;
    d.TypeId = RowTypeid(ARow);
    d.Rec = RowRec(ARow);
    d.sSenderClass = sender;
    FReturnArray.push_back(d);
    const Integer index = Integer(FReturnArray.size()) - 1;
    if (OnSeleSetReleData) OnSeleSetReleData(this, index, ARow, FReturnArray);
    // False when the entry is no longer there after the handler ran: if the third entry, index 2,
    // was removed, the size is 2 and the test fails.
    return index < Integer(FReturnArray.size());
  };
  if (FSelectOptions.Contains(TSelectBasicOption::opMultiSelect)) {
    TvqCustomStdColumn* column = SelectColumn();
    Integer lastRow = -1;
    for (Integer r = 0; r < RowCount(); ++r) {
      if (!RowTicked(column, r)) continue;
      if (refuseClass(r)) return;
      // One entry removed or left without a typeid cancels the whole multi-selection, not just
      // that row.
      if (!take(r) || FReturnArray.back().TypeId.empty()) {
        FReturnArray.clear();
        return;
      }
      lastRow = r;
    }
    FReturnCount = Integer(FReturnArray.size());
    if (FReturnCount == 0) {
      SelfMessage("没有选择合法的记录。", "提示", TMsgStype::sInfo);
      return;
    }
    SaveLastId(lastRow);
    if (OnUserSelectOver) OnUserSelectOver(this);
    return;
  }
  const Integer row = FGrid->GetRowIndex();
  if (row < 0 || refuseClass(row)) return;
  // A single choice is dropped only if both typeid and record are blank, whereas multi-select
  // insists on a typeid.
  if (!take(row) || (FReturnArray[0].TypeId.empty() && FReturnArray[0].Rec == 0)) return;
  FReturnCount = 1;
  SaveLastId(row);
  if (OnUserSelectOver) OnUserSelectOver(this);
}

void TSeleBasicClass::DoChooseClass() {
  if (RowCount() == 0) return;
  Integer row = FGrid->GetRowIndex();
  if (FSelectOptions.Contains(TSelectBasicOption::opMultiSelect)) {
    TvqCustomStdColumn* column = SelectColumn();
    Integer classes = 0;
    for (Integer r = 0; r < RowCount(); ++r) {
      if (!RowTicked(column, r)) continue;
      if (!IsClassRow(r)) {
        SelfMessage("请选择一类基础资料。", "提示", TMsgStype::sInfo);
        return;
      }
      ++classes;
      // In multi-select the one ticked class replaces the grid's current row as the choice.
      row = r;
    }
    if (classes == 0) {
      SelfMessage("请先选择一个类！", "提示", TMsgStype::sInfo);
      return;
    }
    if (classes >= 2) {
      SelfMessage("只能选择一个类!", "提示", TMsgStype::sInfo);
      return;
    }
  }
  if (row < 0 || !IsClassRow(row)) return;
  FReturnArray.assign(1, TSelectBasicData{});
  FReturnArray[0].TypeId = RowTypeid(row);
  FReturnArray[0].Rec = RowRec(row);
  SaveLastId(row);
  if (OnSeleSetReleData) OnSeleSetReleData(this, 0, row, FReturnArray);
  // The handler can call the choice off by emptying the array or blanking the typeid.
  if (FReturnArray.empty() || FReturnArray[0].TypeId.empty()) return;
  FReturnCount = 1;
  if (OnUserSelectOver) OnUserSelectOver(this);
}

void TSeleBasicClass::DoAll() {
  // The one entry stands for the whole kind: the top level, no record.
  FReturnArray.assign(1, TSelectBasicData{});
  FReturnArray[0].TypeId = FIniParid;
  FReturnArray[0].Rec = 0;
  FReturnCount = 1;
  // With opRemember set this remembers the first row, or clears the memory when the grid has no
  // data row there.
  SaveLastId(0);
  if (OnUserSelectOver) OnUserSelectOver(this);
}

void TSeleBasicClass::DoModifyButton(TBtnType AType) {
  if (!OnSeleBtnClick) return;
  const Integer row = FGrid->GetRowIndex();
  const String typeId = RowTypeid(row);
  bool modified = false;
  OnSeleBtnClick(this, FParid, typeId, AType, modified);
  // The handler does the actual work; the grid is reloaded only if it reports a change.
  if (!modified) return;
  // Reloads the level that holds the edited row. Without a current typeid, as in an empty level,
  // the level on view is loaded again.
  const String parent = typeId.empty() ? FParid : GetBGFuncs().GetParTypeID(FBasicType, typeId);
  DoLoadData(TTreeListMode::tlTree, parent, 0, String());
  SetBtnVisible(TTreeListMode::tlTree);
}

void TSeleBasicClass::DoReplacer() {
  // The button is a toggle: while replacements are on view, pressing it loads the earlier list
  // again in the mode saved below.
  if (FIsReplacer) {
    DoLoadData(FReplaceListMode, FParid, FSelectBasicParam.SearchType, FSelectBasicParam.SearchString);
    SetBtnVisible(FReplaceListMode);
    FIsReplacer = false;
    if (FSelectOptions.Contains(TSelectBasicOption::opRemember)) SetLastIdPos();
    return;
  }
  if (!OnSelectReplacerData) return;
  const Integer row = FGrid->GetRowIndex();
  if (IsClassRow(row)) {
    SelfMessage("不能查询一类基础资料的替换品。", "提示", TMsgStype::sInfo);
    return;
  }
  // Judged by the tree switch that DoLoadData sets, so a search view is saved as a list.
  FReplaceListMode = FGrid->LoadUpDownSet()->UseLoadUpDown() ? TTreeListMode::tlTree : TTreeListMode::tlList;
  // Saved before the handler replaces the rows, so that SetLastIdPos can find this row again on
  // the way back.
  SaveLastId(row);
  bool replaced = false;
  OnSelectReplacerData(this, RowTypeid(row), replaced);
  if (!replaced) return;
  FIsReplacer = true;
  SetBtnVisible(TTreeListMode::tlList);
  // Must come after SetBtnVisible, which would enable the button again if opSelectClass is set.
  CommandButton(SeleTagChooseClass)->SetEnabled(false);
}

String TSeleBasicClass::CutClassPath(const String& APath) {
  if (APath.size() <= 70) return APath;
  // The cut is in bytes, but the loop stops at a whole character. For a 100-byte path the limit is
  // 70; a two-byte character starting at byte 69 would end at 71, so 69 bytes are kept before the
  // dots.
  size_t cut = APath.size() % 2 == 1 ? 71 : 70;
  size_t boundary = 0;
  while (boundary < cut) {
    const size_t next = boundary + GBKCharLength(APath, boundary);
    if (next > cut) break;
    boundary = next;
  }
  return APath.substr(0, boundary) + "...";
}

void TSeleBasicClass::DoClassPath() {
  const Integer row = FGrid->GetRowIndex();
  const String typeId = RowTypeid(row);
  const size_t level = size_t(LevelLen(FBasicType));
  // A typeid must consist of whole levels: at length 5, 10 characters pass and 7 leave the label
  // as it is.
  if (typeId.size() % level != 0) return;
  String path;
  TRkSelfBasicTypeAccess* self = FGrid->SelfBasicTypeAccess();
  if (FSelfBtID != 0) {
    // Under the pseudo-kind of every user-defined kind, a row's rec is the
    // kind it belongs to.
    const Integer kind = FSelfBtID == SELFBASICTYPEGROUPIDBEIGN ? RowRec(row) : FSelfBtID;
    if (self) path = self->GetFenClassPath(kind, typeId);
  } else if (TGBasicDataLocalClass* local = FGrid->BasicDataLocal()) {
    const TFieldsList field = GetBGFuncs().GetFullNameField(FBasicType);
    // FFenleiClassByRec selects whether the path is looked up by the row's record or by its
    // typeid.
    path = FFenleiClassByRec ? local->GetFenClassPath(field, RowRec(row)) : local->GetFenClassPath(field, typeId);
  }
  FFenLabel->SetCaption(CutClassPath(path));
}

void TSeleBasicClass::DoQuery() {
  FIsReplacer = false;
  const String text = FEdit->Text();
  // A blank text means no search and goes back to the top of the tree. Any other text is passed on
  // untrimmed, with the combo box's index as the search type.
  if (Trim(text).empty()) {
    DoLoadData(TTreeListMode::tlTree, FIniParid, 0, String());
    SetBtnVisible(TTreeListMode::tlTree);
    return;
  }
  DoLoadData(TTreeListMode::tlSearch, FParid, FComBox->ItemIndex(), text);
  SetBtnVisible(TTreeListMode::tlList);
}

// ---- remembering --------------------------------------------------------------------------

void TSeleBasicClass::SaveLastId(Integer ARow) {
  if (!FSelectOptions.Contains(TSelectBasicOption::opRemember)) return;
  // Without a data row both values are cleared, so an outdated place is not reopened.
  if (!FGrid->IsDataRow(ARow)) {
    SetTSeleLastTime(FBasicType, String(), String());
    return;
  }
  // The parent comes from the row rather than from FParid, because the rows of a search can belong
  // to different levels.
  SetTSeleLastTime(FBasicType, FGrid->GetParId(FBasicType, ARow), RowTypeid(ARow));
}

void TSeleBasicClass::SetLastIdPos() {
  const String remembered = TSeleLastTimeTypeID(FBasicType);
  if (remembered.empty()) return;
  // Takes the first row with the remembered typeid; if none has it, the current row stays where it
  // is.
  for (Integer r = 0; r < RowCount(); ++r)
    if (RowTypeid(r) == remembered) {
      FGrid->SetRowIndex(r);
      return;
    }
}

void rkTSeleInitialize() {
  RegisterMetaClass<TRkBandGrid, TvqCustomStdGrid>("TRkBandGrid");
  RegisterMetaClass<TSeleBandGrid, TRkBandGrid>("TSeleBandGrid");
  RegisterMetaClass<TSeleBasicClass, TWinControl>("TSeleBasicClass");
}

void rkTSeleFinalize() {
  delete gMemory;
  // With the pointer cleared, a later read finds nothing remembered instead of touching freed
  // memory.
  gMemory = nullptr;
}
