// The data-bound editor's lookup list and pick list in a grid, values
// chosen without typing, text still in the editor when the controller
// settles the record, the field-class character checks, the list's place
// on the screen, and the editor bound to a dataset without a grid.
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbEditer.h"
#include "platform/rtl/VariantOps.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/sys/SysLayer.h"

namespace {

constexpr Integer kLookupIdCol = 0, kLookupNameCol = 1;

// Codes 1..5 with their titles.
TOwned<TvqMemDataset> MakeLookupDataset() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("Code", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Title", TFieldType::ftString, 20);
  ds->CreateDataset();
  const char* titles[] = {"甲", "乙", "丙", "丁", "戊"};
  for (Integer i = 0; i < 5; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString(titles[i]);
    ds->Post();
  }
  ds->First();
  return ds;
}

class DbEditorLookupTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    Open(5);
    lookup = MakeLookupDataset();
    lookupSource = MakeOwned<TDataSource>(nullptr);
    lookupSource->SetDataSet(lookup.get());
    grid->SetFocus();
    Process();
  }
  void TearDown() override {
    DbGridTest::TearDown();
    lookupSource.reset();
    lookup.reset();
  }
  TgaColumn* Column(Integer ADataCol) { return grid->Columns()->GetColumn(ADataCol); }
  // The ID column shows the title of its code.
  void MakeIdALookup() {
    TgaColumn* id = Column(kLookupIdCol);
    id->SetButtonStyle(TgaColumnButtonStyle::gcbsLookupList);
    id->SetLookupSource(lookupSource.get());
    id->SetKeyFieldName("Code");
    id->SetListFieldName("Title");
  }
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
  void Key(uint32_t vk, uint32_t shift = 0) {
    PressKey(form.get(), vk, shift);
    Process();
  }
  Variant Stored(Integer ADataCol, Integer ARecNo) {
    data->First();
    data->MoveBy(ARecNo);
    return data->Fields().Fields(ADataCol)->AsVariant();
  }

  TOwned<TvqMemDataset> lookup;
  TOwned<TDataSource> lookupSource;
};

TEST_F(DbEditorLookupTest, ALookupColumnChoosesByListAndEscapeWritesNothing) {
  MakeIdALookup();
  Edit(kLookupIdCol, 1);
  EXPECT_EQ(Ed()->EditStyle(), TgaEditStyle::gesPickList);
  EXPECT_EQ(Ed()->Text(), "乙");
  ASSERT_NE(Ed()->DataList(), nullptr);
  EXPECT_EQ(Ed()->ActiveList(), Ed()->DataList());

  // Open, move two items down, Escape: the list goes, nothing is written.
  Key(VK_DOWN, kAlt);
  ASSERT_TRUE(Ed()->ListVisible());
  EXPECT_EQ(Ed()->DataList()->Count(), 5);
  EXPECT_EQ(Ed()->DataList()->ItemIndex(), 1);  // the cell's key is selected
  EXPECT_EQ(Ed()->DataList()->ClientHeight(), 5 * Ed()->DataList()->ItemHeight());
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(VarToStr(Ed()->DataList()->KeyValue()), "4");
  Key(VK_ESCAPE);
  EXPECT_FALSE(Ed()->ListVisible());
  // The list is bound only while it is open.
  EXPECT_EQ(Ed()->DataList()->ListSource(), nullptr);
  EXPECT_EQ(Ed()->Text(), "乙");
  grid->CheckBrowseMode();
  Process();
  EXPECT_EQ(VarToStr(Stored(kLookupIdCol, 1)), "2");

  // The same choice accepted with Enter is written, shown as its title.
  Edit(kLookupIdCol, 1);
  Key(VK_DOWN, kAlt);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_FALSE(Ed()->ListVisible());
  EXPECT_EQ(Ed()->Text(), "丁");
  grid->CheckBrowseMode();
  Process();
  EXPECT_EQ(VarToStr(Stored(kLookupIdCol, 1)), "4");
  EXPECT_EQ(VarToStr(Stored(kLookupIdCol, 0)), "1");
}

TEST_F(DbEditorLookupTest, ALookupItemClickedIsWritten) {
  MakeIdALookup();
  Edit(kLookupIdCol, 0);
  Key(VK_DOWN, kAlt);
  TPopupDataList* list = Ed()->DataList();
  ASSERT_TRUE(list->Visible());
  // The third item, clicked where the list shows it.
  const TPoint at = list->ClientToScreen(TPoint{5, 2 * list->ItemHeight() + 3});
  const TPoint inForm = form->ScreenToClient(at);
  ClickAt(form.get(), inForm.X, inForm.Y);
  Process();
  EXPECT_FALSE(Ed()->ListVisible());
  EXPECT_EQ(Ed()->Text(), "丙");
  grid->CheckBrowseMode();
  Process();
  EXPECT_EQ(VarToStr(Stored(kLookupIdCol, 0)), "3");
}

// A value picked from the list, with nothing typed before, puts the record
// into editing and is written.
TEST_F(DbEditorLookupTest, APickListChoiceWithoutTypingIsWritten) {
  TgaColumn* name = Column(kLookupNameCol);
  name->SetButtonStyle(TgaColumnButtonStyle::gcbsLookupList);
  for (const char* item : {"x", "y", "z"}) name->PickList()->Add(item);
  Edit(kLookupNameCol, 2);
  ASSERT_FALSE(grid->DataController()->GetIsEditing());
  Key(VK_DOWN, kAlt);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(Ed()->Text(), "y");
  EXPECT_TRUE(grid->DataController()->GetIsEditing());
  Key(VK_DOWN);  // to the next row: the record is posted
  EXPECT_EQ(VarToStr(Stored(kLookupNameCol, 2)), "y");
}

// Text typed into the editor survives a settle of the record that does
// not come through the grid (a control outside the grid asks the
// controller directly).
TEST_F(DbEditorLookupTest, TheControllerCommitsTheEditorsTextBeforeItSettles) {
  Edit(kLookupNameCol, 3);
  TypeText(form.get(), "typed");
  Process();
  ASSERT_TRUE(grid->DataController()->GetIsEditing());
  ASSERT_FALSE(data->Modified());
  grid->DataController()->CheckBrowseMode();
  Process();
  EXPECT_EQ(data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(VarToStr(Stored(kLookupNameCol, 3)), "typed");
}

TEST_F(DbEditorLookupTest, CharactersFollowTheFieldClassOfTheType) {
  Edit(kLookupNameCol);
  struct Case {
    TFieldType Type;
    char Key;
    bool Valid;
  } cases[] = {
      {TFieldType::ftString, 'x', true},   {TFieldType::ftDate, '/', true},
      {TFieldType::ftInteger, 'a', false}, {TFieldType::ftSmallint, '7', true},
      {TFieldType::ftBCD, 'e', false},     {TFieldType::ftFloat, 'E', false},  // no exponent typed
      {TFieldType::ftCurrency, '1', true}, {TFieldType::ftLargeint, ',', false},
      {TFieldType::ftCursor, 'q', true},   // no field class: anything
      {TFieldType::ftInteger, '\0', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.Key) + " type " + std::to_string(Integer(c.Type)));
    EXPECT_EQ(Ed()->IsValidChar(c.Type, c.Key), c.Valid);
  }
}

// The list opens below the editor's cell, wherever the grid sits in its
// parents.
TEST_F(DbEditorLookupTest, TheListOpensUnderTheEditorsCell) {
  auto* panel = Create<TPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(30, 40, 500, 500);
  grid->SetParent(panel);
  grid->SetBounds(25, 15, 400, kRowPitch * 21);
  Process();
  grid->SetFocus();
  MakeIdALookup();
  Edit(kLookupIdCol, 3);
  Key(VK_DOWN, kAlt);
  ASSERT_TRUE(Ed()->ListVisible());
  const TRect cell = grid->CellRect(grid->Col(), grid->Row());
  const TPoint cellTopLeft = grid->ClientToScreen(TPoint{cell.Left, cell.Top});
  EXPECT_EQ(Ed()->DataList()->Left(), cellTopLeft.X);
  EXPECT_EQ(Ed()->DataList()->Top(), cellTopLeft.Y + Ed()->Height());
}

// The editor's ellipsis button raises the column's handler; its mask is
// the column's own.
TEST_F(DbEditorLookupTest, TheEditorsEllipsisRaisesTheColumnsHandler) {
  TgaColumn* name = Column(kLookupNameCol);
  name->SetButtonStyle(TgaColumnButtonStyle::gcbsEllipsis);
  Integer clicks = 0;
  struct Sink {
    Integer* n;
    void Clicked(TObject* ASender) {
      EXPECT_NE(dynamic_cast<TgaColumn*>(ASender), nullptr);
      ++*n;
    }
  } sink{&clicks};
  name->OnEditButtonClick = TNotifyEvent(&sink, &Sink::Clicked);
  Edit(kLookupNameCol, 1);
  ASSERT_EQ(Ed()->EditStyle(), TgaEditStyle::gesEllipsis);
  const TRect button = Ed()->ButtonRect();
  ASSERT_GT(button.Width(), 0);
  const TPoint at = form->ScreenToClient(Ed()->ClientToScreen(TPoint{button.Left + 3, button.Top + 3}));
  ClickAt(form.get(), at.X, at.Y);
  Process();
  EXPECT_EQ(clicks, 1);
}

// ---- the editor without a grid -----------------------------------------------------------------

class StandaloneEditorTest : public DbEditorLookupTest {
 protected:
  void SetUp() override {
    DbEditorLookupTest::SetUp();
    editor = Create<TgaDBGridInplaceEdit>(form.get());
    editor->SetParent(form.get());
    static_cast<TControl*>(editor)->SetBounds(410, 10, 120, 21);
  }
  // Binds the editor to ID, shown through the lookup's titles.
  void Bind() {
    editor->SetUseDataList(true);
    editor->SetListSource(lookupSource.get());
    editor->SetKeyField("Code");
    editor->SetListField("Title");
    editor->SetDataSource(source.get());
    editor->SetDataField("ID");
  }
  TgaDBGridInplaceEdit* editor = nullptr;
};

TEST_F(StandaloneEditorTest, ShowsTheTitleOfTheRecordsKeyAndFollowsTheDataset) {
  Bind();
  EXPECT_FALSE(editor->HaveView());
  EXPECT_EQ(editor->MasterField(), data->FieldByName("ID"));
  EXPECT_EQ(editor->KeyDbField(), lookup->FieldByName("Code"));
  EXPECT_TRUE(editor->CanModify());
  data->First();
  data->MoveBy(2);
  Process();
  EXPECT_EQ(editor->Text(), "丙");
  EXPECT_EQ(VarToStr(editor->KeyValue()), "3");
  // The same key again still refreshes the text.
  editor->SetText("stale");
  editor->SetKeyValue(editor->KeyValue());
  EXPECT_EQ(editor->Text(), "丙");
  // A key the lookup does not hold shows nothing; a Null key finds nothing.
  editor->SetKeyValue(Variant(Integer(99)));
  EXPECT_EQ(editor->Text(), "");
  Variant none = Variant::Null();
  EXPECT_FALSE(editor->LocateKey(none));
  // A closed lookup finds nothing either.
  lookup->Close();
  Variant two(Integer(2));
  EXPECT_FALSE(editor->LocateKey(two));
}

// Typed into a free editor bound to an integer field: a letter beeps and
// goes, a digit puts the dataset into editing; on entering, the editor
// takes input only where the field can be changed; Escape resets.
TEST_F(StandaloneEditorTest, KeysFollowTheBoundFieldAndStartTheEdit) {
  editor->SetDataSource(source.get());
  editor->SetDataField("ID");
  editor->SetReadOnly(true);
  editor->SetFocus();
  Process();
  ASSERT_TRUE(editor->Focused());
  EXPECT_FALSE(editor->ReadOnly());  // the field can be changed
  editor->SelectAll();
  const Integer beeps = Integer(Sys().BeepCount());
  TypeText(form.get(), "a");
  Process();
  EXPECT_EQ(Integer(Sys().BeepCount()), beeps + 1);
  EXPECT_EQ(data->State(), TDataSetState::dsBrowse);
  TypeText(form.get(), "7");
  Process();
  EXPECT_EQ(Integer(Sys().BeepCount()), beeps + 1);
  EXPECT_EQ(data->State(), TDataSetState::dsEdit);
  EXPECT_EQ(editor->Text(), "7");
  PressKey(form.get(), VK_ESCAPE);
  Process();
  EXPECT_EQ(editor->SelLength(), Integer(editor->Text().size()));
  // Focus leaves the editor as from any control.
  grid->SetFocus();
  Process();
  EXPECT_FALSE(editor->Focused());
  data->Cancel();
  // A read-only link: entering leaves the editor read-only.
  editor->DataLink()->SetReadOnly(true);
  editor->SetFocus();
  Process();
  EXPECT_TRUE(editor->ReadOnly());
}

TEST_F(StandaloneEditorTest, AFieldThatDoesNotExistRaises) {
  editor->SetDataSource(source.get());
  EXPECT_THROW(editor->SetDataField("Nope"), EDatabaseError);
  EXPECT_EQ(editor->DataDbField(), nullptr);
  EXPECT_FALSE(editor->CanModify());
}

TEST_F(StandaloneEditorTest, AFreedSourceIsForgotten) {
  Bind();
  lookupSource.reset();
  EXPECT_EQ(editor->ListSource(), nullptr);
  EXPECT_EQ(editor->ListDbField(), nullptr);
  source->SetDataSet(nullptr);
  EXPECT_EQ(editor->DataDbField(), nullptr);
}

}  // namespace
