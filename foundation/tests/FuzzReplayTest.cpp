// Replays the fuzz seeds and a bounded run of seeded mutations through the
// same reader code as the fuzz drivers (truncations, bit flips, length
// fields pushed to extremes). A crash, a hang or a sanitizer report fails.
#include <gtest/gtest.h>

#include "platform/testsupport/FuzzReplay.h"
#include "foundation/fuzz/FuzzTargets.h"

namespace {

std::filesystem::path CorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "foundation/fuzz/corpus" / corpus;
}

std::vector<std::vector<uint8_t>> Seeds(const char* corpus) {
  return fuzzreplay::Seeds(CorpusDir(corpus));
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t)) {
  fuzzreplay::RunCorpus(CorpusDir(corpus), target, 20000, 20240611u);
}

}  // namespace

TEST(FuzzReplayTest, VariantStream) {
  RunCorpus("variantstream", &FuzzVariantStream);
}
TEST(FuzzReplayTest, CriteriaStream) {
  RunCorpus("criteriastream", &FuzzCriteriaStream);
}
TEST(FuzzReplayTest, ComponentContainer) {
  RunCorpus("componentcontainer", &FuzzComponentContainer);
}

TEST(FuzzReplayTest, Expression) {
  RunCorpus("expression", &FuzzExpression);
}

TEST(FuzzReplayTest, SeedsReadAsIntended) {
  TFuzzCriteria c;
  for (auto& s : Seeds("criteriastream")) {
    auto ms = FuzzStream(s.data(), s.size());
    EXPECT_NO_THROW(c.ReadData(*ms));
  }
  for (auto& s : Seeds("componentcontainer")) {
    auto ms = FuzzStream(s.data(), s.size());
    EXPECT_NO_THROW(c.LoadFromStream(*ms));
  }
}
