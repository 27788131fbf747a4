/*
 * Checks which grid columns and basic-information fields a rights object reports as allowed. All
 * tests but the last start from a new TLimitData, hide entries by single caption, by list or by
 * packet, and read the answers back, where true means allowed. Hidden captions are kept per module
 * as a comma list, so the grid tests look at both the list text and the answers drawn from it. The
 * last test instead reads the shared LimitFunction object as it stands without any loading.
 */
#include <gtest/gtest.h>

#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkLimit.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "bizcontrols/tests/TableFixture.h"

namespace {

TOwned<TLimitData> FreshLimits() { return MakeOwned<TLimitData>(nullptr); }

}  // namespace

TEST(Limit, NothingLoadedAllowsEverything) {
  ScopedCatalogue cat(Create<TFixtureCatalogue>());
  auto limits = FreshLimits();
  EXPECT_TRUE(limits->GetBasicLimit(TFieldsList::flPFullName));
  EXPECT_TRUE(limits->GetGridLimit(0, "A"));
  EXPECT_TRUE(limits->GetGridLimit(199, ""));
  EXPECT_EQ(limits->ModuleTableLength(), 200);
}

// Modules beyond the table grow it to the module plus ten; negative and
// huge modules lie outside it for good: allowed, and never changed.
TEST(Limit, ModuleNumbersOutsideTheTable) {
  auto limits = FreshLimits();
  EXPECT_TRUE(limits->GetGridLimit(500, "A"));
  limits->SetGridLimit(500, "A", false);
  EXPECT_EQ(limits->ModuleTableLength(), 510);
  EXPECT_FALSE(limits->GetGridLimit(500, "A"));
  EXPECT_TRUE(limits->GetGridLimit(499, "A"));

  struct Case {
    Integer Module;
    Integer TableAfter;
    bool Hidden;
  };
  // The row that grows the table stands last because the rows share one object: the first three
  // must leave the length at 510, and only then does 65535 raise it to 65535 + 10 = 65545. 65536
  // is the first module refused.
  for (Case c : {Case{-1, 510, false}, Case{MaxInt, 510, false}, Case{65536, 510, false},
                 Case{65535, 65545, true}}) {
    limits->SetGridLimit(c.Module, "B", false);
    EXPECT_EQ(limits->ModuleTableLength(), c.TableAfter) << c.Module;
    EXPECT_EQ(limits->GetGridLimit(c.Module, "B"), !c.Hidden) << c.Module;
  }
}

TEST(Limit, HideAndAllowAgain) {
  auto limits = FreshLimits();
  limits->SetGridLimit(3, "A", false);
  limits->SetGridLimit(3, "B", false);
  limits->SetGridLimit(3, "A", false);  // already hidden: no second entry
  EXPECT_EQ(limits->GridLimit(3), "A,B");
  limits->SetGridLimit(3, "A", true);
  EXPECT_TRUE(limits->GetGridLimit(3, "A"));
  EXPECT_FALSE(limits->GetGridLimit(3, "B"));
  limits->SetGridLimit(3, "B", true);
  // Allowing the last hidden caption leaves a lone comma, not an empty text.
  EXPECT_EQ(limits->GridLimit(3), ",");
  // The sentinel hides nothing, not even a column without caption.
  EXPECT_TRUE(limits->GetGridLimit(3, "B"));
  EXPECT_TRUE(limits->GetGridLimit(3, ""));
  // Captions compare case-sensitively.
  limits->SetGridLimit(4, "Qty", false);
  EXPECT_TRUE(limits->GetGridLimit(4, "qty"));
  EXPECT_FALSE(limits->GetGridLimit(4, "Qty"));
  EXPECT_TRUE(limits->GetGridLimit(5, "Qty"));
}

TEST(Limit, EmptyItemsOfAHostListNeverMatch) {
  auto limits = FreshLimits();
  limits->SetGridLimitList(7, ",,A,");
  EXPECT_TRUE(limits->GetGridLimit(7, ""));
  EXPECT_FALSE(limits->GetGridLimit(7, "A"));
}

TEST(Limit, BasicRightsByKindAndOffset) {
  ScopedCatalogue cat(Create<TFixtureCatalogue>());
  auto limits = FreshLimits();
  const std::vector<TColumnSpec> cols{{"BasicOrd", TFieldType::ftInteger}, {"Offset", TFieldType::ftInteger},
                                      {"HasLimit", TFieldType::ftInteger}};
  Integer ptype = Integer(TBasicType::btPtype);
  // Each row gives the kind, the offset within that kind and the right, where 0 hides the field
  // and 1 allows it.
  limits->SetBasicLimit(TablePacket(cols, {{ptype, 5, 0}, {ptype, 6, 1}}));
  EXPECT_FALSE(limits->GetBasicLimit(TFieldsList::flPFullName));  // 21 - 16 = 5
  EXPECT_TRUE(limits->GetBasicLimit(TFieldsList::flPUserCode));   // offset 6, allowed
  EXPECT_TRUE(limits->GetBasicLimit(TFieldsList::flPParid));      // no row

  // A packet without the rights column restricts nothing.
  limits->SetBasicLimit(TablePacket({{"BasicOrd", TFieldType::ftInteger}, {"Offset", TFieldType::ftInteger}},
                                    {{ptype, 5}}));
  // The first packet hid this very field, so the answer also shows that a new packet replaces the
  // earlier rows instead of adding to them.
  EXPECT_TRUE(limits->GetBasicLimit(TFieldsList::flPFullName));
}

TEST(Limit, TheLibraryHoldsOneUnloadedRightsObject) {
  ASSERT_NE(LimitFunction, nullptr);
  EXPECT_EQ(LimitFunction->CellBKColor(), TColor(0xD0D0D0));
  EXPECT_TRUE(LimitFunction->LoginLimitData()->GetGridLimit(0, "A"));
}
