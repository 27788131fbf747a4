// Business-data columns through the handler seam: hidden by the handler's
// rights or the form's limit, filled for a row, emptied when a master-data
// edit of the form changes; without a handler they are plain columns.
#include "bizgrid/tests/BandGridFixture.h"

#include "foundation/rkbasicfun.h"
#include "platform/ui/StdCtrls.h"

using enum TFieldsList;

namespace {

class TFakeAssistHandler : public TGridAssistHandler {
 public:
  static inline TWinControl* Watched = nullptr;
  std::vector<String> GridValues;
  Integer GetIDByCaption(const String& AFieldName) override { return AFieldName == "ybA" ? 1 : 2; }
  bool CanShow(Integer AID) override { return AID == 1; }
  void SetGridValues(const String& AAllTypeId) override { GridValues.push_back(AAllTypeId); }
  void SetSysParamList(TStrings*) override {}
  Variant GetValue(const String& ACaption) override { return Variant("值:" + ACaption); }
  std::vector<String> ColumnsOfControl(TWinControl* AControl) override {
    return AControl == Watched ? std::vector<String>{"ybA"} : std::vector<String>{};
  }
};

TGridAssistHandler* MakeFake(TRkBandGrid*, TCustomForm*, TStrings*, TrkAssitDataHelper*, TBasicRecordAll_C*) {
  return new TFakeAssistHandler;
}

}  // namespace

class AssistColumnTest : public BandGridTest {
 protected:
  void Declare() {
    grid->AddField(flPTypeid, "", "", 0, true);
    grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
    grid->AddField(flAssist, "ybA", "ybA", 60, true, "医保A");
    grid->AddField(flAssist, "ybB", "ybB", 60, true, "医保B");
    grid->InitGridData();
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
    ds->FieldDefs().Add("Spmc", TFieldType::ftString, 20);
    ds->FieldDefs().Add("ybA", TFieldType::ftString, 20);
    ds->FieldDefs().Add("ybB", TFieldType::ftString, 20);
    ds->CreateDataSet();
    ds->AppendRecord({Variant("0000100001"), Variant("a"), Variant("x"), Variant("y")});
    ds->AppendRecord({Variant("0000100002"), Variant("b"), Variant("x"), Variant("y")});
    data = std::move(ds);
    grid->SetDataSet(data.get());
    form->Show();
    Process();
  }
  void SetUp() override {
    BandGridTest::SetUp();
    FMaker = CreateGridAssistHandler;
    CreateGridAssistHandler = nullptr;
  }
  void TearDown() override {
    CreateGridAssistHandler = FMaker;
    BandGridTest::TearDown();
  }
  TCreateGridAssistHandler FMaker = nullptr;
};

TEST_F(AssistColumnTest, WithoutAHandlerTheColumnsArePlain) {
  Declare();
  EXPECT_EQ(grid->AssistHandler(), nullptr);
  EXPECT_EQ(Column("ybB")->ButtonStyle(), TgaColumnButtonStyle::gcbsNone);
  EXPECT_FALSE(Column("ybB")->ColumnOptions().Contains(TgaColumnOption::gcoHideContent));
}

TEST_F(AssistColumnTest, RightsHideWithStarsTheFormMayHideTooAndValuesComePerRow) {
  CreateGridAssistHandler = &MakeFake;
  struct Sink {
    std::vector<Integer> asked;
    void Limit(TObject*, Integer id, bool& show, String& text) {
      asked.push_back(id);
      if (id == 1 && hideA) {
        show = false;
        text = "无权";
      }
    }
    bool hideA = false;
  } sink;
  grid->OnGetBusinessLimit = TGetBusinessLimitEvent(&sink, &Sink::Limit);
  Declare();
  auto* handler = static_cast<TFakeAssistHandler*>(grid->AssistHandler());
  ASSERT_NE(handler, nullptr);
  struct Case {
    const char* name;
    bool hidden;
    const char* text;
  };
  for (const Case& c : {Case{"ybA", false, ""}, Case{"ybB", true, "***"}}) {
    SCOPED_TRACE(c.name);
    auto* column = static_cast<TvqCustomStdColumn*>(Column(c.name));
    EXPECT_EQ(column->ButtonStyle(), TgaColumnButtonStyle::gcbsEllipsis);
    EXPECT_TRUE(column->ReadOnly());
    EXPECT_EQ(column->ColumnOptions().Contains(TgaColumnOption::gcoHideContent), c.hidden);
    EXPECT_EQ(column->HideContentStr(), c.text);
  }
  // Only a column the handler lets show is asked of the form.
  EXPECT_EQ(sink.asked, std::vector<Integer>{1});
  sink.hideA = true;
  grid->SetAssistCol(static_cast<TvqCustomStdColumn*>(Column("ybA")));
  EXPECT_EQ(static_cast<TvqCustomStdColumn*>(Column("ybA"))->HideContentStr(), "无权");
  // The button fills the selected column of the current row.
  grid->SetSelectedRowIndex(1);
  grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("ybA")));
  grid->AssistColumnClick(Column("ybA"));
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("ybA"), 1)), "值:医保A");
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("ybA"), 0)), "x");
  ASSERT_EQ(handler->GridValues.size(), 1u);
  EXPECT_EQ(handler->GridValues[0], grid->GetAllTypeID(1));
  // A master-data edit of the form that changes empties its columns.
  TEdit* other = Create<TEdit>(form.get());
  other->SetParent(form.get());
  TEdit* watched = Create<TEdit>(form.get());
  watched->SetParent(form.get());
  TFakeAssistHandler::Watched = watched;
  grid->Perform(MATCH_CHANGED_MSG, intptr_t(other->Handle()), 0);
  EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("ybA"), 0)), "x");
  grid->Perform(MATCH_CHANGED_MSG, intptr_t(watched->Handle()), 0);
  for (Integer r : {0, 1}) {
    EXPECT_TRUE(grid->GetCellValue(Column("ybA"), r).IsNull()) << r;
    EXPECT_EQ(VariantToStr(grid->GetCellValue(Column("ybB"), r)), "y") << r;
  }
  TFakeAssistHandler::Watched = nullptr;
}
