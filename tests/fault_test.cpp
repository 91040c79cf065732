// Every check of the program driven to fail, through a build whose system
// calls fail on demand: each must end the run with its own location and code,
// leave the BBS files alone and keep the last good bulletin.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness.h"

namespace {

using harness::Board;

constexpr const char* kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\n"
    "user 0 37 1523 412 Night Owl\nuser 0 120 980 655 Data Miner\nuser 0 1 1 1 Third\n";
const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";

struct FaultCase {
  const char* fault;  // OP:N:CODE, counted over the whole run
  const char* extra;  // added to the board's description
  bool terminal;
  int exit_status;
  const char* location;
};

// With an earlier bulletin in place the run makes, in order: a stat of the
// path of RENEGADE.DAT, USERS.DAT and the bulletin as each is found; opens of
// RENEGADE.DAT, USERS.DAT and the old bulletin (to see that it may be
// replaced), then of the new, unnamed one (tmpfile); for each BBS file a stat
// after its open, one to measure it and one to identify it (an end test
// measures again only at a partial record); a stat of the bulletin's path and
// of where it leads; reads of the configuration and then of the users;
// closes of the configuration, the old bulletin, the users and the new
// bulletin, which is named just before it is closed.
const FaultCase kFaults[] = {
    {"console:1:5", "", true, 5, "0001:0001"},
    {"console:2:5", "no-config", true, 5, "0001:0002"},
    {"console:2:5", "no-users", true, 5, "0001:0003"},
    {"console:2:5", "", true, 5, "0001:0004"},
    {"console:3:5", "", true, 5, "0002:0001"},
    {"stat:2:5", "", false, 5, "0003:0001"},
    {"read:1:5", "", false, 5, "0003:0001"},
    {"stat:3:5", "", false, 5, "0003:0001"},
    {"close:1:5", "", false, 5, "0003:0002"},
    {"stat:5:5", "", false, 5, "0003:0003"},
    {"pathstat:4:5", "", false, 5, "0003:0003"},
    {"pathstat:5:5", "", false, 5, "0003:0003"},
    {"open:3:24", "", false, 24, "0003:0003"},
    {"tmpfile:1:28", "", false, 28, "0003:0003"},
    {"tmpfile:1:95,open:4:28", "", false, 28, "0003:0003"},
    {"chmod:1:1", "", false, 1, "0003:0003"},
    {"chown:1:5", "", false, 5, "0003:0003"},
    {"stat:6:5", "", false, 5, "0004:0001"},
    {"stat:7:5", "users-extra 10", false, 5, "0004:0002"},
    {"read:2:5", "", false, 5, "0004:0003"},
    {"write:1:28", "", false, 28, "0005:0001"},
    {"write:1:short", "", false, 101, "0005:0001"},
    {"close:3:5", "", false, 5, "0006:0001"},
    {"write:2:short", "", false, 101, "0006:0002"},
    {"write:2:122", "", false, 122, "0006:0002"},
    {"sync:1:5", "", false, 5, "0006:0003"},
    {"link:1:28", "", false, 28, "0006:0004"},
    {"close:4:5", "", false, 5, "0006:0004"},
    {"tmpfile:1:95,close:4:5", "", false, 5, "0006:0004"},
    {"rename:1:18", "", false, 18, "0006:0005"},
};

TEST(Faults, EveryCheckEndsTheRunWithItsOwnLocation) {
  for (const auto& c : kFaults) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.extra);
    Board board(std::string(kBoard) + c.extra);
    board.LayOut();
    board.PutBulletin(kEarlier);
    harness::RunOptions options;
    options.Binary = "quendril-faulty";
    options.Terminal = c.terminal;
    options.Env = {std::string("QUENDRIL_FAULTS=") + c.fault};
    const auto result = board.Run(options);
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", c.exit_status, c.location);
    EXPECT_EQ(result.ExitStatus, c.exit_status);
    EXPECT_EQ(result.Stdout, line);
    EXPECT_TRUE(board.BbsFilesUntouched());
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

TEST(Faults, AStoppedRunLeavesTheLastGoodBulletin) {
  // Stopped while the users are read, and while the new bulletin is written.
  for (const char* fault : {"read:2:term", "write:1:term", "sync:1:term"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    harness::RunOptions options;
    options.Binary = "quendril-faulty";
    options.Env = {std::string("QUENDRIL_FAULTS=") + fault};
    const auto result = board.Run(options);
    EXPECT_EQ(result.Signal, SIGTERM);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Faults, WithoutFaultsTheTestBuildRunsCleanly) {
  Board board(kBoard);
  board.LayOut();
  harness::RunOptions options;
  options.Binary = "quendril-faulty";
  options.Env = {"QUENDRIL_FAULTS=open:99:5"};
  EXPECT_EQ(board.Run(options).ExitStatus, 0);
}

}  // namespace
