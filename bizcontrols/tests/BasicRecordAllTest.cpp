/*
 * Checks a table of field entries, each holding captions, a database name and display settings,
 * together with the configuration object that keeps renamed captions. The fixture puts a test
 * catalogue in place, fills a small table and records the events of both objects in vectors, so a
 * test makes a call and then reads back what was told. Look-ups take their range from the global
 * catalogue, while a rename goes from the table through the attached configuration to the save
 * event. A configuration takes part only after SetBasicFieldConfigClass, so tests without that
 * call cover the path that stores nothing.
 */
#include <gtest/gtest.h>

#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/tests/CatalogueFixture.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// The host's side in miniature: a table that records its set-up in the
// stored range pairs (which must never decide BeginField or EndField).
class TTestRecordAll : public TBasicRecordAll_C {
 public:
  using TBasicRecordAll_C::TBasicRecordAll_C;
  void InitFieldData() override {
    // These stored bounds differ from the flATypeid and flPUserCode that the range test expects,
    // so a look-up that used them would fail there.
    FBeginFieldAll = flNQty;
    FEndFieldAll = flNTotal;
    FStoredRanges.fill(flEnd);
    Put(flPTypeid, "商品编号", "typeid");
    Put(flPFullName, "商品全名", "FullName");
    Put(flPUserCode, "商品编码", "UserCode");
    Put(flPPYZJM, "拼音码", "");
  }
  // The raw pointer is taken before the move, because the move leaves entry empty. The table then
  // owns the entry. Pass only ids inside the table: for others SetFieldsArray frees the entry and
  // the returned pointer would dangle.
  TBasicFieldType* Put(TFieldsList field, const String& caption, const String& dbName) {
    auto entry = MakeOwned<TBasicFieldType>();
    entry->Caption = caption;
    entry->DisplayCaption = caption;
    entry->DatabaseName = dbName;
    // The width, digits, alignment and format set here are the values the rename test expects to
    // find again in the saved record.
    entry->DisplayColWidth = 120;
    entry->DataTypes->SetDigital(2);
    entry->AlignMent = TAlignment::taCenter;
    entry->DisplayFormat = TDisplayFormat::dfAccount;
    TBasicFieldType* raw = entry.get();
    SetFieldsArray(field, std::move(entry));
    return raw;
  }
};

struct CaptionChange {
  TFieldsList field;
  String caption;
};

class BasicRecordAll : public testing::Test {
 protected:
  // The catalogue member is declared first, so it is built before the table and config and
  // destroyed after them.
  BasicRecordAll() : catalogue(Create<TFixtureCatalogue>()) {
    table = MakeOwned<TTestRecordAll>(nullptr);
    table->SetName("BasicRecordAll");
    // Called here on the finished object, since a virtual call made while the base constructor
    // runs would not reach the override.
    table->InitFieldData();
    config = MakeOwned<TBasicFieldConfigClass>(nullptr);
    config->SetName("FieldConfig");
    // The events are connected at once, but config is not yet attached to the table. Until a test
    // attaches it, a rename reaches only the changes vector.
    table->SetOnChangeDisplayCaption(TChangeDisplayCapEvent(this, &BasicRecordAll::CaptionChanged));
    config->SetOnSaveFieldConfig(TSaveFieldConfigEvent(this, &BasicRecordAll::ConfigSaved));
    config->SetOnSaveVsfFieldConfig(TSaveVsfFieldConfig(this, &BasicRecordAll::VsfSaved));
  }
  void CaptionChanged(TFieldsList field, const String& caption) { changes.push_back({field, caption}); }
  // The record arrives by reference and is copied, so the vector keeps its state at the time of
  // the event.
  void ConfigSaved(TObject* sender, TFieldConfig& c) {
    EXPECT_EQ(sender, config.get());
    saved.push_back(c);
  }
  // Flattens the four arguments into one line, so that a single comparison checks them all and
  // their order.
  void VsfSaved(TObject* sender, TFieldsList field, Integer vchType, const String& caption, const String& control) {
    EXPECT_EQ(sender, config.get());
    vsf.push_back(std::to_string(int(field)) + " " + std::to_string(vchType) + " " + caption + " " + control);
  }

  ScopedCatalogue catalogue;
  TOwned<TTestRecordAll> table;
  TOwned<TBasicFieldConfigClass> config;
  std::vector<CaptionChange> changes;
  std::vector<TFieldConfig> saved;
  std::vector<String> vsf;
};

}  // namespace

// Two values are set in a row: Value follows the last one, while DefaulValue keeps the first.
// Initialed turns true only through setting a value.
TEST(BasicFieldType, TheFirstValueStaysTheDefault) {
  auto entry = MakeOwned<TBasicFieldType>();
  EXPECT_FALSE(entry->Initialed());
  entry->SetValue("a");
  entry->SetValue("b");
  EXPECT_EQ(entry->Value().AsString(), "b");
  EXPECT_EQ(entry->DefaulValue().AsString(), "a");
  EXPECT_TRUE(entry->Initialed());
}

// The kind's range is the catalogue's answer (the fixture's btAll is
// 2..22), whatever the host stored in its own range pairs.
TEST_F(BasicRecordAll, RangesComeFromTheCatalogue) {
  EXPECT_EQ(table->BeginField(btAll), flATypeid);
  EXPECT_EQ(table->EndField(btAll), flPUserCode);
  EXPECT_EQ(table->BeginField(btPtype), flPTypeid);
  EXPECT_EQ(table->EndField(btPtype), flPPYZJM);
  // flPPYZJM (23) lies beyond the fixture's btAll range.
  EXPECT_EQ(table->GetFieldsListByCaption("拼音码"), flNull);
  EXPECT_EQ(table->GetFieldsListByCaption("商品全名"), flPFullName);
}

TEST_F(BasicRecordAll, CaptionLookUpIsExactAndNameLookUpIgnoresCase) {
  // A Latin caption is needed here, because the Chinese ones have no letter case that could tell
  // an exact comparison from a loose one.
  table->Put(flPSonnum, "Name", "PName");
  EXPECT_EQ(table->GetFieldsListByCaption("Name"), flPSonnum);
  EXPECT_EQ(table->GetFieldsListByCaption("name"), flNull);
  EXPECT_EQ(table->GetFieldsListByDatabaseName("FULLNAME"), flPFullName);
  EXPECT_EQ(table->GetFieldsListByDatabaseName("usercode"), flPUserCode);
  EXPECT_EQ(table->GetFieldsListByDatabaseName("nothing"), flNull);
}

TEST_F(BasicRecordAll, SystemNamesNeedADatabaseName) {
  EXPECT_TRUE(table->isSysDBNameOrSysCaption("TYPEID"));
  EXPECT_TRUE(table->isSysDBNameOrSysCaption("商品全名"));
  // The entry of 拼音码 has no database name: its caption does not count.
  EXPECT_FALSE(table->isSysDBNameOrSysCaption("拼音码"));
  // flEnd is far outside the catalogue's btAll range of 2..22, yet the name is found, so this
  // check is not limited to that range as the caption look-up is.
  table->Put(flEnd, "末项", "LastOne");
  EXPECT_TRUE(table->isSysDBNameOrSysCaption("lastone"));
}

// A catalogue answering beyond the table must not make a look-up read
// past it: the range is cut to the table.
TEST_F(BasicRecordAll, ACatalogueRangeBeyondTheTableIsCut) {
  class TWide : public TFixtureCatalogue {
   public:
    Integer GetBeginFieldsListOrd(TBasicType) override { return -7; }
    TFieldsList GetEndFieldList(TBasicType) override { return TFieldsList(60000); }
  };
  TWide wide;
  // BGFuncs is global and wide lives on the stack, so the old pointer must be back before the test
  // returns. The checks in between are EXPECTs, which do not leave the function early and skip
  // that step.
  TrkBasicGFunctions* installed = BGFuncs;
  BGFuncs = &wide;
  table->Put(flEnd, "末项", "LastOne");
  // A hit on the last slot shows that 60000 is cut to 414 and that the range is not simply
  // rejected. The look-up also has to pass the many slots that hold no entry.
  EXPECT_EQ(table->GetFieldsListByCaption("末项"), flEnd);
  EXPECT_EQ(table->GetFieldsListByDatabaseName("none"), flNull);
  BGFuncs = installed;
}

TEST_F(BasicRecordAll, RenamingStoresTheConfigurationAndTellsTheHost) {
  table->SetBasicFieldConfigClass(config.get());
  // FieldConfig hands out the configuration's own record, so writing through the pointer prepares
  // what the rename later starts from.
  TFieldConfig* stored = config->FieldConfig(flPFullName);
  ASSERT_NE(stored, nullptr);
  stored->cLength = 40;
  stored->cValueType = TValueType::vtInteger;
  stored->cNumberType = flNQty;
  stored->cExpressVisible = true;
  stored->cBasicTypeOther = btBtype;
  stored->cUserVisible = true;
  stored->cLayout = true;

  EXPECT_TRUE(table->SaveOneFieldDisplayCaption(flPFullName, "品名"));
  EXPECT_EQ(table->FieldsArray(flPFullName)->DisplayCaption, "品名");
  ASSERT_EQ(saved.size(), 1u);
  const TFieldConfig& c = saved[0];
  EXPECT_EQ(c.cBasicOrd, Integer(btPtype));
  EXPECT_EQ(c.cOffSet, 5);
  // The record keeps both names: cCaption stays the original one, and only cDisplayCaption takes
  // the new text.
  EXPECT_EQ(c.cCaption, "商品全名");
  EXPECT_EQ(c.cDisplayCaption, "品名");
  EXPECT_EQ(c.cColWidth, 120);
  EXPECT_EQ(c.cDigital, 2);
  EXPECT_EQ(c.cAlignment, TAlignment::taCenter);
  EXPECT_EQ(c.cDisplayFormat, TDisplayFormat::dfAccount);
  // The test never sets cConfig itself; the rename does.
  EXPECT_TRUE(c.cConfig);
  // What the rename does not carry keeps its stored value.
  EXPECT_EQ(c.cLength, 40);
  EXPECT_EQ(c.cValueType, TValueType::vtInteger);
  EXPECT_EQ(c.cNumberType, flNQty);
  EXPECT_TRUE(c.cExpressVisible);
  EXPECT_EQ(c.cBasicTypeOther, btBtype);
  EXPECT_TRUE(c.cUserVisible);
  EXPECT_TRUE(c.cLayout);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].field, flPFullName);
  EXPECT_EQ(changes[0].caption, "品名");
}

TEST_F(BasicRecordAll, RenamingWithoutConfigurationStillRenamesAndTells) {
  EXPECT_TRUE(table->SaveOneFieldDisplayCaption(flPUserCode, "编码"));
  EXPECT_EQ(table->FieldsArray(flPUserCode)->DisplayCaption, "编码");
  EXPECT_TRUE(saved.empty());
  ASSERT_EQ(changes.size(), 1u);
  // Without its save event the configuration keeps the record, silently.
  auto silent = MakeOwned<TBasicFieldConfigClass>(nullptr);
  table->SetBasicFieldConfigClass(silent.get());
  EXPECT_TRUE(table->SaveOneFieldDisplayCaption(flPUserCode, "代码"));
  EXPECT_EQ(silent->FieldConfig(flPUserCode)->cDisplayCaption, "代码");
  EXPECT_TRUE(silent->FieldConfig(flPUserCode)->cConfig);
  // The second rename adds one more notice, with or without a save event on the configuration.
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(BasicRecordAll, PerBillRenamingLeavesTheEntry) {
  table->Put(flVSF1, "自定义1", "VSF1");
  EXPECT_TRUE(table->SaveOneVsfFieldDisplayCaption(flVSF1, 11, "批号", "edVsf"));
  // With no configuration attached the call still returns true and tells the host once, but there
  // is nobody to store the name for the bill type.
  EXPECT_TRUE(vsf.empty());
  EXPECT_EQ(table->FieldsArray(flVSF1)->DisplayCaption, "自定义1");
  ASSERT_EQ(changes.size(), 1u);
  table->SetBasicFieldConfigClass(config.get());
  EXPECT_TRUE(table->SaveOneVsfFieldDisplayCaption(flVSF1, 11, "批号", "edVsf"));
  ASSERT_EQ(vsf.size(), 1u);
  // 390 is the ordinal of flVSF1 and 11 the vchType passed in, followed by caption and control
  // name.
  EXPECT_EQ(vsf[0], "390 11 批号 edVsf");
  EXPECT_EQ(table->FieldsArray(flVSF1)->DisplayCaption, "自定义1");
}

// Ids outside 1..414 (flNull, one past flEnd, the top of the type) are
// refused by every per-field operation: nothing changes, nothing is told.
TEST_F(BasicRecordAll, FieldIdsOutsideTheTableAreRefused) {
  // Attached so that an id accepted by mistake would show up in saved or vsf, which are checked
  // after the loop.
  table->SetBasicFieldConfigClass(config.get());
  for (TFieldsList id : {flNull, TFieldsList(415), TFieldsList(65535)}) {
    SCOPED_TRACE(int(id));
    EXPECT_EQ(table->FieldsArray(id), nullptr);
    table->SetFieldsArray(id, MakeOwned<TBasicFieldType>());  // freed, not stored
    EXPECT_EQ(table->FieldsArray(id), nullptr);
    EXPECT_FALSE(table->SaveOneFieldDisplayCaption(id, "x"));
    EXPECT_FALSE(table->SaveOneVsfFieldDisplayCaption(id, 11, "x", "c"));
    EXPECT_EQ(config->FieldConfig(id), nullptr);
    // These calls return nothing, so the empty vectors below are the only proof that they did
    // nothing.
    config->SaveOneFieldConfig(id, TFieldConfig());
    config->SaveConfigToDataBase(id);
    config->SaveOneVsfFieldDisplayCaption(id, 11, "x", "c");
  }
  // A field inside the table without an entry has nothing to rename.
  EXPECT_FALSE(table->SaveOneFieldDisplayCaption(flPName, "x"));
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(vsf.empty());
  // Both ends of the table are fields.
  EXPECT_NE(config->FieldConfig(flBegin), nullptr);
  EXPECT_NE(config->FieldConfig(flEnd), nullptr);
}
