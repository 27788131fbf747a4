// Date sections and the built-in date groups: the sections text of each
// group over ranges of the calendar's edges, the range's fall-backs on a
// clock the test sets, and the look-up by a date text, whose halving
// search must answer exactly what the scan answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"

namespace {

struct TBuiltInCase {
  const char* Start;
  const char* End;
  Integer Group;  // 0 month, 1 week, 2 day
  const char* Text;
};

String GroupText(const TBuiltInCase& c) {
  Double s = 0, e = 0;
  DateGroupRange(c.Start, c.End, s, e);
  switch (c.Group) {
    case 0: return DateGroupMonthText(s, e);
    case 1: return DateGroupWeekText(s, e);
    default: return DateGroupDayText(s, e);
  }
}

class DateGroupsTest : public testing::Test {
 protected:
  void SetUp() override { Sys().SetNow(EncodeDate(2024, 6, 10) + 0.7); }  // a Monday
  void TearDown() override { Sys().SetNow(0); }
};

}  // namespace

TEST_F(DateGroupsTest, BuiltInGroupsCoverTheRangeFromItsMondayAndMonth) {
  const TBuiltInCase cases[] = {
      // Wednesday to the next Tuesday: two weeks, the first from the Monday before.
      {"2024-05-15", "2024-05-21", 1, "第1周,2024-05-13,2024-05-19,第2周,2024-05-20,2024-05-26"},
      // A Monday start begins the first week on that day.
      {"2024-05-13", "2024-05-19", 1, "第1周,2024-05-13,2024-05-19"},
      {"2024-01-31", "2024-03-01", 0,
       "2024年1月,2024-01-01,2024-01-31,2024年2月,2024-02-01,2024-02-29,2024年3月,2024-03-01,2024-03-31"},
      {"2023-12-31", "2024-01-01", 0, "2023年12月,2023-12-01,2023-12-31,2024年1月,2024-01-01,2024-01-31"},
      // One day: one section in every group.
      {"2024-02-29", "", 0, "2024年2月,2024-02-01,2024-02-29"},
      {"2024-02-29", "", 1, "第1周,2024-02-26,2024-03-03"},
      {"2024-02-29", "", 2, "第1天,2024-02-29,2024-02-29"},
      {"", "2024-02-29", 2, "第1天,2024-02-29,2024-02-29"},
      {"2024-02-28", "2024-03-01", 2, "第1天,2024-02-28,2024-02-28,第2天,2024-02-29,2024-02-29,第3天,2024-03-01,2024-03-01"},
      // Days that parse loosely enter as their dates.
      {"2024-1-5", "2024-1-6", 2, "第1天,2024-01-05,2024-01-05,第2天,2024-01-06,2024-01-06"},
      // No range at all is today (the clock's 2024-06-10).
      {"", "", 1, "第1周,2024-06-10,2024-06-16"},
      // A start after the end still gives one section.
      {"2024-03-05", "2024-03-01", 2, "第1天,2024-03-05,2024-03-05"},
      {"2024-03-05", "2024-03-01", 1, "第1周,2024-03-04,2024-03-10"},
      // The calendar's edges: it begins on a Monday and ends on a Friday,
      // where the last week ends with it.
      {"0001-01-01", "0001-01-08", 1, "第1周,0001-01-01,0001-01-07,第2周,0001-01-08,0001-01-14"},
      {"9999-12-20", "9999-12-31", 1, "第1周,9999-12-20,9999-12-26,第2周,9999-12-27,9999-12-31"},
      {"9999-12-29", "", 1, "第1周,9999-12-27,9999-12-31"},
      {"9999-12-31", "9999-12-29", 1, "第1周,9999-12-27,9999-12-31"},
      {"9999-11-30", "9999-12-31", 0, "9999年11月,9999-11-01,9999-11-30,9999年12月,9999-12-01,9999-12-31"},
      {"9999-12-30", "9999-12-31", 2, "第1天,9999-12-30,9999-12-30,第2天,9999-12-31,9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupText(c), c.Text) << c.Start << " ~ " << c.End << " group " << c.Group;
}

// A start or end that is no day is refused with a message naming it; it
// never becomes today, which would stretch the range by years. A range of
// more than a hundred years (a mistyped year in the data) is refused with
// a message saying how long a range the groups take.
TEST_F(DateGroupsTest, ARangeThatIsNoDayOrTooLongIsRefused) {
  const char* const tooLong = "”超过了100年，日期分组只能用于100年以内的日期范围，请检查数据中的日期是否有误。";
  const String millennium = "日期范围“1026-01-01 ~ 2026-12-31" + String(tooLong);
  const String backwards = "日期范围“2026-12-31 ~ 1026-01-01" + String(tooLong);
  const String dayOver = "日期范围“2000-01-01 ~ 2100-01-02" + String(tooLong);
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"1026-01-01", "2026-12-31"}, millennium.c_str()},
      {{"2026-12-31", "1026-01-01"}, backwards.c_str()},
      {{"2000-01-01", "2100-01-02"}, dayOver.c_str()},
      {{"2000-01-01", "2100-01-01"}, ""},
      {{"2024-06-08", "2024-02-30"}, "日期范围的截止日期“2024-02-30”不是有效的日期，不能按日期分组。"},
      {{"abc", ""}, "日期范围的开始日期“abc”不是有效的日期，不能按日期分组。"},
      {{"", "y"}, "日期范围的截止日期“y”不是有效的日期，不能按日期分组。"},
      {{"2024-13-01", "2024-06-09"}, "日期范围的开始日期“2024-13-01”不是有效的日期，不能按日期分组。"},
      {{"2024-06-09", "2024-06-10"}, ""},
  };
  for (const auto& [range, message] : cases) {
    Double s = 1, e = 1;
    EXPECT_EQ(DateGroupRange(range.first, range.second, s, e), message)
        << range.first << " ~ " << range.second;
    if (*message) {
      EXPECT_EQ(s, EncodeDate(2024, 6, 10)) << range.first;
    }
  }
}

// A century by day, week and month: every section is there, the last one
// ends the range (each group is built in one pass over the text).
TEST_F(DateGroupsTest, ACenturyOfSectionsIsBuiltWhole) {
  Double s = 0, e = 0;
  ASSERT_EQ(DateGroupRange("1925-01-01", "2024-12-31", s, e), "");
  auto sections = [](const String& text) { return (std::count(text.begin(), text.end(), ',') + 1) / 3; };
  auto endsWith = [](const String& text, const String& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  const String days = DateGroupDayText(s, e);
  EXPECT_EQ(sections(days), 36525);
  EXPECT_TRUE(endsWith(days, ",第36525天,2024-12-31,2024-12-31")) << days.substr(days.size() - 40);
  const String weeks = DateGroupWeekText(s, e);
  EXPECT_EQ(sections(weeks), 5219);  // 1924-12-29 (a Monday) to 2025-01-05
  EXPECT_TRUE(endsWith(weeks, ",第5219周,2024-12-30,2025-01-05"));
  const String months = DateGroupMonthText(s, e);
  EXPECT_EQ(sections(months), 1200);
  EXPECT_TRUE(endsWith(months, ",2024年12月,2024-12-01,2024-12-31"));
}

TEST_F(DateGroupsTest, LookUpFindsTheHoldingSectionOrSaysNoneHoldsIt) {
  TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
  sections->Add("一", "2024-01-01", "2024-01-31");
  sections->Add("二", "2024-02-01", "2024-02-29");
  sections->Add("四", "2024-04-01", "2024-04-30");
  const std::pair<const char*, const char*> cases[] = {
      {"2023-12-31", "不在日期段中"}, {"2024-01-01", "一"}, {"2024-01-31", "一"}, {"2024-02-29", "二"},
      {"2024-03-15", "不在日期段中"}, {"2024-04-30", "四"}, {"2024-05-01", "不在日期段中"},
  };
  for (auto [date, caption] : cases) EXPECT_EQ(sections->CaptionOf(date), caption) << date;
  TOwned<TDateSectionData> copy = MakeOwned<TDateSectionData>();
  copy->Add("旧", "2000-01-01", "2000-01-02");
  CloneDateSectionData(sections.get(), copy.get());
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->SectionCaption(2), "四");
  EXPECT_EQ(copy->SectionEndDate(1), "2024-02-29");
  CloneDateSectionData(nullptr, copy.get());
  EXPECT_EQ(copy->Count(), 0);
  CloneDateSectionData(sections.get(), nullptr);
}

// Ordered disjoint sets take the halving search; overlapping, unordered
// and reversed sets the scan. Both must give the first holding section.
TEST_F(DateGroupsTest, HalvingAndScanAgreeOnRandomSets) {
  std::mt19937 rng(20240610);
  const Double base = EncodeDate(2024, 1, 1);
  for (Integer round = 0; round < 300; ++round) {
    TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
    const bool ordered = round % 2 == 0;
    Double day = base;
    const Integer n = Integer(rng() % 12);
    for (Integer i = 0; i < n; ++i) {
      Double first = 0, last = 0;
      if (ordered) {
        first = day + rng() % 4;
        last = first + rng() % 6;
        day = last + 1;
      } else {
        first = base + rng() % 60;
        last = first + Integer(rng() % 10) - 2;
      }
      sections->Add(DayText(first), DayText(first), DayText(last));
    }
    for (Integer d = -2; d < 70; ++d) {
      const String date = DayText(base + d);
      ASSERT_EQ(sections->IndexOf(date), sections->IndexOfByScan(date)) << "round " << round << " " << date;
    }
  }
}

// The halving compares the first 16 bytes as numbers and the texts only on
// a tie: texts that are no day, shorter, longer than 16 bytes with a shared
// head, with high or zero bytes, must still be found as the scan finds them.
TEST_F(DateGroupsTest, HalvingAndScanAgreeOnTextsOfAnyLength) {
  std::mt19937 rng(7);
  const std::vector<String> pieces = {String(), "2024-01-0", "2024-01-01x", String(1, '\0'), "\xff", "a", "2024-01-"};
  auto text = [&] {
    String t;
    for (unsigned k = rng() % 4; k > 0; --k) t += pieces[rng() % pieces.size()];
    return t;
  };
  for (Integer round = 0; round < 200; ++round) {
    std::vector<String> texts;
    for (int i = rng() % 16; i >= 0; --i) texts.push_back(text());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    TOwned<TDateSectionData> sections = MakeOwned<TDateSectionData>();
    // Sorted distinct texts paired off: ordered and disjoint, some one-text
    // sections among them.
    for (size_t i = 0; i < texts.size();) {
      const size_t last = rng() % 3 == 0 || i + 1 == texts.size() ? i : i + 1;
      sections->Add("s" + std::to_string(i), texts[i], texts[last]);
      i = last + 1;
    }
    std::vector<String> probes = texts;
    for (int i = 0; i < 30; ++i) probes.push_back(text());
    for (const String& p : probes) {
      ASSERT_EQ(sections->IndexOf(p), sections->IndexOfByScan(p)) << "round " << round << " " << p;
      const Integer i = sections->IndexOfByScan(p);
      EXPECT_EQ(sections->CaptionOf(p), i < 0 ? String("不在日期段中") : sections->SectionCaption(i));
    }
  }
}
