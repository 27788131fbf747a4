// The grid's export ("转成Excel(&E)") and master-data class filter
// ("按[...]类过滤(&J)"), through the shown form's menu and dialogs, and the
// values the grid's filter compares.
#include <dirent.h>
#include <stdlib.h>

#include <functional>
#include <set>

#include "bizgrid/RkBasicFilter.h"
#include "bizgrid/tests/BandGridFixture.h"
#include "host/tests/XlsxReader.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/CheckLst.h"
#include "plugin/vlReportIntf.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// The product catalogue with the product's area naming a manufacturer
// record (a referring field).
class TReferringCatalogue : public TBGFuncs {
 public:
  bool IsBSFField(TFieldsList AField) override { return AField == flPArea; }
};

std::set<std::string> FilesIn(const std::string& ADir) {
  std::set<std::string> out;
  if (DIR* d = opendir(ADir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

// Products of three class levels, each naming its manufacturer by rec.
class ClassGridTest : public VmGridTest {
 protected:
  void SetUp() override {
    FreeObject(BGFuncs);
    BGFuncs = Create<TReferringCatalogue>();
    VmGridTest::SetUp();
    table->FieldsArray(flPArea)->BasicTypeOther = btCSType;
    table->FieldsArray(flPArea)->Caption = "厂家";
    table->FieldsArray(flPArea)->DisplayCaption = "厂家";
    struct TRec {
      TBasicType Kind;
      Integer Rec;
      const char *Id, *Name, *Code, *Area;
    };
    const TRec recs[] = {
        {btPtype, 1, "00001", "西药", "2", ""},
        {btPtype, 2, "00002", "中药", "1", ""},
        {btPtype, 3, "00003", "器械", "3", ""},
        {btPtype, 4, "0000100001", "抗生素", "21", ""},
        {btPtype, 5, "0000200001", "清热", "11", ""},
        {btPtype, 6, "000010000100001", "阿莫西林", "A01", "11"},
        {btPtype, 7, "000010000100002", "头孢", "A02", "12"},
        {btPtype, 8, "000020000100001", "板蓝根", "B01", "12"},
        {btPtype, 9, "0000300001", "口罩", "C01", ""},
        {btCSType, 10, "00010", "华北", "N", ""},
        {btCSType, 11, "0001000001", "华北制药", "N1", ""},
        {btCSType, 12, "00020", "华南", "S", ""},
    };
    for (const TRec& r : recs) {
      std::map<TFieldsList, String> values;
      if (r.Kind == btPtype) {
        values = {{flPFullName, r.Name}, {flPUserCode, r.Code}, {flPArea, r.Area}};
      } else {
        values = {{flCSFullName, r.Name}, {GetBGFuncs().GetUsercodeField(btCSType), r.Code}};
      }
      cache->Add(r.Kind, r.Rec, r.Id, values);
    }
  }

  // Declares the grid and binds rows of (typeid, quantity, date).
  void OpenClassGrid(const std::vector<std::tuple<String, Variant, String>>& ARows) {
    grid->SetUseConnectPtypeAndCsType(false);
    grid->SetTitle("销售/明细:2024");
    grid->ClearAllField();
    grid->AddField(flPTypeid, String(), String(), 0, false);
    grid->AddField(flPFullName, String(), String(), 120, true);
    grid->AddField(flPUserCode, String(), String(), 70, true);
    grid->AddField(flPArea, String(), String(), 90, true);
    grid->AddField(flNQty, "数量", "Qty", 60, true);
    grid->AddField(flNDate, "日期", "BillDate", 90, true);
    grid->InitGridData();
    data = MakeOwned<TClientDataSet>(nullptr);
    data->FieldDefs().Add("PTypeId", TFieldType::ftString, 30);
    data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
    data->FieldDefs().Add("BillDate", TFieldType::ftString, 20);
    data->CreateDataSet();
    for (const auto& [id, qty, date] : ARows) data->AppendRecord({Variant(id), qty, Variant(date)});
    data->First();
    grid->SetDataSet(data.get());
    form->Show();
    Process();
  }
  void OpenStandardRows() {
    OpenClassGrid({{"000010000100001", Variant(1), "2024-03-01"},
                   {"000020000100001", Variant(2), "2024-02-30"},
                   {"000010000100002", Variant(3), ""},
                   {"0000300001", Variant(4), "2024-03-04"},
                   {"", Variant(5), ""},
                   {"abc", Variant::Null(), ""}});
  }

  // The product typeids of the rows shown.
  std::vector<String> ShownIds() {
    std::vector<String> out;
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r) out.push_back(grid->GetTypeId(btPtype, r));
    return out;
  }

  // A right click on a data cell of the column and a click on the item.
  // AThen queues what the command opens.
  void MenuCommand(TModalDriver& ADriver, TgaColumn* AColumn, const String& AItem,
                   const std::function<void()>& AThen = {}) {
    ADriver.Expect("TPopupMenuWindow", {TDriverStep::Click(AItem)});
    if (AThen) AThen();
    const TRect cell = CellRectOf(AColumn, 0);
    Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  }

  // The dialog's listed captions, ticked ones marked "*".
  static std::vector<String> Listed(TCustomForm* AForm) {
    TCheckListBox* list = static_cast<TRkBasicFilterForm*>(AForm)->BasicFilterClass1->CheckListBox();
    std::vector<String> out;
    for (Integer i = 0; i < list->Count(); ++i) out.push_back(list->Items()->Strings(i) + (list->Checked(i) ? "*" : ""));
    return out;
  }

  // Answers the dialog: what it lists (and its caption), ticks by a click
  // on each box given, then ABUTTON.
  void AnswerDialog(TModalDriver& ADriver, const std::vector<Integer>& ATicks, const char* AButton,
                    std::vector<String>* AListed = nullptr, String* ACaption = nullptr) {
    std::vector<TDriverStep> steps;
    steps.push_back(TDriverStep::Inspect([AListed, ACaption](TCustomForm* f) {
      if (AListed) *AListed = Listed(f);
      if (ACaption) *ACaption = f->Caption();
    }));
    for (Integer index : ATicks) steps.push_back(TickStep(index));
    steps.push_back(TDriverStep::Click(AButton));
    ADriver.Expect("TRkBasicFilterForm", steps);
  }
  // The box of row AIndex of a dialog laid out as every one is: rows of the
  // list's item height from the top of the list at 10, 10.
  TDriverStep TickStep(Integer AIndex) {
    TOwned<TRkBasicFilterForm> probe(Create<TRkBasicFilterForm>(nullptr));
    probe->BasicFilterClass1->CheckListBox()->Items()->Add("x");
    for (Integer i = 0; i < AIndex; ++i) probe->BasicFilterClass1->CheckListBox()->Items()->Add("x");
    const TRect r = probe->BasicFilterClass1->CheckListBox()->CheckRect(AIndex);
    return TDriverStep::ClickAt(10 + r.Left + 4, 10 + (r.Top + r.Bottom) / 2);
  }

  TgaColumn* NameColumn() { return grid->StdColumn(flPFullName); }
  TgaColumn* AreaColumn() { return grid->StdColumn(flPArea); }
};

TEST_F(ClassGridTest, FilterValuesPerColumnKind) {
  OpenStandardRows();
  struct TCase {
    TFieldsList Field;
    Integer Record;
    Variant Value;
  };
  const TCase cases[] = {
      {flPTypeid, 0, Variant("000010000100001")},
      {flPTypeid, 5, Variant("ABC")},  // typeids compare in upper case
      {flPFullName, 0, Variant("阿莫西林")},
      {flPArea, 0, Variant("华北制药")},  // the referred record's full name
      {flPArea, 1, Variant("华南")},
      {flPArea, 3, Variant("")},  // names nobody: the displayed text
      {flNQty, 1, Variant(2.0)},
      {flNQty, 5, Variant(0)},  // a null number filters as 0
      {flNDate, 0, Variant::FromDate(EncodeDate(2024, 3, 1))},
      {flNDate, 1, Variant::Null()},  // no such day
      {flNDate, 2, Variant::Null()},
  };
  for (const TCase& c : cases) {
    TgaColumn* column = grid->StdColumn(c.Field);
    ASSERT_NE(column, nullptr) << Integer(c.Field);
    Variant v = Variant::Invalid();
    column->GetFilterDataValue(c.Record, v);
    EXPECT_EQ(v.VType(), c.Value.VType()) << Integer(c.Field) << "/" << c.Record;
    EXPECT_EQ(VarToStr(v), VarToStr(c.Value)) << Integer(c.Field) << "/" << c.Record;
  }
}

TEST_F(ClassGridTest, ClassFilterReplacesPerColumnAndAndsAcrossColumns) {
  OpenStandardRows();
  std::vector<String> listed;
  String caption;
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0}, "btnOK", &listed, &caption); });
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // Classes by their first level, in the order of the records' codes;
  // blank ids and ids of no whole level are not offered.
  EXPECT_EQ(listed, (std::vector<String>{"西药", "中药", "器械"}));
  EXPECT_EQ(caption, "按[商品]类过滤");
  EXPECT_EQ(ShownIds(), (std::vector<String>{"000010000100001", "000010000100002"}));
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0, 1}, "btnOK", &listed); });
  }
  EXPECT_EQ(listed, (std::vector<String>{"西药", "中药", "器械"}));
  EXPECT_EQ(ShownIds(), (std::vector<String>{"000010000100001", "000020000100001", "000010000100002"}));
  EXPECT_EQ(grid->GetFilter()->GetCount(), 1);  // replaced, not added
  // The referring column offers the manufacturers' classes and filters by
  // them, ANDed with the product classes.
  {
    TModalDriver driver;
    MenuCommand(driver, AreaColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {1}, "btnOK", &listed, &caption); });
  }
  EXPECT_EQ(listed, (std::vector<String>{"华北", "华南"}));
  EXPECT_EQ(caption, "按[生产厂商]类过滤");
  EXPECT_EQ(ShownIds(), (std::vector<String>{"000020000100001", "000010000100002"}));
  ComPtr<IgaFilterList> filter = grid->GetFilter();
  ASSERT_EQ(filter->GetCount(), 2);
  EXPECT_EQ(filter->GetBoolOperatorKind(), TvqFilterBoolOperatorKind::fboAnd);
  EXPECT_EQ(filter->GetItems(0)->GetName(), "按[商品]类过滤:西药,中药,");
  EXPECT_EQ(filter->GetItems(1)->GetName(), "按[生产厂商]类过滤:华南,");
  for (Integer i = 0; i < 2; ++i) EXPECT_NE(grid->FindFilterItem(filter->GetItems(i)->GetLinkObject()), nullptr);
  EXPECT_EQ(grid->FilterItems().size(), 2u);
}

TEST_F(ClassGridTest, CancelAndAnEmptyChoiceLeaveTheFilter) {
  OpenStandardRows();
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {2}, "btnOK"); });
  }
  const std::vector<String> shown = ShownIds();
  EXPECT_EQ(shown, (std::vector<String>{"0000300001"}));
  // Cancelled after ticking: nothing changes, the marks are cleared.
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0}, "btnCancel"); });
  }
  EXPECT_EQ(ShownIds(), shown);
  EXPECT_EQ(grid->GetFilter()->GetCount(), 1);
  TStringList* classes = grid->BasicFilterList(btPtype);
  ASSERT_NE(classes, nullptr);
  for (Integer i = 0; i < classes->Count(); ++i) EXPECT_EQ(classes->GetObject(i), nullptr);
  // OK without a tick: the box, and the dialog stays for the cancel.
  ClearRecordedMessageBoxes();
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] {
      driver.Expect("TRkBasicFilterForm", {TDriverStep::Click("btnOK"), TDriverStep::Click("btnCancel")});
    });
    EXPECT_EQ(driver.Pending(), 0u);
  }
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "请先选中至少一个基本信息，或者按取消。");
  EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "错误");
  EXPECT_EQ(ShownIds(), shown);
}

TEST_F(ClassGridTest, AGridWithoutRecordsOfTheKindRefusesTheFilter) {
  OpenClassGrid({{"", Variant(1), ""}, {"abc", Variant(2), ""}, {"  ", Variant(3), ""}});
  ClearRecordedMessageBoxes();
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)");
  }
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "当前表格中该基本信息内容为空，不能使用基本信息过滤。");
  EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "提示");
  EXPECT_EQ(grid->GetFilter()->GetCount(), 0);
  EXPECT_EQ(grid->BasicFilterList(btPtype), nullptr);
}

TEST_F(ClassGridTest, ALowerCaseTypeidIsOfferedAndMatchedInUpperCase) {
  OpenClassGrid({{"0000a00001", Variant(1), ""}, {"000010000100001", Variant(2), ""}, {"0000A00002", Variant(3), ""}});
  std::vector<String> listed;
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0}, "btnOK", &listed); });
  }
  // A class the cache does not name is listed under its id, once.
  EXPECT_EQ(listed, (std::vector<String>{"0000A", "西药"}));
  EXPECT_EQ(ShownIds(), (std::vector<String>{"0000a00001", "0000A00002"}));
}

TEST_F(ClassGridTest, AGroupWhoseLinkObjectIsNotTheGridsIsNeverReplaced) {
  OpenStandardRows();
  // A group of someone else's, with a link object that looks like ours.
  TFilterItem foreign(btPtype, flPTypeid, true, String(), String());
  ComPtr<IgaFilterList> filter = grid->GetFilter();
  ComPtr<IgaFilterList> other = filter->AddItemList(TvqFilterBoolOperatorKind::fboOr);
  other->GetFilterItem()->SetLinkObject(&foreign);
  other->AddItem(grid->StdColumn(flNQty), TvqFilterOperatorKind::foGreater, Variant(0), "0");
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0}, "btnOK"); });
  }
  ASSERT_EQ(filter->GetCount(), 2);
  EXPECT_EQ(filter->GetItems(0)->GetLinkObject(), &foreign);
  filter->Clear();
}

// ---- export ------------------------------------------------------------------------------------

class GridExportTest : public ClassGridTest {
 protected:
  void SetUp() override {
    ClassGridTest::SetUp();
    char tmpl[] = "/tmp/kelo_grid_export_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const char* old = getenv("KELO_EXPORT_DIR");
    hadOld = old != nullptr;
    if (old) oldDir = old;
    setenv("KELO_EXPORT_DIR", dir.c_str(), 1);
    FDllPath = KELO_VELLUM_DIR;
  }
  void TearDown() override {
    if (hadOld) setenv("KELO_EXPORT_DIR", oldDir.c_str(), 1);
    else unsetenv("KELO_EXPORT_DIR");
    FDllPath.clear();
    (void)system(("rm -rf '" + dir + "'").c_str());
    ClassGridTest::TearDown();
  }
  std::string dir, oldDir;
  bool hadOld = false;
};

TEST_F(GridExportTest, TheFileHoldsWhatTheGridShows) {
  OpenStandardRows();
  ClearRecordedMessageBoxes();
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "转成Excel(&E)");
  }
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  const std::string file = GBKToUTF8("销售 明细 2024.xlsx");
  ASSERT_EQ(FilesIn(dir), std::set<std::string>{file});
  TXlsxSheet sheet = ReadXlsx(dir + "/" + file);
  ASSERT_TRUE(sheet.Read) << sheet.Error;
  EXPECT_EQ(sheet.Frozen, "A2");
  // Row numbers first, then every visible column under its title.
  std::vector<TgaColumn*> shown;
  for (Integer i = 0; i < grid->Columns()->Count(); ++i)
    if (grid->Columns()->GetColumn(i)->GetVisible()) shown.push_back(grid->Columns()->GetColumn(i));
  ASSERT_NE(sheet.At(1, 1), nullptr);
  for (size_t c = 0; c < shown.size(); ++c) {
    const TXlsxCell* title = sheet.At(1, int(c) + 2);
    ASSERT_NE(title, nullptr) << c;
    EXPECT_EQ(title->Value, GBKToUTF8(shown[c]->Title()->Caption()));
  }
  EXPECT_EQ(sheet.Rows(), grid->GetDataRowCount() + 1);
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) {
    const TXlsxCell* no = sheet.At(r + 2, 1);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(no->Kind, "n");
    for (size_t c = 0; c < shown.size(); ++c) {
      const String text = grid->GetCellText(shown[c], r);
      const TXlsxCell* cell = sheet.At(r + 2, int(c) + 2);
      SCOPED_TRACE(std::to_string(r) + "/" + GBKToUTF8(shown[c]->GetFieldName()));
      if (text.empty()) {
        EXPECT_EQ(cell, nullptr);
      } else if (shown[c] == grid->StdColumn(flNQty)) {
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Kind, "n");
        EXPECT_DOUBLE_EQ(std::stod(cell->Value), StrToFloat(text));
      } else if (text == "2024-03-01" || text == "2024-03-04") {
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Kind, "d");
        EXPECT_EQ(cell->Value, GBKToUTF8(text) + " 00:00:00");
      } else {
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Value, GBKToUTF8(text));
      }
    }
  }
}

TEST_F(GridExportTest, TemplateNamesFromTitles) {
  OpenStandardRows();
  String wide = "a", wide2 = "ab";
  for (int i = 0; i < 150; ++i) {
    wide += "长";
    wide2 += "长";
  }
  struct TCase {
    String Title, Template;
  };
  String cut = "a", cut2 = "ab";
  for (int i = 0; i < 127; ++i) cut += "长";
  for (int i = 0; i < 126; ++i) cut2 += "长";
  const TCase cases[] = {
      {"销售/明细:2024", "销售 明细 2024"},
      {"a\\b*c?d\"e<f>g|h", "a b c d e f g h"},
      {"", "表格"},
      {"   ", "表格"},
      {"../..", ".. .."},
      {wide, cut},    // 255 bytes
      {wide2, cut2},  // 254: a character is never split
  };
  for (const TCase& c : cases) {
    grid->SetTitle(c.Title);
    EXPECT_EQ(grid->ExcelTemplateName(), c.Template);
    EXPECT_LE(grid->ExcelTemplateName().size(), 255u);
  }
}

TEST_F(GridExportTest, AFailedExportShowsTheLibrarysMessage) {
  OpenStandardRows();
  const std::string missing = dir + "/missing";
  setenv("KELO_EXPORT_DIR", missing.c_str(), 1);
  ClearRecordedMessageBoxes();
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "转成Excel(&E)");
  }
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "错误");
  EXPECT_NE(RecordedMessageBoxes()[0].Text.find(UTF8ToGBK(missing) + "/销售 明细 2024.xlsx"), String::npos);
  EXPECT_TRUE(FilesIn(dir).count("missing") == 0);
}

TEST_F(GridExportTest, AFormsOwnDataIsExportedInsteadOfTheGrid) {
  OpenStandardRows();
  struct TSink {
    void Supply(Variant& AData) {
      TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
      ds->FieldDefs().Add("单号", TFieldType::ftString, 20);
      ds->CreateDataSet();
      ds->AppendRecord({Variant("XS-1")});
      AData = ds->Data();
    }
  } sink;
  grid->OnGetExcelData = TGetExcelDataEvent(&sink, &TSink::Supply);
  grid->DoExcel();
  TXlsxSheet sheet = ReadXlsx(dir + "/" + GBKToUTF8("销售 明细 2024.xlsx"));
  ASSERT_TRUE(sheet.Read) << sheet.Error;
  EXPECT_EQ(sheet.Cells.size(), 2u);
  ASSERT_NE(sheet.At(2, 1), nullptr);
  EXPECT_EQ(sheet.At(2, 1)->Value, "XS-1");
}

}  // namespace

// The rows of a class filter stand as soon as it is applied: the form's
// row handler, called inside the change, and the caller right after it,
// see the rows the filter leaves, not an empty grid.
TEST_F(ClassGridTest, TheFilteredRowsStandWhenTheRowHandlerHearsOfThem) {
  OpenStandardRows();
  struct TRowSink {
    TRkBandGrid* Grid;
    std::vector<std::pair<Integer, Integer>> Heard;  // row, rows shown
    void Changed(Integer ARow) { Heard.emplace_back(ARow, Grid->GetDataRowCount()); }
  } sink{grid, {}};
  grid->OnAfterRowChanged = TRowChangedEvent(&sink, &TRowSink::Changed);
  // The third row (a record the filter drops) is the current one.
  grid->SetRowIndex(1);
  Process();
  sink.Heard.clear();
  {
    TModalDriver driver;
    AnswerDialog(driver, {0}, "btnOK");
    grid->DoShowBasicFilter(NameColumn());
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(grid->GetDataRowCount(), 2) << "before the message loop runs";
  ASSERT_FALSE(sink.Heard.empty());
  for (const auto& [row, rows] : sink.Heard) {
    EXPECT_EQ(rows, 2) << row;
    EXPECT_LT(row, rows) << "a row the grid has";
  }
  Process();
  EXPECT_EQ(ShownIds(), (std::vector<String>{"000010000100001", "000010000100002"}));
  grid->OnAfterRowChanged = TRowChangedEvent();
}

// A class filter on the product column reads its key's cells: a choice
// made after the typeids under it changed (edited through the grid; added,
// deleted and edited in the dataset and bound again) is judged on the
// typeids as they now are.
TEST_F(ClassGridTest, AClassChoiceIsJudgedOnTheTypeidsAsTheyNowAre) {
  OpenStandardRows();
  auto choose = [&](Integer ATick) {
    std::vector<String> listed;
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {ATick}, "btnOK", &listed); });
    return listed;
  };
  choose(0);
  ASSERT_EQ(ShownIds(), (std::vector<String>{"000010000100001", "000010000100002"}));
  // The key is judged from its cells; the product name's filter value is
  // the grid's own.
  TgaColumn* key = nullptr;
  for (Integer i = 0; i < grid->Columns()->Count(); ++i)
    if (grid->IsStoredClassKey(grid->Columns()->GetColumn(i))) key = grid->Columns()->GetColumn(i);
  ASSERT_NE(key, nullptr);
  TgaDbGridDataController* controller = grid->DataController();
  EXPECT_TRUE(controller->FilterValueIsStored(key->DataField()));
  EXPECT_FALSE(controller->FilterValueIsStored(NameColumn()->DataField()));

  TgaColumn* typeids = grid->StdColumn(flPTypeid);
  ASSERT_NE(typeids, nullptr);
  auto editInGrid = [&](Integer ARecord, const char* ATo) {
    controller->SetValue(ARecord, typeids->DataField()->Index(), Variant(ATo));
  };
  struct TStep {
    const char* What;
    std::function<void()> Change;
    Integer Tick;
    std::vector<String> Listed, Shown;
  };
  const TStep steps[] = {
      {"a typeid edited into the class", [&] { editInGrid(1, "000010000100002"); }, 0,
       {"西药", "器械"}, {"000010000100001", "000010000100002", "000010000100002"}},
      {"a typeid edited out of it", [&] { editInGrid(0, "0000300001"); }, 0,
       {"西药", "器械"}, {"000010000100002", "000010000100002"}},
      {"records added, deleted and edited in the dataset, then bound again",
       [&] {
         data->AppendRecord({Variant("000020000100001"), Variant(6), Variant("")});
         ASSERT_TRUE(data->Locate("PTypeId", Variant("000010000100002"), {}));
         data->Delete();
         ASSERT_TRUE(data->Locate("PTypeId", Variant("0000300001"), {}));
         data->Edit();
         data->FieldByName("PTypeId")->SetAsString("000010000100002");
         data->Post();
         grid->SetDataSet(nullptr);
         grid->SetDataSet(data.get());
       },
       1, {"西药", "中药"}, {"000020000100001", "000020000100001"}},
  };
  for (const TStep& s : steps) {
    s.Change();
    Process();
    EXPECT_EQ(choose(s.Tick), s.Listed) << s.What;
    EXPECT_EQ(ShownIds(), s.Shown) << s.What;
  }
}

// The first class filter of a column adds its key column to rows already
// loaded: the key takes the typeids the rows hold, and every other column
// keeps what the rows hold (values set through the grid and display texts
// included), where loading the rows again would have put back the
// dataset's.
TEST_F(ClassGridTest, AddingTheKeyColumnKeepsWhatTheRowsHold) {
  OpenStandardRows();
  TgaDbGridDataController* controller = grid->DataController();
  TvqCustomDataField* typeids = grid->StdColumn(flPTypeid)->DataField();
  TvqCustomDataField* qty = grid->StdColumn(flNQty)->DataField();
  TvqCustomDataField* name = NameColumn()->DataField();
  controller->SetValue(1, typeids->Index(), Variant("000010000100002"));
  controller->SetValue(3, qty->Index(), Variant(40.0));
  controller->SetDisplayText(0, name->Index(), "改过的名称");
  Process();
  struct TCell {
    Integer Record;
    TvqCustomDataField* Field;
  };
  const TCell cells[] = {{0, typeids}, {1, typeids}, {5, typeids}, {1, qty}, {3, qty}, {5, qty}, {0, name}, {2, name}};
  std::vector<std::pair<String, String>> before;
  for (const TCell& c : cells)
    before.emplace_back(VarToStr(controller->GetStoredValue(c.Record, c.Field)),
                        controller->GetDisplayText(c.Record, c.Field));
  {
    TModalDriver driver;
    MenuCommand(driver, NameColumn(), "按[商品]类过滤(&J)", [&] { AnswerDialog(driver, {0}, "btnOK"); });
  }
  EXPECT_EQ(ShownIds(), (std::vector<String>{"000010000100001", "000010000100002", "000010000100002"}));
  for (size_t i = 0; i < std::size(cells); ++i) {
    EXPECT_EQ(VarToStr(controller->GetStoredValue(cells[i].Record, cells[i].Field)), before[i].first) << i;
    EXPECT_EQ(controller->GetDisplayText(cells[i].Record, cells[i].Field), before[i].second) << i;
  }
  TgaColumn* key = nullptr;
  for (Integer i = 0; i < grid->Columns()->Count(); ++i)
    if (grid->IsStoredClassKey(grid->Columns()->GetColumn(i))) key = grid->Columns()->GetColumn(i);
  ASSERT_NE(key, nullptr);
  for (Integer r = 0; r < controller->GetRecordCount(); ++r)
    EXPECT_EQ(VarToStr(controller->GetStoredValue(r, key->DataField())), VarToStr(controller->GetStoredValue(r, typeids)))
        << r;
}
