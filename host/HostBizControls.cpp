// The host's set-up of the business controls and the handlers it gives
// them.
#include "host/HostBizControls.h"

#include <functional>

#include "bizcontrols/rkGFunc.h"
#include "foundation/rkbasicfun.h"
#include "host/HostBasicDataLocal.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "host/HostServices.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

// Plain CREATE TABLE and a keyed insert make this a step that runs once per database: a second run
// fails on the existing tables. An empty FormName stands for every form, which is how
// ButtonWithheld reads it.
void HostSchemaStep4(THostDatabase& db) {
  db.Execute(R"(
CREATE TABLE BtnLimit(
  EtypeID TEXT, FormName TEXT DEFAULT '', BtnName TEXT, PRIMARY KEY(EtypeID, FormName, BtnName));
CREATE TABLE VsfChangeLog(
  LogID INTEGER PRIMARY KEY AUTOINCREMENT, Etypeid TEXT, VchCode INTEGER, GroupID INTEGER,
  ControlName TEXT, BeforeEdit TEXT, AfterEdit TEXT, LogTime TEXT);
)");
  // The demo's login user may not delete bills on any form.
  db.Execute("insert into BtnLimit values ('00001', '', 'btnDelete')");
}

// The Init methods hand out events bound to this object, so it has to outlive the controls they
// were given to.
THostBizControls::THostBizControls(THostDatabase& db, THostScreen& screen, THostExistForm& exist)
    : FDb(db), FScreen(screen), FExist(exist) {}

// ---- set-up ------------------------------------------------------------------------

void THostBizControls::InitGLabelBtnEdit(TComponent* AComponent) {
  // A component of another kind is left untouched, so a caller may pass in whatever it finds on a
  // form. The other Init methods filter the same way.
  auto* e = dynamic_cast<TGLabelBtnEdit*>(AComponent);
  if (!e) return;
  e->SetBasicRecord(FExist.GetBasicRecordAll_C1());
  e->SetBasicDataLocalClass(FExist.GetGBasicDataLocalClass1());
  e->SetSelfBasicTypeAccess(FExist.GetRkSelfBasicTypeAccess1());
  e->SetGridFieldConfigClass(FExist.GetGGridFieldConfigClass1());
  e->SetFuncRelateHandler(FExist.GetrkFuncRelateHandler1());
  e->OnSelectBasic = TSelectBasicinfoEvent(this, &THostBizControls::SelectBasic);
  e->VsfLogAdd = TOnLogAdd(this, &THostBizControls::LogAdd);
  e->OnReturnNextCom = TNotifyEvent(this, &THostBizControls::NextCom);
  e->OnUpPreviousCom = TNotifyEvent(this, &THostBizControls::PreviousCom);
  // The form set kind and field before the field table was there.
  e->SetFieldsList(e->FieldsList());
}

void THostBizControls::InitGLabelComBox(TComponent* AComponent) {
  auto* c = dynamic_cast<TGLabelComBox*>(AComponent);
  if (!c) return;
  c->SetBasicRecord(FExist.GetBasicRecordAll_C1());
  c->SetFuncRelateHandler(FExist.GetrkFuncRelateHandler1());
  c->OnReturnNextCom = TNotifyEvent(this, &THostBizControls::NextCom);
  // Assigned to itself for the same reason as in InitGLabelBtnEdit, so it has to follow
  // SetBasicRecord.
  c->SetFieldsList(c->FieldsList());
  c->CreateRelateMenu();
}

void THostBizControls::InitGBitbtn(TComponent* AComponent) {
  auto* b = dynamic_cast<TGRkBitbtn*>(AComponent);
  if (!b) return;
  // The parent chain is tried first and the owner is the fallback. With neither, the form name is
  // empty and only limits that hold for every form can match.
  TCustomForm* form = rkbasicfun::GetParentForm(b);
  if (!form) form = dynamic_cast<TCustomForm*>(b->Owner());
  b->SetTip(ButtonWithheld(form ? form->Name() : String(), b->Name()));
}

void THostBizControls::InitrkPanel(TComponent* AComponent) {
  auto* p = dynamic_cast<TRkPanel*>(AComponent);
  // A panel whose DevSetFace is set keeps the colour it has.
  if (!p || p->DevSetFace()) return;
  p->SetColor(clBtnFace);
}

// The date picker gets only the forward handler; the button edit can also step back to the
// previous control.
void THostBizControls::InitLabelEdit(TComponent* AComponent) {
  if (auto* e = dynamic_cast<TRKDataBtnEdit*>(AComponent)) {
    e->OnReturnNextCom = TNotifyEvent(this, &THostBizControls::NextCom);
    e->OnUpPreviousCom = TNotifyEvent(this, &THostBizControls::PreviousCom);
  } else if (auto* d = dynamic_cast<TRKDatePicker*>(AComponent)) {
    d->OnReturnNextCom = TNotifyEvent(this, &THostBizControls::NextCom);
  }
}

// True when at least one limit fits the login user, the button and the form. Button and form names
// match in any ASCII letter case, the user id exactly. The demo row ('00001', '', 'btnDelete')
// thus withholds "BTNDELETE" from user 00001 on every form.
bool THostBizControls::ButtonWithheld(const String& AFormName, const String& ABtnName) {
  TDataPacket rows = FDb.Query(
      "select count(*) from BtnLimit where EtypeID = ?1 and BtnName = ?2 collate nocase"
      " and (ifnull(FormName, '') = '' or FormName = ?3 collate nocase)",
      {Variant(FExist.LoginEtypeID()), Variant(ABtnName), Variant(AFormName)});
  // A count always yields one row with one column, so the access by position holds even when no
  // limit matches.
  return rows.Records.at(0).at(0).AsInteger() > 0;
}

// ---- keyboard flow -----------------------------------------------------------------

void THostBizControls::MoveFocus(TObject* Sender, bool AForward) {
  auto* c = dynamic_cast<TWinControl*>(Sender);
  if (!c) return;
  TCustomForm* form = rkbasicfun::GetParentForm(c);
  if (!form) return;
  // The inner control that has the focus decides where the tab order goes
  // on from.
  TWinControl* from = c;
  // For a composite control the sender is the outer one while an inner part holds the focus. If
  // the focus is elsewhere on the form, the move starts from the sender itself.
  if (TWinControl* active = form->ActiveControl(); active && (active == c || c->ContainsControl(active)))
    from = active;
  form->SelectNext(from, AForward, true);
}

void THostBizControls::NextCom(TObject* Sender) { MoveFocus(Sender, true); }
void THostBizControls::PreviousCom(TObject* Sender) { MoveFocus(Sender, false); }

// ---- change log ------------------------------------------------------------------

void THostBizControls::LogAdd(TObject*, TrkChangeLog& ALog) {
  // LogID is left to SQLite, which numbers the entries. The time is written from the largest unit
  // down, so sorting it as text gives the order in time. A database error here goes on to the
  // caller.
  FDb.Execute(
      "insert into VsfChangeLog(Etypeid, VchCode, GroupID, ControlName, BeforeEdit, AfterEdit, LogTime)"
      " values (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {Variant(ALog.Etypeid), Variant(ALog.VchCode), Variant(ALog.GroupID), Variant(ALog.ControlName),
       Variant(ALog.BeforeEdit), Variant(ALog.AfterEdit), Variant(FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()))});
}

// ---- selection -------------------------------------------------------------------

std::vector<THostBizControls::TCandidate> THostBizControls::Candidates(TBasicType ABasicType) {
  std::vector<TCandidate> rows;
  THostBasicDataLocal* cache = FExist.BasicDataLocal();
  TrkBasicGFunctions& cat = GetBGFuncs();
  if (!THostBasicDataLocal::TableOf(ABasicType)) return rows;
  // Only the first selection of a kind loads its records; later ones read the cache as it stands.
  if (!cache->Loaded(ABasicType)) cache->LoadData(ABasicType);
  TStringGrid* grid = cache->Grid(ABasicType);
  TFieldsList typeidField = cat.GetTypeidField(ABasicType), codeField = cat.GetUsercodeField(ABasicType),
              nameField = cat.GetFullNameField(ABasicType), sonField = cat.GetSonnumField(ABasicType);
  // Row 0 holds no record. The row number is kept as the candidate's Rec, so it must stay the
  // grid's own index even when rows are skipped.
  for (Integer rec = 1; rec < grid->RowCount(); ++rec) {
    TCandidate c;
    c.TypeId = cache->GetBasicLocalValue(ABasicType, typeidField, rec);
    if (c.TypeId.empty()) continue;
    // A record with children is a group, and only records at the end of the tree can be chosen.
    if (StringToInt(cache->GetBasicLocalValue(ABasicType, sonField, rec)) > 0) continue;
    c.Rec = rec;
    c.UserCode = cache->GetBasicLocalValue(ABasicType, codeField, rec);
    c.FullName = cache->GetBasicLocalValue(ABasicType, nameField, rec);
    rows.push_back(std::move(c));
  }
  return rows;
}

void THostBizControls::SelectBasic(TObject*, TBasicType ABasicType, TSelectBasicParam& ASelectParam,
                                   TSelectBasicOptions ASelectOptions, std::vector<TSelectBasicData>& AReturnArray,
                                   Integer& AReturnCount) {
  // Cleared first, so that each early return below reports that nothing was selected.
  AReturnCount = 0;
  std::vector<TCandidate> rows;
  try {
    rows = Candidates(ABasicType);
  } catch (const Exception& e) {
    // A failed load ends the selection with a line on the screen instead of an exception inside
    // the control's event.
    FScreen.Line("HostError: " + e.Message());
    return;
  }
  std::vector<size_t> chosen;
  String search = Trim(ASelectParam.SearchString);
  std::vector<TCandidate> offered = rows;
  if (!search.empty()) {
    // An exact user code wins over any name match and skips the dialog. The comparison is
    // case-sensitive, and the first of several equal codes is taken.
    for (size_t i = 0; i < rows.size() && chosen.empty(); ++i)
      if (rows[i].UserCode == search) chosen.push_back(i);
    if (chosen.empty()) {
      std::vector<TCandidate> named;
      for (const TCandidate& c : rows)
        if (c.FullName.find(search) != String::npos) named.push_back(c);
      // One name containing the text is taken at once, as entry 0 of the narrowed list. Several
      // narrow what the dialog offers, and none leaves the full list. With just the stores 城东门店
      // and 城西门店, "城东" selects the first directly, while "门店" opens the dialog with both.
      if (named.size() == 1) {
        offered = named;
        chosen.push_back(0);
      } else if (!named.empty()) {
        offered = named;
      }
    } else {
      offered = rows;
    }
  }
  if (chosen.empty()) chosen = ShowSelectDialog(ABasicType, offered, ASelectOptions.Contains(TSelectBasicOption::opMultiSelect));
  // After a cancel AReturnArray keeps its old content, so callers have to go by AReturnCount.
  if (chosen.empty()) return;
  AReturnArray.assign(chosen.size(), TSelectBasicData{});
  for (size_t i = 0; i < chosen.size(); ++i) {
    // The indices count within the offered list, which may be shorter than rows.
    const TCandidate& c = offered[chosen[i]];
    AReturnArray[i].TypeId = c.TypeId;
    AReturnArray[i].Rec = c.Rec;
    AReturnArray[i].FullName = c.FullName;
  }
  AReturnCount = Integer(chosen.size());
}

std::vector<size_t> THostBizControls::ShowSelectDialog(TBasicType ABasicType, const std::vector<TCandidate>& ARows,
                                                       bool AMulti) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetName("frmHostSelect");
  form->SetCaption("选择" + GetBGFuncs().GetBasicTypeCaption(ABasicType));
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetPosition(TPosition::poScreenCenter);
  form->SetClientWidth(360);
  form->SetClientHeight(260);
  // One line per record: its code and full name; with several records
  // allowed a click on a line ticks or unticks it.
  auto* list = Create<TListBox>(form.get());
  list->SetName("lstRecords");
  list->SetParent(form.get());
  list->SetBounds(8, 8, 344, 212);
  auto lineOf = [&](size_t i, bool tick) {
    return String(AMulti ? (tick ? "√ " : "  ") : "") + ARows[i].UserCode + "  " + ARows[i].FullName;
  };
  // Lines are added in the order of ARows, so a line's index in the list is also the record's
  // index.
  for (size_t i = 0; i < ARows.size(); ++i) list->Items()->Add(lineOf(i, false));
  std::vector<bool> ticked(ARows.size(), false);
  // The click event needs an object with a method. It points at the list and the tick vector,
  // which both live until the modal call has returned.
  struct TTicker : TObject {
    TListBox* List = nullptr;
    std::vector<bool>* Ticked = nullptr;
    std::function<String(size_t, bool)> Line;
    void Click(TObject*) {
      Integer row = List->ItemIndex();
      if (row < 0 || size_t(row) >= Ticked->size()) return;
      (*Ticked)[size_t(row)] = !(*Ticked)[size_t(row)];
      List->Items()->SetStrings(row, Line(size_t(row), (*Ticked)[size_t(row)]));
      // Selects the row again after its text was replaced, so the highlight stays on the clicked
      // line.
      List->SetItemIndex(row);
    }
  } ticker;
  ticker.List = list;
  ticker.Ticked = &ticked;
  ticker.Line = lineOf;
  if (AMulti) list->OnClick = TNotifyEvent(&ticker, &TTicker::Click);
  auto* ok = Create<TButton>(form.get());
  ok->SetName("btnOK");
  ok->SetParent(form.get());
  ok->SetCaption("确定");
  ok->SetBounds(196, 228, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Create<TButton>(form.get());
  cancel->SetName("btnCancel");
  cancel->SetParent(form.get());
  cancel->SetCaption("取消");
  cancel->SetBounds(277, 228, 75, 25);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  form->SetActiveControl(list);
  std::vector<size_t> chosen;
  if (form->ShowModal() != mrOk || ARows.empty()) return chosen;
  // The result follows the order of the list, not the order of the clicks.
  for (size_t i = 0; i < ticked.size(); ++i)
    if (ticked[i]) chosen.push_back(i);
  // In single selection nothing is ever ticked, so the highlighted line is the answer.
  if (chosen.empty() && list->ItemIndex() >= 0) chosen.push_back(size_t(list->ItemIndex()));
  return chosen;
}
