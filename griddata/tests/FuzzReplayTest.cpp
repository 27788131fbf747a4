// Replays the fuzz seeds of the in-memory dataset's readers and a bounded
// run of seeded mutations through the same code as the fuzz drivers
// (truncations, bit flips, length fields pushed to extremes). A crash, a
// hang or a sanitizer report fails.
#include <gtest/gtest.h>

#include "platform/testsupport/FuzzReplay.h"
#include "griddata/fuzz/FuzzTargets.h"

namespace {

std::filesystem::path CorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "griddata/fuzz/corpus" / corpus;
}

std::vector<std::vector<uint8_t>> Seeds(const char* corpus) {
  return fuzzreplay::Seeds(CorpusDir(corpus));
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(CorpusDir(corpus), target, rounds, 20261212u);
}

}  // namespace

TEST(MemFuzzReplay, BinaryStream) {
  RunCorpus("memstream", &FuzzMemStream, 4000);
}
TEST(MemFuzzReplay, TextFile) {
  RunCorpus("memtext", &FuzzMemText, 1500);
}

TEST(MemFuzzReplay, SeedsReadAsIntended) {
  auto ds = FuzzDataset();
  for (auto& s : Seeds("memstream")) {
    TMemoryStream ms;
    ms.Data() = s;
    EXPECT_NO_THROW(ds->LoadFromStream(ms));
  }
  TMemoryStream ms;
  ms.LoadFromFile(KELO_SOURCE_DIR "/griddata/fuzz/corpus/memstream/all_kinds_v1");
  ds->LoadFromStream(ms);
  ASSERT_EQ(ds->RecordCount(), 2);
  ds->First();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "中文");
  EXPECT_EQ(ds->FieldByName("W")->AsString(), "wide");
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "memo text");
  EXPECT_EQ(ds->FieldByName("L")->AsLargeInt(), Int64(1) << 40);
  EXPECT_EQ(ds->FieldByName("S")->AsInteger(), -3);
  EXPECT_EQ(ds->FieldByName("T")->DisplayText(), DateTimeToStr(ds->FieldByName("T")->AsDateTime()));
}
