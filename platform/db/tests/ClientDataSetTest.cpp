#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"

namespace {

Variant TwoRows() {
  TDataPacket p;
  p.Fields = {{"BillCode", TFieldType::ftString, 20}, {"Total", TFieldType::ftFloat, 0}, {"Qty", TFieldType::ftInteger, 0}};
  p.Records.push_back({Variant("LS-001"), Variant(12.5), Variant(int32_t(2))});
  p.Records.push_back({Variant("LS-002"), Variant::Null(), Variant::Null()});
  return EncodeDataPacket(p);
}

}  // namespace

TEST(ClientDataSet, DataOpensOnTheFirstRecordAndWalks) {
  auto ds = MakeOwned<TClientDataSet>();
  EXPECT_FALSE(ds->Active());
  ds->SetData(TwoRows());
  ASSERT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->Fields(1)->FieldName(), "Total");
  EXPECT_EQ(ds->Fields(1)->DataType(), TFieldType::ftFloat);
  EXPECT_EQ(ds->FieldByName("billcode")->AsString(), "LS-001");
  EXPECT_EQ(ds->FieldByName("Total")->AsFloat(), 12.5);
  EXPECT_EQ(ds->FieldByName("Total")->AsString(), "12.5");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 2);

  std::vector<String> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(ds->FieldByName("BillCode")->AsString());
  EXPECT_EQ(seen, (std::vector<String>{"LS-001", "LS-002"}));
  EXPECT_EQ(ds->RecNo(), 2);  // Next past the end stays on the last record
  EXPECT_TRUE(ds->FieldByName("Total")->IsNull());
  EXPECT_EQ(ds->FieldByName("Total")->AsString(), "");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 0);
  EXPECT_EQ(ds->FindField("Nope"), nullptr);
  try {
    ds->FieldByName("Nope");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Field 'Nope' not found");
  }
}

TEST(ClientDataSet, DataRoundTripsAndNullCloses) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(TwoRows());
  auto copy = MakeOwned<TClientDataSet>();
  copy->SetData(ds->Data());
  EXPECT_EQ(copy->RecordCount(), 2);
  copy->Last();
  EXPECT_EQ(copy->FieldByName("BillCode")->AsString(), "LS-002");

  ds->SetData(Variant::Null());
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(ds->Data().IsNull());
  try {
    ds->RecordCount();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
  }
  EXPECT_THROW(ds->Open(), Exception);  // no provider, no packet
}

TEST(ClientDataSet, EmptyResultIsOpenWithNoRecord) {
  TDataPacket p;
  p.Fields = {{"A", TFieldType::ftString, 1}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 0);
  EXPECT_TRUE(ds->Fields(0)->IsNull());
}

TEST(ClientDataSet, DamagedPacketLeavesTheDataSetAsItWas) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(TwoRows());
  auto bytes = TwoRows().Bytes();
  bytes.resize(bytes.size() - 3);
  EXPECT_THROW(ds->SetData(Variant::FromBytes(bytes)), EPacketError);
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-001");
}
