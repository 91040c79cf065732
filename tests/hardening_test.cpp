// The run on a busy board and against other people: many runs at once, files
// of other users named like ours, chains of links, a terminal that hangs up,
// a bulletin read through an ACL, and a run fenced into the directories it
// writes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <linux/landlock.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

using harness::Board;
namespace fs = std::filesystem;

const std::string kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\n";
const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";
constexpr uid_t kOtherUser = 12345;
constexpr uid_t kAttacker = 65534;  // nobody

// Starts the program in its own session, with no terminal, its output
// thrown away; the process number.
pid_t Start(const fs::path& dir, const std::string& binary, const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  for (const int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> env_strings(env);
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = binary;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return code == 0 ? pid : -1;
}

TEST(Hardening, AStormOfRunsAtOnceEndsWellEveryTime) {
  // Half the runs make their new bulletin as a named file, as where the
  // system has no unnamed files.
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const std::string plain = harness::ProgramPath("quendril-plain");
  const std::string faulty = harness::ProgramPath("quendril-faulty");
  constexpr int kRounds = 10;
  constexpr int kRuns = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> runs;
    for (int k = 0; k < kRuns; ++k) {
      const bool named = k % 2 == 1;
      runs.push_back(Start(board.BbsDir(), named ? faulty : plain,
                           {named ? "QUENDRIL_FAULTS=create-unnamed:1:95" : "QUENDRIL_FAULTS="}));
      ASSERT_GT(runs.back(), 0);
    }
    int failed = 0;
    for (const pid_t pid : runs) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    ASSERT_EQ(failed, 0) << "runs that did not end 0 in round " << round;
    ASSERT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
    ASSERT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

TEST(Hardening, OnlyTheRunsOwnUnfinishedFilesAreRemovedAndTheLogSaysSo) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: another user's file needs root to make";
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  // Another user's file and root's, named as a dead run's would be, and one
  // a dead run of the program's own user left. They can all be read, so
  // that only whose they are keeps the first two.
  const fs::path others = board.BulletinDir() / "QUENDRIL.ASC.0123456789abcdef.tmp";
  const fs::path roots = board.BulletinDir() / "QUENDRIL.ASC.fedcba9876543210.tmp";
  const fs::path dead = board.BulletinDir() / "QUENDRIL.ASC.00112233445566ff.tmp";
  // The user's own, but no dead run's: a link named like one, to a file
  // of the user's, and a name one digit short.
  const fs::path link = board.BulletinDir() / "QUENDRIL.ASC.aaaaaaaaaaaaaaaa.tmp";
  const fs::path linked = board.BulletinDir() / "NOTES.TXT";
  const fs::path near_miss = board.BulletinDir() / "QUENDRIL.ASC.0123456789abcde.tmp";
  for (const auto& path : {others, roots, dead, linked, near_miss}) {
    harness::WriteFile(path, "not ours");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
  fs::create_symlink(linked.filename(), link);
  board.HandOver();
  ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(roots.c_str(), 0, 0), 0);
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(fs::exists(others)) << "another user's file was removed";
  EXPECT_TRUE(fs::exists(roots)) << "root's file was removed";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "a link was taken for a dead run's file";
  EXPECT_TRUE(fs::exists(linked)) << "the file a link leads to was removed";
  EXPECT_TRUE(fs::exists(near_miss)) << "a name one digit short was taken for a dead run's file";
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_NE(result.Stderr.find("removed BULLETIN/QUENDRIL.ASC.00112233445566ff.tmp, left by a run "
                               "that did not finish"),
            std::string::npos)
      << result.Stderr;
}

}  // namespace

namespace {

TEST(Hardening, EveryLinkOnTheWayMustBeTheRunsOwnOrRoots) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: links of other users need root";
  // A root run. QUENDRIL.ASC is root's link to a link another user owns,
  // which leads to a file of root's, as /etc/shadow would be; and, beside
  // it, a chain of trusted links to the real bulletin, which is followed.
  struct Case {
    const char* what;
    uid_t middle_owner;
    bool followed;
  };
  for (const Case c : {Case{"through another user's link", kOtherUser, false},
                       Case{"through root's links only", 0, true}}) {
    SCOPED_TRACE(c.what);
    Board board(kBoard);
    board.LayOut();
    const fs::path victim = board.Root() / "victim";
    harness::WriteFile(victim, "root's secret\n");
    const fs::path middle = board.Root() / "middle";
    fs::create_symlink(victim, middle);
    ASSERT_EQ(::lchown(middle.c_str(), c.middle_owner, c.middle_owner), 0);
    fs::create_symlink(middle, board.BulletinPath());
    ASSERT_EQ(::lchown(board.BulletinPath().c_str(), 0, 0), 0);
    // A board root owns, so that the run stays root's and may follow
    // root's links to root's files.
    ASSERT_EQ(::chown(board.BbsDir().c_str(), 0, 0), 0);
    harness::RunOptions options;
    options.AsRoot = true;
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 0);
    if (c.followed) {
      EXPECT_TRUE(fs::is_symlink(board.BulletinPath()));
      EXPECT_EQ(harness::ReadFile(victim).size(), 2045u);
    } else {
      EXPECT_EQ(harness::ReadFile(victim), "root's secret\n");
      EXPECT_FALSE(fs::is_symlink(board.BulletinPath()));
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
    }
  }
}

}  // namespace

namespace {

// Everything below a folder, with its bytes and times, to show that a run
// left it alone.
std::map<std::string, harness::FileState> TreeOf(const fs::path& top) {
  std::map<std::string, harness::FileState> tree;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    tree[fs::relative(entry.path(), top).string()] = harness::StateOf(entry.path());
  }
  return tree;
}

// The attacker: as another user, exchanges each pair of names again and
// again, as fast as the system lets it, until it is stopped.
pid_t StartExchanging(const fs::path& dir,
                      const std::vector<std::pair<std::string, std::string>>& pairs) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kAttacker) != 0 ||
      ::setuid(kAttacker) != 0 || ::chdir(dir.c_str()) != 0) {
    _exit(126);
  }
  for (;;) {
    for (const auto& [a, b] : pairs) {
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  }
}

TEST(Hardening, AnExchangeLoopAgainstTheFolderAndTheBulletinChangesNothingElse) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: an attacker of its own needs root";
  // Root renews a board whose drive folder (DOSBox's C:) and misc folder
  // belong to another user, who exchanges the misc folder with a link to a
  // folder of root's and the bulletin with a link to USERS.DAT while the
  // runs go on. The board is root's, so that root stays root; or its owner
  // may write the bulletin but not make files in the misc folder, so that
  // the bulletin is rewritten in place.
  struct Case {
    const char* what;
    uid_t board_owner;
  };
  for (const Case c : {Case{"root's board", 0}, Case{"in place, as the board's owner", kOtherUser}}) {
    SCOPED_TRACE(c.what);
    Board board("bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\MISC\\\n"
                "user 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\n");
    board.LayOut();
    board.PutBulletin(kEarlier);
    for (const auto& entry : fs::recursive_directory_iterator(board.BbsDir())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), c.board_owner, c.board_owner), 0);
    }
    ASSERT_EQ(::chown(board.BbsDir().c_str(), c.board_owner, c.board_owner), 0);
    ASSERT_EQ(::chown(board.BulletinPath().c_str(), c.board_owner, c.board_owner), 0);
    ASSERT_EQ(::chmod(board.Root().c_str(), 0755), 0);
    harness::ScratchDir decoy_dir;
    const fs::path decoy = decoy_dir.Path() / "root's";
    fs::create_directories(decoy);
    harness::WriteFile(decoy / "QUENDRIL.ASC", "root's own\n");
    harness::WriteFile(decoy / "secret", "root's own\n");
    ASSERT_EQ(::chown(decoy_dir.Path().c_str(), 0, 0), 0);
    const auto decoy_before = TreeOf(decoy);
    fs::create_symlink(decoy, board.Root() / "MISC.LNK");
    fs::create_symlink(board.UsersPath(), board.BulletinDir() / "QUENDRIL.LNK");
    ASSERT_EQ(::lchown((board.Root() / "MISC.LNK").c_str(), kAttacker, kAttacker), 0);
    ASSERT_EQ(::lchown((board.BulletinDir() / "QUENDRIL.LNK").c_str(), kAttacker,
                       kAttacker),
              0);
    const auto config_before = harness::StateOf(board.ConfigPath());
    const auto users_before = harness::StateOf(board.UsersPath());

    const pid_t attacker = StartExchanging(
        board.Root(), {{"MISC", "MISC.LNK"}, {"MISC/QUENDRIL.ASC", "MISC/QUENDRIL.LNK"}});
    ASSERT_GT(attacker, 0);
    const std::string program = harness::ProgramPath("quendril");
    constexpr int kRuns = 150;
    int replaced = 0;
    std::map<int, int> endings;
    for (int run = 0; run < kRuns; ++run) {
      const pid_t pid = Start(board.BbsDir(), program, {});
      ASSERT_GT(pid, 0);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by a signal";
      if (WEXITSTATUS(status) == 0) ++replaced;
      ++endings[WEXITSTATUS(status)];
    }
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    EXPECT_EQ(harness::StateOf(board.ConfigPath()), config_before);
    EXPECT_EQ(harness::StateOf(board.UsersPath()), users_before);
    EXPECT_EQ(TreeOf(decoy), decoy_before);
    for (const auto& entry : fs::recursive_directory_iterator(board.Root())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << "left " << entry.path();
    }
    std::string shown;
    for (const auto& [code, count] : endings) {
      shown += " " + std::to_string(code) + ":" + std::to_string(count);
    }
    EXPECT_GT(replaced, 0) << "no run got through; exit statuses" << shown;
  }
}

TEST(Hardening, ATerminalThatHangsUpMidRunCostsNoBulletin) {
  // As under nohup: the run ignores the hang-up, the terminal goes away while
  // the users are read, and every drawing after that fails. A signal that
  // comes after that ends the run as any signal does, without the terminal.
  struct Case {
    const char* what;
    std::string later_fault;
    int signal;  // that ends the run; 0 for a run that ends well
  };
  const Case cases[] = {
      {"the run goes on", "", 0},
      {"a signal after the terminal is gone", ",write@new:1:term", SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    const std::string program = harness::ProgramPath("quendril-faulty");
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGHUP, SIG_IGN);
      if (::chdir(board.BbsDir().c_str()) != 0) _exit(126);
      ::setenv("TERM", "xterm", 1);
      const std::string faults = "read@USERS.DAT:1:sig" + std::to_string(SIGSTOP) + c.later_fault;
      ::setenv("QUENDRIL_FAULTS", faults.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ::close(master);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status))
          << "the signal's end used the terminal that was gone: exit status "
          << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    }
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

}  // namespace

namespace {

// An access list as the kernel stores it: its owner, one user, its group, the
// mask and the others, each with the permissions given.
std::string AccessList(uid_t user, int user_permissions) {
  std::string list("\x02\x00\x00\x00", 4);
  const auto entry = [&list](uint16_t tag, uint16_t permissions, uint32_t id) {
    for (int k = 0; k < 2; ++k) list += static_cast<char>(tag >> (8 * k));
    for (int k = 0; k < 2; ++k) list += static_cast<char>(permissions >> (8 * k));
    for (int k = 0; k < 4; ++k) list += static_cast<char>(id >> (8 * k));
  };
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, static_cast<uint16_t>(user_permissions), user);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return list;
}

std::string Attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<size_t>(length));
}

TEST(Hardening, TheOldBulletinsAccessListAndAttributesAreKept) {
  // The BBS's own user reads the bulletin through an access list.
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const std::string list = AccessList(kOtherUser, 4);
  const fs::path old = board.BulletinPath();
  if (::setxattr(old.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
      ::setxattr(old.c_str(), "user.shown-by", "bbs", 3, 0) != 0) {
    GTEST_SKIP() << "skipped: this file system takes no access lists (" << std::strerror(errno)
                 << ")";
  }
  const auto result = board.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(harness::ReadFile(old).size(), 2045u);
  EXPECT_EQ(Attribute(old, "system.posix_acl_access"), list);
  EXPECT_EQ(Attribute(old, "user.shown-by"), "bbs");
}

TEST(Hardening, AnAccessListTheNewFileCannotHaveIsKeptByWritingInPlace) {
  // Were the new file put in place without it, the BBS's own user could no
  // longer read the bulletin: the new text goes into the old file instead,
  // and the log says why.
  for (const int code : {ENOTSUP, EPERM, EACCES}) {
    SCOPED_TRACE(std::strerror(code));
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    const std::string list = AccessList(kOtherUser, 4);
    const fs::path old = board.BulletinPath();
    if (::setxattr(old.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
      GTEST_SKIP() << "skipped: this file system takes no access lists (" << std::strerror(errno)
                   << ")";
    }
    const auto before = fs::status(old);
    const auto result = board.Run(
        harness::WithFaults("write-attribute@system.posix_acl_access:1:" + std::to_string(code)));
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(harness::ReadFile(old).size(), 2045u);
    EXPECT_EQ(Attribute(old, "system.posix_acl_access"), list);
    EXPECT_EQ(fs::status(old).permissions(), before.permissions());
    EXPECT_NE(result.Stderr.find("quendril: the new bulletin cannot have the access list of "
                                 "BULLETIN/QUENDRIL.ASC (" +
                                 std::string(std::strerror(code)) +
                                 "): the new text is written over the old file, which keeps it\n"),
              std::string::npos)
        << result.Stderr;
    EXPECT_EQ(harness::Listing(old.parent_path()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

}  // namespace

namespace {

bool KernelHasLandlock() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

TEST(Hardening, ARootRunCannotMakeAFileOutsideTheBulletinsDirectory) {
  if (!KernelHasLandlock()) GTEST_SKIP() << "skipped: this kernel has no Landlock";
  // The test build tries, once the run has fenced itself in, to make a file
  // beside the BBS directory; as root, which nothing else would stop.
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const fs::path outside = board.Root() / "outside.txt";
  harness::RunOptions options = harness::WithFaults("");
  options.AsRoot = true;
  options.Env.push_back("QUENDRIL_PROBE_OUTSIDE=" + outside.string());
  const auto result = board.Run(options);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  // Nor a folder, a link or a FIFO.
  const std::string denied = std::to_string(EACCES);
  EXPECT_NE(result.Stderr.find("probe: " + denied + ", folder " + denied + ", link " + denied +
                               ", fifo " + denied),
            std::string::npos)
      << result.Stderr;
  for (const char* made : {"", ".dir", ".lnk", ".fifo"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside.string() + made))) << "made " << made;
  }
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
}

// The misc folder swapped for a link to someone else's folder after it was
// held and checked, just before the run fences itself in: the fence is drawn
// around the folder held, not around the link's, and the bulletin goes into
// the folder held.
TEST(Hardening, AFolderSwappedBeforeTheFenceIsNotWhatIsFenced) {
  if (!KernelHasLandlock()) GTEST_SKIP() << "skipped: this kernel has no Landlock";
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  harness::ScratchDir others;
  harness::WriteFile(others.Path() / "QUENDRIL.ASC", "someone else's\n");
  fs::create_symlink(others.Path(), board.Root() / "BULLETIN.LNK");
  board.HandOver();
  const auto others_before = TreeOf(others.Path());
  harness::RunOptions options = harness::WithFaults("");
  options.AsRoot = true;
  options.Env.push_back("QUENDRIL_EXCHANGE=fence=BULLETIN=BULLETIN.LNK");
  options.Env.push_back("QUENDRIL_PROBE_OUTSIDE=" + (others.Path() / "probe").string());
  const auto result = board.Run(options);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  ASSERT_TRUE(fs::is_symlink(board.Root() / "BULLETIN")) << "the swap was not made";
  EXPECT_NE(result.Stderr.find("probe: " + std::to_string(EACCES)), std::string::npos)
      << result.Stderr;
  EXPECT_EQ(TreeOf(others.Path()), others_before);
  EXPECT_EQ(harness::ReadFile(board.Root() / "BULLETIN.LNK/QUENDRIL.ASC").size(), 2045u);
}

}  // namespace
