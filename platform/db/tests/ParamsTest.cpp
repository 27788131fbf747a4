/*
 * Checks how parameters take their type from a value, how they are looked up, and how a list
 * travels as a packet. PackageParams writes the list, optionally only certain kinds, and
 * UnpackParams copies values back into parameters that already exist in the target. Names link the
 * two sides, so order and count may differ.
 */
#include <gtest/gtest.h>

#include "platform/db/Params.h"

TEST(Params, ValueSetsTheDataTypeThatFollowsFromTheVariant) {
  struct Case {
    Variant value;
    TFieldType type;
  };
  const Case cases[] = {
      {Variant("x"), TFieldType::ftString},       {Variant(u"x"), TFieldType::ftWideString},
      {Variant(int32_t(1)), TFieldType::ftInteger}, {Variant(int16_t(1)), TFieldType::ftSmallint},
      {Variant(1.5), TFieldType::ftFloat},          {Variant(true), TFieldType::ftBoolean},
      {Variant::FromDate(1), TFieldType::ftDateTime}, {Variant::FromCurrencyRaw(1), TFieldType::ftCurrency},
      {Variant(int64_t(1)), TFieldType::ftLargeint},
  };
  for (const Case& c : cases) {
    TParam p;
    p.SetValue(c.value);
    EXPECT_EQ(p.DataType(), c.type) << VarTypeAsText(c.value.VType());
  }
  TParam p;
  p.SetValue(Variant("x"));
  p.SetValue(Variant::Null());  // Null keeps the type it had
  EXPECT_EQ(p.DataType(), TFieldType::ftString);
  EXPECT_TRUE(p.IsNull());
  // A null parameter reads as the empty string or zero rather than raising.
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.AsInteger(), 0);
}

TEST(Params, FindIgnoresCaseAndParamByNameRaises) {
  TParams ps;
  ps.CreateParam(TFieldType::ftString, "@BillCode", TParamType::ptInput);
  EXPECT_EQ(ps.FindParam("@billcode"), ps.Items(0));
  EXPECT_EQ(ps.FindParam("@Other"), nullptr);
  try {
    ps.ParamByName("@Other");
    // Reached only when the lookup did not raise.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Parameter '@Other' not found");
  }
  // The list holds one item, so index 1 is the first one out of range.
  EXPECT_THROW(ps.Items(1), EListError);
}

TEST(Params, PackFiltersByKindAndUnpackMatchesByName) {
  TParams ps;
  ps.CreateParam(TFieldType::ftString, "@In", TParamType::ptInput)->SetValue(Variant("a"));
  ps.CreateParam(TFieldType::ftInteger, "@Out", TParamType::ptOutput)->SetValue(Variant(int32_t(3)));
  ps.Add();  // an empty name and an unassigned value travel too

  // With no filter every kind is packed, including the parameter from Add that was given none.
  auto all = DecodeParamPacket(PackageParams(ps));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Name, "");
  EXPECT_TRUE(all[2].Value.IsEmpty());
  auto outOnly = DecodeParamPacket(PackageParams(ps, TParamTypes{TParamType::ptOutput}));
  ASSERT_EQ(outOnly.size(), 1u);
  EXPECT_EQ(outOnly[0].Name, "@Out");

  TParams dest;
  // Differs from "@Out" in case and has no type yet: the match ignores case, and the type arrives
  // with the value.
  dest.CreateParam(TFieldType::ftUnknown, "@OUT", TParamType::ptOutput);
  dest.CreateParam(TFieldType::ftString, "@Keep", TParamType::ptOutput)->SetValue(Variant("k"));
  // The packet also holds "@In" and the unnamed parameter; with no partner in dest they are
  // dropped.
  UnpackParams(PackageParams(ps), dest);
  EXPECT_EQ(dest.Items(0)->AsInteger(), 3);
  EXPECT_EQ(dest.Items(0)->DataType(), TFieldType::ftInteger);
  EXPECT_EQ(dest.Items(1)->AsString(), "k");  // not in the packet: untouched
  EXPECT_EQ(dest.Count(), 2);                 // nothing added

  UnpackParams(Variant::Null(), dest);  // nothing to unpack
  EXPECT_EQ(dest.Items(0)->AsInteger(), 3);
  // Null means there is nothing to do, but any other value that is not a packet raises, and dest
  // keeps what it had.
  EXPECT_THROW(UnpackParams(Variant("junk"), dest), EPacketError);
  EXPECT_EQ(dest.Items(0)->AsInteger(), 3);
}
