// Replays the fuzz seeds of the platform's readers and a bounded run of
// seeded mutations through the same code as the fuzz drivers (truncations,
// bit flips, length fields pushed to extremes). A crash, a hang or a
// sanitizer report fails.
#include <gtest/gtest.h>

#include "platform/fuzz/FuzzTargets.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

std::filesystem::path CorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "platform/fuzz/corpus" / corpus;
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(CorpusDir(corpus), target, rounds, 20261212u);
}

}  // namespace

TEST(PlatformFuzzReplay, ComponentImage) { RunCorpus("componentimage", &FuzzComponentImage, 8000); }
TEST(PlatformFuzzReplay, DataPacket) { RunCorpus("datapacket", &FuzzDataPacket, 8000); }
TEST(PlatformFuzzReplay, ParamPacket) { RunCorpus("parampacket", &FuzzParamPacket, 8000); }
TEST(PlatformFuzzReplay, ClientDataSet) { RunCorpus("clientdataset", &FuzzClientDataSet, 3000); }
TEST(PlatformFuzzReplay, ClientEdits) { RunCorpus("clientedits", &FuzzClientEdits, 300); }
TEST(PlatformFuzzReplay, ClientFilter) { RunCorpus("clientfilter", &FuzzClientFilter, 3000); }
TEST(PlatformFuzzReplay, IniFile) { RunCorpus("inifile", &FuzzIniFile, 1500); }
TEST(PlatformFuzzReplay, StringList) { RunCorpus("stringlist", &FuzzStringList, 5000); }
TEST(PlatformFuzzReplay, XMLDocument) { RunCorpus("xmldocument", &FuzzXMLDocument, 1500); }

// The seeds are what they are meant to be: well-formed inputs that load,
// so that the mutations start from the readers' main paths.
TEST(PlatformFuzzReplay, SeedsReadAsIntended) {
  for (auto& s : fuzzreplay::Seeds(CorpusDir("componentimage")))
    EXPECT_NO_THROW(platformfuzz::ReadImage(s));
  for (auto& s : fuzzreplay::Seeds(CorpusDir("datapacket"))) EXPECT_NO_THROW(DecodeDataPacket(FuzzBytes(s.data(), s.size())));
  for (auto& s : fuzzreplay::Seeds(CorpusDir("parampacket"))) EXPECT_NO_THROW(DecodeParamPacket(FuzzBytes(s.data(), s.size())));
  auto packet = [](const char* seed) {
    std::ifstream in(CorpusDir("clientdataset") / seed, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FuzzBytes(b.data(), b.size());
  };
  auto ds = MakeOwned<TClientDataSet>();
  for (const char* seed : {"host_result", "widened", "huge_declared", "no_records"})
    EXPECT_NO_THROW(ds->SetData(packet(seed))) << seed;
  EXPECT_THROW(ds->SetData(packet("duplicate_names")), EDatabaseError);  // found by fuzzing
  ds->SetData(packet("all_kinds"));
  ASSERT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("名称")->AsString(), "阿司匹林");
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "备注 memo");
  EXPECT_EQ(ds->FieldByName("N")->AsString(), "-0.001");
  auto filtered = FuzzFilterDataSet();
  filtered->SetFilter("Price > 5 AND Qty < 5");
  filtered->SetFiltered(true);
  EXPECT_EQ(filtered->RecordCount(), 1);
}
