// Replays the fuzz seeds of the in-memory dataset's readers and a bounded
// run of seeded mutations through the same code as the fuzz drivers
// (truncations, bit flips, length fields pushed to extremes). A crash, a
// hang or a sanitizer report fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "griddata/fuzz/FuzzTargets.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds(const char* name) {
  std::vector<std::vector<uint8_t>> r;
  std::filesystem::path dir = std::filesystem::path(KELO_SOURCE_DIR) / "griddata/fuzz/corpus" / name;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    r.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng) {
  if (b.empty()) return b;
  switch (rng() % 5) {
    case 0:  // truncate
      b.resize(rng() % b.size());
      break;
    case 1:  // flip bits
      for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
      break;
    case 2: {  // a 4-byte length pushed to an extreme
      if (b.size() < 4) break;
      static const uint32_t extremes[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x10000u, 0};
      uint32_t v = extremes[rng() % 6];
      std::memcpy(b.data() + rng() % (b.size() - 3), &v, 4);
      break;
    }
    case 3: {  // a 2-byte length pushed to an extreme
      if (b.size() < 2) break;
      static const uint16_t extremes[] = {0x7FFF, 0x8000, 0xFFFF, 256, 255};
      uint16_t v = extremes[rng() % 5];
      std::memcpy(b.data() + rng() % (b.size() - 1), &v, 2);
      break;
    }
    default:  // a random byte
      b[rng() % b.size()] = uint8_t(rng());
      break;
  }
  return b;
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  auto seeds = Seeds(corpus);
  ASSERT_FALSE(seeds.empty());
  for (auto& s : seeds) target(s.data(), s.size());
  std::mt19937 rng(20261212);
  for (int i = 0; i < rounds; ++i) {
    auto m = Mutate(seeds[size_t(i) % seeds.size()], rng);
    if (rng() % 3 == 0) m = Mutate(m, rng);
    target(m.data(), m.size());
  }
}

}  // namespace

TEST(MemFuzzReplay, BinaryStream) { RunCorpus("memstream", &FuzzMemStream, 4000); }
TEST(MemFuzzReplay, TextFile) { RunCorpus("memtext", &FuzzMemText, 1500); }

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
