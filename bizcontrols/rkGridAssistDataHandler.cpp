/*
 * Computes grid columns whose cells are answered by a stored procedure. A column's configuration
 * text is split into parameters, each fed from the current row, a form control or a date, and
 * these are matched to the parameter order the helper reports for the procedure. For each row the
 * row's ids must be handed over with SetGridValues before GetValue is called, because the
 * parameters keep that text until the next call. GetValue then gathers the arguments, appends the
 * system parameters and runs the helper's query. Form controls, helper and system parameter list
 * are borrowed; columns and their parameters are owned here and freed by hand.
 */
#include "bizcontrols/rkGridAssistDataHandler.h"

#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/RkClasss.h"
#include "foundation/rkbasicfun.h"
#include "platform/db/Params.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"

// ------------------------------------------------------------ GetBasicComList

void ClearBasicComList(TStringList* AList) {
  if (!AList) return;
  for (Integer i = 0; i < AList->Count(); ++i) {
    // Only the groups are ours; a handler-mode entry is a control of the
    // form and stays alive.
    auto* group = dynamic_cast<TStringList*>(AList->GetObject(i));
    if (!group) continue;
    // The caption objects go before their group, since the group is the only way to reach them.
    for (Integer k = 0; k < group->Count(); ++k) FreeObject(group->GetObject(k));
    FreeObject(group);
  }
  AList->Clear();
}

// Fills AList in one of two shapes. Handler mode gives control name to control; otherwise each
// entry is a kind ordinal as text, such as "2" for btPtype, holding a list of captions with their
// control names. The list is emptied first, so a null form leaves it empty.
void GetBasicComList(TComponent* AForm, TStringList* AList, TBasicRecordAll_C* ARecordAll, bool AIsGetHandler) {
  if (!AList) return;
  ClearBasicComList(AList);
  if (!AForm) return;
  for (Integer i = 0; i < AForm->ComponentCount(); ++i) {
    TComponent* c = AForm->Components(i);
    TBasicType kind = TBasicType::btNo;
    TFieldsList field = TFieldsList::flNull;
    String caption;
    bool visible = false;
    if (auto* e = dynamic_cast<TGLabelBtnEdit*>(c)) {
      kind = e->BasicType(), field = e->FieldsList(), caption = e->Caption(), visible = e->Visible();
    } else if (auto* d = dynamic_cast<TGLabelEmptyDate*>(c)) {
      kind = d->BasicType(), field = d->FieldsList(), caption = d->Caption(), visible = d->Visible();
    } else if (auto* b = dynamic_cast<TGLabelComBox*>(c)) {
      kind = b->BasicType(), field = b->FieldsList(), caption = b->Caption(), visible = b->Visible();
    } else {
      continue;
    }
    if (field == TFieldsList::flNull || !visible) continue;
    TBasicFieldType* entry = ARecordAll ? ARecordAll->FieldsArray(field) : nullptr;
    // A control counts only if its field is marked fixed in the record table or is one of the two
    // free field groups. Without a record table only the free groups remain.
    if (!((entry && entry->FixedField) || IsDsfField(field) || IsVsfField(field))) continue;
    if (AIsGetHandler) {
      AList->AddObject(c->Name(), c);
      continue;
    }
    const String key = IntToStr(Integer(kind));
    Integer at = AList->IndexOf(key);
    // The first control of a kind creates the group and later ones join it. ClearBasicComList must
    // release these groups.
    if (at < 0) at = AList->AddObject(key, Create<TStringList>());
    static_cast<TStringList*>(AList->GetObject(at))->AddObject(caption, Create<TRCapName>(caption, c->Name()));
  }
}

// ---------------------------------------------------------------- TRCompParam

Variant TRCompParam::GetValue() const {
  // An Unassigned result means the source cannot supply a value, and GetValueWith then gives up
  // the whole row. An empty string is a real value and is passed on.
  switch (CompType) {
    case TAssisComType::atGrid: {
      if (GridValues.find('"') == String::npos) {
        // No quotes: the comma-text rule comes down to commas between
        // trimmed items (blanks never occur inside a typeid).
        size_t at = 0;
        // For a row parameter BasicType is the position in the text: with "a,b,c" and 2, the loop
        // steps past two commas and "c" is returned. With "a,b" the second comma is missing and
        // the result is empty.
        for (Integer i = 0; i < BasicType; ++i) {
          at = GridValues.find(',', at);
          if (at == String::npos) return Variant(String());
          ++at;
        }
        const size_t end = GridValues.find(',', at);
        return Variant(Trim(std::string_view(GridValues).substr(at, end == String::npos ? String::npos : end - at)));
      }
      // With quotes present a comma may belong to an item, so the full comma-text parser has to
      // split the line.
      TOwned<TStringList> items = MakeOwned<TStringList>();
      items->SetCommaText(GridValues);
      if (BasicType < 0 || BasicType >= items->Count()) return Variant(String());
      return Variant(Trim(items->Get(BasicType)));
    }
    case TAssisComType::atEdit:
      // A null Comp fails all three casts and ends as Unassigned, so a control that was not found
      // needs no check of its own.
      if (auto* e = dynamic_cast<TGLabelBtnEdit*>(Comp)) return Variant(e->Typeid());
      if (auto* d = dynamic_cast<TGLabelEmptyDate*>(Comp)) return Variant(d->GetDateStr());
      if (auto* b = dynamic_cast<TGLabelComBox*>(Comp)) return Variant(b->Value());
      return Variant::Unassigned();
    case TAssisComType::atDate: return Variant(Value);
    case TAssisComType::atDateBegin:
      // Value is a number of days back from today: "30" gives the date 30 days ago, and empty or
      // non-numeric text gives today.
      return Variant(FormatDateTime("yyyy-MM-dd", Date() - StrToIntDef(Trim(Value), 0)));
    case TAssisComType::atDateEnd: return Variant(FormatDateTime("yyyy-MM-dd", Date()));
    case TAssisComType::atUnKnown: break;
  }
  return Variant::Unassigned();
}

// ------------------------------------------------------ TrkAssistColumnHandler

TrkAssistColumnHandler::TrkAssistColumnHandler(const String& ACaption, const String& AStoreName,
                                               TStrings* ASysParamList, Integer AID)
    : ID(AID), Caption(ACaption), StoreName(AStoreName), CompParams(MakeOwned<TStringList>()),
      FSysParamList(ASysParamList) {}

TrkAssistColumnHandler::~TrkAssistColumnHandler() {
  for (Integer i = 0; i < CompParams->Count(); ++i) FreeObject(CompParams->GetObject(i));
}

Variant TrkAssistColumnHandler::GetValue() {
  // A column is asked once per row: the lists and the output keep their
  // room between calls, unless the column is asked again while it asks.
  if (FBusy) {
    std::vector<String> names;
    std::vector<Variant> values;
    TOwned<TParams> output = MakeOwned<TParams>();
    return GetValueWith(names, values, output.get());
  }
  FBusy = true;
  // The destructor resets the flag on every way out, exceptions included; otherwise later calls
  // would keep taking the slower path with fresh buffers.
  struct TRelease {
    bool& Busy;
    ~TRelease() { Busy = false; }
  } release{FBusy};
  if (!FOutput) FOutput = MakeOwned<TParams>();
  FNames.clear();
  FValues.clear();
  FOutput->Clear();  // a call that answers nothing must not read the last row's answer
  return GetValueWith(FNames, FValues, FOutput.get());
}

// names and values grow in step, so equal indexes belong together. Null means an argument could
// not be determined; Unassigned means the query could not run, failed or returned nothing.
Variant TrkAssistColumnHandler::GetValueWith(std::vector<String>& names, std::vector<Variant>& values,
                                             TParams* output) {
  const TRCompParam* begin = nullptr;
  const TRCompParam* end = nullptr;
  Integer beginAt = -1, endAt = -1;
  for (size_t i = 0; i < ParamNames.size(); ++i) {
    names.push_back(ParamNames[i]);
    // The last declared parameter is taken as the procedure's output. It gets an empty placeholder
    // and needs no source, so with three names only the first two are looked up.
    if (i + 1 == ParamNames.size()) {
      values.push_back(Variant(String()));  // the output
      continue;
    }
    const Integer at = i < ParamIndexs.size() ? ParamIndexs[i] : -1;
    if (at < 0 || at >= CompParams->Count()) return Variant::Null();  // nothing says where it comes from
    const auto* p = static_cast<const TRCompParam*>(CompParams->GetObject(at));
    Variant v = p->GetValue();
    if (v.IsEmpty()) return Variant::Null();
    values.push_back(v);
    if (p->CompType == TAssisComType::atDateBegin) begin = p, beginAt = Integer(i);
    if (p->CompType == TAssisComType::atDateEnd) end = p, endAt = Integer(i);
  }
  // The range is put in order only when both ends are present. A begin value of "-5" days lies
  // five days ahead of today, so the two texts are swapped. The 1999 date serves the comparison
  // alone and is not sent.
  if (begin && end) {
    TDateTime from = 0, to = 0;
    if (!TryStrToDate(VariantToStr(values[size_t(beginAt)]), from)) from = EncodeDate(1999, 1, 1);
    if (!TryStrToDate(VariantToStr(values[size_t(endAt)]), to)) return Variant::Null();
    if (to < from) std::swap(values[size_t(beginAt)], values[size_t(endAt)]);
  }
  // System parameters go in last, so the indexes remembered for the two dates stay valid above and
  // the output keeps its declared place.
  if (FSysParamList)
    for (Integer i = 0; i < FSysParamList->Count(); ++i) {
      names.push_back(FSysParamList->Names(i));
      values.push_back(Variant(FSysParamList->ValueFromIndex(i)));
    }
  if (!FHelper || !FHelper->ExecQuery) return Variant::Unassigned();
  // Failures are reported to the user and become an empty result here, so an exception derived
  // from std::exception does not reach the grid while it asks for a cell.
  try {
    FHelper->ExecQuery(StoreName, names, values, output);
    if (output->Count() == 0) {
      SelfMessage("业务数据[" + Caption + "]的存储过程" + StoreName + "没有返回值。", "错误", TMsgStype::sError);
      return Variant::Unassigned();
    }
    return output->Items(0)->Value();
  } catch (const std::exception& e) {
    const auto* ex = dynamic_cast<const Exception*>(&e);
    SelfMessage("业务数据[" + Caption + "]取数失败：" + (ex ? ex->Message() : String(e.what())), "错误",
                TMsgStype::sError);
    return Variant::Unassigned();
  }
}

TBasicTypes TrkAssistColumnHandler::RowKinds() const {
  TBasicTypes kinds;
  for (Integer i = 0; i < CompParams->Count(); ++i) {
    const auto* p = static_cast<const TRCompParam*>(CompParams->GetObject(i));
    // The range test guards the cast, since BasicType is a plain integer. Parameters fed from
    // controls or dates do not depend on the row and are left out.
    if (p->CompType == TAssisComType::atGrid && p->BasicType >= 0 && p->BasicType < BasicTypeCount)
      kinds.Include(TBasicType(p->BasicType));
  }
  return kinds;
}

// ------------------------------------------------------- TrkGridAssistHandler

TrkGridAssistHandler::TrkGridAssistHandler(TComponent* AParentForm, TBasicRecordAll_C* ARecordAll,
                                           TrkAssitDataHelper* AHelper, TStrings* ASysParamList)
    : FParForm(AParentForm),
      FRa(ARecordAll),
      FHelper(AHelper),
      FControls(MakeOwned<TStringList>()),
      FSysParamList(ASysParamList),
      ColumnList(MakeOwned<TStringList>()) {
  // Handler mode is needed because AddOneColumn looks controls up by name. The list is a snapshot:
  // a control hidden at this moment is not in it.
  GetBasicComList(FParForm, FControls.get(), FRa, true);
}

TrkGridAssistHandler::~TrkGridAssistHandler() {
  for (Integer i = 0; i < ColumnList->Count(); ++i) FreeObject(ColumnList->GetObject(i));
}

void TrkGridAssistHandler::SetSysParamList(TStrings* v) {
  FSysParamList = v;
  // Each column keeps its own pointer to the list, so existing columns must be told as well as
  // later ones.
  for (Integer i = 0; i < ColumnList->Count(); ++i)
    static_cast<TrkAssistColumnHandler*>(ColumnList->GetObject(i))->SetSysParamList(v);
}

void TrkGridAssistHandler::RemoveColumn(const String& ACaption) {
  const Integer i = ColumnList->IndexOf(ACaption);
  if (i < 0) return;
  FreeObject(ColumnList->GetObject(i));
  ColumnList->Delete(i);
  // The caption may be listed under several kinds, so every kind's list is searched.
  for (auto& captions : BtToColumnNames)
    std::erase_if(captions, [&](const String& c) { return AnsiSameText(c, ACaption); });
}

// AConfig is split at "$": first the procedure id, then six items per parameter: row flag, control
// name, kind, parameter name, value, source. "7$1$$2$P$$0" reads as procedure 7 with one parameter
// P taken from position 2 of the row.
void TrkGridAssistHandler::AddOneColumn(const String& ACaption, const String& AConfig) {
  // The old column goes before the new text is checked, so a configuration that is rejected leaves
  // no column under this caption.
  RemoveColumn(ACaption);
  TOwned<TChaiStrings> items(Create<TChaiStrings>(nullptr));
  items->SetDevideStr("$");
  items->SetChaiStrings(AConfig);
  // Items the split dropped at the end read as empty.
  auto item = [&](Integer i) { return i < items->Count() ? items->Strings(i) : String(); };
  const Integer id = StrToIntDef(Trim(item(0)), 0);
  if (id <= 0) return;
  TOwned<TrkAssistColumnHandler> column(Create<TrkAssistColumnHandler>(
      ACaption, FHelper ? FHelper->GetStoreNameByID(id) : String(), FSysParamList, id));
  column->SetHelper(FHelper);
  // Kinds are collected locally and registered only after all parameters passed, so an early
  // return leaves the shared kind tables untouched.
  std::vector<TBasicType> kinds;
  for (Integer at = 1; at < items->Count(); at += 6) {
    const Integer kind = StrToIntDef(Trim(item(at + 2)), 0);
    const Integer source = StrToIntDef(Trim(item(at + 5)), 0);
    const bool fromRow = item(at) == "1";
    // Both checks stand before the parameter is created, so returning here leaves nothing behind;
    // the half-built column is released by its owner.
    if (kind < 0 || kind >= BasicTypeCount) return;
    if (!fromRow && (source < 0 || source > Integer(TAssisComType::atDateEnd))) return;
    auto* p = Create<TRCompParam>();
    if (!fromRow) {
      const Integer c = FControls->IndexOf(item(at + 1));
      p->Comp = c >= 0 && !item(at + 1).empty() ? static_cast<TComponent*>(FControls->GetObject(c)) : nullptr;
      p->CompType = TAssisComType(source);
    } else {
      p->CompType = TAssisComType::atGrid;
    }
    p->BasicType = kind;
    p->ParamName = item(at + 3);
    p->Caption = ACaption;
    p->Value = item(at + 4);
    // 0, 11 and 14 are btNo, btNType and btAll; the column is not registered under these.
    if (kind != 0 && kind != 11 && kind != 14) kinds.push_back(TBasicType(kind));
    column->CompParams->AddObject(p->ParamName, p);
  }
  if (FHelper)
    for (TBusinessParamDefine* d : FHelper->ParamsOf(id)) {
      // ParamNames and ParamIndexs run in parallel in the helper's order. If it reports A, B, R
      // and the configuration lists B, A, the indexes become 1, 0, -1. The -1 does no harm for the
      // final output, but for an earlier parameter it makes the column's value Null.
      column->ParamNames.push_back(d->ParamName);
      Integer found = -1;
      for (Integer k = 0; k < column->CompParams->Count() && found < 0; ++k)
        if (AnsiSameText(column->CompParams->Get(k), d->ParamName)) found = k;
      column->ParamIndexs.push_back(found);
    }
  for (TBasicType kind : kinds) {
    FGBts.Include(kind);
    auto& captions = BtToColumnNames[size_t(kind)];
    bool listed = false;
    // Two parameters of the same kind would otherwise list the caption twice.
    for (const String& c : captions) listed = listed || AnsiSameText(c, ACaption);
    if (!listed) captions.push_back(ACaption);
  }
  // Ownership passes to the list here; RemoveColumn or the destructor frees the column.
  ColumnList->AddObject(ACaption, column.release());
}

// The pointer stays owned by the list and dangles once the caption is removed or added again.
TrkAssistColumnHandler* TrkGridAssistHandler::Column(const String& ACaption) const {
  const Integer i = ColumnList->IndexOf(ACaption);
  return i < 0 ? nullptr : static_cast<TrkAssistColumnHandler*>(ColumnList->GetObject(i));
}

Variant TrkGridAssistHandler::GetValue(const String& ACaption) {
  TrkAssistColumnHandler* column = Column(ACaption);
  if (!column) return Variant::Unassigned();
  return column->GetValue();
}

// The text holds one item per kind, at the position of the kind's ordinal. Every parameter
// receives it, though only row parameters read it.
void TrkGridAssistHandler::SetGridValues(const String& AText) {
  for (Integer i = 0; i < ColumnList->Count(); ++i) {
    auto* column = static_cast<TrkAssistColumnHandler*>(ColumnList->GetObject(i));
    for (Integer k = 0; k < column->CompParams->Count(); ++k)
      static_cast<TRCompParam*>(column->CompParams->GetObject(k))->GridValues = AText;
  }
}

Integer TrkGridAssistHandler::GetIDByCaption(const String& ACaption) const {
  TrkAssistColumnHandler* column = Column(ACaption);
  // Column ids are greater than 0, so -1 cannot be mistaken for one.
  return column ? column->ID : -1;
}
