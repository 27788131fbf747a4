// Formula columns of the business grid: the operands offered to the formula
// dialog, the value a column gives an expression, the user's own columns
// (formula, custom development and business-data columns) with their add,
// modify and delete commands, passive formulas of custom fields, and which
// formula columns may be computed in grouped and merged views.
//
// Everything a user column holds travels in the caption string, an
// unquoted comma chain: a name with "," (or "@", read back as "," inside a
// formula) would make the whole string unreadable at the next load, so such
// names are refused; the string as it will be stored is held below its
// length cap on every add and change.
#include <algorithm>

#include "bizcontrols/RkExpressSetUnitNew.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkInputDialogs.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "griddata/uvqExpressionCalculator.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Overrides.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

// Both hooks start out null and are called only after a null test: without
// rkCustomizeColumnSetProc the custom development choice in AddFormulaColumn ends with nothing
// added, and without AssisColSetterProc a flAssist column can be neither added nor modified.
// Constant initialization means no other static initializer can run before they hold null.
constinit TCustomizeColumnSetProc rkCustomizeColumnSetProc = nullptr;
constinit TAssisColSetterProc AssisColSetterProc = nullptr;

namespace {

const char* const kSpecialNameText = "字段名称，不能包含特殊符号，如括号，百分号等。";
const char* const kCapFullText = "配置串已经达到最大长度，不能再添加显示字段了。";

// An operand value that is not there: the formula over it has none either.
class EvqNoOperandValue : public Exception {
 public:
  EvqNoOperandValue() : Exception("") {}
};

// "NO" is the stored mark for a column without a formula: AddFormulaColumn writes it when the
// formula is empty. Both spellings therefore have to be tested wherever Express is read.
bool HasFormula(const TGridFieldType& AField) { return !AField.Express.empty() && AField.Express != "NO"; }

// The caption string cannot carry these in a name.
bool HasChainBreaker(const String& AName) {
  return AName.find(',') != String::npos || AName.find('@') != String::npos;
}
bool IsSpecialName(const String& AName) { return haveSpecialChar(AName) || HasChainBreaker(AName); }

bool IsNumberText(const String& AText) {
  Extended v = 0;
  return TryStrToFloat(AText, v);
}

// One entry's six items as the caption string writes a user column.
String CaptionGroupOf(const TGridFieldType& AField) {
  const TFieldsList f = AField.FieldsList;
  String expr;
  // The order of the cases matters: an entry that can take a passive formula writes that one, even
  // if Express is filled too. A comma inside a formula would be read as an item separator, so
  // "Max(a,b)" goes out as "Max(a@b)". The text of a flAssist entry is written as it is.
  if (AField.CanSetPassiveExpr) expr = StringReplaceAll(AField.PassiveCalcExpr, ",", "@");
  else if (f == TFieldsList::flAssist) expr = AField.Express;
  else expr = StringReplaceAll(AField.Express, ",", "@");
  const Integer kind = Integer(GetBGFuncs().GetBasicTypeByField(f));
  const Integer offset = f == TFieldsList::flNull ? 0 : GetBGFuncs().GetOffSetOrFieldsList(f);
  return AField.Caption + "," + AField.DisplayCaption + "," + expr + "," + AField.DatabaseName + "," +
         IntToStr(kind) + "," + IntToStr(offset);
}

// The identity of an entry: what makes it that column rather than a column
// that looks like it.
void ClearIdentity(TGridFieldType& AField) {
  // AddFormulaColumn starts from a copy of the clicked column's entry, and this strips what must
  // not be inherited while the look (format, alignment, print flag) stays. A CanSetPassiveExpr
  // left over, for example, would make CaptionGroupOf write the passive formula instead of Express
  // and make GetPress block operands by the clicked column's rules.
  AField.StdColumn = nullptr;
  AField.Express.clear();
  AField.PassiveCalcExpr.clear();
  AField.CanSetPassiveExpr = false;
  AField.NotInPassiveCol.clear();
  AField.CustCanModifyExpress = false;
  AField.CanNotDelete = false;
  AField.HaveNoRightOf = TGMHaveNoRights();
  AField.bNeedHide = false;
  AField.CellHideStr.clear();
  AField.NeedCheckCellsText = false;
  AField.nCostumeTag = TCostumeColTag::ctOther;
  AField.bIsSizeQtyCol = false;
  AField.nSizeQtyColIndex = 0;
  AField.QtyName.clear();
  AField.QtyDisplay.clear();
  AField.LimitCaption.clear();
  AField.LimitDBName.clear();
  AField.FenbuValueExpress.clear();
  AField.VchNumField = TVchNumField::vcfNull;
  AField.CanNotGroup = false;
  AField.SelectData = nullptr;
  AField.BasicTypeOther = TBasicType::btNo;
  AField.CreateByCoustom = false;
}

// "【caption】", numbered "-2", "-3", ... when the list already holds it.
String NumberedCaption(TStrings* ACaptions, const String& ACaption) {
  // The caption itself counts as the first, so numbering begins at 2: three operands titled "数量"
  // become "【数量】", "【数量-2】" and "【数量-3】". The brackets are part of the text that is looked up, so
  // the list must hold bracketed captions.
  String text = "【" + ACaption + "】";
  for (Integer n = 2; ACaptions->IndexOf(text) >= 0; ++n) text = "【" + ACaption + "-" + IntToStr(n) + "】";
  return text;
}

void AddOnce(TStrings* AList, const String& AText) {
  if (!AText.empty() && AList->IndexOf(AText) < 0) AList->Add(AText);
}

}  // namespace

// ---- the column's formula half -----------------------------------------------------------------

TvqExpression* TBandColumn::DoParseExprIdent(const String& AName, TvqParameterList* AParams) {
  // The base class resolves the name first; only a name it does not know is tried as a master-data
  // field. That way a column of the grid wins over a master-data field of the same name. A name
  // neither side knows stays null for the caller.
  TvqExpression* result = TvqCustomStdColumn::DoParseExprIdent(AName, AParams);
  if (!result && FBandGrid && FBandGrid->BasicRecordAll_C()) {
    const TFieldsList f = FBandGrid->BasicRecordAll_C()->GetFieldsListByDatabaseName(AName);
    if (f != TFieldsList::flNull && !GetBGFuncs().IsNotBasicField(f)) {
      result = new TvqExpressExpr(FBandGrid, f);
      FBasicFieldInExpress = true;
    }
  }
  // Field references are remembered by the resolved field's own name, or by the name as written
  // when no field is attached, and once each. The cycle search, isColAsOperator, FormulaOperands
  // and the hidden-text checks all work from this list, so it must match the formula last parsed.
  if (auto* field = dynamic_cast<TvqDbFieldExpr*>(result)) {
    const String name = field->DbField() ? field->DbField()->FieldName() : AName;
    if (FRelateField->IndexOf(name) < 0) FRelateField->Add(name);
  }
  return result;
}

bool TBandColumn::CanCalcRecord(Integer ARecordIndex) {
  if (!TvqCustomStdColumn::CanCalcRecord(ARecordIndex)) return false;
  TRkBandGrid* g = FBandGrid;
  if (!g) return true;
  // While the grid is merged by a basic type, a column marked by SetExpressColumnNotGroup as
  // unable to group is not computed. The mark has no effect in the unmerged view. Sum records are
  // refused in either view by the next line.
  if (FCanGroup == TColumnCanGroupStatus::cgsCanNot && g->HeBingBasicType() != TBasicType::btNo) return false;
  return !g->IsSumRecord(ARecordIndex);
}

namespace {

// The formula columns a column's formula reads.
std::vector<TBandColumn*> ReadColumns(TBandColumn* AColumn) {
  std::vector<TBandColumn*> out;
  TgaCustomDBGrid* grid = AColumn->GetGrid();
  if (!grid) return out;
  // Only names in RelateField count as reads, and a name whose column is not a TBandColumn drops
  // out. A column that has not been parsed therefore appears to read nothing.
  for (Integer i = 0; i < AColumn->RelateField()->Count(); ++i)
    if (auto* c = dynamic_cast<TBandColumn*>(grid->FindColumnByFieldName(AColumn->RelateField()->Get(i))))
      out.push_back(c);
  return out;
}

// Depth-first search along the references. ASeen keeps it finite when columns refer to each other,
// and doubles as a result: with a null ATo no column ever matches, so the search runs to its end
// and ASeen holds every column that can be reached. AFrom is in it only if some path leads back to
// it.
bool Reaches(TBandColumn* AFrom, TBandColumn* ATo, std::vector<TBandColumn*>& ASeen) {
  for (TBandColumn* c : ReadColumns(AFrom)) {
    if (c == ATo) return true;
    if (std::find(ASeen.begin(), ASeen.end(), c) != ASeen.end()) continue;
    ASeen.push_back(c);
    if (Reaches(c, ATo, ASeen)) return true;
  }
  return false;
}

}  // namespace

Variant TBandColumn::GetCalcValue(Integer ARecordIndex) {
  // Once a column is known to be in a cycle it answers Null at once, so the overflow is not
  // provoked again for each record. SetValueExpression lifts the mark when a formula changes.
  if (FInCycle) return Variant::Null();
  try {
    return TvqCustomStdColumn::GetCalcValue(ARecordIndex);
  } catch (const EvqExprStackOverflow& e) {
    // A cycle of formula columns is stopped where a column meets its own
    // record again; every column of the cycle has no value from then on.
    // A running total's overflow belongs to its own node.
    if (e.Context() != static_cast<TgaColumn*>(this) || Calcing()) throw;
    FInCycle = true;
    std::vector<TBandColumn*> seen;
    // The first search gathers everything this column reaches, the second keeps those that lead
    // back to it. If A reads B and C, and B reads A, then seen is B, A, C; B and A reach A and are
    // marked, while C only feeds the cycle and keeps its values.
    Reaches(this, nullptr, seen);
    for (TBandColumn* c : seen) {
      std::vector<TBandColumn*> back;
      if (Reaches(c, this, back)) c->FInCycle = true;
    }
    return Variant::Null();
  }
}

void TBandColumn::SetValueExpression(const String& AText) {
  // The references are those of the text now parsed.
  if (AText != GetValueExpression()) {
    // The list is emptied before the base class takes the new text, because parsing only adds to
    // it. When the text is the same the list stays, since there may be no new parse to fill it
    // again.
    FRelateField->Clear();
    // A changed formula may have closed or broken a cycle.
    if (TgaDBGridColumns* columns = GetColumns())
      for (Integer i = 0; i < columns->Count(); ++i)
        if (auto* c = dynamic_cast<TBandColumn*>(columns->GetColumn(i))) c->FInCycle = false;
  }
  TvqCustomStdColumn::SetValueExpression(AText);
  TRkBandGrid* g = FBandGrid;
  if (!g || !g->ColumnConfig()) return;
  TColumnConfig* config = g->ColumnConfig();
  const Integer i = config->GetIndexByColumn(this);
  // The entry takes the text only if it has none yet. Callers that store a formula themselves
  // write the bracketed form into the entry first and then pass the converted form here;
  // overwriting it would lose the brackets that FormulaOperands searches for.
  if (i < 0 || !config->Item(i)->Express.empty()) return;
  config->Item(i)->Express = AText;
}

// ---- the expression leaf -----------------------------------------------------------------------

Variant TvqExpressExpr::GetValue() {
  // A field the user has no right to gives Null before any lookup, so a formula cannot reveal it.
  TLimitData* limit = FGrid->LimitData();
  if (limit && !limit->GetBasicLimit(FFieldsList)) return Variant::Null();
  // The record comes from the calculator, not from a parameter, so this is the value for the
  // record being calculated. It is a back index: GetBackCellValue takes it directly, while
  // GetTypeId needs it turned into a row index first.
  const Integer record = FGrid->GetCalculator()->RecordIndex();
  const TBasicType kind = GetBGFuncs().GetBasicTypeByField(FFieldsList);
  String typeId;
  if (TvqCustomStdColumn* column = FGrid->TypeidColumn(kind)) {
    typeId = VariantToStr(FGrid->GetBackCellValue(column, record));
  } else {
    typeId = FGrid->GetTypeId(kind, FGrid->BackIndexToRowIndex(record));
  }
  // No type id means the record names no master-data item, which is a missing value and not a
  // zero.
  if (typeId.empty()) return Variant::Null();
  return Variant(FGrid->GetLocalNumber(FFieldsList, typeId));
}

double TvqExpressExpr::GetAsFloat() {
  const Variant v = GetValue();
  // A double cannot express a missing value, so it is thrown; returning 0 would let the formula
  // produce a number that looks real. GetAsInteger goes through here and throws in the same case.
  if (v.IsNull()) throw EvqNoOperandValue();
  return double(VariantToFloat(v));
}

Integer TvqExpressExpr::GetAsInteger() { return Integer(GetAsFloat()); }

// ---- operands ----------------------------------------------------------------------------------

Variant TRkBandGrid::GetExprValue(TgaColumn* AColumn, Integer ARecordIndex) {
  // A column without a configuration entry has no field kind to decide by, so the base class
  // answers for it.
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (!e) return TvqCustomStdGrid::GetExprValue(AColumn, ARecordIndex);
  // What the user does not see is no value for a formula either.
  if (AColumn->ColumnOptions().Contains(TgaColumnOption::gcoHideContent)) return Variant::Null();
  const TFieldsList f = e->FieldsList;
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(f) : nullptr;
  // Three routes follow. Without a fixed catalogue field, numbers and formula columns give the
  // stored value and other columns their text. A fixed master-data field is looked up through the
  // type id of its record. Any other fixed field gives the stored value.
  if (!cat || !cat->FixedField) {
    // A number is its stored number, whatever format shows it.
    if (GetBGFuncs().IsNumberField(f) || AColumn->GetValueExpr())
      return TvqCustomStdGrid::GetExprValue(AColumn, ARecordIndex);
    // A record without a row on display has no text to read, so the operand is an empty string and
    // not Null. The text is taken from the base class by a qualified call, which bypasses any
    // GetCellText override.
    const Integer row = BackIndexToRowIndex(ARecordIndex);
    if (row < 0) return Variant(String());
    return Variant(TvqCustomStdGrid::GetCellText(AColumn, row));
  }
  // The same lookup as in TvqExpressExpr::GetValue: the type id column of that kind if the grid
  // has one, otherwise GetTypeId by row. The two should change together, or a field would differ
  // depending on whether it is read as a column or by name.
  if (!GetBGFuncs().IsNotBasicField(f)) {
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
    String typeId;
    if (TvqCustomStdColumn* column = TypeidColumn(kind)) typeId = VariantToStr(GetBackCellValue(column, ARecordIndex));
    else typeId = GetTypeId(kind, BackIndexToRowIndex(ARecordIndex));
    return Variant(GetLocalNumber(f, typeId));
  }
  return TvqCustomStdGrid::GetExprValue(AColumn, ARecordIndex);
}

// The branches of GetExprValue (and of GetCellSummaryValue) that give the
// stored value: numbers and formulas; a subtotal record's 0, a hidden
// cell, a text shown or a master-data value read more than that.
bool TRkBandGrid::ReadsOwnValue(TgaColumn* AColumn, bool ASummary) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  // If a derived class replaces either method, nothing decided below describes what the grid
  // really returns, so the answer is false. Comparing the member functions needs a GCC extension,
  // hence the silenced warning.
  if (Overrides<&TRkBandGrid::GetExprValue>(this) || (ASummary && Overrides<&TRkBandGrid::GetCellSummaryValue>(this)))
    return false;
#pragma GCC diagnostic pop
  // With a grouping type set, a summary value is more than the stored one, whatever the column.
  // Ordinary expression values are not affected by this test.
  if (ASummary && FFenZhuBasicType != TBasicType::btNo) return false;
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (!e) return ExprValueIsOwnValue(AColumn);
  if (AColumn->ColumnOptions().Contains(TgaColumnOption::gcoHideContent)) return false;
  // These tests repeat the branches of GetExprValue in the same order. A branch added or changed
  // there needs its counterpart here, otherwise a stored value would be taken where the method
  // would have computed another.
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(e->FieldsList) : nullptr;
  if (!cat || !cat->FixedField)
    return (GetBGFuncs().IsNumberField(e->FieldsList) || AColumn->GetValueExpr()) && ExprValueIsOwnValue(AColumn);
  return GetBGFuncs().IsNotBasicField(e->FieldsList) && ExprValueIsOwnValue(AColumn);
}

String TRkBandGrid::ConvertExpress(const String& AExpress) {
  // This pass only warns the developer and does not stop the conversion. Entries without a column
  // and bands with children are left out, since a missing database name matters only for a column
  // that can itself be an operand.
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TGridFieldType* e = FColumnConfig->Item(i);
    if (e->StdColumn && e->StdColumn->GetChildColumnsCount() == 0 && e->DatabaseName.empty())
      KaiFaTip("[二次开发错误]: " + e->DisplayCaption + "[" + e->Caption +
               "]的DatabaseName为空，可能会导致公式计算错误。如果程序已经修改，可能是captionstr忘了清空。");
  }
  // Only the brackets go; the names inside stay as they are. "【Qty】*【Price】" becomes "Qty*Price",
  // the form SetValueExpression is given.
  return StringReplaceAll(StringReplaceAll(AExpress, "【", ""), "】", "");
}

bool TRkBandGrid::IsExprValueType(const TGridFieldType& AField) {
  // An entry with no column behind it cannot be an operand. Number fields pass by their field
  // kind; anything else must have a string column, so a date column, for instance, is offered only
  // if its kind counts as a number.
  if (!AField.StdColumn) return false;
  if (GetBGFuncs().IsNumberField(AField.FieldsList)) return true;
  const TFieldType t = AField.StdColumn->FieldType();
  return t == TFieldType::ftString || t == TFieldType::ftWideString;
}

void TRkBandGrid::GetAllNameList(const TGridFieldType& AField, TStrings* ANames) {
  const TFieldsList f = AField.FieldsList;
  // A type id entry stands for the whole range of master-data fields of its kind, both ends
  // included, so the names of all of them are collected in place of its own. A kind without a
  // range adds nothing.
  if (GetBGFuncs().IsTypeIdField(f) && FBrac) {
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
    const TFieldsList first = GetBGFuncs().GetBeginFieldList(kind);
    const TFieldsList last = GetBGFuncs().GetEndFieldList(kind);
    if (first == TFieldsList::flNull) return;
    for (Integer id = Integer(first); id <= Integer(last); ++id) {
      TBasicFieldType* cat = FBrac->FieldsArray(TFieldsList(id));
      if (!cat) continue;
      AddOnce(ANames, cat->Caption);
      AddOnce(ANames, cat->DatabaseName);
      AddOnce(ANames, cat->DisplayCaption);
    }
    return;
  }
  AddOnce(ANames, AField.Caption);
  AddOnce(ANames, AField.DatabaseName);
  AddOnce(ANames, AField.DisplayCaption);
}

void TRkBandGrid::GetAllList(TStrings* ADBNames, TStrings* ANames, TStrings* ACaptions, TStrings* AUsable,
                             TStrings* AIsNumber, bool AWithNames) {
  TrkBasicGFunctions& g = GetBGFuncs();
  // ADBNames, ACaptions, AUsable and AIsNumber run in parallel: each operand adds one string to
  // each, and GetPress uses an index found in the first to change the third. Any filter must
  // therefore come before the first Add. ANames is a loose collection of names with no such
  // pairing.
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TGridFieldType& e = *FColumnConfig->Item(i);
    // Names are collected before any filter, so the names of columns that are not offered as
    // operands, such as hidden or restricted ones, are gathered too.
    if (AWithNames) GetAllNameList(e, ANames);
    const TFieldsList f = e.FieldsList;
    if (!g.IsNotBasicField(f) || !IsExprValueType(e)) continue;
    TvqCustomStdColumn* column = e.StdColumn;
    if (column->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox || e.bIsSizeQtyCol) continue;
    if (e.HaveNoRightOf.Contains(TGMHaveNoRight::moNoFilter) || e.HaveNoRightOf.Contains(TGMHaveNoRight::moNoLocate))
      continue;
    if (column->GetChildColumnsCount() > 0) continue;
    if (FLimitData && !FLimitData->GetGridLimit(FMoudleno, e.Caption)) continue;
    if (auto* band = dynamic_cast<TBandColumn*>(column); band && band->isHideContentInner()) continue;
    bool usable = true;
    // Such columns are still listed, only marked "0". The three kinds flDSF1 to flDSF3 stay usable
    // even when the column is hidden or has a formula; other Dsf fields do not.
    if (!e.UserVisible || HasFormula(e) || !e.PassiveCalcExpr.empty() || IsDsfField(f))
      usable = f == TFieldsList::flDSF1 || f == TFieldsList::flDSF2 || f == TFieldsList::flDSF3;
    String caption = e.DisplayCaption;
    // Columns under different bands often share a caption, so the band's caption goes in front:
    // "数量" under "入库" is listed as "入库 数量". What still collides is numbered by NumberedCaption.
    if (TgaColumn* parent = column->ParentColumn()) caption = parent->Title()->Caption() + " " + caption;
    ADBNames->Add("【" + e.DatabaseName + "】");
    AUsable->Add(usable ? "1" : "0");
    AIsNumber->Add(g.IsNumberField(f) ? "-1" : "0");
    ACaptions->Add(NumberedCaption(ACaptions, caption));
  }
  // The parameters are named differently on the other side: ADBNames arrives as ANames, ANames as
  // ACaptionNames and ACaptions as ATitles. The order of the arguments is what keeps the lists
  // parallel.
  GetBasicFields(ADBNames, ANames, ACaptions, AUsable, AIsNumber, AWithNames);
}

void TRkBandGrid::GetBasicFields(TStrings* ANames, TStrings* ACaptionNames, TStrings* ATitles, TStrings* AUsable,
                                 TStrings* AIsNumber, bool AWithCaptions) {
  if (!FBrac) return;
  TrkBasicGFunctions& g = GetBGFuncs();
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TGridFieldType& e = *FColumnConfig->Item(i);
    if (!g.IsTypeIdField(e.FieldsList) || e.BasicNotShow) continue;
    const TBasicType kind = g.GetBasicTypeByField(e.FieldsList);
    const TFieldsList first = g.GetBeginFieldList(kind);
    const TFieldsList last = g.GetEndFieldList(kind);
    if (first == TFieldsList::flNull) continue;
    for (Integer id = Integer(first); id <= Integer(last); ++id) {
      const TFieldsList f = TFieldsList(id);
      TBasicFieldType* cat = FBrac->FieldsArray(f);
      if (!cat || !cat->UserVisible || !cat->ExpressVisible || IsNotShowBasicList(f)) continue;
      const String name = "【" + cat->DatabaseName + "】";
      // Two type id columns of one kind would bring the same fields twice; the first one wins. The
      // test sits before the four Adds, so a skipped field leaves no gap between the lists.
      if (ANames->IndexOf(name) >= 0) continue;
      if (FLimitData && !FLimitData->GetBasicLimit(f)) continue;
      AIsNumber->Add(g.IsNumberField(cat->DataTypes->ValueType()) ? "-1" : "0");
      AUsable->Add("1");
      ANames->Add(name);
      if (AWithCaptions) {
        AddOnce(ACaptionNames, cat->Caption);
        AddOnce(ACaptionNames, cat->DatabaseName);
      }
      // For btNo and btNType the catalogue's caption is used; for other kinds the configuration
      // supplies the title for the field.
      const String title = kind == TBasicType::btNo || kind == TBasicType::btNType
                               ? cat->DisplayCaption
                               : FColumnConfig->GetBFieldDispTitle(f);
      ATitles->Add(NumberedCaption(ATitles, title));
    }
  }
}

bool TRkBandGrid::GetPress(String& AExpress, String& AFieldName, Integer& ANumberType, const TGridFieldType& AField,
                           bool ANewField, bool ACanChangeType, const String& ACaption) {
  auto dbNames = MakeOwned<TStringList>();
  auto names = MakeOwned<TStringList>();
  auto captions = MakeOwned<TStringList>();
  auto usable = MakeOwned<TStringList>();
  auto isNumber = MakeOwned<TStringList>();
  GetAllList(dbNames.get(), names.get(), captions.get(), usable.get(), isNumber.get(), ANewField);
  // A column being modified must not be an operand of its own formula, so it is marked unusable
  // but stays listed. ACaption is compared with database names: callers pass the entry's caption
  // for an ordinary formula and its database name for a passive one.
  if (!ANewField && !ACaption.empty()) {
    const Integer own = dbNames->IndexOf("【" + ACaption + "】");
    if (own >= 0) usable->Put(own, "0");
  }
  // Passive formulas on a numeric voucher field get a narrower choice: names in the entry's own
  // NotInPassiveCol list and columns whose voucher field is itself calculated are marked "0". The
  // memo field and entries with no voucher field keep the full choice.
  if (AField.CanSetPassiveExpr && AField.VchNumField != TVchNumField::vcfNull &&
      AField.VchNumField != TVchNumField::vcfVchMemo) {
    auto excluded = MakeOwned<TStringList>();
    excluded->SetCommaText(AField.NotInPassiveCol);
    for (Integer i = 0; i < dbNames->Count(); ++i) {
      // The exclusion list holds bare names while the operand list holds bracketed ones, so the
      // brackets come off before comparing.
      const String name = StringReplaceAll(StringReplaceAll(dbNames->Get(i), "【", ""), "】", "");
      if (excluded->IndexOf(name) >= 0) {
        usable->Put(i, "0");
        continue;
      }
      Integer index = -1;
      const TGridFieldType other = FColumnConfig->GetGridFieldTypeByDBName(name, index);
      if (index >= 0 && GetBGFuncs().isCalcVchField(other.VchNumField)) usable->Put(i, "0");
    }
  }
  // The dialog writes formula, name and number type straight into the caller's variables. When it
  // returns false the callers give up without storing anything.
  return GetExpress(GetCalculator(), names.get(), captions.get(), OnRKFormShow(), dbNames.get(), usable.get(),
                    isNumber.get(), AExpress, AFieldName, ANumberType, ANewField, ACanChangeType);
}

// ---- placing a new column ----------------------------------------------------------------------

namespace {

// Where a new column goes after the clicked one: a band keeps its children
// together, so a column added inside one goes behind the band's last child,
// and a plain column next to a band goes before the bands.
TvqCustomStdColumn* FormulaAnchor(TRkBandGrid* AGrid, TvqCustomStdColumn* AColumn) {
  if (!AColumn) return nullptr;
  TgaColumn* band = AColumn->ParentColumn();
  if (!band) return AColumn;
  // The last child is found by walking the columns in their current order, so the result is the
  // child standing furthest back, whichever one was clicked.
  TvqCustomStdColumn* last = nullptr;
  for (Integer i = 0; i < AGrid->Columns()->Count(); ++i) {
    auto* c = static_cast<TvqCustomStdColumn*>(AGrid->Columns()->GetColumn(i));
    if (c->ParentColumn() == band) last = c;
  }
  return last;
}

bool DisplayNameExists(TColumnConfig* AConfig, const String& AName) {
  for (Integer i = 0; i < AConfig->ItemCount(); ++i)
    if (SameText(AConfig->Item(i)->DisplayCaption, AName)) return true;
  return false;
}

// Looks at database name and caption together, because a custom development column uses its
// database name as its caption as well. Case is ignored, so "qty" clashes with "Qty".
bool DBNameOrCaptionExists(TColumnConfig* AConfig, const String& AName) {
  for (Integer i = 0; i < AConfig->ItemCount(); ++i)
    if (SameText(AConfig->Item(i)->DatabaseName, AName) || SameText(AConfig->Item(i)->Caption, AName)) return true;
  return false;
}

}  // namespace

// ---- the commands ------------------------------------------------------------------------------

void TRkBandGrid::AddFormulaColumn(TvqCustomStdColumn* AColumn) {
  if (!FBrac) return;
  const String stored = FColumnConfig->CreateCaptionConfigStr();
  // An early test, so the user is not led through the dialogs when the string is already full. The
  // exact length can be tested only once the new entry is complete.
  if (!AssertCust(Integer(stored.size()) < MaxCaptionConfigLength, kCapFullText)) return;
  TGridFieldType e = FColumnConfig->GridFieldTypeByColumn(AColumn);
  ClearIdentity(e);
  TFieldsList kind = TFieldsList::flNTotal;
  e.FieldsList = kind;
  const bool vch = IsVchGrid();
  Integer choice = 0;
  if (!RkRadioBtnSelect(choice, "选择显示字段类型", vch ? "增加公式字段,增加业务数据字段" : "增加公式字段,增加定制开发字段",
                        OnRKFormShow()))
    return;
  String formula, caption, display, dbName;
  if (choice == 0) {
    Integer numberType = Integer(kind);
    String name;
    for (;;) {
      // The variables live outside the loop, so after a refused name the dialog opens again with
      // what was entered. Cancelling leaves the command with nothing changed.
      if (!GetPress(formula, name, numberType, e, true, true, String())) return;
      name = Trim(name);
      if (AssertCust(!HasChainBreaker(name), kSpecialNameText)) break;
    }
    kind = TFieldsList(numberType);
    caption = display = dbName = name;
  } else if (!vch) {
    if (!rkCustomizeColumnSetProc) return;
    TFieldsList numberType = kind;
    for (;;) {
      // Each failed check returns to the dialog with the entered values kept. The emptiness tests
      // come before the tests on content, so the user gets the message that fits. The database
      // name is checked against the grid's own entries and also against the system configuration.
      if (!rkCustomizeColumnSetProc(true, display, dbName, numberType, OnRKFormShow())) return;
      display = Trim(display);
      dbName = Trim(dbName);
      if (!AssertCust(!display.empty(), "字段名称不能为空，请重新输入")) continue;
      if (!AssertCust(!IsNumberText(display), "字段名称，不能为数值！")) continue;
      if (!AssertCust(!IsSpecialName(display), kSpecialNameText)) continue;
      if (!AssertCust(!dbName.empty(), "数据集字段名称不能为空，请重新输入")) continue;
      if (!AssertCust(!IsSpecialName(dbName), kSpecialNameText)) continue;
      if (!AssertCust(!DBNameOrCaptionExists(FColumnConfig, dbName), "该数据集字段名称已经存在，请重新输入")) continue;
      if (!AssertCust(!DisplayNameExists(FColumnConfig, display), "字段名称已经存在，请重新输入")) continue;
      if (!AssertCust(!FBrac->isSysDBNameOrSysCaption(dbName), "该数据集字段名称和系统配置重复，请重新输入")) continue;
      break;
    }
    kind = numberType;
    caption = dbName;
    formula.clear();
  } else {
    if (!AssisColSetterProc) return;
    TAssisSetData data;
    if (!AssisColSetterProc(data, FColumnConfig->GetAllCaptionAndDBName(), FAssistHelper, OnRKFormShow(),
                            rkbasicfun::GetParentForm(this), GetAllBasicTypesInGrid()))
      return;
    if (data.ID <= 0) return;
    // Unlike the other two kinds, a refused name ends the command here instead of asking again.
    if (!AssertCust(!HasChainBreaker(data.Caption) && !haveSpecialChar(data.Caption), kSpecialNameText)) return;
    kind = TFieldsList::flAssist;
    caption = display = dbName = data.Caption;
    formula = data.Values;
  }
  e.FieldsList = kind;
  e.Caption = caption;
  e.DisplayCaption = display;
  e.DatabaseName = dbName;
  e.UserVisible = true;
  e.Express = formula.empty() ? String("NO") : formula;
  e.CreateByCoustom = true;
  // The string as it will be stored must stay below the cap.
  if (!AssertCust(Integer(stored.size() + (stored.empty() ? 0 : 1) + CaptionGroupOf(e).size()) <
                      MaxCaptionConfigLength,
                  kCapFullText))
    return;
  if (kind == TFieldsList::flAssist) {
    initAsist();
    if (FAssit) FAssit->AddOneColumn(caption, formula);
  }
  TBasicFieldType* cat = FBrac->FieldsArray(kind);
  // The catalogue's width is used when there is one; a missing catalogue field or a width below 1
  // gives 100, so the new column cannot start out invisible.
  Integer width = cat ? cat->DisplayColWidth : 100;
  if (width < 1) width = 100;
  e.DisplayColWidth = width;
  TvqCustomStdColumn* column = Columns()->Add(display, caption,
                                              kind == TFieldsList::flAssist ? TFieldType::ftString : TFieldType::ftFloat,
                                              width, true);
  if (kind == TFieldsList::flAssist) SetAssistCol(column);
  TvqCustomStdColumn* after = FormulaAnchor(this, AColumn);
  FColumnConfig->AddOneField(after, e);
  // The entry is fetched again by caption because e is only a local copy; changes to e after
  // AddOneField would not reach the stored entry.
  const Integer index = FColumnConfig->GetItemIndexByCaption(caption);
  if (TGridFieldType* added = FColumnConfig->Item(index)) {
    // The model's add keeps only the names and the formula: the look comes
    // from the clicked column, the identity stays the new column's own.
    added->FieldsList = kind;
    added->DisplayColWidth = width;
    added->DisplayFormat = e.DisplayFormat;
    added->CanNotPrint = e.CanNotPrint;
    added->CreateByCoustom = true;
    added->Alignment = cat ? cat->AlignMent : e.Alignment;
    added->StdColumn = column;
  }
  // Saved only after the stored entry has its field kind, since the kind is part of what the
  // caption string carries.
  FColumnConfig->SaveCaptionConfig();
  // The option set is read, extended and put back, so options the column already has are kept.
  TgaColumnOptions o = column->ColumnOptions();
  o.Include(TgaColumnOption::gcoCustomText);
  column->SetColumnOptions(o);
  column->SetAlignment(cat ? cat->AlignMent : e.Alignment);
  column->Title()->SetAlignment(TAlignment::taCenter);
  column->SetExprValueType(TFieldType::ftFloat);
  // Without an anchor the column stays where Add placed it.
  if (after && after != column) Columns()->MoveAfter(column, after);
  // A custom development column carries "NO" and so gets no expression, and a flAssist column is
  // served by SetAssistCol instead. Number formulas also get a total and the catalogue's number of
  // decimals, or 2 when no catalogue field exists.
  if (HasFormula(e) && kind != TFieldsList::flAssist) {
    column->SetValueExpression(ConvertExpress(formula));
    if (GetBGFuncs().IsNumberField(kind)) {
      column->SetTotalColumn(true);
      column->SetDisplayFormat(GetDigitalFormatStr(cat ? cat->DataTypes->Digital() : 2));
    }
  } else if (kind == TFieldsList::flNMemo || kind == TFieldsList::flAssist) {
    column->SetFilterFieldType(TgaFilterFieldType::fdText);
  }
  FColumnConfig->SetStdColumn(e, column);
  // GetAllList asks for the right by this module and caption, so the new column is granted it
  // here.
  if (FLimitData) FLimitData->SetGridLimit(FMoudleno, caption, true);
  CreateAddMenu();
  Invalidate();
}

void TRkBandGrid::ModifyFormulaColumn(TvqCustomStdColumn* AColumn) {
  const Integer i = FColumnConfig->GetIndexByColumn(AColumn);
  if (i < 0) return;
  // A copy on purpose: it keeps the old state while the stored entry is changed, and the length
  // test and the later comparison of field kinds depend on that.
  TGridFieldType e = *FColumnConfig->Item(i);
  auto* band = dynamic_cast<TBandColumn*>(AColumn);
  if (!AssertCust(HasFormula(e) || e.CanSetPassiveExpr, "该字段不是公式字段！")) return;
  if (!AssertCust(!(band && band->isHideContentInner()) || e.FieldsList == TFieldsList::flAssist,
                  "没有该公式字段的权限，不能修改！"))
    return;
  if (!AssertCust(e.CreateByCoustom || e.CanSetPassiveExpr || e.CustCanModifyExpress, "非用户添加的公式字段，不能修改"))
    return;
  TFieldsList kind = e.FieldsList;
  if (IsDsfField(kind)) kind = DsfFormulaKind(e);
  const String stored = FColumnConfig->CreateCaptionConfigStr();
  // The caption string with the entry changed to ANew must stay below the cap.
  auto fits = [&](const TGridFieldType& ANew) {
    // The old group is replaced, not added: 500 bytes with a group growing from 40 to 55 give 515.
    // If the old group does not occur in the string, the new one is counted in full with its
    // comma, 500 + 55 + 1 = 556.
    const String oldGroup = CaptionGroupOf(e);
    const String newGroup = CaptionGroupOf(ANew);
    Integer length = Integer(stored.size());
    if (stored.find(oldGroup) != String::npos) length += Integer(newGroup.size()) - Integer(oldGroup.size());
    else length += Integer(newGroup.size()) + 1;
    return AssertCust(length < MaxCaptionConfigLength, kCapFullText);
  };
  if (e.FieldsList == TFieldsList::flAssist) {
    if (!AssisColSetterProc) return;
    TAssisSetData data;
    data.Values = e.Express;
    data.Caption = e.Caption;
    if (!AssisColSetterProc(data, FColumnConfig->GetAllCaptionAndDBName(), FAssistHelper, OnRKFormShow(),
                            rkbasicfun::GetParentForm(this), GetAllBasicTypesInGrid()))
      return;
    if (data.ID <= 0) return;
    // The change is tried on a copy, so a string that would be too long leaves the stored entry as
    // it was.
    TGridFieldType changed = e;
    changed.Express = data.Values;
    if (!fits(changed)) return;
    FColumnConfig->Item(i)->Express = data.Values;
    initAsist();
    // The helper gets the new text under the same caption, and SetAssistCol then connects the
    // column again before its text is refreshed.
    if (FAssit) FAssit->AddOneColumn(e.Caption, data.Values);
    SetAssistCol(AColumn);
    FColumnConfig->SaveCaptionConfig();
    AColumn->RefreshDisplayText();
    return;
  }
  if (HasFormula(e) && !e.CanSetPassiveExpr) {
    String text = e.Express;
    String name = e.Caption;
    Integer numberType = Integer(kind);
    if (!GetPress(text, name, numberType, e, false, true, e.Caption)) return;
    const TFieldsList newKind = TFieldsList(numberType);
    TGridFieldType changed = e;
    changed.Express = text;
    changed.FieldsList = newKind;
    if (!fits(changed)) return;
    // From here on the entry is really changed. Its Express is set before SetValueExpression
    // below, which would otherwise fill an empty one with the text without brackets.
    TGridFieldType* entry = FColumnConfig->Item(i);
    entry->Express = text;
    TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(newKind) : nullptr;
    // Alignment follows the field kind only when the kind changes, so an alignment already set
    // survives a mere change of formula.
    if (newKind != e.FieldsList) {
      entry->FieldsList = newKind;
      if (cat) {
        entry->Alignment = cat->AlignMent;
        AColumn->SetAlignment(cat->AlignMent);
      }
    }
    FColumnConfig->SaveBenModuleConfig('L');
    FColumnConfig->SaveCaptionConfig();
    GridPropMessage(8, Variant(), AColumn);
    AColumn->SetValueExpression(ConvertExpress(text));
    // Total and format are set in both directions: a formula turned from a number into another
    // kind loses its total and gets an empty format.
    const bool number = GetBGFuncs().IsNumberField(newKind);
    AColumn->SetTotalColumn(number);
    AColumn->SetDisplayFormat(number ? GetDigitalFormatStr(cat ? cat->DataTypes->Digital() : 2) : String());
    AColumn->RefreshDisplayText();
    Invalidate();
    if (OnAfterModifyExpress) OnAfterModifyExpress(this, e.DatabaseName);
    return;
  }
  // What remains is the passive formula. A column that another formula already reads may not get
  // one, which keeps passive formulas from feeding other columns. Only PassiveCalcExpr changes
  // here; Express and the field kind stay.
  if (!AssertCust(!isColAsOperator(e.DatabaseName), "已经被其它的列引用过了，不能再设置公式")) return;
  String text = e.PassiveCalcExpr;
  String name = e.Caption;
  Integer numberType = Integer(kind);
  if (!GetPress(text, name, numberType, e, false, true, e.DatabaseName)) return;
  TGridFieldType changed = e;
  changed.PassiveCalcExpr = text;
  if (!fits(changed)) return;
  FColumnConfig->Item(i)->PassiveCalcExpr = text;
  FColumnConfig->SaveCaptionConfig();
  doAfterPassiveExprSet();
}

void TRkBandGrid::DsfFormulaColumn(TvqCustomStdColumn* AColumn) {
  const Integer i = FColumnConfig->GetIndexByColumn(AColumn);
  if (i < 0) return;
  TGridFieldType e = *FColumnConfig->Item(i);
  auto* band = dynamic_cast<TBandColumn*>(AColumn);
  if (!AssertCust(!(band && band->isHideContentInner()), "没有该公式字段的权限，不能修改！")) return;
  if (!AssertCust(!isColAsOperator(e.DatabaseName), "已经被其它的列引用过了，不能再设置公式")) return;
  // The dialog opens with whatever formula the entry has, passive or ordinary. The "NO" mark
  // counts as empty, otherwise it would show up in the dialog as formula text.
  String text = e.PassiveCalcExpr + (e.Express == "NO" ? String() : e.Express);
  String name = e.Caption;
  Integer numberType = Integer(IsDsfField(e.FieldsList) ? DsfFormulaKind(e) : TFieldsList::flNQty);
  if (!GetPress(text, name, numberType, e, false, true, e.DatabaseName)) return;
  TGridFieldType changed = e;
  // The flag must be set on the copy before its length is taken, because CaptionGroupOf writes
  // PassiveCalcExpr only when it is on.
  changed.CanSetPassiveExpr = true;
  changed.PassiveCalcExpr = text;
  const String stored = FColumnConfig->CreateCaptionConfigStr();
  const String oldGroup = CaptionGroupOf(e);
  Integer length = Integer(stored.size()) + Integer(CaptionGroupOf(changed).size());
  // Subtracting -1 adds the joining comma for a group that is not in the string yet. With 300
  // bytes stored and a new group of 50, replacing an old one of 30 gives 320, and adding gives
  // 351.
  length -= stored.find(oldGroup) != String::npos ? Integer(oldGroup.size()) : -1;
  if (!AssertCust(length < MaxCaptionConfigLength, kCapFullText)) return;
  TGridFieldType* entry = FColumnConfig->Item(i);
  entry->CanSetPassiveExpr = true;
  entry->PassiveCalcExpr = text;
  FColumnConfig->SaveBenModuleConfig('L');
  FColumnConfig->SaveCaptionConfig();
  GridPropMessage(9, Variant(), AColumn);
  doAfterPassiveExprSet();
}

void TRkBandGrid::DoDelFormulaColumn(TvqCustomStdColumn* AColumn) {
  if (!AColumn || !AColumn->GetVisible()) return;
  const Integer i = FColumnConfig->GetIndexByColumn(AColumn);
  if (i < 0) return;
  // A copy again, since the entry is deleted below and its caption is still needed.
  const TGridFieldType e = *FColumnConfig->Item(i);
  auto* band = dynamic_cast<TBandColumn*>(AColumn);
  if (!AssertCust(HasFormula(e) || e.FieldsList == TFieldsList::flAssist || e.CreateByCoustom, "该字段不是公式字段！"))
    return;
  if (!AssertCust(!(band && band->isHideContentInner()), "没有该公式字段的权限，不能删除！")) return;
  Integer visible = 0, unfrozen = 0;
  for (Integer c = 0; c < Columns()->Count(); ++c) {
    TgaColumn* column = Columns()->GetColumn(c);
    // Bands are not counted, only visible columns without children, so a band with two children
    // counts as 2.
    if (!column->GetVisible() || column->GetChildColumnsCount() > 0) continue;
    ++visible;
    if (!column->IsFixed()) ++unfrozen;
  }
  // The count includes the column to be deleted, so it must exceed 1 for an unfrozen one to
  // remain. Deleting a frozen column does not touch that number, and without frozen columns the
  // test on visible columns is enough.
  if (GetFixedCols() > 0 && !AColumn->IsFixed() &&
      !AssertCust(unfrozen > 1, "只有一列非锁定列了，不能再删除列!"))
    return;
  if (!AssertCust(visible > 1, "只有一列了，不能再删除列!")) return;
  if (!AssertCust(!e.CustCanModifyExpress, "该公式列不能被删除")) return;
  // The helper is told first, then the entry goes, then the column itself. AColumn must not be
  // used after the last of these steps.
  if (e.FieldsList == TFieldsList::flAssist && FAssit) FAssit->RemoveOneColumn(e.Caption);
  FColumnConfig->DeleteOneField(e.Caption, true);
  Columns()->Delete(AColumn);
  CreateAddMenu();
}

// ---- references --------------------------------------------------------------------------------

bool TRkBandGrid::isColAsOperator(const String& AName) {
  // Compares with the references recorded at parsing, ignoring case. ModifyFormulaColumn and
  // DsfFormulaColumn use it to refuse a passive formula on a column that others read.
  for (Integer i = 0; i < Columns()->Count(); ++i)
    if (auto* c = dynamic_cast<TBandColumn*>(Columns()->GetColumn(i)))
      for (Integer r = 0; r < c->RelateField()->Count(); ++r)
        if (SameText(c->RelateField()->Get(r), AName)) return true;
  return false;
}

// The operands a formula names: its compiled references, or, while it is
// not compiled, the names in its stored text's brackets.
std::vector<String> TRkBandGrid::FormulaOperands(TBandColumn* AColumn) {
  std::vector<String> out;
  for (Integer r = 0; r < AColumn->RelateField()->Count(); ++r) out.push_back(AColumn->RelateField()->Get(r));
  if (!out.empty()) return out;
  const Integer own = FColumnConfig->GetIndexByColumn(AColumn);
  const String text = own >= 0 ? FColumnConfig->Item(own)->Express : String();
  if (text.empty() || text == "NO") return out;
  const String open = "【", close = "】";
  // From "【Qty】*【Price】" this takes Qty, goes on behind its closing bracket and takes Price. The
  // brackets are several bytes long, so positions move by their size and not by 1. An opening
  // bracket that is never closed ends the scan, keeping what was found.
  for (size_t at = text.find(open); at != String::npos; at = text.find(open, at)) {
    const size_t end = text.find(close, at + open.size());
    if (end == String::npos) break;
    out.push_back(text.substr(at + open.size(), end - at - open.size()));
    at = end + close.size();
  }
  return out;
}

void TRkBandGrid::SetExpressColumnNotGroup() {
  TrkBasicGFunctions& g = GetBGFuncs();
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    auto* c = dynamic_cast<TBandColumn*>(Columns()->GetColumn(i));
    if (!c) continue;
    const std::vector<String> operands = FormulaOperands(c);
    if (!operands.empty()) {
      for (const String& name : operands) {
        Integer index = -1;
        const TGridFieldType referred = FColumnConfig->GetGridFieldTypeByDBName(name, index);
        const TFieldsList f = index >= 0 ? referred.FieldsList : TFieldsList::flNull;
        const bool basic = index >= 0 && !g.IsNotBasicField(f);
        // One operand is enough to rule out grouping: a name the configuration does not know, or a
        // field that is neither master data nor a Heji field. If every operand passes, the column
        // keeps the status it had.
        if (!basic && !(index >= 0 && g.IsHejiField(f))) {
          c->SetCanGroup(TColumnCanGroupStatus::cgsCanNot);
          break;
        }
      }
    } else {
      // Without operands the column's own field decides, and a column with no entry cannot be
      // grouped. CanCalcRecord reads the resulting status.
      const Integer own = FColumnConfig->GetIndexByColumn(c);
      const bool sum = own >= 0 && g.IsHejiField(FColumnConfig->Item(own)->FieldsList);
      c->SetCanGroup(sum ? TColumnCanGroupStatus::cgsCan : TColumnCanGroupStatus::cgsCanNot);
    }
  }
}

void TRkBandGrid::setExpressCheckTag() {
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    auto* band = dynamic_cast<TBandColumn*>(e->StdColumn);
    if (!HasFormula(*e) || !band) continue;
    // The result is dropped; the call is there so that the formula is parsed and RelateField is
    // filled before the loop reads it.
    band->GetValueExpr();
    for (Integer r = 0; r < band->RelateField()->Count(); ++r) {
      const Integer k = FColumnConfig->GetItemIndexByDBName(band->RelateField()->Get(r));
      if (k < 0 || Trim(FColumnConfig->Item(k)->CellHideStr).empty()) continue;
      // The first source with a non-blank hide text passes it on. Since it is written into the
      // entry itself, a formula later in the list that reads this one picks it up as well.
      e->CellHideStr = Trim(FColumnConfig->Item(k)->CellHideStr);
      e->NeedCheckCellsText = true;
      break;
    }
  }
}

bool TRkBandGrid::checkExpressOriginCol(const TGridFieldType& AField, TgaColumn* AColumn, Integer ARowIndex) {
  auto* band = dynamic_cast<TBandColumn*>(AColumn);
  if (!HasFormula(AField) || !AField.NeedCheckCellsText || !band) return false;
  // A source's text may itself be a formula's that asks its own sources:
  // formulas that reach each other stop here instead of recursing.
  if (FCheckingOrigin >= kMaxOriginDepth) return false;
  // The guard counts back on every way out, including the early return and an exception, so the
  // depth cannot creep up from one cell to the next.
  ++FCheckingOrigin;
  auto done = Finally([this] { --FCheckingOrigin; });
  for (Integer r = 0; r < band->RelateField()->Count(); ++r) {
    TgaColumn* source = FindColumnByFieldName(band->RelateField()->Get(r));
    // One source showing the hide text is enough. The text comes from the base class's GetCellText
    // by a qualified call, and a source whose column no longer exists is passed over.
    if (source && SameText(TvqCustomStdGrid::GetCellText(source, ARowIndex), AField.CellHideStr)) return true;
  }
  return false;
}

TFieldsList TRkBandGrid::DsfFormulaKind(const TGridFieldType& AField) {
  // flNQty is the answer whenever no better one is found: no layout access, no definitions, or a
  // number outside the range. Only 1 to FieldsListCount - 1 is turned into a field kind, so the
  // result can index the field catalogue.
  TFieldsList kind = TFieldsList::flNQty;
  TRkLayoutAccess* layout = FSelfBasicTypeAccess ? FSelfBasicTypeAccess->LayoutAccess() : nullptr;
  if (!layout) return kind;
  TOwned<TDSFFieldClass> defs(layout->GetDsfFieldClass(FMoudleno));
  const Integer own = defs ? defs->GetDSFFieldByDataBaseName(AField.DatabaseName).NumberType : 0;
  if (own > 0 && own < FieldsListCount) kind = TFieldsList(own);
  return kind;
}
