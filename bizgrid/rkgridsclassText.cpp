// The business grid's drill-down through master-data classes, its row
// accessors (typeid, rec, son count of a row in a kind), the row-number
// texts and the display text of every cell.
//
// Texts come from the host's master-data cache by the row's typeid or rec;
// a missing column or cache gives empty texts and zeros, never an error.
// "小计" (a grouping's sum-row mark) is a GBK text of two characters: it is
// found and cut only on character boundaries, so a trail byte that happens
// to equal a lead byte never counts.
#include <algorithm>

#include "bizgrid/rkgridsclass.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/Messages.h"

namespace {


constexpr std::string_view kSubTotal = "小计";

bool IsLead(char c) { return uint8_t(c) >= 0x81 && uint8_t(c) <= 0xFE; }

// The character boundaries of AText at which ASub starts.
bool ContainsChars(const String& AText, std::string_view ASub) {
  for (size_t i = 0; i + ASub.size() <= AText.size(); i += IsLead(AText[i]) && i + 1 < AText.size() ? 2 : 1)
    if (std::string_view(AText).substr(i, ASub.size()) == ASub) return true;
  return false;
}

bool EndsWithChars(const String& AText, std::string_view ASuffix) {
  if (AText.size() < ASuffix.size()) return false;
  const size_t start = AText.size() - ASuffix.size();
  size_t i = 0;
  while (i < start) i += IsLead(AText[i]) && i + 1 < AText.size() ? 2 : 1;
  return i == start && std::string_view(AText).substr(start) == ASuffix;
}

bool IsOtherKind(TBasicType AKind) {
  return AKind != TBasicType::btNo && AKind != TBasicType::btNType && AKind != TBasicType::btAll;
}

}  // namespace

// ---- rows -------------------------------------------------------------------------------------

bool TRkBandGrid::IsDataRow(Integer ARow) {
  return IsValidDataRowIndex(ARow) && GetDataRows(ARow)->RowType() == TgaDataRowType::drNormalRow;
}

String TRkBandGrid::GetTypeId(TBasicType AKind, Integer ARow) {
  if (!IsDataRow(ARow)) return String();
  String result;
  if (OnGetTypeid) {
    bool handled = false;
    OnGetTypeid(this, ARow, result, handled);
    if (handled) return result;
  }
  TvqCustomStdColumn* typeidColumn = FTypeidColumn[size_t(AKind)];
  if (!typeidColumn) return String();
  const Variant v = GetCellValue(typeidColumn, ARow);
  if (!v.IsNull() && !v.IsEmpty()) {
    const String id = VarToStr(v);
    return ContainsChars(id, kSubTotal) ? String() : id;
  }
  if (TvqCustomStdColumn* recColumn = FRecColumn[size_t(AKind)]) {
    const Integer rec = VariantToInt(GetCellValue(recColumn, ARow));
    if (rec > 0) return GetLocalTypeID(AKind, rec);
  }
  return String();
}

String TRkBandGrid::GetParId(TBasicType AKind, Integer ARow) {
  return GetBGFuncs().GetParTypeID(AKind, GetTypeId(AKind, ARow));
}

Integer TRkBandGrid::GetRec(TBasicType AKind, Integer ARow) {
  Integer result = 0;
  if (OnGetRec) {
    bool handled = false;
    OnGetRec(this, ARow, result, handled);
    if (handled) return result;
  }
  TvqCustomStdColumn* recColumn = FRecColumn[size_t(AKind)];
  if (!recColumn || !IsDataRow(ARow)) return 0;
  result = 0;
  try {
    result = VariantToInt(GetCellValue(recColumn, ARow));
    if (result == 0) {
      const String id = GetTypeId(AKind, ARow);
      if (!id.empty()) result = GetLocalRec(AKind, id);
    }
  } catch (const Exception&) {
  }
  return result;
}

Integer TRkBandGrid::GetSonnum(TBasicType AKind, Integer ARow) {
  Integer result = 0;
  if (OnGetSonnum) {
    bool handled = false;
    OnGetSonnum(this, ARow, result, handled);
    if (handled) return result;
  }
  if (AKind == TBasicType::btNo) return result;
  const Integer rec = GetRec(AKind, ARow);
  if (rec < 0 || !FLocal) return 0;
  return StringToInt(FLocal->GetBasicLocalValue(AKind, GetBGFuncs().GetSonnumField(AKind), rec));
}

String TRkBandGrid::GetLocalValue(TFieldsList AField, const String& ATypeId) {
  return FLocal ? FLocal->GetBasicLocalValue(AField, ATypeId) : ATypeId;
}
String TRkBandGrid::GetLocalValue(TFieldsList AField, Integer ARec) {
  return FLocal ? FLocal->GetBasicLocalValue(AField, ARec) : String();
}
namespace {

size_t RkTextNumberSlot(TFieldsList AField, const String& ATypeId, size_t AMask) {
  uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(AField);
  for (const char c : ATypeId) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
  return size_t(h ^ (h >> 29)) & AMask;
}

}  // namespace

double TRkBandGrid::GetLocalNumber(TFieldsList AField, const String& ATypeId) {
  if (!FBindNumbers.Active) return double(StrToFloatDef(GetLocalValue(AField, ATypeId), 0));
  auto& slots = FBindNumbers.Slots;
  if (slots.empty()) slots.resize(1024);
  size_t i = RkTextNumberSlot(AField, ATypeId, slots.size() - 1);
  for (; slots[i].Used; i = (i + 1) & (slots.size() - 1))
    if (slots[i].Field == AField && slots[i].TypeId == ATypeId) return slots[i].Value;
  const double value = double(StrToFloatDef(GetLocalValue(AField, ATypeId), 0));
  if (2 * (FBindNumbers.Count + 1) > slots.size()) {
    std::vector<TBindNumbers::TSlot> grown(2 * slots.size());
    for (TBindNumbers::TSlot& s : slots) {
      if (!s.Used) continue;
      size_t j = RkTextNumberSlot(s.Field, s.TypeId, grown.size() - 1);
      while (grown[j].Used) j = (j + 1) & (grown.size() - 1);
      grown[j] = std::move(s);
    }
    slots.swap(grown);
    i = RkTextNumberSlot(AField, ATypeId, slots.size() - 1);
    while (slots[i].Used) i = (i + 1) & (slots.size() - 1);
  }
  slots[i] = {ATypeId, value, AField, true};
  ++FBindNumbers.Count;
  return value;
}

Integer TRkBandGrid::GetLocalRec(TBasicType AKind, const String& ATypeId) {
  return FLocal ? FLocal->GetBasicRec(AKind, ATypeId) : 0;
}
String TRkBandGrid::GetLocalFullName(TBasicType AKind, Integer ARec) {
  return FLocal ? FLocal->GetBasicLocalValue(AKind, GetBGFuncs().GetFullNameField(AKind), ARec) : String();
}
String TRkBandGrid::GetLocalFullName(TBasicType AKind, const String& ATypeId) {
  return FLocal ? FLocal->GetBasicLocalValue(AKind, GetBGFuncs().GetFullNameField(AKind), ATypeId) : String();
}
String TRkBandGrid::GetLocalTypeID(TBasicType AKind, Integer ARec) {
  return FLocal ? FLocal->GetBasicLocalValue(AKind, GetBGFuncs().GetTypeidField(AKind), ARec) : String();
}

// ---- drill-down -------------------------------------------------------------------------------

bool TRkBandGrid::LoadUpDownData(bool AUp) {
  if (FFenZhuBasicType != TBasicType::btNo || FHeBinBasicType != TBasicType::btNo) return false;
  if (!AUp && GetDataRowCount() == 0 && FDownTypeid.empty()) return false;
  const TBasicType use = FLoadUpDownSet->UseBasicType();
  const Integer row = GetRowIndex();
  const String before = FDownTypeid;
  String target;
  // The row is read before anything changes: a step that does not go on
  // leaves the filters as the user set them.
  if (!AUp) {
    if (GetSonnum(use, row) <= 0) return false;
    target = GetTypeId(use, row);
    GetFilter()->Clear();
    FDownTypeid = target;
    FLoadUpDownSet->SetDownCount(1);
  } else {
    if (!FLoadUpDownSet->UseLoadUpDown() || FDownTypeid.empty()) return false;
    if (!FLoadUpDownSet->TopID().empty() && FDownTypeid == FLoadUpDownSet->TopID()) return false;
    bool handled = false;
    if (OnLoadUp) {
      const String rowId = GetTypeId(FBasicType, row);
      bool doLoad = false;
      OnLoadUp(this, rowId.empty() ? FDownTypeid + GetBGFuncs().GetBRootID(FBasicType) : rowId, doLoad, handled);
      if (handled) {
        if (!doLoad) return false;
        target = FDownTypeid;
      }
    }
    if (!handled) {
      const String current = GetTypeId(use, row);
      target = current.empty() ? GetBGFuncs().GetParTypeID(use, FDownTypeid)
                               : GetBGFuncs().GetParTypeID(use, GetBGFuncs().GetParTypeID(use, current));
      if (target.empty()) {
        FLoadUpDownSet->SetDownCount(0);
        return false;
      }
      if (target == GetBGFuncs().GetBRootID(use)) FLoadUpDownSet->SetDownCount(0);
    }
    GetFilter()->Clear();
  }
  String sent = target;
  if (target == GetBGFuncs().GetBRootID(use)) {
    sent = GetBGFuncs().GetReturnRootID(use);
    FDownTypeid.clear();
  }
  if (OnLoadUpDownData) OnLoadUpDownData(this, sent);
  if (AUp) {
    const size_t level = size_t(std::max<Integer>(GetBGFuncs().GetBLevelLen(use), 1));
    if (DataController()->RecordCount() > 0 && !before.empty()) {
      for (Integer r = 0; r < GetDataRowCount(); ++r)
        if (GetTypeId(use, r) == before) {
          SetRowIndex(r);
          break;
        }
      if (FDownTypeid.size() > level) FDownTypeid.resize(FDownTypeid.size() - level);
    } else if (!FDownTypeid.empty()) {
      if (FDownTypeid.size() > level) FDownTypeid.resize(FDownTypeid.size() - level);
      else FDownTypeid.clear();
    }
  }
  return true;
}

void TRkBandGrid::DblClick() {
  TvqCustomStdGrid::DblClick();
  if (!FLoadUpDownSet->UseLoadUpDown() || !FLoadUpDownSet->UseDblClick()) return;
  Integer sons = 2;
  try {
    sons = GetSonnum(FBasicType, GetRowIndex());
  } catch (const Exception&) {
    sons = 2;
  }
  if (sons > 0) LoadUpDownData(false);
}

void TRkBandGrid::KeyDown(Word& key, TShiftState shift) {
  const Word pressed = key;
  TvqCustomStdGrid::KeyDown(key, shift);
  if (pressed == VK_RETURN && FLoadUpDownSet->UseLoadUpDown() && FLoadUpDownSet->UseEnterKey())
    LoadUpDownData(false);
}

// ---- texts ------------------------------------------------------------------------------------

void TRkBandGrid::DoGetRowNoText(Integer ARowIndex, String& AText) {
  TvqCustomStdGrid::DoGetRowNoText(ARowIndex, AText);
  if (ARowIndex == -1) {
    AText = "合计";
    return;
  }
  if (!FLineNoPlusStar || FBasicType == TBasicType::btNo || AText.empty() || !IsDataRow(ARowIndex)) return;
  Integer sons = 0;
  try {
    sons = GetSonnum(FBasicType, ARowIndex);
  } catch (const Exception&) {
    sons = 0;
  }
  if (sons >= 1) AText += "*";
}

Variant TRkBandGrid::CellValueOfRecord(TgaColumn* AColumn, Integer ARecordIndex) {
  if (!AColumn) return Variant::Null();
  try {
    return GetBackCellValue(AColumn, ARecordIndex);
  } catch (const Exception&) {
    return Variant::Null();
  }
}

String TRkBandGrid::CellText(TgaColumn* AColumn, Integer ARecordIndex) {
  return VariantToStr(CellValueOfRecord(AColumn, ARecordIndex));
}

String TRkBandGrid::SelfKindFullName(Integer AKind, const String& AId) {
  return FSelfBasicTypeAccess ? FSelfBasicTypeAccess->GetSelfData(AKind, AId).FullName : String();
}

void TRkBandGrid::DoGetDisplayColumnText(TgaColumn* AColumn, String& AText, Integer ARecordIndex) {
  AText.clear();
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (!e) return;
  if (GetBGFuncs().IsNotBasicField(e->FieldsList)) FreeColumnText(AColumn, *e, AText, ARecordIndex);
  else if (ARecordIndex >= 0) BasicColumnText(AColumn, *e, AText, ARecordIndex);
}

void TRkBandGrid::FreeColumnText(TgaColumn* AColumn, const TGridFieldType& AField, String& AText,
                                 Integer ARecordIndex) {
  const TFieldsList f = AField.FieldsList;
  const bool footer = ARecordIndex < 0;
  if (GetDataRowCount() == 0) return;
  if (footer) {
    if (!GetBGFuncs().IsHejiField(f) && f != TFieldsList::flNMemo) return;
    if (f == TFieldsList::flNMemo && !AColumn->GetTotalColumn()) return;
    if (!AColumn->GetValueExpression().empty() && !AColumn->GetValueExpr()) return;
  }
  const Integer row = footer ? -1 : BackIndexToRowIndex(ARecordIndex);
  const bool sumRow = !footer && IsValidDataRowIndex(row) && !IsDataRow(row);
  if (AField.CanNotGroup && (sumRow || FHeBinBasicType != TBasicType::btNo)) return;
  // A formula over a column that does not add up has no subtotal.
  if (sumRow || FHeBinBasicType != TBasicType::btNo || IsSumRecord(ARecordIndex))
    if (auto* band = dynamic_cast<TBandColumn*>(AColumn);
        band && band->GetValueExpr() && band->CanGroup() == TColumnCanGroupStatus::cgsCanNot)
      return;
  const Variant value = footer ? AColumn->InternalGetFootValue() : CellValueOfRecord(AColumn, ARecordIndex);
  const String raw = VariantToStr(value);
  if (f == TFieldsList::flNMemo) {
    AText = raw;
    if (!IsOtherKind(AField.BasicTypeOther)) {
      if (OnGetStatusText) OnGetStatusText(AColumn, AText, row);
    } else {
      AText = GetLocalFullName(AField.BasicTypeOther, raw);
    }
    return;
  }
  if (raw.empty()) return;
  // A formula computed from a cell the row does not show shows what that
  // cell shows.
  if (!footer && IsValidDataRowIndex(row) && checkExpressOriginCol(AField, AColumn, row)) {
    AText = AField.CellHideStr;
    return;
  }
  if (f == TFieldsList::flNDate) {
    AText = raw;
    if (OnGetDateText) OnGetDateText(AColumn, AText, row);
    return;
  }
  const bool selfAddition = f == TFieldsList::flSelfAddtion;
  const bool userDefined = IsDsfField(f) || IsVsfField(f);
  TBasicType other = AField.BasicTypeOther;
  if (selfAddition || userDefined) {
    // Without the host's layout data nothing names a kind for the column.
    if (!FSelfBasicTypeAccess || !FSelfBasicTypeAccess->LayoutAccess()) {
      AText = raw;
      return;
    }
    TRkLayoutAccess* layout = FSelfBasicTypeAccess->LayoutAccess();
    Integer group = footer ? 0 : GetRec(TBasicType::btVchType, row);
    if (group == 0) group = FMoudleno;
    const Integer kind = selfAddition ? layout->GetBasicTypeOther(group, AField.DatabaseName)
                                      : layout->GetBasicTypeOther(group, f);
    if (TRkSelfBasicTypeAccess::IsSelfBasicType(kind)) {
      AText = SelfKindFullName(kind, raw);
      return;
    }
    if (kind > 0 && kind <= 13) other = TBasicType(kind);
    if (selfAddition) {
      AText = IsOtherKind(other) ? GetLocalFullName(other, StrToIntDef(raw, 0)) : raw;
      return;
    }
    TOwned<TDSFFieldClass> defs(layout->GetDsfFieldClass(group));
    const TDSFField def = defs ? defs->GetDSFFieldByDataBaseName(AColumn->GetFieldName()) : TDSFField();
    if (def.FieldDataType == 6) {
      if (IsOtherKind(other)) {
        AText = GetLocalFullName(other, StrToIntDef(raw, 0));
        return;
      }
      Integer digits = def.Digit;
      if (def.NumberType > 0 && def.NumberType < FieldsListCount && FBrac)
        if (TBasicFieldType* n = FBrac->FieldsArray(TFieldsList(def.NumberType))) digits = n->DataTypes->Digital();
      AText = FloatToStr(FloatToFloatBit(digits, StringToFloat(raw)));
      if (!footer) SetBackCellValue(AColumn, ARecordIndex, AText);
      return;
    }
    if (IsOtherKind(other)) {
      AText = GetLocalFullName(other, StrToIntDef(raw, 0));
      return;
    }
  }
  if (AField.SelectData) {
    AText = sumRow ? raw : AField.SelectData->GetCaptionByValue(value);
    return;
  }
  AText = raw;
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(f) : nullptr;
  if (!cat) return;
  const TValueType vt = cat->DataTypes->ValueType();
  if (vt == TValueType::vtDouble || vt == TValueType::vtDoubleNoTotal) {
    Variant shown = value;
    if (footer && static_cast<TvqCustomStdColumn*>(AColumn)->totalDoExpression() && AColumn->GetValueExpr())
      shown = GetCalculator()->CalcRowAsFloat(-1, AColumn->GetValueExpr());
    AText = GetDFString2(shown, cat->DataTypes->Digital(), AField.DisplayFormat, GetBGFuncs().IsMoneyField(f));
    if (OnGetNumberText) OnGetNumberText(AColumn, AText, row);
  } else if (vt == TValueType::vtInteger) {
    if (OnGetNumberText) OnGetNumberText(AColumn, AText, row);
  }
}

void TRkBandGrid::BasicColumnText(TgaColumn* AColumn, const TGridFieldType& AField, String& AText,
                                  Integer ARecordIndex) {
  const TFieldsList f = AField.FieldsList;
  const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
  const Integer row = BackIndexToRowIndex(ARecordIndex);
  TvqCustomStdColumn* recColumn = FRecColumn[size_t(kind)];
  TvqCustomStdColumn* typeidColumn = FTypeidColumn[size_t(kind)];
  auto byRec = [&] { return GetLocalValue(f, VariantToInt(CellValueOfRecord(recColumn, ARecordIndex))); };
  if (GetBGFuncs().isMustUseRecAsID(kind)) {
    AText = byRec();
  } else if (typeidColumn) {
    String id = CellText(typeidColumn, ARecordIndex);
    const bool grouped = FFenZhuBasicType == kind;
    const bool merged = FHeBinBasicType == kind;
    const bool subTotal = grouped && EndsWithChars(id, kSubTotal);
    if (subTotal) id.resize(id.size() - kSubTotal.size());
    if (id.empty() && !subTotal) {
      AText = byRec();
    } else if (grouped && FBS.Index < 0) {
      AText = GetLocalValue(f, id);
      if (subTotal) AText = GetBGFuncs().IsFullnameField(f) ? AText + String(kSubTotal) : String();
    } else if ((grouped || merged) && FBS.Index >= 0) {
      if (f == FBS.FieldList) {
        AText = GetLocalValue(FBS.ShowField, id);
        if (subTotal) AText += String(kSubTotal);
      }
    } else {
      AText = GetLocalValue(f, id);
    }
  }
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(f) : nullptr;
  if (FSelfBasicTypeAccess && FSelfBasicTypeAccess->LayoutAccess() && cat && !cat->FixedField) {
    Integer group = GetRec(TBasicType::btVchType, row);
    if (group == 0) group = FMoudleno;
    const Integer selfKind = FSelfBasicTypeAccess->LayoutAccess()->GetBasicTypeOther(group, f);
    if (TRkSelfBasicTypeAccess::IsSelfBasicType(selfKind)) {
      AText = SelfKindFullName(selfKind, AText);
      return;
    }
  }
  if (IsOtherKind(AField.BasicTypeOther)) {
    if (cat && cat->FixedField && cat->DataTypes->ValueType() == TValueType::vtString)
      AText = GetLocalFullName(AField.BasicTypeOther, AText);
    else
      AText = GetLocalFullName(AField.BasicTypeOther, StrToIntDef(AText, 0));
  }
  if (AField.SelectData && !AText.empty()) AText = AField.SelectData->GetCaptionByValue(AText);
  if (OnGetBasicFieldText) OnGetBasicFieldText(AColumn, AText, row);
}
