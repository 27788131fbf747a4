// The settlement list: its line split, its field values, its file reader
// and the list form with its condition form, driven through input.
#include <gtest/gtest.h>

#include "insurance/uDownPayinfo.h"
#include "insurance/uDownPayinfoCondition.h"
#include "insurance/tests/InsuranceFixture.h"
#include "platform/classes/StringList.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/PlugHooks.h"

using namespace instest;

namespace {

std::vector<String> Split(const std::string& line) {
  std::vector<String> v;
  SplitPayinfoLine(line, v);
  return v;
}

// The list's rows, every field as text.
std::vector<std::vector<String>> PayinfoRows(TClientDataSet* ds) {
  // Moves the dataset's own cursor from the first record to the end and leaves it there, so a
  // caller that needs a current record must position it again.
  std::vector<std::vector<String>> rows;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    auto& row = rows.emplace_back();
    for (Integer f = 0; f < ds->Fields().Count(); ++f) row.push_back(ds->Fields()[f]->AsString());
  }
  return rows;
}

// Empties the focused edit (the caret to the start, then Delete enough
// times) and types the text.
std::vector<TDriverStep> Retype(const String& control, const String& text) {
  // The count of 120 is a limit on the old text: anything longer would leave a tail behind the
  // newly typed text.
  std::vector<TDriverStep> steps{TDriverStep::Click(control), TDriverStep::Key(VK_HOME)};
  for (int i = 0; i < 120; ++i) steps.push_back(TDriverStep::Key(VK_DELETE));
  steps.push_back(TDriverStep::Type(text));
  return steps;
}

template <class T>
void Append(std::vector<T>& a, std::vector<T> b) {
  a.insert(a.end(), b.begin(), b.end());
}

}  // namespace

// The list splits as the platform's delimited text does, tabs read as
// commas.
TEST(PayinfoSplit, FollowsTheDelimitedTextRuleWithTabsAsCommas) {
  const char* lines[] = {
      "a,b,c",
      "a b c",
      " a , b ,c ",
      "\"2017-06-28 09:05:07\",x",
      "2017-06-28 09:05:07",
      "a,,b",
      "a,",
      ",a",
      "",
      "   ",
      "\"he said \"\"hi\"\"\",2",
      "\"unbalanced, rest",
      "张三,阿莫西林 胶囊",
      "a\tb\t\tc",
      "x\"y\",z",
  };
  // TStringList serves as the yardstick: the same line, its tabs turned into commas, goes through
  // SetDelimitedText, and both splits must agree item for item. This covers blank, empty and
  // unbalanced lines without spelling out their results.
  for (const char* line : lines) {
    std::string withCommas = line;
    for (char& c : withCommas)
      if (c == '\t') c = ',';
    TOwned<TStringList> list(Create<TStringList>());
    list->SetDelimitedText(withCommas);
    std::vector<String> want;
    for (Integer i = 0; i < list->Count(); ++i) want.push_back(list->Get(i));
    EXPECT_EQ(Split(line), want) << line;
  }
  // Fixed results beside the comparison, so that a change shared by both splitters still shows. An
  // unquoted space separates, which breaks a bare time into date and clock, while quotes hold it
  // together; a quote left open takes the rest of the line, comma included.
  EXPECT_EQ(Split("2017-06-28 09:05:07"), (std::vector<String>{"2017-06-28", "09:05:07"}));
  EXPECT_EQ(Split("\"2017-06-28 09:05:07\"\t1"), (std::vector<String>{"2017-06-28 09:05:07", "1"}));
  EXPECT_EQ(Split("\"unbalanced, rest"), (std::vector<String>{"unbalanced, rest"}));
}

TEST(PayinfoSplit, FieldValuesAreCutOnACharacterBoundaryAndBadBytesReadAsQuestionMarks) {
  const std::string han = "阿";  // two bytes
  struct TCase {
    const char* Name;
    std::string Raw;
    std::string Want;
  };
  // The limit is 200 bytes, not characters. After 199 x's a two-byte character would fill bytes
  // 200 and 201, so it is dropped whole and 199 bytes remain; after 198 it ends exactly at 200 and
  // stays, and the y goes. For a lead byte with a bad trail only the lead becomes "?", and the
  // byte after it is kept, as in "? z".
  const TCase cases[] = {
      {"plain", "abc", "abc"},
      {"200 ascii", std::string(200, 'x'), std::string(200, 'x')},
      {"201 ascii", std::string(201, 'x'), std::string(200, 'x')},
      {"double-byte across 200", std::string(199, 'x') + han, std::string(199, 'x')},
      {"double-byte ending at 200", std::string(198, 'x') + han + "y", std::string(198, 'x') + han},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"lone lead at end", "ab\x81", "ab?"},
      {"lead with bad trail", "\x81\x20z", "? z"},
      {"0x80 and 0xFF", "\x80q\xFF", "?q?"},
      {"lead before 0x7F", "\x81\x7F", "?\x7F"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PayinfoFieldValue(c.Raw), c.Want) << c.Name;
}

// The text gives six records: CR LF counts as one break, a lone CR or LF as one each, so "4\r\r5"
// yields 4, an empty record and 5, the last without a closing break. The first line has nine
// values for eight columns and loses "extra"; the second has two and leaves six fields empty.
TEST(PayinfoLoad, ShortLinesFillTheLeadingColumnsAndEveryLineBreakCounts) {
  TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("Q99A")));
  LoadPayinfoText(ds.get(), "1\t职工\t3\t100\t10\t60\t30\t0\textra\r\n2,居民\n\"3 x\r\n4\r\r5");
  const auto rows = PayinfoRows(ds.get());
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<String>{"1", "职工", "3", "100", "10", "60", "30", "0"}));
  EXPECT_EQ(rows[1], (std::vector<String>{"2", "居民", "", "", "", "", "", ""}));
  // An unbalanced quote ends with its line.
  EXPECT_EQ(rows[2][0], "3 x");
  EXPECT_EQ(rows[3][0], "4");
  EXPECT_EQ(rows[4][0], "");
  EXPECT_EQ(rows[5][0], "5");
}

TEST(PayinfoLoad, BadFilesAreEmptyOrRefusedWithTheirName) {
  TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
  // An empty text is a valid list: no records, but the twelve columns are there, so a grid or a
  // print can still use the dataset.
  LoadPayinfoText(ds.get(), "");
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_EQ(ds->Fields().Count(), 12);

  const std::string dir = std::filesystem::temp_directory_path() / ("kelo-ins-bad-" + std::to_string(getpid()));
  // A folder bearing the list's name is a path that exists but cannot be read as a file. The
  // loader must raise an exception whose message contains that name, not return an empty list.
  std::filesystem::create_directories(dir + "/list.txt");
  try {
    TOwned<TClientDataSet> none(LoadPayinfoFile(String(dir + "/list.txt"), PayinfoCaptions("46")));
    ADD_FAILURE() << "a folder read as a list";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("list.txt"), String::npos) << e.Message();
  }
  // 10 MB of settlements load whole.
  std::string big;
  const std::string line = "C001\tP001\t张三\t11\tJZ0001\t100.5\t0\t60.3\t0\t40.2\t0\t\"2017-06-28 09:05:07\"\r\n";
  while (big.size() < 10u * 1024 * 1024) big += line;
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(dir + "/big.txt", std::ios::binary) << big;
  }
  TOwned<TClientDataSet> loaded(LoadPayinfoFile(String(dir + "/big.txt"), PayinfoCaptions("46")));
  // The text is made of whole copies of one line, so dividing the sizes gives the exact number of
  // lines. The last record is then read to show that the end of the file arrived undamaged.
  EXPECT_EQ(size_t(loaded->RecordCount()), big.size() / line.size());
  loaded->Last();
  EXPECT_EQ(loaded->FieldByName("结算时间")->AsString(), "2017-06-28 09:05:07");
  EXPECT_EQ(loaded->FieldByName("姓名")->AsString(), "张三");
  std::filesystem::remove_all(dir);
}

TEST(PayinfoRequest, EscapesMarkupAndRefusesControlCharacters) {
  String xml;
  // Ampersands and angle brackets are escaped in the path, the person and the centre alike, so
  // "]]>" goes out as "]]&gt;" and the values cannot open or close an element. For Q99A, below,
  // the aac001 element is left out even though a person code is passed.
  ASSERT_TRUE(PayinfoInputXML("46", "2017-06-01", "2017-06-30", "/tmp/a&b]]>.txt", "P<1>", "C&1", xml));
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?><input><begindate>2017-06-01</begindate>"
            "<enddate>2017-06-30</enddate><outputfile>/tmp/a&amp;b]]&gt;.txt</outputfile>"
            "<aac001>P&lt;1&gt;</aac001><yab003>C&amp;1</yab003></input>");
  ASSERT_TRUE(PayinfoInputXML("Q99A", "2017-06-01", "2017-06-30", "/tmp/q.txt", "P1", "C1", xml));
  EXPECT_EQ(xml.find("aac001"), String::npos);
  // The marker text shows that a refused request leaves the caller's string as it was. The NUL
  // case needs an explicit length of 2, since a plain literal would end before the NUL and pass as
  // "P".
  xml = "kept";
  EXPECT_FALSE(PayinfoInputXML("46", "2017-06-01", "2017-06-30", "/tmp/a\nb.txt", "P1", "C1", xml));
  EXPECT_FALSE(PayinfoInputXML("46", "2017-06-01", "2017-06-30", "/tmp/a.txt", String("P\0", 2), "C1", xml));
  EXPECT_EQ(xml, "kept");
}

// ---- the forms through input ---------------------------------------------------------------

class PayinfoForms : public InsuranceFormTest {
 protected:
  // The condition form's steps that import the file at path with the
  // centre code given.
  std::vector<TDriverStep> ImportSteps(const String& path, const String& centre = "C001") {
    // The click on VmGRkBitbtn4 must stay last: when the import succeeds it closes the form, so
    // steps such as the person code have to be put in front of these.
    std::vector<TDriverStep> steps = Retype("edtpath", path);
    // The centre list starts empty (Delete there would offer to drop a code).
    steps.push_back(TDriverStep::Click("edtCenter"));
    steps.push_back(TDriverStep::Type(centre));
    steps.push_back(TDriverStep::Click("VmGRkBitbtn4"));
    return steps;
  }
};

// Two modal forms nest here: the list's first click opens the condition form, whose own script
// runs and closes it, and only then does the list's script go on to inspect the rows. The second
// line is separated by spaces and has three values, so its other nine fields are empty.
TEST_F(PayinfoForms, ListOf46ShowsTwelveColumnsAndTheConditions) {
  const String path = WriteFile("46.txt",
                                "C001\tP001\t张三\t11\tJZ1\t100\t0\t60\t0\t40\t0\t\"2017-06-28 09:05:07\"\r\n"
                                "C002 P002 李四\r\n");
  TModalDriver driver;
  std::vector<TDriverStep> list{TDriverStep::Click("VmGRkBitbtn1")};
  std::vector<std::vector<String>> rows;
  std::vector<String> titles, labels;
  list.push_back(TDriverStep::Inspect([&](TCustomForm* f) {
    // The cast is unchecked, so this step belongs only in the script registered for TDownPayinfo.
    // Rows, titles and labels are copied out here because the form is still open at this point.
    auto* form = static_cast<TDownPayinfo*>(f);
    rows = PayinfoRows(form->FGridDataSet());
    for (Integer c = 0; c < form->MainxwGrid->Columns()->Count(); ++c)
      titles.push_back(form->MainxwGrid->Columns()->GetColumn(c)->Title()->Caption());
    for (TVmGRkLabelLabel* l : {form->lblNameCode, form->lblCenterCode, form->lblBgnDate, form->lblEndDate})
      labels.push_back(l->Caption());
  }));
  list.push_back(TDriverStep::Click("VmGRkBitbtn3"));
  driver.Expect("TDownPayinfo", list);
  std::vector<TDriverStep> cond = Retype("edtcode", "P001");
  Append(cond, ImportSteps(path));
  driver.Expect("TDownPayinfoCondition", cond);
  ASSERT_TRUE(ShowDownPayinfo);
  ShowDownPayinfo("46");
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(titles, (std::vector<String>{"卡号", "个人编号", "姓名", "支付类别", "就诊编号", "总费用", "自费费用",
                                         "基本医疗支付", "大额医疗支付", "个人账户支付", "个人现金支付", "结算时间"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][11], "2017-06-28 09:05:07");
  EXPECT_EQ(rows[1], (std::vector<String>{"C002", "P002", "李四", "", "", "", "", "", "", "", "", ""}));
  // The script leaves both date edits alone, so the labels show the day on which the form was
  // opened, for the start and the end alike.
  const String today = FormatDateTime("yyyy-mm-dd", Date());
  EXPECT_EQ(labels, (std::vector<String>{"个人编号:P001", "中心编码:C001", "开始日期:" + today, "至:" + today}));
}

// The clicks are print, query, print, close, giving two recorded print calls. The first shows that
// the list has its eight Q99A columns before a query, with no records and four empty items; the
// second carries the two imported rows and the centre code, the person item staying empty because
// Q99A does not ask for one.
TEST_F(PayinfoForms, PrintBeforeAQueryPrintsAnEmptyListThenTheRows) {
  const String path = WriteFile("q.txt", "1,职工,3,100,10,60,30,0\r\n2,居民,1,20,0,12,8,0\r\n");
  TModalDriver driver;
  driver.Expect("TDownPayinfo", {TDriverStep::Click("VmGRkBitbtn2"), TDriverStep::Click("VmGRkBitbtn1"),
                                 TDriverStep::Click("VmGRkBitbtn2"), TDriverStep::Click("VmGRkBitbtn3")});
  driver.Expect("TDownPayinfoCondition", ImportSteps(path, "3201"));
  ShowDownPayinfoForm("Q99A");
  ASSERT_EQ(Main->Prints.size(), 2u);
  const TPrintCall& empty = Main->Prints[0];
  EXPECT_EQ(empty.Template, "结算信息查询.qzv");
  ASSERT_TRUE(empty.HadData);
  EXPECT_EQ(empty.Rows.Fields.size(), 8u);
  EXPECT_TRUE(empty.Rows.Records.empty());
  EXPECT_EQ(empty.Items, (std::vector<std::pair<String, String>>{
                             {"个人编号", ""}, {"中心编码", ""}, {"开始日期", ""}, {"结束日期", ""}}));
  const TPrintCall& full = Main->Prints[1];
  ASSERT_EQ(full.Rows.Records.size(), 2u);
  EXPECT_EQ(full.Rows.Fields[1].Name, "险种类型");
  EXPECT_EQ(VarToStr(full.Rows.Records[1][1]), "居民");
  EXPECT_EQ(full.Items[1], (std::pair<String, String>{"中心编码", "3201"}));
  EXPECT_EQ(full.Items[0].second, "");
}

// A failed import leaves the condition form open, so the extra click ends ShowModal with mrCancel.
// The folder case shows that a path has to name a file, not merely exist.
TEST_F(PayinfoForms, ImportWithoutAFileSaysSoAndAFolderOfThatNameIsNoFile) {
  std::filesystem::create_directories(Dir / "dir.txt");
  for (const String& path : {PathIn("missing.txt"), PathIn("dir.txt")}) {
    TModalDriver driver;
    std::vector<TDriverStep> steps = ImportSteps(path);
    steps.push_back(TDriverStep::Click("VmGRkBitbtn2"));
    driver.Expect("TDownPayinfoCondition", steps);
    TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
    cond->SetBillType("46");
    EXPECT_EQ(cond->ShowModal(), mrCancel);
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "[错误] 没有找到文件：" + path);
  }
}

TEST_F(PayinfoForms, ConditionChecksComeBeforeAnythingIsSent) {
  struct TCase {
    const char* Name;
    String Path;
    String Centre;
    const char* Box;
  };
  // Each case breaks one condition and fills in the other, so exactly one message is expected. A
  // bare "x.txt" is refused like a missing folder, since it has no folder part.
  const TCase cases[] = {
      {"no such folder", PathIn("nowhere/x.txt"), "C1", "[提示] 请选择正确的文件路径！"},
      {"no folder at all", "x.txt", "C1", "[提示] 请选择正确的文件路径！"},
      {"empty centre", PathIn("x.txt"), "", "[提示] 中心编码不能为空！"},
  };
  for (const TCase& c : cases) {
    // Both buttons must make the same checks. Every pass builds a new form, so an empty FInputXML
    // shows that this press did not get as far as composing a request.
    for (const char* button : {"VmGRkBitbtn3", "VmGRkBitbtn1"}) {
      TModalDriver driver;
      std::vector<TDriverStep> steps = Retype("edtpath", c.Path);
      steps.push_back(TDriverStep::Click("edtCenter"));
      if (!c.Centre.empty()) steps.push_back(TDriverStep::Type(c.Centre));
      steps.push_back(TDriverStep::Click(button));
      steps.push_back(TDriverStep::Click("VmGRkBitbtn2"));
      driver.Expect("TDownPayinfoCondition", steps);
      TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
      cond->SetBillType("46");
      EXPECT_EQ(cond->ShowModal(), mrCancel) << c.Name;
      EXPECT_TRUE(cond->FInputXML.empty()) << c.Name;
      EXPECT_EQ(Boxes(), std::vector<String>{c.Box}) << c.Name << " " << button;
    }
  }
}

TEST_F(PayinfoForms, ConditionFormStartsInTheTempFolderAndHidesThePersonForQ99A) {
  TModalDriver driver;
  String path, caption;
  // Starts as true so that the check for false fails if the inspection never runs.
  bool personShown = true;
  driver.Expect("TDownPayinfoCondition", {TDriverStep::Inspect([&](TCustomForm* f) {
                                            auto* c = static_cast<TDownPayinfoCondition*>(f);
                                            path = c->edtpath->Text();
                                            caption = c->Caption();
                                            personShown = c->edtcode->Visible();
                                          }),
                                          TDriverStep::Click("VmGRkBitbtn2")});
  TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
  cond->SetBillType("Q99A");
  cond->ShowModal();
  EXPECT_EQ(caption, "医疗费用结算单打印");
  EXPECT_FALSE(personShown);
  // The 16 characters after the temp folder are six for the date as yymmdd, six that are not
  // checked here, and four for ".txt".
  ASSERT_EQ(path.size(), GetTempDir().size() + 16) << path;
  EXPECT_EQ(path.substr(0, GetTempDir().size()), GetTempDir());
  EXPECT_EQ(path.substr(path.size() - 4), ".txt");
  EXPECT_EQ(path.substr(GetTempDir().size(), 6), FormatDateTime("yymmdd", Now()));
}

// ---- the centre list --------------------------------------------------------------------

namespace {

// What one key press left behind: the codes in the box's list while the form was still open, and
// the messages shown during the run.
struct TCentreRun {
  std::vector<String> Items;
  std::vector<String> Boxes;
};

}  // namespace

class CentreCodes : public PayinfoForms {
 protected:
  // Types text into the centre box, presses key, and answers the question
  // (if one comes) with answer; the list as it then stands.
  TCentreRun Press(const String& text, uint32_t key, Integer answer = IDYES) {
    // Each call opens a new form, so the list starts from the stored codes and not from the
    // previous call's edits. The answer is queued before ShowModal because the question comes up
    // inside it, and the list is read before the closing click.
    TModalDriver driver;
    TCentreRun run;
    std::vector<TDriverStep> steps{TDriverStep::Click("edtCenter")};
    if (!text.empty()) steps.push_back(TDriverStep::Type(text));
    steps.push_back(TDriverStep::Key(key));
    steps.push_back(TDriverStep::Inspect([&](TCustomForm* f) {
      auto* c = static_cast<TDownPayinfoCondition*>(f);
      for (Integer i = 0; i < c->edtCenter->Items()->Count(); ++i) run.Items.push_back(c->edtCenter->Items()->Get(i));
    }));
    steps.push_back(TDriverStep::Click("VmGRkBitbtn2"));
    driver.Expect("TDownPayinfoCondition", steps);
    TMessageBoxAnswers answers({answer});
    TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
    cond->SetBillType("46");
    cond->ShowModal();
    run.Boxes = Boxes();
    return run;
  }
  std::vector<String> Stored() {
    // Reads the table directly, apart from the form's list, so a test can tell a code that was
    // stored from one that was merely displayed. The ordering keeps the comparison independent of
    // insertion order.
    std::vector<String> out;
    for (auto& rec : Db.Query("select Code from CenterCode order by Code").Records) out.push_back(VarToStr(rec[0]));
    return out;
  }
};

TEST_F(CentreCodes, EnterOnAnEmptyOrListedCodeDoesNothing) {
  // The two codes the test database starts with; asserting them first makes a changed starting set
  // fail here and not in the later checks.
  const std::vector<String> demo{"330100", "330200"};
  ASSERT_EQ(Stored(), demo);
  for (const char* text : {"", "330100"}) {
    const TCentreRun r = Press(text, VK_RETURN);
    EXPECT_EQ(r.Items, demo) << text;
    EXPECT_TRUE(r.Boxes.empty()) << text;
  }
  EXPECT_TRUE(Main->ProcCalls.empty());
}

TEST_F(CentreCodes, EnterAddsANewCodeOnlyWhenAskedAndStored) {
  // Answering no must stop before the host is called, hence no recorded procedure call. The
  // ampersand in the code has to appear in the question unchanged.
  TCentreRun r = Press("3301&9", VK_RETURN, IDNO);
  EXPECT_EQ(r.Boxes, std::vector<String>{"[提示] 是否添加[3301&9]到中心编码"});
  EXPECT_EQ(r.Items.size(), 2u);
  EXPECT_TRUE(Main->ProcCalls.empty());

  // With the procedure failing, the call is recorded, with the code passed twice, but the list
  // stays at two entries. Clearing the failure and repeating the same key press then adds the code
  // to both the list and the table.
  Main->FailProcs = {"VQ_InsCenterCode"};
  r = Press("330300", VK_RETURN);
  EXPECT_EQ(r.Items.size(), 2u);
  EXPECT_EQ(Main->ProcCalls, std::vector<String>{"VQ_InsCenterCode 330300 330300"});

  Main->FailProcs.clear();
  r = Press("330300", VK_RETURN);
  EXPECT_EQ(r.Items, (std::vector<String>{"330100", "330200", "330300"}));
  EXPECT_EQ(Stored(), (std::vector<String>{"330100", "330200", "330300"}));
}

TEST_F(CentreCodes, DeleteRemovesTheEntryEqualToTheTextOnlyWhenTheHostDid) {
  // The question is asked and confirmed, but the host's failure keeps the entry in the list. Once
  // the procedure works, the same press removes 330200 from the list and the table, and the final
  // refusal leaves 330100 in place.
  Main->FailProcs = {"VQ_DelCenterCode"};
  TCentreRun r = Press("330200", VK_DELETE);
  EXPECT_EQ(r.Boxes, std::vector<String>{"[提示] 是否删除中心编码[330200]"});
  EXPECT_EQ(r.Items, (std::vector<String>{"330100", "330200"}));

  Main->FailProcs.clear();
  r = Press("330200", VK_DELETE);
  EXPECT_EQ(r.Items, std::vector<String>{"330100"});
  EXPECT_EQ(Stored(), std::vector<String>{"330100"});

  r = Press("330100", VK_DELETE, IDNO);
  EXPECT_EQ(r.Items, std::vector<String>{"330100"});
}
