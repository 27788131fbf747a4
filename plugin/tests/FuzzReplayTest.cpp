// Replays the seeds of the data file reader and a bounded run of seeded
// mutations through the same code as its fuzz driver. A crash, a hang or a
// sanitizer report fails.
#include <gtest/gtest.h>

#include "platform/testsupport/FuzzReplay.h"
#include "plugin/fuzz/FuzzTargets.h"

TEST(PlugFuzzReplay, DataFile) {
  fuzzreplay::RunCorpus(std::filesystem::path(KELO_SOURCE_DIR) / "plugin/fuzz/corpus/configvalue", &FuzzConfigValue,
                        1500, 20261212u);
  EXPECT_FALSE(FileExists(DataPath() + PathDelim + "tobr.DAT"));
}

TEST(PlugFuzzReplay, InsuranceAnswer) {
  fuzzreplay::RunCorpus(std::filesystem::path(KELO_SOURCE_DIR) / "plugin/fuzz/corpus/ybanswer", &FuzzYbAnswer, 1500,
                        20261213u);
}

TEST(PlugFuzzReplay, SettlementJournal) {
  fuzzreplay::RunCorpus(std::filesystem::path(KELO_SOURCE_DIR) / "plugin/fuzz/corpus/ybjournal", &FuzzYbJournal, 600,
                        20261214u);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
}
