// The run in a hostile world: closed standard streams, a configuration that
// points the bulletin at the BBS's own files, links and other users in the
// bulletin directory, signals and limits. Nothing it meets may harm the BBS's
// files or the last good bulletin.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "expected.h"
#include "harness.h"

namespace {

using harness::Board;
namespace fs = std::filesystem;

const std::string kUsers = "user 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\nuser 0 7 8 9 Gamma\n";
const std::string kBoard = "datadir DATA/\nbulletindir BULLETIN/\n" + kUsers;
const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";
constexpr uid_t kProgramUser = 65534;

using harness::RuntimeError;

std::vector<std::string> Only(const std::string& name) { return {name}; }

mode_t DefaultMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

struct stat LinkStat(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST(Safety, AClosedStandardStreamNeverReceivesWhatIsMeantForIt) {
  // The bulletin directory is missing, so the run ends with its runtime-error
  // line while the user file is open.
  for (const std::vector<int>& closed : {std::vector<int>{1}, {2}, {0, 1, 2}}) {
    SCOPED_TRACE("closed " + std::to_string(closed.size()) + " from " + std::to_string(closed[0]));
    Board board(kBoard + "no-bulletindir");
    board.LayOut();
    harness::RunOptions options;
    options.ClosedDescriptors = closed;
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Safety, ReadOnlyBbsFilesAreEnough) {
  Board board(kBoard);
  board.LayOut();
  ::chmod(board.ConfigPath().c_str(), 0444);
  ::chmod(board.UsersPath().c_str(), 0444);
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
  EXPECT_TRUE(board.BbsFilesUntouched());
}

TEST(Safety, TheBulletinNeverReplacesAFileTheRunReads) {
  struct Case {
    const char* what;
    std::string bulletin_dir;  // stored, cut at the NUL
    std::function<void(Board&)> make;
  };
  const Case cases[] = {
      {"the user file by its own path", "DATA/USERS.DAT\\x00", nullptr},
      {"the configuration by another spelling", "./DATA/../RENEGADE.DAT\\x00", nullptr},
      {"the user file through a link", "LINK\\x00",
       [](Board& b) { fs::create_symlink("DATA/USERS.DAT", b.Root() / "LINK"); }},
      {"the user file by a second name", "HARD\\x00",
       [](Board& b) { fs::create_hard_link(b.UsersPath(), b.Root() / "HARD"); }},
      // Under the bulletin's own name, which passes the name rule.
      {"the user file by a second name that is the bulletin's", "MISC/",
       [](Board& b) {
         fs::create_directory(b.Root() / "MISC");
         fs::create_hard_link(b.UsersPath(), b.Root() / "MISC/QUENDRIL.ASC");
       }},
      {"the configuration through the sysop's link named as the bulletin", "MISC/",
       [](Board& b) {
         fs::create_directory(b.Root() / "MISC");
         fs::create_symlink("../RENEGADE.DAT", b.Root() / "MISC/QUENDRIL.ASC");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board("datadir DATA/\nbulletindir " + c.bulletin_dir + "\nno-bulletindir\n" + kUsers);
    board.LayOut();
    if (c.make) c.make(board);
    board.HandOver();
    const auto listing = harness::Listing(board.Root());
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 22);
    EXPECT_EQ(result.Stdout, RuntimeError(22, "0003:000C"));
    EXPECT_TRUE(board.BbsFilesUntouched());
    EXPECT_EQ(harness::Listing(board.Root()), listing);
    EXPECT_EQ(harness::Listing(board.Root() / "DATA"), Only("USERS.DAT"));
  }
}

TEST(Safety, ARootRunKeepsTheBulletinsOwnerAndMode) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: needs root to run as root";
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);  // owned by the BBS's user
  // Only root's writes keep the setuid and setgid bits; the new file must not
  // take them over.
  ::chmod(board.BulletinPath().c_str(), 06640);
  harness::RunOptions options;
  options.AsRoot = true;
  ASSERT_EQ(board.Run(options).ExitStatus, 0);
  const struct stat after = LinkStat(board.BulletinPath());
  EXPECT_EQ(after.st_uid, kProgramUser);
  EXPECT_EQ(after.st_gid, kProgramUser);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
}

TEST(Safety, ABulletinWhoseOwnerCannotBeGivenKeepsItsGroup) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: another user's bulletin needs root";
  // The old bulletin is another user's, in the run's user's group, in a
  // folder whose set-group bit would give a new file the folder's group.
  constexpr uid_t kOtherUser = 12345;
  constexpr gid_t kFolderGroup = 4444;
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  board.HandOver();
  ASSERT_EQ(::chown(board.BulletinDir().c_str(), kProgramUser, kFolderGroup), 0);
  ASSERT_EQ(::chmod(board.BulletinDir().c_str(), 02777), 0);
  ASSERT_EQ(::chown(board.BulletinPath().c_str(), kOtherUser, kProgramUser), 0);
  ASSERT_EQ(::chmod(board.BulletinPath().c_str(), 0664), 0);
  const auto result = board.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const struct stat after = LinkStat(board.BulletinPath());
  EXPECT_EQ(after.st_uid, kProgramUser);
  EXPECT_EQ(after.st_gid, kProgramUser) << "the new bulletin did not keep the old one's group";
  EXPECT_EQ(after.st_mode & 07777, 0664u);
}

// A run as root in a board that another user owns acts as that user, with
// that user's group and groups, as the shipped unit's setpriv would start
// it; one the system does not know gets the board's group and no others. A
// board root owns stays a root run.
TEST(Safety, ARootRunActsAsTheBoardsOwner) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: needs root to run as root";
  constexpr uid_t kUnknown = 4242;
  constexpr gid_t kUnknownGroup = 4343;
  static constexpr gid_t kRootsGroup = 4444;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t folder_mode;  // of the bulletin's folder, which a group of root's owns
    int exit_status;
    uid_t made_by;  // the new bulletin's owner and group
    gid_t made_group;
  };
  const Case cases[] = {
      {"a board of a user the system knows", kProgramUser, kProgramUser, 0777, 0, kProgramUser,
       kProgramUser},
      {"a board of a user it does not know", kUnknown, kUnknownGroup, 0777, 0, kUnknown,
       kUnknownGroup},
      // Root's own groups would let it make the file.
      {"a folder only a group of root's may write", kUnknown, kUnknownGroup, 0775, 13, 0, 0},
      {"a board root owns", 0, 0, 0755, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(kBoard);
    board.LayOut();
    for (const auto& entry : fs::recursive_directory_iterator(board.Root())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), c.owner, c.group), 0);
    }
    ASSERT_EQ(::chown(board.Root().c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chown(board.BulletinDir().c_str(), 0, kRootsGroup), 0);
    ASSERT_EQ(::chmod(board.BulletinDir().c_str(), c.folder_mode), 0);
    harness::RunOptions options;
    options.AsRoot = true;
    // Root started with a supplementary group, as from a login shell.
    ASSERT_EQ(::setgroups(1, &kRootsGroup), 0);
    const int exit_status = board.Run(options).ExitStatus;
    ASSERT_EQ(::setgroups(0, nullptr), 0);
    EXPECT_EQ(exit_status, c.exit_status);
    const struct stat made = LinkStat(board.BulletinPath());
    if (c.exit_status != 0) {
      EXPECT_FALSE(fs::exists(board.BulletinPath()));
      continue;
    }
    EXPECT_EQ(made.st_uid, c.made_by);
    EXPECT_EQ(made.st_gid, c.made_group);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
  }
}

// A bulletin that is a link, of the given owner, to target: relative to the
// bulletin directory, where ../KEEP/REAL.ASC is made with yesterday's
// bulletin and the given mode. Returns that file's path.
fs::path LinkTheBulletin(Board& board, const char* target, mode_t mode, uid_t owner) {
  board.LayOut();
  const fs::path real = board.Root() / "KEEP" / "REAL.ASC";
  fs::create_directories(real.parent_path());
  harness::WriteFile(real, kEarlier);
  ::chmod(real.c_str(), mode);
  fs::create_symlink(target, board.BulletinPath());
  board.HandOver();
  if (harness::RunningAsRoot()) ::lchown(board.BulletinPath().c_str(), owner, 0);
  return real;
}

TEST(Safety, ALinkTheSysopOrRootMadeIsFollowedAndKept) {
  struct Case {
    const char* what;
    uid_t link_owner;
  };
  const Case cases[] = {{"the running user's link", kProgramUser}, {"root's link", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link_owner != kProgramUser && !harness::RunningAsRoot()) continue;
    Board board(kBoard);
    const fs::path real = LinkTheBulletin(board, "../KEEP/REAL.ASC", 0640, c.link_owner);
    ASSERT_EQ(board.Run().ExitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(board.BulletinPath())) << "the link was replaced, not followed";
    EXPECT_EQ(harness::ReadFile(real), expected::Bulletin(board.Bbs().Users))
        << "the file the link leads to did not get the bulletin";
    EXPECT_EQ(LinkStat(real).st_mode & 07777, 0640u);
    EXPECT_EQ(harness::Listing(real.parent_path()), Only("REAL.ASC"));
    EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
  }
}

TEST(Safety, OtherLinksLendNothingAndAreReplaced) {
  struct Case {
    const char* what;
    uid_t link_owner;  // of the link; the program's user unless root can change it
    const char* target;
  };
  const Case cases[] = {
      {"a link to a device", kProgramUser, "/dev/null"},
      {"a link someone else planted", 1, "../KEEP/REAL.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link_owner != kProgramUser && !harness::RunningAsRoot()) continue;
    Board board(kBoard);
    const fs::path real = LinkTheBulletin(board, c.target, 0600, c.link_owner);
    const auto real_before = harness::StateOf(real);
    ASSERT_EQ(board.Run().ExitStatus, 0);
    const struct stat after = LinkStat(board.BulletinPath());
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, DefaultMode());
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
    EXPECT_EQ(harness::StateOf(real), real_before);
    EXPECT_TRUE(fs::exists("/dev/null") && !fs::is_regular_file("/dev/null"));
  }
}

TEST(Safety, ADirectoryThatTakesNoNewFilesHasItsBulletinRewrittenInPlace) {
  for (const size_t earlier_size : {size_t{20}, size_t{5000}}) {
    SCOPED_TRACE(earlier_size);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(std::string(earlier_size, 'y'));
    const ino_t inode = LinkStat(board.BulletinPath()).st_ino;
    ::chmod(board.BulletinDir().c_str(), 0555);
    const auto result = board.Run();
    ::chmod(board.BulletinDir().c_str(), 0755);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
    EXPECT_EQ(LinkStat(board.BulletinPath()).st_ino, inode);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
  }
}

TEST(Safety, NamesAnotherUserTookDoNotStopTheRun) {
  Board board(kBoard);
  board.LayOut();
  std::vector<std::string> taken;
  harness::RunOptions options;
  // Every name a process number could lead to, taken before the run starts.
  options.BeforeStart = [&](pid_t pid) {
    const std::string base = "QUENDRIL.ASC." + std::to_string(pid);
    for (int k = 0; k <= 100; ++k) {
      const std::string name = base + (k == 0 ? "" : "." + std::to_string(k)) + ".tmp";
      fs::create_symlink("/nonexistent", board.BulletinDir() / name);
      taken.push_back(name);
    }
  };
  const auto result = board.Run(options);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
  taken.push_back("QUENDRIL.ASC");
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(harness::Listing(board.BulletinDir()), taken);
}

// The faulty build with these faults, on a board with yesterday's bulletin.
harness::RunResult RunWithFaults(Board& board, const std::string& faults,
                                 harness::RunOptions options = {}) {
  return board.Run(harness::WithFaults(faults, std::move(options)));
}

TEST(Safety, AKilledRunLeavesNoFileBehindOrItsLitterIsClearedNextTime) {
  // Killed while the users are read, with the new bulletin unnamed where the
  // file system allows, and named where it must be.
  struct Case {
    const char* faults;
    size_t left;  // names besides the bulletin after the killed run
  };
  for (const Case c :
       {Case{"read@USERS.DAT:1:sig9", 0}, Case{"create-unnamed:1:95,read@USERS.DAT:1:sig9", 1}}) {
    SCOPED_TRACE(c.faults);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    EXPECT_EQ(RunWithFaults(board, c.faults).Signal, SIGKILL);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()).size(), 1 + c.left);
    ASSERT_EQ(board.Run().ExitStatus, 0);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
  }
}

// The folder is read to its end: a BBS's misc folder holds many files, far
// more than one read of the folder returns.
TEST(Safety, DeadRunsFilesAmongThousandsOfOthersAreAllRemoved) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  std::vector<std::string> kept{"QUENDRIL.ASC"};
  for (int k = 0; k < 3000; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "MSG%04d.TXT", k);
    harness::WriteFile(board.BulletinDir() / name, "a message");
    kept.push_back(name);
  }
  for (int k = 0; k < 20; ++k) {
    char name[40];
    std::snprintf(name, sizeof name, "QUENDRIL.ASC.%016x.tmp", 0x1000 + k);
    harness::WriteFile(board.BulletinDir() / name, "part");
  }
  board.HandOver();
  ASSERT_EQ(board.Run().ExitStatus, 0);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(harness::Listing(board.BulletinDir()), kept);
}

TEST(Safety, ALiveRunsFileIsNeverRemoved) {
  Board board(kBoard);
  board.LayOut();
  const fs::path live = board.BulletinDir() / "QUENDRIL.ASC.0123456789abcdef.tmp";
  const fs::path dead = board.BulletinDir() / "QUENDRIL.ASC.fedcba9876543210.tmp";
  const fs::path other = board.BulletinDir() / "QUENDRIL.ASC.notours.tmp";
  for (const auto& path : {live, dead, other}) harness::WriteFile(path, "part");
  board.HandOver();
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto result = board.Run();
  ::close(held);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(other));
}

TEST(Safety, EverySignalThatEndsTheRunRemovesItsFile) {
  for (const int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal_number));
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    // The new bulletin has a name, so that there is something to remove.
    const auto result = RunWithFaults(
        board, "create-unnamed:1:95,read@USERS.DAT:1:sig" + std::to_string(signal_number));
    EXPECT_EQ(result.Signal, signal_number);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

// From the moment the finished bulletin is given a name until it is in
// place, a stop waits: the run ends by it just after, with the new bulletin
// in place and nothing else left.
TEST(Safety, AStopWhileTheFinishedBulletinIsNamedWaitsUntilItIsInPlace) {
  for (const char* fault : {"name:1:term", "replace:1:term"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    const auto result = RunWithFaults(board, fault);
    EXPECT_EQ(result.Signal, SIGTERM);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
    EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

// A stop held back while the finished bulletin is named stays held where
// putting it in place fails: a run that does not catch stops would die by
// it with the named file left behind, so the run ends by its failure, whose
// clean-up removes the new file and keeps the earlier bulletin.
TEST(Safety, AStopHeldWhileNamingStaysHeldWhenPuttingInPlaceFails) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const auto result = RunWithFaults(board, "name:1:term,replace:1:5");
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, 5);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
  EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
  EXPECT_TRUE(board.BbsFilesUntouched());
}

TEST(Safety, ASignalIgnoredAtTheStartStaysIgnored) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  harness::RunOptions options;
  options.IgnoredSignals = {SIGHUP};
  const auto result = RunWithFaults(board, "read@USERS.DAT:1:sig1", options);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
}

TEST(Safety, AFileSizeLimitIsAFailedWrite) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  harness::RunOptions options;
  options.FileSizeLimit = 0;
  const auto result = board.Run(options);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, EFBIG);
  EXPECT_EQ(result.Stdout, RuntimeError(EFBIG, "0005:0001"));
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
  EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
}

TEST(Safety, AUserFileTooLargeForTheMemoryLimitIsARuntimeError) {
  // The program without the sanitizers, whose memory cannot be limited.
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  // Four million users, none of whom takes room on the disk.
  fs::resize_file(board.UsersPath(), 4'000'000ull * fixture::kUserSize);
  harness::RunOptions options;
  options.Binary = "quendril-plain";
  options.MemoryLimit = 24ll << 20;
  const auto result = harness::Run(board.Root(), options);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, ENOMEM) << result.Stderr;
  EXPECT_EQ(result.Stdout, RuntimeError(ENOMEM, "0004:0004"));
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
  EXPECT_EQ(harness::Listing(board.BulletinDir()), Only("QUENDRIL.ASC"));
}

}  // namespace
