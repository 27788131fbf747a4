// In-test stand-ins for the host's services a business grid is handed: the
// field table (captions, database names, widths, value types and digits of
// the catalogue fields), the grid layout store keyed by module, the
// master-data cache and the product catalogue installed as BGFuncs.
//
// The layout store behaves as the host's does: a read ('R') fills all three
// strings (empty when nothing is stored), 'W' stores all three, 'G' the
// layout, 'C' the captions; the local layout is read and written apart.
// Every request is logged, so a test sees what the grid sent.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkGridFieldConfigClass.h"
#include "bizcontrols/rkLimit.h"
#include "foundation/rkbasicfun.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"
#include "taxexport/BGFunctions_C_Tovu.h"

// A host data packet of the columns and rows.
struct TPacketColumn {
  const char* Name;
  TFieldType Type;
  Integer Size = 0;
};
inline Variant TablePacket(const std::vector<TPacketColumn>& AColumns, const std::vector<std::vector<Variant>>& ARows) {
  TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
  for (const TPacketColumn& c : AColumns) ds->FieldDefs().Add(c.Name, c.Type, c.Size);
  ds->CreateDataSet();
  for (const auto& row : ARows) ds->AppendRecord(row);
  return ds->Data();
}

// The product catalogue for the scope of a test.
class ScopedProductCatalogue {
 public:
  ScopedProductCatalogue() { BGFuncs = Create<TBGFuncs>(); }
  ~ScopedProductCatalogue() {
    FreeObject(BGFuncs);
    BGFuncs = nullptr;
  }
  ScopedProductCatalogue(const ScopedProductCatalogue&) = delete;
  ScopedProductCatalogue& operator=(const ScopedProductCatalogue&) = delete;
};

// One catalogue field as the host's field table describes it.
struct TFakeField {
  TFieldsList Field;
  const char* Caption;
  const char* DatabaseName;
  Integer Width = 80;
  TValueType ValueType = TValueType::vtString;
  Integer Digits = 0;
  bool UserVisible = true;
  bool GridVisible = false;
  Integer DisplayOrder = 0;
};

// The field table: every field 1..414 has an entry ("F<n>" captions for the
// ones a test does not name), the named ones as given.
inline TOwned<TBasicRecordAll_C> MakeFieldTable(const std::vector<TFakeField>& AFields) {
  auto table = MakeOwned<TBasicRecordAll_C>(nullptr);
  for (Integer id = 1; id < FieldsListCount; ++id) {
    auto e = MakeOwned<TBasicFieldType>();
    e->Caption = "F" + IntToStr(id);
    e->DisplayCaption = e->Caption;
    e->DatabaseName = "f" + IntToStr(id);
    e->DisplayColWidth = 70;
    table->SetFieldsArray(TFieldsList(id), std::move(e));
  }
  for (const TFakeField& f : AFields) {
    TBasicFieldType* e = table->FieldsArray(f.Field);
    e->Caption = f.Caption;
    e->DisplayCaption = f.Caption;
    e->DatabaseName = f.DatabaseName;
    e->DisplayColWidth = f.Width;
    e->DataTypes->SetValueType(f.ValueType);
    e->DataTypes->SetDigital(f.Digits);
    e->UserVisible = f.UserVisible;
    e->GridVisible = f.GridVisible;
    e->DisplayOrder = f.DisplayOrder;
  }
  return table;
}

// The free columns 380..389 with the host's value types and digits, and a
// few product fields.
inline std::vector<TFakeField> StandardFields() {
  using enum TFieldsList;
  using enum TValueType;
  return {
      {flNQty, "数量", "Qty", 80, vtDouble, 4},
      {flNPrice, "单价", "Price", 80, vtDouble, 4},
      {flNHanTaxPrice, "含税单价", "TaxPrice", 80, vtDouble, 4},
      {flNTotal, "金额", "Total", 80, vtDouble, 2},
      {flNDiscount, "折扣", "Discount", 80, vtDouble, 2},
      {flNTaxRate, "税率", "TaxRate", 80, vtDouble, 2},
      {flNMemo, "备注", "Memo", 100, vtString, 0},
      {flNInt, "整数", "IntValue", 60, vtInteger, 0},
      {flNDate, "日期", "Date", 80, vtDate, 0},
      {flNVchtype, "单据类型", "VchType", 60, vtInteger, 0},
      {flPTypeid, "商品ID", "PTypeId", 0, vtString, 0, true},
      {flPRec, "商品Rec", "PRec", 0, vtInteger, 0, true},
      {flPFullName, "商品全名", "PFullName", 150, vtString, 0, true, true, 1},
      {flPUserCode, "商品编号", "PUserCode", 90, vtString, 0, true, true, 2},
      {flPStandard, "规格", "Standard", 60, vtString, 0, true, true, 3},
      {flPArea, "产地", "Area", 60, vtString, 0, true, false, 0},
      {flPBarCode, "条码", "BarCode", 60, vtString, 0, false, false, 0},
      {flCSTypeid, "厂商ID", "CSTypeId", 0, vtString, 0, true},
      {flCSRec, "厂商Rec", "CSRec", 0, vtInteger, 0, true},
      {flCSFullName, "厂商全名", "CSFullName", 120, vtString, 0, true},
  };
}

// The retail price as a fixed field of two decimals that users and
// formulas see: what the formula columns compute with.
inline void ShowRetailPrice(TBasicRecordAll_C* ATable) {
  TBasicFieldType* retail = ATable->FieldsArray(TFieldsList::flPRetailPrice);
  retail->Caption = "零售价";
  retail->DisplayCaption = "零售价";
  retail->DatabaseName = "RetailPrice";
  retail->DataTypes->SetValueType(TValueType::vtDouble);
  retail->DataTypes->SetDigital(2);
  retail->UserVisible = true;
  retail->ExpressVisible = true;
  retail->FixedField = true;
}

// The host's layout store.
class TFakeLayoutStore : public TObject {
 public:
  struct TStored {
    String Layout, Design, Captions;
  };
  struct TRequest {
    char Mode;
    Integer Module;
    String Title;
    String Limit;
    String Layout, Design, Captions;
  };

  TFakeLayoutStore() : FService(MakeOwned<TGGridFieldConfigClass>(nullptr)) {
    FService->SetOnLoadGridFieldConfig(TLoadGridFieldConfigEvent(this, &TFakeLayoutStore::Load));
    FService->SetOnRWLocalGridFieldConfig(TRWLocalGridFieldConfigEvent(this, &TFakeLayoutStore::Local));
  }

  TGGridFieldConfigClass* Service() const { return FService.get(); }

  std::map<std::pair<Integer, String>, TStored> Stored;  // by module and title
  std::map<Integer, String> LocalLayouts;               // by module
  std::vector<TRequest> Requests;
  std::vector<std::pair<char, String>> LocalRequests;    // mode, string
  // This many of the next local writes raise.
  Integer FailLocalWrites = 0;
  // This many of the next reads ('R', local 'R') raise, as the host's
  // conversion of a stored text that is no text does.
  Integer FailReads = 0;
  Integer FailLocalReads = 0;

  String ModesSent() const {
    String s;
    for (const auto& r : Requests) s += r.Mode;
    return s;
  }

 private:
  void Load(TObject*, TBasicType, Integer nMoudle, char cMode, const String& ATitle, const String& ALimit,
            String& configstr, String& designstr, String& captionstr) {
    if (cMode == 'R' && FailReads > 0) {
      --FailReads;
      throw Exception("表格配置保存的内容不是有效的文本。");
    }
    TStored& s = Stored[{nMoudle, ATitle}];
    switch (cMode) {
      case 'R':
        configstr = s.Layout;
        designstr = s.Design;
        captionstr = s.Captions;
        break;
      case 'W':
        s = TStored{configstr, designstr, captionstr};
        break;
      case 'G':
        s.Layout = configstr;
        break;
      case 'C':
        s.Captions = captionstr;
        break;
      default:
        break;
    }
    Requests.push_back({cMode, nMoudle, ATitle, ALimit, configstr, designstr, captionstr});
  }
  void Local(TObject*, const String&, Integer nMoudle, char cMode, String& configstr) {
    LocalRequests.push_back({cMode, configstr});
    if (cMode == 'R' && FailLocalReads > 0) {
      --FailLocalReads;
      throw Exception("本地表格配置保存的内容不是有效的文本。");
    }
    if (cMode == 'R') {
      configstr = LocalLayouts[nMoudle];
      return;
    }
    if (FailLocalWrites > 0) {
      --FailLocalWrites;
      throw Exception("磁盘已满");
    }
    LocalLayouts[nMoudle] = configstr;
  }

  TOwned<TGGridFieldConfigClass> FService;
};

// The master-data cache: records by kind, rec and typeid, fields by
// ordinal.
class TFakeBasicDataLocal : public TGBasicDataLocalClass {
 public:
  using TGBasicDataLocalClass::TGBasicDataLocalClass;

  struct TRecord {
    TBasicType Kind;
    Integer Rec;
    String TypeId;
    std::map<TFieldsList, String> Values;
  };
  std::vector<TRecord> Records;

  void Add(TBasicType AKind, Integer ARec, const String& ATypeId, std::map<TFieldsList, String> AValues) {
    Records.push_back({AKind, ARec, ATypeId, std::move(AValues)});
  }

  String GetBasicLocalValue(TBasicType AKind, TFieldsList AField, Integer ARec) override {
    for (const auto& r : Records)
      if (r.Kind == AKind && r.Rec == ARec) return ValueOf(r, AField);
    return String();
  }
  String GetBasicLocalValue(TFieldsList AField, Integer ARec) override {
    return GetBasicLocalValue(GetBGFuncs().GetBasicTypeByField(AField), AField, ARec);
  }
  String GetBasicLocalValue(TBasicType AKind, TFieldsList AField, const String& ATypeID) override {
    for (const auto& r : Records)
      if (r.Kind == AKind && r.TypeId == ATypeID) return ValueOf(r, AField);
    return String();
  }
  String GetBasicLocalValue(TFieldsList AField, const String& ATypeID) override {
    return GetBasicLocalValue(GetBGFuncs().GetBasicTypeByField(AField), AField, ATypeID);
  }
  Integer GetBasicRec(TBasicType AKind, const String& ATypeID) override {
    for (const auto& r : Records)
      if (r.Kind == AKind && r.TypeId == ATypeID) return r.Rec;
    return -1;
  }

 private:
  static String ValueOf(const TRecord& r, TFieldsList AField) {
    TrkBasicGFunctions& f = GetBGFuncs();
    if (AField == f.GetTypeidField(r.Kind)) return r.TypeId;
    if (AField == f.GetRecField(r.Kind)) return IntToStr(r.Rec);
    auto it = r.Values.find(AField);
    return it == r.Values.end() ? String() : it->second;
  }
};
