/*
 * Pins down how TPlugParams keeps named values: Add matches names without regard to letter case,
 * Clear blanks the entries but keeps their slots, and GetOleParams packs the slots for
 * DecodeParamPacket to read back. Each test builds its own list.
 */
#include <gtest/gtest.h>

#include "platform/db/Packets.h"
#include "plugin/UPlugParams.h"

TEST(PlugParams, AddReplacesIgnoringCaseAndKeepsTheFirstName) {
  auto p = MakeOwned<TPlugParams>();
  p->Add("billcode", Variant("a"));
  p->Add("BillCode", Variant("b"));
  p->Add("姓名", Variant("x"));
  ASSERT_EQ(p->Count(), 2);
  EXPECT_EQ(p->Params()[0].ParamName, "billcode");
  EXPECT_EQ(p->Params()[0].ParamValue.AsString(), "b");

  // Two characters whose trail bytes differ only as "A" and "a" do.
  p->Add("癆", Variant("lao"));
  // A byte-wise case fold would take this name for the one before, overwrite "lao" and leave three
  // entries instead of four.
  p->Add("癮", Variant("yin"));
  ASSERT_EQ(p->Count(), 4);
  EXPECT_EQ(p->Params()[2].ParamValue.AsString(), "lao");
  EXPECT_EQ(p->Params()[3].ParamName, "癮");
}

TEST(PlugParams, ClearKeepsTheEntriesAndAddReusesThemInOrder) {
  auto p = MakeOwned<TPlugParams>();
  for (const char* n : {"a", "b", "c", "d", "e"}) p->Add(n, Variant(n));
  p->Clear();
  EXPECT_EQ(p->Count(), 5);
  // Clear left five blank slots, so x and y fill slots 0 and 1; slots 2 to 4 still travel in the
  // packet, nameless and Empty.
  p->Add("x", Variant(int32_t(1)));
  p->Add("y", Variant(int32_t(2)));
  ASSERT_EQ(p->Count(), 5);
  EXPECT_EQ(p->Params()[0].ParamName, "x");
  EXPECT_EQ(p->Params()[1].ParamName, "y");
  EXPECT_EQ(p->Params()[2].ParamName, "");

  auto packed = DecodeParamPacket(p->GetOleParams());
  ASSERT_EQ(packed.size(), 5u);
  EXPECT_EQ(packed[0].Name, "x");
  EXPECT_EQ(packed[1].Value.AsInteger(), 2);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(packed[i].Name, "");
    EXPECT_TRUE(packed[i].Value.IsEmpty());
  }
}

TEST(PlugParams, EmptyListPacksToNull) {
  auto p = MakeOwned<TPlugParams>();
  Variant v = p->GetOleParams();
  EXPECT_TRUE(v.IsNull());
  EXPECT_FALSE(v.IsEmpty());
}

TEST(PlugParams, SetParamsAddsInOrderAndIgnoresItsOwnArray) {
  auto p = MakeOwned<TPlugParams>();
  p->Add("A", Variant("1"));
  p->SetParams({{"a", Variant("2")}, {"B", Variant("3")}});
  ASSERT_EQ(p->Count(), 2);
  EXPECT_EQ(p->Params()[0].ParamValue.AsString(), "2");
  // Handing the list its own array must neither wipe nor double it.
  p->SetParams(p->Params());
  p->SetParams({});
  EXPECT_EQ(p->Count(), 2);
  // The count and the array move together.
  p->SetCount(4);
  EXPECT_EQ(p->Params().size(), 4u);
  EXPECT_EQ(DecodeParamPacket(p->GetOleParams()).size(), 4u);
  p->SetCount(1);
  EXPECT_EQ(p->Params().size(), 1u);
}
