// rkTSele: the selector panel TSeleBasicClass and its grid TSeleBandGrid.
//
// The panel lets the user pick master-data records of one kind from a
// business grid: a search row (search type, search text, "查询"), a class
// path row ("分类路径" and the path label), the grid showing one level of
// the kind's class tree, a search result or a replacer list, and a row of
// command buttons. It loads nothing itself: OnSeleBasicLoadData fills the
// grid. A choice ends in ReturnArray/ReturnCount and OnUserSelectOver.
//
// Per kind and for the whole process the unit remembers the last parent id
// and the last chosen typeid (only while opRemember is set), so that the
// next panel of the kind opens where the last one closed.
//
// Sound behaviour where the plain reading would fail:
// - "全部" answers one cleared entry whose typeid is IniParid and rec 0.
// - A class path cut at 70/71 bytes never splits a double-byte character:
//   the cut is one byte shorter where it would.
// - OnlyOne stops at the first field that matches and answers True;
//   fields are compared case-free with Latin letters only folded, so a
//   letter never matches the trail byte of a double-byte character.
// - Enter on a class row drills into it and never also chooses a row of
//   the level it opened.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "platform/ui/ExtCtrls.h"

class TRKLabelComBox;
class TRKLabelBtnEdit;
class TRKBitbtn;
class TLabel;
class TStringList;
class TSeleBasicClass;


using TSeleBasicLoadDataEvent = Delegate<void(TObject* Sender, TTreeListMode AMode, const String& AParid,
                                              const String& ASearchText, Integer ASearchType)>;
using TSelectReplacerDataEvent = Delegate<void(TObject* Sender, const String& ATypeid, bool& AReplaced)>;
using TSeleSetOnlyOneFieldEvent = Delegate<void(TObject* Sender, std::set<TFieldsList>& AFields)>;
using TSeleSetReleDataEvent =
    Delegate<void(TObject* Sender, Integer AIndex, Integer ARow, std::vector<TSelectBasicData>& AArray)>;
using TSeleBtnClickEvent = Delegate<void(TObject* Sender, const String& AParid, const String& ATypeid,
                                         TBtnType ABtnType, bool& AModifyed)>;
using TCanModifyEvent = Delegate<void(TObject* Sender, TgaColumn* AColumn, bool& ACanModify)>;

// The panel's grid: the panel may decide whether a column is editable.
class TSeleBandGrid : public TRkBandGrid {
 public:
  using TRkBandGrid::TRkBandGrid;

 protected:
  void DoCanEditModify(TgaColumn* AColumn, bool& ACanModify) override;
};

// Tags of the command buttons (position + 1) and of the search row.
constexpr Integer SeleTagChoose = 1, SeleTagChooseClass = 2, SeleTagAll = 3, SeleTagAdd = 4, SeleTagDelete = 5,
                  SeleTagModify = 6, SeleTagReplacer = 7, SeleTagClassPath = 105, SeleTagQuery = 106;

class TSeleBasicClass : public TWinControl {
 public:
  explicit TSeleBasicClass(TComponent* AOwner);
  void AfterConstruction() override;
  ~TSeleBasicClass() override;

  // Loads the level (or the request's search) to open with.
  void LoadData();
  // One level up; False without drill support or at IniParid (ReturnCount
  // then 0).
  bool LoadUpData();
  Integer GetTseleMoudleNo() const { return FMoudleNo; }
  // The automatic pick of a search with one row (see the unit's notes).
  bool OnlyOne();
  // Runs the command of the button with that tag, as a click would.
  void RunCommand(Integer ATag, TObject* ASender);

  TSeleBandGrid* Grid() const { return FGrid; }
  TRKLabelComBox* Combox() const { return FComBox; }
  TRKLabelBtnEdit* SearchEdit() const { return FEdit; }
  TRKBitbtn* QueryButton() const { return FQureyBtn; }
  TRKBitbtn* ClassPathButton() const { return FFenBtn; }
  TLabel* ClassPathLabel() const { return FFenLabel; }
  // The command button of a tag (1..7).
  TRKBitbtn* CommandButton(Integer ATag) const;
  TTreeListMode Mode() const { return FMode; }
  bool IsReplacer() const { return FIsReplacer; }

  bool FenleiClassByRec() const { return FFenleiClassByRec; }
  void SetFenleiClassByRec(bool v) { FFenleiClassByRec = v; }
  Integer ReturnCount() const { return FReturnCount; }
  void SetReturnCount(Integer v) { FReturnCount = v; }
  std::vector<TSelectBasicData>& ReturnArray() { return FReturnArray; }
  Integer OnlyOneRow() const { return FOnlyOneRow; }
  void SetOnlyOneRow(Integer v) { FOnlyOneRow = v; }
  Integer SelfBtID() const { return FSelfBtID; }
  void SetSelfBtID(Integer v) { FSelfBtID = v; }
  const String& Parid() const { return FParid; }
  void SetParid(const String& v) { FParid = v; }
  bool CanSeleParNode() const { return FCanSeleParNode; }
  void SetCanSeleParNode(bool v) { FCanSeleParNode = v; }
  const String& IniParid() const { return FIniParid; }
  void SetIniParid(const String& v) { FIniParid = v; }
  TBasicType BasicType() const { return FBasicType; }
  void SetBasicType(TBasicType v);
  Integer MoudleNo() const { return FMoudleNo; }
  void SetMoudleNo(Integer v) { FMoudleNo = v; }
  TSelectBasicOptions SelectOptions() const { return FSelectOptions; }
  void SetSelectOptions(TSelectBasicOptions v);
  TSelectBasicParam& SelectBasicParam() { return FSelectBasicParam; }
  void SetSelectBasicParam(const TSelectBasicParam& v) { FSelectBasicParam = v; }
  bool OnlyOneSlur() const { return FOnlyOneSlur; }
  void SetOnlyOneSlur(bool v) { FOnlyOneSlur = v; }
  bool OnlyOneSingleRow() const { return FOnlyOneSingleRow; }
  void SetOnlyOneSingleRow(bool v) { FOnlyOneSingleRow = v; }
  // The captions of the command buttons and of the search row's buttons.
  String ChooseCaption() const { return ButtonCaption(SeleTagChoose); }
  void SetChooseCaption(const String& v) { SetButtonCaption(SeleTagChoose, v); }
  String ChooseClassCaption() const { return ButtonCaption(SeleTagChooseClass); }
  void SetChooseClassCaption(const String& v) { SetButtonCaption(SeleTagChooseClass, v); }
  String ChooseAllCaption() const { return ButtonCaption(SeleTagAll); }
  void SetChooseAllCaption(const String& v) { SetButtonCaption(SeleTagAll, v); }
  String AddCaption() const { return ButtonCaption(SeleTagAdd); }
  void SetAddCaption(const String& v) { SetButtonCaption(SeleTagAdd, v); }
  String DelCaption() const { return ButtonCaption(SeleTagDelete); }
  void SetDelCaption(const String& v) { SetButtonCaption(SeleTagDelete, v); }
  String ModifyCaption() const { return ButtonCaption(SeleTagModify); }
  void SetModifyCaption(const String& v) { SetButtonCaption(SeleTagModify, v); }
  String QueryCaption() const;
  void SetQueryCaption(const String& v);
  String ClassPathCaption() const;
  void SetClassPathCaption(const String& v);

  TNotifyEvent OnUserSelectOver;
  TSeleBasicLoadDataEvent OnSeleBasicLoadData;
  TSelectReplacerDataEvent OnSelectReplacerData;
  TSeleSetOnlyOneFieldEvent OnSetOnlyOneField;
  TLoadUpEvent OnSeleLoadUp;
  TSeleSetReleDataEvent OnSeleSetReleData;
  TSeleBtnClickEvent OnSeleBtnClick;
  TCanModifyEvent OnGetCanModify;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void Loaded() override;
  void Dispatch(TMessage& message) override;

  // The class path shown for a path text: cut to 70 or 71 bytes (never
  // inside a double-byte character) with "..." appended when longer than
  // 70.
  static String CutClassPath(const String& APath);

 private:
  void DoLoadData(TTreeListMode AMode, const String& AParid, Integer ASearchType, const String& ASearchText);
  void SetBtnVisible(TTreeListMode AMode);
  void LayoutSearchRow();
  void RepackButtons();
  void ButtonClick(TObject* Sender);
  void DoChoose(TObject* Sender);
  void DoChooseClass();
  void DoAll();
  void DoModifyButton(TBtnType AType);
  void DoReplacer();
  void DoClassPath();
  void DoQuery();
  void SaveLastId(Integer ARow);
  void SetLastIdPos();
  void FocusGrid();
  String ButtonCaption(Integer ATag) const;
  void SetButtonCaption(Integer ATag, const String& ACaption);

  // Grid wiring.
  void GridLoadUpDownData(TObject* Sender, const String& ATypeId);
  void GridDblClick(TObject* Sender);
  void GridKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void GridKeyPress(TObject* Sender, char& Key);
  void GridLoadUp(TObject* Sender, const String& ATypeId, bool& ADoLoad, bool& AHandled);
  void GridGetTypeid(TObject* Sender, Integer ARow, String& ATypeId, bool& AHandled);
  void EditKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // Double click and Enter on the grid.
  void ChooseFromGrid();

  // Rows of the grid.
  Integer RowCount();
  bool IsClassRow(Integer ARow);
  String RowTypeid(Integer ARow);
  Integer RowRec(Integer ARow);
  TvqCustomStdColumn* SelectColumn();
  bool RowTicked(TvqCustomStdColumn* AColumn, Integer ARow);

  TRKLabelComBox* FComBox = nullptr;
  TRKLabelBtnEdit* FEdit = nullptr;
  TRKBitbtn* FQureyBtn = nullptr;
  TRKBitbtn* FFenBtn = nullptr;
  TPanel* FPanelTop = nullptr;
  TPanel* FPanelClient = nullptr;
  TPanel* FPanelBottom = nullptr;
  TLabel* FFenLabel = nullptr;
  TSeleBandGrid* FGrid = nullptr;
  TBasicType FBasicType = TBasicType::btNo;
  TSelectBasicOptions FSelectOptions;
  std::vector<TSelectBasicData> FReturnArray;
  bool FFenleiClassByRec = false;
  Integer FReturnCount = 0;
  Integer FOnlyOneRow = 0;
  String FParid;
  String FIniParid;
  TSelectBasicParam FSelectBasicParam;
  Integer FMoudleNo = 0;
  bool FCanSeleParNode = false;
  TStringList* FBotBtnList = nullptr;  // owned; objects: the buttons
  bool FOnlyOneSlur = false;
  bool FOnlyOneSingleRow = false;
  Integer FSelfBtID = 0;
  bool FIsReplacer = false;
  TTreeListMode FReplaceListMode = TTreeListMode::tlTree;
  TTreeListMode FMode = TTreeListMode::tlTree;
  // The Enter of the last key-down was handled there; its character, when
  // it arrives, is spent.
  bool FEnterTaken = false;
};

// The process-wide memory of the panel, per kind (15 kinds).
String TSeleLastTimeParID(TBasicType AKind);
String TSeleLastTimeTypeID(TBasicType AKind);
void SetTSeleLastTime(TBasicType AKind, const String& AParid, const String& ATypeid);

void rkTSeleInitialize();
void rkTSeleFinalize();
