// The grid controls' readers of outside bytes under fuzzing, shared by the
// fuzz drivers and the tests that replay the seeds and mutate them:
//   FuzzGridStream   a grid's form stream (ColWidths, RowHeights, Columns)
//   FuzzFilterFile   a ".flt" file opened in the filter builder
//   FuzzFilterValue  a value typed into the filter builder
//   FuzzGridSearch   the stored locate settings and the search they run
//   FuzzMaskPaste    a clipboard pasted into a date cell's masked editor
// Each works on one shown form holding a data-bound grid over a small
// dataset (made once: a campaign runs thousands of inputs a second through
// the same grid), accepts only the errors the reader documents for bad
// input, and checks that the grid is left usable: it lays out, paints,
// moves its focus and shows the rows of its dataset. Anything else escapes,
// and a crash or sanitizer report ends the run.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/uvqDbGridsIntf.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbEditer.h"
#include "grids/uvqDbGridController.h"
#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterControl.h"
#include "grids/uvqGridFilter.h"
#include "platform/classes/ComponentStream.h"
#include "platform/os/Clipboard.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

namespace gridsfuzz {

// The fields of the fuzzed grid's dataset, in column order.
enum TFuzzField { ffID, ffName, ffAmount, ffDay, ffCount };
inline const char* const kFuzzFields[ffCount] = {"ID", "Name", "Amount", "Day"};
constexpr Integer kFuzzRows = 40;

class TFuzzDbGrid : public TgaCustomDBGrid {
 public:
  using TgaCustomDBGrid::TgaCustomDBGrid;
  using TgaCustomDBGrid::ReadDbProperty;
};

// One shown form: the grid (no border, a known size) bound to the dataset,
// and a filter builder below it.
struct TFuzzWorld {
  TOwned<TForm> Form;
  TFuzzDbGrid* Grid = nullptr;
  TOwned<TDataSource> Source;
  TOwned<TvqMemDataset> Data;
  TvqFilterControl* Builder = nullptr;
  ComPtr<IvqDbGridController> Controller;
};

inline void Process() { Application->ProcessMessages(); }

inline void FillFuzzData(TvqMemDataset& ds) {
  static const char* const names[] = {"N", "中文", "丂@", "", "a%b", "x_y", "Ｚ", "末"};
  for (Integer i = 0; i < kFuzzRows; ++i) {
    ds.Append();
    ds.Fields().Fields(ffID)->SetAsInteger(i + 1);
    ds.Fields().Fields(ffName)->SetAsString(names[i % 8] + std::to_string(i % 13));
    if (i % 7 != 3) ds.Fields().Fields(ffAmount)->SetAsFloat(i * 1.25 - 7);
    if (i % 5 != 2) ds.Fields().Fields(ffDay)->SetAsFloat(46000 + i * 3);
    ds.Post();
  }
  ds.First();
}

// The columns a grid makes for the dataset by itself.
inline void ResetColumns(TFuzzWorld& w) {
  w.Grid->Columns()->SetState(TgaDBGridColumnsState::csDefault);
  if (w.Grid->Columns()->Count() != ffCount) w.Grid->Columns()->RebuildColumns();
}

inline TFuzzWorld*& WorldSlot() {
  static TFuzzWorld* w = nullptr;
  return w;
}

// Frees the world (the tests do, so that its shown form does not lie over
// the forms of the tests after them); the next World() makes it again.
inline void FreeWorld() {
  TFuzzWorld*& w = WorldSlot();
  if (!w) return;
  w->Controller = nullptr;
  w->Form.reset();
  w->Source.reset();
  w->Data.reset();
  delete w;
  w = nullptr;
  Process();
}

inline TFuzzWorld& World() {
  TFuzzWorld*& w = WorldSlot();
  if (!w) w = [] {
    auto* world = new TFuzzWorld;
    world->Form.reset(CreateNewForm<TForm>(Application));
    world->Form->SetBounds(0, 0, 640, 600);
    world->Grid = Create<TFuzzDbGrid>(world->Form.get());
    world->Grid->SetParent(world->Form.get());
    world->Grid->SetBorderStyle(TBorderStyle::bsNone);
    world->Grid->SetBounds(0, 0, 500, 200);
    world->Data = MakeOwned<TvqMemDataset>(nullptr);
    world->Data->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
    world->Data->FieldDefs().Add("Name", TFieldType::ftString, 20);
    world->Data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
    world->Data->FieldDefs().Add("Day", TFieldType::ftDate, 0);
    world->Data->CreateDataset();
    FillFuzzData(*world->Data);
    world->Source = MakeOwned<TDataSource>(nullptr);
    world->Source->SetDataSet(world->Data.get());
    world->Grid->SetDataSource(world->Source.get());
    world->Form->Show();
    Process();
    world->Controller = CreateDbGridController(world->Grid);
    world->Builder = static_cast<TvqFilterControl*>(
        world->Controller->CreateFilterControl(ComPtr<IStream>(), world->Form.get(), nullptr));
    world->Builder->SetBounds(0, 210, 600, 300);
    Process();
    return world;
  }();
  return *w;
}

// The grid shows its dataset: as many data rows as records (at most a
// page), every cell's text can be read, it paints, the focus moves over
// every row and column, and the dataset is browsing.
inline void CheckGridUsable(TFuzzWorld& w) {
  TFuzzDbGrid* g = w.Grid;
  g->CheckBrowseMode();
  Process();
  if (w.Data->State() != TDataSetState::dsBrowse) __builtin_trap();
  g->Repaint();
  const Integer rows = g->DataRowCount();
  if (rows < 0 || rows > w.Data->RecordCount()) __builtin_trap();
  for (Integer c = 0; c < g->Columns()->Count(); ++c)
    for (Integer r = 0; r < rows; r += 7) (void)g->GetCellText(g->Columns()->GetColumn(c), r);
  if (rows > 0) {
    g->SetSelectedRowIndex(rows - 1);
    g->SetSelectedRowIndex(0);
  }
  if (g->Columns()->Count() > 0) g->SetSelectedColIndex(g->Columns()->Count() - 1);
  Process();
}

// What the builder holds, written as the dialog writes it and read into the
// grid's filter, which must still show usable rows.
inline void ApplyToGrid(TFuzzWorld& w, TvqGridFilterCriteria* criteria) {
  TMemoryStream out;
  criteria->WriteData(out);
  out.SetPosition(0);
  ComPtr<IgaFilterList> filter = w.Grid->GetFilter();
  filter->BeginUpdate();
  filter->ReadData(out);
  filter->SetActive(true);
  filter->EndUpdate();
  Process();
  CheckGridUsable(w);
}

// Puts the grid back as the world made it: no filter, the dataset's own
// columns, default extents, the first record focused.
inline void ResetGrid(TFuzzWorld& w) {
  w.Grid->CheckBrowseMode();
  w.Grid->GetFilter()->Clear();
  ResetColumns(w);
  for (Integer i = 0; i < w.Grid->ColCount(); ++i) w.Grid->SetColWidths(i, w.Grid->DefaultColWidth());
  Process();
  w.Grid->SetSelectedRowIndex(0);
  w.Grid->SetSelectedColIndex(0);
  Process();
}

// Bytes after a 4-byte little-endian length prefix, or what is there.
inline String Take(const uint8_t*& data, size_t& size, size_t n) {
  n = std::min(n, size);
  String s(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return s;
}

}  // namespace gridsfuzz

// A form stream of the grid ("TPF0" image): its ColWidths and RowHeights
// and its Columns collection applied as a form load applies them. A bad
// value raises EReadError (or the grid's index error) and leaves the grid
// usable.
inline void FuzzGridStream(const uint8_t* data, size_t size) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  ResetGrid(w);
  TStreamComponent image;
  try {
    TMemoryStream ms;
    ms.Data().assign(data, data + size);
    image = ReadComponentImage(ms);
  } catch (const EReadError&) {
    return;
  }
  for (const TStreamProperty& p : image.Properties) {
    try {
      if (!w.Grid->ReadDbProperty(p.Name, p.Value)) w.Grid->ReadProperty(p.Name, p.Value);
    } catch (const EReadError&) {
    } catch (const EgaInvalidGridOperation&) {
    }
    Process();
  }
  CheckGridUsable(w);
}

// A ".flt" file opened in the builder: what reads shows as rows, writes
// back as the builder's criteria and filters the grid; what does not read
// raises EReadError and leaves the builder's criteria as it was.
inline void FuzzFilterFile(const uint8_t* data, size_t size) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  ResetGrid(w);
  TvqGridFilterCriteria* criteria = w.Builder->Criteria();
  criteria->Clear();
  Process();
  TMemoryStream file;
  file.Data().assign(data, data + size);
  try {
    w.Builder->LoadFromStream(file);
  } catch (const EReadError&) {
    if (!criteria->IsEmpty()) __builtin_trap();
    return;
  }
  Process();
  w.Builder->BuildFromRows();
  w.Builder->Repaint();
  (void)criteria->FilterText();
  (void)criteria->FilterCaption();
  ApplyToGrid(w, criteria);
}

// A value typed into a condition of the builder: the first byte picks the
// field, the second the operator (one the builder offers for the field, or
// a between or in-list a loaded filter brings); the rest is the typed text. A text the
// field's rules do not read changes nothing; what is taken builds a filter
// the grid applies.
inline void FuzzFilterValue(const uint8_t* data, size_t size) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  ResetGrid(w);
  if (size < 2) return;
  const Integer field = data[0] % ffCount;
  // The operators a user picks, and the between and in-list ones a loaded
  // filter brings.
  const auto op = TvqFilterControlOperator(1 + data[1] % Integer(TvqFilterControlOperator::fcoNotInList));
  const String text(reinterpret_cast<const char*>(data + 2), size - 2);
  TvqGridFilterCriteria* criteria = w.Builder->Criteria();
  criteria->Clear();
  TgaColumn* column = w.Grid->FindColumnByFieldName(kFuzzFields[field]);
  criteria->AddItem(criteria->Root(), column->DataField(), TvqFilterOperatorKind::foEqual, Variant::Null(), "");
  Process();
  TvqFilterView* view = w.Builder->FilterViewControl()->View();
  TvqFilterCondition* condition = nullptr;
  for (Integer i = 0; i < view->RowCount() && !condition; ++i)
    condition = dynamic_cast<TvqFilterCondition*>(view->Rows(i));
  if (!condition) __builtin_trap();
  // An operator the builder does not offer for the field (LIKE on a number)
  // is no user's input.
  if (op <= TvqFilterControlOperator::fcoNonBlanks && !condition->SurportOperators().Contains(op)) return;
  condition->SetOperator(op);
  // Every ";"-part of the text, one per value, as the editor applies them.
  (void)condition->ApplyValueText(condition->Values(0), text);
  (void)condition->GetDisplayText();
  (void)condition->EditText();
  w.Builder->BuildFromRows();
  Process();
  w.Builder->Repaint();
  ApplyToGrid(w, criteria);
}

// The stored locate settings (search type, whole match, button, text, the
// column's item id), then the search they describe run down the rows and
// back. A stream that does not read raises EReadError and changes nothing.
inline void FuzzGridSearch(const uint8_t* data, size_t size) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  ResetGrid(w);
  TgaDBGridSearch* search = w.Grid->GetSearch();
  search->SetSearchText(String());
  TMemoryStream ms;
  ms.Data().assign(data, data + size);
  try {
    search->ReadData(ms);
  } catch (const EReadError&) {
    CheckGridUsable(w);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    (void)search->DoSearch();
    Process();
  }
  // The same text typed with the column chosen by hand.
  if (!search->SearchText().empty()) {
    search->SetSearchColumn(w.Grid->Columns()->GetColumn(Integer(data[0]) % ffCount));
    (void)search->DoSearch();
  }
  CheckGridUsable(w);
}

// A clipboard pasted into the date cell's editor (mask "!0000-09-00"):
// the first byte places the selection; the rest is the clipboard's text.
// The editor keeps the mask's form, and committing the cell either stores
// a date or refuses the text with the grid's message.
inline void FuzzMaskPaste(const uint8_t* data, size_t size) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  ResetGrid(w);
  if (size < 1) return;
  w.Grid->SetFocus();
  w.Grid->SetSelectedRowIndex(1);
  w.Grid->SetSelectedColIndex(ffDay);
  Process();
  w.Grid->ShowEditor();
  Process();
  TgaDBGridInplaceEdit* ed = w.Grid->GetInplaceEditor();
  if (!ed || !ed->Visible()) __builtin_trap();
  ed->SetSelStart(data[0] & 15);
  ed->SetSelLength(data[0] >> 4);
  Clipboard().SetAsText(String(reinterpret_cast<const char*>(data + 1), size - 1));
  KeloInputAction a{};
  a.Kind = kaKeyPress;
  a.Key = 'V';
  a.Shift = 2;  // Ctrl
  w.Form->PerformInput(a);
  Process();
  if (ed->EditMask() == "!0000-09-00" && ed->EditText().size() != 10) __builtin_trap();
  try {
    w.Grid->CheckBrowseMode();
  } catch (const Exception&) {
    // A text that is no date: the grid refuses it and the edit goes.
  }
  w.Grid->HideEditor();
  w.Data->Cancel();
  Process();
  CheckGridUsable(w);
}
