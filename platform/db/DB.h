// Datasets, fields, data sources and data links: the platform's data
// access layer as the grids, the dataset binding and the in-memory dataset
// rely on it.
//
// TDataSet keeps a window of record buffers (BufferCount of them, the
// largest BufferCount of its data links, plus one spare) filled by the
// descendant's GetRecord; ActiveRecord is the window row of the current
// record. MoveBy scrolls the window and reports the shift to the links
// (deDataSetScroll with the distance the buffers moved), Resync refills it
// around the current record, and every link keeps its own first row inside
// the window so that its ActiveRecord stays within its BufferCount.
// DisableControls holds the events back; EnableControls sends one
// deDataSetChange (or deLayoutChange) and the pending state change.
//
// Record buffers are the descendant's (AllocRecordBuffer/FreeRecordBuffer);
// the base moves them only as pointers, never copies their bytes. Field
// values travel in the native bytes of FieldBytes.h; wide-string values
// cross GetFieldData/SetFieldData as WideString objects (the buffer
// argument points at one).
//
// Reproduced: the state machine (browse, edit, insert, calculated fields,
// filter, new value), Insert/Append/Edit/Post/Cancel/Delete with their
// before/after events, CheckBrowseMode, the bookmark protocol, calculated
// and lookup fields, the field classes in the platform's type order with
// their text rules, TFieldDefs, and the platform's error texts.
#pragma once

#include <bitset>

#include <functional>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Streams.h"
#include "platform/db/FieldBytes.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;
class TFields;
class TDataSource;
class TDataLink;

KELO_EXCEPTION(EDatabaseError, Exception);

// Raises EDatabaseError; with a component its name goes in front ("Name: msg").
[[noreturn]] void DatabaseError(const String& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const String& fmt, const String& arg, TComponent* component = nullptr);

// The platform's messages.
namespace DBConsts {
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidDateValue = "'%s' is not a valid date and time for field '%s'";
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
inline constexpr const char* SNoRecords = "No Records";
}  // namespace DBConsts

enum class TDataSetState : uint8_t {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum class TDataEvent : uint8_t {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl,
  // To the links, past a disabled state: controls became disabled (info 1)
  // or enabled again (info 0, before the held-back event).
  deDisabledStateChange
};

enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum class TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption, 8>;
enum class TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = Set<TFilterOption, 8>;
enum class TResyncModeItem : uint8_t { rmExact, rmCenter };
using TResyncMode = Set<TResyncModeItem, 8>;
enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

using TRecordBuffer = uint8_t*;
// A bookmark is the dataset's bookmark bytes; empty stands for none.
using TBookmark = String;
using TBookmarkStr = String;

using TDataSetNotifyEvent = Delegate<void(TDataSet* DataSet)>;
using TFilterRecordEvent = Delegate<void(TDataSet* DataSet, bool& Accept)>;
using TFieldNotifyEvent = Delegate<void(TField* Sender)>;
using TFieldGetTextEvent = Delegate<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = Delegate<void(TField* Sender, const String& Text)>;
using TDataChangeEvent = Delegate<void(TObject* Sender, TField* Field)>;

// ---- field definitions ---------------------------------------------------

class TFieldDefs;

class TFieldDef : public TPersistent {
 public:
  TFieldDef(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size, bool required, Integer fieldNo);

  const String& Name() const { return FName; }
  void SetName(const String& v) { FName = v; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType v) { FDataType = v; }
  Integer Size() const { return FSize; }
  void SetSize(Integer v) { FSize = v; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer v) { FPrecision = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  Integer FieldNo() const { return FFieldNo; }
  // A field object of the type's default class, owned by the dataset.
  TField* CreateField(TComponent* owner);

 private:
  TFieldDefs* FOwner;
  String FName;
  TFieldType FDataType;
  Integer FSize;
  Integer FPrecision = 0;
  bool FRequired;
  Integer FFieldNo;
};

class TFieldDefs : public TPersistent {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
  ~TFieldDefs() override;

  TFieldDef* Add(const String& name, TFieldType dataType, Integer size = 0, bool required = false);
  TFieldDef* AddFieldDef();
  void Clear();
  Integer Count() const { return Integer(FItems.size()); }
  TFieldDef* Items(Integer i) const;
  Integer IndexOf(std::string_view name) const;
  TFieldDef* Find(std::string_view name) const;  // raises "Field '%s' not found"
  TDataSet* DataSet() const { return FDataSet; }
  // The definitions of the open cursor (InitFieldDefs).
  void Update();

 private:
  TDataSet* FDataSet;
  std::vector<TFieldDef*> FItems;  // owned
};

// ---- fields --------------------------------------------------------------

class TField : public TComponent {
 public:
  TField(TComponent* owner, TFieldType dataType);
  ~TField() override;
  void BeforeDestruction() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& v);
  // The name with the names of the parent object fields in front; the
  // platform has no object fields here, so it is the field name.
  const String& FullName() const { return FFieldName; }
  String DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  const String& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& v);
  Integer DisplayWidth() const;
  void SetDisplayWidth(Integer v) { FDisplayWidth = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  // Stored for the controls that edit the field; the dataset does not read it.
  const String& EditMask() const { return FEditMask; }
  void SetEditMask(const String& v) { FEditMask = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { FAlignment = v; }
  TFieldType DataType() const { return FDataType; }
  Integer Size() const { return FSize; }
  void SetSize(Integer v);
  virtual Integer DataSize() const { return NativeFieldSize(FDataType, FSize); }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind v);
  bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
  void SetCalculated(bool v) { SetFieldKind(v ? TFieldKind::fkCalculated : TFieldKind::fkData); }
  bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }
  void SetLookup(bool v) { SetFieldKind(v ? TFieldKind::fkLookup : TFieldKind::fkData); }
  Integer FieldNo() const { return FFieldNo; }
  Integer Index() const;
  void SetIndex(Integer v);
  // Blob fields: their blob number; calculated fields: place in the calc area.
  Integer Offset() const { return FOffset; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  virtual bool IsBlob() const { return false; }
  bool CanModify() const;
  bool IsNull() const;

  // Lookup definition.
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* ds);
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& v) { FKeyFields = v; }
  const String& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& v) { FLookupKeyFields = v; }
  const String& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& v) { FLookupResultField = v; }

  // Values.
  String AsString() const { return GetAsString(); }
  void SetAsString(const String& v) { SetAsStringValue(v); }
  Integer AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(Integer v) { SetAsIntegerValue(v); }
  Int64 AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(Int64 v) { SetAsLargeIntValue(v); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double v) { SetAsFloatValue(v); }
  double AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(double v) { SetAsCurrencyValue(v); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool v) { SetAsBooleanValue(v); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime v) { SetAsDateTimeValue(v); }
  Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const Variant& v);
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& v) { SetAsVariant(v); }
  WideString AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(const WideString& v) { SetAsWideStringValue(v); }
  Variant OldValue() const;
  Variant NewValue() const;
  void Clear() { SetData(nullptr); }

  // Texts: Text is the edit text, DisplayText the shown text; both go
  // through OnGetText when assigned. SetText goes through OnSetText.
  String Text() const;
  void SetText(const String& v);
  String DisplayText() const;
  void SetEditText(const String& v) { SetText(v); }

  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;

  // Native bytes: GetData answers false for null. SetData(nullptr) clears.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  // OnValidate with the value about to be written (the dataset calls it).
  virtual void Validate(const void* buffer);
  void Change();
  void FocusControl();

  // The platform's default field class answers these for its type.
  static TField* CreateForType(TComponent* owner, TFieldType type);
  // Whether the type has a default field class (CreateForType answers one).
  static bool HasDefaultFieldClass(TFieldType type);

  // The characters a user may type into the field: every character for
  // text, dates and booleans; signs and digits for integers; with the
  // decimal separator for BCD, and with "E"/"e" too for floats.
  using TFieldChars = std::bitset<256>;
  const TFieldChars& ValidChars() const { return FValidChars; }
  void SetValidChars(const TFieldChars& v) { FValidChars = v; }
  virtual bool IsValidChar(char inputChar) const { return FValidChars.test(uint8_t(inputChar)); }

 protected:
  virtual String GetAsString() const;
  virtual void SetAsStringValue(const String& v);
  virtual Integer GetAsInteger() const;
  virtual void SetAsIntegerValue(Integer v);
  virtual Int64 GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(Int64 v);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double v);
  virtual double GetAsCurrency() const { return GetAsFloat(); }
  virtual void SetAsCurrencyValue(double v) { SetAsFloatValue(v); }
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool v);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime v);
  virtual Variant GetAsVariant() const;
  virtual void SetVarValue(const Variant& v);
  virtual WideString GetAsWideString() const;
  virtual void SetAsWideStringValue(const WideString& v);
  virtual void GetText(String& text, bool displayText) const;
  virtual void SetTextValue(const String& text) { SetAsStringValue(text); }
  [[noreturn]] void AccessError(const char* typeName) const;
  void PropertyChanged(bool layout);
  void SetDataType(TFieldType t) { FDataType = t; }

 private:
  friend class TDataSet;
  friend class TFields;
  TDataSet* FDataSet = nullptr;
  TFieldChars FValidChars = TFieldChars().set();
  String FFieldName;
  String FDisplayLabel;
  String FEditMask;
  Integer FDisplayWidth = 0;
  bool FVisible = true;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TFieldType FDataType;
  Integer FSize = 0;
  TFieldKind FFieldKind = TFieldKind::fkData;
  Integer FFieldNo = 0;
  Integer FOffset = 0;
  bool FReadOnly = false;
  bool FRequired = false;
  TDataSet* FLookupDataSet = nullptr;
  String FKeyFields, FLookupKeyFields, FLookupResultField;
  // While OnValidate runs, the field reads the value about to be written.
  const void* FValidating = nullptr;
  bool FIsValidating = false;
};

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftString);
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer v) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  Int64 GetAsLargeInt() const override;
  void SetAsLargeIntValue(Int64 v) override;
};

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* owner = nullptr);
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  WideString GetAsWideString() const override;
  void SetAsWideStringValue(const WideString& v) override;
};

class TNumericField : public TField {
 public:
  TNumericField(TComponent* owner, TFieldType t);
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v);
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& v);

 private:
  String FDisplayFormat, FEditFormat;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftInteger);
  Integer MinValue() const { return FMinValue; }
  Integer MaxValue() const { return FMaxValue; }
  void SetMinValue(Integer v) { FMinValue = v; }
  void SetMaxValue(Integer v) { FMaxValue = v; }
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer v) override;
  Int64 GetAsLargeInt() const override { return GetAsInteger(); }
  void SetAsLargeIntValue(Int64 v) override;
  double GetAsFloat() const override { return GetAsInteger(); }
  void SetAsFloatValue(double v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
  bool ReadValue(Integer& v) const;
  void RangeCheck(Int64 v) const;
  Integer FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner = nullptr);
};
class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner = nullptr);
};
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer v) override { SetAsLargeIntValue(v); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeIntValue(Int64 v) override;
  double GetAsFloat() const override { return double(GetAsLargeInt()); }
  void SetAsFloatValue(double v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftFloat);
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer v) { FPrecision = v < 2 ? 2 : v > 15 ? 15 : v; }
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer v) override { SetAsFloatValue(v); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeIntValue(Int64 v) override { SetAsFloatValue(double(v)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
  bool FCurrency = false;
  Integer FPrecision = 15;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner = nullptr);
};

// BCD and FMTBcd fields hold a TBcd; values read as numbers. A BCD field's
// variant is a currency, or the nearest float for a value beyond the
// currency range (the platform raised "BCD overflow").
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftBCD);
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer v) { FPrecision = v; }
  bool ReadBcd(TBcd& v) const;
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer v) override;
  Int64 GetAsLargeInt() const override;
  void SetAsLargeIntValue(Int64 v) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  double GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
  bool FCurrency = false;
  Integer FPrecision = 0;
};

class TFMTBCDField : public TBCDField {
 public:
  explicit TFMTBCDField(TComponent* owner = nullptr);
 protected:
  Variant GetAsVariant() const override;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  // "True;False" by default; a DisplayValues of "Yes;No" changes both texts.
  const String& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& v);
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override;
  Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsIntegerValue(Integer v) override { SetAsBooleanValue(v != 0); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
 private:
  String FDisplayValues;
  String FTrueText = "True", FFalseText = "False";
};

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftDateTime);
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& v);
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& v) { FEditFormat = v; }
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double v) override { SetAsDateTimeValue(v); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
  bool ReadDateTime(TDateTime& v) const;
 private:
  String FDisplayFormat, FEditFormat;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner = nullptr);
};
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner = nullptr);
};

// Byte strings of fixed or variable length (types the in-memory dataset
// refuses; here so that such fields exist and fail the open).
class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftBytes);
};
class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner = nullptr);
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner = nullptr, TFieldType t = TFieldType::ftBlob);
  bool IsBlob() const override { return true; }
  Integer DataSize() const override { return 0; }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }
  Int64 BlobSize() const;
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;
 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& v) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& v) override;
  void GetText(String& text, bool displayText) const override;
 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner = nullptr);
 protected:
  void GetText(String& text, bool displayText) const override;
};
class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner = nullptr);
};

class TVariantField : public TField {
 public:
  explicit TVariantField(TComponent* owner = nullptr);
};

// A field whose value is a dataset of its own (a nested table). The nested
// dataset is handed to the field (SetNestedDataSet) instead of being made
// from the record; the field keeps no bytes of the record, so it is
// attached as a calculated field, reads as Null and shows "(DataSet)".
// A freed nested dataset is forgotten.
class TDataSetField : public TField {
 public:
  explicit TDataSetField(TComponent* owner = nullptr);
  TDataSet* NestedDataSet() const { return FNestedDataSet; }
  void SetNestedDataSet(TDataSet* v);
  Integer DataSize() const override { return 0; }
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  Variant GetAsVariant() const override;
  void GetText(String& text, bool displayText) const override;

 private:
  TDataSet* FNestedDataSet = nullptr;
};

// The fields of a dataset, in field order (not owning).
class TFields : public TObject {
 public:
  explicit TFields(TDataSet* ds) : FDataSet(ds) {}
  Integer Count() const { return Integer(FItems.size()); }
  TField* Fields(Integer i) const;
  TField* operator[](Integer i) const { return Fields(i); }
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;
  TField* FieldByNumber(Integer fieldNo) const;
  Integer IndexOf(const TField* f) const;
  // Frees every field object.
  void Clear();
  void Add(TField* f);
  void Remove(TField* f);
  void SetFieldIndex(TField* f, Integer index);
  const std::vector<TField*>& Items() const { return FItems; }

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FItems;
};

// ---- data source and data link ---------------------------------------------

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;
  void BeforeDestruction() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool v) { FAutoEdit = v; }
  TDataSetState State() const { return FState; }
  // Puts the dataset into edit state when AutoEdit allows and it browses.
  void Edit();
  bool IsLinkedTo(TDataSet* ds) const;

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void SetState(TDataSetState v);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = TDataSetState::dsInactive;
};

class TDataLink : public TPersistent {
 public:
  TDataLink();
  ~TDataLink() override;
  void BeforeDestruction() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // The window row of the current record, counted from this link's first row.
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer v);
  Integer BufferCount() const { return FBufferCount; }
  void SetBufferCount(Integer v);
  // Records of the window that this link sees (at most BufferCount).
  Integer RecordCount() const;
  bool Bof() const;
  bool Eof() const;
  // Enters edit state through the data source; true when editing then.
  bool Edit();
  void UpdateRecord();
  bool VisualControl() const { return FVisualControl; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataEvent(TDataEvent event, intptr_t info);
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(Integer /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  Integer FirstRecord() const { return FFirstRecord; }
  bool FVisualControl = false;

 private:
  friend class TDataSource;
  friend class TDataSet;
  void SetActive(bool v);
  void SetEditing(bool v);
  void UpdateState();
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  Integer FFirstRecord = 0;
  Integer FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// ---- the dataset -----------------------------------------------------------

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;
  void BeforeDestruction() override;

  // Opening and closing.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return FState != TDataSetState::dsInactive && FState != TDataSetState::dsOpening; }
  void SetActive(bool v);
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  bool CanModify() const { return GetCanModify(); }
  bool IsEmpty() const { return Active() && FBufferRecordCount == 0 && FState != TDataSetState::dsInsert; }
  bool DefaultFields() const { return FDefaultFields; }

  // Fields.
  TFields& Fields() { return *FFields; }
  const TFields& Fields() const { return *FFields; }
  TField* Fields(Integer index) const { return FFields->Fields(index); }
  TFieldDefs& FieldDefs() { return *FFieldDefs; }
  Integer FieldCount() const { return FFields->Count(); }
  TField* FindField(std::string_view name) const { return FFields->FindField(name); }
  TField* FieldByName(std::string_view name) const { return FFields->FieldByName(name); }
  Variant FieldValues(std::string_view names) const;
  void SetFieldValues(std::string_view names, const Variant& v);
  // The fields named in a ";"-separated list; raises for an unknown name.
  void GetFieldList(std::vector<TField*>& list, std::string_view names) const;
  Integer BlobFieldCount() const { return FBlobFieldCount; }
  Integer CalcFieldsSize() const { return FCalcFieldsSize; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  Integer MoveBy(Integer distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  Integer RecNo() const { return GetRecNo(); }
  void SetRecNo(Integer v) { SetRecNoValue(v); }
  Integer RecordCount() const { return GetRecordCount(); }
  void Refresh();
  void Resync(TResyncMode mode);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  void UpdateRecord();
  void ClearFields();
  void AppendRecord(const std::vector<Variant>& values) { InsertRecordValues(values, true); }
  void InsertRecord(const std::vector<Variant>& values) { InsertRecordValues(values, false); }

  // Bookmarks.
  TBookmark Bookmark() const;
  void SetBookmark(const TBookmark& b);
  TBookmark GetBookmark() const { return Bookmark(); }
  void GotoBookmark(const TBookmark& b);
  virtual bool BookmarkValid(const TBookmark& b);
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  Integer BookmarkSize() const { return FBookmarkSize; }

  // Search.
  virtual bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields);

  // Controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // Filtering.
  const String& Filter() const { return FFilterText; }
  virtual void SetFilterText(const String& v);
  void SetFilter(const String& v) { SetFilterText(v); }
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool v) { SetFilteredValue(v); }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions v);
  TFilterRecordEvent OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecordEvent(TFilterRecordEvent v) { SetOnFilterRecord(v); }

  // The buffer window, as the grids and the dataset binding read it.
  Integer ActiveRecord() const { return FActiveRecord; }
  Integer BufferCount() const { return FBufferCount; }
  // Records held in the window.
  Integer BufferRecordCount() const { return FBufferRecordCount; }
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer Buffers(Integer i) const;
  // Recomputes the window size from the data links (at least 1).
  void UpdateBufferCount();
  // The buffers' layout changed (a field grew): every buffer of the window
  // is replaced by what remake makes of it; remake owns the old buffer.
  void RemakeRecordBuffers(const std::function<TRecordBuffer(TRecordBuffer old)>& remake);
  // A field's size while the dataset is open, for a size that grows with
  // the data.
  static void SetOpenFieldSize(TField* field, Integer size) { field->FSize = size; }

  // Field data: answers false for null. For wide strings the buffer
  // points at a WideString.
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer);
  // A string field about to take a text of `bytes` bytes beyond its size
  // asks first: a dataset whose text sizes come from its data (rather than
  // from a declaration) widens the field, so the text is not cut.
  virtual void MakeRoomForText(TField* field, size_t bytes) {
    (void)field;
    (void)bytes;
  }
  virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Copies the current record's bytes; false when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  virtual bool IsSequenced() const { return true; }
  // Setting RecNo positions the dataset on that record (a client dataset
  // yes; a dataset whose RecNo is only informative no).
  virtual bool RecNoPositions() const { return false; }
  // Filter text is evaluated when Filtered is set (otherwise it is kept
  // but filters nothing).
  virtual bool EvaluatesFilterText() const { return false; }
  // A forward-only dataset (none of the platform's is; a descendant may be).
  virtual bool IsUniDirectional() const { return false; }
  TFieldHandleTable& Handles() { return FHandles; }

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
      BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;

  void Notification(TComponent* component, TOperation operation) override;
  // A dataset read as active from a form opens once loading is over.
  void Loaded() override;

  // Used by fields and data sources.
  void DataEvent(TDataEvent event, intptr_t info);
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  void SetStateFieldValue(TDataSetState state, TField* field, const Variant& v);
  void CheckActive() const;
  void CheckInactive() const;

 protected:
  // The descendant's cursor.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual Integer GetRecordSize() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Hands the exception being handled to the application's handler.
  virtual void InternalHandleException();
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalPost() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual Integer GetRecNo() const { return -1; }
  virtual void SetRecNoValue(Integer) {}
  virtual Integer GetRecordCount() const { return -1; }
  virtual bool GetCanModify() const { return true; }
  virtual void SetFilteredValue(bool v);
  virtual void SetOnFilterRecord(const TFilterRecordEvent& v);
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual void CloseBlob(TField* /*field*/) {}
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void DoAfterCancel();
  virtual void DoAfterClose();
  virtual void DoAfterDelete();
  virtual void DoAfterEdit();
  virtual void DoAfterInsert();
  virtual void DoAfterOpen();
  virtual void DoAfterPost();
  virtual void DoAfterScroll();
  virtual void DoBeforeCancel();
  virtual void DoBeforeClose();
  virtual void DoBeforeDelete();
  virtual void DoBeforeEdit();
  virtual void DoBeforeInsert();
  virtual void DoBeforeOpen();
  virtual void DoBeforePost();
  virtual void DoBeforeScroll();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // Helpers for descendants.
  // Moves a cursor over count visible records as GetRecord asks (-1 is
  // before the first, count after the last) and answers the fetch result.
  static TGetResult StepCursor(Integer& pos, Integer count, TGetMode mode);
  void SetState(TDataSetState v);
  TDataSetState SetTempState(TDataSetState v);
  void RestoreState(TDataSetState v);
  void CreateFields();
  void DestroyFields();
  void BindFields(bool binding);
  void InitFieldDefsFromFields();
  void SetBookmarkSize(Integer v) { FBookmarkSize = v; }
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  void ClearBuffers();
  void GetCalcFields(TRecordBuffer buffer);
  bool InternalIsFiltering() const { return FFiltered && FOnFilterRecord.Assigned(); }
  void CheckRequiredFields();
  Integer CurrentRecord() const { return FCurrentRecord; }
  TFilterRecordEvent FOnFilterRecord;
  TRecordBuffer FCalcBuffer = nullptr;

 private:
  friend class TField;
  friend class TFields;
  friend class TDataSource;
  friend class TDataLink;

  void OpenCursor();
  void CloseCursor();
  void SetBufListSize(Integer count);
  bool GetNextRecord();
  bool GetPriorRecord();
  Integer GetNextRecords();
  Integer GetPriorRecords();
  void ActivateBuffers();
  void SetCurrentRecord(Integer index);
  void MoveBuffer(Integer from, Integer to);
  void BeginInsertAppend();
  void EndInsertAppend();
  void FreeFieldBuffers();
  void UpdateCalcFields();
  void InsertRecordValues(const std::vector<Variant>& values, bool append);
  void AddDataSource(TDataSource* ds);
  void RemoveDataSource(TDataSource* ds);
  void CheckCanModify();
  void NotifyDisabledState(intptr_t info);

  TOwned<TFields> FFields;
  TOwned<TFieldDefs> FFieldDefs;
  TFieldHandleTable FHandles;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;  // FBufferCount + 1 once open
  Integer FBufferCount = 0;
  Integer FBufferRecordCount = 0;
  Integer FActiveRecord = 0;
  Integer FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  TDataSetState FState = TDataSetState::dsInactive;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  TDataEvent FEnableEvent = TDataEvent::deDataSetChange;
  Integer FDisableCount = 0;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFiltered = false;
  String FFilterText;
  TFilterOptions FFilterOptions;
  Integer FBookmarkSize = 0;
  Integer FBlobFieldCount = 0;
  Integer FCalcFieldsSize = 0;
  bool FInternalCalcFields = false;
  bool FStreamedActive = false;
};
