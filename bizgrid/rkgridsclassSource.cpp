// The business grid's record-source fast path (a load reads an ADO
// dataset's recordset instead of walking the dataset's record buffers),
// its cell editor and the class hook of the framework's dialogs.
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "foundation/uvqUtility.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

// ---- controller ------------------------------------------------------------------------------

TvqCustomDataFieldClass TrkBandGridController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TrkBandGridField>();
}

TvqCustomDataProviderClass TrkBandGridController::GetProviderClass() {
  return vqClassOf<TvqCustomDataProviderClass, TrkBandGridProvider>();
}

TvqValueDefReaderClass TrkBandGridController::GetValueDefReaderClass() {
  return vqClassOf<TvqValueDefReaderClass, TrkBandGridValueDefDBReader>();
}

void TrkBandGridController::UpdateFields() {
  TvqStdGridController::UpdateFields();
  BindADOFields();
}

bool TrkBandGridController::UsesAdoPath() {
  if (!FUseADODataSet) return false;
  TDataSet* ds = GetDataset();
  if (!ds || dynamic_cast<TCustomADODataSet*>(ds)) return true;
  auto* grid = dynamic_cast<TRkBandGrid*>(Grid());
  return !grid || ds == grid->DataSet();
}

void TrkBandGridController::BindADOFields() {
  auto* ado = FUseADODataSet ? dynamic_cast<TCustomADODataSet*>(GetDataset()) : nullptr;
  ComPtr<_Recordset> rs = ado && ado->Active() ? ado->Recordset() : nullptr;
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    auto* f = dynamic_cast<TrkBandGridField*>(Fields()->Items(i));
    if (!f) continue;
    // A field from a recordset that has closed since only raises: every
    // binding is made anew, and cleared outside the fast path.
    f->SetADOField(rs && !f->FieldName().empty() ? rs->Fields().Find(f->FieldName()) : nullptr);
  }
}

// ---- data field ------------------------------------------------------------------------------

Variant TrkBandGridField::GetValue() {
  if (FADOField) return FADOField->Value();
  return Field() ? GetFieldValue(Field()) : Variant::Null();
}

String TrkBandGridField::GetDisplayText() {
  if (FADOField) return VarToStr(FADOField->Value());
  return Field() ? Field()->DisplayText() : String();
}

// ---- provider --------------------------------------------------------------------------------

TrkBandGridController* TrkBandGridProvider::RkController() const {
  auto* c = dynamic_cast<TrkBandGridController*>(DataController());
  return c && c->UsesAdoPath() ? c : nullptr;
}

void TrkBandGridProvider::First() {
  FWalk = nullptr;
  FWalkStart = Variant();
  TrkBandGridController* c = RkController();
  if (!c) {
    TvqStdGridDataProvider::First();
    return;
  }
  TvqCustomDataProvider::First();
  auto* ado = dynamic_cast<TCustomADODataSet*>(GetDataset());
  if (!ado) {
    KaiFaTip("IsADODataSet 为True时，请使用ADODataSet.");
    return;
  }
  ComPtr<_Recordset> rs = ado->Active() ? ado->Recordset() : nullptr;
  if (!rs || rs->RecordCount() < 1) return;
  // The columns read the recordset being walked, whatever was bound before.
  c->BindADOFields();
  if (!rs->Eof()) FWalkStart = rs->Bookmark();
  FWalk = rs;
  rs->MoveFirst();
}

// A walk under way is the fast path: asked once a record, it answers
// without looking at the dataset again.
bool TrkBandGridProvider::IsEOF() {
  if (FWalk) return FWalk->Eof();
  return RkController() ? true : TvqStdGridDataProvider::IsEOF();
}

void TrkBandGridProvider::Next() {
  if (FWalk) FWalk->MoveNext();
  else if (!RkController()) TvqStdGridDataProvider::Next();
}

// Whoever positioned the recordset finds it where it was: on its record,
// or past the end.
void TrkBandGridProvider::RestorePos() {
  TvqStdGridDataProvider::RestorePos();
  ComPtr<_Recordset> rs = std::move(FWalk);
  FWalk = nullptr;
  if (!rs || rs->Closed()) return;
  try {
    if (FWalkStart.IsEmpty()) {
      if (rs->RecordCount() > 0) {
        rs->MoveLast();
        rs->MoveNext();
      }
    } else {
      rs->SetBookmark(FWalkStart);
    }
  } catch (const EOleException&) {
    // The record went while the rows loaded: the recordset stays at the end.
  }
  FWalkStart = Variant();
}

// ---- reader ----------------------------------------------------------------------------------

TrkBandGridValueDefDBReader::TrkBandGridValueDefDBReader(TvqCustomDataController* ADataController)
    : TvqValueDefDBReader(ADataController) {
  auto* c = dynamic_cast<TvqDbDataController*>(ADataController);
  FProvider = c ? dynamic_cast<TrkBandGridProvider*>(c->GetProvider()) : nullptr;
}

TrkBandGridField* TrkBandGridValueDefDBReader::Readable(TvqValueDef* AValueDef) {
  const size_t n = FReadable.size();
  // Records are read field by field in one order: the look-up starts
  // where the last one ended (no division per step: every cell comes here).
  size_t i = FNextReadable;
  for (size_t k = 0; k < n; ++k, ++i) {
    if (i >= n) i = 0;
    if (FReadable[i].first == AValueDef) {
      FNextReadable = i + 1 == n ? 0 : i + 1;
      return FReadable[i].second;
    }
  }
  auto* f = dynamic_cast<TrkBandGridField*>(AValueDef->LinkObject());
  if (!f) throw EAssertionFailed("TrkBandGridValueDefDBReader: the column's field is no TrkBandGridField");
  FReadable.emplace_back(AValueDef, f->CanRead() ? f : nullptr);
  return FReadable.back().second;
}

// Only a walk of the recordset reads the recordset: any other read (one
// record after an edit) is of the dataset's current record.
// Outside a walk (a load of any other dataset) no column is looked up
// here: every cell of the load comes this way.
Variant TrkBandGridValueDefDBReader::GetValue(TvqValueDef* AValueDef) {
  TrkBandGridField* f = Walking() ? Readable(AValueDef) : nullptr;
  if (!f || !f->ADOField()) return TvqValueDefDBReader::GetValue(AValueDef);
  return f->GetValue();
}

String TrkBandGridValueDefDBReader::GetDisplayText(TvqValueDef* AValueDef) {
  TrkBandGridField* f = Walking() ? Readable(AValueDef) : nullptr;
  if (!f || !f->ADOField()) return TvqValueDefDBReader::GetDisplayText(AValueDef);
  return f->GetDisplayText();
}

// The recordset's value is no dataset field's: its text is the one the
// recordset gives, not one the storage makes of the value.
bool TrkBandGridValueDefDBReader::IsTextOfValue(TvqValueDef* AValueDef) {
  if (TrkBandGridField* f = Walking() ? Readable(AValueDef) : nullptr; f && f->ADOField())
    return TvqValueDefDBReader::IsTextOfValue(AValueDef) && f->Field() && f->CanRead();
  return TvqValueDefDBReader::IsTextOfValue(AValueDef);
}

// ---- the grid's side ---------------------------------------------------------------------------

TrkBandGridController* TRkBandGrid::RkDataController() const {
  return static_cast<TrkBandGridController*>(TvqCustomStdGrid::DataController());
}

bool TRkBandGrid::IsADODataSet() const { return RkDataController()->UseADODataSet(); }

void TRkBandGrid::SetIsAdoDataSet(bool AValue) { RkDataController()->SetUseADODataSet(AValue); }

TgaInplaceEdit* TRkBandGrid::CreateEditor() { return Create<TRkGridEdit>(this); }

// ---- cell editor -------------------------------------------------------------------------------

namespace {
// Posted to the editor behind the refreshes a commit posts (which select
// the whole text): they have run.
constexpr uint32_t WM_RKGRIDEDIT_KEPT = WM_USER + 0x6D1;
}  // namespace

void TRkGridEdit::Dispatch(TMessage& message) {
  if (message.Msg == WM_RKGRIDEDIT_KEPT) {
    if (FKept.Armed && Visible() && Text() == FKept.Text) {
      SetSelStart(FKept.Start);
      SetSelLength(FKept.Length);
    }
    FKept.Armed = false;
    return;
  }
  if (message.Msg == CN_KEYDOWN || message.Msg == CN_SYSKEYDOWN) {
    const Word key = Word(message.WParam);
    const TShiftState shift = KeyboardShiftState();
    const bool modifierOnly = key == VK_CONTROL || key == VK_MENU || key == VK_SHIFT;
    const bool functionKey = key >= VK_F1 && key <= VK_F1 + 23;
    const bool chord = shift.Contains(TShiftStateItem::ssCtrl) || shift.Contains(TShiftStateItem::ssAlt);
    // A shortcut's command reads the grid: it must find the typed text
    // there, not the cell's old value. The key may be the editor's own
    // (Ctrl+Left, Ctrl+C): the refresh the commit brings keeps the caret
    // and selection where the user left them.
    if (!modifierOnly && (functionKey || chord))
      if (auto* grid = dynamic_cast<TWinControl*>(Owner())) {
        FKept = {true, Text(), SelStart(), SelLength()};
        grid->Perform(UPDATEGRIDDATA_MESSAGE, 0, 0);
        PostMessage(Handle(), WM_RKGRIDEDIT_KEPT, 0, 0);
      }
  }
  TgaDBGridInplaceEdit::Dispatch(message);
}

// ---- dialog classes ------------------------------------------------------------------------------

void DoFindComponnectClass(TForm* /*AForm*/, const String& /*AName*/, TComponentClass& AClass) {
  if (!AClass) return;
  const std::pair<TComponentClass, TComponentClass> substitutes[] = {
      {ClassOf<TButton>(), ClassOf<TRKBitbtn>()},
      {ClassOf<TDateTimePicker>(), ClassOf<TRkDateTimePicker>()},
  };
  // A descendant of the framework's class keeps what it adds: only the
  // class itself, or one the replacement derives from, is replaced.
  for (const auto& [base, replacement] : substitutes)
    if (base && replacement && AClass->InheritsFrom(base) && replacement->InheritsFrom(AClass)) {
      AClass = replacement;
      return;
    }
}

void rkgridsclassSourceInitialize() { GOnFindComponnentClass = &DoFindComponnectClass; }

void rkgridsclassSourceFinalize() {
  if (GOnFindComponnentClass == &DoFindComponnectClass) GOnFindComponnentClass = nullptr;
}
