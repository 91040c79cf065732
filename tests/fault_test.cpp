// Every check of the program driven to fail, through a build whose system
// calls fail on demand: each must end the run with its own location and code,
// leave the BBS files alone and keep the last good bulletin.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "harness.h"

namespace {

using harness::Board;

constexpr const char* kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\n"
    "user 0 37 1523 412 Night Owl\nuser 0 120 980 655 Data Miner\nuser 0 1 1 1 Third\n";
const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";

struct FaultCase {
  const char* fault;  // OP:N:CODE or OP@FILE:N:CODE
  const char* extra;  // added to the board's description
  bool terminal;
  int exit_status;
  const char* location;
  bool posix_only = false;  // the unnamed new bulletin, which Windows has not
  bool replaced = false;    // the new bulletin was already in place
};

// Each fault names the primitive and, where it matters, the file: RENEGADE.DAT,
// USERS.DAT, the old QUENDRIL.ASC, or the new bulletin ("new").
const FaultCase kFaults[] = {
    // A terminal that is still there and fails to draw (not one that has
    // gone away, EIO, which the run outlives).
    {"console:1:22", "", true, 22, "0001:0001"},
    {"console:2:22", "no-config", true, 22, "0001:0002"},
    {"console:2:22", "no-users", true, 22, "0001:0003"},
    {"console:2:22", "", true, 22, "0001:0004"},
    {"console:3:22", "", true, 22, "0002:0001"},
    {"size@RENEGADE.DAT:1:5", "", false, 5, "0003:0001"},
    {"read@RENEGADE.DAT:1:5", "", false, 5, "0003:0002"},
    {"info@RENEGADE.DAT:2:5", "", false, 5, "0003:0003"},
    {"close@RENEGADE.DAT:1:5", "", false, 5, "0003:0004"},
    {"info@USERS.DAT:2:5", "", false, 5, "0003:0005"},
    {"path-info@QUENDRIL.ASC:2:5", "", false, 5, "0003:0006"},
    {"info@QUENDRIL.ASC:1:5", "", false, 5, "0003:0008"},
    {"open-write@QUENDRIL.ASC:1:24", "", false, 24, "0003:0008"},
    {"create-unnamed:1:28", "", false, 28, "0003:0009"},
    {"create-unnamed:1:95,create:1:28", "", false, 28, "0003:0009", true},
    {"create-unnamed:1:95,random:1:5", "", false, 5, "0003:0009", true},
    {"lock@new:1:9", "", false, 9, "0003:000A"},
    {"mode@new:1:1", "", false, 1, "0003:000B"},
    {"size@USERS.DAT:1:5", "", false, 5, "0004:0001"},
    {"size@USERS.DAT:2:5", "users-extra 10", false, 5, "0004:0002"},
    {"read@USERS.DAT:1:5", "", false, 5, "0004:0003"},
    // The file's state before the scan and after the winners' second read,
    // and that read itself.
    {"info@USERS.DAT:3:5", "", false, 5, "0004:0001"},
    {"info@USERS.DAT:4:5", "", false, 5, "0004:0001"},
    {"read-at@USERS.DAT:1:5", "", false, 5, "0004:0003"},
    {"write@new:1:28", "", false, 28, "0005:0001"},
    {"write@new:1:short", "", false, 101, "0005:0001"},
    {"close@USERS.DAT:1:5", "", false, 5, "0006:0001"},
    {"write@new:2:short", "", false, 101, "0006:0002"},
    {"write@new:2:122", "", false, 122, "0006:0002"},
    {"sync@new:1:5", "", false, 5, "0006:0003"},
    {"name@new:1:28", "", false, 28, "0006:0004", true},
    {"random:1:5", "", false, 5, "0006:0004", true},
    {"replace:1:18", "", false, 18, "0006:0005"},
    // A close that fails once the new bulletin is in place, synced: it is
    // reported, and the new bulletin stays.
    {"close@new:1:5", "", false, 5, "0006:0006", false, true},
    {"create-unnamed:1:95,close@new:1:5", "", false, 5, "0006:0006", true, true},
};

void ExpectEveryCheckEndsTheRunWithItsOwnLocation(bool windows) {
  for (const auto& c : kFaults) {
    if (windows && c.posix_only) continue;
    SCOPED_TRACE(std::string(c.fault) + " " + c.extra);
    Board board(std::string(kBoard) + c.extra);
    board.LayOut();
    board.PutBulletin(kEarlier);
    harness::RunOptions options = harness::WithFaults(c.fault);
    options.Windows = windows;
    // Wine draws its console where the program's output goes.
    options.StdoutToTerminal = windows && c.terminal;
    options.Terminal = c.terminal;
    const auto result = board.Run(options);
    const std::string line = harness::RuntimeError(c.exit_status, c.location);
    EXPECT_EQ(result.ExitStatus, c.exit_status);
    // On a Windows console the line goes to the screen Wine draws.
    if (!options.StdoutToTerminal) {
      EXPECT_EQ(result.Stdout, line);
    }
    // Only a failure on the terminal is one of drawing.
    if (!c.terminal) {
      EXPECT_EQ(result.Stderr.find("cannot draw"), std::string::npos)
          << "the failure line does not say what failed: " << result.Stderr;
    }
    EXPECT_TRUE(board.BbsFilesUntouched());
    if (c.replaced) {
      EXPECT_NE(harness::ReadFile(board.BulletinPath()), kEarlier);
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
    } else {
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    }
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

TEST(Faults, EveryCheckEndsTheRunWithItsOwnLocation) {
  ExpectEveryCheckEndsTheRunWithItsOwnLocation(false);
}

TEST(Faults, EveryCheckEndsTheWindowsRunWithItsOwnLocation) {
  if (!harness::WindowsProgramsBuilt())
    GTEST_SKIP() << "skipped: no Windows programs, or no Wine for x86 programs";
  ExpectEveryCheckEndsTheRunWithItsOwnLocation(true);
}

// 100 and 101 are the program's own codes for a short read and a short
// write, and also Linux's numbers for a network that is down or unreachable,
// as a board on a network share may meet: the exit status is the same for
// both, which the BBS's batch files know, but the log tells them apart.
TEST(Faults, ASystemErrorNumberedAsAProgramCodeIsReportedAsItself) {
  struct Case {
    const char* fault;
    const char* extra;
    int exit_status;
    const char* location;
    std::string reason;
    int shown = 0;  // the code the lines show, where it is not the exit status
  };
  const Case cases[] = {
      {"", "users-extra 10", 100, "0004:0003",
       "cannot read DATA/USERS.DAT: the file ends inside a record"},
      {"read@USERS.DAT:1:100", "", 100, "0004:0003",
       "cannot read DATA/USERS.DAT: " + std::string(std::strerror(100))},
      {"read@RENEGADE.DAT:1:100", "", 100, "0003:0002",
       "cannot read RENEGADE.DAT: " + std::string(std::strerror(100))},
      {"write@new:1:short", "", 101, "0005:0001",
       "cannot write BULLETIN/QUENDRIL.ASC: the disk took fewer bytes than written"},
      {"write@new:1:101", "", 101, "0005:0001",
       "cannot write BULLETIN/QUENDRIL.ASC: " + std::string(std::strerror(101))},
      {"write@new:2:101", "", 101, "0006:0002",
       "cannot write BULLETIN/QUENDRIL.ASC: " + std::string(std::strerror(101))},
      {"write@new:2:short", "", 101, "0006:0002",
       "cannot write BULLETIN/QUENDRIL.ASC: the disk took fewer bytes than written"},
      // A number past one byte (Windows has them) still ends as a failure.
      {"read@USERS.DAT:1:256", "", 255, "0004:0003",
       "cannot read DATA/USERS.DAT: " + std::string(std::strerror(256)), 256},
      {"sync@new:1:512", "", 255, "0006:0003",
       "cannot sync BULLETIN/QUENDRIL.ASC: " + std::string(std::strerror(512)), 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.extra);
    Board board(std::string(kBoard) + c.extra);
    board.LayOut();
    const auto result = board.Run(harness::WithFaults(c.fault));
    const int shown = c.shown != 0 ? c.shown : c.exit_status;
    EXPECT_EQ(result.ExitStatus, c.exit_status);
    EXPECT_EQ(result.Stdout, harness::RuntimeError(shown, c.location));
    EXPECT_EQ(result.Stderr, harness::LoggedRuntimeError(shown, c.location, c.reason));
  }
}

// Windows has error numbers past one byte, as ERROR_FILE_CORRUPT (1392):
// the exit status is one byte, and none of them may end as a success.
TEST(Faults, AWindowsErrorPastOneByteNeverEndsAsASuccess) {
  if (!harness::WindowsProgramsBuilt())
    GTEST_SKIP() << "skipped: no Windows programs, or no Wine for x86 programs";
  for (const char* fault : {"read@USERS.DAT:1:1392", "sync@new:1:1280"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    harness::RunOptions options = harness::WithFaults(fault);
    options.Windows = true;
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 255) << result.Stdout << result.Stderr;
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
  }
}

TEST(Faults, AStoppedRunLeavesTheLastGoodBulletin) {
  // Stopped while the users are read, and while the new bulletin is written.
  for (const char* fault : {"read@USERS.DAT:1:term", "write@new:1:term", "sync@new:1:term"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    const auto result = board.Run(harness::WithFaults(fault));
    EXPECT_EQ(result.Signal, SIGTERM);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Faults, WithoutFaultsTheTestBuildRunsCleanly) {
  Board board(kBoard);
  board.LayOut();
  EXPECT_EQ(board.Run(harness::WithFaults("read@USERS.DAT:99:5")).ExitStatus, 0);
}

}  // namespace
