// A busy board: the BBS packs, rewrites and appends to USERS.DAT while the
// run scans it and reads its winners again. Whatever it does, the bulletin
// is the ranking of one version of the file, every row as one read saw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "expected.h"
#include "fixture.h"
#include "harness.h"
#include "reference_ranking.h"
#include "rows.h"
#include "test_platform.h"
#include "userscan.h"

namespace quendril {
namespace {

using testing::TheTestPlatform;
using Users = std::vector<fixture::User>;

// Three blocks of the reader's, with ties all over the top, so that which
// of the tied users are shown follows from every total in the file.
Users ABoard() {
  Users users;
  for (int k = 0; k < 2000; ++k) {
    users.push_back({"U" + std::to_string(k), static_cast<uint16_t>(k % 13 == 0 ? 2 : 0), k % 3,
                     (k * 37) % 50, k % 7});
  }
  return users;
}

std::string BytesOf(const Users& users) {
  fixture::Bbs bbs;
  bbs.Users = users;
  return fixture::UsersBytes(bbs);
}

// The bulletin's rows as the plain scan and sort make them of these users.
std::string RowsOf(const Users& users) {
  return Rows(reference::TopTen(expected::KeptUsers(users)));
}

struct Outcome {
  int Code = 0;
  std::string Rows;
};

// Scans and ranks a user file of these users as the run does, with the
// test platform's plan that plan() makes for the file at this path.
Outcome RankBoard(const Users& users,
                  const std::function<void(const std::filesystem::path&)>& plan) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "USERS.DAT";
  harness::WriteFile(path, BytesOf(users));
  // Written long ago as far as its times tell, so that a write in the same
  // tick of the clock as this one still shows.
  std::filesystem::last_write_time(path,
                                   std::filesystem::last_write_time(path) - std::chrono::hours(1));
  TheTestPlatform().PlanFaults("");
  plan(path);
  Outcome outcome;
  Screen screen;
  screen.Clear();
  screen.MoveTo(1, 4);
  RecordFile file;
  EXPECT_EQ(file.Open(path.string()), 0);
  KeptUsers kept;
  ScanResult scanned;
  IoStatus status = ScanUsers(screen, file, ClassicLayout(), kept, scanned);
  TopTen top;
  if (!status.Failed()) status = RankUsers(file, ClassicLayout(), kept, top);
  TheTestPlatform().PlanFaults("");
  outcome.Code = status.Code;
  if (!status.Failed()) outcome.Rows = Rows(top);
  return outcome;
}

// The number of the user in the first row.
size_t FirstWinner(const Users& users) {
  const auto top = reference::TopTen(expected::KeptUsers(users));
  return std::stoul(std::string(top.front().Name.View()).substr(1));
}

struct Change {
  const char* what;
  std::function<std::string(Users&)> change;  // the file's new bytes
  int code;                                   // the run's end: 0, or 100
};

const Change kChanges[] = {
    {"a record removed at the front",
     [](Users& users) {
       users.erase(users.begin());
       return BytesOf(users);
     },
     0},
    {"a record removed in the middle",
     [](Users& users) {
       users.erase(users.begin() + 1000);
       return BytesOf(users);
     },
     0},
    {"a winner rewritten",
     [](Users& users) {
       fixture::User& winner = users[FirstWinner(users)];
       winner.Name = "Renamed";
       winner.Calls -= 20;
       return BytesOf(users);
     },
     0},
    {"a winner deleted",
     [](Users& users) {
       users[FirstWinner(users)].Status = 2;
       return BytesOf(users);
     },
     0},
    {"a user appended",
     [](Users& users) {
       users.push_back({"Newcomer", 0, 100, 100, 100});
       return BytesOf(users);
     },
     0},
    {"cut to 0",
     [](Users& users) {
       users.clear();
       return std::string();
     },
     0},
    {"cut to half",
     [](Users& users) {
       users.resize(users.size() / 2);
       return BytesOf(users);
     },
     0},
    {"cut inside a record",
     [](Users& users) {
       users.resize(users.size() / 2);
       return BytesOf(users) + std::string(700, 'x');
     },
     kShortRead},
};

// When the BBS writes: once the scan is done, before the winners are read
// again; and while the scan reads, after its first block and after its
// second (a cut to half then lies behind the point the reads have reached).
struct Moment {
  const char* when;
  const char* op;
  long n;
};
const Moment kMoments[] = {
    {"between the scan and the second read", "read-at", 1},
    {"during the scan, after its first block", "read", 2},
    {"during the scan, after its second block", "read", 3},
};

TEST(BusyBoard, EveryBulletinIsTheRankingOfOneVersionOfTheFile) {
  const Users before = ABoard();
  for (const Moment& moment : kMoments) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(change.what) + ", " + moment.when);
      Users after = before;
      const std::string bytes = change.change(after);
      const Outcome outcome = RankBoard(before, [&](const std::filesystem::path& path) {
        TheTestPlatform().BeforeCall(moment.op, "USERS.DAT", moment.n,
                                     [=] { harness::WriteFile(path, bytes); });
      });
      EXPECT_EQ(outcome.Code, change.code);
      if (outcome.Code != 0 || change.code != 0) continue;
      const std::string old_rows = RowsOf(before), new_rows = RowsOf(after);
      EXPECT_TRUE(outcome.Rows == old_rows || outcome.Rows == new_rows)
          << outcome.Rows << "old file's:\n"
          << old_rows << "new file's:\n"
          << new_rows;
    }
  }
}

// A read may return less than it was asked for, the scan's and the
// winners' second read alike: the rest is read on, and the rows are the
// plain scan's, from one pass over the file as where every read is whole.
TEST(BusyBoard, AReadThatReturnsPartOfWhatWasAskedIsReadOn) {
  const Users users = ABoard();
  const auto scan_reads = [&users](const char* fault) {
    const Outcome outcome = RankBoard(users, [&](const std::filesystem::path&) {
      TheTestPlatform().PlanFaults(fault);
      TheTestPlatform().Forget();
    });
    const auto& calls = TheTestPlatform().Calls();
    return std::make_pair(outcome, std::count(calls.begin(), calls.end(), "read USERS.DAT") +
                                       std::count(calls.begin(), calls.end(), "read-at USERS.DAT"));
  };
  const auto whole_reads = scan_reads("").second;
  for (const char* fault :
       {"read@USERS.DAT:1:short", "read@USERS.DAT:2:short", "read-at@USERS.DAT:1:short"}) {
    SCOPED_TRACE(fault);
    const auto [outcome, reads] = scan_reads(fault);
    EXPECT_EQ(outcome.Code, 0) << "a short read ended the scan";
    EXPECT_EQ(outcome.Rows, RowsOf(users)) << "a short read changed the rows";
    // One more for the block read in two.
    EXPECT_LE(reads, whole_reads + 1) << "a short read made the file be scanned again";
  }
}

// The BBS cuts the file and writes it whole again while a read of the scan
// finds it ended: the file has not ended inside a record, it has changed,
// and the run ranks it as it now is.
TEST(BusyBoard, AFileCutAndWrittenAgainDuringTheScanIsScannedAgain) {
  const Users before = ABoard();
  Users after = before;
  after.erase(after.begin() + 5);
  after.push_back({"Newcomer", 0, 100, 100, 100});
  const std::string bytes = BytesOf(after);
  const Outcome outcome = RankBoard(before, [&](const std::filesystem::path& path) {
    TheTestPlatform().BeforeCall("read", "USERS.DAT", 2, [=] { harness::WriteFile(path, ""); });
    // The first look at the size after the scan's start is the one that
    // asks where the file now ends.
    TheTestPlatform().BeforeCall("size", "USERS.DAT", 2, [=] { harness::WriteFile(path, bytes); });
  });
  ASSERT_EQ(outcome.Code, 0);
  EXPECT_EQ(outcome.Rows, RowsOf(after));
}

// A record read while the BBS writes it comes back half old, half new; one
// read that agrees with the next is taken, and a record that never settles
// is not taken as it was read.
TEST(BusyBoard, ATornReadIsReadAgainUntilTwoReadsAgree) {
  const Users users = ABoard();
  struct Torn {
    const char* what;
    long reads;  // how many read-ats in a row come back torn
  };
  for (const Torn torn : {Torn{"once", 1}, Torn{"every time", 1000}}) {
    SCOPED_TRACE(torn.what);
    const Outcome outcome = RankBoard(users, [&](const std::filesystem::path&) {
      for (long n = 1; n <= torn.reads; ++n) {
        TheTestPlatform().AlterRead("USERS.DAT", n, [n](uint8_t* data, size_t got) {
          // The name and the calls of a newer version, the rest of the old:
          // a record read on its own. A scan's block starts wherever the
          // last one ended, so its bytes are left as the file holds them.
          if (got != ClassicLayout().UserSize) return;
          data[0] = 7;
          std::memcpy(data + 1, "Halfway", 7);
          data[427] = static_cast<uint8_t>(n);
          data[428] = 1;
        });
      }
    });
    ASSERT_EQ(outcome.Code, 0);
    EXPECT_EQ(outcome.Rows, RowsOf(users));
  }
}

// A BBS that writes faster than the file is scanned: every scan is met by a
// change, so the last one keeps what it shows, and shows the records as it
// read them; the user rewritten is shown in one of its versions, whole.
TEST(BusyBoard, ChangesFasterThanAScanStillGiveOnePass) {
  const Users before = ABoard();
  Users after = before;
  fixture::User& winner = after[FirstWinner(after)];
  winner.Name = "Renamed";
  winner.Calls -= 20;
  winner.Posts += 1;
  const std::string versions[] = {BytesOf(before), BytesOf(after)};
  const Outcome outcome = RankBoard(before, [&](const std::filesystem::path& path) {
    for (const char* op : {"info", "read-at"}) {
      for (long n = 1; n <= 2000; ++n) {
        TheTestPlatform().BeforeCall(op, "USERS.DAT", n,
                                     [&, n, path] { harness::WriteFile(path, versions[n % 2]); });
      }
    }
  });
  ASSERT_EQ(outcome.Code, 0);
  EXPECT_TRUE(outcome.Rows == RowsOf(before) || outcome.Rows == RowsOf(after)) << outcome.Rows;
}

}  // namespace
}  // namespace quendril
