// kelohost run and kelohost sql. The scripts drive the probe plug-in's small
// form (tests/probe/FormProbe.cpp), whose controls answer through the
// host's message boxes, so each step shows what it did as a box line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "host/HostApp.h"
#include "host/HostDatabase.h"
#include "host/HostScript.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/Messages.h"

namespace {

// Tests scripts at two levels: ParseHostScript alone, where the fields of the steps are compared,
// and whole runs through KeloHostMain, where exit code, output and error text are compared. The
// fixture's Run stores a script and passes it to Host, which empties both streams and starts the
// program; Boxes then picks the box lines out of the output. Literals here are GBK, while script
// files and both streams are UTF-8, so U converts between them. Each run discards the text of the
// one before, so it must be checked before the next Run or Host.
std::string U(const char* gbk) { return GBKToUTF8(gbk); }

// Gives each test a temporary directory for its script, databases and pictures. Runs within one
// test share that directory, and with it the database file h.db.
class HostScript : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kelohost_script_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Writes the script (GBK literal lines, stored as UTF-8) and runs it
  // against the probe; answers the exit code.
  int Run(const std::string& gbkScript) {
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // completely on disk before Host reads it.
    std::ofstream(dir + "/s.txt", std::ios::binary) << GBKToUTF8(gbkScript);
    return Host({"run", KELO_FORM_PROBE, "SSYBRetailPtypeDZ", dir + "/s.txt", "--db", dir + "/h.db"});
  }
  int Host(std::vector<std::string> args) {
    // Both streams are emptied first, so that out and err hold the text of one run.
    out.str("");
    err.str("");
    return KeloHostMain(args, dir + "/kelohost", out, err);
  }
  // The host's box lines of the last run, in order (UTF-8).
  std::vector<std::string> Boxes() const {
    // Keeps the lines that begin with one of the three box prefixes. Other output is dropped, so
    // tests can compare the whole list without depending on it.
    std::vector<std::string> r;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("MessageBox ", 0) == 0 || line.rfind("Question ", 0) == 0 || line.rfind("ErrorBox ", 0) == 0)
        r.push_back(line);
    return r;
  }

  std::string dir;
  std::ostringstream out, err;
};

}  // namespace

TEST(HostScriptParse, EachStepKindReadsItsArguments) {
  auto steps = ParseHostScript(U("# a comment\n"
                                 "\n"
                                 "  click btnSave\n"
                                 "click 选择明细导出【销售明细】\n"
                                 "cell DetailGrid 12 gx\n"
                                 "type  a  b \n"
                                 "key Ctrl+Shift+F5\n"
                                 "key escape\n"
                                 "answer box yes\n"
                                 "answer folder /tmp/导 入\n"
                                 "cancel folder\n"
                                 "answer file /tmp/a.txt\n"
                                 "cancel file\n"
                                 "expect box 文件保存成功！\n"
                                 "render out/form.PNG\n"
                                 "close\n"
                                 "wait 250\n"
                                 "wait closed\n"));
  // Eighteen lines are given; the comment and the blank line make no step.
  ASSERT_EQ(steps.size(), 16u);
  using K = THostStepKind;
  EXPECT_EQ(steps[0].Kind, K::hsClick);
  EXPECT_EQ(steps[0].Line, 3);
  EXPECT_EQ(steps[0].Name, "btnSave");
  EXPECT_EQ(steps[1].Name, "选择明细导出【销售明细】");
  EXPECT_EQ(steps[2].Kind, K::hsCell);
  EXPECT_EQ(steps[2].Name, "DetailGrid");
  EXPECT_EQ(steps[2].Row, 12);
  EXPECT_EQ(steps[2].Field, "gx");
  EXPECT_EQ(steps[3].Text, " a  b ") << "the text after the verb's blank, as written";
  // The function key codes are consecutive, so F5 is VK_F1 + 4.
  EXPECT_EQ(steps[4].Key, uint32_t(VK_F1 + 4));
  // Ctrl and Shift together make the value 3.
  EXPECT_EQ(steps[4].Shift, 3u);
  // Key names are read without regard to case, as are the button names of answer box.
  EXPECT_EQ(steps[5].Key, uint32_t(VK_ESCAPE));
  EXPECT_EQ(steps[6].Answer, IDYES);
  EXPECT_EQ(steps[7].Kind, K::hsAnswerFolder);
  // Paths stay in UTF-8, unlike Name and Text, which are compared with plain GBK literals.
  EXPECT_EQ(steps[7].Path, U("/tmp/导 入"));
  EXPECT_EQ(steps[8].Kind, K::hsCancelFolder);
  EXPECT_EQ(steps[9].Kind, K::hsAnswerFile);
  EXPECT_EQ(steps[10].Kind, K::hsCancelFile);
  EXPECT_EQ(steps[11].Text, "文件保存成功！");
  // The .png ending is accepted in capitals and the path is kept as written.
  EXPECT_EQ(steps[12].Path, "out/form.PNG");
  EXPECT_EQ(steps[13].Kind, K::hsClose);
  EXPECT_EQ(steps[14].Milliseconds, 250u);
  EXPECT_EQ(steps[15].Kind, K::hsWaitClosed);
}

TEST(HostScriptParse, AMalformedLineIsRefusedNamingIt) {
  struct Case {
    const char* Line;
    // A fragment the message must contain, not the whole message.
    const char* Says;
  } cases[] = {
      {"press Enter", "unknown step \"press\""},
      {"click", "expected a control name"},
      {"cell Grid 0 gx", "the row \"0\" is not a row number"},
      {"cell Grid x gx", "the row \"x\" is not a row number"},
      {"cell Grid 2", "expected GRID ROW FIELD"},
      {"cell Grid 2 gx more", "unexpected \"more\""},
      {"key Ctrl+", "unknown key \"Ctrl+\""},
      {"key F13", "unknown key \"F13\""},
      {"key Enter Enter", "unexpected \"Enter\""},
      {"answer box Maybe", "unknown button \"maybe\""},
      {"answer folder", "expected a path"},
      {"answer window x", "expected answer box, answer folder or answer file"},
      {"cancel box", "expected cancel folder or cancel file"},
      {"expect row 1", "expected expect box TEXT"},
      {"expect box", "expected the box's text"},
      {"render form.bmp", "must end in .png"},
      {"close now", "unexpected \"now\""},
      {"wait soon", "expected wait closed or wait MILLISECONDS"},
      {"type", "expected a text"},
  };
  for (const Case& c : cases) {
    try {
      ParseHostScript(std::string("click btnShow\n# note\n") + c.Line + "\n");
      // Reached only when nothing was thrown; without it a line wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.Line << " was taken";
    } catch (const EHostScriptError& e) {
      EXPECT_EQ(e.Message().rfind("line 3: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << c.Line << " -> " << e.Message();
    }
  }
}

TEST_F(HostScript, EachStepKindActsOnTheShownForm) {
  // Each script is a run of its own, and Boxes lists every box it should show, in order. A
  // question without a scripted answer is answered yes, and a folder browser without one is
  // cancelled. Keys go to the control clicked before: after click chkTick, Space unticks the box
  // again, which gives one box for each change.
  struct Case {
    const char* Script;  // steps before the closing Escape
    std::vector<std::string> Boxes;
  } cases[] = {
      {"click Edit1\ntype 你好 ab\nclick btnShow\n", {"MessageBox [提示] 编辑框：你好 ab"}},
      {"click 显示\n", {"MessageBox [提示] 编辑框："}},  // by caption
      {"click Edit1\ntype x\nkey Enter\n", {"MessageBox [提示] 回车：x"}},
      {"cell Grid 2 Name\n", {"MessageBox [提示] 单元格：2 Name"}},
      {"cell Grid 25 Qty\ncell Grid 1 Code\n", {"MessageBox [提示] 单元格：25 Qty", "MessageBox [提示] 单元格：1 Code"}},
      {"key F5\nkey Ctrl+S\n", {"MessageBox [提示] 按键：F5", "MessageBox [提示] 按键：Ctrl+S"}},
      {"click chkTick\nkey Space\n", {"MessageBox [提示] 勾选：是", "MessageBox [提示] 勾选：否"}},
      {"click btnAsk\n", {"Question [提示] 继续吗？ -> Yes", "MessageBox [提示] 回答：是"}},
      {"answer box No\nclick btnAsk\n", {"Question [提示] 继续吗？ -> No", "MessageBox [提示] 回答：否"}},
      {"answer folder /tmp/某 目录\nclick btnFolder\nclick btnShow\n",
       {"MessageBox [提示] 目录：/tmp/某 目录", "MessageBox [提示] 编辑框：/tmp/某 目录"}},
      {"cancel folder\nclick btnFolder\nclick btnFolder\n",
       {"MessageBox [提示] 目录：取消", "MessageBox [提示] 目录：取消"}},  // unanswered: cancelled
      {"answer file /tmp/a.txt\nclick btnFile\ncancel file\nclick btnFile\n",
       {"MessageBox [提示] 文件：/tmp/a.txt", "MessageBox [提示] 文件：取消"}},
      {"click btnShow\nexpect box 编辑框：\nclick Edit1\ntype y\nclick btnShow\nexpect box 编辑框：y\n",
       {"MessageBox [提示] 编辑框：", "MessageBox [提示] 编辑框：y"}},
      {"wait 500\n", {}},
      {"click title Grid Name\nclick title Grid Qty\n", {"MessageBox [提示] 标题：Name", "MessageBox [提示] 标题：Qty"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const std::string& b : c.Boxes) want.push_back(U(b.c_str()));
    // The added Escape closes the form and wait closed sees it go; a script that ends with the
    // form still open would fail.
    EXPECT_EQ(Run(std::string(c.Script) + "key Escape\nwait closed\n"), ExitOk) << c.Script << err.str();
    // The lists are compared whole, so a surplus box fails the case just as a missing one does.
    EXPECT_EQ(Boxes(), want) << c.Script;
  }
  // The close box and the close button end the form as well.
  EXPECT_EQ(Run("close\n"), ExitOk) << err.str();
  EXPECT_EQ(Run("click btnClose\nwait closed\nexpect box 编辑框：\n"), ExitFailure)
      << "no box was shown";
  EXPECT_NE(err.str().find("line 3: expect box"), std::string::npos) << err.str();
}

TEST_F(HostScript, AFailedStepStopsTheRunNamingItsLine) {
  struct Case {
    const char* Script;
    const char* Says;  // after "SCRIPT: "
  } cases[] = {
      {"click btnShow\nexpect box 别的\nclick btnAsk\nkey Escape\n",
       "line 2: expect box 别的: the boxes shown were: 编辑框："},
      {"\n# first\nexpect box 编辑框：\nkey Escape\n", "line 3: expect box 编辑框：: no message box was shown"},
      {"click btnNone\nkey Escape\n", "line 1: click btnNone: no control named \"btnNone\" on TScriptProbe \"脚本探针\""},
      {"cell Grid 31 Code\n", "line 1: cell Grid 31 Code: the grid \"Grid\" shows 30 rows"},
      {"cell Grid 1 Price\n", "line 1: cell Grid 1 Price: the grid \"Grid\" shows no column of field \"Price\""},
      {"cell Edit1 1 Code\n", "line 1: cell Edit1 1 Code: no grid named \"Edit1\""},
      {"click title Grid Price\n", "line 1: click title Grid Price: the grid \"Grid\" shows no column of field \"Price\""},
      {"click title Edit1 Code\n", "line 1: click title Edit1 Code: no grid named \"Edit1\""},
      {"answer box Yes\nclick btnShow\nkey Escape\n",
       "line 1: answer box Yes: the box \"编辑框：\" has no button Yes"},
      {"answer folder /tmp\nkey Escape\nwait closed\n", "line 1: answer folder /tmp: no folder browser came"},
      {"key Escape\nclick btnShow\n", "line 2: click btnShow: no form is shown (the entry has returned)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.Script), ExitFailure) << c.Script;
    // Compares the beginning of the message, from the program's name and the script's path through
    // the line number and the step as written.
    EXPECT_EQ(err.str().rfind("kelohost: " + dir + "/s.txt: " + U(c.Says), 0), 0u) << c.Script << "\n" << err.str();
  }
  // Nothing after the failed step ran: the question was never asked.
  Run("click btnShow\nexpect box 别的\nclick btnAsk\nkey Escape\n");
  EXPECT_EQ(out.str().find("Question"), std::string::npos) << out.str();
}

TEST_F(HostScript, AFormLeftOpenFailsAndIsClosed) {
  // The script ends first; then a wait that the form never satisfies.
  EXPECT_EQ(Run("click btnShow\n"), ExitFailure);
  // No single step is at fault here, so the message has no line number. The comparison is for
  // equality, which also rules out further messages.
  EXPECT_EQ(err.str(), "kelohost: " + dir + "/s.txt: " + U("the script ended while TScriptProbe \"脚本探针\" is still shown\n"));
  EXPECT_EQ(Run("click btnShow\nwait closed\nkey Escape\n"), ExitFailure);
  EXPECT_EQ(err.str(), "kelohost: " + dir + "/s.txt: " +
                           U("line 2: wait closed: TScriptProbe \"脚本探针\" is still shown after 10 s\n"));
  // Either way the run ended: the form was cancelled, the next run starts anew.
  EXPECT_EQ(Run("key Escape\nwait closed\n"), ExitOk) << err.str();
}

TEST_F(HostScript, AMalformedScriptIsRefusedBeforeAnythingRuns) {
  // The first two lines are valid and would have shown a box; the output stays empty because the
  // whole script is parsed before its first step runs.
  EXPECT_EQ(Run("click btnShow\nexpect box 编辑框：\ncell Grid two Code\nkey Escape\n"), ExitBadScript);
  // The message gives the reason first and then repeats the line as written.
  EXPECT_EQ(err.str(), "kelohost: " + dir + "/s.txt: " + U("line 3: the row \"two\" is not a row number (1 is the first): cell Grid two Code\n"));
  EXPECT_EQ(out.str(), "") << "the library was not even started";
  EXPECT_EQ(Host({"run", KELO_FORM_PROBE, "SSYBRetailPtypeDZ", dir + "/none.txt"}), ExitMissingFile);
  // s.txt still holds the malformed script from above, yet the expected code is ExitFailure and
  // not ExitBadScript: the entry that does not exist decides the result.
  EXPECT_EQ(Host({"run", KELO_FORM_PROBE, "NoEntry", dir + "/s.txt"}), ExitFailure);
  EXPECT_EQ(Host({"run", KELO_FORM_PROBE, "SSYBRetailPtypeDZ"}), ExitUsage);
}

TEST_F(HostScript, RenderWritesAPictureOfTheShownForm) {
  // Stops the test on failure, as the checks below need the picture file.
  ASSERT_EQ(Run("cell Grid 3 Name\nrender " + dir + "/probe.png\nkey Escape\n"), ExitOk) << err.str();
  std::vector<uint8_t> png = ReadFileBytes(dir + "/probe.png");
  // A PNG begins with an 8-byte signature, then the header chunk's length and type at 8 and 12,
  // its width at 16 and its height at 20. The last byte read below is therefore number 23.
  ASSERT_GT(png.size(), 24u);
  // The signature's first byte is not a letter, so the name is in bytes 1 to 3.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // PNG stores numbers with the highest byte first: 00 00 01 E0 is 1 * 256 + 224 = 480. The casts
  // come before the shifts because a byte would otherwise be promoted to a signed int, which a
  // shift by 24 can overflow.
  auto be32 = [&](size_t at) { return (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) | png[at + 3]; };
  // The whole window: the 480 x 330 client area and its frame.
  EXPECT_GT(be32(16), 480u);
  EXPECT_GT(be32(20), 330u);
  // A picture that cannot be written fails its step.
  EXPECT_EQ(Run("render " + dir + "/no/such/dir/p.png\nkey Escape\n"), ExitFailure);
  EXPECT_NE(err.str().find("line 1: render"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("Cannot write the picture"), std::string::npos) << err.str();
}

TEST_F(HostScript, SqlPrintsRowsWithAHeaderTabSeparated) {
  {
    // The scope closes the database before the sql command opens the same file.
    THostDatabase db;
    // Opened without the schema steps, so the file holds the test's own table and none of the
    // host's.
    db.OpenUnstepped(dir + "/q.db");
    db.Execute("create table t (id integer, name text, price real)");
    // The rows hold what could upset a tab-separated listing: a tab, NULLs and a line break.
    db.Execute("insert into t values (1, '甲\t乙', 2.5), (2, null, null), (3, '行\n二', 10)");
  }
  ASSERT_EQ(Host({"sql", "--db", dir + "/q.db", U("select id, name as 名称, price from t order by id")}), ExitOk)
      << err.str();
  // A tab or line break inside a value is printed as a backslash and a letter, so one record
  // remains one line and its columns can still be split at tabs. NULL is spelled out, and the real
  // value 10 appears without decimals.
  EXPECT_EQ(out.str(), U("id\t名称\tprice\n1\t甲\\t乙\t2.5\n2\tNULL\tNULL\n3\t行\\n二\t10\n"));
  ASSERT_EQ(Host({"sql", "--db", dir + "/q.db", "select id from t where id > 5"}), ExitOk);
  EXPECT_EQ(out.str(), "id\n") << "a header even without rows";

  EXPECT_EQ(Host({"sql", "--db", dir + "/q.db", "select missing from t"}), ExitFailure);
  EXPECT_NE(err.str().find("no such column"), std::string::npos) << err.str();
  EXPECT_EQ(Host({"sql", "--db", dir + "/none.db", "select 1"}), ExitMissingFile);
  // SQLite by default creates a file it is told to open, so a mistyped path must be refused before
  // that happens.
  EXPECT_FALSE(FileExists(dir + "/none.db")) << "no database is made";
  // The database and the statement are both required; leaving out either one is a usage error.
  EXPECT_EQ(Host({"sql", "select 1"}), ExitUsage);
  EXPECT_EQ(Host({"sql", "--db", dir + "/q.db"}), ExitUsage);
}

TEST(HostScriptParse, ClickTitleReadsAGridAndAField) {
  // The second word selects the title form whatever its case, but only as a whole word followed by
  // something. With nothing after it, title is a control's name, and titles x y is a caption taken
  // whole.
  auto steps = ParseHostScript(U("click title DetailGrid gx\nclick Title 表格 名称\nclick title\nclick titles x y\n"));
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].Kind, THostStepKind::hsClickTitle);
  EXPECT_EQ(steps[0].Name, "DetailGrid");
  EXPECT_EQ(steps[0].Field, "gx");
  EXPECT_EQ(steps[1].Kind, THostStepKind::hsClickTitle);
  EXPECT_EQ(steps[1].Name, "表格");
  EXPECT_EQ(steps[1].Field, "名称");
  // A control named "title", or a caption that only begins so, is clicked.
  EXPECT_EQ(steps[2].Kind, THostStepKind::hsClick);
  EXPECT_EQ(steps[2].Name, "title");
  EXPECT_EQ(steps[3].Kind, THostStepKind::hsClick);
  EXPECT_EQ(steps[3].Name, "titles x y");
  // Once a word follows title, both arguments are required. The first line is refused and not read
  // as a click on a control called title Grid.
  const std::pair<const char*, const char*> bad[] = {{"click title Grid", "expected click title GRID FIELD"},
                                                     {"click title Grid gx more", "unexpected \"more\""}};
  for (const auto& [line, says] : bad) {
    try {
      ParseHostScript(std::string(line) + "\n");
      ADD_FAILURE() << line << " was taken";
    } catch (const EHostScriptError& e) {
      EXPECT_NE(e.Message().find(says), std::string::npos) << line << " -> " << e.Message();
    }
  }
}

// The platform's own boxes (here the error box of an exception a button
// raises) are printed like the host's.
TEST_F(HostScript, ThePlatformsErrorBoxIsPrinted) {
  // An exception raised in a button's handler does not fail the run: its box is shown, and the
  // next click works as usual.
  ASSERT_EQ(Run("click btnFail\nclick btnShow\nkey Escape\nwait closed\n"), ExitOk) << err.str();
  const std::vector<std::string> boxes = Boxes();
  // Must hold before the two elements are indexed.
  ASSERT_EQ(boxes.size(), 2u) << out.str();
  // The caption is left open: only the prefix before it and the text after its bracket are
  // checked.
  EXPECT_EQ(boxes[0].rfind("ErrorBox [", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find(U("] 探针出错")), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], U("MessageBox [提示] 编辑框："));
}

TEST(HostScriptParse, DoubleClickStepsReadAControlOrACell) {
  auto steps = ParseHostScript(U("dblclick Edit1\ndblclick 显示\ndblclick cell MainGrid 3 TaxCode\n"));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].Kind, THostStepKind::hsDblClick);
  EXPECT_EQ(steps[0].Name, "Edit1");
  EXPECT_EQ(steps[1].Name, "显示");
  // The word cell after dblclick switches from a control name to grid, row and field, with the
  // same row check as the plain cell step.
  EXPECT_EQ(steps[2].Kind, THostStepKind::hsDblClickCell);
  EXPECT_EQ(steps[2].Name, "MainGrid");
  EXPECT_EQ(steps[2].Row, 3);
  EXPECT_EQ(steps[2].Field, "TaxCode");
  struct Case {
    const char* Line;
    const char* Says;
  } cases[] = {
      {"dblclick", "expected a control name"},
      {"dblclick cell Grid 0 Code", "the row \"0\" is not a row number"},
      {"dblclick cell Grid 2", "expected dblclick cell GRID ROW FIELD"},
      {"dblclick cell Grid 2 Code more", "unexpected \"more\""},
  };
  for (const Case& c : cases) {
    try {
      ParseHostScript(std::string(c.Line) + "\n");
      ADD_FAILURE() << c.Line << " was taken";
    } catch (const EHostScriptError& e) {
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << c.Line << " -> " << e.Message();
    }
  }
}

// Double clicks are checked on the running form: on a control, on a visible cell, on one that
// needs scrolling, and followed by a single click on the same cell.
TEST_F(HostScript, DoubleClickStepsReachTheControlAndTheCell) {
  struct Case {
    const char* Script;  // steps before the closing Escape
    std::vector<std::string> Boxes;
  } cases[] = {
      {"dblclick Edit1\n", {"MessageBox [提示] 双击：编辑框"}},
      // The first press of a double click is a cell click; the row below
      // the shown ones is scrolled to first.
      {"dblclick cell Grid 2 Name\n", {"MessageBox [提示] 单元格：2 Name", "MessageBox [提示] 双击：2 Name"}},
      {"dblclick cell Grid 25 Qty\nclick Edit1\n", {"MessageBox [提示] 单元格：25 Qty", "MessageBox [提示] 双击：25 Qty"}},
      // Steps apart in time: a click after a double click is a click.
      {"dblclick cell Grid 3 Code\ncell Grid 3 Code\n",
       {"MessageBox [提示] 单元格：3 Code", "MessageBox [提示] 双击：3 Code", "MessageBox [提示] 单元格：3 Code"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const std::string& b : c.Boxes) want.push_back(U(b.c_str()));
    EXPECT_EQ(Run(std::string(c.Script) + "key Escape\nwait closed\n"), ExitOk) << c.Script << err.str();
    EXPECT_EQ(Boxes(), want) << c.Script;
  }
  // The grid has 30 rows, so 31 is the first number past the end; scrolling must not hide that.
  EXPECT_EQ(Run("dblclick cell Grid 31 Code\nkey Escape\n"), ExitFailure);
  EXPECT_NE(err.str().find(U("line 1: dblclick cell Grid 31 Code: the grid \"Grid\" shows 30 rows")), std::string::npos)
      << err.str();
}

// A script's waits and clicks make up input time for the timers; the wall
// clock the plug-in names files by stays the real one.
TEST_F(HostScript, ScriptedTimeLeavesTheWallClockReal) {
  std::string script;
  // These clicks account for the 30 s in the sum below, one second each.
  for (int i = 0; i < 30; ++i) script += "click chkTick\n";
  // The clock is read after both waits, 60 s and 120 s, and all the clicks. Made-up time leaking
  // into it would show about 210 s of difference, far above the 20 s allowed.
  ASSERT_EQ(Run("wait 60000\n" + script + "wait 120000\nclick btnNow\nkey Escape\nwait closed\n"), ExitOk) << err.str();
  // Taken after the run, so the time shown in the box should lie slightly before it.
  const std::time_t after = std::time(nullptr);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  const std::string prefix = U("MessageBox [提示] 时钟：");
  // Also makes sure the text is long enough for the pointer offset used in the parsing below.
  ASSERT_EQ(boxes.back().rfind(prefix, 0), 0u) << boxes.back();
  std::tm shown{};
  // strptime returns null when the text does not fit the pattern.
  ASSERT_NE(strptime(boxes.back().c_str() + prefix.size(), "%Y-%m-%d %H:%M:%S", &shown), nullptr) << boxes.back();
  // A negative value makes mktime work out itself whether daylight saving time applies; the 0 from
  // the initialisation would say that it does not, shifting the result by an hour in summer.
  shown.tm_isdst = -1;
  // 3 minutes and 30 s of made-up time; the run itself takes a moment.
  EXPECT_LE(std::abs(std::difftime(after, std::mktime(&shown))), 20.0) << boxes.back();
}

// A typed text outside GBK reaches the form with one "?" per character.
TEST_F(HostScript, TypedCharactersOutsideGbkAreOneMarkEach) {
  // Four Hangul syllables and an emoji between "a" and "b" (UTF-8 bytes).
  std::ofstream(dir + "/s.txt", std::ios::binary)
      << "click Edit1\ntype a\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEA\xB8\x80\xF0\x9F\x98\x80" "b\nclick btnShow\n"
         "expect box " << U("编辑框：a?????b") << "\nkey Escape\n";
  // Run converts its script from GBK and cannot carry these characters, so the file is written as
  // bytes and started through Host. Four syllables of 3 bytes and an emoji of 4 make 16 bytes but
  // must give five marks, so neither bytes nor UTF-16 units, of which the emoji has two, are
  // counted. The script's own expect box makes the comparison, and the exit code reports it.
  EXPECT_EQ(Host({"run", KELO_FORM_PROBE, "SSYBRetailPtypeDZ", dir + "/s.txt", "--db", dir + "/h.db"}), ExitOk)
      << err.str();
}
