// The master-data bound button edit: selection, typeid and rec, value,
// leaving, the record-changed broadcast and following a master.
#include "bizcontrols/rkBasicinfoComponent.h"

#include <algorithm>

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

// Constant initialisation makes both hooks null before any dynamic initialiser runs, so an early
// reader sees null.
constinit TShowFunctionSelectHook ShowFunctionSelectHook = nullptr;
// While this is null, DoSelectBasic treats a self-defined kind as if nothing had been chosen.
constinit TSelectMultSelfBasicDataHook SelectMultSelfBasicDataHook = nullptr;

namespace {

// Accepts 1 to BasicTypeCount - 1 and throws for the rest, so an ordinal from a layout never
// becomes an invalid kind. MatchChanged catches the exception and blanks its text.
TBasicType BoundKindOf(Integer AOrd) {
  if (AOrd <= 0 || AOrd >= BasicTypeCount) throw EConvertError("no kind " + IntToStr(AOrd));
  return TBasicType(AOrd);
}

}  // namespace

TGLabelBtnEdit::TGLabelBtnEdit(TComponent* AOwner) : TRKLabelBtnEdit(AOwner) {
  FOrgTextAssigned = false;
  SetEnabled(true);
  FSelfBasicType = 0;
  FBasicTypeOther = TBasicType::btNo;
  Edit()->SetTabStop(true);
  FSelectOptions = TSelectBasicOptions{TSelectBasicOption::opInsert, TSelectBasicOption::opRemember};
  FBasicinfoEditBandType = TBasicinfoEditBandType::bebtSelectRecord;
  FBaseInfoValueType = TBaseInfoValueType::biTypeID;
  FPopUpMenu = Create<TPopupMenu>(this);
  FTabStopInner = true;
}

// ---- settings --------------------------------------------------------------------

bool TGLabelBtnEdit::FieldInKind() const {
  // Both ends of the range belong to the kind. Without a record table or a kind there is no range,
  // and the answer is false.
  if (!FBasicRecord || FBasicType == TBasicType::btNo) return false;
  return FFieldsList >= FBasicRecord->BeginField(FBasicType) && FFieldsList <= FBasicRecord->EndField(FBasicType);
}

void TGLabelBtnEdit::SetBasicType(TBasicType AValue) {
  FBasicType = AValue;
  SetFieldAfter();
}

void TGLabelBtnEdit::SetFieldsList(TFieldsList AValue) {
  FFieldsList = AValue;
  SetFieldAfter();
}

// Runs after either half of the kind and field pair is set. When the kind changes first, the old
// field usually lies outside it and nothing is applied; the call for the new field then finds a
// matching pair and applies it.
void TGLabelBtnEdit::SetFieldAfter() {
  if (!FBasicRecord) return;
  try {
    TrkBasicGFunctions& g = GetBGFuncs();
    TBasicFieldType* entry = FBasicRecord->FieldsArray(FFieldsList);
    if (FBasicType != TBasicType::btNo) {
      if (!FieldInKind() || !entry) return;
      // A field for which IsVsfField holds takes the catalogue caption even with FUseDevCaption
      // set. Other fields take it only when that flag is off and IsNotBasicField is false.
      if ((!g.IsNotBasicField(FFieldsList) && !FUseDevCaption) || IsVsfField(FFieldsList))
        SetCaption(entry->DisplayCaption);
      CopyDatatypes(entry->DataTypes.get(), DataTypes());
      SetMaxLength(entry->DataTypes->Length());
      // Only an unset other kind is filled in, so one that was assigned earlier wins over the
      // entry's.
      if (FBasicTypeOther == TBasicType::btNo) FBasicTypeOther = entry->BasicTypeOther;
    } else if (entry && g.IsNumberField(FFieldsList)) {
      CopyDatatypes(entry->DataTypes.get(), DataTypes());
      SetMaxLength(entry->DataTypes->Length());
    }
  } catch (const Exception&) {
    // Without a catalogue the control keeps its own settings.
  }
}

void TGLabelBtnEdit::SetTabStop(bool AValue) {
  // Remembered because DoKeyPress1 applies it again to the outer control.
  FTabStopInner = AValue;
  Edit()->SetTabStop(AValue);
}

void TGLabelBtnEdit::SetFuncRelateHandler(TrkFuncRelateHandler* AValue) {
  // A handler that is set cannot be replaced directly: pass null first, then the new one.
  if (!AValue || !FFuncRelateHandler) FFuncRelateHandler = AValue;
}

void TGLabelBtnEdit::SetOrgText(const String& AValue) {
  // Only the first text set while the control is showing is taken as the original. DoExit moves
  // this baseline on by writing the members directly, and WriteChangeLog compares against it.
  if (FOrgTextAssigned || !Showing()) return;
  FOrgText = AValue;
  FOrgTextAssigned = true;
}

// Tests the typeid and not the text, so typed text without a chosen record still counts as blank.
bool TGLabelBtnEdit::GetBlank() { return FTypeid.empty(); }

// ---- selection ---------------------------------------------------------------------

String TGLabelBtnEdit::NameOf(TFieldsList AField, Integer ARec) {
  return FBasicDataLocalClass->GetBasicLocalValue(AField, ARec);
}

bool TGLabelBtnEdit::DoSelectBasic(TSelectBasicMode AMode, const String& AText) {
  // These two modes edit a field's text and have no record to choose, so the call succeeds without
  // asking anyone.
  if (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtModifyField ||
      FBasicinfoEditBandType == TBasicinfoEditBandType::bebtOther)
    return true;
  TBasicType kind = FBasicType;
  TFieldsList nameField = FFieldsList;
  // With another kind set, the selection runs on that kind, and the names shown come from its
  // full-name field, not from FFieldsList.
  if (FBasicTypeOther != TBasicType::btNo) {
    kind = FBasicTypeOther;
    try {
      nameField = GetBGFuncs().GetFullNameField(kind);
    } catch (const Exception&) {
      nameField = TFieldsList::flNull;
    }
  }
  TSelectBasicParam param;
  ClearZero(param);
  param.SelectBasicMode = AMode;
  param.SearchString = AMode == TSelectBasicMode::sbtKeyDown ? AText : String();
  param.SourceFieldsList = FFieldsList;

  // Kept so that a selection ending with no record can restore the earlier result. The handler
  // receives a copy of the old array, with the count at 0.
  std::vector<TSelectBasicData> savedArray = FReturnArray;
  Integer savedCount = FReturnCount;
  FReturnCount = 0;
  std::vector<TSelectBasicData> chosen = FReturnArray;
  Integer count = 0;
  bool self = TRkSelfBasicTypeAccess::IsSelfBasicType(FSelfBasicType);
  if (self) {
    // A self-defined kind rules out the other kind. The member stays cleared after this call, so
    // the branch below that calls SetTypeidOther is not taken for it.
    FBasicTypeOther = TBasicType::btNo;
    FSelectOptions.Exclude(TSelectBasicOption::opRemember);
    if (SelectMultSelfBasicDataHook)
      count = SelectMultSelfBasicDataHook(FSelfBasicType, FSelectOptions, FBasicDataLocalClass, OnrkRefresh,
                                          FBasicRecord, FGridFieldConfigClass, FSelfBasicTypeAccess, param, chosen,
                                          count);
  } else if (OnSelectBasic) {
    OnSelectBasic(this, kind, param, FSelectOptions, chosen, count);
  }
  // A count beyond what the array holds names records that are not there.
  count = std::clamp<Integer>(count, 0, Integer(chosen.size()));
  if (count == 0) {
    // Nothing was chosen: typeid, rec and text were not touched, so restoring the array and its
    // count brings back the earlier selection.
    FReturnCount = savedCount;
    FReturnArray = std::move(savedArray);
  } else {
    FReturnCount = count;
    FReturnArray = chosen;
    const TSelectBasicData& first = chosen[0];
    if (FBasicTypeOther != TBasicType::btNo) {
      SetTypeidOther(first.TypeId);
      if (FBasicRecord)
        if (TBasicFieldType* e = FBasicRecord->FieldsArray(FFieldsList)) e->SetValue(Variant(first.TypeId));
    }
    // Written directly, since SetTypeid would look the id up under FBasicType, while the chosen
    // record may belong to the other kind.
    FTypeid = first.TypeId;
    FRec = first.Rec;
    if (self || FBasicDataLocalClass) {
      try {
        // Two records A and B show as "A,B"; with C as a third the text is "A,B,等...".
        // Self-defined records bring their own FullName, the others are read from the cache by
        // rec.
        auto name = [&](const TSelectBasicData& d) { return self ? d.FullName : NameOf(nameField, d.Rec); };
        String text = name(chosen[0]);
        if (count >= 2) text += "," + name(chosen[1]);
        if (count >= 3) text += ",等...";
        SetText(text);
      } catch (const Exception&) {
        SetText(String());
      }
    }
    // Must follow SetText: DoExit compares the text with FLastText and would otherwise put the
    // previous name back.
    FLastText = Text();
    if (FSelfBasicType == SELFBASICTYPEGROUPIDBEIGN && FSelfBasicTypeAccess)
      SetCaption(FSelfBasicTypeAccess->GetSelfBTName(first.Rec));
    if (OnTypeIdChange) OnTypeIdChange(this);
  }
  // Sent even when nothing was chosen, so followers read the master again in both cases.
  TypeidChangedMsg();
  return count > 0;
}

void TGLabelBtnEdit::DoBtnClick(TObject* Sender) {
  // The selection finishes before the base handler runs. A read-only or disabled control skips the
  // selection, but the base handler still runs.
  if (!ReadOnly() && Enabled()) DoSelectBasic(TSelectBasicMode::sbtBtnClick, String());
  TRKLabelBtnEdit::DoBtnClick(Sender);
}

void TGLabelBtnEdit::DoDblClick(TObject* Sender) {
  if (!ReadOnly() && Enabled()) DoSelectBasic(TSelectBasicMode::sbtDblClick, String());
  TRKLabelBtnEdit::DoDblClick(Sender);
}

void TGLabelBtnEdit::DoKeyDown1(TObject* Sender, Word& Key, TShiftState Shift) {
  // Return searches for the typed text. The outcome is stored before the base handler sees the
  // key.
  if (Key == VK_RETURN && (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelectRecord ||
                           FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelRecCanModify))
    SetSonClassSelectBasicOk(DoSelectBasic(TSelectBasicMode::sbtKeyDown, Text()));
  TRKLabelBtnEdit::DoKeyDown1(Sender, Key, Shift);
}

void TGLabelBtnEdit::DoKeyPress1(TObject* Sender, char& Key) {
  TWinControl::SetTabStop(FTabStopInner);
  TRKLabelBtnEdit::DoKeyPress1(Sender, Key);
}

// ---- typeid, rec, other record -----------------------------------------------------

void TGLabelBtnEdit::SetTypeid(const String& AValue) {
  // Compared before FTypeid is overwritten. Only a change beyond letter case is broadcast, whereas
  // OnTypeIdChange fires on every call.
  bool differ = !AnsiSameText(AValue, FTypeid);
  FTypeid = AValue;
  if (FBasicDataLocalClass) {
    try {
      if (Trim(AValue).empty()) {
        SetText(String());
        FRec = 0;
        FReturnCount = 0;
      } else {
        TrkBasicGFunctions& g = GetBGFuncs();
        TFieldsList field = FFieldsList == TFieldsList::flNull ? g.GetFullNameField(FBasicType) : FFieldsList;
        TBasicLocalValue* row = FBasicDataLocalClass->GetLocalValueClass(FBasicType, AValue);
        // The text and the rec are both read before SetText, because row is the cache's one shared
        // result object and another look-up would overwrite it.
        String text = row->GetValue(field);
        // A typeid without a record yields "" here, StrToInt throws, and the handler below blanks
        // the control.
        Integer rec = StrToInt(row->GetValue(g.GetRecField(FBasicType)));
        SetText(text);
        FRec = rec;
        FReturnCount = 1;
        FReturnArray.assign(1, TSelectBasicData{});
        FReturnArray[0].Rec = rec;
        FReturnArray[0].TypeId = AValue;
        FReturnArray[0].FullName = Text();
      }
      FLastText = Text();
      SetOrgText(Text());
    } catch (const Exception&) {
      SetText(String());
      FTypeid.clear();
      FLastText.clear();
      // A rec of -1 marks a failed look-up, while 0 stands for a selection that was cleared on
      // purpose.
      FRec = -1;
      SetOrgText(String());
      FReturnCount = 0;
    }
  }
  // DoAfterSetTypeID takes references and writes the members from them, so it gets local copies
  // rather than the members themselves.
  String tid = FTypeid, text = Text(), last = FLastText;
  Integer rec = FRec;
  DoAfterSetTypeID(tid, text, last, rec);
  if (OnTypeIdChange) OnTypeIdChange(this);
  if (differ) TypeidChangedMsg();
}

void TGLabelBtnEdit::SetRec(Integer AValue) {
  FRec = AValue;
  // Without a cache only the number is stored: text and typeid stay as they are, and neither the
  // broadcast nor the event is sent.
  if (!FBasicDataLocalClass) return;
  try {
    TrkBasicGFunctions& g = GetBGFuncs();
    TFieldsList field = FFieldsList == TFieldsList::flNull ? g.GetFullNameField(FBasicType) : FFieldsList;
    TBasicLocalValue* row = FBasicDataLocalClass->GetLocalValueClass(FBasicType, AValue);
    String text = row->GetValue(field);
    String tid = row->GetValue(g.GetTypeidField(FBasicType));
    // A rec that names no record leaves nothing to show: it is a failed
    // look-up, not a record with an empty typeid.
    if (tid.empty() && AValue != 0) throw EConvertError("no record " + IntToStr(AValue));
    SetText(text);
    FTypeid = tid;
    // Only rec 0 gets here with an empty typeid: the cache has no row for it, so the text is blank
    // and FRec stays 0. SetRec(-1), or a rec the cache lacks, has thrown above and ends with FRec
    // at -1.
    if (tid.empty()) {
      FReturnCount = 0;
    } else {
      FReturnCount = 1;
      FReturnArray.assign(1, TSelectBasicData{});
      FReturnArray[0].Rec = AValue;
      FReturnArray[0].TypeId = tid;
      FReturnArray[0].FullName = Text();
    }
    FLastText = Text();
    SetOrgText(Text());
  } catch (const Exception&) {
    SetText(String());
    FTypeid.clear();
    FRec = -1;
    FLastText = Text();
    SetOrgText(FLastText);
    FReturnCount = 0;
  }
  // Unlike SetTypeid, this broadcasts even when the record is the same, and does so before the
  // event.
  TypeidChangedMsg();
  if (OnTypeIdChange) OnTypeIdChange(this);
}

Integer TGLabelBtnEdit::GetRec() {
  // Not a plain read: the leave handling runs first so that the rec fits the text. If the user has
  // emptied a selecting control but not yet left it, DoExit sets FRec to 0 and 0 is returned.
  DoExit();
  return FRec;
}

// Shows the full name of a record of the other kind; FTypeid and FRec are left to the caller. A
// null cache is turned into an exception so that it ends like a failed look-up, with no text and
// no id.
void TGLabelBtnEdit::SetTypeidOther(const String& AValue) {
  FTypeidOther = AValue;
  try {
    AssertDev(FBasicDataLocalClass != nullptr, Name() + " BasicDataLocalClass");
    if (!FBasicDataLocalClass) throw EConvertError("no cache");
    String text = FBasicDataLocalClass->GetBasicLocalValue(
        FBasicTypeOther, GetBGFuncs().GetFullNameField(FBasicTypeOther), AValue);
    SetText(text);
    FLastText = Text();
    SetOrgText(Text());
  } catch (const Exception&) {
    SetText(String());
    FTypeidOther.clear();
  }
}

void TGLabelBtnEdit::DoAfterSetTypeID(String& ATypeid, String& AText, String& ALastText, Integer& ARec) {
  FTypeid = ATypeid;
  // The text goes first because SetText overwrites FLastText when no kind is bound. Setting it
  // only when it differs avoids running SetText's side effects again.
  if (Text() != AText) SetText(AText);
  FLastText = ALastText;
  FRec = ARec;
}

void TGLabelBtnEdit::DoAfterSelBasicRecord(String& ATypeid, String& AText, String& ALastText, Integer& ARec) {
  DoAfterSetTypeID(ATypeid, AText, ALastText, ARec);
}

void TGLabelBtnEdit::SetText(const String& AValue) {
  TRKLabelBtnEdit::SetText(AValue);
  // With a bound kind FLastText stays as it was, which lets DoExit recognise unconfirmed text.
  // Without a kind, whatever is set counts as confirmed at once.
  if (FBasicType != TBasicType::btNo) return;
  FLastText = AValue;
  if (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelectRecord)
    SetOrgText(Text());
  else
    SetChackedValue(AValue);
}

// ---- value ------------------------------------------------------------------------------

Variant TGLabelBtnEdit::Value() {
  Variant result;
  try {
    String text = Trim(Text());
    TValueType type = DataTypes()->ValueType();
    // Blank text gives "" for strings and dates, an empty Variant for times and 0 for the
    // remaining types.
    if (text.empty()) {
      switch (type) {
        case TValueType::vtString:
        case TValueType::vtDate: return Variant(String());
        case TValueType::vtTime: return result;
        default: return Variant(Integer(0));
      }
    }
    if (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtModifyField ||
        FBasicinfoEditBandType == TBasicinfoEditBandType::bebtOther) {
      switch (type) {
        // Strings are returned with their outer spaces; the other types convert the trimmed text.
        case TValueType::vtString: return Variant(Text());
        case TValueType::vtDouble:
        case TValueType::vtDoubleNoTotal: return Variant(double(StringToFloatBit(text, DataTypes()->Digital())));
        case TValueType::vtInteger: return Variant(StringToInt(text));
        default: return Variant(text);
      }
    }
    // The order decides which id is the value: self-defined kind, then other kind, then bound
    // kind. SetValue tests them in the same order, so a value read here goes back to the same
    // place.
    if (TRkSelfBasicTypeAccess::IsSelfBasicType(FSelfBasicType)) return Variant(FTypeid);
    if (FBasicTypeOther != TBasicType::btNo) {
      if (FBaseInfoValueType == TBaseInfoValueType::biTypeID) return Variant(FTypeidOther);
      // No member holds the other kind's rec, so it is looked up on each read. A missing record
      // gives "", StrToInt throws, and the caller gets an empty Variant after the message.
      return Variant(StrToInt(FBasicDataLocalClass->GetBasicLocalValue(
          FBasicTypeOther, GetBGFuncs().GetRecField(FBasicTypeOther), FTypeidOther)));
    }
    if (FBasicType != TBasicType::btNo) {
      if (FBaseInfoValueType == TBaseInfoValueType::biTypeID) return Variant(FTypeid);
      return Variant(GetRec());
    }
  } catch (const Exception& e) {
    KaiFaTip(Name() + " " + e.Message());
  }
  return result;
}

void TGLabelBtnEdit::SetValue(const Variant& AValue) {
  try {
    String text = AValue.IsNull() || AValue.IsEmpty() ? String() : AValue.AsString();
    // This shows the raw value first. The branches below replace it with the record's name where
    // they look one up; in the field-editing modes with a bound kind it stays.
    SetText(text);
    if (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtModifyField ||
        FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelRecCanModify)
      SetOrgText(text);
    if (text.empty()) {
      // The text is already empty here, so a follower asking for the rec runs DoExit, which in the
      // selecting modes clears typeid and rec and answers 0.
      if (!FTypeid.empty()) TypeidChangedMsg();
      FRec = 0;
      FTypeidOther.clear();
      FTypeid.clear();
      SetOrgText(String());
      return;
    }
    bool selecting = FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelectRecord ||
                     FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelRecCanModify;
    if (TRkSelfBasicTypeAccess::IsSelfBasicType(FSelfBasicType)) {
      if (FSelfBasicTypeAccess) SetText(FSelfBasicTypeAccess->GetSelfData(FSelfBasicType, text).FullName);
      FTypeid = text;
    } else if (FBasicTypeOther != TBasicType::btNo) {
      if (FBaseInfoValueType == TBaseInfoValueType::biTypeID) {
        SetTypeidOther(text);
      } else if (FBasicDataLocalClass) {
        // The value is a rec here and is first translated to a typeid. Text that is not a number
        // counts as rec 0.
        SetTypeidOther(FBasicDataLocalClass->GetBasicLocalValue(
            FBasicTypeOther, GetBGFuncs().GetTypeidField(FBasicTypeOther), StringToIntDef(text, 0)));
      }
    } else if (FBasicType != TBasicType::btNo && selecting) {
      if (FBaseInfoValueType == TBaseInfoValueType::biTypeID)
        SetTypeid(text);
      else
        SetRec(StringToIntDef(text, 0));
    }
  } catch (const Exception& e) {
    KaiFaTip(Name() + " " + e.Message());
  }
}

// ---- leaving ------------------------------------------------------------------------------

void TGLabelBtnEdit::DoExit() {
  switch (FBasicinfoEditBandType) {
    case TBasicinfoEditBandType::bebtModifyField:
      if (FBasicTypeOther != TBasicType::btNo) {
        SetText(FLastText);
      } else if (FieldInKind()) {
        // Writes into the shared table entry, so other users of that entry see the text. The
        // entry's first write also becomes its default value.
        if (TBasicFieldType* e = FBasicRecord->FieldsArray(FFieldsList)) e->SetValue(Variant(Text()));
      }
      break;
    case TBasicinfoEditBandType::bebtSelectRecord:
    case TBasicinfoEditBandType::bebtSelRecCanModify:
      // Emptying the text is how a user deselects a record. Text that differs from FLastText is
      // put back with bebtSelectRecord, but stays beside the chosen typeid with
      // bebtSelRecCanModify.
      if (Trim(Text()).empty()) {
        FTypeid.clear();
        FSonnum = 0;
        FRec = 0;
        FLastText.clear();
        FReturnCount = 0;
        FReturnArray.clear();
        String tid, text = Text(), last;
        Integer rec = 0;
        DoAfterSetTypeID(tid, text, last, rec);
      } else if (FBasicinfoEditBandType == TBasicinfoEditBandType::bebtSelectRecord && Text() != FLastText) {
        // Typed but not confirmed by a selection.
        SetText(FLastText);
      }
      break;
    case TBasicinfoEditBandType::bebtOther: break;
  }
  // The log must be written before FOrgText moves on: the other way round both texts would be
  // equal and no change would be logged. FOrgText is set directly because SetOrgText ignores later
  // assignments.
  WriteChangeLog();
  FOrgText = Text();
  FOrgTextAssigned = true;
  TRKLabelBtnEdit::DoExit();
}

void TGLabelBtnEdit::WriteChangeLog() {
  if (!IsVsfField(FFieldsList) || !GetBillStatus || !FAllowEditAfterPost) return;
  // Starts at 0, so a handler that leaves the status alone causes no log entry; only status 3
  // does.
  Byte status = 0;
  GetBillStatus(this, status);
  // The comparison ignores case, so a change from "abc" to "ABC" is not logged.
  if (status != 3 || !VsfLogAdd || AnsiSameText(Text(), FOrgText)) return;
  TrkChangeLog log;
  if (GetEtypeID) GetEtypeID(this, log.Etypeid);
  if (GetVchCode) GetVchCode(this, log.VchCode);
  if (GetVchType) GetVchType(this, log.GroupID);
  log.ControlName = Name();
  log.AfterEdit = Text();
  log.BeforeEdit = FOrgText;
  if (VsfChange) VsfChange(this, log);
  VsfLogAdd(this, log);
}

// ---- broadcast and following --------------------------------------------------------------

void TGLabelBtnEdit::TypeidChangedMsg() {
  // A read-only control does not broadcast, so its followers are not told of records set by code.
  if (ReadOnly()) return;
  TForm* form = rkbasicfun::GetParentForm(this);
  if (!form) return;
  try {
    // A receiver may free components (itself included): the loop walks a
    // snapshot of window handles, and a freed control's handle answers
    // nothing (handles are never reused).
    std::vector<HWND> receivers;
    receivers.reserve(size_t(form->ComponentCount()));
    for (Integer i = 0; i < form->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(form->Components(i))) {
        try {
          receivers.push_back(w->Handle());
        } catch (const Exception&) {
          // A control that cannot have a window hears nothing.
        }
      }
    // The sender's handle travels in WParam, and MatchChanged turns it back into the control.
    // SendMessage returns only after the receiver has handled the message, so followers are up to
    // date when this loop ends.
    intptr_t self = intptr_t(Handle());
    for (HWND h : receivers)
      if (IsWindow(h)) SendMessage(h, MATCH_CHANGED_MSG, self, 0);
  } catch (...) {
    // A receiver's failure does not reach the sender.
  }
}

void TGLabelBtnEdit::MatchChanged(TMessage& m) {
  if (m.WParam < 0 || FMatchFieldsList == TFieldsList::flNull) return;
  // A WParam of 0 or a handle that is no longer a window gives no sender, and the follower blanks
  // its text.
  TWinControl* sender = m.WParam > 0 && IsWindow(HWND(m.WParam)) ? FindControl(HWND(m.WParam)) : nullptr;
  if (!sender) {
    SetText(String());
    return;
  }
  auto* master = dynamic_cast<TGLabelBtnEdit*>(sender);
  // Every window control the form owns gets every broadcast, so a follower picks out its master by
  // name and ignores the rest, including its own.
  if (!master || master->Name() != FMatchControl) return;
  if (!FBasicDataLocalClass) return;
  try {
    // The master's GetRec runs its leave handling first, so typed but unconfirmed text in the
    // master is not followed.
    String text = FBasicDataLocalClass->GetBasicLocalValue(master->BasicType(), FMatchFieldsList, master->GetRec());
    if (FSelfBasicTypeAccess) {
      Integer other = 0;
      if (TRkLayoutAccess* layout = FSelfBasicTypeAccess->LayoutAccess())
        other = layout->GetBasicTypeOther(0, FMatchFieldsList);
      TBasicFieldType* entry = FBasicRecord ? FBasicRecord->FieldsArray(FMatchFieldsList) : nullptr;
      // The layout's answer comes first; the entry's other kind is used only when the layout gives
      // 0 or there is no layout.
      if (other == 0 && entry) other = Integer(entry->BasicTypeOther);
      if (TRkSelfBasicTypeAccess::IsSelfBasicType(other)) {
        text = FSelfBasicTypeAccess->GetSelfData(other, text).FullName;
      } else if (other > 0) {
        TBasicType kind = BoundKindOf(other);
        TFieldsList name = GetBGFuncs().GetFullNameField(kind);
        // The text read from the master's record is itself a key here. For a fixed string field it
        // is a typeid; otherwise "12" means rec 12. An empty key fails in StrToInt and blanks the
        // text.
        if (entry && entry->DataTypes->ValueType() == TValueType::vtString && entry->FixedField)
          text = FBasicDataLocalClass->GetBasicLocalValue(kind, name, text);
        else
          text = FBasicDataLocalClass->GetBasicLocalValue(kind, name, StrToInt(text));
      }
    }
    SetText(text);
  } catch (const Exception&) {
    SetText(String());
  }
}

void TGLabelBtnEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case MATCH_CHANGED_MSG: MatchChanged(m); return;
    case RELATE_FUNC_REFRESH:
      // The refresh names one control by number, and controls with another number ignore it.
      if (Integer(m.WParam) == FControlNo) CreateRelateMenu();
      return;
    case CM_ENTER:
      // Taken before the base class handles the entry, so that DoExit can return to the text the
      // user found on entering.
      FLastText = Text();
      TRKLabelBtnEdit::Dispatch(m);
      return;
    case CM_EXIT:
      TRKLabelBtnEdit::Dispatch(m);
      // Checked after the base class has handled the exit, so followers read the master in its
      // final state.
      if (Text().empty()) TypeidChangedMsg();
      return;
    case CM_ENABLEDCHANGED:
      TRKLabelBtnEdit::Dispatch(m);
      // Done after the base call so that the label follows the control's new state; a control
      // without a label skips it.
      if (EditLabel()) EditLabel()->SetEnabled(Enabled());
      return;
    default: TRKLabelBtnEdit::Dispatch(m);
  }
}
