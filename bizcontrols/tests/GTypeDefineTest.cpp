#include <gtest/gtest.h>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/rtl/SysUtils.h"

// Stored ordinals come back from the host's tables: both ends of each
// enumeration convert, one past either end is a range error.
TEST(GTypeDefine, OrdinalsConvertOnlyInsideTheEnumeration) {
  EXPECT_EQ(FieldsListOf(0), TFieldsList::flNull);
  EXPECT_EQ(FieldsListOf(15), TFieldsList::flA_P);
  EXPECT_EQ(FieldsListOf(131), TFieldsList::flP_B);
  EXPECT_EQ(FieldsListOf(379), TFieldsList::flR_N);
  EXPECT_EQ(FieldsListOf(414), TFieldsList::flEnd);
  EXPECT_THROW(FieldsListOf(415), ERangeError);
  EXPECT_THROW(FieldsListOf(-1), ERangeError);
  EXPECT_EQ(BasicTypeOf(14), TBasicType::btAll);
  EXPECT_THROW(BasicTypeOf(15), ERangeError);
  EXPECT_THROW(BasicTypeOf(-1), ERangeError);
}
