// Replays the fuzz seeds of the invoice export's readers of stored and
// received bytes and a bounded run of seeded mutations through the same
// code as the fuzz drivers. A crash, a hang or a sanitizer report fails.
// The seeds are what the system's own writers write (the export form's
// settings, the invoicing client stand-in's result files, the tax-code
// editor's saved rows): TaxexportFuzzSeeds.Write (disabled; run it with
// --gtest_also_run_disabled_tests) writes them again into the source tree.
#include <gtest/gtest.h>

#include "host/invoicer/ResultFile.h"
#include "platform/testsupport/FuzzReplay.h"
#include "taxexport/fuzz/FuzzTargets.h"

namespace {

std::filesystem::path TaxexportCorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "taxexport/fuzz/corpus" / corpus;
}

std::vector<uint8_t> TaxexportSeed(const char* corpus, const char* name) {
  std::ifstream in(TaxexportCorpusDir(corpus) / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TaxexportRunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(TaxexportCorpusDir(corpus), target, rounds, 20261213u);
}

class TaxexportFuzzReplay : public testing::Test {
 protected:
  void TearDown() override { taxexportfuzz::FreeWorld(); }
};

}  // namespace

TEST_F(TaxexportFuzzReplay, Kpinfo) {
  TaxexportRunCorpus("kpinfo", &FuzzKpinfo, 6);
}
TEST_F(TaxexportFuzzReplay, ResultFile) {
  TaxexportRunCorpus("resultfile", &FuzzResultFile, 100);
}
TEST_F(TaxexportFuzzReplay, TaxCodeRows) {
  TaxexportRunCorpus("taxcoderows", &FuzzTaxCodeRows, 60);
}

// Every settings input leaves the kept form as it opened, its grids and
// mode-dependent edits included: a campaign's runs of one input then take
// the same path whatever ran before.
TEST_F(TaxexportFuzzReplay, KpinfoLeavesTheFormAsItOpened) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  for (const char* name : {"changed", "opened", "no_source", "changed"}) {
    std::vector<uint8_t> settings = TaxexportSeed("kpinfo", name);
    FuzzKpinfo(settings.data(), settings.size());
    TPtypeDz* f = KeptExportForm(w);
    const TDzFormSettings now = CaptureSettings(f);
    EXPECT_EQ(now.Texts, w.Fresh.Texts) << name;
    EXPECT_EQ(now.Checks, w.Fresh.Checks) << name;
    EXPECT_EQ(now.Create, w.Fresh.Create) << name;
    EXPECT_EQ(now.Source, w.Fresh.Source) << name;
    EXPECT_EQ(now.Shown, w.Fresh.Shown) << name;
  }
}

// The seeds reach past the readers' refusals.
TEST_F(TaxexportFuzzReplay, SeedsReadAsIntended) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  std::vector<uint8_t> settings = TaxexportSeed("kpinfo", "changed");
  FuzzKpinfo(settings.data(), settings.size());
  {
    TFuzzScope scope(w);
    ForceDirectories(DataPath());
    WriteFileText(TPtypeDz::ConfigFileName(), String(settings.begin(), settings.end()));
    TOwned<TPtypeDz> form(Create<TPtypeDz>(nullptr));
    EXPECT_TRUE(form->RadAuto->Checked());
    EXPECT_TRUE(form->RadioButton2->Checked());
    EXPECT_EQ(form->Rg_Create->ItemIndex(), 1);
    EXPECT_EQ(form->btn1->Text(), "张三");
    form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
  }

  for (const char* name : {"gbk_done", "utf16_done"}) {
    std::vector<uint8_t> result = TaxexportSeed("resultfile", name);
    FuzzResultFile(result.data(), result.size());
    ASSERT_EQ(w.DzHost.Updates.size(), 1u) << name;
    EXPECT_EQ(w.DzHost.Updates[0].Bills, "XS-1,XS-10") << name;
  }

  std::vector<uint8_t> rows = TaxexportSeed("taxcoderows", "saved");
  FuzzTaxCodeRows(rows.data(), rows.size());
  TFuzzScope scope(w);
  EXPECT_EQ(VarToStr(w.Db.QueryValue("select TaxCode from TypeCompareTax where Type = ?1", {Variant("O'Neil片")})),
            "10'7");
}

// Writes the seeds: the settings file the export form writes as it closes
// (as it starts, and after a user changed its settings), the result files
// the invoicing client stand-in writes in each of its encodings, and the
// rows the tax-code editor saves.
TEST(TaxexportFuzzSeeds, DISABLED_Write) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  auto put = [](const char* corpus, const char* name, const std::string& bytes) {
    std::filesystem::create_directories(TaxexportCorpusDir(corpus));
    std::ofstream(TaxexportCorpusDir(corpus) / name, std::ios::binary) << bytes;
  };
  auto settingsFile = [] {
    std::ifstream in(Native(TPtypeDz::ConfigFileName()), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  {
    TFuzzScope scope(w);
    DeleteFile(TPtypeDz::ConfigFileName());
    TOwned<TPtypeDz> form(Create<TPtypeDz>(nullptr));
    form.reset();
    put("kpinfo", "opened", settingsFile());
    form.reset(Create<TPtypeDz>(nullptr));
    form->Show();
    Process();
    form->edtOut->SetText("开票/手工");
    form->edtauto->SetText("开票/自动");
    form->Edit1->SetText("开票/回写");
    form->edtcode->SetText("33.0");
    form->btn1->SetText("张三");
    form->btn2->SetText("李四");
    form->Edt_Tax->SetText("13");
    form->RadAuto->SetChecked(true);
    form->RadioButton2->SetChecked(true);
    form->Chk_HB->SetChecked(true);
    form->Chk_Tax->SetChecked(true);
    form->cbbhsbz->SetItemIndex(1);
    form->Rg_Create->SetItemIndex(1);
    Process();
    form.reset();
    put("kpinfo", "changed", settingsFile());
    DeleteFile(TPtypeDz::ConfigFileName());
  }

  TInvoiceCheck good;
  good.Valid = true;
  good.Bills = "XS-1,XS-10";
  TInvoiceCheck bad;
  bad.Bills = "XS-2";
  bad.Error = "第3行：元素“Je”的值无效";
  put("resultfile", "gbk_done", EncodeResult(ResultText(good, 1), TResultEncoding::GBK));
  put("resultfile", "utf8_done", EncodeResult(ResultText(good, 12345678), TResultEncoding::UTF8));
  put("resultfile", "utf8bom_failed", EncodeResult(ResultText(bad, 0), TResultEncoding::UTF8Bom));
  put("resultfile", "utf16_done", EncodeResult(ResultText(good, 2), TResultEncoding::UTF16));
  put("resultfile", "gbk_failed", EncodeResult(ResultText(bad, 0), TResultEncoding::GBK));

  // What the editor saves over the products' forms alone, then with two
  // codes of the user's.
  auto saveRows = [&](const char* AName) {
    TFuzzScope scope(w);
    TOwned<TTypeDzTaxCode> form(Create<TTypeDzTaxCode>(nullptr));
    form->Show();
    Process();
    form->TypeSetClick(form->TypeSet);
    form.reset();
    String rows;
    for (auto& rec : w.Db.Query("select Type, TaxCode from TypeCompareTax order by BillID").Records)
      rows += VarToStr(rec[0]) + "\t" + VarToStr(rec[1]) + "\n";
    put("taxcoderows", AName, rows);
  };
  w.Db.Execute("delete from TypeCompareTax");
  saveRows("forms");
  w.Db.Execute("insert or replace into TypeCompareTax (Type, TaxCode) values ('O''Neil片', '10''7')");
  w.Db.Execute("insert or replace into TypeCompareTax (Type, TaxCode) values ('胶囊', '1090511000000000000')");
  saveRows("saved");
  FreeWorld();
}
