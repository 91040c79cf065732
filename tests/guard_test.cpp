// The guards a run keeps against the world it starts in, each checked where
// it matters: standard streams closed at the start while the bulletin is
// rewritten in place, a rewrite in place that comes up short, a standard
// output whose reader has gone, control bytes of a stored path on their way
// into the log, a terminal on standard error that is not the run's own, and
// a system-call filter that keeps the run from fencing itself in.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"

namespace {

using harness::Board;
namespace fs = std::filesystem;

const std::string kUsers = "user 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\nuser 0 7 8 9 Gamma\n";
const std::string kBoard = "datadir DATA/\nbulletindir BULLETIN/\n" + kUsers;
const std::string kEarlier = "%CL\r\nyesterday's bulletin, long enough to be told apart\r\n";

// A board whose bulletin directory takes no new files, so that the run
// rewrites yesterday's bulletin in place.
void LayOutInPlace(Board& board) {
  board.LayOut();
  board.PutBulletin(kEarlier);
  ::chmod(board.BulletinDir().c_str(), 0555);
}

TEST(Guards, StreamsClosedAtTheStartNeverLeadIntoTheBulletin) {
  // A descriptor the run opens takes the number of a closed standard stream
  // unless the stream was opened on the null device first; the runtime-error
  // line of a late failure would then land in the bulletin.
  for (const std::vector<int>& closed : {std::vector<int>{0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}) {
    std::string which;
    for (const int fd : closed) which += " " + std::to_string(fd);
    SCOPED_TRACE("closed:" + which);
    Board board(kBoard);
    LayOutInPlace(board);
    harness::RunOptions options = harness::WithFaults("read@USERS.DAT:1:5");
    options.ClosedDescriptors = closed;
    const auto result = board.Run(options);
    ::chmod(board.BulletinDir().c_str(), 0755);
    EXPECT_EQ(result.ExitStatus, 5);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier)
        << "a standard stream closed at the start wrote into the bulletin";
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Guards, WithoutANullDeviceAClosedStreamIsFilledWithWhatTakesNoWrites) {
  // A chroot or container without a usable null device: a closed stream is
  // then filled with something that takes no writes, or the run ends before
  // it opens anything; never does the bulletin take its number.
  const std::string no_null = "null:1:2,null:2:2,null:3:2";
  struct Case {
    const char* what;
    std::string faults;
    int exit_status;
  };
  const Case cases[] = {
      {"no null device", no_null + ",read@USERS.DAT:1:5", 5},
      {"nothing to fill them with", no_null + ",inert:1:24,inert:2:24,inert:3:24", 24},
  };
  for (const auto& c : cases) {
    for (const std::vector<int>& closed : {std::vector<int>{1}, {0, 1, 2}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(closed.size()) + " closed");
      Board board(kBoard);
      LayOutInPlace(board);
      harness::RunOptions options = harness::WithFaults(c.faults);
      options.ClosedDescriptors = closed;
      const auto result = board.Run(options);
      ::chmod(board.BulletinDir().c_str(), 0755);
      EXPECT_EQ(result.ExitStatus, c.exit_status);
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier)
          << "a standard stream closed at the start wrote into the bulletin";
      EXPECT_TRUE(board.BbsFilesUntouched());
    }
  }
}

TEST(Guards, AClosedStreamInAContainerWithNoDevicesStaysOutOfTheBulletin) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: a mount namespace needs root";
  // The real thing: /dev an empty folder in a mount namespace of the run's
  // own, standard output and error closed, the bulletin rewritten in place.
  Board board(kBoard);
  LayOutInPlace(board);
  const std::string program = harness::ProgramPath("quendril-faulty");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/dev", "tmpfs", 0, nullptr) != 0 || ::chdir(board.BbsDir().c_str()) != 0) {
      _exit(126);
    }
    // As the board's owner, whom the folder lets make no new file.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(125);
    ::setenv("QUENDRIL_FAULTS", "read@USERS.DAT:1:5", 1);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::chmod(board.BulletinDir().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 126) << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier)
      << "a standard stream closed at the start wrote into the bulletin";
}

TEST(Guards, WithoutProcTheNewBulletinIsANamedFile) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: a mount namespace needs root";
  // /proc an empty folder in a mount namespace of the run's own, as in a
  // bare chroot: a file made with no name could never be named there.
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  board.HandOver();
  const std::string program = harness::ProgramPath("quendril-plain");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 ||
        ::chdir(board.BbsDir().c_str()) != 0) {
      _exit(126);
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(125);
    // The sanitizers' leak check needs /proc.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 126) << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "without /proc the run made no bulletin";
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
  EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
}

TEST(Guards, AShortWriteInPlaceIsAFullDisk) {
  Board board(kBoard);
  LayOutInPlace(board);
  const auto result = board.Run(harness::WithFaults("overwrite:1:short"));
  ::chmod(board.BulletinDir().c_str(), 0755);
  EXPECT_EQ(result.ExitStatus, 101) << "a rewrite in place that came up short ended the run as a "
                                       "success";
  EXPECT_EQ(result.Stdout, harness::RuntimeError(101, "0006:0002"));
  EXPECT_NE(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
}

TEST(Guards, AFileSizeLimitInPlaceLeavesTheOldTextWhole) {
  // The limit lets yesterday's bulletin be, but not the new one's length:
  // the overwrite must not begin, or the bulletin is left half new.
  Board board(kBoard);
  LayOutInPlace(board);
  harness::RunOptions options;
  options.FileSizeLimit = 1024;
  const auto result = board.Run(options);
  ::chmod(board.BulletinDir().c_str(), 0755);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, EFBIG);
  EXPECT_EQ(result.Stdout, harness::RuntimeError(EFBIG, "0006:0002"));
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier) << "a torn bulletin";
}

// The program started with the given descriptors as its standard output and
// error, SIGPIPE as the shell leaves it, in a session of its own when asked:
// the wait status.
int RunWith(const fs::path& dir, int out, int err, bool new_session) {
  const std::string program = harness::ProgramPath("quendril");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (new_session) ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out < 0 ? null : out, STDOUT_FILENO);
    ::dup2(err < 0 ? null : err, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(Guards, AStandardOutputWhoseReaderHasGoneKeepsTheExitStatus) {
  // A batch file that pipes the run into a program that has already ended:
  // the runtime-error line cannot be written, but the exit status must say
  // what went wrong, not that a signal ended the run.
  Board board(kBoard + "no-bulletindir");
  board.LayOut();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const int status = RunWith(board.BbsDir(), pipe_ends[1], -1, false);
  ::close(pipe_ends[1]);
  ASSERT_FALSE(WIFSIGNALED(status))
      << "the run died of signal " << WTERMSIG(status) << " writing to a pipe nobody reads";
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(Guards, ControlBytesOfAPathAreEscapedInTheLog) {
  // DEL, escape, CR and the rest would make the log line something else on
  // the sysop's terminal.
  const std::string stored = "B\\x7fU\\x1b[2J\\x0d\\x01L\\xff/";
  Board board("datadir DATA/\nbulletindir " + stored + "\nno-bulletindir\n" + kUsers);
  board.LayOut();
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Stderr,
            harness::LoggedRuntimeError(
                2, "0003:0009",
                "cannot create B\\x7FU\\x1B[2J\\x0D\\x01L\\xFF/QUENDRIL.ASC: No such file or "
                "directory; the bulletin directory stored in RENEGADE.DAT is damaged; set it again "
                "in the BBS"))
      << "a byte that is no printable text reached the log as it stands";
}

// A damaged directory stored in RENEGADE.DAT, on each way a path is
// followed: the log says it is damaged, shows its bytes escaped, and holds
// no byte that a terminal would act on.
TEST(Guards, ADamagedStoredDirectoryIsSaidToBeSoAndShownEscaped) {
  struct Case {
    const char* what;
    std::string board;
    std::string shown;  // the stored path as the log shows it
  };
  const std::string damaged = "\\x1b[2J\\x1b]0;owned\\x07";
  const std::string escaped = "\\x1B[2J\\x1B]0;owned\\x07";
  const Case cases[] = {
      {"the bulletin's, from the BBS directory",
       "datadir DATA/\nbulletindir " + damaged + "\\MISC\\\nno-bulletindir\n",
       escaped + "\\MISC\\QUENDRIL.ASC"},
      {"the bulletin's, on the BBS's drive",
       "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\" + damaged +
           "\\MISC\\\nno-bulletindir\n",
       "C:\\" + escaped + "\\MISC\\QUENDRIL.ASC"},
      {"the data directory, while the drive is searched for",
       "bbsdir RG/\ndatadir C:\\" + damaged + "\\DATA\\\nusers-dir RG/DATA/\n",
       "C:\\" + escaped + "\\DATA\\USERS.DAT"},
      {"the data directory, from the BBS directory",
       "datadir DATA" + damaged + "\\\nusers-dir DATA/\n", "DATA" + escaped + "\\USERS.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.board + kUsers);
    board.LayOut();
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 2);
    for (const char byte : result.Stderr) {
      const auto code = static_cast<unsigned char>(byte);
      ASSERT_TRUE(byte == '\n' || (code >= 0x20 && code < 0x7F))
          << "the byte " << int{code} << " reached the log as it stands: " << result.Stderr;
    }
    EXPECT_NE(result.Stderr.find(" " + c.shown), std::string::npos) << result.Stderr;
    EXPECT_NE(result.Stderr.find("the directory stored in RENEGADE.DAT is damaged"),
              std::string::npos)
        << result.Stderr;
  }
}

TEST(Guards, ATerminalThatIsNotTheRunsOwnStillGetsTheLog) {
  // Standard error on a terminal that the run was not started from: the
  // screen is not drawn there, so the log must not be held back for it.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int other = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  Board board(kBoard + "no-users");
  board.LayOut();
  const int status = RunWith(board.BbsDir(), -1, other, true);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string logged;
  char buffer[512];
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) logged.append(buffer, got);
  ::close(other);
  ::close(master);
  EXPECT_NE(logged.find("quendril: Error Reading USERS.DAT: cannot open DATA/USERS.DAT"),
            std::string::npos)
      << "the log was held back from a terminal the screen is not drawn on: " << logged;
}

// The run's log, run in a child of the test that first puts in place a
// filter under which landlock_create_ruleset fails with the given error, as
// a service's or a container's filter does; the run inherits the filter.
std::string LogUnderFilter(Board& board, int error) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_landlock_create_ruleset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
    std::string log = "no filter";
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) {
      const auto result = board.Run();
      log = std::to_string(result.ExitStatus) + " " + result.Stderr;
    }
    for (size_t put = 0; put < log.size();) {
      const ssize_t wrote = ::write(pipe_ends[1], log.data() + put, log.size() - put);
      if (wrote <= 0) break;
      put += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string log;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    log.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return log;
}

TEST(Guards, TheFenceNoteSaysAFilterRefusedItAndIsNotThereWhereNoFenceIs) {
  struct Case {
    const char* what;
    int error;
    std::string log;
  };
  const Case cases[] = {
      {"a filter that refuses the call", EPERM,
       "0 quendril: the run is not fenced into its directories: a system-call filter refuses the "
       "Landlock calls (Operation not permitted); let it allow landlock_create_ruleset, "
       "landlock_add_rule and landlock_restrict_self\n"},
      // Nothing the sysop could change: no note, night after night.
      {"a kernel without the call", ENOSYS, "0 "},
      {"a kernel that left Landlock out at boot", EOPNOTSUPP, "0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(kBoard);
    board.LayOut();
    const std::string log = LogUnderFilter(board, c.error);
    if (log == "no filter") GTEST_SKIP() << "skipped: this kernel takes no system-call filter";
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
  }
}

}  // namespace
