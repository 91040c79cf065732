#include "userscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expected.h"
#include "fixture.h"
#include "harness.h"
#include "reference_ranking.h"
#include "rows.h"

namespace quendril {
namespace {

std::optional<StandingEntry> StandingOfUser(const fixture::User& user,
                                            const RecordLayout& layout = ClassicLayout()) {
  const std::string bytes = fixture::UserRecordBytes(user, 99, layout);
  return StandingOf(reinterpret_cast<const uint8_t*>(bytes.data()), layout);
}

TEST(UserScan, KeepsUsersWhoseExclusionBitsAreClear) {
  for (const int status : {0, 4, 8, 252, 1, 2, 3, 255, 253, 254}) {
    fixture::User user{"A", static_cast<uint16_t>(status), 1, 2, 3};
    EXPECT_EQ(StandingOfUser(user).has_value(), (status & 3) == 0) << "status " << status;
  }
}

TEST(UserScan, TakesCountsAndNameFromTheirPlaces) {
  struct Case {
    fixture::User user;
    std::string name;
    int32_t total;
  };
  const Case cases[] = {
      {{"Night Owl", 0, 37, 1523, 412}, "Night Owl", 1972},
      {{std::string(40, 'x') + "", 0, 1, 1, 1}, std::string(36, 'x'), 3},
      {{std::string(36, 'y'), 0, 0, 0, 0}, std::string(36, 'y'), 0},
      {{"", 0, 65535, 65535, 65535}, "", 196605},
      {{"One", 0, 0, 65535, 1}, "One", 65536},
      {{std::string(255, 'z'), 4, 7, 0, 0}, std::string(36, 'z'), 7},
  };
  for (const auto& c : cases) {
    const auto entry = StandingOfUser(c.user);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Name.View(), c.name);
    EXPECT_EQ(entry->Uploads, c.user.Uploads);
    EXPECT_EQ(entry->Calls, c.user.Calls);
    EXPECT_EQ(entry->Posts, c.user.Posts);
    EXPECT_EQ(entry->Total, c.total);
  }
}

// Scans a user file of the given users, keeping what the terminal was sent at
// every flush, and ranks them when the scan succeeds.
struct Scan {
  IoStatus status;
  KeptUsers kept;
  ScanResult result;
  std::vector<int> bar_after_flush;  // blocks on the screen model after each flush
  std::string rows;                  // the bulletin's, one a line
};

Scan ScanOf(const std::string& bytes, const RecordLayout& layout = ClassicLayout()) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "USERS.DAT", bytes);
  Scan scan;
  Screen* screen_ptr = nullptr;
  Screen screen([&](std::string_view) {
    int blocks = 0;
    while (blocks < 60 && screen_ptr->At(18 + blocks, 4).Glyph == 0xDB) ++blocks;
    scan.bar_after_flush.push_back(blocks);
    return 0;
  });
  screen_ptr = &screen;
  screen.Clear();
  screen.MoveTo(1, 4);
  RecordFile users;
  EXPECT_EQ(users.Open((dir.Path() / "USERS.DAT").string()), 0);
  scan.status = ScanUsers(screen, users, layout, scan.kept, scan.result);
  if (!scan.status.Failed()) {
    TopTen top;
    EXPECT_FALSE(RankUsers(users, layout, scan.kept, top).Failed());
    scan.rows = Rows(top);
  }
  return scan;
}

std::string UsersBytes(int count, int status_every = 0) {
  fixture::Bbs bbs;
  for (int k = 0; k < count; ++k) {
    const bool excluded = status_every > 0 && k % status_every == 0;
    bbs.Users.push_back(
        {"U" + std::to_string(k), static_cast<uint16_t>(excluded ? 2 : 0), 1, 1, k});
  }
  return fixture::UsersBytes(bbs);
}

TEST(UserScan, MovesTheBarOnForEveryRecord) {
  // Seven records: the first flush is the progress line itself, the second
  // the bar's colour; a scan this quick sends the bar once, when it is full.
  Scan scan = ScanOf(UsersBytes(7, 3));
  ASSERT_FALSE(scan.status.Failed());
  EXPECT_EQ(scan.result.RecordsRead, 7);
  EXPECT_EQ(scan.bar_after_flush, (std::vector<int>{0, 0, 60}));
  // Records 0, 3 and 6 are excluded; a key carries its record's number.
  std::vector<uint32_t> records;
  for (const StandingKey key : scan.kept.MakeKeys()) records.push_back(key.Index());
  EXPECT_EQ(records, (std::vector<uint32_t>{1, 2, 4, 5}));
  EXPECT_EQ(scan.rows, "U5 5/1/1\nU4 4/1/1\nU2 2/1/1\nU1 1/1/1\n");
}

TEST(UserScan, EmptyFileDrawsNoBlock) {
  const Scan scan = ScanOf("");
  ASSERT_FALSE(scan.status.Failed());
  EXPECT_EQ(scan.result.RecordsRead, 0);
  EXPECT_EQ(scan.kept.Size(), 0u);
  EXPECT_EQ(scan.bar_after_flush, (std::vector<int>{0, 0}));
}

TEST(UserScan, OneRecordFillsTheBar) {
  const Scan scan = ScanOf(UsersBytes(1));
  ASSERT_FALSE(scan.status.Failed());
  EXPECT_EQ(scan.bar_after_flush, (std::vector<int>{0, 0, 60}));
}

TEST(UserScan, PartialRecordEndsTheScanAfterTheWholeOnes) {
  for (const size_t extra : {size_t{1}, size_t{1566}}) {
    const Scan scan = ScanOf(UsersBytes(3) + std::string(extra, 'j'));
    EXPECT_EQ(scan.status.Code, kShortRead);
    EXPECT_EQ(scan.status.Site, IoSite::UserRecordRead);
    EXPECT_EQ(scan.result.RecordsRead, 3);
    EXPECT_EQ(scan.kept.Size(), 3u);
  }
  const Scan short_file = ScanOf(std::string(100, 'j'));
  EXPECT_EQ(short_file.status.Code, kShortRead);
  EXPECT_EQ(short_file.result.RecordsRead, 0);
}

TEST(UserScan, ReadsEveryGenerationsFieldsWithTheirWidthAndSign) {
  for (const RecordLayout& layout : RecordLayouts()) {
    SCOPED_TRACE(std::string(layout.Name));
    const bool wide = layout.Calls.Width == 4;
    struct Case {
      fixture::User user;
      bool kept;
    };
    const int64_t big = wide ? 2147483647 : 65535;
    const int64_t low = wide ? -2147483648LL : 0;
    const Case cases[] = {
        {{"Locked", 1, 1, 1, 1}, false},
        {{"Deleted", 2, 1, 1, 1}, false},
        {{"Both", 3, 1, 1, 1}, false},
        {{"Other bits", 0xFC, 1, 2, 3}, true},
        {{"Second byte", 0xFF00, 4, 5, 6}, true},
        {{"Highest", 0, big, big, big}, true},
        {{"Lowest", 0, low, low, low}, true},
        {{"Past 16 bits", 0, 70000, -5, 1}, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.user.Name);
      const auto entry = StandingOfUser(c.user, layout);
      ASSERT_EQ(entry.has_value(), c.kept);
      if (!entry) continue;
      const int32_t uploads = expected::Stored(c.user.Uploads, layout.Uploads);
      const int32_t calls = expected::Stored(c.user.Calls, layout.Calls);
      const int32_t posts = expected::Stored(c.user.Posts, layout.Posts);
      EXPECT_EQ(entry->Uploads, uploads);
      EXPECT_EQ(entry->Calls, calls);
      EXPECT_EQ(entry->Posts, posts);
      EXPECT_EQ(entry->Total, int64_t{uploads} + calls + posts);
      EXPECT_EQ(entry->Name.View(), c.user.Name);
    }
  }
  // The wide counts keep their sign and their size.
  const auto wide = StandingOfUser({"W", 0, 70000, -5, 1}, LayoutForConfigSize(11473));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->Uploads, 70000);
  EXPECT_EQ(wide->Calls, -5);
  EXPECT_EQ(wide->Total, 69996);
}

TEST(UserScan, ATemplateRecordIsReadAndDrawnButNeverRanked) {
  for (const RecordLayout& layout : RecordLayouts()) {
    if (!layout.FirstRecordIsTemplate) continue;
    SCOPED_TRACE(std::string(layout.Name));
    fixture::Bbs bbs;
    bbs.Layout = &layout;
    bbs.Template = {"New User Template", 0, 999, 999, 999};
    for (int k = 0; k < 6; ++k) bbs.Users.push_back({"U" + std::to_string(k), 0, 1, 1, k});
    Scan scan = ScanOf(fixture::UsersBytes(bbs), layout);
    ASSERT_FALSE(scan.status.Failed());
    EXPECT_EQ(scan.result.RecordsRead, 7);
    EXPECT_EQ(scan.bar_after_flush, (std::vector<int>{0, 0, 60}));
    ASSERT_EQ(scan.kept.Size(), 6u);
    EXPECT_EQ(scan.kept.MakeKeys()[0].Index(), 1u);
    EXPECT_EQ(scan.rows, "U5 5/1/1\nU4 4/1/1\nU3 3/1/1\nU2 2/1/1\nU1 1/1/1\nU0 0/1/1\n");

    bbs.UsersExtra = layout.UserSize - 1;
    const Scan partial = ScanOf(fixture::UsersBytes(bbs), layout);
    EXPECT_EQ(partial.status.Code, kShortRead);
    EXPECT_EQ(partial.result.RecordsRead, 7);
  }
}

TEST(UserScan, KeepsEveryUserBeyondNineHundred) {
  const Scan scan = ScanOf(UsersBytes(2500));
  ASSERT_FALSE(scan.status.Failed());
  ASSERT_EQ(scan.kept.Size(), 2500u);
  EXPECT_EQ(scan.rows.substr(0, scan.rows.find('\n')), "U2499 2499/1/1");
}

// The scan holds each total in as few bytes as the totals so far need, and
// widens them all when one needs more: past 16 bits, below zero and past 32
// bits in the generations of 32-bit counts. The ranking is the plain sort's
// whatever the widths, with users left out between and ties at the top that
// make the sort decide.
TEST(UserScan, RanksTotalsOfEverySizeAsThePlainSort) {
  for (const RecordLayout& layout : RecordLayouts()) {
    SCOPED_TRACE(std::string(layout.Name));
    const bool wide = layout.Calls.Width == 4;
    const int64_t big = wide ? 2147483647 : 65535;
    fixture::Bbs bbs;
    bbs.Layout = &layout;
    if (layout.FirstRecordIsTemplate) bbs.Template = {"Template", 0, 9, 9, 9};
    int serial = 0;
    const auto add = [&](uint16_t status, int64_t uploads, int64_t calls, int64_t posts) {
      bbs.Users.push_back({"U" + std::to_string(serial++), status, uploads, calls, posts});
    };
    for (int k = 0; k < 300; ++k) add(k % 7 == 0 ? 2 : 0, 0, k % 50, 0);
    add(0, 0, 70000, 0);
    for (int k = 0; k < 300; ++k) add(k % 5 == 0 ? 1 : 0, 0, k % 40 - 10, 3);
    add(0, big, big, big);
    add(2, big, big, big);
    for (int k = 0; k < 300; ++k) add(0, k % 3 == 0 ? big : 0, k % 60, 1);
    add(0, big, big, big);

    Scan scan = ScanOf(fixture::UsersBytes(bbs), layout);
    ASSERT_FALSE(scan.status.Failed());
    const auto kept = expected::KeptUsers(bbs.Users, layout);
    EXPECT_EQ(scan.kept.Size(), kept.size());
    EXPECT_EQ(scan.rows, Rows(reference::TopTen(kept)));
  }
}

// The scan keeps only keys, so every winner's record is read again after
// it: a winner's record that the BBS changes after the scan makes the run
// scan again and rank the file as it now is, so that no row shows other
// counts than its place was decided by.
// On a board after a reset, where every user has one call, the sort decides
// among the ties; where every total differs, the ten places are fixed.
TEST(UserScan, WinnersAreReadAgainAndRankedAsTheyNowAre) {
  struct Board {
    const char* what;
    int users;
    int64_t (*calls)(int k);
  };
  const Board boards[] = {
      {"after a reset", 2000, [](int) { return int64_t{1}; }},
      {"every total its own", 2000, [](int k) { return int64_t{k} + 1; }},
  };
  for (const auto& board : boards) {
    fixture::Bbs bbs;
    for (int k = 0; k < board.users; ++k)
      bbs.Users.push_back({"U" + std::to_string(k), 0, 0, board.calls(k), 0});
    const auto top = reference::TopTen(expected::KeptUsers(bbs.Users));
    ASSERT_EQ(top.size(), 10u);
    const auto number = [](const StandingEntry& row) {
      return static_cast<size_t>(std::stoul(std::string(row.Name.View()).substr(1)));
    };
    // The winner earliest in the file, and the one in the first row.
    size_t earliest = bbs.Users.size();
    for (const auto& row : top) earliest = std::min(earliest, number(row));
    for (const size_t winner : {earliest, number(top[0])}) {
      const fixture::User was = bbs.Users[winner];
      fixture::User renamed = was, more = was, deleted = was, fewer = was;
      renamed.Name = "Renamed";
      more.Calls += 4;
      deleted.Status = 2;
      fewer.Calls = 0;
      const std::pair<const char*, fixture::User> changes[] = {
          {"unchanged", was},   {"renamed", renamed},   {"more calls", more},
          {"deleted", deleted}, {"fewer calls", fewer},
      };
      for (const auto& [what, user] : changes) {
        SCOPED_TRACE(std::string(board.what) + ", " + was.Name + " " + what);
        harness::ScratchDir dir;
        const auto path = dir.Path() / "USERS.DAT";
        harness::WriteFile(path, fixture::UsersBytes(bbs));
        Screen screen;
        screen.Clear();
        screen.MoveTo(1, 4);
        RecordFile users;
        ASSERT_EQ(users.Open(path.string()), 0);
        KeptUsers kept;
        ScanResult result;
        ASSERT_FALSE(ScanUsers(screen, users, ClassicLayout(), kept, result).Failed());

        fixture::Bbs now = bbs;
        now.Users[winner] = user;
        harness::WriteFile(path, fixture::UsersBytes(now));
        TopTen ranked;
        ASSERT_FALSE(RankUsers(users, ClassicLayout(), kept, ranked).Failed());
        EXPECT_EQ(Rows(ranked), Rows(reference::TopTen(expected::KeptUsers(now.Users))));
      }
    }
  }
}

}  // namespace
}  // namespace quendril
