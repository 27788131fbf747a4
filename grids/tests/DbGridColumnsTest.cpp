// The column model and the column texts of the data-bound grid: stored or
// default values, the header tree, the caches and the field map; footers,
// computed columns, hidden content, check marks, group footers, edit masks
// and print names.
#include <cmath>

#include "griddata/uvqExpressionCalculator.h"
#include "grids/tests/DbGridTestUtil.h"

namespace {

// Tests columns at three levels: a column on its own, a collection without a grid that makes its
// columns through a factory function, and the fixture's grid bound to a small dataset. Columns
// added by a test are stored columns and replace the default ones the grid makes from the fields,
// a difference many expectations rest on. Most grid tests add columns, call Open with a number of
// rows, change properties and then read texts through GetCellText, where row -1 is the footer.
// Process stands between a change and a check where the grid has to catch up first.
TgaColumn* Col(TgaCustomDBGrid* g, Integer i) { return g->Columns()->GetColumn(i); }

// Stored columns for ID, Name, Amount and Day of the fixture's dataset.
void AddStoredColumns(TgaCustomDBGrid* g) {
  for (const char* f : {"ID", "Name", "Amount", "Day"}) g->Columns()->Add()->SetFieldName(f);
}

}  // namespace

// ---- stored or default -------------------------------------------------------------------------

TEST(DbGridColumnDefaults, AColumnWithoutGridFollowsItsOwnDefaults) {
  TOwned<TgaColumn> c(Create<TgaColumn>(nullptr));
  EXPECT_TRUE(c->Visible());
  EXPECT_EQ(c->Width(), 64);
  EXPECT_EQ(c->Alignment(), TAlignment::taLeftJustify);
  EXPECT_EQ(c->Title()->Alignment(), TAlignment::taCenter);
  EXPECT_EQ(c->ColumnOptions(), TgaColumnOptions{TgaColumnOption::gcoVisible});
  EXPECT_EQ(c->DropDownRows(), 7u);
  // Nothing has been assigned, so every answer above was worked out as a default when asked for.
  EXPECT_EQ(c->AssignedValues(), TgaColumnValues());
  EXPECT_EQ(c->HideContentStr(), "***");
  c->SetFieldName("Qty");
  // With neither a caption nor a field to ask, the title falls back on the field name.
  EXPECT_EQ(c->Title()->Caption(), "Qty");
}

TEST_F(DbGridTest, NewColumnsFollowTheGridAndTheirField) {
  AddStoredColumns(grid);
  Open(3);
  // The label changes after the dataset is open, so the caption expected below must be read from
  // the field on demand and not copied when the column was bound.
  data->FieldByName("Amount")->SetDisplayLabel("金额");
  TgaColumn* amount = Col(grid, 2);
  EXPECT_EQ(amount->Width(), grid->DefaultColWidth());
  EXPECT_EQ(amount->Alignment(), data->FieldByName("Amount")->Alignment());
  EXPECT_EQ(amount->Title()->Caption(), "金额");
  // Reading defaults must not turn them into assigned values.
  EXPECT_EQ(amount->AssignedValues(), TgaColumnValues());

  // A value equal to the default is assigned but not worth storing.
  amount->SetColor(amount->DefaultColor());
  EXPECT_TRUE(amount->AssignedValues().Contains(TgaColumnValue::cvColor));
  EXPECT_FALSE(amount->IsColorStored());
  grid->SetColor(clYellow);
  EXPECT_NE(amount->Color(), clYellow) << "an assigned colour no longer follows the grid";
  // The column's colour has not changed since it was found not worth storing; the grid's has.
  // Whether a value is stored is decided against the default of the moment.
  EXPECT_TRUE(amount->IsColorStored());

  amount->Title()->SetCaption("Sum");
  amount->SetWidth(90);
  EXPECT_TRUE(amount->Title()->IsCaptionStored());
  EXPECT_TRUE(amount->IsWidthStored());
  // Drops caption, width and colour together, after which each follows the field or the grid
  // again.
  amount->RestoreDefaults();
  EXPECT_EQ(amount->AssignedValues(), TgaColumnValues());
  EXPECT_EQ(amount->Title()->Caption(), "金额");
  EXPECT_EQ(amount->Width(), grid->DefaultColWidth());
}

TEST_F(DbGridTest, DefaultColumnsWriteCaptionAndAlignmentIntoTheirField) {
  // No columns are added first, so the grid makes its own from the fields: column 1 is the default
  // column for Name.
  Open(3);
  TgaColumn* name = Col(grid, 1);
  ASSERT_FALSE(name->IsStored());
  name->Title()->SetCaption("名称");
  name->SetAlignment(TAlignment::taRightJustify);
  EXPECT_EQ(data->FieldByName("Name")->DisplayLabel(), "名称");
  EXPECT_EQ(data->FieldByName("Name")->Alignment(), TAlignment::taRightJustify);
  // A default column passes both values on to the field and keeps nothing itself. The caption read
  // next comes back from the field's label.
  EXPECT_EQ(name->AssignedValues(), TgaColumnValues());
  EXPECT_EQ(name->Title()->Caption(), "名称");
}

TEST_F(DbGridTest, TheFirstAddedColumnReplacesTheGridsDefaultColumns) {
  // A new grid shows one default column of its own.
  Show();
  TgaDBGridColumns* cols = grid->Columns();
  ASSERT_EQ(cols->Count(), 1);
  ASSERT_FALSE(Col(grid, 0)->IsStored());
  // The count stays at 1 because the default column goes as this one comes, not because nothing
  // was added.
  TgaColumn* first = cols->Add("Amount", "Amount", 80, true);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(cols->Count(), 1);
  EXPECT_EQ(cols->GetState(), TgaDBGridColumnsState::csCustomized);
  // Only default columns give way: the second added column is placed after the first.
  EXPECT_EQ(cols->Add()->Index(), 1);
  Open(3);
  ASSERT_EQ(cols->Count(), 2);
  EXPECT_EQ(Col(grid, 0)->Field(), data->FieldByName("Amount"));

  // Default columns made from the fields give way the same way.
  cols->SetState(TgaDBGridColumnsState::csDefault);
  Process();
  // Going back to the default state drops the stored columns and makes one for each of the four
  // fields.
  ASSERT_EQ(cols->Count(), 4);
  cols->Add()->SetFieldName("Name");
  Process();
  ASSERT_EQ(cols->Count(), 1);
  EXPECT_EQ(Col(grid, 0)->Field(), data->FieldByName("Name"));
}

TEST(DbGridColumnOptions, VisibilityExpansionAndButtonStyle) {
  // No grid stands behind this collection, so the rules below are those of the columns alone.
  TgaDBGridColumns cols(nullptr, [](TCollection* c) -> TgaColumn* { return Create<TgaColumn>(c); });
  TgaColumn* parent = cols.Add();
  TgaColumn* child = cols.Add();
  // The child's own visible option stays on throughout; only its parent's state changes what
  // Visible answers.
  child->SetParentColumn(parent);

  parent->SetVisible(false);
  EXPECT_FALSE(child->Visible()) << "a visible child of an invisible parent";
  // This replaces the whole option set, so gcoVisible is not in it and gcoFixed alone must make
  // the column visible.
  parent->SetColumnOptions(TgaColumnOptions{TgaColumnOption::gcoFixed});
  EXPECT_TRUE(parent->Visible()) << "a fixed column counts as visible";

  // The option set and the setter reach the same state.
  TgaColumn* a = cols.Add();
  TgaColumn* b = cols.Add();
  a->SetExpanded(true);
  b->SetColumnOptions(b->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoExpanded});
  EXPECT_EQ(a->ColumnOptions(), b->ColumnOptions());
  // The flags of assigned values must match too, or two columns that look the same could be stored
  // differently.
  EXPECT_EQ(a->AssignedValues(), b->AssignedValues());
  a->SetExpanded(false);
  b->SetColumnOptions(b->ColumnOptions() - TgaColumnOptions{TgaColumnOption::gcoExpanded});
  EXPECT_FALSE(a->GetExpanded());
  EXPECT_EQ(a->ColumnOptions(), b->ColumnOptions());

  a->SetColumnOptions(a->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoSortable});
  // Choosing the check box style takes gcoSortable out of the options that were set just before.
  a->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  EXPECT_FALSE(a->ColumnOptions().Contains(TgaColumnOption::gcoSortable));
}

TEST_F(DbGridTest, AssignCopiesOnlyTheValuesTheSourceHasAssigned) {
  AddStoredColumns(grid);
  Open(1);
  TgaColumn* src = Col(grid, 2);
  TgaColumn* dst = Col(grid, 1);
  src->SetWidth(120);
  src->Title()->SetCaption("金额");
  src->SetColumnOptions(src->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoTotalColumn});
  // A value the source has not assigned. Assign must clear it and not leave the target with a mix
  // of both columns.
  dst->SetColor(clRed);
  dst->Assign(src);
  EXPECT_EQ(dst->FieldName(), "Amount");
  EXPECT_EQ(dst->Width(), 120);
  EXPECT_EQ(dst->Title()->Caption(), "金额");
  EXPECT_FALSE(dst->AssignedValues().Contains(TgaColumnValue::cvColor)) << "the target's own values are restored first";
  EXPECT_EQ(dst->ColumnOptions(), src->ColumnOptions());
}

// ---- the header tree ---------------------------------------------------------------------------

TEST(DbGridColumnTree, AParentThatIsTheColumnOrADescendantIsRefused) {
  TgaDBGridColumns cols(nullptr, [](TCollection* c) -> TgaColumn* { return Create<TgaColumn>(c); });
  TgaColumn* top = cols.Add();
  TgaColumn* mid = cols.Add();
  TgaColumn* leaf = cols.Add();
  mid->SetParentColumn(top);
  leaf->SetParentColumn(mid);
  // Depth counts the parents above a column: top has 0, mid 1 and leaf 2.
  EXPECT_EQ(leaf->Depth(), 2);
  for (TgaColumn* bad : {top, mid}) {
    try {
      // The first round would close a ring through two levels (top under leaf, which is under mid,
      // which is under top); the second puts mid under itself.
      bad == top ? top->SetParentColumn(leaf) : mid->SetParentColumn(mid);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "不能指定自己的子列为自己的父列！");
    }
  }
  // The refused calls must leave the tree as it was: top still a root, mid still its one child.
  EXPECT_EQ(top->ParentColumn(), nullptr);
  EXPECT_EQ(mid->ParentColumn(), top);
  EXPECT_EQ(top->GetChildColumnsCount(), 1);

  top->Title()->SetCaption("数量");
  mid->Title()->SetCaption("本期");
  leaf->Title()->SetCaption("入库");
  // Without a name of its own, a column answers the titles from the root down to itself, joined
  // with nothing between them.
  EXPECT_EQ(leaf->GetUserFieldName(), "数量本期入库");
  leaf->SetUserFieldName("入");
  EXPECT_EQ(leaf->GetUserFieldName(), "入");
}

TEST(DbGridColumnTree, MovingAParentCarriesItsChildrenInOrder) {
  TgaDBGridColumns cols(nullptr, [](TCollection* c) -> TgaColumn* { return Create<TgaColumn>(c); });
  // One letter each, so the order of the collection can be read as a single word.
  for (const char* n : {"P", "A", "B", "x", "y", "z"}) cols.Add()->SetName(n);
  TgaColumn* p = cols.GetColumn(0);
  cols.GetColumn(1)->SetParentColumn(p);
  cols.GetColumn(2)->SetParentColumn(p);
  auto names = [&] {
    String s;
    for (Integer i = 0; i < cols.Count(); ++i) s += cols.GetColumn(i)->Name();
    return s;
  };
  // P moves together with A and B. The block of three cannot start at 5 in a collection of six, so
  // it ends up last, with P at 3.
  p->SetIndex(5);
  EXPECT_EQ(names(), "xyzPAB");
  // Moving back to the left: P lands exactly at 1 with its children right behind it, and x stays
  // in front.
  p->SetIndex(1);
  EXPECT_EQ(names(), "xPAByz");
  p->SetIndex(0);
  EXPECT_EQ(names(), "PABxyz");
  // Children come back in visible order: a hidden child goes last.
  cols.GetColumn(1)->SetVisible(false);
  // Hiding A makes B the first child, although A still comes first in the collection.
  EXPECT_EQ(p->GetChildColumns(0)->Name(), "B");
}

// ---- caches ------------------------------------------------------------------------------------

TEST_F(DbGridTest, FindByFieldNameAnswersTheRowNumberColumnAndTheFirstOfTwins) {
  AddStoredColumns(grid);
  // Differs from column 1's field name only in case. The lookup ignores case, so both match and
  // the lower index has to win.
  grid->Columns()->Add()->SetFieldName("name");
  Open(3);
  for (const char* n : {"__rowNo", "__ROWNO", "__RowNo"})
    EXPECT_EQ(grid->Columns()->FindByFieldName(n), grid->RowNoColumn()) << n;
  EXPECT_EQ(grid->FindColumnByFieldName("NAME"), Col(grid, 1));
  EXPECT_EQ(grid->FindColumnByFieldName("Nothing"), nullptr);
  // The row number column has no field in the dataset to take a filter type from, and it filters
  // as text.
  EXPECT_EQ(grid->RowNoColumn()->GetFilterFieldType(), TgaFilterFieldType::fdText);
}

TEST_F(DbGridTest, FourArgumentAddShowsInCurrentCachesAtOnceAndTakesTheVisibility) {
  AddStoredColumns(grid);
  Open(3);
  TgaDBGridColumns* cols = grid->Columns();
  // Reading the count brings the caches up to date, as the next check confirms. The Add below
  // therefore meets current caches and has to keep them right without a Process in between.
  const Integer before = cols->VisibleColumnsCount();
  ASSERT_FALSE(cols->IsColumnsChanged());
  TgaColumn* shown = cols->Add("单价", "Amount", 80, true);
  EXPECT_EQ(cols->VisibleColumnsCount(), before + 1);
  // The new column is the last visible one, so it stands at the index that was the count before.
  EXPECT_EQ(cols->GetVisibleColumns(before), shown);
  EXPECT_EQ(shown->Title()->Caption(), "单价");
  EXPECT_EQ(shown->Width(), 80);
  EXPECT_EQ(cols->FindByName("单价"), shown);

  TgaColumn* hidden = cols->Add("备注", "Name", 80, false);
  EXPECT_FALSE(hidden->Visible());
  // The hidden column joins the collection but must not enter the list of visible ones.
  EXPECT_EQ(cols->VisibleColumnsCount(), before + 1);
}

TEST_F(DbGridTest, FourArgumentAddOverDefaultColumnsLeavesNoneOfThemInTheCaches) {
  // Default columns made from the fields, and caches read (current) over them.
  Open(3);
  TgaDBGridColumns* cols = grid->Columns();
  ASSERT_FALSE(Col(grid, 0)->IsStored());
  ASSERT_EQ(cols->VisibleColumnsCount(), 4);
  // Fills the name lookup with the default columns, which are about to be removed.
  ASSERT_NE(cols->FindByFieldName("ID"), nullptr);
  ASSERT_FALSE(cols->IsColumnsChanged());

  // The first stored column drops them; the caches must describe what is left.
  TgaColumn* id = cols->Add("编号", "ID", 80, true);
  ASSERT_EQ(cols->Count(), 1);
  EXPECT_EQ(cols->VisibleColumnsCount(), 1);
  EXPECT_EQ(cols->GetVisibleColumns(0), id);
  // The lookup had an answer for "ID" before; it must now give the new column and not the removed
  // one.
  EXPECT_EQ(cols->FindByFieldName("ID"), id);
  // A lookup left from before would return a pointer to a column that no longer exists.
  EXPECT_EQ(cols->FindByFieldName("Name"), nullptr);
  EXPECT_EQ(cols->FindByName("编号"), id);
  Process();
  EXPECT_EQ(grid->GetCellText(id, 1), "2");
}

// ---- field map ---------------------------------------------------------------------------------

TEST_F(DbGridTest, FieldMapGrowsByDoublingAndRefusesUnknownNamesWhenNotSparse) {
  Open(1);
  TgaGridFieldMaps maps(grid);
  std::vector<Integer> capacities{maps.Capacity()};
  // Seventeen is the first count that needs a third step: the capacity goes to 8 with the first
  // mapping, 16 with the ninth and 32 with the seventeenth.
  for (Integer i = 0; i < 17; ++i) {
    maps.AddMapping("Amount");
    if (maps.Capacity() != capacities.back()) capacities.push_back(maps.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<Integer>{0, 8, 16, 32}));
  EXPECT_EQ(maps.GetFields(16), data->FieldByName("Amount"));
  // Index 17 is one past the last mapping and answers null instead of failing.
  EXPECT_EQ(maps.GetFields(17), nullptr);

  EXPECT_THROW(maps.AddMapping("Nothing"), EDatabaseError);
  // The refused name must not leave an entry behind.
  EXPECT_EQ(maps.FieldCount(), 17);
  maps.SetSparseMap(true);
  maps.AddMapping("Nothing");
  // The index asked for above now belongs to a real entry. It answers null again, this time
  // because the map accepted a name without a field.
  EXPECT_EQ(maps.GetFields(17), nullptr);
  EXPECT_FALSE(maps.GetDefaultFields()) << "a sparse map with a hole";
}

// ---- footers -----------------------------------------------------------------------------------

TEST_F(DbGridTest, FooterTextsAndFooterExpressions) {
  AddStoredColumns(grid);
  Open(4);  // Amount 0, 1.5, 3, 4.5
  TgaColumn* amount = Col(grid, 2);
  struct Case {
    // In the last case the sum of 0, 1.5, 3 and 4.5 is 9, and half of it is 4.5. A text that does
    // not form a working expression is shown just as it was typed.
    const char* footer;
    const char* shown;
  } cases[] = {
      {"合计", "合计"},
      {"$()", "$()"},             // three characters: plain text
      {"$(1+2", "$(1+2"},         // no closing bracket
      {"$(Nothing)", "$(Nothing)"},  // names no column: the text itself
      {"$(1+2)", "3"},
      {"$(Sum(Amount)/2)", "4.5"},
  };
  for (const Case& c : cases) {
    amount->SetFooterValue(c.footer);
    // Works the expression out at once, so each case can be read without a Process in between.
    amount->UpdateFooterExpression();
    EXPECT_EQ(grid->GetCellText(amount, -1), c.shown) << c.footer;
  }
  // The text has to go first, so that the total's own value is what the footer shows below.
  amount->SetFooterValue("");
  amount->UpdateFooterExpression();
  amount->SetTotalColumn(true);
  Process();
  // Making the column a total column without naming a kind chooses the sum.
  EXPECT_EQ(amount->GetTotalKind(), TvqSummaryKind::skSum);
  EXPECT_EQ(amount->InternalGetFootValue().AsDouble(), 9.0);
  EXPECT_EQ(grid->GetCellText(amount, -1), "9");
  amount->SetTotalColumn(false);
  EXPECT_EQ(amount->GetTotalKind(), TvqSummaryKind::skNone);
  EXPECT_EQ(grid->GetCellText(amount, -1), "");
}

// ---- computed columns and hidden content --------------------------------------------------------

TEST_F(DbGridTest, AComputedColumnOverAHiddenColumnHidesItsCellsAndFooter) {
  AddStoredColumns(grid);
  TgaColumn* twice = grid->Columns()->Add();
  twice->SetValueExpression("Amount*2");
  Open(3);
  Process();
  EXPECT_EQ(grid->GetCellText(twice, 1), "3");
  EXPECT_EQ(grid->GetCellValue(twice, 2).AsDouble(), 6.0);
  // A computed column has no field to write to, so it is read-only without being told so.
  EXPECT_TRUE(twice->ReadOnly());
  EXPECT_EQ(twice->Field(), nullptr);

  Col(grid, 2)->SetColumnOptions(Col(grid, 2)->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoHideContent});
  // Hiding is passed on through the expression: the columns it reads have to be looked at again,
  // and the texts already made for the cells dropped, before "***" can appear.
  grid->Columns()->UpdateColumnExprs();
  twice->RefreshDisplayText();
  EXPECT_TRUE(twice->IsHideContent());
  EXPECT_EQ(grid->GetCellText(twice, 1), "***");
  EXPECT_EQ(grid->GetCellText(twice, -1), "") << "not a total column";
  // The footer is masked only where it would show a total; before this call it was simply empty.
  twice->SetTotalColumn(true);
  EXPECT_EQ(grid->GetCellText(twice, -1), "***");
}

TEST_F(DbGridTest, ABlankRecordShowsNoHiddenText) {
  AddStoredColumns(grid);
  Open(2);
  for (Integer i = 0; i < grid->Columns()->Count(); ++i)
    Col(grid, i)->SetColumnOptions(Col(grid, i)->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoHideContent});
  // Posted without any value being set, this record becomes the third row, with nothing in it to
  // hide.
  data->Append();
  data->Post();
  Process();
  ASSERT_EQ(grid->DataRowCount(), 3);
  EXPECT_EQ(grid->GetCellText(Col(grid, 1), 0), "***");
  // The mask must not stand in an empty row, where it would suggest content that isn't there.
  EXPECT_EQ(grid->GetCellText(Col(grid, 1), 2), "");
}

TEST_F(DbGridTest, ComputedColumnsThatReachThemselvesEndInAnOverflowError) {
  AddStoredColumns(grid);
  TgaColumn* a = grid->Columns()->Add();
  a->SetFieldName("A");
  TgaColumn* b = grid->Columns()->Add();
  b->SetFieldName("B");
  TgaColumn* self = grid->Columns()->Add();
  self->SetFieldName("S");
  // A computed column is a number to the other expressions.
  for (TgaColumn* c : {a, b, self}) c->SetExprValueType(TFieldType::ftFloat);
  // A and B read each other, while S reads itself: one ring through two columns and one through a
  // single column.
  a->SetValueExpression("B+1");
  b->SetValueExpression("A+1");
  self->SetValueExpression("S*2");
  Open(2);
  Process();
  // The expressions themselves are accepted; the ring is only met when a value is asked for.
  ASSERT_NE(a->GetValueExpr(), nullptr);
  ASSERT_NE(self->GetValueExpr(), nullptr);
  EXPECT_THROW(grid->GetCellValue(a, 0), EvqExprStackOverflow);
  EXPECT_THROW(grid->GetCellValue(self, 1), EvqExprStackOverflow);
  // The columns are marked as calculating while the error passes through them. A mark left behind
  // would make a later reading take the column for one still at work.
  EXPECT_FALSE(a->Calcing());
  EXPECT_FALSE(b->Calcing());
}

TEST_F(DbGridTest, AColumnReadingItselfWithoutAValueTypeNeitherRecursesNorCrashes) {
  AddStoredColumns(grid);
  TgaColumn* g = grid->Columns()->Add();
  g->SetFieldName("G");
  // Its type is that of its own value: asking for it comes back to the column.
  g->SetValueExpression("GetCellValue(G, CurRowIndex)");
  Open(2);
  Process();
  // Unlike the columns in the test above, this one has no value type set, and its expression must
  // still be built without an endless descent.
  ASSERT_NE(g->GetValueExpr(), nullptr);
  // The error is raised when the value is read, and it is the same one that a plain ring gives.
  EXPECT_THROW(grid->GetCellValue(g, 0), EvqExprStackOverflow);
}

// ---- cell texts ---------------------------------------------------------------------------------

TEST_F(DbGridTest, ACheckBoxColumnShowsAMarkForTrue) {
  // Replaces the fixture's dataset, so the test binds source and grid itself instead of calling
  // Open.
  data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Done", TFieldType::ftBoolean, 0);
  data->CreateDataset();
  for (bool v : {true, false}) {
    data->Append();
    data->Fields().Fields(0)->SetAsBoolean(v);
    data->Post();
  }
  TgaColumn* done = grid->Columns()->Add();
  done->SetFieldName("Done");
  done->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  source->SetDataSet(data.get());
  grid->SetDataSource(source.get());
  Show();
  // The text of the cell is the mark itself, and false gives an empty text rather than a word.
  EXPECT_EQ(grid->GetCellText(done, 0), "√");
  EXPECT_EQ(grid->GetCellText(done, 1), "");
}

TEST_F(DbGridTest, EditLimitMaskAndPrintNames) {
  AddStoredColumns(grid);
  Open(1);
  EXPECT_EQ(Col(grid, 1)->GetEditLimit(), 20);
  // The number field sets no length of its own, and the limit is then 255.
  EXPECT_EQ(Col(grid, 2)->GetEditLimit(), 255);
  EXPECT_EQ(Col(grid, 3)->GetEditMask(), "!0000-09-00");
  EXPECT_EQ(Col(grid, 1)->GetEditMask(), "");
  // A mask given to the column takes the place of the one made for the date field.
  Col(grid, 3)->SetEditMask("0000");
  EXPECT_EQ(Col(grid, 3)->GetEditMask(), "0000");

  // No field name is set, so the print name can only come from the title.
  TgaColumn* unbound = grid->Columns()->Add();
  unbound->Title()->SetCaption("说明");
  EXPECT_EQ(unbound->GetPrintFieldName(), "说明");
  EXPECT_EQ(Col(grid, 1)->GetPrintFieldName(), "Name");
  Col(grid, 1)->SetPrintFieldName("P");
  EXPECT_EQ(Col(grid, 1)->GetPrintFieldName(), "P");
  // Setting a print field name leaves the print caption alone; it still follows the title.
  EXPECT_EQ(Col(grid, 1)->GetPrintCaption(), "Name");
  EXPECT_EQ(Col(grid, 1)->GetPrintFieldSize(), 20);
}

TEST_F(DbGridTest, GroupFootersShowSubtotalAndBlankDust) {
  data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Kind", TFieldType::ftString, 10);
  data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  data->CreateDataset();
  // Group a adds up to 0.00004 and group b to 3, which gives one sum close to zero and one plain
  // one.
  for (auto [k, v] : {std::pair{"a", 0.00002}, {"a", 0.00002}, {"b", 1.0}, {"b", 2.0}}) {
    data->Append();
    data->Fields().Fields(0)->SetAsString(k);
    data->Fields().Fields(1)->SetAsFloat(v);
    data->Post();
  }
  grid->Columns()->Add()->SetFieldName("Kind");
  grid->Columns()->Add()->SetFieldName("Amount");
  source->SetDataSet(data.get());
  grid->SetDataSource(source.get());
  Show();
  TgaColumn* kind = Col(grid, 0);
  TgaColumn* amount = Col(grid, 1);
  amount->SetTotalColumn(true);
  kind->SetShowGroupFooter(true);
  TgaDbGridDataController* c = grid->DataController();
  // Group footers are rows only while their group is expanded, so the groups are kept open for the
  // scan below.
  c->SetOptions(c->Options() + TvqDataControllerOptions{TvqDataControllerOption::dcoGroupsAlwaysExpanded});
  c->ChangeGrouping(kind->DataField(), 0);
  Process();

  std::vector<Integer> footers;
  for (Integer r = 0; r < grid->DataRowCount(); ++r)
    if (grid->DataRows(r)->RowType() == TgaDataRowType::drGroupFooterRow) footers.push_back(r);
  // One footer for each group, with group a first. ASSERT, because both entries are indexed below.
  ASSERT_EQ(footers.size(), 2u);
  EXPECT_EQ(grid->GetCellText(kind, footers[0]), "小计");
  // 0.00004 counts as zero here and is left blank; with dgDisplayZero set below the cell has a
  // text again.
  EXPECT_EQ(grid->GetCellText(amount, footers[0]), "");
  EXPECT_EQ(grid->GetCellText(amount, footers[1]), "3");
  grid->SetOptions(grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgDisplayZero});
  EXPECT_NE(grid->GetCellText(amount, footers[0]), "");

  amount->SetColumnOptions(amount->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoHideContent});
  // The mask covers subtotals too: the same cell showed 3 before.
  EXPECT_EQ(grid->GetCellText(amount, footers[1]), "***");
}

// ---- column lists --------------------------------------------------------------------------------

TEST_F(DbGridTest, AColumnListSavesTheUserFieldNames) {
  AddStoredColumns(grid);
  Open(1);
  Col(grid, 1)->SetUserFieldName("名称");
  TgaColumnList titles;
  titles.Add(Col(grid, 0));
  titles.Add(Col(grid, 1));
  EXPECT_EQ(titles.Indexof(Col(grid, 1)), 1);
  // A column of the grid that was never put into this list.
  EXPECT_EQ(titles.Indexof(Col(grid, 2)), -1);
  TStringList lines;
  titles.SaveTitleToStrings(&lines);
  ASSERT_EQ(lines.Count(), 2);
  // Column 0 has no user field name, so its title's caption is saved instead.
  EXPECT_EQ(lines.Strings(0), "ID");
  EXPECT_EQ(lines.Strings(1), "名称");
  // Each line carries its column along, so a caller can get from a chosen text back to the column.
  EXPECT_EQ(lines.GetObject(1), Col(grid, 1));
}

// ---- lookup columns ----------------------------------------------------------------------------

TEST_F(DbGridTest, ALookupColumnShowsTheListTextOfItsKey) {
  auto names = MakeOwned<TvqMemDataset>(nullptr);
  names->FieldDefs().Add("Key", TFieldType::ftInteger, 0);
  names->FieldDefs().Add("Text", TFieldType::ftString, 10);
  names->CreateDataset();
  // Key 2 is left out on purpose: the dataset opened below has the IDs 1, 2 and 3, so its middle
  // row finds no text.
  for (auto [k, t] : {std::pair{1, "一"}, {3, "三"}}) {
    names->Append();
    names->Fields().Fields(0)->SetAsInteger(k);
    names->Fields().Fields(1)->SetAsString(t);
    names->Post();
  }
  auto lookupSource = MakeOwned<TDataSource>(nullptr);
  lookupSource->SetDataSet(names.get());
  TgaColumn* id = grid->Columns()->Add();
  id->SetFieldName("ID");
  id->SetKeyFieldName("Key");
  id->SetListFieldName("Text");
  id->SetLookupSource(lookupSource.get());
  ASSERT_TRUE(id->IsLookupColumn());
  EXPECT_TRUE(id->TextStoredField());
  // A lookup column sorts by what it shows, not by the keys stored in its field.
  EXPECT_TRUE(id->GetItemSortByDisplayText());
  Open(3);
  EXPECT_EQ(grid->GetCellText(id, 0), "一");
  EXPECT_EQ(grid->GetCellText(id, 1), "") << "a key the source does not have";
  EXPECT_EQ(grid->GetCellText(id, 2), "三");
  // The lookup source and its dataset are locals and go at the end of the test, before the
  // fixture's grid. The column lets go of them here so that it isn't left pointing at them.
  id->SetLookupSource(nullptr);
  EXPECT_FALSE(id->IsLookupColumn());
  grid->Columns()->Clear();
}
