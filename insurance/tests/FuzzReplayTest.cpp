// Replays the seeds of the settlement-list reader and a bounded run of
// seeded mutations through the same code as its fuzz driver. A crash, a
// hang or a sanitizer report fails.
#include <gtest/gtest.h>

#include "insurance/fuzz/FuzzTargets.h"
#include "platform/testsupport/FuzzReplay.h"

TEST(InsuranceFuzzReplay, SettlementList) {
  fuzzreplay::RunCorpus(std::filesystem::path(KELO_SOURCE_DIR) / "insurance/fuzz/corpus/payinfolist",
                        &FuzzPayinfoList, 1500, 20261213u);
}
