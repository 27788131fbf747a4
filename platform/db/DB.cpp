// The dataset, its buffer window and its events; data sources and links;
// field definitions. The field classes are in DBFields.cpp.
#include "platform/db/DB.h"

#include <algorithm>

#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"

using enum TDataSetState;
using enum TDataEvent;

// Keeps a sliding window of record buffers over a cursor that is driven through GetRecord and the
// Internal methods, and reports changes as events that run from TDataSet through TDataSource to
// TDataLink. The window holds one buffer more than FBufferCount: the slot at index
// FBufferRecordCount is a spare, into which a record is read before MoveBuffer puts it in place.
// An edit starts with Insert, Append or Edit and ends with Post or Cancel; navigation calls
// CheckBrowseMode first to settle a pending one. DatabaseError raises and does not return, so code
// after a failed check is not reached.
void DatabaseError(const String& message, TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

// Like DatabaseError this does not return, and callers such as TFieldDefs::Find rely on that: they
// use an index right after the check without a second test.
void DatabaseErrorFmt(const String& fmt, const String& arg, TComponent* component) {
  DatabaseError(Format(fmt, {arg}), component);
}

namespace {

// dsSetKey counts as editing here, so a link that is not read-only accepts input for key values as
// well as for record data.
bool InEditModes(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }

}  // namespace

// ---- field definitions -------------------------------------------------------

TFieldDef::TFieldDef(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size, bool required,
                     Integer fieldNo)
    : FOwner(owner), FName(name), FDataType(dataType), FSize(size), FRequired(required), FFieldNo(fieldNo) {}

// The caller gets a field owned by the given component. If a step of the setup raises, the
// half-made field is freed and the error goes on, so a failed call leaves no field behind.
TField* TFieldDef::CreateField(TComponent* owner) {
  TField* f = TField::CreateForType(owner, FDataType);
  if (!f) DatabaseErrorFmt("Field '%s' is of an unknown type", FName);
  try {
    f->SetFieldName(FName);
    // Size is passed on just for the types listed, whose length or scale is part of the
    // definition; other types keep the size their field class gives them.
    if (FDataType == TFieldType::ftString || FDataType == TFieldType::ftFixedChar ||
        FDataType == TFieldType::ftWideString || FDataType == TFieldType::ftBytes ||
        FDataType == TFieldType::ftVarBytes || FDataType == TFieldType::ftBCD || FDataType == TFieldType::ftFMTBcd ||
        IsBlobFieldType(FDataType))
      f->SetSize(FSize);
    if (auto* b = dynamic_cast<TBCDField*>(f)) b->SetPrecision(FPrecision);
    f->SetRequired(FRequired);
    // The dataset is attached last, so it receives a field whose name, size, precision and
    // required flag are already in place.
    if (FOwner && FOwner->DataSet()) f->SetDataSet(FOwner->DataSet());
  } catch (...) {
    f->Free();
    throw;
  }
  return f;
}

TFieldDefs::~TFieldDefs() { Clear(); }

// Field numbers follow the order of adding and start at 1, which keeps them apart from the 0 and
// -1 that BindFields gives to unbound and to calculated or lookup fields. Names must be non-empty
// and unique without regard to case.
TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, Integer size, bool required) {
  if (name.empty()) DatabaseError("Field name missing");
  if (IndexOf(name) >= 0) DatabaseErrorFmt(DBConsts::SDuplicateFieldName, name, FDataSet);
  auto* d = Create<TFieldDef>(this, name, dataType, size, required, Count() + 1);
  FItems.push_back(d);
  return d;
}

// Unlike Add, this appends a nameless definition of unknown type with no duplicate check; the
// caller has to fill it in before CreateField can succeed on it.
TFieldDef* TFieldDefs::AddFieldDef() {
  auto* d = Create<TFieldDef>(this, String(), TFieldType::ftUnknown, 0, false, Count() + 1);
  FItems.push_back(d);
  return d;
}

// The list is emptied before the first definition is freed, so code that runs during a Free sees
// an empty collection and no dangling pointers. Freeing goes from the last to the first.
void TFieldDefs::Clear() {
  auto items = std::move(FItems);
  FItems.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->Free();
}

TFieldDef* TFieldDefs::Items(Integer i) const {
  if (i < 0 || i >= Count()) throw EListError(Format("List index out of bounds (%d)", {i}));
  return FItems[size_t(i)];
}

Integer TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i]->Name(), name)) return Integer(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  Integer i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(DBConsts::SFieldNotFound, String(name), FDataSet);
  return FItems[size_t(i)];
}

void TFieldDefs::Update() {}

// ---- fields list ---------------------------------------------------------------

TField* TFields::Fields(Integer i) const {
  if (i < 0 || i >= Count()) DatabaseError(DBConsts::SFieldIndexError, FDataSet);
  return FItems[size_t(i)];
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* f : FItems)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

// Raises for an unknown name, where FindField returns null; use FindField when absence is a normal
// case.
TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) DatabaseErrorFmt(DBConsts::SFieldNotFound, String(name), FDataSet);
  return f;
}

TField* TFields::FieldByNumber(Integer fieldNo) const {
  for (TField* f : FItems)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

Integer TFields::IndexOf(const TField* f) const {
  auto it = std::find(FItems.begin(), FItems.end(), f);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

// The field leaves the list and loses its dataset pointer before Free, so that its destruction
// cannot reach back into this list while it is being emptied.
void TFields::Clear() {
  while (!FItems.empty()) {
    TField* f = FItems.back();
    FItems.pop_back();
    f->FDataSet = nullptr;
    f->Free();
  }
}

// Fields with an empty name may occur more than once, since a field can be added before it is
// named. A duplicate real name raises before the list is changed.
void TFields::Add(TField* f) {
  if (FindField(f->FieldName()) && !f->FieldName().empty())
    DatabaseErrorFmt(DBConsts::SDuplicateFieldName, f->FieldName(), FDataSet);
  FItems.push_back(f);
}

void TFields::Remove(TField* f) {
  auto it = std::find(FItems.begin(), FItems.end(), f);
  if (it != FItems.end()) FItems.erase(it);
}

// The index is the field's final position and is clamped to the list: with A, B, C, D, moving A to
// 2 gives B, C, A, D, and an index of 9 would put it at 3. A field that is not in the list is
// ignored, and no event is sent when the place stays the same.
void TFields::SetFieldIndex(TField* f, Integer index) {
  Integer cur = IndexOf(f);
  if (cur < 0) return;
  if (index < 0) index = 0;
  if (index >= Count()) index = Count() - 1;
  if (cur == index) return;
  FItems.erase(FItems.begin() + cur);
  FItems.insert(FItems.begin() + index, f);
  if (FDataSet) FDataSet->DataEvent(deFieldListChange, 0);
}

// ---- data source -------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() = default;

// Links are detached first, while the dataset is still attached, so each one can go inactive in an
// orderly way. The loop ends because SetDataSource(nullptr) takes the link out of FDataLinks
// through RemoveDataLink.
void TDataSource::BeforeDestruction() {
  Destroying();
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
  TComponent::BeforeDestruction();
}

// FDataSet is not assigned here: RemoveDataSource and AddDataSource on the dataset set it together
// with their own list, which keeps both sides in step. Between two datasets the links pass through
// the inactive state. The free notification lets Notification drop the pointer when the dataset is
// destroyed first.
void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveFreeNotification(this);
    FDataSet->RemoveDataSource(this);
  }
  if (ds) ds->AddDataSource(this);
  if (ds) ds->FreeNotification(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool v) {
  FEnabled = v;
  UpdateState();
}

void TDataSource::Edit() {
  // Runs just from dsBrowse, so a control that asks for editing again during an edit or insert
  // changes nothing. With FAutoEdit off, the program has to call Edit on the dataset itself.
  if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* ds) const { return FDataSet == ds; }

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FDataSet) SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
}

// Links hear of the new state before the event handlers do, so a handler finds them already
// updated. Leaving dsInactive also raises OnDataChange with a null field, as there is a first
// record to show. During destruction the links are still told but the handlers are not called.
void TDataSource::SetState(TDataSetState v) {
  if (FState == v) return;
  TDataSetState prior = FState;
  FState = v;
  NotifyDataLinks(deUpdateState, 0);
  if (!IsDestroying()) {
    if (OnStateChange) OnStateChange(this);
    if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A link may leave during the notice: walk a copy, skip those gone.
  auto links = FDataLinks;
  for (TDataLink* l : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(event, info);
}

// State events pass even when this source is inactive, since they are what activates it; other
// events are dropped until then. For field and record changes, info carries the field, or 0 when
// the whole record changed.
void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

// The window is enlarged before the link learns its state. In the other order the link would
// become active and work out its range against a window that may be too small for it.
void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  link->FDataSource = this;
  if (FDataSet) FDataSet->UpdateBufferCount();
  link->UpdateState();
}

// The reverse order of AddDataLink: the link goes inactive first and then the window may shrink,
// so an active link does not see its rows taken away.
void TDataSource::RemoveDataLink(TDataLink* link) {
  link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  link->UpdateState();
  if (FDataSet) FDataSet->UpdateBufferCount();
}

// ---- data link -------------------------------------------------------------------

TDataLink::TDataLink() = default;
// Covers a link that is destroyed without BeforeDestruction having run, which would otherwise
// leave a dangling pointer in the source's list.
TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveDataLink(this);
}

// Detaching happens here, before the destructors start, because going inactive calls ActiveChanged
// and EditingChanged, and inside the base destructor the overrides of a derived class could no
// longer be reached.
void TDataLink::BeforeDestruction() {
  SetDataSource(nullptr);
  TPersistent::BeforeDestruction();
}

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == FDataSource) return;
  if (ds && ds->DataSet() && DataSet() == nullptr) {
    // nothing: circular links need a dataset that is also a link owner
  }
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (ds) ds->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool v) {
  if (FReadOnly == v) return;
  FReadOnly = v;
  UpdateState();
}

// Several links can show different parts of one window, so a link's row is the dataset's active
// row less the link's first row: active 7 with first row 4 gives 3. In dsSetKey the answer is 0.
Integer TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!ds || ds->State() == dsSetKey) return 0;
  return ds->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(Integer v) {
  TDataSet* ds = DataSet();
  if (ds && ds->State() != dsSetKey) ds->FActiveRecord = v + FFirstRecord;
}

// The range is worked out twice: before the resize, so that the active row lies within the link's
// new size, and after it, because the window may have shrunk, dropped rows from the front or
// loaded new ones. An inactive link just stores the number; it counts when the link is attached or
// the window is next sized.
void TDataLink::SetBufferCount(Integer v) {
  if (v < 1) v = 1;
  if (FBufferCount == v) return;
  FBufferCount = v;
  if (FActive) {
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

// Counts the loaded rows this link can show, not the records of the dataset. With 7 rows loaded,
// first row 5 and a buffer count of 4, the result is 2.
Integer TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds) return 0;
  Integer n = ds->FBufferRecordCount - FFirstRecord;
  if (n > FBufferCount) n = FBufferCount;
  return n < 0 ? 0 : n;
}

bool TDataLink::Bof() const { return DataSet() && DataSet()->Bof(); }
bool TDataLink::Eof() const { return DataSet() && DataSet()->Eof(); }

// The result comes about indirectly: the source puts the dataset into dsEdit, the state event
// travels back down to UpdateState, and that sets FEditing before this call returns. False means
// that the link may not edit now.
bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

// FUpdating is up while the control writes its value into the field, so the change event that
// follows does not call RecordChanged and reload the control in the middle of its own write. It is
// lowered on an exception too, or the link would stop following the record.
void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::SetActive(bool v) {
  if (FActive == v) return;
  FActive = v;
  if (v)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool v) {
  if (FEditing == v) return;
  FEditing = v;
  EditingChanged();
}

// Activation comes before editing, so EditingChanged finds the link's range already worked out.
// When the source goes inactive, editing is switched off as well.
void TDataLink::UpdateState() {
  bool active = FDataSource && FDataSource->Enabled() && FDataSource->DataSet() && FDataSource->State() != dsInactive;
  SetActive(active);
  SetEditing(active && InEditModes(FDataSource->State()) && !FReadOnly);
}

// Moves the link's first row as little as needed to keep the active row visible and the link
// inside the window. With a window of 10, a link of 4 rows and active row 7, lo is 4 and hi is 6:
// a first row of 0 becomes 4, one of 5 stays, one of 8 becomes 6.
void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  Integer lo = ds->FActiveRecord - FBufferCount + 1;
  if (lo < 0) lo = 0;
  Integer hi = ds->FBufferCount - FBufferCount;
  if (hi > ds->FActiveRecord) hi = ds->FActiveRecord;
  if (hi < 0) hi = 0;
  if (FFirstRecord < lo) FFirstRecord = lo;
  if (FFirstRecord > hi) FFirstRecord = hi;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      Integer count = 0;
      TDataSet* ds = DataSet();
      // For a scroll, info tells how far the buffered rows have moved, and the first row follows
      // them before it is corrected to show the active row. Take 5 rows, active row 4 and one step
      // down in a full window: info is -1, first becomes -1, last 3, so count is 1, the first row
      // returns to 0 and DataSetScrolled(1) tells the control to scroll one line.
      if (ds->State() != dsSetKey) {
        Integer active = ds->FActiveRecord;
        Integer first = FFirstRecord + Integer(info);
        Integer last = first + FBufferCount - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        FFirstRecord = first + count;
        if (FFirstRecord < 0) FFirstRecord = 0;
      }
      if (event == deDataSetChange)
        DataSetChanged();
      else if (event == deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(info));
      break;
    default:
      break;
  }
}

// ---- dataset --------------------------------------------------------------------

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {
  FFields.reset(Create<TFields>(this));
  FFieldDefs.reset(Create<TFieldDefs>(this));
}

TDataSet::~TDataSet() = default;

// Runs while the object is still complete, because closing calls virtual methods of descendants.
// An error from Close is swallowed so that the rest of the teardown still takes place.
void TDataSet::BeforeDestruction() {
  Destroying();
  try {
    Close();
  } catch (...) {
  }
  // The data sources leave first: each departure resizes the buffer
  // window, which must be empty at the end.
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  SetBufListSize(0);
  // Fields owned elsewhere stay alive but lose their dataset; the owned
  // ones go with the owned components.
  auto fields = FFields->Items();
  for (TField* f : fields)
    if (f->Owner() != this) {
      f->FDataSet = nullptr;
      FFields->Remove(f);
    }
  TComponent::BeforeDestruction();
  FFields->Clear();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(DBConsts::SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(DBConsts::SDataSetOpen, const_cast<TDataSet*>(this));
}

// Clears FModified with every real change of state, so a new edit starts unmodified and a posted
// one leaves no mark. Setting the same state again does neither that nor send an event.
void TDataSet::SetState(TDataSetState v) {
  if (FState == v) return;
  FState = v;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without telling anybody: the raised disable count holds back events to the
// data sources until RestoreState. The two calls must be paired, even when an exception passes,
// which is why callers put RestoreState in a Finally.
TDataSetState TDataSet::SetTempState(TDataSetState v) {
  TDataSetState old = FState;
  FState = v;
  ++FDisableCount;
  return old;
}

void TDataSet::RestoreState(TDataSetState v) {
  FState = v;
  --FDisableCount;
}

// While the component is being loaded, the wish to open is just stored, and Loaded carries it out
// when the other properties and components are in place.
void TDataSet::SetActive(bool v) {
  if (IsLoading()) {
    FStreamedActive = v;
    return;
  }
  if (v == Active()) return;
  if (v) {
    DoBeforeOpen();
    // dsOpening is set directly, so the sources hear nothing while the cursor is half open. After
    // success the state goes back to dsInactive first, so that SetState(dsBrowse) is a real
    // transition from closed to open and sends one event.
    FState = dsOpening;
    try {
      OpenCursor();
    } catch (...) {
      FState = dsInactive;
      try {
        // A failed open may have left buffers or a cursor behind. Errors from this clean-up are
        // swallowed so that the caller sees the reason why the open failed.
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    FState = dsInactive;
    SetState(dsBrowse);
    DoAfterOpen();
  } else {
    if (!IsDestroying()) DoBeforeClose();
    // The links are told first and let go of the rows, and then the buffers they were showing are
    // freed.
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  // Noted before InternalOpen, which may create fields: afterwards it could no longer be told
  // whether the fields were there beforehand or were made for this opening.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  // This also loads the first rows: the window grows from 0 to at least 1, and SetBufListSize then
  // fills it from the cursor's starting position. FBOF is set afterwards because ActivateBuffers
  // clears it when the first record arrives.
  UpdateBufferCount();
  FBOF = true;
}

// Record buffers are released before InternalClose, so FreeRecordBuffer still runs with the cursor
// open.
void TDataSet::CloseCursor() {
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  FBufferCount = 0;
  FDefaultFields = false;
}

// Definitions that already have a field of the same name are skipped, so fields set up beforehand
// are kept and just the gaps are filled.
void TDataSet::CreateFields() {
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* d = FFieldDefs->Items(i);
    if (!FindField(d->Name())) d->CreateField(this);
  }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

void TDataSet::InitFieldDefsFromFields() {
  FFieldDefs->Clear();
  for (TField* f : FFields->Items()) {
    if (f->FieldKind() != TFieldKind::fkData) continue;
    TFieldDef* d = FFieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    if (auto* b = dynamic_cast<TBCDField*>(f)) d->SetPrecision(b->Precision());
  }
}

// Ties the fields to the definitions by name and lays out the calculated part of the record.
// Binding raises on a missing definition, a different type or an incomplete lookup; the one
// difference of type allowed is an integer field on an auto-increment column. Unbinding resets
// number and offset to 0.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FBlobFieldCount = 0;
  FInternalCalcFields = false;
  for (TField* f : FFields->Items()) {
    if (!binding) {
      f->FFieldNo = 0;
      f->FOffset = 0;
      continue;
    }
    if (f->FieldKind() == TFieldKind::fkData || f->FieldKind() == TFieldKind::fkInternalCalc) {
      Integer i = FFieldDefs->IndexOf(f->FieldName());
      if (i < 0) DatabaseErrorFmt(DBConsts::SFieldNotFound, f->DisplayName(), this);
      TFieldDef* d = FFieldDefs->Items(i);
      if (d->DataType() != f->DataType() &&
          !(d->DataType() == TFieldType::ftAutoInc && f->DataType() == TFieldType::ftInteger))
        DatabaseError(Format(DBConsts::SFieldTypeMismatch,
                             {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(d->DataType())}),
                      this);
      f->FFieldNo = d->FieldNo();
      if (f->FieldKind() == TFieldKind::fkInternalCalc) FInternalCalcFields = true;
    } else {
      f->FFieldNo = -1;
      // Each calculated or lookup field takes its data size plus one byte: sizes 4 and 8 give
      // offsets 0 and 5 and a total of 14. For a blob field the offset is replaced below by its
      // running blob index.
      f->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += f->DataSize() + 1;
      if (f->FieldKind() == TFieldKind::fkLookup &&
          (!f->LookupDataSet() || f->KeyFields().empty() || f->LookupKeyFields().empty() ||
           f->LookupResultField().empty()))
        DatabaseErrorFmt(DBConsts::SLookupInfoError, f->DisplayName(), this);
    }
    if (f->IsBlob()) f->FOffset = FBlobFieldCount++;
  }
}

// One name gives the plain value, several give a variant array from 0 in the order of the names.
// SetFieldValues mirrors this: with one name the value is assigned as it is, even if it is an
// array.
Variant TDataSet::FieldValues(std::string_view names) const {
  std::vector<TField*> list;
  GetFieldList(list, names);
  if (list.size() == 1) return list[0]->AsVariant();
  Variant r = VarArrayCreate(0, Integer(list.size()) - 1, varVariant);
  for (size_t i = 0; i < list.size(); ++i) r.ArrayPut(Integer(i), list[i]->AsVariant());
  return r;
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& v) {
  std::vector<TField*> list;
  GetFieldList(list, names);
  if (list.size() == 1) {
    list[0]->SetAsVariant(v);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(v.ArrayGet(v.ArrayLowBound() + Integer(i)));
}

// Splits at semicolons, trims blanks and skips empty parts, so "A; B;" gives A and B. An unknown
// name raises, and the fields found before it are then already in the list.
void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view names) const {
  size_t pos = 0;
  while (pos <= names.size()) {
    size_t semi = names.find(';', pos);
    std::string_view name = names.substr(pos, semi == std::string_view::npos ? names.npos : semi - pos);
    String n = Trim(name);
    if (!n.empty()) list.push_back(FieldByName(n));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
}

// ---- the buffer window -------------------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (FBuffers.empty() || FActiveRecord < 0 || FActiveRecord >= Integer(FBuffers.size())) return nullptr;
  return FBuffers[size_t(FActiveRecord)];
}

TRecordBuffer TDataSet::Buffers(Integer i) const {
  if (i < 0 || i >= Integer(FBuffers.size())) return nullptr;
  return FBuffers[size_t(i)];
}

// The window is shared, so it takes the size of the most demanding link and is at least 1. Links
// asking for 1, 12 and 5 rows give a window of 12 and, with the spare, 13 buffers.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  Integer count = 1;
  for (TDataSource* ds : FDataSources)
    for (TDataLink* l : ds->FDataLinks)
      if (l->FBufferCount > count) count = l->FBufferCount;
  SetBufListSize(count);
}

void TDataSet::SetBufListSize(Integer count) {
  if (count == 0) {
    for (TRecordBuffer& b : FBuffers) FreeRecordBuffer(b);
    FBuffers.clear();
    FBufferCount = 0;
    FBufferRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    return;
  }
  if (count == FBufferCount && Integer(FBuffers.size()) == count + 1) return;
  bool grew = count > FBufferCount;
  if (count < FBufferCount) {
    // Keep the current record inside the smaller window: drop rows from
    // the front when it would fall off the end.
    if (FActiveRecord >= count) {
      // Shrinking to 3 with 8 rows and active row 5 gives drop 3: the first three buffers are
      // rotated behind the others, active becomes 2 and the row count 5, which is then cut to 3.
      // The links' first rows move by the same amount so they keep showing the same records.
      Integer drop = FActiveRecord - count + 1;
      std::rotate(FBuffers.begin(), FBuffers.begin() + drop, FBuffers.begin() + FBufferRecordCount);
      FActiveRecord -= drop;
      FBufferRecordCount -= drop;
      FCurrentRecord = FCurrentRecord >= drop ? FCurrentRecord - drop : -1;
      for (TDataSource* ds : FDataSources)
        for (TDataLink* l : ds->FDataLinks) l->FFirstRecord = std::max(0, l->FFirstRecord - drop);
    }
    if (FBufferRecordCount > count) FBufferRecordCount = count;
    if (FCurrentRecord >= count) FCurrentRecord = -1;
    while (Integer(FBuffers.size()) > count + 1) {
      FreeRecordBuffer(FBuffers.back());
      FBuffers.pop_back();
    }
  } else {
    while (Integer(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
  }
  FBufferCount = count;
  // New room is filled with following rows first and, if these run out, with preceding ones.
  // During an insert the window grows but is not filled.
  if (grew && FState != dsInsert) {
    GetNextRecords();
    GetPriorRecords();
  }
}

void TDataSet::RemakeRecordBuffers(const std::function<TRecordBuffer(TRecordBuffer old)>& remake) {
  for (TRecordBuffer& b : FBuffers) {
    if (!b) continue;
    // The comparison comes before the call, because remake may release the old buffer. FCalcBuffer
    // then follows to the new one; left alone, it would point at memory no longer in the window.
    const bool calc = FCalcBuffer == b;
    b = remake(b);
    if (calc) FCalcBuffer = b;
  }
}

// Forgets the rows but keeps the buffers allocated for the next fill. Begin and end both true is
// the state of an empty dataset; ActivateBuffers clears both as soon as one row is there.
void TDataSet::ClearBuffers() {
  FBufferRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FBufferRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves one buffer pointer and shifts those in between by one place; no record data is copied.
// With buffers a, b, c, d, moving 0 to 3 gives b, c, d, a. FCurrentRecord is adjusted, but
// FActiveRecord is left to the caller.
void TDataSet::MoveBuffer(Integer from, Integer to) {
  if (from == to) return;
  TRecordBuffer b = FBuffers[size_t(from)];
  if (from < to)
    std::move(FBuffers.begin() + from + 1, FBuffers.begin() + to + 1, FBuffers.begin() + from);
  else
    std::move_backward(FBuffers.begin() + to, FBuffers.begin() + from, FBuffers.begin() + from + 1);
  FBuffers[size_t(to)] = b;
  // The cursor follows the buffer it stands on.
  if (FCurrentRecord == from)
    FCurrentRecord = to;
  else if (from < to && FCurrentRecord > from && FCurrentRecord <= to)
    --FCurrentRecord;
  else if (from > to && FCurrentRecord >= to && FCurrentRecord < from)
    ++FCurrentRecord;
}

// Puts the underlying cursor on the record held in a buffer, and does nothing when it is known to
// be there. An inserted row is positioned by the bookmark stored in its buffer. The index is
// recorded last, so a failed move does not claim the new position.
void TDataSet::SetCurrentRecord(Integer index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer b = FBuffers[size_t(index)];
  switch (GetBookmarkFlag(b)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(b);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

// Cursor movement for datasets that address records by an index from 0. With 3 records, next from
// -1 gives 0, next from 2 gives grEOF and leaves 2 unchanged, and prior from 3, just past the end,
// gives 2. With no records the answer is grEOF in all modes.
TGetResult TDataSet::StepCursor(Integer& pos, Integer count, TGetMode mode) {
  if (count <= 0) return TGetResult::grEOF;
  switch (mode) {
    case TGetMode::gmCurrent:
      return pos < 0 || pos >= count ? TGetResult::grError : TGetResult::grOK;
    case TGetMode::gmNext:
      if (pos >= count - 1) return TGetResult::grEOF;
      ++pos;
      return TGetResult::grOK;
    case TGetMode::gmPrior:
      if (pos <= 0) return TGetResult::grBOF;
      pos = std::min(pos, count) - 1;
      return TGetResult::grOK;
  }
  return TGetResult::grError;
}

// Reading rows ahead leaves the underlying cursor at an edge of the window. This brings it back to
// the active row and has to come before an operation that acts on the cursor's record, or the
// wrong record would be changed.
void TDataSet::UpdateCursorPos() {
  if (FBufferRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (FBufferRecordCount > 0) {
    SetCurrentRecord(FBufferRecordCount - 1);
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  // The record is read into the spare slot, so a failed read damages no visible row. In a window
  // that is not full the spare simply becomes the last row; in a full one the top buffer moves
  // behind it and is the new spare. FActiveRecord is not corrected here; MoveBy does that.
  bool ok = GetRecord(FBuffers[size_t(FBufferRecordCount)], mode, true) == TGetResult::grOK;
  if (ok) {
    if (FBufferRecordCount == 0)
      ActivateBuffers();
    else if (FBufferRecordCount < FBufferCount)
      ++FBufferRecordCount;
    else
      MoveBuffer(0, FBufferRecordCount);
    FCurrentRecord = FBufferRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (FBufferRecordCount > 0) SetCurrentRecord(0);
  bool ok = GetRecord(FBuffers[size_t(FBufferRecordCount)], TGetMode::gmPrior, true) == TGetResult::grOK;
  if (ok) {
    if (FBufferRecordCount == 0) {
      ActivateBuffers();
    } else {
      // The new row goes to the front and pushes the others down. While the window is growing, the
      // active index is raised so the same record stays active; in a full window the last row
      // becomes the spare and the index stays.
      MoveBuffer(FBufferRecordCount, 0);
      if (FBufferRecordCount < FBufferCount) {
        ++FBufferRecordCount;
        ++FActiveRecord;
      }
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

Integer TDataSet::GetNextRecords() {
  Integer n = 0;
  while (FBufferRecordCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

Integer TDataSet::GetPriorRecords() {
  Integer n = 0;
  while (FBufferRecordCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    // Runs on an exception as well, so the controls are told of whatever the window now holds.
    // FBOF is set here because loading the first row clears it.
    Finally done{[&] {
      FBOF = true;
      DataEvent(deDataSetChange, 0);
      DoAfterScroll();
    }};
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  }
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    Finally done{[&] {
      FEOF = true;
      DataEvent(deDataSetChange, 0);
      DoAfterScroll();
    }};
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  }
}

// Returns the steps really made, negative for backward: asking for 5 with 2 rows left gives 2 and
// sets FEOF. The active row first moves within the window, and records are fetched just when it
// stands at an edge.
Integer TDataSet::MoveBy(Integer distance) {
  CheckBrowseMode();
  Integer result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    Integer oldCount = FBufferRecordCount;
    Integer scroll = 0;
    Finally done{[&] {
      // A changed row count means the window grew, and the links must redraw fully. Otherwise they
      // get the signed scroll distance and can shift what they show.
      if (FBufferRecordCount != oldCount)
        DataEvent(deDataSetChange, 0);
      else
        DataEvent(deDataSetScroll, scroll);
      DoAfterScroll();
    }};
    while (distance > 0) {
      if (FActiveRecord < FBufferRecordCount - 1) {
        ++FActiveRecord;
      } else {
        Integer shift = FBufferRecordCount < FBufferCount ? 0 : 1;
        if (!GetNextRecord()) {
          FEOF = true;
          break;
        }
        scroll -= shift;
        FActiveRecord = FBufferRecordCount - 1;
      }
      --distance;
      ++result;
    }
    while (distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        Integer shift = FBufferRecordCount < FBufferCount ? 0 : 1;
        if (!GetPriorRecord()) {
          FBOF = true;
          break;
        }
        scroll += shift;
        FActiveRecord = 0;
      }
      ++distance;
      --result;
    }
  }
  return result;
}

// Rebuilds the window around the cursor's record after data or position changed. With rmExact a
// missing record raises; without it the next and then the prior record are tried, which is how
// Delete lands on a neighbour. If none is found the dataset becomes empty.
void TDataSet::Resync(TResyncMode mode) {
  if (FBuffers.empty()) return;
  TRecordBuffer spare = FBuffers[size_t(FBufferRecordCount)];
  if (mode.Contains(TResyncModeItem::rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError(DBConsts::SRecordNotFound, this);
  } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of rows to load above the record: half the window when centring, 4 of 10 for
  // instance, otherwise the former active index, so the record keeps its line on screen. Rows
  // below follow, and prior rows fill the remainder near the end of the data.
  Integer count = mode.Contains(TResyncModeItem::rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FBufferRecordCount, 0);
  ActivateBuffers();
  Finally done{[&] { DataEvent(deDataSetChange, 0); }};
  while (count > 0 && GetPriorRecord()) --count;
  GetNextRecords();
  GetPriorRecords();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(this);
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  if (AfterRefresh) AfterRefresh(this);
}

// ---- editing ----------------------------------------------------------------

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(DBConsts::SDataSetReadOnly, this);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

// Shared end of Insert and Append. If OnNewRecord raises, the new row is given up and the window
// rebuilt in browse state. Values set by that handler do not count as changes, as FModified is
// cleared after it; an otherwise untouched row is thus cancelled by CheckBrowseMode.
void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark must be taken before the spare buffer moves in front of the active row, since
  // afterwards the active buffer is the new one. The new row carries it as the place to insert at;
  // in an empty dataset the bfBOF flag stands in for it.
  TBookmark old = Bookmark();
  MoveBuffer(FBufferRecordCount, FActiveRecord);
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  if (FBufferRecordCount == 0)
    SetBookmarkFlag(b, TBookmarkFlag::bfBOF);
  else
    SetBookmarkData(b, old.empty() ? nullptr : old.data());
  if (FBufferRecordCount < FBufferCount) ++FBufferRecordCount;
  InternalInsert();
  EndInsertAppend();
}

// The window is rebuilt with the new row alone and flagged bfEOF, so GetPriorRecords positions at
// the end and loads the last records above it. InternalLast then returns the cursor to the end,
// which that loading had left.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer b = FBuffers[0];
  InitRecord(b);
  SetBookmarkFlag(b, TBookmarkFlag::bfEOF);
  FBufferRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalLast();
  InternalInsert();
  EndInsertAppend();
}

// On an empty dataset there is nothing to edit, so an insert starts in its place. The cursor is
// set to the active row before InternalEdit, and SetState follows only after that succeeded.
void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FBufferRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  UpdateCursorPos();
  InternalEdit();
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(DBConsts::SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : FFields->Items())
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == TFieldKind::fkData && f->IsNull()) {
      f->FocusControl();
      DatabaseErrorFmt(DBConsts::SFieldRequired, f->DisplayName());
    }
}

// UpdateRecord comes first so that controls hand over their pending input before the checks. If a
// handler, a check or InternalPost raises, the state stays as it was and the user can correct the
// values or cancel. In dsSetKey nothing beyond UpdateRecord happens here.
void TDataSet::Post() {
  UpdateRecord();
  if (FState == dsEdit || FState == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckRequiredFields();
    UpdateCursorPos();
    InternalPost();
    // After InternalPost on purpose: blob changes still marked as modified at this point are
    // discarded, so doing this earlier would lose them.
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
  }
}

// Outside dsEdit and dsInsert this returns without an event. Dropping a new row makes another
// record active, so scroll events are sent in that case but not for an edit.
void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  bool scroll = FState == dsInsert;
  if (scroll) DoBeforeScroll();
  UpdateCursorPos();
  if (FState == dsEdit) InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scroll) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FBufferRecordCount == 0) DatabaseError(DBConsts::SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  InternalDelete();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

// Afterwards no edit is left pending. UpdateRecord runs before FModified is tested, because a
// control's input reaches the field just then; testing first would cancel a change the user had
// typed.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::ClearFields() {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(DBConsts::SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  // The record buffer starts over as a new one does, read-only fields
  // included: no field is written, so none refuses or validates.
  FreeFieldBuffers();
  InternalInitRecord(ActiveBuffer());
  GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

// Adds a record in one go without showing an edit to the controls. Values go to fields by
// position: surplus ones are ignored, and an empty variant leaves the field at its initial value
// while Null is written.
void TDataSet::InsertRecordValues(const std::vector<Variant>& values, bool append) {
  BeginInsertAppend();
  if (!append) UpdateCursorPos();
  DisableControls();
  Finally enable{[&] { EnableControls(); }};
  // The spare buffer is lent to the active place so that field writes go to it. FBufferRecordCount
  // does not change, so on failure the opposite move restores the window exactly.
  MoveBuffer(FBufferRecordCount, FActiveRecord);
  try {
    TRecordBuffer b = ActiveBuffer();
    InitRecord(b);
    FState = dsInsert;
    {
      Finally back{[&] {
        FreeFieldBuffers();
        FState = dsBrowse;
        FModified = false;
      }};
      for (size_t i = 0; i < values.size() && i < size_t(FieldCount()); ++i)
        if (!values[i].IsEmpty()) FFields->Fields(Integer(i))->SetAsVariant(values[i]);
      DoBeforePost();
      InternalAddRecord(b, append);
    }
  } catch (...) {
    MoveBuffer(FActiveRecord, FBufferRecordCount);
    throw;
  }
  Resync({});
  DoAfterPost();
}

// ---- bookmarks ------------------------------------------------------------------

TBookmark TDataSet::Bookmark() const {
  auto* self = const_cast<TDataSet*>(this);
  if (FBookmarkSize <= 0 || FBufferRecordCount == 0 || !(FState == dsBrowse || FState == dsEdit || FState == dsInsert))
    return TBookmark();
  TRecordBuffer b = ActiveBuffer();
  if (!b || self->GetBookmarkFlag(b) != TBookmarkFlag::bfCurrent) return TBookmark();
  TBookmark r(size_t(FBookmarkSize), '\0');
  self->GetBookmarkData(b, r.data());
  return r;
}

void TDataSet::SetBookmark(const TBookmark& b) { GotoBookmark(b); }

void TDataSet::GotoBookmark(const TBookmark& b) {
  if (b.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(b.data());
  // The exact mode raises when the bookmarked record is gone instead of settling on a neighbour,
  // and centring shows rows on both sides of it.
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

bool TDataSet::Locate(const String&, const Variant&, TLocateOptions) { return false; }

// With this base version CalculateFields would set a lookup field to Null; a dataset that serves
// as a lookup source has to override it.
Variant TDataSet::Lookup(const String&, const Variant&, const String&) { return Variant::Null(); }

// ---- controls and events --------------------------------------------------------

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
  if (FDisableCount == 1) NotifyDisabledState(1);
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) {
    NotifyDisabledState(0);
    // A change of state during the disabled time is reported first, so the links are active or
    // inactive as they should be before the refresh event. That refresh is sent only if the
    // dataset was open both then and now.
    if (FDisableState != FState) DataEvent(deUpdateState, 0);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
  }
}

void TDataSet::NotifyDisabledState(intptr_t info) {
  // The links hear this one past the disabled state: it is about it.
  if (FState == dsInactive) return;
  auto sources = FDataSources;
  for (TDataSource* ds : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end() &&
        ds->State() != dsInactive)
      ds->NotifyDataLinks(deDisabledStateChange, info);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // This part runs with controls disabled too: it marks the record modified for stored fields,
  // recalculates the dependent fields and then calls the field's Change, so that one sees current
  // calculated values. Writing a calculated or lookup field does not make the record modified.
  if (event == deFieldChange) {
    auto* f = reinterpret_cast<TField*>(info);
    if (f->FieldKind() == TFieldKind::fkData || f->FieldKind() == TFieldKind::fkInternalCalc) FModified = true;
    UpdateCalcFields();
    f->Change();
  }
  if (!ControlsDisabled() && FState != dsBlockRead) {
    auto sources = FDataSources;
    for (TDataSource* ds : sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end()) ds->DataEvent(event, info);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::AddDataSource(TDataSource* ds) {
  FDataSources.push_back(ds);
  ds->FDataSet = this;
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
  ds->FDataSet = nullptr;
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), ds), FDataSources.end());
  ds->UpdateState();
  UpdateBufferCount();
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove) {
    // Lookup fields hold a plain pointer to another dataset; it is cleared here when that dataset
    // is destroyed.
    for (TField* f : FFields->Items())
      if (f->FLookupDataSet == component) f->FLookupDataSet = nullptr;
  }
}

void TDataSet::FreeFieldBuffers() {
  // A blob change not taken over by a post is undone.
  for (TField* f : FFields->Items())
    if (auto* b = dynamic_cast<TBlobField*>(f); b && b->Modified()) {
      CloseBlob(b);
      b->SetModified(false);
    }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // The flag is cleared before opening, so an open that fails is not tried again by a later call.
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

// The base class just stores the filter settings and rereads no rows; a descendant that filters
// must act on the change itself.
void TDataSet::SetFilterText(const String& v) { FFilterText = v; }
void TDataSet::SetFilterOptions(TFilterOptions v) { FFilterOptions = v; }
void TDataSet::SetFilteredValue(bool v) { FFiltered = v; }
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& v) { FOnFilterRecord = v; }

// ---- calculated fields ------------------------------------------------------------

void TDataSet::UpdateCalcFields() {
  if (FState == dsSetKey || FState == dsCalcFields || !FAutoCalcFields) return;
  if (FCalcFieldsSize > 0 || OnCalcFields) {
    TRecordBuffer b = ActiveBuffer();
    if (b) GetCalcFields(b);
  }
}

// The temporary state holds back events to the controls and is restored even if the handler
// raises. FCalcBuffer keeps pointing at this row afterwards, which is why RemakeRecordBuffers has
// to update it.
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0 && !OnCalcFields) return;
  TDataSetState save = SetTempState(dsCalcFields);
  Finally restore{[&] { RestoreState(save); }};
  FCalcBuffer = buffer;
  ClearCalcFields(buffer);
  CalculateFields(buffer);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::CalculateFields(TRecordBuffer) {
  for (TField* f : FFields->Items()) {
    // A lookup field whose dataset is missing or closed is skipped rather than treated as an
    // error.
    if (f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet() || !f->LookupDataSet()->Active()) continue;
    std::vector<TField*> keys;
    GetFieldList(keys, f->KeyFields());
    Variant key;
    bool anyNull = false;
    // A single key is passed as a plain value and several as an array, in the form FieldValues
    // uses. If one part is null the result is Null and no lookup is made.
    if (keys.size() == 1) {
      key = keys[0]->AsVariant();
      anyNull = key.IsNull();
    } else {
      key = VarArrayCreate(0, Integer(keys.size()) - 1, varVariant);
      for (size_t i = 0; i < keys.size(); ++i) {
        Variant v = keys[i]->AsVariant();
        anyNull = anyNull || v.IsNull();
        key.ArrayPut(Integer(i), v);
      }
    }
    Variant r = anyNull ? Variant::Null() : f->LookupDataSet()->Lookup(f->LookupKeyFields(), key, f->LookupResultField());
    f->SetAsVariant(r);
  }
  // The handler comes last, so it can use the looked-up values.
  DoOnCalcFields();
}

// Reads a field as it appears in another state, for the length of one call and without events; an
// exception still restores the former state.
Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  TDataSetState save = SetTempState(state);
  Finally restore{[&] { RestoreState(save); }};
  return field->AsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& v) {
  TDataSetState save = SetTempState(state);
  Finally restore{[&] { RestoreState(save); }};
  field->SetAsVariant(v);
}

bool TDataSet::GetFieldData(TField*, void*) { return false; }

void TDataSet::SetFieldData(TField*, const void*) {}

TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

// Called from a catch block (in destructors among others, where nothing may
// escape): the application's handler shows the error (EAbort silently) and
// work goes on. The platform's forms unit always installs one.
void TDataSet::InternalHandleException() {
  if (ApplicationHandleException) ApplicationHandleException(this);
}

void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
// Post and InsertRecordValues call this before anything is written, so a handler can stop the
// record from being stored by raising.
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
// Navigation calls this before the window is touched, so raising in the handler keeps the present
// row active.
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
// Called from EndInsertAppend with the state already dsInsert, so the handler can assign default
// values to fields.
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }
