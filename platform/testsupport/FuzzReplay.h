// Test support shared by the folders' fuzz replays: the seeds of a corpus
// folder and a bounded run of seeded mutations of them (truncations, bit
// flips, 4- and 2-byte length fields pushed to extremes, random bytes),
// all fed through the same entry code as the fuzz drivers. A crash, a hang
// or a sanitizer report fails the calling test. Header only: the platform
// library does not carry it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace fuzzreplay {

// Every file of the folder, in name order (so a run is repeatable).
inline std::vector<std::vector<uint8_t>> Seeds(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::vector<uint8_t>> r;
  for (auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    r.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return r;
}

inline std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng) {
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

// The seeds, then `rounds` mutations (a third of them mutated twice).
inline void RunCorpus(const std::filesystem::path& dir, void (*target)(const uint8_t*, size_t), int rounds,
                      uint32_t seed) {
  auto seeds = Seeds(dir);
  ASSERT_FALSE(seeds.empty()) << dir;
  for (auto& s : seeds) target(s.data(), s.size());
  std::mt19937 rng(seed);
  for (int i = 0; i < rounds; ++i) {
    auto m = Mutate(seeds[size_t(i) % seeds.size()], rng);
    if (rng() % 3 == 0) m = Mutate(m, rng);
    target(m.data(), m.size());
  }
}

}  // namespace fuzzreplay
