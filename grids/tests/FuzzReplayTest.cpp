// Replays the fuzz seeds of the grid controls' readers and a bounded run of
// seeded mutations through the same code as the fuzz drivers (truncations,
// bit flips, length fields pushed to extremes). A crash, a hang or a
// sanitizer report fails.
#include <gtest/gtest.h>

#include "grids/fuzz/FuzzTargets.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

std::filesystem::path CorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "grids/fuzz/corpus" / corpus;
}

std::vector<uint8_t> Seed(const char* corpus, const char* name) {
  std::ifstream in(CorpusDir(corpus) / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(CorpusDir(corpus), target, rounds, 20261212u);
}

// The grid the entry points share goes with each test.
class GridsFuzzReplay : public testing::Test {
 protected:
  void TearDown() override { gridsfuzz::FreeWorld(); }
};

}  // namespace

// The colwidths_overflow seeds once overflowed the layout sums (extents up
// to INT32_MAX straight from the stream).
TEST_F(GridsFuzzReplay, GridStream) {
  RunCorpus("gridstream", &FuzzGridStream, 600);
}
TEST_F(GridsFuzzReplay, FilterFile) {
  RunCorpus("filterfile", &FuzzFilterFile, 600);
}
TEST_F(GridsFuzzReplay, FilterValue) {
  RunCorpus("filtervalue", &FuzzFilterValue, 600);
}
TEST_F(GridsFuzzReplay, GridSearch) {
  RunCorpus("gridsearch", &FuzzGridSearch, 400);
}
TEST_F(GridsFuzzReplay, MaskPaste) {
  RunCorpus("maskpaste", &FuzzMaskPaste, 300);
}

// The seeds say what they are meant to: each reaches past the reader's
// refusals into the grid.
TEST_F(GridsFuzzReplay, SeedsReadAsIntended) {
  using namespace gridsfuzz;
  TFuzzWorld& w = World();
  std::vector<uint8_t> columns = Seed("gridstream", "columns");
  FuzzGridStream(columns.data(), columns.size());
  ASSERT_EQ(w.Grid->Columns()->Count(), 4);
  EXPECT_EQ(w.Grid->Columns()->GetColumn(0)->Title()->Caption(), "名称");
  EXPECT_EQ(w.Grid->Columns()->GetColumn(0)->Width(), 120);
  // The extents after the columns: the indicator, then the first column.
  std::vector<uint8_t> all = Seed("gridstream", "all");
  FuzzGridStream(all.data(), all.size());
  EXPECT_EQ(w.Grid->Columns()->GetColumn(0)->Width(), 100);

  std::vector<uint8_t> file = Seed("filterfile", "nested");
  FuzzFilterFile(file.data(), file.size());
  EXPECT_FALSE(w.Builder->Criteria()->IsEmpty());
  EXPECT_TRUE(w.Grid->GetFilter()->GetActive());
  EXPECT_LT(w.Grid->DataRowCount(), kFuzzRows);

  std::vector<uint8_t> value = Seed("filtervalue", "id_equal");
  FuzzFilterValue(value.data(), value.size());
  EXPECT_EQ(w.Grid->DataRowCount(), 1);

  std::vector<uint8_t> search = Seed("gridsearch", "all_text");
  FuzzGridSearch(search.data(), search.size());
  EXPECT_EQ(w.Grid->GetSearch()->SearchText(), "N1");

  std::vector<uint8_t> paste = Seed("maskpaste", "date");
  FuzzMaskPaste(paste.data(), paste.size());
  EXPECT_EQ(Clipboard().AsText(), "2024-01-05");
}
