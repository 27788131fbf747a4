// The filter builder over a shown data-bound grid: rows from the criteria
// and back, the button menu, the word lists, the value editor in its pop-up
// window, the layout in pixels, and the grid's CreateFilterControl. Input
// goes through the form as a user gives it; menus are answered by the
// modal driver.
#include <gtest/gtest.h>

#include "DbGridTestUtil.h"
#include "GridTestUtil.h"
#include "foundation/uvqVariant.h"
#include "grids/uvqDbGridController.h"
#include "grids/uvqFilterControl.h"
#include "grids/uvqGridFilter.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Raster.h"

namespace {

using FO = TvqFilterControlOperator;

class FilterControlTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    grid->SetBounds(0, 0, 400, 100);
    other = Create<TEdit>(form.get());
    other->SetParent(form.get());
    other->SetBounds(520, 10, 60, 21);
  }
  void TearDown() override {
    ClearRecordedMessageBoxes();
    DbGridTest::TearDown();
  }
  // Opens the grid over ARows rows and puts a builder below it.
  void OpenBuilder(Integer ARows = 5) {
    Open(ARows);
    ComPtr<IvqDbGridController> controller = CreateDbGridController(grid);
    builder = static_cast<TvqFilterControl*>(controller->CreateFilterControl(nullptr, form.get(), nullptr));
    builder->SetBounds(0, 110, 500, 300);
    Process();
  }
  TvqFilterView* View() const { return builder->FilterViewControl()->View(); }
  TvqFilterRow* Row(Integer AIndex) const { return View()->Rows(AIndex); }
  TvqFilterCondition* Condition(Integer AIndex) const { return dynamic_cast<TvqFilterCondition*>(Row(AIndex)); }
  TgaColumn* Column(const char* AFieldName) const { return grid->FindColumnByFieldName(AFieldName); }

  // The centre of an element in the form's client coordinates.
  TPoint At(TvqFilterElement* AElement) const {
    TPoint o = builder->FilterViewControl()->ClientOriginInForm();
    TRect r = AElement->BoundsRect();
    return TPoint{o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2};
  }
  void Click(TvqFilterElement* AElement) {
    TPoint p = At(AElement);
    ClickAt(form.get(), p.X, p.Y);
  }
  void Point(TvqFilterElement* AElement) {
    TPoint p = At(AElement);
    FormInput(form.get(), kaMouseMove, p.X, p.Y);
  }
  // A command of a row's button menu, chosen by the driver.
  void Menu(TvqFilterRow* ARow, const char* ACaption) {
    TModalDriver driver;
    driver.Expect("TPopupMenuWindow", {TDriverStep::Click(ACaption)});
    Click(ARow->Button());
    EXPECT_EQ(driver.Pending(), 0u);
  }
  TvqPopWindow* Popup() const { return View()->PopupWindow(); }
  // The entries of the pop-up list that is shown.
  std::vector<String> ListItems() const {
    std::vector<String> items;
    auto* list = dynamic_cast<TCustomListBox*>(Popup()->PopupControl());
    if (!list) return items;
    for (Integer i = 0; i < list->Count(); ++i) items.push_back(list->Items()->Get(i));
    return items;
  }
  // Clicks an entry of the shown pop-up list.
  void ChooseFromList(const String& AText) {
    auto* list = dynamic_cast<TCustomListBox*>(Popup()->PopupControl());
    ASSERT_NE(list, nullptr);
    const Integer i = list->Items()->IndexOf(AText);
    ASSERT_GE(i, 0) << AText;
    TRect r = list->ItemRect(i);
    TPoint s = list->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    TPoint p = form->ScreenToClient(s);
    ClickAt(form.get(), p.X, p.Y);
  }
  // Types into the open value editor, then clicks the form elsewhere (the
  // pop-up closes on deactivation and the text applies).
  void TypeValue(const char* AText) {
    ASSERT_TRUE(Popup()->Visible());
    auto* edit = dynamic_cast<TCustomEdit*>(Popup()->PopupControl());
    ASSERT_NE(edit, nullptr);
    TypeText(form.get(), AText);
    ClickAt(form.get(), 530, 20);
  }
  // A condition on a field added through the criteria.
  void AddCondition(TvqFilterCriteriaItemList* AGroup, const char* AField, TvqFilterOperatorKind AKind,
                    const Variant& AValue, const String& ADisplay) {
    TvqGridFilterCriteria* c = builder->Criteria();
    c->AddItem(AGroup, Column(AField)->DataField(), AKind, AValue, ADisplay);
  }
  // The members of the criteria root, as "name kind value|display".
  std::vector<String> CriteriaItems(TvqFilterCriteriaItemList* AGroup = nullptr) {
    if (!AGroup) AGroup = builder->Criteria()->Root();
    std::vector<String> out;
    for (Integer i = 0; i < AGroup->Count(); ++i) {
      auto* item = dynamic_cast<TvqFilterCriteriaItem*>(AGroup->Items(i));
      if (!item) {
        out.push_back("group");
        continue;
      }
      auto* field = dynamic_cast<TvqCustomDataField*>(item->ItemLink());
      auto* column = field ? dynamic_cast<TgaColumn*>(field->Item()) : nullptr;
      String value;
      const Variant& v = item->Value();
      if (v.IsArray()) {
        for (Integer k = v.ArrayLowBound(); k <= v.ArrayHighBound(); ++k)
          value += (k > v.ArrayLowBound() ? ";" : "") + VarToStr(v.ArrayGet(k));
      } else {
        value = VarToStr(v);
      }
      out.push_back((column ? column->FieldName() : String("?")) + " " + IntToStr(Integer(item->OperatorKind())) +
                    " " + value + "|" + item->DisplayValue());
    }
    return out;
  }
  String LastBox() {
    auto boxes = RecordedMessageBoxes();
    return boxes.empty() ? String() : boxes.back().Text;
  }

  TvqFilterControl* builder = nullptr;
  TEdit* other = nullptr;
};

}  // namespace

// ---- operators and LIKE patterns -------------------------------------------------------------

TEST(FilterControlOperators, TablesMapBuilderOperatorsAndKinds) {
  using K = TvqFilterOperatorKind;
  const std::pair<FO, K> map[] = {
      {FO::fcoNone, K::foEqual},          {FO::fcoEqual, K::foEqual},     {FO::fcoNotEqual, K::foNotEqual},
      {FO::fcoLess, K::foLess},           {FO::fcoNotLike, K::foNotLike}, {FO::fcoBlanks, K::foEqual},
      {FO::fcoNonBlanks, K::foNotEqual},  {FO::fcoBetween, K::foBetween}, {FO::fcoNotInList, K::foNotInList},
      {FO::fcoYesterday, K::foYesterday}, {FO::fcoNextYear, K::foNextYear}};
  for (auto [op, kind] : map) EXPECT_EQ(OperatorMap(op), kind) << int(op);
  for (int k = 0; k < vqFilterOperatorKindCount; ++k) {
    const FO op = OperatorKindMap(K(k));
    EXPECT_EQ(OperatorMap(op), K(k)) << k;
    EXPECT_NE(op, FO::fcoBlanks);
  }
  EXPECT_EQ(ExtOperatorKindMap(true), FO::fcoBlanks);
  EXPECT_EQ(ExtOperatorKindMap(false), FO::fcoNonBlanks);
  EXPECT_EQ(GetFilterControlOperatorText(FO::fcoNone), "");
  EXPECT_EQ(GetFilterControlOperatorText(FO::fcoBlanks), "为空");
  EXPECT_EQ(GetFilterControlOperatorText(FO::fcoNotInList), "不在...之中");
  EXPECT_EQ(GetFilterControlOperatorText(FO::fcoNextYear), "下一年");
}

TEST(FilterControlOperators, TypedTextBecomesASubstringPatternUnlessBracketed) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "%abc%"},        {"[a_c]", "a_c"},   {"50%", "%50\\%%"}, {"a_b\\c", "%a\\_b\\\\c%"},
      {"[]", "%[]%"},          {"[x", "%[x%"},     {"", "%%"},          {"[%]", "%"},
      // A trail byte equal to "\" (0x5C) or "_" is part of its character.
      {"\x95\x5C", "%\x95\x5C%"}, {"\x81\x5F_", "%\x81\x5F\\_%"}};
  for (auto [text, pattern] : cases) EXPECT_EQ(ConvertLikeFilterText(text), pattern) << text;
}

// ---- adding, choosing and typing through the surface ------------------------------------

TEST_F(FilterControlTest, NewConditionStartsBlankAndOffersEightOrTenOperators) {
  OpenBuilder();
  ASSERT_EQ(View()->RowCount(), 1);
  EXPECT_EQ(Row(0)->Button()->Text(), "过滤条件");
  Menu(Row(0), "添加条件(&C)");
  ASSERT_EQ(View()->RowCount(), 2);
  TvqFilterCondition* c = Condition(1);
  ASSERT_NE(c, nullptr);
  // The grid's selected column (ID, numeric) is the default.
  EXPECT_EQ(c->Column(), Column("ID"));
  EXPECT_EQ(c->ConditionLabel()->Text(), "为空");
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "");
  EXPECT_TRUE(c->Values(0)->Value().IsNull());

  Click(c->ConditionLabel());
  EXPECT_EQ(ListItems(), (std::vector<String>{"等于", "不等于", "小于", "小于等于", "大于", "大于等于", "为空", "不为空"}));
  ChooseFromList("大于");
  EXPECT_EQ(c->Operator(), FO::fcoGreater);
  // Choosing an operator with a value opens the editor over the value.
  ASSERT_TRUE(Popup()->Visible());
  EXPECT_FALSE(c->DisplayTextLabel()->Visible());
  TypeValue("10");
  EXPECT_FALSE(Popup()->Visible());
  EXPECT_TRUE(c->DisplayTextLabel()->Visible());
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "10");
  EXPECT_EQ(VarToStr(c->Values(0)->Value()), "10");

  // Another field: a text column offers the two LIKE operators as well.
  Click(c->ItemNameLabel());
  ChooseFromList(Column("Name")->GetUserFieldName());
  EXPECT_EQ(c->Column(), Column("Name"));
  EXPECT_EQ(c->Operator(), FO::fcoGreater);
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "");  // value reset
  Click(c->ConditionLabel());
  EXPECT_EQ(ListItems().size(), 10u);
  EXPECT_EQ(ListItems()[6], "相似");
  ClickAt(form.get(), 530, 20);
  EXPECT_FALSE(Popup()->Visible());
}

TEST_F(FilterControlTest, LikeValuesAreStoredAsPatternsAndShownAsTyped) {
  OpenBuilder();
  Menu(Row(0), "添加条件(&C)");
  TvqFilterCondition* c = Condition(1);
  Click(c->ItemNameLabel());
  ChooseFromList(Column("Name")->GetUserFieldName());
  Click(c->ConditionLabel());
  ChooseFromList("相似");
  // Entering LIKE from a null value resets it to "%".
  EXPECT_EQ(VarToStr(c->Values(0)->Value()), "%");
  const std::pair<const char*, const char*> cases[] = {{"abc", "%abc%"}, {"[a_c]", "a_c"}, {"50%", "%50\\%%"}};
  for (auto [typed, stored] : cases) {
    Point(c->DisplayTextLabel());  // pointing at the value opens the editor
    ASSERT_TRUE(Popup()->Visible()) << typed;
    auto* edit = dynamic_cast<TCustomEdit*>(Popup()->PopupControl());
    ASSERT_NE(edit, nullptr);
    edit->SelectAll();
    TypeValue(typed);
    EXPECT_EQ(c->DisplayTextLabel()->Text(), typed);
    EXPECT_EQ(VarToStr(c->Values(0)->Value()), stored) << typed;
  }
  builder->BuildFromRows();
  EXPECT_EQ(CriteriaItems(), std::vector<String>{"Name 6 %50\\%%|50%"});
  // The rebuilt row shows the text, not the pattern.
  EXPECT_EQ(Condition(1)->DisplayTextLabel()->Text(), "50%");
  EXPECT_EQ(Condition(1)->Operator(), FO::fcoLike);

  // Leaving LIKE keeps the text as a plain string value.
  Click(Condition(1)->ConditionLabel());
  ChooseFromList("等于");
  ClickAt(form.get(), 530, 20);
  EXPECT_EQ(VarToStr(Condition(1)->Values(0)->Value()), "50%");
}

TEST_F(FilterControlTest, NumbersShowInTheColumnFormatAndStoreTheRoundedNumber) {
  OpenBuilder();
  Menu(Row(0), "添加条件(&C)");
  TvqFilterCondition* c = Condition(1);
  Click(c->ConditionLabel());
  ChooseFromList("等于");
  TypeValue("12.50");
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "12.5");
  EXPECT_EQ(c->Values(0)->Value().AsDouble(), 12.5);
  // Text that is no number changes nothing.
  Point(c->DisplayTextLabel());
  dynamic_cast<TCustomEdit*>(Popup()->PopupControl())->SelectAll();
  TypeValue("x");
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "12.5");
  EXPECT_EQ(c->Values(0)->Value().AsDouble(), 12.5);

  // With a display format the text is formatted and the value is the number
  // the format shows (not the formatted text read back, which would be 0).
  Column("Amount")->SetDisplayFormat("#,##0.00");
  Click(c->ItemNameLabel());
  ChooseFromList(Column("Amount")->GetUserFieldName());
  Click(c->ConditionLabel());
  ChooseFromList("大于");
  TypeValue("1234.567");
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "1,234.57");
  EXPECT_DOUBLE_EQ(c->Values(0)->Value().AsDouble(), 1234.57);
  builder->BuildFromRows();
  EXPECT_EQ(CriteriaItems(), std::vector<String>{"Amount 4 1234.57|1,234.57"});
}

TEST_F(FilterControlTest, ValueTextsFollowTheColumnsFilterType) {
  OpenBuilder();
  Menu(Row(0), "添加条件(&C)");
  TvqFilterCondition* c = Condition(1);
  c->SetOperator(FO::fcoEqual);
  struct Case {
    const char* Field;
    String Typed;
    bool Changes;
    String Shown;
  };
  const String longText = String(254, 'a') + "\xB0\xA1";  // 256 bytes, a double-byte character at the end
  const Case cases[] = {{"Day", "2026-1-5", true, "2026-01-05"}, {"Day", "no date", false, "2026-01-05"},
                        {"ID", "", true, ""},                    {"ID", "7", true, "7"},
                        {"Name", longText, true, String(254, 'a')}};
  for (const Case& k : cases) {
    if (c->Column() != Column(k.Field)) c->SetColumn(Column(k.Field));
    EXPECT_EQ(c->ApplyValueText(c->Values(0), k.Typed), k.Changes) << k.Field << " " << k.Typed;
    EXPECT_EQ(c->Values(0)->ValueText(), k.Shown) << k.Field << " " << k.Typed;
  }
  // The same text again changes nothing.
  EXPECT_FALSE(c->ApplyValueText(c->Values(0), String(254, 'a')));
  c->SetColumn(Column("Day"));
  c->ApplyValueText(c->Values(0), "2026-1-5");
  EXPECT_EQ(c->Values(0)->Value().VType(), varDate);
  c->SetColumn(Column("ID"));
  c->ApplyValueText(c->Values(0), "");
  EXPECT_TRUE(c->Values(0)->Value().IsNull());
  EXPECT_THROW(c->Values(-1), Exception);
  // A condition without a column has no filter type to read a text by.
  c->SetColumn(nullptr);
  try {
    c->ApplyValueText(c->Values(0), "5");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "程序内部错误：不支持的过滤类型！");
  }
}

TEST_F(FilterControlTest, DateColumnsEditThroughADatePicker) {
  OpenBuilder();
  Menu(Row(0), "添加条件(&C)");
  TvqFilterCondition* c = Condition(1);
  c->SetColumn(Column("Day"));
  c->SetOperator(FO::fcoEqual);
  c->ApplyValueText(c->Values(0), "2026-03-04");
  View()->Render();
  Point(c->DisplayTextLabel());
  auto* editor = dynamic_cast<TvqDatetimeEditor*>(Popup()->PopupControl());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Popup()->Width(), 80 + 2);
  EXPECT_EQ(editor->GetText(), "2026-03-04");
  editor->DatetimePicker()->SetDate(editor->DatetimePicker()->Date() + 1);
  ClickAt(form.get(), 530, 20);
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "2026-03-05");
}

// ---- groups, deletion, limits -------------------------------------------------------------

TEST_F(FilterControlTest, DeletingTheLastConditionOfANestedGroupRemovesTheGroup) {
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  AddCondition(criteria->Root(), "ID", TvqFilterOperatorKind::foGreater, Variant(Integer(1)), "1");
  TvqFilterCriteriaItemList* outer = criteria->Root()->AddItemList(TvqFilterBoolOperatorKind::fboOr);
  TvqFilterCriteriaItemList* inner = outer->AddItemList(TvqFilterBoolOperatorKind::fboNotAnd);
  AddCondition(inner, "Name", TvqFilterOperatorKind::foEqual, Variant(String("N2")), "N2");
  criteria->EndUpdate();
  // root, condition, group, group, condition: levels 0 1 1 2 3
  ASSERT_EQ(View()->RowCount(), 5);
  EXPECT_EQ(Row(2)->ConditionText(), "或");
  EXPECT_EQ(Row(3)->ConditionText(), "非(与)");
  EXPECT_EQ(Row(4)->Level(), 3);

  Menu(Row(4), "删除行(&R)");
  // Both groups are left empty and go; the root stays.
  ASSERT_EQ(View()->RowCount(), 2);
  EXPECT_EQ(Condition(1)->Column(), Column("ID"));

  Menu(Row(0), "删除所有(&A)");
  ASSERT_EQ(View()->RowCount(), 1);
  EXPECT_EQ(Row(0), View()->RootGroup());
  builder->BuildFromRows();
  EXPECT_TRUE(criteria->IsEmpty());
}

TEST_F(FilterControlTest, AddGroupPlacesAGroupWithOneConditionAfterTheClickedRow) {
  OpenBuilder();
  Menu(Row(0), "添加条件(&C)");
  Condition(1)->SetColumn(Column("Name"));
  Menu(Row(1), "添加组(&G)");
  ASSERT_EQ(View()->RowCount(), 4);  // root, condition, group, condition
  ASSERT_TRUE(Row(2)->IsNode());
  EXPECT_EQ(Row(2)->ConditionText(), "与");
  EXPECT_EQ(Row(2)->DisplayText(), "<应用下列条件>");
  // The new group's condition takes the column of the row before the group.
  EXPECT_EQ(Condition(3)->Column(), Column("Name"));
  EXPECT_EQ(Condition(3)->Level(), 2);
  // A group's own button puts the new condition first in it.
  Menu(Row(2), "添加条件(&C)");
  ASSERT_EQ(View()->RowCount(), 5);
  EXPECT_EQ(Row(3)->Parent(), Row(2));
  EXPECT_EQ(Row(3)->TopLeft().Y, 25 * 3 + 5);
  // The combination word chooses another combination.
  Click(Row(2)->ConditionLabel());
  EXPECT_EQ(ListItems(), (std::vector<String>{"与", "或", "非(与)", "非(或)"}));
  ChooseFromList("非(或)");
  EXPECT_EQ(static_cast<TvqFilterGroup*>(Row(2))->BoolOperatorKind(), TvqFilterBoolOperatorKind::fboNotOr);
  builder->BuildFromRows();
  ASSERT_EQ(builder->Criteria()->Root()->Count(), 2);
  auto* group = dynamic_cast<TvqFilterCriteriaItemList*>(builder->Criteria()->Root()->Items(1));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->BoolOperatorKind(), TvqFilterBoolOperatorKind::fboNotOr);
  EXPECT_EQ(group->Count(), 2);
}

TEST_F(FilterControlTest, FiveHundredRenderedRowsRefuseNewRowsUntilOneIsDeleted) {
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  for (Integer i = 0; i < 499; ++i)
    AddCondition(criteria->Root(), "ID", TvqFilterOperatorKind::foGreater, Variant(i + 1), IntToStr(i + 1));
  criteria->EndUpdate();
  ASSERT_EQ(View()->RowCount(), 500);
  for (const char* command : {"添加条件(&C)", "添加组(&G)"}) {
    ClearRecordedMessageBoxes();
    Menu(Row(0), command);
    EXPECT_EQ(LastBox(), "条件太多了！.") << command;  // the error box ends it with a full stop
    EXPECT_EQ(View()->RowCount(), 500);
  }
  builder->DoScrollViewRow(nullptr, Row(499));
  Process();
  Menu(Row(499), "删除行(&R)");
  EXPECT_EQ(View()->RowCount(), 499);
  builder->DoScrollViewRow(nullptr, Row(0));
  Process();
  ClearRecordedMessageBoxes();
  Menu(Row(0), "添加条件(&C)");
  EXPECT_EQ(View()->RowCount(), 500);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(FilterControlTest, NoFieldToOfferRefusesNewConditions) {
  OpenBuilder();
  builder->SetDefaultColumn(nullptr);
  builder->FilterItemNames()->Clear();
  Menu(Row(0), "添加条件(&C)");
  EXPECT_EQ(LastBox(), "找不到过滤项.");
  EXPECT_EQ(View()->RowCount(), 1);
  // A handler given something that is no element.
  TOwned<TObject> stranger = MakeOwned<TObject>();
  try {
    View()->Actions()->ButtonClick(stranger.get());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "不支持的类型");
  }
}

// ---- rows from the criteria -----------------------------------------------------------------

TEST_F(FilterControlTest, LoadedConditionsKeepTheirOperatorsAndRangeValues) {
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  AddCondition(criteria->Root(), "Amount", TvqFilterOperatorKind::foBetween,
               Variant::ArrayOf({Variant(1.5), Variant(6.0)}), "1.5;6");
  AddCondition(criteria->Root(), "ID", TvqFilterOperatorKind::foEqual, Variant(Integer(0)), "0");
  AddCondition(criteria->Root(), "Name", TvqFilterOperatorKind::foNotEqual, Variant(String()), "");
  AddCondition(criteria->Root(), "Name", TvqFilterOperatorKind::foLike, Variant(String("%ab%")), "%ab%");
  AddCondition(criteria->Root(), "Name", TvqFilterOperatorKind::foInList,
               Variant::ArrayOf({Variant(String("N1")), Variant(String("N3"))}), "N1;N3");
  criteria->EndUpdate();
  ASSERT_EQ(View()->RowCount(), 6);
  EXPECT_EQ(Condition(1)->ConditionLabel()->Text(), "在...之间");
  // Shown as the operator prepares it, edited as stored.
  EXPECT_EQ(Condition(1)->DisplayTextLabel()->Text(), "1.5 与 6");
  EXPECT_EQ(Condition(1)->EditText(), "1.5;6");
  // A soft null under equal and not equal reads as blanks and non-blanks.
  EXPECT_EQ(Condition(2)->Operator(), FO::fcoBlanks);
  EXPECT_EQ(Condition(3)->Operator(), FO::fcoNonBlanks);
  EXPECT_EQ(Condition(4)->DisplayTextLabel()->Text(), "ab");
  EXPECT_EQ(Condition(5)->Operator(), FO::fcoInList);

  const std::vector<String> before = CriteriaItems();
  builder->BuildFromRows();
  const std::vector<String> after = CriteriaItems();
  // Unchanged rows write back what was read (the soft nulls as null tests).
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[0], "Amount 8 1.5;6|1.5;6");
  // A LIKE condition keeps its pattern; its text is what the row shows.
  EXPECT_EQ(before[3], "Name 6 %ab%|%ab%");
  EXPECT_EQ(after[3], "Name 6 %ab%|ab");
  EXPECT_EQ(after[4], "Name 10 N1;N3|N1;N3");
  EXPECT_TRUE(dynamic_cast<TvqFilterCriteriaItem*>(criteria->Root()->Items(0))->Value().IsArray());
  // Names derived from a condition are not stored: they follow the row.
  EXPECT_EQ(criteria->Root()->Items(1)->StoredName(), "");
  EXPECT_EQ(criteria->Root()->Items(1)->StoredDescription(), "");

  // An edited between takes its two values from the text, smaller first.
  TvqFilterCondition* between = Condition(1);
  EXPECT_FALSE(between->ApplyValueText(between->Values(0), "3"));  // a between needs two
  EXPECT_TRUE(between->ApplyValueText(between->Values(0), "9;2"));
  View()->Render();
  EXPECT_EQ(between->DisplayTextLabel()->Text(), "9;2");
  builder->BuildFromRows();
  EXPECT_EQ(CriteriaItems()[0], "Amount 8 2;9|2;9");
}

TEST_F(FilterControlTest, GroupOptionsHideChildrenTheCombinationAndTheMenu) {
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  TvqFilterCriteriaItemList* closed = criteria->Root()->AddItemList(TvqFilterBoolOperatorKind::fboOr);
  closed->SetOptions({TvqFilterItemOption::fioCanDelete});
  closed->SetName("固定条件");
  AddCondition(closed, "ID", TvqFilterOperatorKind::foGreater, Variant(Integer(2)), "2");
  criteria->EndUpdate();
  ASSERT_EQ(View()->RowCount(), 2);  // the closed group's condition is not rendered
  TvqFilterRow* group = Row(1);
  EXPECT_FALSE(group->ConditionLabel()->Visible());
  EXPECT_EQ(group->DisplayTextLabel()->Text(), "固定条件");
  EXPECT_EQ(group->HitAreaCount(), 1);  // the button only
  // The menu offers only what the options allow.
  std::vector<String> shown;
  {
    TModalDriver driver;
    driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) {
                                         for (Integer i = 0; i < w->ControlCount(); ++i)
                                           shown.push_back(w->Controls(i)->Caption());
                                       }),
                                       TDriverStep::Key(VK_ESCAPE)});
    Click(group->Button());
  }
  EXPECT_EQ(shown, std::vector<String>{"删除行(&R)"});
  // Written back whole, the hidden condition included.
  builder->BuildFromRows();
  auto* back = dynamic_cast<TvqFilterCriteriaItemList*>(criteria->Root()->Items(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Count(), 1);
  EXPECT_EQ(back->Options(), TvqFilterItemOptions{TvqFilterItemOption::fioCanDelete});
  EXPECT_EQ(back->StoredName(), "固定条件");
}

TEST_F(FilterControlTest, EqualToEmptyOrZeroBecomesBlanksAfterConfirming) {
  OpenBuilder();
  builder->Criteria()->SetOptions({});  // without the soft-null option
  Menu(Row(0), "添加条件(&C)");
  Menu(Row(1), "添加条件(&C)");
  Condition(1)->SetOperator(FO::fcoEqual);
  Condition(1)->ApplyValueText(Condition(1)->Values(0), "0");
  Condition(2)->SetColumn(Column("Name"));
  Condition(2)->SetOperator(FO::fcoEqual);
  builder->BuildFromRows();
  ASSERT_EQ(View()->RowCount(), 3);
  EXPECT_EQ(Condition(1)->Operator(), FO::fcoBlanks);
  EXPECT_EQ(Condition(2)->Operator(), FO::fcoBlanks);
}

// ---- the grid's builder -------------------------------------------------------------------

TEST_F(FilterControlTest, GridBuilderOffersTheFilterColumnsAndReadsAStream) {
  Open(5);
  grid->SetSelectedColIndex(Column("Name")->Index());
  // Criteria data of one condition, written by another builder.
  ComPtr<IvqDbGridController> controller = CreateDbGridController(grid);
  auto* first = static_cast<TvqFilterControl*>(controller->CreateFilterControl(nullptr, form.get(), nullptr));
  EXPECT_EQ(first->Owner(), grid);
  EXPECT_EQ(first->Parent(), form.get());
  EXPECT_EQ(first->DefaultColumn(), Column("Name"));
  ASSERT_EQ(first->FilterItemNames()->Count(), 4);
  EXPECT_EQ(first->FilterItemNames()->GetObject(2), Column("Amount"));
  first->Criteria()->AddItem(first->Criteria()->Root(), Column("Name")->DataField(), TvqFilterOperatorKind::foEqual,
                             Variant(String("N2")), "N2");
  auto data = MakeOwned<TMemoryStream>();
  first->Criteria()->WriteData(*data);
  data->SetPosition(0);

  auto* second = static_cast<TvqFilterControl*>(
      controller->CreateFilterControl(OwnedStreamAdapter(data.release()), form.get(), form.get()));
  EXPECT_EQ(second->Owner(), nullptr);  // its parent frees it
  ASSERT_EQ(second->FilterViewControl()->View()->RowCount(), 2);
  auto* c = dynamic_cast<TvqFilterCondition*>(second->FilterViewControl()->View()->Rows(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Column(), Column("Name"));
  EXPECT_EQ(c->DisplayTextLabel()->Text(), "N2");

  // Bytes that are no criteria data: the error passes, no builder is left.
  const Integer controls = form->ControlCount();
  auto garbage = MakeOwned<TMemoryStream>();
  const char bytes[] = "\xFF\xFF\xFF\xFF\x09garbage";
  garbage->WriteBuffer(bytes, sizeof bytes);
  garbage->SetPosition(0);
  EXPECT_THROW(controller->CreateFilterControl(OwnedStreamAdapter(garbage.release()), form.get(), form.get()),
               Exception);
  EXPECT_EQ(form->ControlCount(), controls);
  // Loading into a builder that shows conditions keeps them on a bad stream.
  TMemoryStream bad;
  bad.WriteBuffer(bytes, sizeof bytes);
  bad.SetPosition(0);
  EXPECT_THROW(second->LoadFromStream(bad), Exception);
  EXPECT_EQ(second->FilterViewControl()->View()->RowCount(), 2);
  EXPECT_EQ(second->Criteria()->Root()->Count(), 1);
}

// ---- layout in pixels -----------------------------------------------------------------------

TEST_F(FilterControlTest, RowsSitTwentyPixelsPerLevelAndTwentyFivePerRowInThePicture) {
  SetRasterPainting(true);
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  AddCondition(criteria->Root(), "ID", TvqFilterOperatorKind::foGreater, Variant(Integer(1)), "1");
  TvqFilterCriteriaItemList* group = criteria->Root()->AddItemList(TvqFilterBoolOperatorKind::fboOr);
  AddCondition(group, "Name", TvqFilterOperatorKind::foEqual, Variant(String("N2")), "N2");
  AddCondition(group, "Name", TvqFilterOperatorKind::foEqual, Variant(String("N3")), "N3");
  criteria->EndUpdate();
  Process();
  ASSERT_EQ(View()->RowCount(), 5);
  TRasterImage img = CaptureForm(form.get(), true);
  const TPoint o = builder->FilterViewControl()->ClientOriginInForm();
  const Integer levels[] = {0, 1, 1, 2, 2};
  const TColor face = ColorToRGB(clBtnFace), window = ColorToRGB(clWindow);
  for (Integer i = 0; i < 5; ++i) {
    const Integer left = 20 * levels[i] + 5, top = 25 * i + 5;
    TvqFilterButton* b = Row(i)->Button();
    EXPECT_EQ(b->Left(), left) << i;
    // The button's face is inside, the surface's background just left of it.
    const Integer y = o.Y + b->Top() + b->Height() / 2;
    EXPECT_EQ(img.Pixel(o.X + left + 2, o.Y + b->Top() + 2), face) << i;
    EXPECT_EQ(img.Pixel(o.X + left - 2, o.Y + b->Top() + 2), window) << i;
    EXPECT_NE(img.Pixel(o.X + left + b->Width() - 1, y), window) << i;  // its shadowed edge
    EXPECT_GE(b->Top(), top);
    EXPECT_LE(b->Top() + b->Height(), top + 25);
  }
  // Tree lines: half an indent left of each child, at the child's mid-height.
  const TColor black = ColorToRGB(clBlack);
  for (Integer i : {3, 4}) {
    const Integer x = o.X + 20 * 2 + 5 - 10, y = o.Y + 25 * i + 5 + 12;
    EXPECT_EQ(img.Pixel(x + 1, y), black) << i;
    EXPECT_EQ(img.Pixel(x + 9, y), black) << i;
    EXPECT_NE(img.Pixel(x - 1, y), black) << i;
  }
  EXPECT_EQ(img.Pixel(o.X + 35, o.Y + 25 * 3 + 5 + 2), black);  // the vertical line
  EXPECT_EQ(builder->FilterViewControl()->Height(), 5 * 25 + 20);
  SetRasterPainting(false);
}

// ---- scrolling --------------------------------------------------------------------------------

TEST_F(FilterControlTest, NewRowsAreScrolledIntoView) {
  OpenBuilder();
  TvqGridFilterCriteria* criteria = builder->Criteria();
  criteria->BeginUpdate();
  for (Integer i = 0; i < 30; ++i)
    AddCondition(criteria->Root(), "ID", TvqFilterOperatorKind::foGreater, Variant(i), IntToStr(i));
  criteria->EndUpdate();
  Process();
  ASSERT_TRUE(builder->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(builder->VertScrollBar()->Position(), 0);
  // The last row is below the view; its menu's new row scrolls in.
  builder->VertScrollBar()->SetPosition(builder->VertScrollBar()->MaxPosition());
  Process();
  Menu(Row(30), "添加条件(&C)");
  TvqFilterRow* added = Row(31);
  const Integer bottom = added->TopLeft().Y + 25 + builder->FilterViewControl()->Top();
  EXPECT_LE(bottom, builder->ClientHeight());
  // Page Up on the focused surface scrolls a page back.
  const Integer before = builder->VertScrollBar()->Position();
  builder->FilterViewControl()->SetFocus();
  PressKey(form.get(), VK_PRIOR);
  EXPECT_EQ(builder->VertScrollBar()->Position(), std::max(0, before - builder->ClientHeight()));
  // The wheel moves five pixels a notch.
  builder->VertScrollBar()->SetPosition(50);
  const TPoint p = At(Row(3)->Button());
  FormInput(form.get(), kaWheel, p.X, p.Y, 0, -2 * WHEEL_DELTA);
  EXPECT_EQ(builder->VertScrollBar()->Position(), 60);
  FormInput(form.get(), kaWheel, p.X, p.Y, 0, WHEEL_DELTA);
  EXPECT_EQ(builder->VertScrollBar()->Position(), 55);
}

// ---- the value editor and the form's default button ------------------------------------

namespace {
struct TConfirm {
  TvqFilterControl* Builder = nullptr;
  Integer Clicks = 0;
  void Click(TObject*) {
    ++Clicks;
    Builder->BuildFromRows();
  }
};
}  // namespace

TEST_F(FilterControlTest, EnterInTheValueEditorReachesTheDefaultButtonWhichConfirmsTheTypedValue) {
  OpenBuilder();
  auto* ok = Create<TButton>(form.get());
  ok->SetParent(form.get());
  ok->SetBounds(520, 450, 60, 25);
  ok->SetDefault(true);
  TConfirm confirm;
  confirm.Builder = builder;
  ok->OnClick = TNotifyEvent(&confirm, &TConfirm::Click);
  Menu(Row(0), "添加条件(&C)");
  Click(Condition(1)->ConditionLabel());
  ChooseFromList("大于");
  ASSERT_TRUE(Popup()->Visible());
  TypeText(form.get(), "10");
  PressKey(form.get(), VK_RETURN);
  EXPECT_EQ(confirm.Clicks, 1);
  EXPECT_FALSE(Popup()->Visible());
  EXPECT_EQ(CriteriaItems(), std::vector<String>{"ID 4 10|10"});
  // The rows were rebuilt from the confirmed criteria.
  ASSERT_EQ(View()->RowCount(), 2);
  EXPECT_EQ(Condition(1)->DisplayTextLabel()->Text(), "10");
  EXPECT_TRUE(Condition(1)->DisplayTextLabel()->Visible());
}
