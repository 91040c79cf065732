// The Windows programs, cross-built by make windows and run under Wine on
// boards laid out here: the same bulletin as the Linux program, byte for
// byte; the system's own error numbers; nothing left behind; the screen
// drawn in its colours on the terminal Wine draws its console on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>

#include "expected.h"
#include "harness.h"
#include "vt.h"

extern char** environ;

namespace {

using harness::Board;

const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";
const std::string kUsers =
    "user 0 37 1523 412 Night Owl\nuser 0 120 980 655 Data Miner\n"
    "user 1 500 3000 900 Deleted\nuser 0 1 1 1 Third\n";
const std::string kBoard = "datadir DATA/\nbulletindir BULLETIN/\n" + kUsers;
const std::string kDosBoard = "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\n";

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::WindowsProgramsBuilt()) {
      GTEST_SKIP()
          << "skipped: make windows has not built the Windows programs, or no Wine, or this "
             "machine's Wine runs no x86 programs (an ARM one)";
    }
  }

  static harness::RunResult RunWindows(Board& board, harness::RunOptions options = {}) {
    options.Windows = true;
    options.TimeoutSeconds = 60;
    return board.Run(options);
  }
};

TEST_F(Windows, WritesTheLinuxProgramsBulletinByteForByte) {
  std::vector<std::string> boards = {kBoard, kBoard + "random-users 3000 5\n"};
  for (const auto& layout : quendril::RecordLayouts()) {
    boards.push_back("generation " + std::string(layout.Name) + "\n" + kDosBoard + kUsers +
                     "template 0 9999 9999 9999 Template\n");
  }
  for (const auto& description : boards) {
    SCOPED_TRACE(description.substr(0, 40));
    Board board(description);
    board.LayOut();
    board.PutBulletin(kEarlier);
    ASSERT_EQ(board.Run().ExitStatus, 0);
    const std::string linux_bulletin = harness::ReadFile(board.BulletinPath());
    board.PutBulletin(kEarlier);
    const auto result = RunWindows(board);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), linux_bulletin);
    EXPECT_EQ(linux_bulletin, expected::Bulletin(board.Bbs()));
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

// The flags of every move Wine's own trace of its file calls shows,
// MoveFileWithProgressW (L"from",L"to",progress,data,flags), into a name
// ending as given.
std::vector<unsigned long> MoveFlagsInto(const std::string& trace, const std::string& name) {
  std::vector<unsigned long> flags;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(":MoveFileWithProgressW (") == std::string::npos) continue;
    const size_t comma = line.rfind(',');
    const size_t end = line.rfind(')');
    if (comma == std::string::npos || end == std::string::npos || end < comma) continue;
    if (line.find(name + "\",") == std::string::npos) continue;
    flags.push_back(std::stoul(line.substr(comma + 1, end - comma - 1), nullptr, 16));
  }
  return flags;
}

// A power cut just after the run must find the new bulletin under its name:
// the move that puts it there reaches the disk before the run goes on.
TEST_F(Windows, TheMoveThatPutsTheBulletinInPlaceWritesThrough) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  harness::RunOptions options;
  options.Env.push_back("WINEDEBUG=-all,trace+file");
  const auto result = RunWindows(board, options);
  ASSERT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs()));
  constexpr unsigned long kReplaceExisting = 0x1;  // MOVEFILE_REPLACE_EXISTING
  constexpr unsigned long kWriteThrough = 0x8;     // MOVEFILE_WRITE_THROUGH
  const auto moves = MoveFlagsInto(result.Stderr, "\\\\QUENDRIL.ASC");
  ASSERT_EQ(moves.size(), 1u) << "no move into QUENDRIL.ASC in Wine's trace of the run";
  EXPECT_EQ(moves[0] & kReplaceExisting, kReplaceExisting);
  EXPECT_EQ(moves[0] & kWriteThrough, kWriteThrough)
      << "the bulletin was moved into place without write-through";
}

std::string WinePrefix() {
  const char* prefix = std::getenv("QUENDRIL_TEST_WINEPREFIX");
  return prefix != nullptr && *prefix != '\0' ? prefix : QUENDRIL_WINE_PREFIX;
}

std::filesystem::path WindowsProgram(const std::string& name) {
  const char* dir = std::getenv("QUENDRIL_TEST_WINDOWS_PROGRAMS");
  return std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : QUENDRIL_WINDOWS_DIR) /
         (name + ".exe");
}

// Starts the Windows program under Wine in dir and returns at once, its
// standard error going to the file given; the process number. Spawned, not
// forked, so that runs can be started one after another without waiting.
pid_t StartWindows(const std::filesystem::path& dir, const std::filesystem::path& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> env_strings = {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all"};
  for (char** e = environ; *e; ++e) {
    const std::string_view name(*e);
    if (!name.starts_with("WINEPREFIX=") && !name.starts_with("WINEDEBUG=")) {
      env_strings.emplace_back(*e);
    }
  }
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string wine = "/usr/bin/wine";
  std::string program = WindowsProgram("quendril").string();
  char* argv[] = {wine.data(), program.data(), nullptr};
  pid_t pid = -1;
  const int code = posix_spawn(&pid, wine.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return code == 0 ? pid : -1;
}

// Runs started together, as two scheduled tasks that overlap and a sysop
// trying it by hand at once. Every new bulletin here is a named file, which
// the other runs' clean-up meets, and each run holds the old bulletin open
// for a moment while another puts its own in place: every run ends well,
// and the bulletin is whole. (Wine moves a file that another run removed
// while it was open, so the lock itself is shown by the port's unit tests.)
TEST_F(Windows, AStormOfRunsAtOnceEndsWellEveryTime) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const std::string bulletin = expected::Bulletin(board.Bbs());
  harness::ScratchDir logs;
  constexpr int kRounds = 3;
  constexpr int kRuns = 12;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> runs;
    for (int k = 0; k < kRuns; ++k) {
      runs.push_back(StartWindows(board.BbsDir(), logs.Path() / std::to_string(k)));
      ASSERT_GT(runs.back(), 0);
    }
    for (int k = 0; k < kRuns; ++k) {
      int status = 0;
      ::waitpid(runs[static_cast<size_t>(k)], &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "round " << round << ": " << harness::ReadFile(logs.Path() / std::to_string(k));
    }
    ASSERT_EQ(harness::ReadFile(board.BulletinPath()), bulletin) << "round " << round;
    ASSERT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

// Wine keeps a file's DOS attributes where Samba does, in this attribute.
std::string DosAttributes(const std::filesystem::path& path) {
  char value[64] = {};
  const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return size < 0 ? std::string() : std::string(value, static_cast<size_t>(size));
}

TEST_F(Windows, TheOldBulletinsHiddenAttributeIsKept) {
  Board board(kBoard);
  board.LayOut();
  board.PutBulletin(kEarlier);
  if (::setxattr(board.BulletinPath().c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
    GTEST_SKIP() << "skipped: this file system takes no user attributes";
  }
  const auto result = RunWindows(board);
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs()));
  const std::string attributes = DosAttributes(board.BulletinPath());
  EXPECT_TRUE(!attributes.empty() && (std::stoul(attributes, nullptr, 16) & 0x2) != 0)
      << "the new bulletin is not hidden as the old one was: \"" << attributes << "\"";
}

TEST_F(Windows, ReadsAUserPastTwoGiB) {
  Board board(harness::BoardPastTwoGiB());
  board.LayOut();
  harness::RunOptions options;
  options.Windows = true;
  options.TimeoutSeconds = 60;
  const auto result = harness::Run(board.BbsDir(), options);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
  const std::string bulletin = harness::ReadFile(board.BulletinPath());
  EXPECT_EQ(bulletin, expected::Bulletin(board.Bbs()));
  EXPECT_NE(bulletin.find(" 1. Past Two GiB"), std::string::npos);
}

TEST_F(Windows, FailsWithTheSystemsOwnErrorNumbers) {
  struct Case {
    const char* what;
    std::string description;
    std::function<void(Board&)> damage;
    int exit_status;
    std::string stdout_text;
    const char* says = "";  // in the failure's line
  };
  const Case cases[] = {
      {"no RENEGADE.DAT (file not found)", kBoard + "no-config", nullptr, 2, ""},
      {"no USERS.DAT", kBoard, [](Board& b) { std::filesystem::remove(b.UsersPath()); }, 2, ""},
      {"no data directory (path not found)", kBoard + "no-users", nullptr, 3, ""},
      {"no bulletin directory (path not found)", kBoard + "no-bulletindir", nullptr, 3,
       "Runtime error 003 at 0003:0009.\r\n"},
      {"a read-only bulletin (access denied)", kBoard,
       [](Board& b) { ::chmod(b.BulletinPath().c_str(), 0444); }, 5,
       "Runtime error 005 at 0003:000C.\r\n"},
      {"a partial user record", kBoard + "users-extra 9", nullptr, 100,
       "Runtime error 100 at 0004:0003.\r\n"},
      {"a bulletin that is the user file (invalid parameter)",
       "datadir DATA/\nbulletindir DATA/USERS.DAT\\x00\nno-bulletindir\n" + kUsers, nullptr, 87,
       "Runtime error 087 at 0003:000C.\r\n"},
      // A folder of this machine whose name Windows cannot spell is no folder
      // there: the stored name is one that is missing, as on Linux, with the
      // same cure.
      {"a bulletin folder Windows cannot name (invalid name: path not found)",
       "datadir DATA/\nbulletindir BULLETIN\\A|B\\\nbulletin-host-dir BULLETIN/A|B/\n" + kUsers,
       nullptr, 3, "Runtime error 003 at 0003:0009.\r\n",
       "Path not found; make the folder BULLETIN\\A|B or correct the bulletin directory stored in "
       "RENEGADE.DAT"},
      // A control byte is a name Windows cannot spell, though the PC shows it
      // as a glyph that a folder may be named by: that folder is another one.
      {"a control byte in the stored bulletin directory, a folder of its glyph there",
       "datadir DATA/\nbulletindir BULL\\x01ETIN\\\nbulletin-host-dir BULL\u263aETIN/\n" + kUsers,
       nullptr, 3, "Runtime error 003 at 0003:0009.\r\n",
       "stored in RENEGADE.DAT is damaged; set it again in the BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.description);
    board.LayOut();
    const bool has_bulletin_dir = std::filesystem::is_directory(board.BulletinDir());
    if (has_bulletin_dir) board.PutBulletin(kEarlier);
    if (c.damage) c.damage(board);
    const auto before = harness::StateOf(board.BulletinPath());
    const auto result = RunWindows(board);
    EXPECT_EQ(result.ExitStatus, c.exit_status) << result.Stderr;
    EXPECT_EQ(result.Stdout, c.stdout_text);
    EXPECT_EQ(result.Stderr.rfind("quendril: ", 0), 0u) << result.Stderr;
    EXPECT_NE(result.Stderr.find(c.says), std::string::npos) << result.Stderr;
    EXPECT_TRUE(board.BbsFilesUntouched());
    if (has_bulletin_dir) {
      EXPECT_EQ(harness::StateOf(board.BulletinPath()), before);
      EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    }
  }
}

// A drive letter of Wine's own, Q:, standing for a folder while it lives:
// the real folder of a stored path, as a board's old home on Windows is.
class WineDrive {
 public:
  explicit WineDrive(const std::filesystem::path& folder) {
    link_ = std::filesystem::path(WinePrefix()) / "dosdevices/q:";
    std::filesystem::create_symlink(folder, link_);
  }
  ~WineDrive() { std::filesystem::remove(link_); }

 private:
  std::filesystem::path link_;
};

// A board under DOSBox on Windows stores Q:\RG\..., which may also be a real
// folder of this machine, with another board in it. The variable decides;
// without it, the run never guesses between the two.
TEST_F(Windows, ADosBoxBoardNeverGuessesBetweenTwoBoards) {
  const std::string stored = "bbsdir RG/\ndatadir Q:\\RG\\DATA\\\nbulletindir Q:\\RG\\MISC\\\n";
  struct Case {
    const char* what;
    bool real;             // a real Q:\RG with a board of its own
    const char* variable;  // QUENDRIL_DRIVE_Q: @ the DOSBox board's drive folder, ! the real one
    int exit_status;
    bool real_written;  // else the DOSBox board's bulletin, where the run ends 0
  };
  const Case cases[] = {
      {"no real folder, no variable", false, nullptr, 0, false},
      {"a real folder, no variable", true, nullptr, 3, false},
      {"a real folder, the variable set to DOSBox's", true, "@", 0, false},
      {"a real folder, the variable set to it", true, "!", 0, true},
      {"no real folder, the variable set", false, "@", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(stored + kUsers);
    board.LayOut();
    Board real(stored + "user 0 5 5 5 Somebody Else\n");
    real.LayOut();
    const auto drive = c.real ? std::make_unique<WineDrive>(real.Root()) : nullptr;
    harness::RunOptions options;
    if (c.variable != nullptr) {
      const auto root = std::string(c.variable) == "@" ? board.Root() : real.Root();
      options.Env.push_back("QUENDRIL_DRIVE_Q=Z:" + root.string());
    }
    const auto real_before = harness::StateOf(real.BulletinPath());
    const auto result = RunWindows(board, options);
    EXPECT_EQ(result.ExitStatus, c.exit_status) << result.Stderr;
    if (c.exit_status != 0) {
      EXPECT_NE(result.Stderr.find("QUENDRIL_DRIVE_Q"), std::string::npos) << result.Stderr;
    }
    const bool board_written = c.exit_status == 0 && !c.real_written;
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()),
              board_written ? expected::Bulletin(board.Bbs()) : "");
    if (c.real_written) {
      EXPECT_EQ(harness::ReadFile(real.BulletinPath()), expected::Bulletin(real.Bbs()));
    } else {
      EXPECT_EQ(harness::StateOf(real.BulletinPath()), real_before);
    }
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

// Windows paths in a failure's line in one spelling, backslashes, though
// the drive's folder is given with slashes and the parts found are joined
// to it by the program.
TEST_F(Windows, AFailuresPathsAreSpeltWithBackslashes) {
  struct Case {
    const char* what;
    std::string stored;
    std::string shown;  // @ for the board's folder as Windows spells it
  };
  const Case cases[] = {
      {"no bulletin folder on a drive",
       "bbsdir RG/\ndatadir Q:\\RG\\DATA\\\nbulletindir Q:\\RG\\MISC\\\nno-bulletindir\n",
       "(tried @\\RG\\MISC\\QUENDRIL.ASC): no MISC in @\\RG; make the folder @\\RG\\MISC or "
       "correct the bulletin directory stored in RENEGADE.DAT"},
      {"no data folder on a drive",
       "bbsdir RG/\ndatadir Q:\\RG\\DAT\\\nusers-dir RG/DATA/\nbulletindir Q:\\RG\\MISC\\\n",
       "(tried @\\RG\\DAT\\USERS.DAT): no DAT in @\\RG; correct the data directory stored in "
       "RENEGADE.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.stored + kUsers);
    board.LayOut();
    harness::RunOptions options;
    options.Env.push_back("QUENDRIL_DRIVE_Q=Z:" + board.Root().string());
    const auto result = RunWindows(board, options);
    EXPECT_NE(result.ExitStatus, 0);
    std::string shown = c.shown;
    std::string folder = "Z:" + board.Root().string();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    for (auto at = shown.find('@'); at != std::string::npos; at = shown.find('@')) {
      shown.replace(at, 1, folder);
    }
    EXPECT_NE(result.Stderr.find(shown), std::string::npos) << result.Stderr;
    EXPECT_EQ(result.Stderr.find('/'), std::string::npos) << result.Stderr;
  }
}

TEST_F(Windows, CtrlCRemovesTheUnfinishedBulletin) {
  for (const char* fault : {"read@USERS.DAT:1:ctrl-c", "write@new:1:ctrl-c"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    board.PutBulletin(kEarlier);
    harness::RunOptions options = harness::WithFaults(fault);
    options.Terminal = true;
    options.StdoutToTerminal = true;
    RunWindows(board, options);
    // The run ended there (Wine ends it with status 0), before the new
    // bulletin was put in place, and took its unfinished file with it.
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

TEST_F(Windows, TheViewerWritesTheSameAnsiArt) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "QUENDRIL.ASC",
                     harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc"));
  dir.HandOver();
  harness::RunOptions options;
  options.Binary = "quendril-view";
  options.Args = {"--ans", "QUENDRIL.ASC"};
  const auto linux_view = harness::Run(dir.Path(), options);
  options.Windows = true;
  const auto windows_view = harness::Run(dir.Path(), options);
  ASSERT_EQ(linux_view.ExitStatus, 0);
  EXPECT_EQ(windows_view.ExitStatus, 0);
  EXPECT_EQ(windows_view.Stdout, linux_view.Stdout);
}

TEST_F(Windows, TheViewerScrollsAsTheBbssScreenOnATallerConsole) {
  std::string file;
  for (int line = 1; line <= 30; ++line) file += "line " + std::to_string(line) + "\r\n";
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "FILE.ASC", file);
  harness::RunOptions options;
  options.Binary = "quendril-view";
  options.Args = {"FILE.ASC"};
  options.Windows = true;
  options.Terminal = true;
  options.StdoutToTerminal = true;
  options.TerminalRows = 40;
  const auto result = harness::Run(dir.Path(), options);
  ASSERT_EQ(result.ExitStatus, 0);
  vt::Terminal screen(40, 80);
  screen.Feed(result.TerminalBytes);
  for (int row = 1; row <= 24; ++row) {
    const std::string line = "line " + std::to_string(row + 6);
    EXPECT_EQ(screen.Text(row, 1, 8), line + std::string(8 - line.size(), ' ')) << row;
  }
  EXPECT_EQ(screen.Text(26), std::string(80, ' '));
}

TEST_F(Windows, DrawsTheBannerAndTheBarInTheirColours) {
  Board board(kBoard);
  board.LayOut();
  harness::RunOptions options;
  options.Terminal = true;
  // Wine draws a console on the terminal its program's output goes to.
  options.StdoutToTerminal = true;
  const auto result = RunWindows(board, options);
  ASSERT_EQ(result.ExitStatus, 0);
  vt::Terminal screen;
  screen.Feed(result.TerminalBytes);
  EXPECT_EQ(screen.At(1, 1).Glyph, U'▄');
  EXPECT_EQ(screen.At(1, 1).Text, 15);
  EXPECT_EQ(screen.At(1, 2).Glyph, U'░');
  EXPECT_EQ(screen.At(1, 2).Background, 7);
  EXPECT_EQ(screen.Text(2, 2, 36), " QUENDRIL v1.1R by Zorvik Plennat ░");
  EXPECT_EQ(screen.At(5, 2).Text, 1);
  EXPECT_EQ(screen.At(1, 3).Glyph, U'▀');
  EXPECT_EQ(screen.At(1, 3).Text, 8);
  EXPECT_EQ(screen.Text(4, 1, 16), "Scanning Users  ");
  EXPECT_EQ(screen.At(1, 4).Text, 15);
  EXPECT_EQ(screen.At(17, 4).Glyph, U'[');
  EXPECT_EQ(screen.At(17, 4).Text, 1);
  for (int column = 18; column <= 77; ++column) {
    EXPECT_EQ(screen.At(column, 4).Glyph, U'█') << column;
    EXPECT_EQ(screen.At(column, 4).Text, 9) << column;
  }
  EXPECT_EQ(screen.At(78, 4).Glyph, U']');
}

}  // namespace

namespace {

// Every line the Windows program writes ends as Windows text does.
TEST(WindowsLines, EveryLineOnStandardErrorEndsInCrLf) {
  if (!harness::WindowsProgramsBuilt()) GTEST_SKIP() << "skipped: no Windows programs or Wine";
  for (const char* damage : {"no-bulletindir", "no-users"}) {
    SCOPED_TRACE(damage);
    Board board("datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 2 3 Alpha\n" + std::string(damage) +
                "\n");
    board.LayOut();
    harness::RunOptions options;
    options.Windows = true;
    options.TimeoutSeconds = 60;
    const auto result = board.Run(options);
    ASSERT_NE(result.ExitStatus, 0);
    ASSERT_FALSE(result.Stderr.empty());
    EXPECT_TRUE(result.Stderr.ends_with("\r\n")) << result.Stderr;
    for (size_t at = result.Stderr.find('\n'); at != std::string::npos;
         at = result.Stderr.find('\n', at + 1)) {
      EXPECT_TRUE(at > 0 && result.Stderr[at - 1] == '\r') << "a bare line feed at " << at;
    }
  }
}

}  // namespace

namespace {

// What either Windows program writes for a person, answers and notes alike,
// ends its lines as Windows text does, as Notepad and a batch file's log
// show it.
TEST(WindowsLines, EveryTextEitherProgramWritesEndsInCrLf) {
  if (!harness::WindowsProgramsBuilt()) GTEST_SKIP() << "skipped: no Windows programs or Wine";
  const struct {
    const char* Binary;
    std::vector<std::string> Args;
  } runs[] = {
      {"quendril", {"--help"}},
      {"quendril", {"--version"}},
      {"quendril", {"-C"}},
      {"quendril", {"-C", "nowhere"}},
      {"quendril", {"--dosbox", "missing.conf"}},
      {"quendril", {"extra"}},
      {"quendril-view", {"--help"}},
      {"quendril-view", {"--bogus"}},
  };
  Board board("datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  for (const auto& run : runs) {
    std::string shown = run.Binary;
    for (const std::string& arg : run.Args) shown += " " + arg;
    SCOPED_TRACE(shown);
    harness::RunOptions options;
    options.Windows = true;
    options.TimeoutSeconds = 60;
    options.Binary = run.Binary;
    options.Args = run.Args;
    const auto result = board.Run(options);
    ASSERT_FALSE(result.Stdout.empty() && result.Stderr.empty());
    for (const std::string* text : {&result.Stdout, &result.Stderr}) {
      for (size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 1)) {
        EXPECT_TRUE(at > 0 && (*text)[at - 1] == '\r') << "a bare line feed in: " << *text;
      }
    }
  }
}

}  // namespace
