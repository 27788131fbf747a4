// rkTypeDefine: the value-type descriptor TDataTypes of an input field or
// grid column, the value-and-caption table TSelectDataClass behind
// drop-down choices, and the enumerations of the business grid's options.
//
// TDataTypes' setters store and then report the change (the sign reports
// as dfValuetype: there is no member for it); Digital is kept in 0..10.
// TSelectDataClass keeps values in a table that starts with 10 slots and
// grows by 5, captions in column 0 of its grid; in quick mode (find type
// sftInteger with a quick count) an integer value indexes its row directly.
// A caption asked for an unknown value (also an integer beyond the quick
// table) is empty, never an error.
#pragma once

#include <vector>

#include "foundation/uvqDbDefines.h"
#include "platform/classes/Component.h"
#include "platform/db/FieldBytes.h"
#include "platform/rtl/Variant.h"

enum class TValueType : uint8_t { vtString, vtDouble, vtInteger, vtDate, vtDoubleNoTotal, vtTime };

// The numeric role of a bill column. The type has 42 values, vcfNull (0) to
// VcfExactMoney (41), and both ends are fixed; only the names the business
// layer tests are declared between them, and the vcfPlaceholder slots keep
// the count. The inner ordinals are therefore this build's own: store a
// role by name or not at all, never by its number.
enum class TVchNumField : uint8_t {
  vcfNull = 0, vcfVchMemo, vcfUnit, vcfBaseUnitText, vcfAssUnitText, vcfAssUnitText2, vcfCXFlag, vcfTotal,
  vcfDiscountTotal, vcfTaxTotal, vcfHanTaxTotal, vcfCostTotal, vcfFeeTotal, vcfInTotal, vcfTotal01,
  vcfTotal02, vcfTotal03, vcfTotal04, vcfSumTotal, vcfRetailTotal, vcfBeforeTotal, vcfAdjustTotal,
  vcfBargainTotal, vcfSaleMoney, vcfPlaceholder24, vcfPlaceholder25, vcfPlaceholder26, vcfPlaceholder27,
  vcfPlaceholder28, vcfPlaceholder29, vcfPlaceholder30, vcfPlaceholder31, vcfPlaceholder32, vcfPlaceholder33,
  vcfPlaceholder34, vcfPlaceholder35, vcfPlaceholder36, vcfPlaceholder37, vcfPlaceholder38, vcfPlaceholder39,
  vcfPlaceholder40, VcfExactMoney,
};
static_assert(int(TVchNumField::VcfExactMoney) == 41);
// The subject filter of a master-data selection; stAll (0) is the value a
// cleared selection request carries.
enum class TSubjectType : uint8_t { stAll };

enum class TDatatypesField : uint8_t { dfValuetype, dfDigital, dfLength, dfMaxValue, dfMinValue };
enum class TSelectDataFindType : uint8_t { sftNone, sftInteger };
enum class TGDOption : uint8_t {
  dgoDoNothing, dgoFenBu, dgoFenZhu, dgoExpress, dgoAlign, dgoModify, dgoExcel, dgoHeBing, dgoBasicFilter,
  dgoLoadBasicData, dgoShowFavorite, dgoBasicLimit, dgoGridLimit, dgoCustom, dgoRelateFunc
};
enum class MergeTag : uint8_t { mgNone, mgTop, mgMerge, mgBottom };
enum class TDataSourceMode : uint8_t { smGrid, smDataSet };
enum class TFenBuZhuMode : uint8_t { dpFenBuBiao, dpFenZhuBiao, dpFenBuZhuBiao, dpHeBinBiao, dpCreateNodeValue };

// The dataset field type of a value type: ftFloat for the two floats,
// ftInteger, ftDate, ftTime; ftString for vtString and anything else.
TFieldType GetDbFieldType(TValueType valueType);
// The filter's field kind: fdNumeric for numbers, fdDatetime for dates and
// times, fdText for the rest.
TgaFilterFieldType GetDBFilterType(TValueType valueType);

struct TExistConfRecord {
  bool IsUsePosID = false;
  Integer PosID = 0;
  String GetBasicDataProc;
  String GridConfigFileName;
  bool NeedGetGCName = false;
};

constexpr Integer DEFUALT_COL_WIDTH = 100;

class TDataTypes;
using TDatatypesOnChange = Delegate<void(TDataTypes* Sender, TDatatypesField Field)>;

class TDataTypes : public TObject {
 public:
  TValueType ValueType() const { return FValueType; }
  void SetValueType(TValueType v);
  Integer Digital() const { return FDigital; }
  void SetDigital(Integer v);
  Extended MaxValue() const { return FMaxValue; }
  void SetMaxValue(Extended v);
  Extended MinValue() const { return FMinValue; }
  void SetMinValue(Extended v);
  Integer Length() const { return FLength; }
  void SetLength(Integer v);
  bool Positive() const { return FPositive; }
  void SetPositive(bool v);
  TDatatypesOnChange DatatypesOnChange;

 private:
  void Changed(TDatatypesField field) {
    if (DatatypesOnChange) DatatypesOnChange(this, field);
  }
  TValueType FValueType = TValueType::vtString;
  Integer FDigital = 0;
  Extended FMaxValue = 0;
  Extended FMinValue = 0;
  Integer FLength = 0;
  bool FPositive = false;
};

// Copies value type, decimals, maximum, minimum, length and sign in this
// order through the target's setters.
void CopyDatatypes(TDataTypes* source, TDataTypes* target);

class TSelectDataClass : public TComponent {
 public:
  explicit TSelectDataClass(TComponent* owner);
  void AfterConstruction() override;

  void Add(const String& caption, const Variant& value);
  Integer GetIndexByValue(const Variant& value) const;
  Variant GetValue(Integer index) const;
  String GetCaption(Integer index) const;
  String GetCaptionByValue(const Variant& value) const;
  Integer ItemCount() const { return FItemCount; }
  Integer Count() const { return FItemCount; }
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer v) { FItemIndex = v; }
  String Cells(Integer col, Integer row) const;
  void SetCells(Integer col, Integer row, const String& text);
  // The number of value slots (10 at first, growing by 5).
  Integer ValueCapacity() const { return Integer(FValue.size()); }
  TNotifyEvent OnLoadData;

 protected:
  // Descendants fill the table here.
  virtual void InitData() {}
  void SetQuickFindType(TSelectDataFindType v) { FFindType = v; }
  void SetQucikCount(Integer v) { FQucikCount = v; }
  bool QuickMode() const { return FFindType == TSelectDataFindType::sftInteger && FQucikCount > 0; }

  static constexpr Integer FCaptionCol = 0;
  static constexpr Integer FValueStringCol = 1;
  static constexpr Integer FValueCol = 2;
  static constexpr Integer FColCount = 3;
  static constexpr Integer FNotSetTag = -2147483647;

 private:
  std::vector<Variant> FValue;
  std::vector<Integer> FQuickInteger;
  // The grid of the original (5 columns, one row per item), as cells.
  std::vector<std::vector<String>> FGrid;
  Integer FItemIndex = 0;
  Integer FItemCount = 0;
  TSelectDataFindType FFindType = TSelectDataFindType::sftNone;
  Integer FQucikCount = 0;
};

void rkTypeDefineInitialize();
