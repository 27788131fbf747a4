// The grid side of the print data: field lists from a grid's columns, the
// walk over its rows, the print text of a cell.
//
// A grid's field list has one entry per printed column: visible and not
// expanded, or forced to print. A parent column with expanded print field
// names stands for its children: the parent, then one entry per name (the
// child at that position fills it while it is visible), then its further
// visible children. The rows are walked through a row value reader, so
// every cell is the text the grid shows for it; a numeric column prints
// its raw number in data rows, also under a display format, so that a
// spreadsheet reads a number.
// Rows after the last non-blank row are never printed.
#include "grids/uvqGridPrintGrid.h"

#include <vector>

#include "platform/classes/StringList.h"

namespace {

const char* const CPrintRowNoName = "行号";

bool IsRowNoEntry(TStrings* ANames, Integer AIndex) {
  return ANames->GetObject(AIndex) == nullptr && ANames->Get(AIndex) == CPrintRowNoName;
}

String PrintCaptionOf(TgaColumn* AColumn) {
  String caption = AColumn->GetPrintCaption();
  return caption.empty() ? AColumn->GetPrintFieldName() : caption;
}

// A parent column whose expanded print names stand for its children.
void AddExpandedParent(TgaGridPrintFieldList* AList, TgaColumn* AParent) {
  std::vector<String> captions;
  TgaStringSpliter spliter;
  spliter.SetText(AParent->ExpandPrintCaptions());
  for (String token; spliter.NextToken(token);) captions.push_back(token);

  TOwned<TStringList> names = MakeOwned<TStringList>();
  names->Delimiter = ',';
  names->SetDelimitedText(AParent->ExpandPrintFieldNames());

  AList->AddField(PrintCaptionOf(AParent), AParent->GetPrintFieldName(), nullptr, 0);
  const Integer childCount = AParent->GetChildColumnsCount();
  for (Integer i = 0; i < names->Count(); ++i) {
    const String name = names->Get(i);
    const String caption = size_t(i) < captions.size() && !captions[size_t(i)].empty() ? captions[size_t(i)] : name;
    TgaColumn* child = i < childCount ? AParent->GetChildColumns(i) : nullptr;
    AList->AddField(caption, name, child && child->GetVisible() ? child : nullptr, 0);
  }
  for (Integer i = names->Count(); i < childCount; ++i) {
    TgaColumn* child = AParent->GetChildColumns(i);
    if (!child->GetVisible()) break;
    AList->AddField(child->GetPrintCaption(), child->GetPrintFieldName(), child, 0);
  }
}

bool PrintsBlankRows(TgaPrintData* AData, TgaCustomDBGrid* AGrid) {
  return AData->PrintOptions().Contains(TgaPrintOption::poPrintBlankRecord) ||
         AGrid->Options().Contains(TgaDBGridOption::dgPrintBlankRecord);
}

// The cells of one grid: one print value field per merged field that this
// grid's column fills, all following one row reader.
class TGridCellWriter {
 public:
  TGridCellWriter(TgaPrintData* AData, TgaCustomDBGrid* AGrid) : FData(AData), FGrid(AGrid) {
    FReader = ComPtr<IgaValueReader>(Create<TgaDataRowValueReader>(AGrid->DataController(), nullptr));
    const Integer fieldCount = AData->FieldDefs()->Count();
    FFields.resize(size_t(fieldCount));
    FRowNo.resize(size_t(fieldCount), false);
    for (Integer f = 0; f < fieldCount; ++f) {
      auto* column = dynamic_cast<TgaColumn*>(AData->FieldDefs()->GetObject(f));
      if (column && column->DataField())
        FFields[size_t(f)] = ComPtr<TgaPrintValueField>(Create<TgaPrintValueField>(FReader, column->DataField()));
      else
        FRowNo[size_t(f)] = IsRowNoEntry(AData->FieldNames(), f);
    }
  }

  // Writes the grid row at APosition (-1: the footer) as record ARecordNo.
  void WriteRow(Integer APosition, Integer ARecordNo) {
    FReader->SetPosition(APosition);
    const bool normal = APosition >= 0 &&
                        FGrid->DataController()->GetDataRows(APosition)->RowType() == TgaDataRowType::drNormalRow;
    for (size_t f = 0; f < FFields.size(); ++f) {
      String text;
      if (FFields[f])
        text = FFields[f]->GetPrintText(normal);
      else if (FRowNo[f])
        text = FGrid->GetDisplayRowNoText(APosition >= 0 ? APosition + 1 : -1);
      else
        continue;
      FData->SetCellsPrintText(Integer(f), ARecordNo, text);
    }
  }

 private:
  TgaPrintData* FData;
  TgaCustomDBGrid* FGrid;
  ComPtr<IgaValueReader> FReader;
  std::vector<ComPtr<TgaPrintValueField>> FFields;
  std::vector<bool> FRowNo;
};

// The separator and caption records in front of every grid after the first.
void WriteGridHeading(TgaPrintData* AData, TgaGridPrintFieldList* AList) {
  Integer record = AData->RecordCount();
  const Integer fieldCount = AData->FieldDefs()->Count();
  for (Integer f = 0; f < fieldCount; ++f) AData->SetCellsPrintText(f, record, " ");
  ++record;
  for (Integer f = 0; f < fieldCount; ++f) {
    auto* column = dynamic_cast<TgaColumn*>(AData->FieldDefs()->GetObject(f));
    const bool rowNo = !column && IsRowNoEntry(AData->FieldNames(), f);
    if (!column && !rowNo) continue;
    const Integer j = AList->FieldNames()->IndexOf(AData->FieldNames()->Get(f));
    String caption = j >= 0 ? AList->FieldDefs()->Get(j) : String();
    if (caption.empty() && column) caption = column->GetPrintCaption();
    AData->SetCellsPrintText(f, record, caption);
  }
  AData->SetRecordCount(record + 1);
}

void FillGridCells(TgaPrintData* AData, TgaCustomDBGrid* AGrid) {
  TgaDbGridDataController* controller = AGrid->DataController();
  const Integer rowCount = AGrid->GetDataRowCount();
  auto blank = [&](Integer ARow) { return AGrid->RecordIsBlank(controller->GetDataRows(ARow)->RecordIndex()); };
  // Trailing blank rows are never printed, not even with blank rows on.
  Integer last = rowCount - 1;
  while (last >= 0 && blank(last)) --last;
  const bool printBlank = PrintsBlankRows(AData, AGrid);

  TGridCellWriter writer(AData, AGrid);
  Integer record = AData->RecordCount();
  for (Integer row = 0; row <= last; ++row) {
    if (!printBlank && blank(row)) continue;
    writer.WriteRow(row, record++);
  }
  if (AData->PrintOptions().Contains(TgaPrintOption::poPrintSummary) && AGrid->Footer()) writer.WriteRow(-1, record++);
  AData->SetRecordCount(record);
}

}  // namespace

// ---- TgaPrintValueField --------------------------------------------------------------------------

String TgaPrintValueField::GetPrintText() {
  TgaColumn* column = Column();
  const Integer position = GetPosition();
  const bool normal = column && position >= 0 && column->Grid() &&
                      column->Grid()->DataController()->GetDataRows(position)->RowType() == TgaDataRowType::drNormalRow;
  return GetPrintText(normal);
}

String TgaPrintValueField::GetPrintText(bool ANormalRow) {
  TgaDbDataField* field = DataField();
  TgaColumn* column = Column();
  if (!field || !column) return GetDisplayText();
  String text;
  TgaFilterFieldType filterType = column->GetFilterFieldType();
  if (filterType == TgaFilterFieldType::fdDefault) filterType = field->GetFilterFieldType();
  // A display format makes a field store its texts too; the cell still
  // prints its number. Only columns whose text is their content (lookups,
  // hidden content, custom texts) print what they show.
  const bool numeric = filterType == TgaFilterFieldType::fdNumeric && !column->TextStoredField();
  if (numeric && ANormalRow) {
    // The raw number, without the display format's separators.
    text = VarToStr(GetValue());
  } else {
    text = GetDisplayText();
  }
  if (TvqGetPrintTextEvent event = field->OnGetPrintTextEvent()) event(field->ValueDef(), GetPosition(), text);
  return text;
}

TgaDbDataField* TgaPrintValueField::DataField() {
  if (!FDataField) FDataField = dynamic_cast<TgaDbDataField*>(Item());
  return FDataField;
}

TgaColumn* TgaPrintValueField::Column() {
  if (!FColumn && DataField()) FColumn = DataField()->Column();
  return FColumn;
}

bool TgaPrintValueField::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaPrintValueField>(this, iid, obj) || TgaValueField::GetInterface(iid, obj);
}

// ---- the grid's field list -----------------------------------------------------------------------

void UpdateGridPrintFieldList(TgaGridPrintFieldList* AList) {
  AList->Clear();
  TgaCustomDBGrid* grid = AsDbGrid(AList->Grid());
  if (!grid) return;
  if (AList->PrintData()->PrintOptions().Contains(TgaPrintOption::poPrintRowNo) ||
      grid->Options().Contains(TgaDBGridOption::dgPrintRowNo)) {
    const String caption = grid->IndicatorTitle().empty() ? String(CPrintRowNoName) : grid->IndicatorTitle();
    AList->AddField(caption, CPrintRowNoName, nullptr, 15);
  }
  TgaDBGridColumns* columns = grid->Columns();
  for (Integer i = 0; i < columns->Count(); ++i) {
    TgaColumn* column = columns->GetColumn(i);
    const bool printable = (column->GetVisible() && !column->GetExpanded()) ||
                           column->ColumnOptions().Contains(TgaColumnOption::gcoForcePrint);
    if (!printable) continue;
    TgaColumn* parent = column->ParentColumn();
    if (parent && !parent->ExpandPrintFieldNames().empty()) {
      // The parent's expansion covers all its children, once.
      if (parent->GetChildColumnsCount() > 0 && parent->GetChildColumns(0) == column) AddExpandedParent(AList, parent);
      continue;
    }
    AList->AddField(PrintCaptionOf(column), column->GetPrintFieldName(), column, 0);
  }
}

// ---- filling the cells ---------------------------------------------------------------------------

void InitializePrintData(TgaPrintData* AData) {
  AData->ClearCells();
  for (Integer i = 0; i < AData->GridCount(); ++i) UpdateGridPrintFieldList(AData->GridPrintFieldList(i));
  AData->InitFieldNames();
  AData->SetRecordCount(0);
  for (Integer i = 0; i < AData->GridCount(); ++i) {
    TgaGridPrintFieldList* list = AData->GridPrintFieldList(i);
    AData->UpdateFieldColumns(list);
    TgaCustomDBGrid* grid = AsDbGrid(list->Grid());
    if (!grid) continue;
    if (i > 0) WriteGridHeading(AData, list);
    FillGridCells(AData, grid);
  }
}

void GetPrintData(TgaCustomDBGrid* AGrid, TgaPrintOptions AOptions, TClientDataSet* ADataSet) {
  if (!AGrid) return;
  TgaPrintData data(AsPrintGrid(AGrid));
  data.SetPrintOptions(AOptions);
  InitializePrintData(&data);
  data.SaveToCds(ADataSet);
}
