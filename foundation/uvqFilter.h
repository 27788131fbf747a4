// uvqFilter: the filter criteria model.
//
// A criteria (TvqFilterCriteria) owns a tree: groups (TvqFilterCriteriaItemList)
// combine their members with AND, OR, NOT AND or NOT OR; conditions
// (TvqFilterCriteriaItem) test one field of a record with an operator
// (TvqFilterOperator, one of 24 kinds). The unit gives the operators, the
// evaluation of a record, the filter text and caption built from the tree,
// the change notification under update locks, the filter events, the
// binary criteria data (documented next to WriteItemList/ReadItemList in
// uvqFilter.cpp), the component-stream container around it, the interface
// wrapper of a node (TvqFilterItem) and the sorted value list of a
// column's filter drop-down (TvqFilterValueList).
//
// The criteria is abstract where it meets data: a concrete criteria
// supplies CreateFilterListIntf, GetIDByItemLink and GetItemLinkByID, and a
// concrete condition GetDataValue, GetFieldCaption and GetFieldName.
//
// Guarantees beyond the original:
// - A link object travels through the 4-byte field of the stream as a
//   handle from an in-process table, never as an address: in-process
//   copies (Assign, EqualItems, backups in memory streams) keep their link
//   objects, and a number that this process did not hand out resolves to
//   nil.
// - ReadData, ReadItemList and LoadFromStream check every length, count
//   and enumeration byte; on malformed data they raise EReadError
//   "输入流错误" (or the container's stream errors) and leave the group
//   they read into as it was: the data is read through once before the
//   group changes. A condition whose value its operator cannot hold (an
//   array for LIKE or a comparison, a range or list that is no array)
//   counts as malformed.
// - Removing the conditions on a link never dissolves a NOT group: its
//   one remaining member stays inside it, so the negation is kept.
// - A between or in-list display value that is already prepared (read
//   back from criteria data: no ";" left) is not prepared again, so saving
//   and reopening a filter keeps its text instead of adding an "与" or a
//   pair of brackets each time.
#pragma once

#include <memory>
#include <vector>

#include "foundation/uvqIntfWrapper.h"
#include "foundation/uvqDbDefines.h"
#include "foundation/uvqDbGridsIntf.h"
#include "foundation/uvqVariant.h"
#include "platform/classes/Classes.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Variant.h"

class TvqFilterCriteria;
class TvqFilterCriteriaItem;
class TvqFilterCriteriaItemList;
class TvqCustomFilterCriteriaItem;
class TvqFilterItem;

enum class TvqFilterCriteriaOption : uint8_t {
  fcoCaseInsensitive = 0, fcoShowOperatorDescription = 1, fcoSoftNull = 2, fcoSoftCompare = 3, fcoIgnoreNull = 4
};
using TvqFilterCriteriaOptions = Set<TvqFilterCriteriaOption, 8>;

// ---- operators ----------------------------------------------------------------

class TvqFilterOperator : public TObject {
 public:
  explicit TvqFilterOperator(TvqFilterCriteriaItem* criteriaItem) : FCriteriaItem(criteriaItem) {}

  virtual String GetExpressionFilterText(const Variant& V);
  virtual String GetExpressionValue(const Variant& V);
  virtual void PrepareDisplayValue(String& S);
  virtual void Prepare() {}
  virtual bool PrepareExpressionValue(const Variant& V, String& S);
  virtual bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) = 0;
  virtual String DisplayText() { return FilterText(); }
  virtual String FilterText() = 0;
  virtual bool IsDescription() { return false; }
  virtual bool IsExpression() { return false; }
  virtual bool IsNullOperator() { return false; }

  TvqFilterCriteriaItem* CriteriaItem() const { return FCriteriaItem; }
  TvqFilterCriteria* Criteria() const;

 private:
  TvqFilterCriteriaItem* FCriteriaItem;
};

// A class reference of the operator family: its name and its constructor.
struct TvqFilterOperatorClass {
  const char* Name;
  TvqFilterOperator* (*Create)(TvqFilterCriteriaItem* item);
};

class TvqFilterEqualOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "="; }
  bool IsExpression() override;
  String GetExpressionFilterText(const Variant& V) override;
};

class TvqFilterNotEqualOperator : public TvqFilterEqualOperator {
 public:
  using TvqFilterEqualOperator::TvqFilterEqualOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override {
    return !TvqFilterEqualOperator::CompareValues(DataValue, CriteriaValue);
  }
  String DisplayText() override;
  String FilterText() override { return "<>"; }
  String GetExpressionFilterText(const Variant& V) override {
    return "NOT (" + TvqFilterEqualOperator::GetExpressionFilterText(V) + ")";
  }
};

class TvqFilterLessOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "<"; }
};

class TvqFilterLessEqualOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "<="; }
};

class TvqFilterGreaterOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return ">"; }
};

class TvqFilterGreaterEqualOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return ">="; }
};

class TvqFilterLikeOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "LIKE"; }
  void PrepareDisplayValue(String& S) override;
};

class TvqFilterNotLikeOperator : public TvqFilterLikeOperator {
 public:
  using TvqFilterLikeOperator::TvqFilterLikeOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override {
    return !TvqFilterLikeOperator::CompareValues(DataValue, CriteriaValue);
  }
  String DisplayText() override;
  String FilterText() override { return "NOT LIKE"; }
};

class TvqFilterBetweenOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "BETWEEN"; }
  bool IsDescription() override { return true; }
  bool IsExpression() override;
  String GetExpressionFilterText(const Variant& V) override;
  bool PrepareExpressionValue(const Variant& V, String& S) override;
  void PrepareDisplayValue(String& S) override;
};

class TvqFilterNotBetweenOperator : public TvqFilterBetweenOperator {
 public:
  using TvqFilterBetweenOperator::TvqFilterBetweenOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override {
    return !TvqFilterBetweenOperator::CompareValues(DataValue, CriteriaValue);
  }
  String DisplayText() override;
  String FilterText() override { return "NOT BETWEEN"; }
  String GetExpressionFilterText(const Variant& V) override {
    return "NOT (" + TvqFilterBetweenOperator::GetExpressionFilterText(V) + ")";
  }
};

class TvqFilterInListOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  String FilterText() override { return "IN"; }
  bool IsDescription() override { return true; }
  bool IsExpression() override;
  String GetExpressionFilterText(const Variant& V) override;
  bool PrepareExpressionValue(const Variant& V, String& S) override;
  void PrepareDisplayValue(String& S) override;
};

class TvqFilterNotInListOperator : public TvqFilterInListOperator {
 public:
  using TvqFilterInListOperator::TvqFilterInListOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override {
    return !TvqFilterInListOperator::CompareValues(DataValue, CriteriaValue);
  }
  String DisplayText() override;
  String FilterText() override { return "NOT IN"; }
  String GetExpressionFilterText(const Variant& V) override {
    return "NOT (" + TvqFilterInListOperator::GetExpressionFilterText(V) + ")";
  }
};

class TvqFilterNullOperator : public TvqFilterEqualOperator {
 public:
  using TvqFilterEqualOperator::TvqFilterEqualOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String DisplayText() override;
  bool IsNullOperator() override { return true; }
  void PrepareDisplayValue(String& S) override;
};

class TvqFilterNotNullOperator : public TvqFilterNullOperator {
 public:
  using TvqFilterNullOperator::TvqFilterNullOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override {
    return !TvqFilterNullOperator::CompareValues(DataValue, CriteriaValue);
  }
  String DisplayText() override;
  String FilterText() override { return "<>"; }
};

// The relative-date operators pass the half-open window [FDate1, FDate2)
// that Prepare computes from today's date; never prepared, it is [0, 0).
class TvqFilterDateOperator : public TvqFilterOperator {
 public:
  using TvqFilterOperator::TvqFilterOperator;
  bool CompareValues(const Variant& DataValue, const Variant& CriteriaValue) override;
  String FilterText() override { return DisplayText(); }
  bool IsExpression() override { return true; }
  String GetExpressionFilterText(const Variant& V) override;
  void PrepareDisplayValue(String& S) override { S.clear(); }
  double Date1() const { return FDate1; }
  double Date2() const { return FDate2; }

 protected:
  double FDate1 = 0;
  double FDate2 = 0;
};

#define KELO_DATE_OPERATOR(Name)                       \
  class Name : public TvqFilterDateOperator {          \
   public:                                             \
    using TvqFilterDateOperator::TvqFilterDateOperator; \
    String DisplayText() override;                     \
    void Prepare() override;                           \
  }
KELO_DATE_OPERATOR(TvqFilterYesterdayOperator);
KELO_DATE_OPERATOR(TvqFilterTodayOperator);
KELO_DATE_OPERATOR(TvqFilterTomorrowOperator);
KELO_DATE_OPERATOR(TvqFilterLastWeekOperator);
KELO_DATE_OPERATOR(TvqFilterLastMonthOperator);
KELO_DATE_OPERATOR(TvqFilterLastYearOperator);
KELO_DATE_OPERATOR(TvqFilterThisWeekOperator);
KELO_DATE_OPERATOR(TvqFilterThisMonthOperator);
KELO_DATE_OPERATOR(TvqFilterThisYearOperator);
KELO_DATE_OPERATOR(TvqFilterNextWeekOperator);
KELO_DATE_OPERATOR(TvqFilterNextMonthOperator);
KELO_DATE_OPERATOR(TvqFilterNextYearOperator);
#undef KELO_DATE_OPERATOR

extern const TvqFilterOperatorClass AOperatorClasses[vqFilterOperatorKindCount];
// [false]: TvqFilterNullOperator, [true]: TvqFilterNotNullOperator.
extern const TvqFilterOperatorClass ANullOperatorClasses[2];

// Today's date for the relative-date windows; tests replace it. Nil means
// the system layer's clock.
extern double (*vqFilterTodayFunc)();

// ---- nodes --------------------------------------------------------------------

class TvqCustomFilterCriteriaItem : public TPersistent {
 public:
  explicit TvqCustomFilterCriteriaItem(TvqFilterCriteriaItemList* parent) : FParent(parent) {}
  ~TvqCustomFilterCriteriaItem() override;
  // Leaves the parent group (feRemove, then a change) while still whole.
  void BeforeDestruction() override;

  virtual String GetDescription() { return FDescription; }
  virtual String GetName() { return FName; }
  virtual void Changed();
  virtual TvqFilterCriteria* GetCriteria();
  virtual bool GetIsItemList() = 0;
  virtual void WriteData(TStream& stream);
  virtual void SetDescription(const String& value) { FDescription = value; }
  virtual void SetName(const String& value) { FName = value; }

  String Description() { return GetDescription(); }
  String Name() { return GetName(); }
  const String& StoredName() const { return FName; }
  const String& StoredDescription() const { return FDescription; }
  TObject* LinkObject() const { return FLinkObject; }
  void SetLinkObject(TObject* value) { FLinkObject = value; }
  TvqFilterItemOptions Options() const { return FOptions; }
  void SetOptions(TvqFilterItemOptions value) { FOptions = value; }
  TvqFilterCriteriaItemList* Parent() const { return FParent; }
  bool IsItemList() { return GetIsItemList(); }

  // The node's interface wrapper, made on first request.
  ComPtr<IgaFilterItem> GetFilterItem();
  // What the node answers for its wrapper's QueryInterface.
  virtual bool GetNodeInterface(const TGUID& iid, void** obj);

 private:
  friend class TvqFilterCriteriaItemList;
  friend class TvqFilterCriteria;
  String FDescription;
  ComPtr<IgaFilterItem> FFilterItem;
  ComPtr<IvqIntfOwner> FIntfOwner;
  TObject* FLinkObject = nullptr;
  String FName;
  TvqFilterItemOptions FOptions{TvqFilterItemOption::fioCanExpand, TvqFilterItemOption::fioCanAppend,
                                TvqFilterItemOption::fioCanDelete, TvqFilterItemOption::fioCanModify};
  TvqFilterCriteriaItemList* FParent;
};

class TvqFilterCriteriaItemList : public TvqCustomFilterCriteriaItem {
 public:
  TvqFilterCriteriaItemList(TvqFilterCriteria* criteria, TvqFilterCriteriaItemList* parent,
                            TvqFilterBoolOperatorKind boolOperatorKind);
  ~TvqFilterCriteriaItemList() override;
  void BeforeDestruction() override;

  void Assign(TPersistent* source) override;
  TvqFilterCriteria* GetCriteria() override;
  bool GetIsItemList() override { return true; }
  void WriteData(TStream& stream) override;
  bool GetNodeInterface(const TGUID& iid, void** obj) override;

  TvqFilterCriteriaItem* AddItem(TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
                                 const String& displayValue);
  TvqFilterCriteriaItemList* AddItemList(TvqFilterBoolOperatorKind boolOperatorKind);
  void Clear();
  Integer Count() const { return Integer(FItems.size()); }
  // Nil when the index is out of range.
  TvqCustomFilterCriteriaItem* Items(Integer index) const;
  Integer IndexOf(const TvqCustomFilterCriteriaItem* item) const;
  TvqFilterBoolOperatorKind BoolOperatorKind() const { return FBoolOperatorKind; }
  void SetBoolOperatorKind(TvqFilterBoolOperatorKind value);
  // The group's IgaFilterList, made on first request by the criteria.
  ComPtr<IgaFilterList> GetFilterList();

  // Takes a member (appended; feAdd).
  void AppendItem(TvqCustomFilterCriteriaItem* item);
  // Lets a member go without freeing it (feRemove, then a change).
  void RemoveItem(TvqCustomFilterCriteriaItem* item);

 private:
  friend class TvqFilterCriteria;
  TvqFilterBoolOperatorKind FBoolOperatorKind;
  TvqFilterCriteria* FCriteria;
  ComPtr<IgaFilterList> FFilterListImpl;
  ComPtr<IvqIntfOwner> FIntfOwner;
  std::vector<TvqCustomFilterCriteriaItem*> FItems;  // owned
};

class TvqFilterCriteriaItem : public TvqCustomFilterCriteriaItem {
 public:
  TvqFilterCriteriaItem(TvqFilterCriteriaItemList* parent, TObject* itemLink, TvqFilterOperatorKind kind,
                        const Variant& value, const String& displayValue);
  ~TvqFilterCriteriaItem() override;
  // Creates the operator (virtual work the constructor cannot do).
  void AfterConstruction() override;

  String GetDescription() override;
  String GetName() override;
  bool GetIsItemList() override { return false; }
  void WriteData(TStream& stream) override;

  // The record's value; the concrete condition supplies it.
  virtual Variant GetDataValue(Integer data);
  virtual String GetDisplayValue();
  virtual String GetExpressionValue(bool caption);
  virtual String GetFieldCaption();
  virtual String GetFieldName();
  virtual const TvqFilterOperatorClass& GetFilterOperatorClass();
  virtual TObject* GetItemLink() { return FItemLink; }
  virtual void RecreateOperator();
  virtual bool ValueIsNull(const Variant& V);

  TvqFilterOperatorKind OperatorKind() const { return FOperatorKind; }
  const Variant& Value() const { return FValue; }
  const String& DisplayValue() const { return FDisplayValue; }
  TObject* ItemLink() const { return FItemLink; }
  TvqFilterOperator* Operator() const { return FOperator.get(); }

 private:
  String FDisplayValue;
  TObject* FItemLink;
  TOwned<TvqFilterOperator> FOperator;
  TvqFilterOperatorKind FOperatorKind;
  Variant FValue;
};

// One condition prepared for evaluating many records: what the criteria's
// evaluation of a record does to the condition's own value (PrepareValue,
// upper-casing, a LIKE pattern's reading, a range's two ends) is done once
// here, and the options are read once. Evaluate(record) answers what the
// criteria's evaluation answers, raising what it raises. Numbers and texts
// of the usual kinds are compared without building variants; any other
// value takes the criteria's general route with the prepared value.
//
// A preparation holds the condition and its operator's kind: it is valid
// until the criteria changes (any change its Changed hears, a member
// added or removed), and its owner prepares again after that.
class TvqPreparedFilterItem {
 public:
  TvqPreparedFilterItem(TvqFilterCriteria* ACriteria, TvqFilterCriteriaItem* AItem);
  bool Evaluate(Integer AData);
  TvqFilterCriteriaItem* Item() const { return FItem; }

 private:
  enum class TRoute : uint8_t { prGeneric, prCompare, prBetween, prLike, prUnprepared };
  enum class TCompare : uint8_t { pcEq, pcNe, pcLt, pcLe, pcGt, pcGe };
  struct TNumber {
    bool IsInt = false;
    Int64 I = 0;
    double D = 0;
  };
  static bool NumberOf(const Variant& V, TNumber& N);
  static int CompareByDifference(const TNumber& A, const TNumber& B);
  static int CompareByOrder(const TNumber& A, const TNumber& B);
  bool EvaluateGeneric(const Variant& ADataValue);
  bool EvaluateOnce(Integer AData);
  bool CompareResult(int ACompare) const;

  TvqFilterCriteria* FCriteria;
  TvqFilterCriteriaItem* FItem;
  TRoute FRoute = TRoute::prUnprepared;
  TCompare FCompare = TCompare::pcEq;
  bool FNegate = false;
  bool FIgnoreNull = false, FSoftCompare = false, FNullOperator = false;
  bool FNumeric = false, FText = false;  // the prepared value's (or both ends') kind
  Variant FValue;                        // the condition's value through PrepareValue
  TNumber FNum1, FNum2;
  Variant FLow, FHigh;                   // a range's ends, prepared
  String FText1;                         // the prepared text upper-cased
  TvqLikePattern FLike;
  String FBuffer;
};

// A class reference of the condition family (GetItemClass).
using TvqFilterCriteriaItemClass = TvqFilterCriteriaItem* (*)(TvqFilterCriteriaItemList* parent, TObject* itemLink,
                                                             TvqFilterOperatorKind kind, const Variant& value,
                                                             const String& displayValue);

// ---- the interface wrapper of a node ------------------------------------------------

class TvqFilterItem : public TvqIntfWrapper, public IgaFilterItem {
 public:
  explicit TvqFilterItem(TvqCustomFilterCriteriaItem* node) : FFilterItem(node) {}

  ComPtr<IgaFilterList> GetChildFilterList() override;
  String GetDescription() override;
  bool GetIsItemList() override;
  TObject* GetLinkObject() override;
  String GetName() override;
  TvqFilterItemOptions GetOptions() override;
  ComPtr<IgaFilterList> GetParent() override;
  void SetDescription(const String& value) override;
  void SetLinkObject(TObject* value) override;
  void SetName(const String& value) override;
  void SetOptions(TvqFilterItemOptions value) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TvqCustomFilterCriteriaItem* FFilterItem;
};

// ---- the criteria -----------------------------------------------------------------

class TvqFilterCriteria : public TPersistent {
 public:
  TvqFilterCriteria();
  ~TvqFilterCriteria() override;

  void BeginUpdate() { ++FLockCount; }
  void EndUpdate();
  void CancelUpdate() { --FLockCount; }
  Integer LockCount() const { return FLockCount; }

  virtual TvqFilterCriteriaItem* AddItem(TvqFilterCriteriaItemList* parent, TObject* itemLink,
                                         TvqFilterOperatorKind kind, const Variant& value,
                                         const String& displayValue);
  void Clear();
  virtual bool IsEmpty() { return FRoot->Count() == 0; }
  void Assign(TPersistent* source) override;
  virtual void AssignItems(TvqFilterCriteria* source);
  virtual void AssignEvents(TvqFilterCriteria* source) { OnChanged = source->OnChanged; }
  bool EqualItems(TvqFilterCriteria* source);
  virtual TvqFilterCriteriaItem* FindItemByItemLink(TObject* link);
  void RemoveItemByItemLink(TObject* link);
  virtual void RestoreDefaults();
  virtual bool ValueIsNull(const Variant& V);
  // Evaluates the tree for one record; the conditions are prepared once
  // after each change (TvqPreparedFilterItem).
  bool DoFilterData(Integer data);

  String FilterText() { return GetFilterText(); }
  String FilterCaption() { return GetFilterCaption(); }
  virtual String GetFilterText() { return GetFilterExpression(false); }
  virtual String GetFilterCaption() { return GetFilterExpression(true); }
  virtual void SetFilterText(const String&) {}

  virtual String ConvertBoolToStr(const Variant& V);
  virtual String ConvertDateToStr(const Variant& V);
  virtual void FormatFilterTextValue(TvqFilterCriteriaItem* item, const Variant& V, String& S);
  virtual Variant PrepareValue(const Variant& V);

  // The binary criteria data (see uvqFilter.cpp for the bytes).
  virtual void WriteData(TStream& stream) { WriteItemList(stream, FRoot.get()); }
  virtual void ReadData(TStream& stream);
  void WriteItemList(TStream& stream, TvqFilterCriteriaItemList* group);
  void ReadItemList(TStream& stream, TvqFilterCriteriaItemList* group);
  // The component container ("TPF0" TvqFilterWrapper). Loading sets only the
  // properties the image holds, as the platform's reader does.
  virtual void SaveToStream(TStream& stream);
  virtual void LoadFromStream(TStream& stream);
  bool IsStore();

  void RegisterFilterEvent(TgaFilterEvent handler);
  void UnregisterFilterEvent(TgaFilterEvent handler);
  // Tells the handlers (used by the groups).
  void DoFilterEvent(TgaFilterEventType type, Integer index, TvqCustomFilterCriteriaItem* item,
                     TvqFilterCriteriaItemList* group);

  virtual void Changed();
  TvqFilterCriteriaItemList* Root() const { return FRoot.get(); }

  bool Active() const { return FActive; }
  void SetActive(bool value);
  const String& DateTimeFormat() const { return FDateTimeFormat; }
  void SetDateTimeFormat(const String& value);
  Integer MaxValueListCount() const { return FMaxValueListCount; }
  void SetMaxValueListCount(Integer value) { FMaxValueListCount = value; }
  TvqFilterCriteriaOptions Options() const { return FOptions; }
  void SetOptions(TvqFilterCriteriaOptions value);
  bool HasOption(TvqFilterCriteriaOption o) const { return FOptions.Contains(o); }
  char PercentWildcard() const { return FPercentWildcard; }
  void SetPercentWildcard(char value);
  char UnderscoreWildcard() const { return FUnderscoreWildcard; }
  void SetUnderscoreWildcard(char value);
  bool SupportedLike() const { return FSupportedLike; }
  void SetSupportedLike(bool v) { FSupportedLike = v; }
  bool TranslateBetween() const { return FTranslateBetween; }
  void SetTranslateBetween(bool v) { FTranslateBetween = v; }
  bool TranslateIn() const { return FTranslateIn; }
  void SetTranslateIn(bool v) { FTranslateIn = v; }
  bool LoadLinkObject() const { return FLoadLinkObject; }
  void SetLoadLinkObject(bool v) { FLoadLinkObject = v; }
  ComPtr<IgaFilterReadWriter> FilterReadWriter() const { return FFilterReadWriter; }
  void SetFilterReadWriter(ComPtr<IgaFilterReadWriter> v) { FFilterReadWriter = std::move(v); }
  TNotifyEvent OnChanged;

  virtual ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList* group) = 0;
  virtual String GetIDByItemLink(TObject* link) = 0;
  virtual TObject* GetItemLinkByID(const String& id) = 0;
  virtual TvqFilterCriteriaItemClass GetItemClass();
  virtual String GetFilterExpression(bool caption);
  virtual String GetItemExpression(TvqFilterCriteriaItem* item, bool caption);
  virtual String GetItemExpressionFieldName(TvqFilterCriteriaItem* item, bool caption);
  virtual String GetItemExpressionOperator(TvqFilterCriteriaItem* item, bool caption);
  virtual String GetItemExpressionValue(TvqFilterCriteriaItem* item, bool caption);
  virtual TObject* ReadLinkObject(TStream& stream);
  virtual void WriteLinkObject(TStream& stream, TObject* link);

 protected:
  virtual void CheckChanges();
  virtual void Prepare();
  virtual void Update();
  // A concrete criteria that keeps its tree in the container as the binary
  // property "Criteria" answers true (written when IsStore).
  virtual bool StoresCriteriaProperty() { return false; }

 private:
  friend class TvqFilterCriteriaItemList;
  struct TPreparedTree;
  // The tree prepared for DoFilterData; dropped by every change.
  std::shared_ptr<TPreparedTree> FPrepared;
  void DropPrepared();

  void ReadItemListData(TStream& stream, TvqFilterCriteriaItemList* group);
  void ReadMembers(TStream& stream, TvqFilterCriteriaItemList* group, Integer count, int depth);
  String GroupExpression(TvqFilterCriteriaItemList* group, bool caption);

  bool FActive = false;
  bool FChanged = false;
  String FDateTimeFormat;
  std::vector<TgaFilterEvent> FFilterEventList;
  ComPtr<IgaFilterReadWriter> FFilterReadWriter;
  bool FLoadLinkObject = false;
  Integer FLockCount = 0;
  Integer FMaxValueListCount = 0;
  TvqFilterCriteriaOptions FOptions{TvqFilterCriteriaOption::fcoSoftNull};
  char FPercentWildcard = '%';
  TOwned<TvqFilterCriteriaItemList> FRoot;
  bool FSupportedLike = true;
  bool FTranslateBetween = false;
  bool FTranslateIn = false;
  char FUnderscoreWildcard = '_';
};

// ---- the value list of a column's filter drop-down ------------------------------------

enum class TvqFilterValueItemKind : uint8_t {
  fviAll, fviCustom, fviBlanks, fviNonBlanks, fviUser, fviValue, fviMRU, fviMRUSeparator
};

struct TvqFilterValueItem {
  TvqFilterValueItemKind Kind;
  Variant Value;
  String DisplayText;
};

class TvqFilterValueList : public TObject {
 public:
  explicit TvqFilterValueList(TvqFilterCriteria* criteria) : FCriteria(criteria) {}
  virtual Integer CompareItem(Integer index, const Variant& value, const String& text);
  virtual void Add(TvqFilterValueItemKind kind, const Variant& value, const String& text, bool append);
  virtual void Clear() { FItems.clear(); }
  virtual bool Find(const Variant& value, const String& text, Integer& index);
  virtual Integer GetIndexByCriteriaItem(TvqFilterCriteriaItem* item);
  Integer FindItemByKind(TvqFilterValueItemKind kind) const;

  Integer Count() const { return Integer(FItems.size()); }
  const TvqFilterValueItem& Items(Integer index) const;
  Integer MaxCount() const { return FCriteria->MaxValueListCount(); }
  bool SortByDisplayText() const { return FSortByDisplayText; }
  void SetSortByDisplayText(bool v) { FSortByDisplayText = v; }

 private:
  TvqFilterCriteria* FCriteria;
  std::vector<TvqFilterValueItem> FItems;
  bool FSortByDisplayText = false;
};

// Unit initialisation: the in-process table of link objects.
void uvqFilterInitialize();
void uvqFilterFinalize();
