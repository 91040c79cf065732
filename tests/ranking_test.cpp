#include "ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arrangements.h"
#include "reference_ranking.h"
#include "table_selection.h"

namespace quendril {
namespace {

using reference::StandingsTable;

// Entry k (from 1) is named "Ek", so that orders read as in the worked cases.
StandingsTable TableOf(const std::vector<int32_t>& totals) {
  StandingsTable table;
  for (size_t k = 0; k < totals.size(); ++k) {
    StandingEntry entry;
    entry.Total = totals[k];
    entry.Name.Assign("E" + std::to_string(k + 1));
    table.push_back(entry);
  }
  return table;
}

std::string Names(const StandingsTable& table) {
  std::string names;
  for (const auto& entry : table)
    names += (names.empty() ? "" : " ") + std::string(entry.Name.View());
  return names;
}

std::string Names(const TopTen& top) {
  std::string names;
  for (int k = 0; k < top.TopCount; ++k) {
    names +=
        (names.empty() ? "" : " ") + std::string(top.Slots[static_cast<size_t>(k)].Name.View());
  }
  return names;
}

struct RankingCase {
  const char* what;
  std::vector<int32_t> totals;
  const char* sorted;
  const char* top;
};

const RankingCase kCases[] = {
    {"empty table", {}, "", ""},
    {"one positive", {7}, "E1", "E1"},
    {"one zero", {0}, "E1", ""},
    {"two equal", {4, 4}, "E2 E1", "E1 E2"},
    {"three equal", {4, 4, 4}, "E3 E2 E1", "E1 E2 E3"},
    {"five equal", {5, 5, 5, 5, 5}, "E4 E5 E3 E1 E2", "E2 E1 E3 E5 E4"},
    {"two values tied", {10, 20, 10, 20, 10}, "E3 E5 E1 E4 E2", "E2 E4 E1 E5 E3"},
    {"ties at the tenth place", std::vector<int32_t>(12, 12),
     "E9 E8 E7 E12 E11 E10 E3 E2 E1 E6 E5 E4", "E4 E5 E6 E1 E2 E3 E10 E11 E12 E7"},
    {"zeros and ties",
     {3, 0, 5, 5, 1, 5, 0, 2, 5, 5, 4, 5, 5},
     "E7 E2 E5 E8 E1 E11 E10 E12 E13 E6 E4 E9 E3",
     "E3 E9 E4 E6 E13 E12 E10 E11 E1 E8"},
    {"all zero", {0, 0, 0, 0}, "E3 E4 E1 E2", ""},
    {"ascending",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     "E1 E2 E3 E4 E5 E6 E7 E8 E9 E10 E11",
     "E11 E10 E9 E8 E7 E6 E5 E4 E3 E2"},
    {"descending",
     {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     "E11 E10 E9 E8 E7 E6 E5 E4 E3 E2 E1",
     "E1 E2 E3 E4 E5 E6 E7 E8 E9 E10"},
    {"negative below zero", {-5, 0, 3}, "E1 E2 E3", "E3"},
};

TEST(Ranking, OrdersAndSelectsAsTheWorkedCases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StandingsTable table = TableOf(c.totals);
    const auto kept = static_cast<int32_t>(table.size());
    StandingsTable partly = table;
    SortStandings(table, 0, kept - 1, 0);
    EXPECT_EQ(Names(table), c.sorted);
    const TopTen top = SelectTopTen(table);
    EXPECT_EQ(Names(top), c.top);
    // The run sorts only as far as the selection looks.
    SortStandings(partly, 0, kept - 1, TopPositionsFrom(kept));
    EXPECT_EQ(Names(SelectTopTen(partly)), c.top);
    for (int k = top.TopCount; k < kTopSlots; ++k) {
      const auto& slot = top.Slots[static_cast<size_t>(k)];
      EXPECT_EQ(slot.Total, 0);
      EXPECT_EQ(slot.Name.Length, 0);
    }
  }
}

TEST(Ranking, MatchesThePlainRecursiveSortOnRandomTables) {
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    const int size = static_cast<int>(random() % 901);
    const int spread = 1 + static_cast<int>(random() % 40);
    std::vector<int32_t> totals;
    for (int k = 0; k < size; ++k) totals.push_back(static_cast<int32_t>(random() % spread));
    StandingsTable ours = TableOf(totals);
    StandingsTable theirs = ours;
    StandingsTable partly = ours;
    SortStandings(ours, 0, size - 1, 0);
    reference::Sort(theirs, 1, size);
    ASSERT_EQ(Names(ours), Names(theirs)) << "round " << round;
    const int32_t from = TopPositionsFrom(size);
    SortStandings(partly, 0, size - 1, from);
    partly.erase(partly.begin(), partly.begin() + from);
    theirs.erase(theirs.begin(), theirs.begin() + from);
    ASSERT_EQ(Names(partly), Names(theirs)) << "round " << round;
  }
}

// Every field of every row, so that two top tens compare byte for byte.
std::string Rows(const std::vector<StandingEntry>& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += std::string(row.Name.View()) + " " + std::to_string(row.Posts) + "/" +
            std::to_string(row.Calls) + "/" + std::to_string(row.Uploads) + "=" +
            std::to_string(row.Total) + "\n";
  }
  return text;
}

// The ten keys the ranking names, none when it cannot name them.
std::vector<StandingKey> NamedKeys(KeptUsers& kept, RankingPath* taken = nullptr) {
  const std::optional<std::vector<StandingKey>> keys = TopKeys(kept, taken);
  EXPECT_TRUE(keys.has_value());
  return keys.value_or(std::vector<StandingKey>{});
}

// What the run ranks: the keys the scan keeps, the ten named by TopKeys, and
// their standings taken from the table, as the run reads them from the file
// again.
std::vector<StandingEntry> RunsTopTen(const StandingsTable& table, KeptUsers& kept) {
  for (size_t k = 0; k < table.size(); ++k)
    EXPECT_TRUE(kept.Keep(table[k].Total, static_cast<uint32_t>(k)));
  std::vector<StandingEntry> rows;
  for (const StandingKey key : NamedKeys(kept)) {
    rows.push_back(table[key.Index()]);
    EXPECT_EQ(rows.back().Total, key.Total());
  }
  return rows;
}

StandingsTable Numbered(const std::vector<int32_t>& totals) {
  StandingsTable table = TableOf(totals);
  // Counts that add up to each total, so that a row taken from the wrong
  // user shows.
  for (auto& entry : table) {
    entry.Posts = static_cast<int32_t>(entry.Total / 3);
    entry.Calls = static_cast<int32_t>(entry.Total / 2);
    entry.Uploads = static_cast<int32_t>(entry.Total) - entry.Posts - entry.Calls;
  }
  return table;
}

// Arrangements that a quicksort on the middle entry finds hard, and those
// of boards after a reset, against the plain recursive sort of every
// standing: the same ten rows in the same order, every number included.
TEST(Ranking, TheRunsTopTenIsThePlainSortsOnEveryArrangement) {
  std::mt19937 random(777);
  struct Shape {
    const char* what;
    std::function<int32_t(int, int)> total;  // of user k of n
  };
  const Shape shapes[] = {
      {"all equal", [](int, int) { return 1; }},
      {"few values", [&](int, int) { return 1 + static_cast<int32_t>(random() % 4); }},
      {"ascending", [](int k, int) { return k + 1; }},
      {"descending", [](int k, int n) { return n - k; }},
      {"random", [&](int, int) { return static_cast<int32_t>(random() % 5000); }},
      {"random with zeros and negatives",
       [&](int, int) { return static_cast<int32_t>(random() % 30) - 3; }},
      {"ties at the tenth place", [](int k, int) { return k % 500 == 0 ? 100 + k : 50; }},
      {"equal but the first few", [](int k, int) { return k < 5 ? 9 : 2; }},
  };
  for (const auto& shape : shapes) {
    for (const int n : {0, 1, 9, 10, 11, 300, 2000, 5000, 12000}) {
      SCOPED_TRACE(std::string(shape.what) + " of " + std::to_string(n));
      std::vector<int32_t> totals;
      for (int k = 0; k < n; ++k) totals.push_back(shape.total(k, n));
      const StandingsTable table = Numbered(totals);
      KeptUsers kept;
      ASSERT_EQ(Rows(RunsTopTen(table, kept)), Rows(reference::TopTen(table)));
    }
  }
  for (const int n : {300, 2000, 12000}) {
    SCOPED_TRACE("middle-pivot killer of " + std::to_string(n));
    const StandingsTable table = Numbered(arrangements::MiddlePivotKiller(n));
    KeptUsers kept;
    ASSERT_EQ(Rows(RunsTopTen(table, kept)), Rows(reference::TopTen(table)));
  }
}

// Users the scan leaves out take their record numbers with them: the keys
// of the ten name the records of the users the sort of the kept ones puts
// there, on boards where ties at the top make the ranking sort.
TEST(Ranking, UsersLeftOutKeepTheRecordNumbersOfTheOthersRight) {
  std::mt19937 random(99);
  for (const int n : {300, 5000, 12000}) {
    for (const int spread : {3000, 40}) {
      SCOPED_TRACE(std::to_string(n) + " records, totals below " + std::to_string(spread));
      std::vector<int32_t> totals;
      std::vector<uint32_t> records;
      KeptUsers kept;
      for (int record = 0; record < n; ++record) {
        const auto total = static_cast<int32_t>(random() % static_cast<unsigned>(spread));
        // Every third record left out, and a run of them now and then.
        if (record % 3 == 0 || (record / 100) % 7 == 3) continue;
        totals.push_back(total);
        records.push_back(static_cast<uint32_t>(record));
        ASSERT_TRUE(kept.Keep(total, static_cast<uint32_t>(record)));
      }
      const StandingsTable table = Numbered(totals);
      std::vector<StandingEntry> rows;
      for (const StandingKey key : NamedKeys(kept)) {
        const auto at = std::find(records.begin(), records.end(), key.Index());
        ASSERT_NE(at, records.end()) << "record " << key.Index() << " was left out";
        rows.push_back(table[static_cast<size_t>(at - records.begin())]);
      }
      EXPECT_EQ(Rows(rows), Rows(reference::TopTen(table)));
    }
  }
}

// When the eleven highest totals all differ the ten places are fixed
// whatever the sort would do with the rest, and the arrangement that makes
// the sort quadratic is not sorted at all.
TEST(Ranking, TheKillerArrangementIsNeverSorted) {
  const StandingsTable table = Numbered(arrangements::MiddlePivotKiller(400000));
  KeptUsers kept;
  for (size_t k = 0; k < table.size(); ++k)
    ASSERT_TRUE(kept.Keep(table[k].Total, static_cast<uint32_t>(k)));
  EXPECT_TRUE(kept.TopIsFixed());
  KeptUsers again;
  const std::vector<StandingEntry> rows = RunsTopTen(table, again);
  ASSERT_EQ(rows.size(), 10u);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].Total, 400000 - static_cast<int>(k));
}

TEST(Ranking, HardArrangementsNeverGoDeeperThanTheirLogarithm) {
  for (const int32_t n : {1000, 20000}) {
    for (const auto& arrangement : arrangements::Hardest(n)) {
      SCOPED_TRACE(arrangement.Name + " of " + std::to_string(n));
      StandingsTable table = TableOf(arrangement.Totals);
      const int32_t depth = SortStandings(table, 0, n - 1, 0);
      EXPECT_GE(depth, 1);
      EXPECT_LE(depth, 1 + static_cast<int32_t>(std::log2(n)));
      for (size_t k = 1; k < table.size(); ++k) ASSERT_LE(table[k - 1].Total, table[k].Total);
    }
  }
}

// The users at the positions from keep_from on after the plain sort, by
// their places in the table before it.
std::vector<uint32_t> PlainSortsPlaces(const std::vector<int64_t>& totals, int32_t keep_from) {
  StandingsTable table(totals.size());
  for (size_t k = 0; k < totals.size(); ++k) {
    table[k].Total = totals[k];
    table[k].Posts = static_cast<int32_t>(k);
  }
  reference::Sort(table, 1, static_cast<int>(table.size()));
  std::vector<uint32_t> places;
  for (size_t k = static_cast<size_t>(keep_from); k < table.size(); ++k)
    places.push_back(static_cast<uint32_t>(table[k].Posts));
  return places;
}

// The same by the ranking's sort of keys, which name their places, with
// summary blocks of kBlock entries, made at once when kPlainPasses is 0, and
// runs of partitions that set apart one entry played through apart in
// ranges from kPeelLeast entries on, and plain scans by blocks of
// kScanBlock entries.
template <ptrdiff_t kBlock = kSummaryBlock, ptrdiff_t kPlainPasses = 4, ptrdiff_t kPeelLeast = 256,
          ptrdiff_t kScanBlock = 64>
std::vector<uint32_t> KeySortsPlaces(const std::vector<int64_t>& totals, int32_t keep_from) {
  std::vector<StandingKey> keys;
  for (size_t k = 0; k < totals.size(); ++k)
    keys.push_back(StandingKey(totals[k], static_cast<uint32_t>(k)));
  SortTopPlaces<KeyRanks, kBlock, kPlainPasses, kPeelLeast, kScanBlock>(
      keys.data(), static_cast<int32_t>(keys.size()), keep_from, [](int32_t, int32_t) {});
  std::vector<uint32_t> places;
  for (size_t k = static_cast<size_t>(keep_from); k < keys.size(); ++k)
    places.push_back(keys[k].Index());
  return places;
}

// And by its sort of bare totals, which follows the places through the
// exchanges it is told of.
template <typename Stored, ptrdiff_t kBlock = kSummaryBlock, ptrdiff_t kPlainPasses = 4,
          ptrdiff_t kPeelLeast = 256, ptrdiff_t kScanBlock = 64>
std::vector<uint32_t> TotalSortsPlaces(const std::vector<int64_t>& totals, int32_t keep_from) {
  std::vector<Stored> sorted(totals.begin(), totals.end());
  std::vector<uint32_t> places(totals.size());
  std::iota(places.begin(), places.end(), 0u);
  SortTopPlaces<TotalRanks<Stored>, kBlock, kPlainPasses, kPeelLeast, kScanBlock>(
      sorted.data(), static_cast<int32_t>(sorted.size()), keep_from, [&](int32_t a, int32_t b) {
        std::swap(places[static_cast<size_t>(a)], places[static_cast<size_t>(b)]);
      });
  places.erase(places.begin(), places.begin() + keep_from);
  return places;
}

std::vector<StandingEntry> RunsTopTenOf(const std::vector<int64_t>& totals,
                                        RankingPath* taken = nullptr) {
  KeptUsers kept;
  for (size_t k = 0; k < totals.size(); ++k)
    EXPECT_TRUE(kept.Keep(totals[k], static_cast<uint32_t>(k)));
  std::vector<StandingEntry> rows;
  for (const StandingKey key : NamedKeys(kept, taken)) {
    StandingEntry row;
    row.Total = key.Total();
    row.Posts = static_cast<int32_t>(key.Index());
    rows.push_back(row);
  }
  return rows;
}

std::vector<StandingEntry> PlainTopTenOf(const std::vector<int64_t>& totals) {
  StandingsTable table(totals.size());
  for (size_t k = 0; k < totals.size(); ++k) {
    table[k].Total = totals[k];
    table[k].Posts = static_cast<int32_t>(k);
  }
  return reference::TopTen(table);
}

const char* PathName(RankingPath path) {
  switch (path) {
    case RankingPath::kFixedTop:
      return "the eleven highest alone";
    case RankingPath::kSortedTotals:
      return "the totals sorted where they lie";
    case RankingPath::kSortedKeys:
      return "every key sorted";
  }
  return "?";
}

// Each way the ranking can find the ten is taken where it should be, and
// gives the plain sort's rows: a way left when it should not be, to a slower
// one that finds the same rows, shows here and nowhere else.
TEST(Ranking, EachWayToTheTenIsTakenWhereItShouldBeAndGivesThePlainSortsRows) {
  std::mt19937 random(404);
  const auto numbers = [](std::initializer_list<int64_t> totals) {
    return std::vector<int64_t>(totals);
  };
  const auto many = [&random](int n, std::function<int64_t(int)> total) {
    std::vector<int64_t> totals;
    for (int k = 0; k < n; ++k) totals.push_back(total(k));
    return totals;
  };
  const int64_t wide = int64_t{3} << 31;
  const struct {
    const char* what;
    std::vector<int64_t> totals;
    RankingPath path;
  } cases[] = {
      {"the eleven highest all differ",
       numbers({4, 4, 4, 30, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 31}), RankingPath::kFixedTop},
      {"fewer than eleven, all different", numbers({3, 0, 9, 4}), RankingPath::kFixedTop},
      {"nine different above a tie of the tenth with the eleventh",
       numbers({20, 1, 19, 2, 18, 17, 5, 16, 15, 14, 13, 5, 12, 3}), RankingPath::kSortedTotals},
      {"nine different above a tie at the tenth place among many",
       many(3000,
            [](int k) {
              return k % 300 == 7 && k < 2700 ? 1000 + k : (k % 11 == 0 ? 900 : k % 700);
            }),
       RankingPath::kSortedTotals},
      {"zeros and fewer than ten positive, tied", numbers({0, 3, 0, 0, 3, 0, 2, 0, 0, 3, 0, 0}),
       RankingPath::kSortedTotals},
      {"thousands who can reach the ten, exchanged among themselves",
       many(6000, [&random](int) { return 1 + static_cast<int64_t>(random() % 3); }),
       RankingPath::kSortedTotals},
      {"zeros and fewer than ten positive, tied, beyond 32 bits",
       numbers({0, wide, 0, 0, wide, 0, 1, 0, 0, wide, 0, 0}), RankingPath::kSortedKeys},
      {"more who can reach the ten than are followed",
       many(20000, [](int k) { return k % 10 == 0 ? 2 : 9; }), RankingPath::kSortedKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RankingPath taken{};
    const std::vector<StandingEntry> rows = RunsTopTenOf(c.totals, &taken);
    EXPECT_STREQ(PathName(taken), PathName(c.path));
    EXPECT_EQ(Rows(rows), Rows(PlainTopTenOf(c.totals)));
  }
}

// Once the totals are sorted where they lay, the room no longer tells which
// user holds which: asked again, the ranking names nobody rather than ten
// users read from the sorted room as if it were still in file order.
TEST(Ranking, TotalsSortedWhereTheyLayNameNobodyASecondTime) {
  KeptUsers kept;
  const std::vector<int64_t> totals = {5, 9, 1, 9, 7, 9, 3, 9, 2, 8, 9, 4, 6, 9, 0, 9};
  for (size_t k = 0; k < totals.size(); ++k)
    ASSERT_TRUE(kept.Keep(totals[k], static_cast<uint32_t>(k)));
  RankingPath taken{};
  const std::optional<std::vector<StandingKey>> first = TopKeys(kept, &taken);
  ASSERT_TRUE(first.has_value());
  EXPECT_STREQ(PathName(taken), PathName(RankingPath::kSortedTotals));
  EXPECT_EQ(first->size(), 10u);
  EXPECT_EQ(TopKeys(kept), std::nullopt);
}

// The summary's scans find what a scan of every entry finds, the end of the
// table included, after any exchanges, for blocks of every size that makes
// the levels many or few.
template <ptrdiff_t kBlock>
void CheckSummaryScans(std::mt19937& random) {
  for (const ptrdiff_t n : {1, 5, 40, 700}) {
    SCOPED_TRACE(std::to_string(n) + " entries, blocks of " + std::to_string(kBlock));
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (auto& value : values) value = static_cast<int32_t>(random() % 10);
    const auto rank = [&values](ptrdiff_t k) { return values[static_cast<size_t>(k)]; };
    PositionSummary<int32_t, kBlock> summary(n, rank);
    NoSteps steps;
    for (int round = 0; round < 300; ++round) {
      const auto a = static_cast<ptrdiff_t>(random() % static_cast<size_t>(n));
      const auto b = static_cast<ptrdiff_t>(random() % static_cast<size_t>(n));
      const int32_t was_a = rank(a), was_b = rank(b);
      std::swap(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]);
      summary.Exchanged(a, b, was_a, was_b, rank, steps);
      const auto from = static_cast<ptrdiff_t>(random() % static_cast<size_t>(n));
      const auto bound = static_cast<int32_t>(random() % 11);
      ptrdiff_t next = from, previous = from;
      while (next < n && rank(next) < bound) ++next;
      while (previous >= 0 && rank(previous) > bound) --previous;
      ASSERT_EQ(summary.NextAtLeast(from, bound, rank, steps), next)
          << "round " << round << " from " << from << " to at least " << bound;
      ASSERT_EQ(summary.PrevAtMost(from, bound, rank, steps), previous)
          << "round " << round << " from " << from << " to at most " << bound;
    }
  }
}

TEST(Ranking, TheSummaryFindsWhatAScanOfEveryEntryFinds) {
  std::mt19937 random(31);
  CheckSummaryScans<2>(random);
  CheckSummaryScans<3>(random);
  CheckSummaryScans<kSummaryBlock>(random);
}

// Every table of up to eight entries over a few totals (four, three from
// seven entries on), with blocks of two entries so that the summary has as
// many levels as a large board's: the same users at every position the sort
// is asked for as the plain sort puts there, and the same ten for the run.
TEST(Ranking, TheTopPlacesAreThePlainSortsOnEverySmallTable) {
  for (int n = 0; n <= 8; ++n) {
    const int64_t highest = n < 7 ? 3 : 2;
    std::vector<int64_t> totals(static_cast<size_t>(n), 0);
    for (;;) {
      const std::vector<uint32_t> plain = PlainSortsPlaces(totals, 0);
      for (const int32_t keep_from : {0, n / 2, std::max(n - 1, 0)}) {
        const std::vector<uint32_t> wanted(plain.begin() + keep_from, plain.end());
        ASSERT_EQ((KeySortsPlaces<2, 0>(totals, keep_from)), wanted)
            << ::testing::PrintToString(totals) << " from " << keep_from;
        ASSERT_EQ((TotalSortsPlaces<uint16_t, 2, 0>(totals, keep_from)), wanted)
            << ::testing::PrintToString(totals) << " from " << keep_from;
        // Every run of partitions that set apart one entry played through
        // apart, from the first such partition on.
        ASSERT_EQ((KeySortsPlaces<2, 0, 2>(totals, keep_from)), wanted)
            << ::testing::PrintToString(totals) << " from " << keep_from;
        // The plain scans by blocks of two entries, wherever two fit.
        ASSERT_EQ((TotalSortsPlaces<uint16_t, 2, 8, 256, 2>(totals, keep_from)), wanted)
            << ::testing::PrintToString(totals) << " from " << keep_from;
      }
      ASSERT_EQ(Rows(RunsTopTenOf(totals)), Rows(PlainTopTenOf(totals)))
          << ::testing::PrintToString(totals);
      size_t k = 0;
      for (; k < totals.size() && totals[k] == highest; ++k) totals[k] = 0;
      if (k == totals.size()) break;
      ++totals[k];
    }
  }
}

// Tables in every arrangement, up to a few thousand entries, ties among the
// highest totals too, with blocks small and as the run has them, the
// summary made at once and after the plain scans have passed over enough.
TEST(Ranking, TheTopPlacesAreThePlainSortsOnEveryArrangement) {
  std::mt19937 random(2026);
  // Each arrangement's totals of n users.
  const auto each = [](std::function<int64_t(int, int)> total) {
    return [total](int n) {
      std::vector<int64_t> totals;
      for (int k = 0; k < n; ++k) totals.push_back(total(k, n));
      return totals;
    };
  };
  const auto widened = [](std::vector<int32_t> (*arrange)(int32_t, int32_t)) {
    return [arrange](int n) {
      const std::vector<int32_t> totals = arrange(n, 20);
      return std::vector<int64_t>(totals.begin(), totals.end());
    };
  };
  const std::pair<const char*, std::function<std::vector<int64_t>(int)>> shapes[] = {
      {"all equal", each([](int, int) { return 5; })},
      {"few values", each([&](int, int) { return random() % 4; })},
      {"ascending", each([](int k, int) { return k; })},
      {"descending", each([](int k, int n) { return n - k; })},
      {"ascending in pairs", each([](int k, int) { return k / 2; })},
      {"organ pipe", each([](int k, int n) { return std::min(k, n - k); })},
      {"sawtooth", each([](int k, int) { return k % 17; })},
      {"random", each([&](int, int) { return random() % 100000; })},
      {"random, the highest tied",
       each([&](int, int) { return std::min<int64_t>(random() % 1000, 990); })},
      {"killer", widened([](int32_t n, int32_t) { return arrangements::MiddlePivotKiller(n); })},
      {"killer with a tied top", widened(arrangements::KillerWithATiedTop)},
  };
  for (const auto& [what, arrange] : shapes) {
    for (const int n : {1, 2, 3, 10, 11, 12, 33, 100, 1025, 3000}) {
      SCOPED_TRACE(std::string(what) + " of " + std::to_string(n));
      const std::vector<int64_t> totals = arrange(n);
      for (const int32_t keep_from : {0, TopPositionsFrom(n)}) {
        const std::vector<uint32_t> plain = PlainSortsPlaces(totals, keep_from);
        ASSERT_EQ((KeySortsPlaces<3, 0>(totals, keep_from)), plain);
        ASSERT_EQ(KeySortsPlaces(totals, keep_from), plain);
        ASSERT_EQ((TotalSortsPlaces<int32_t, 4, 0>(totals, keep_from)), plain);
        ASSERT_EQ((TotalSortsPlaces<int32_t, 4>(totals, keep_from)), plain);
        ASSERT_EQ((KeySortsPlaces<3, 0, 2>(totals, keep_from)), plain);
        ASSERT_EQ((TotalSortsPlaces<int32_t, 4, 1, 8>(totals, keep_from)), plain);
        ASSERT_EQ((KeySortsPlaces<16, 4, 256, 3>(totals, keep_from)), plain);
        ASSERT_EQ((TotalSortsPlaces<int32_t, 4, 4, 8, 5>(totals, keep_from)), plain);
      }
      ASSERT_EQ(Rows(RunsTopTenOf(totals)), Rows(PlainTopTenOf(totals)));
    }
  }
}

// Totals beyond 32 bits, as the newer generations' counts add up to, tied at
// the top among few users and many: the run ranks them as the plain sort.
TEST(Ranking, WideTotalsTiedAtTheTopAreRankedAsThePlainSort) {
  const int64_t wide = int64_t{3} << 31;
  for (const int n : {50, 3000, 8000}) {
    for (const int tied : {12, 40, n}) {
      SCOPED_TRACE(std::to_string(tied) + " tied of " + std::to_string(n));
      std::vector<int64_t> totals;
      for (const int32_t total : arrangements::KillerWithATiedTop(n, tied))
        totals.push_back(wide - n + total);
      ASSERT_EQ(Rows(RunsTopTenOf(totals)), Rows(PlainTopTenOf(totals)));
    }
  }
}

// The steps the ranking takes to the last ten places of these totals, as
// keys and as a copy of the totals.
struct SortSteps {
  uint64_t Keys = 0;
  uint64_t Totals = 0;
};
SortSteps StepsToTheTen(const std::vector<int32_t>& totals) {
  const auto n = static_cast<int32_t>(totals.size());
  SortSteps steps;
  std::vector<StandingKey> keys;
  for (size_t k = 0; k < totals.size(); ++k) {
    keys.push_back(StandingKey(totals[k], static_cast<uint32_t>(k)));
  }
  SortTopPlaces<KeyRanks>(
      keys.data(), n, TopPositionsFrom(n), [](int32_t, int32_t) {},
      [&steps](size_t taken) { steps.Keys += taken; });
  std::vector<int32_t> sorted = totals;
  SortTopPlaces<TotalRanks<int32_t>>(
      sorted.data(), n, TopPositionsFrom(n), [](int32_t, int32_t) {},
      [&steps](size_t taken) { steps.Totals += taken; });
  return steps;
}

// However the totals lie, the ranking's steps (entries and summary blocks
// tested, exchanges) stay within a small multiple of n log2 n, where the
// plain scans of the killer with a tied top take n^2 / 4.
TEST(Ranking, TheRankingsStepsStayWithinNLogNOnEveryArrangement) {
  std::mt19937 random(5);
  for (const int n : {2000, 600000}) {
    std::vector<int32_t> equal(static_cast<size_t>(n), 7), shuffled(static_cast<size_t>(n));
    for (auto& total : shuffled) total = static_cast<int32_t>(random() % 1000000);
    const std::pair<const char*, std::vector<int32_t>> arrangements[] = {
        {"killer with a tied top", arrangements::KillerWithATiedTop(n)},
        {"all equal", equal},
        {"random", shuffled},
    };
    const double bound = 16.0 * n * std::log2(n);
    for (const auto& [what, totals] : arrangements) {
      SCOPED_TRACE(std::string(what) + " of " + std::to_string(n));
      const SortSteps steps = StepsToTheTen(totals);
      ASSERT_LE(static_cast<double>(steps.Keys), bound);
      ASSERT_LE(static_cast<double>(steps.Totals), bound);
    }
  }
}

// On the killer of a middle pivot every partition sets apart one entry: a
// run of them costs a few steps a partition, where the summary's scans
// would cost a climb and a descent of its levels each.
TEST(Ranking, TheKillersPartitionsCostAFewStepsEach) {
  for (const int n : {20000, 600000}) {
    const std::pair<const char*, std::vector<int32_t>> arrangements[] = {
        {"killer", arrangements::MiddlePivotKiller(n)},
        {"killer with a tied top", arrangements::KillerWithATiedTop(n)},
    };
    for (const auto& [what, totals] : arrangements) {
      SCOPED_TRACE(std::string(what) + " of " + std::to_string(n));
      const SortSteps steps = StepsToTheTen(totals);
      EXPECT_LE(steps.Keys, 8u * static_cast<uint64_t>(n));
      EXPECT_LE(steps.Totals, 8u * static_cast<uint64_t>(n));
    }
  }
}

TEST(Ranking, TheKillerArrangementPutsEachRangesSmallestInItsMiddle) {
  // A partition around the smallest total exchanges it with the first entry
  // and leaves all the others for the next range.
  std::vector<int32_t> totals = arrangements::MiddlePivotKiller(300);
  for (size_t first = 0; first < totals.size(); ++first) {
    const size_t middle = first + (totals.size() - 1 - first) / 2;
    ASSERT_EQ(totals[middle],
              *std::min_element(totals.begin() + static_cast<long>(first), totals.end()));
    std::swap(totals[first], totals[middle]);
  }
}

}  // namespace
}  // namespace quendril
