// Replays the fuzz seeds and a bounded run of seeded mutations through the
// same reader code as the fuzz drivers (truncations, bit flips, length
// fields pushed to extremes). A crash, a hang or a sanitizer report fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "foundation/fuzz/FuzzTargets.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds(const char* name) {
  std::vector<std::vector<uint8_t>> r;
  std::filesystem::path dir = std::filesystem::path(KELO_SOURCE_DIR) / "foundation/fuzz/corpus" / name;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    r.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return r;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng) {
  if (b.empty()) return b;
  switch (rng() % 4) {
    case 0:  // truncate
      b.resize(rng() % b.size());
      break;
    case 1:  // flip bits
      for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
      break;
    case 2: {  // a 4-byte field pushed to an extreme
      if (b.size() < 4) break;
      static const uint32_t extremes[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x10000u};
      uint32_t v = extremes[rng() % 5];
      std::memcpy(b.data() + rng() % (b.size() - 3), &v, 4);
      break;
    }
    default:  // a random byte
      b[rng() % b.size()] = uint8_t(rng());
      break;
  }
  return b;
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t)) {
  auto seeds = Seeds(corpus);
  ASSERT_FALSE(seeds.empty());
  for (auto& s : seeds) target(s.data(), s.size());
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    auto m = Mutate(seeds[size_t(i) % seeds.size()], rng);
    if (rng() % 3 == 0) m = Mutate(m, rng);
    target(m.data(), m.size());
  }
}

}  // namespace

TEST(FuzzReplayTest, VariantStream) { RunCorpus("variant", &FuzzVariantStream); }
TEST(FuzzReplayTest, CriteriaStream) { RunCorpus("criteria", &FuzzCriteriaStream); }
TEST(FuzzReplayTest, ComponentContainer) { RunCorpus("container", &FuzzComponentContainer); }

TEST(FuzzReplayTest, SeedsReadAsIntended) {
  TFuzzCriteria c;
  for (auto& s : Seeds("criteria")) {
    auto ms = FuzzStream(s.data(), s.size());
    EXPECT_NO_THROW(c.ReadData(*ms));
  }
  for (auto& s : Seeds("container")) {
    auto ms = FuzzStream(s.data(), s.size());
    EXPECT_NO_THROW(c.LoadFromStream(*ms));
  }
}
