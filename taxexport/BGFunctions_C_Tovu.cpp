/*
 * Answers questions about fields and master-data kinds from constant tables keyed by the numeric
 * ordinals of TFieldsList and TBasicType. Questions about a kind go through RowOf to one row of
 * KindRows, questions about a field search an ordinal list or compare ranges, and
 * GetBasicTypeByField leads from a field back to its kind. The ordinals are written out as
 * numbers, so a change to either enumeration means changing these tables with it. The initialise
 * function only installs a factory hook; no catalogue is created here until that hook is called.
 */
#include "taxexport/BGFunctions_C_Tovu.h"

#include <algorithm>
#include <array>

#include "plugin/PlugHooks.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// One row per kind, in TBasicType order. Block: the ordinals that
// GetBasicTypeByField gives to the kind (flBegin and each block's separator
// belong to the block before them). First and last: GetBeginFieldsListOrd
// and GetEndFieldList. Roles: 0 where the kind has no such field.
struct TKindRow {
  // The blocks of the rows join without gap or overlap from 1 to 414, so a field in that span has
  // exactly one kind.
  uint16_t BlockFirst, BlockLast;
  // Usually narrower than the block: btAtype owns 1 to 15 but runs from 2 to 14, leaving out
  // flBegin and its separator. For btNo, First 1 lies above Last 0, so a walk from first to last
  // visits nothing, while btAll spans 2 to 413.
  uint16_t First, Last;
  uint16_t Typeid, Sonnum, Rec, FullName, UserCode;
  const char* Letter;
  Integer Levels;
  const char* Caption;
};

// btNo owns flNull and every ordinal above flEnd; btAll owns no block.
constexpr std::array<TKindRow, BasicTypeCount> KindRows = {{
    {0, 0, 1, 0, 0, 0, 0, 0, 0, "U", 1, ""},                          // btNo
    {1, 15, 2, 14, 2, 3, 4, 7, 8, "A", 5, "科目"},                     // btAtype
    {16, 131, 16, 130, 16, 17, 18, 21, 22, "P", 5, "商品"},            // btPtype
    {132, 210, 132, 209, 132, 133, 134, 137, 138, "B", 5, "单位"},     // btBtype
    {211, 257, 211, 256, 211, 212, 213, 216, 217, "E", 5, "职员"},     // btEtype
    {258, 275, 258, 274, 258, 259, 260, 263, 264, "K", 5, "仓库"},     // btKtype
    {333, 349, 333, 348, 333, 335, 334, 336, 337, "G", 1, "货位"},     // btGtype
    {276, 289, 276, 288, 276, 277, 278, 281, 282, "D", 1, "部门"},     // btDtype
    {297, 308, 297, 307, 297, 298, 299, 302, 303, "R", 5, "片区"},     // btRtype
    {290, 296, 290, 295, 290, 291, 294, 292, 0, "V", 1, "单据类型"},   // btVchType
    {309, 332, 309, 331, 309, 311, 312, 313, 314, "M", 1, "门店"},     // btMtype
    {380, 414, 380, 413, 0, 0, 0, 0, 0, "U", 1, ""},                   // btNType
    {350, 369, 350, 368, 350, 354, 351, 356, 355, "S", 5, "生产厂商"}, // btCSType
    {370, 379, 370, 378, 370, 374, 371, 375, 376, "L", 5, "商品类别"}, // btLBType
    {1, 0, 2, 413, 0, 0, 0, 0, 0, "U", 1, ""},                         // btAll (empty block)
}};

// A value outside the enumeration has no row.
const TKindRow* RowOf(TBasicType ABasicType) {
  // The cast makes any value beyond the table, such as TBasicType(255), fail the bound check, so
  // callers must handle a null row.
  size_t i = size_t(ABasicType);
  return i < KindRows.size() ? &KindRows[i] : nullptr;
}

// The member pointer picks the column to read, so one function serves all the role look-ups. A 0
// in the table and a missing row both come out as flNull.
TFieldsList RoleOf(TBasicType ABasicType, uint16_t TKindRow::*role) {
  const TKindRow* row = RowOf(ABasicType);
  return row ? TFieldsList(row->*role) : flNull;
}

template <size_t N>
bool InTable(const std::array<uint16_t, N>& table, TFieldsList AField) {
  return std::find(table.begin(), table.end(), uint16_t(AField)) != table.end();
}

// This list and the three after it repeat the role columns of KindRows, sorted by ordinal. A role
// changed in one place must be changed in the other, or IsTypeIdField and GetTypeidField will
// disagree.
constexpr std::array<uint16_t, 12> TypeIdFields = {2, 16, 132, 211, 258, 276, 290, 297, 309, 333, 350, 370};
constexpr std::array<uint16_t, 12> RecFields = {4, 18, 134, 213, 260, 278, 294, 299, 312, 334, 351, 371};
constexpr std::array<uint16_t, 12> FullNameFields = {7, 21, 137, 216, 263, 281, 292, 302, 313, 336, 356, 375};
// One entry shorter than the full names, because btVchType has no user code.
constexpr std::array<uint16_t, 11> UserCodeFields = {8, 22, 138, 217, 264, 282, 303, 314, 337, 355, 376};
// The full-name and user-code fields and the product's bar code.
constexpr std::array<uint16_t, 24> SelectBasicFields = {7,   8,   21,  22,  34,  137, 138, 216, 217, 263, 264, 281,
                                                        282, 292, 302, 303, 313, 314, 336, 337, 355, 356, 375, 376};

// Columns hidden from the user, as inclusive ranges.
struct TOrdRange {
  uint16_t First, Last;
};
// The typeid and rec ordinals of every kind fall inside these ranges. Gaps are deliberate in
// effect: 310 stays visible between 309 and 311 to 312.
constexpr std::array<TOrdRange, 17> HiddenRanges = {{{2, 6},     {16, 20},   {31, 31},   {132, 136}, {151, 151},
                                                     {211, 215}, {258, 262}, {268, 268}, {276, 278}, {290, 291},
                                                     {294, 294}, {297, 299}, {309, 309}, {311, 312}, {333, 334},
                                                     {350, 354}, {370, 374}}};

TrkBasicGFunctions* MakeBGFuncs() { return Create<TBGFuncs>(); }

}  // namespace

// Only products, units and warehouses have a field for this; other kinds get flNull.
TFieldsList TBGFuncs::HaveRightField(TBasicType ABasicType) {
  switch (ABasicType) {
    case btPtype:
      return flphaveright;
    case btBtype:
      return flBHaveRight;
    case btKtype:
      return flKHaveRight;
    default:
      return flNull;
  }
}

TFieldsList TBGFuncs::GetEndFieldList(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::Last); }

Integer TBGFuncs::GetBeginFieldsListOrd(TBasicType ABasicType) {
  const TKindRow* row = RowOf(ABasicType);
  return row ? row->First : 0;
}

// Counts from the kind's First, not from its block: field 21 belongs to btPtype, which begins at
// 16, so the offset is 5. flBegin, lying before btAtype's First of 2, gives -1.
Integer TBGFuncs::GetOffSetOrFieldsList(TFieldsList AField) {
  TrkBasicGFunctions& catalogue = GetBGFuncs();
  return Integer(AField) - catalogue.GetBeginFieldsListOrd(catalogue.GetBasicTypeByField(AField));
}

TFieldsList TBGFuncs::GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet) {
  // A kind ordinal beyond a byte cannot name a kind: it answers as a value
  // outside the enumeration does. A sum that names no field gives flNull.
  TBasicType kind = ABasicType >= 0 && ABasicType <= 255 ? TBasicType(ABasicType) : TBasicType(255);
  // Adding in 64 bits keeps a large offset from overflowing before the range check. Kind 2
  // (btPtype) with offset 5 gives 16 + 5 = 21. Only the whole enumeration bounds the sum, so an
  // offset can run into the next kind's block.
  int64_t ord = int64_t(GetBGFuncs().GetBeginFieldsListOrd(kind)) + AOffSet;
  return ord >= 0 && ord < FieldsListCount ? TFieldsList(ord) : flNull;
}

TBasicType TBGFuncs::GetBasicTypeByField(TFieldsList AField) {
  uint16_t ord = uint16_t(AField);
  // Row 0 is skipped because btNo is the fallback answer. The btAll row, with its block of 1 to 0,
  // can never match.
  for (size_t i = 1; i < KindRows.size(); ++i)
    if (ord >= KindRows[i].BlockFirst && ord <= KindRows[i].BlockLast) return TBasicType(i);
  return btNo;
}

TFieldsList TBGFuncs::GetSonnumField(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::Sonnum); }
TFieldsList TBGFuncs::GetTypeidField(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::Typeid); }
TFieldsList TBGFuncs::GetRecField(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::Rec); }
TFieldsList TBGFuncs::GetFullNameField(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::FullName); }
TFieldsList TBGFuncs::GetUsercodeField(TBasicType ABasicType) { return RoleOf(ABasicType, &TKindRow::UserCode); }

// Kinds with the letter "U", and values outside the enumeration, give an empty text here, whereas
// BasicTypeToChar gives "U". The result is true in either case, so it does not tell them apart.
bool TBGFuncs::GetBasicTypeStr(TBasicType ABasicType, String& AText) {
  AText = BasicTypeToChar(ABasicType);
  if (AText == "U") AText.clear();
  return true;
}

bool TBGFuncs::IsTypeIdField(TFieldsList AField) { return InTable(TypeIdFields, AField); }
bool TBGFuncs::IsRecField(TFieldsList AField) { return InTable(RecFields, AField); }
bool TBGFuncs::IsFullnameField(TFieldsList AField) { return InTable(FullNameFields, AField); }
bool TBGFuncs::IsUserCodeField(TFieldsList AField) { return InTable(UserCodeFields, AField); }

bool TBGFuncs::IsBasicHideField(TFieldsList AField) {
  uint16_t ord = uint16_t(AField);
  return std::any_of(HiddenRanges.begin(), HiddenRanges.end(),
                     [ord](const TOrdRange& r) { return ord >= r.First && ord <= r.Last; });
}

bool TBGFuncs::IsSelectBasicField(TFieldsList AField) { return InTable(SelectBasicFields, AField); }

bool TBGFuncs::IsNumberField(TFieldsList AField) {
  // A range test on the enumeration's order: a field inserted between these two becomes numeric
  // without any change here.
  return (AField >= flNQty && AField <= flNTaxRate) || AField == flNInt;
}

bool TBGFuncs::IsNumberField(TValueType AValueType) {
  return AValueType == TValueType::vtDouble || AValueType == TValueType::vtInteger ||
         AValueType == TValueType::vtDoubleNoTotal;
}

bool TBGFuncs::IsNotBasicField(TFieldsList AField) {
  return AField == flNull || AField == flBegin || (AField >= flNQty && AField <= flAssist);
}

bool TBGFuncs::IsMemoDateField(TFieldsList AField) {
  return AField == flVVchtype || AField == flNMemo || AField == flNDate || AField == flNVchtype;
}

bool TBGFuncs::IsSelectBasicFieldForOneBasic(TBasicType ABasicType, TFieldsList AField) {
  // Kinds without full-name and user-code fields hold 0 in both roles, so the comparison in the
  // default branch would accept flNull for them. They are therefore answered before it, and
  // btVchType, whose user code is 0, has its own case.
  switch (ABasicType) {
    case btNo:
    case btNType:
    case btAll:
      return false;
    case btVchType:
      return AField == flVVchtype;
    default: {
      const TKindRow* row = RowOf(ABasicType);
      if (!row) return false;
      uint16_t ord = uint16_t(AField);
      return ord == row->FullName || ord == row->UserCode;
    }
  }
}

bool TBGFuncs::IsHejiField(TFieldsList AField) { return AField == flNQty || AField == flNTotal || AField == flNInt; }

bool TBGFuncs::IsMoneyField(TFieldsList AField) { return AField >= flNPrice && AField <= flNTotal; }

bool TBGFuncs::isMustUseRecAsID(TBasicType) { return false; }

String TBGFuncs::BasicTypeToChar(TBasicType ABasicType) {
  const TKindRow* row = RowOf(ABasicType);
  return row ? String(row->Letter) : String("U");
}

String TBGFuncs::GetBasicTypeCaption(TBasicType ABasicType) {
  const TKindRow* row = RowOf(ABasicType);
  return row ? String(row->Caption) : String();
}

Integer TBGFuncs::GetBaiscTypesLevels(TBasicType ABasicType) {
  const TKindRow* row = RowOf(ABasicType);
  return row ? row->Levels : 1;
}

bool TBGFuncs::haveSpecialChar(const String& AText, String& AChar) {
  // The order of this list decides which character is reported, not its place in the text: "a;b%"
  // reports "%". AChar is left as it was when nothing is found.
  for (const char* c : {"%", ",", "'", ";"}) {
    if (AText.find(c) == String::npos) continue;
    AChar = c;
    return true;
  }
  return false;
}

void BGFunctions_C_TovuInitialize() { CreateBGFuncs = &MakeBGFuncs; }

void BGFunctions_C_TovuFinalize() {
  // Clears the hook only while it still points here, so a factory installed later by another unit
  // survives.
  if (CreateBGFuncs == &MakeBGFuncs) CreateBGFuncs = nullptr;
}
