// The characters each default field class accepts from a user.
#include <gtest/gtest.h>

#include "platform/db/DB.h"

using enum TFieldType;

TEST(FieldChars, EachDefaultFieldClassAcceptsItsCharacters) {
  struct Case {
    TFieldType Type;
    // Both strings are walked one char at a time, so the two high bytes, one GBK character, are
    // each tested alone. An empty Refused asserts nothing about refusals for that type.
    const char* Accepted;
    const char* Refused;
  } cases[] = {
      {ftString, "aZ9.,-+ e\xD6\xD0", ""},
      {ftWideString, "a.x", ""},
      {ftInteger, "0123456789+-", ".eE,a "},
      {ftSmallint, "09+-", ".e"},
      {ftWord, "09+-", "."},
      {ftAutoInc, "5", "."},
      {ftLargeint, "7-", "."},
      {ftFloat, "09+-.eE", ",a $"},
      {ftCurrency, "09.eE-", ","},
      {ftBCD, "09.+-", "eE,"},
      {ftFMTBcd, "09.+-", "eE"},
      {ftDate, "09-/a", ""},
      {ftDateTime, "09: -", ""},
      {ftBoolean, "TtFf01", ""},
      {ftMemo, "any text", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TField::HasDefaultFieldClass(c.Type)) << int(c.Type);
    // Made with a null owner, so the TOwned is what frees the field.
    TOwned<TField> f(TField::CreateForType(nullptr, c.Type));
    // Stops here on null, because the loops below dereference the field.
    ASSERT_NE(f, nullptr);
    for (const char* p = c.Accepted; *p; ++p) EXPECT_TRUE(f->IsValidChar(*p)) << int(c.Type) << " " << *p;
    for (const char* p = c.Refused; *p; ++p) EXPECT_FALSE(f->IsValidChar(*p)) << int(c.Type) << " " << *p;
  }
  // Types without a field class.
  for (TFieldType t : {ftUnknown, ftCursor, ftADT, ftArray, ftDataSet}) {
    // The query and the factory must agree: a type reported without a class yields null, not an
    // exception.
    EXPECT_FALSE(TField::HasDefaultFieldClass(t)) << int(t);
    EXPECT_EQ(TField::CreateForType(nullptr, t), nullptr) << int(t);
  }
}
