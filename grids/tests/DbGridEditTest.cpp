// In-place editing of the data-bound grid: what the editor lets through
// for the field types, how the typed text is normalised before the commit
// writes it, check boxes, Esc, and the accept-key query.
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbEditer.h"
#include "platform/sys/SysLayer.h"

namespace {

using O = TgaDBGridOption;

constexpr Integer kIdCol = 0, kNameCol = 1, kAmountCol = 2, kDayCol = 3;

class DbGridEditTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    Open(5);
    grid->SetFocus();
    Process();
  }
  TgaColumn* Column(Integer ADataCol) { return grid->Columns()->GetColumn(ADataCol); }
  // Puts the focus on the cell and opens its editor (all text selected).
  void Edit(Integer ADataCol, Integer ARow = 0) {
    grid->SetSelectedRowIndex(ARow);
    grid->SetSelectedColIndex(ADataCol);
    Process();
    grid->ShowEditor();
    Process();
    ASSERT_NE(grid->GetInplaceEditor(), nullptr);
    ASSERT_TRUE(grid->GetInplaceEditor()->Visible());
  }
  TgaDBGridInplaceEdit* Ed() { return grid->GetInplaceEditor(); }
  void Type(const char* AText) {
    TypeText(form.get(), AText);
    Process();
  }
  // Types into a fresh editor and reports which keys beeped, by position.
  String Beeps(Integer ADataCol, const char* AKeys) {
    Edit(ADataCol);
    String result;
    for (const char* p = AKeys; *p; ++p) {
      const Integer before = Integer(Sys().BeepCount());
      const char key[2] = {*p, 0};
      Type(key);
      result += Integer(Sys().BeepCount()) > before ? 'x' : '.';
    }
    return result;
  }
  // Types AText over the cell and moves to the next row, which commits.
  void Commit(Integer ADataCol, const char* AText, Integer ARow = 0) {
    Edit(ADataCol, ARow);
    Type(AText);
    PressKey(form.get(), VK_DOWN);
    Process();
  }
  Variant Stored(Integer ADataCol, Integer ARow = 0) { return grid->GetCellValue(Column(ADataCol), ARow); }
};

TEST_F(DbGridEditTest, NumericKeysFollowTheFieldType) {
  struct Case {
    Integer col;
    const char* keys;
    const char* beeps;
  } cases[] = {
      {kAmountCol, "1.5.", "...x"},  // a second point
      {kAmountCol, "1e", ".x"},      // no exponent
      {kAmountCol, "-1-", "..x"},    // a sign only in front
      {kAmountCol, "1,", ".x"},      // no comma
      {kIdCol, "1.", ".x"},          // no point in an integer
      {kIdCol, "\xd6\xd0", "xx"},    // GBK bytes in a number
      {kNameCol, "a.e-", "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Beeps(c.col, c.keys), c.beeps);
    grid->CancelEdit();
    grid->CancelEdit();
  }
}

TEST_F(DbGridEditTest, APointInsideTheReplacedSelectionDoesNotCount) {
  // Row 1 shows 1.5, all selected when the editor opens.
  Edit(kAmountCol, 1);
  ASSERT_EQ(Ed()->Text(), "1.5");
  const Integer before = Integer(Sys().BeepCount());
  Type(".5");
  EXPECT_EQ(Integer(Sys().BeepCount()), before);
  EXPECT_EQ(Ed()->Text(), ".5");
}

TEST_F(DbGridEditTest, ExpressionCharactersWithCanInputExpr) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgCanInputExpr});
  EXPECT_EQ(Beeps(kAmountCol, "(2+3)*4/5,a"), ".........xx");
}

}  // namespace
