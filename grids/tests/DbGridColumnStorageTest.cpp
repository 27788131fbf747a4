// Columns stored on a form and read back: what a column writes (exactly
// what differs from its default), that every property comes back, that a
// value assigned equal to its default keeps following the grid after a
// reload, and that widths a stream may set are clamped.
#include <algorithm>

#include "grids/tests/DbGridTestUtil.h"

namespace {

// Takes the grid's columns through their stored form and back. DefineDbProperties hands out one
// "Columns" value with an item for each column, each item a list of named properties, and
// ReadDbProperty rebuilds the columns from such a value. Written captures that value; Reload
// captures it, empties the collection and reads it in again, so a column pointer taken before a
// reload must be fetched anew through StoredCol. The tests compare property names, values and cell
// texts from before and after, then feed in altered images to see which are clamped and which
// refused.
TgaColumn* StoredCol(TgaCustomDBGrid* g, Integer i) { return g->Columns()->GetColumn(i); }

// Keeps the order of the properties, so comparing two results also checks the order in which they
// are written.
std::vector<String> Names(const std::vector<TStreamProperty>& AProps) {
  std::vector<String> names;
  for (const TStreamProperty& p : AProps) names.push_back(p.Name);
  return names;
}

// Adding the columns and opening the dataset are separate steps, so a test can set properties
// while no data is open yet.
class DbGridColumnStorageTest : public DbGridTest {
 protected:
  // ID, Name, Amount, Day stored, then "Twice" = Amount*2.
  void AddStored() {
    for (const char* f : {"ID", "Name", "Amount", "Day"}) grid->Columns()->Add()->SetFieldName(f);
    TgaColumn* twice = grid->Columns()->Add();
    twice->SetFieldName("Twice");
    // The dataset has no field "Twice"; the column's cells come from the expression alone, so row
    // 1 with Amount 1.5 gives 3.
    twice->SetValueExpression("Amount*2");
  }
  void OpenStored() {
    AddStored();
    Open(3);  // Amount 0, 1.5, 3
  }
  // The grid's "Columns" property as written now.
  TStreamValue Written() {
    std::vector<TStreamProperty> props;
    grid->DefineDbProperties(props);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // The next line therefore has to cope with an empty list itself.
    EXPECT_EQ(props.size(), 1u);
    return props.empty() ? TStreamValue() : props[0].Value;
  }
  // Writes the columns, drops them and reads them back, as a form does.
  TStreamValue Reload() {
    // The image has to be taken before Clear; afterwards there would be no columns left to write.
    TStreamValue image = Written();
    grid->Columns()->Clear();
    Process();
    EXPECT_TRUE(grid->ReadDbProperty("Columns", image));
    Process();
    return image;
  }
};

}  // namespace

TEST_F(DbGridColumnStorageTest, AColumnWritesOnlyWhatDiffersFromItsDefaults) {
  OpenStored();
  const TStreamValue image = Written();
  // Four columns over fields and the computed one, in collection order: item 0 is ID and item 4 is
  // "Twice".
  ASSERT_EQ(image.Items.size(), 5u);
  EXPECT_EQ(Names(image.Items[0].Properties), std::vector<String>{"FieldName"});
  EXPECT_EQ(Names(image.Items[4].Properties), (std::vector<String>{"FieldName", "ValueExpression"}));

  // Values assigned equal to what they would follow anyway.
  TgaColumn* name = StoredCol(grid, 1);
  name->SetColor(grid->Color());
  name->SetWidth(grid->DefaultColWidth() + 1);
  // The width goes one pixel away and then back, so it reaches the default by a real change and
  // not by a call with the value it already had. ReadOnly below is switched on and off for the
  // same reason.
  name->SetWidth(grid->DefaultColWidth());
  name->SetAlignment(data->FieldByName("Name")->Alignment());
  name->SetFont(name->DefaultFont());
  name->SetReadOnly(true);
  name->SetReadOnly(false);
  name->Title()->SetColor(name->Title()->DefaultColor());
  name->Title()->SetAlignment(TAlignment::taCenter);
  // Without a caption of its own the title would show the field's name, so this caption equals its
  // default.
  name->Title()->SetCaption("Name");
  name->Title()->SetFont(name->Title()->DefaultFont());
  // Shows that the values really are held by the column. Without this, the short list below could
  // also mean that the setters had done nothing; with it, the writer must have compared each value
  // with its default.
  ASSERT_TRUE(name->AssignedValues().Contains(TgaColumnValue::cvColor));
  ASSERT_TRUE(name->AssignedValues().Contains(TgaColumnValue::cvFont));
  EXPECT_EQ(Names(Written().Items[1].Properties), std::vector<String>{"FieldName"});
}

TEST_F(DbGridColumnStorageTest, EveryPropertyComesBack) {
  // Only the columns are added here. The properties are set with no dataset open, and Open follows
  // once they are all in place.
  AddStored();
  TgaColumn* amount = StoredCol(grid, 2);
  TgaColumn* twice = StoredCol(grid, 4);
  amount->SetAlignment(TAlignment::taCenter);
  amount->SetButtonStyle(TgaColumnButtonStyle::gcbsEllipsis);
  amount->SetColor(clYellow);
  using enum TgaColumnOption;
  // Assigning the options replaces the whole set, so gcoVisible has to be named again or the
  // column would lose it.
  amount->SetColumnOptions(TgaColumnOptions{gcoVisible, gcoShowSortIcon, gcoCustomSort, gcoTotalColumn});
  // Told apart from a sum by the footer: over 0, 1.5 and 3 the maximum gives "3.00", a sum would
  // give "4.50".
  amount->SetTotalKind(TvqSummaryKind::skMax);
  amount->SetDisplayFormat("0.00");
  amount->SetDropDownRows(12);
  amount->SetEditMask("999;0; ");
  amount->SetExpandPrintCaptions("甲,乙");
  amount->SetExpandPrintFieldNames("A,B");
  amount->SetFilterFieldType(TgaFilterFieldType::fdText);
  TOwned<TFont> font = MakeOwned<TFont>();
  font->SetName("宋体");
  font->SetSize(11);
  font->SetStyle(TFontStyles{TFontStyle::fsBold});
  font->SetColor(clRed);
  amount->SetFont(font.get());
  amount->SetHideContentStr("--");
  amount->SetImeMode(TImeMode::imChinese);
  amount->SetImeName("中文(简体) - 微软拼音");
  amount->SetKeyFieldName("Code");
  amount->SetListFieldName("Title");
  amount->SetName("colAmount");
  TStringList picks;
  picks.Add("一");
  picks.Add("二");
  amount->SetPickList(&picks);
  amount->SetPrintFieldName("JE");
  amount->SetReadOnly(true);
  amount->SetSelectd(true);
  amount->SetSelectCheckVisible(true);
  amount->SetShowGroupFooter(true);
  amount->SetShowGroupTitle(true);
  amount->SetTag(42);
  amount->SetUserFieldName("金额合计");
  amount->SetWidth(90);
  amount->Title()->SetAlignment(TAlignment::taLeftJustify);
  amount->Title()->SetCaption("金额");
  amount->Title()->SetColor(clAqua);
  // The same font object is changed and used again for the title. The column must have taken a
  // copy: its font is still expected at size 11 below, although this object is now at 12.
  font->SetSize(12);
  font->SetStyle(TFontStyles{TFontStyle::fsItalic});
  amount->Title()->SetFont(font.get());
  twice->SetExprValueType(TFieldType::ftFloat);
  // A footer expression on a computed column, reading another column: 0 + 1.5 + 3 gives 4.5.
  twice->SetFooterValue("$(Sum(Amount))");
  // The parent is column 4 and its child column 3, so when the image is read back the child's
  // reference names a column that comes after it.
  StoredCol(grid, 3)->SetParentColumn(twice);
  Open(3);

  // Row 1 gives a cell text, row -1 the footer text. The columns are parameters and not captured,
  // because the same lambda runs again after the reload with new column objects.
  auto texts = [this](TgaColumn* a, TgaColumn* t) {
    return std::vector<String>{grid->GetCellText(a, 1), grid->GetCellText(a, -1), grid->GetCellText(t, 1),
                               grid->GetCellText(t, -1)};
  };
  const std::vector<String> shown = texts(amount, twice);
  ASSERT_EQ(shown[0], "1.50");
  ASSERT_EQ(shown[1], "3.00");
  ASSERT_EQ(shown[2], "3");
  ASSERT_EQ(shown[3], "4.5");

  // From here until they are fetched again, amount and twice point to columns that Clear has
  // removed.
  const TStreamValue image = Reload();
  // The column's own properties come in alphabetical order, then those of its title. A font is
  // written with all its parts once it differs: Font.Charset is listed although the test never
  // sets it.
  const std::vector<String> expected = {
      "Alignment", "ButtonStyle", "Color", "ColumnOptions", "DisplayFormat", "DropDownRows", "EditMask",
      "ExpandPrintCaptions", "ExpandPrintFieldNames", "FieldName", "FilterFieldType", "Font.Charset",
      "Font.Color", "Font.Name", "Font.Size", "Font.Style", "HideContentStr", "ImeMode", "ImeName",
      "KeyFieldName", "ListFieldName", "Name", "PickList.Strings", "PrintFieldName", "ReadOnly",
      "SelectCheckVisible", "Selectd", "ShowGroupFooter", "ShowGroupTitle", "Tag", "TotalKind",
      "UserFieldName", "Width", "Title.Alignment", "Title.Caption", "Title.Color", "Title.Font.Charset",
      "Title.Font.Color", "Title.Font.Name", "Title.Font.Size", "Title.Font.Style"};
  EXPECT_EQ(Names(image.Items[2].Properties), expected);
  // A computed column answers ReadOnly with true, yet no "ReadOnly" is written, since nobody
  // assigned it.
  EXPECT_EQ(Names(image.Items[4].Properties),
            (std::vector<String>{"ExprValueType", "FieldName", "FooterValue", "ValueExpression"}));

  // The columns read back write the same image, so nothing was lost on the way.
  const TStreamValue again = Written();
  // ASSERT, because the loop indexes both images by the first one's size; the name check inside
  // guards the inner loop in the same way.
  ASSERT_EQ(again.Items.size(), image.Items.size());
  for (size_t i = 0; i < image.Items.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& before = image.Items[i].Properties;
    const auto& after = again.Items[i].Properties;
    ASSERT_EQ(Names(after), Names(before));
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_EQ(after[k].Value.Kind, before[k].Value.Kind) << before[k].Name;
      EXPECT_EQ(after[k].Value.Int, before[k].Value.Int) << before[k].Name;
      EXPECT_EQ(after[k].Value.Str, before[k].Value.Str) << before[k].Name;
      // Lists are compared by length only; the text of the second pick is read from the column
      // itself further down.
      EXPECT_EQ(after[k].Value.List.size(), before[k].Value.List.size()) << before[k].Name;
    }
  }

  // And the columns behave as saved.
  amount = StoredCol(grid, 2);
  twice = StoredCol(grid, 4);
  EXPECT_EQ(amount->Font()->Name(), "宋体");
  EXPECT_EQ(amount->Font()->Size(), 11);
  EXPECT_EQ(amount->Title()->Font()->Style(), TFontStyles{TFontStyle::fsItalic});
  EXPECT_EQ(amount->GetTotalKind(), TvqSummaryKind::skMax);
  EXPECT_EQ(amount->PickList()->Count(), 2);
  EXPECT_EQ(amount->PickList()->Strings(1), "二");
  EXPECT_TRUE(amount->ReadOnly());
  EXPECT_EQ(amount->ImeMode(), TImeMode::imChinese);
  EXPECT_EQ(texts(amount, twice), shown);
  EXPECT_EQ(twice->ExprValueType(), TFieldType::ftFloat);
  // The parent link must lead to the new "Twice" object, not to the one that went with Clear.
  EXPECT_EQ(StoredCol(grid, 3)->ParentColumn(), twice);
}

TEST_F(DbGridColumnStorageTest, AColourSetToTheGridsColourKeepsFollowingTheGridAfterAReload) {
  OpenStored();
  StoredCol(grid, 1)->SetColor(grid->Color());
  StoredCol(grid, 1)->Title()->SetColor(StoredCol(grid, 1)->Title()->DefaultColor());
  StoredCol(grid, 1)->SetWidth(grid->DefaultColWidth());
  // The counterpart: a colour that does differ from the grid's is written, so it must survive the
  // change of the grid's colour below.
  StoredCol(grid, 2)->SetColor(clYellow);
  Reload();
  grid->SetColor(clAqua);
  grid->SetDefaultColWidth(70);
  // Column 1's colour and width equalled the defaults when written, so they were left out of the
  // image. The column read back has none of its own and takes the grid's new values.
  EXPECT_EQ(StoredCol(grid, 1)->Color(), clAqua);
  EXPECT_EQ(StoredCol(grid, 1)->Width(), 70);
  EXPECT_EQ(StoredCol(grid, 2)->Color(), clYellow);
  // Being assigned is not itself stored: the flag that SetColor raised is gone after the reload.
  EXPECT_FALSE(StoredCol(grid, 1)->AssignedValues().Contains(TgaColumnValue::cvColor));
  EXPECT_FALSE(StoredCol(grid, 1)->AssignedValues().Contains(TgaColumnValue::cvTitleColor));
}

TEST_F(DbGridColumnStorageTest, ValuesAStreamMayNotHoldAreRefusedOrClamped) {
  OpenStored();
  TStreamValue image = Written();
  // A width far beyond any screen is clamped to the largest a stream may set.
  image.Items[0].Properties.push_back({"Width", TStreamValue::Integer(INT32_MAX)});
  // One above the limit, to test the boundary as well as the extreme value put on column 0.
  image.Items[1].Properties.push_back({"Width", TStreamValue::Integer(MaxStreamedExtent + 1)});
  ASSERT_TRUE(grid->ReadDbProperty("Columns", image));
  Process();
  EXPECT_EQ(StoredCol(grid, 0)->Width(), MaxStreamedExtent);
  EXPECT_EQ(StoredCol(grid, 1)->Width(), MaxStreamedExtent);
  grid->Repaint();
  // Columns 0 and 1 are now both at the largest width, so column 2 starts at twice
  // MaxStreamedExtent. Painting and selecting it must cope with such offsets.
  grid->SetSelectedColIndex(2);
  EXPECT_EQ(grid->GetSelectedColIndex(), 2);

  // Values out of their kind's range leave the columns as they were.
  struct Bad {
    const char* Name;
    TStreamValue Value;
  } bad[] = {
      {"Font.Size", TStreamValue::Integer(100000)},
      {"Font.Style", TStreamValue::Integer(16)},
      {"Title.Font.Name", TStreamValue::Integer(3)},
      {"Font.Height", TStreamValue::Integer(12)},
      {"TotalKind", TStreamValue::Integer(7)},
      {"ImeMode", TStreamValue::Integer(-1)},
      {"PickList.Strings", TStreamValue::Text("x")},
      {"Tag", TStreamValue::Text("x")},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.Name);
    // A fresh, valid image each round, so that the one property added below is the only reason for
    // a refusal.
    TStreamValue broken = Written();
    // The bad value sits in the third of five items, with good ones before and after it. A reader
    // that changed the columns as it went would leave them half replaced, which the count and the
    // width below would help to show.
    broken.Items[2].Properties.push_back({b.Name, b.Value});
    EXPECT_THROW(grid->ReadDbProperty("Columns", broken), EReadError);
    EXPECT_EQ(grid->Columns()->Count(), 5);
    EXPECT_EQ(StoredCol(grid, 0)->Width(), MaxStreamedExtent);
  }
}
