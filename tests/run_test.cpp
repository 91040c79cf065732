// The program run as a nightly event runs it: in a BBS directory, with no
// terminal, judged by its exit status, its output and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "expected.h"
#include "harness.h"
#include "semantics.h"

namespace {

using harness::Board;

// A user line gives a status byte, three counts and a name. Deleted Account, with status 1, has
// the largest value in all three counts, so ranking it by mistake would show at once; New User has
// nothing but zeros.
constexpr const char* kSample = R"(
datadir DATA/
bulletindir BULLETIN/
user 0 37 1523 412 Night Owl
user 0 120 980 655 Data Miner
user 1 500 3000 900 Deleted Account
user 0 301 1201 88 Sysop
user 2 40 400 40 Locked Out
user 0 2 64 0 Quiet Reader
user 4 0 0 0 New User
)";

// Stands for the last good bulletin. Its text differs from what a run writes, so comparing the
// file with it tells whether a run replaced it.
const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";

// Compares with a stored file, byte for byte, and not with expected::Bulletin, so the layout is
// pinned by something no code computes. An earlier bulletin is in place first, so this goes
// through replacing one, and the listing shows that no second file stays beside it.
TEST(Run, WritesTheBulletinOfTheSampleBoard) {
  Board board(kSample);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()),
            harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc"));
  EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  EXPECT_TRUE(board.BbsFilesUntouched());
}

TEST(Run, HelpAndVersionChangeNothing) {
  struct Case {
    const char* arg;
    const char* starts;
  };
  // The version text is one literal, joined from its parts and the QUENDRIL_VERSION macro when the
  // test is built.
  for (const Case c : {Case{"--help", "usage: quendril [-C DIR] [--dosbox FILE] [2]"},
                       Case{"-h", "usage: quendril [-C DIR] [--dosbox FILE] [2]"},
                       Case{"/?", "usage: quendril [-C DIR] [--dosbox FILE] [2]"},
                       Case{"--version", "quendril " QUENDRIL_VERSION "\n"}}) {
    SCOPED_TRACE(c.arg);
    Board board(kSample);
    board.LayOut();
    board.PutBulletin(kEarlier);
    const auto before = harness::StateOf(board.BulletinPath());
    harness::RunOptions options;
    options.Args = {c.arg};
    // The run gets a terminal here, so that TerminalBytes can show that the help goes to standard
    // output and nothing is written to the terminal itself.
    options.Terminal = true;
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 0);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // output begins and leaves the rest of the help free to change.
    EXPECT_EQ(result.Stdout.rfind(c.starts, 0), 0u) << result.Stdout;
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(result.TerminalBytes, "");
    EXPECT_EQ(harness::StateOf(board.BulletinPath()), before);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Run, OnlyExactlyTwoExchangesTheShades) {
  struct Case {
    std::vector<std::string> args;
    const char* shade_a;
  };
  // The first argument alone decides, and it must be the single character 2: "2 x" exchanges the
  // shades, "x 2" does not, nor do 02, 22 and 2x. Unknown arguments are no error, and --help after
  // another argument is not obeyed: such runs still write a bulletin and end with 0.
  const Case cases[] = {{{}, "00"},         {{"2"}, "09"},        {{"02"}, "00"},
                        {{"22"}, "00"},     {{"--helpme"}, "00"}, {{"x", "--help"}, "00"},
                        {{"2x"}, "00"},     {{"-2"}, "00"},       {{"x"}, "00"},
                        {{"x", "2"}, "00"}, {{""}, "00"},         {{"2", "x"}, "09"}};
  for (const auto& c : cases) {
    Board board(kSample);
    board.LayOut();
    harness::RunOptions options;
    options.Args = c.args;
    ASSERT_EQ(board.Run(options).ExitStatus, 0);
    // The two shades are 00 and 09 in one order or the other, so a case names the first and the
    // second follows: "00" gives 09, "09" gives 00.
    const std::string shade_b = std::string(c.shade_a) == "00" ? "09" : "00";
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()),
              expected::Bulletin(board.Bbs().Users, {c.shade_a, shade_b}))
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// How a run that does not make a bulletin ends, and what it leaves.
struct FailureCase {
  const char* what;
  // Board text for the fixture. Cases extend kBoard by adding lines to its end, which works
  // because kBoard ends with a line break.
  std::string description;
  // Changes the board once it is laid out and any earlier bulletin is written, before HandOver and
  // the run. Null where the description alone makes the fault.
  std::function<void(Board&)> damage;
  int exit_status;
  std::string stdout_text;
  // Written with plain \n line ends and, where needed, the mark {here}; the test puts in the
  // directory and the system's line ends before it compares.
  std::string stderr_text;
  // A bulletin the run may write is rewritten in place where no new file can
  // be made beside it.
  bool only_without_earlier = false;
  bool stderr_starts_so = false;  // junk follows what the case knows
  bool fifo = false;              // a FIFO, which a Windows disk cannot hold
};

void MakeReadOnly(const std::filesystem::path& path) { ::chmod(path.c_str(), 0444); }
// Mode 0200 drops the read bits, so opening the file to read it is refused, except to a privileged
// user such as root.
void MakeWriteOnly(const std::filesystem::path& path) { ::chmod(path.c_str(), 0200); }

// The folder is made first, since a board laid out with no-users has no DATA folder to hold the
// FIFO. The mode is set again after mkfifo because the umask cuts the one given there: 0666 under
// a umask of 022 would come out as 0644.
void MakeFifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  ::mkfifo(path.c_str(), 0666);
  ::chmod(path.c_str(), 0666);
}

const std::string kUsers = "user 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\nuser 0 7 8 9 Gamma\n";
// Must stay below kUsers: globals of one source file are initialised in the order they are
// written, so above it this would read a string not yet constructed.
const std::string kBoard = "datadir DATA/\nbulletindir BULLETIN/\n" + kUsers;

// What a log gets: the message or runtime error, what failed, the path, why
// and what to do. {here} stands for the directory the run started in.
std::string ConfigError(const std::string& reason, const std::string& cure = "") {
  // An empty cure leaves out the "; " as well, so the line ends right after the reason.
  return "quendril: Error reading RENEGADE.DAT: cannot open RENEGADE.DAT: " + reason +
         (cure.empty() ? "" : "; " + cure) + "\n";
}
std::string UsersError(const std::string& path, const std::string& reason,
                       const std::string& cure = "") {
  // The path goes in as given, with forward slashes under Windows's rules too, unlike the paths in
  // the runtime error cases, which pass through Shown. The comparison is exact, so the capital in
  // "Reading" counts; the line for RENEGADE.DAT has a small one.
  return "quendril: Error Reading USERS.DAT: cannot open " + path + ": " + reason +
         (cure.empty() ? "" : "; " + cure) + "\n";
}
const std::string kNoConfigCure =
    "there is none in {here}: run quendril in the BBS's directory, the one that holds "
    "RENEGADE.DAT";
const std::string kNoUsersCure =
    "correct the data directory stored in RENEGADE.DAT, which must be the folder that holds "
    "USERS.DAT";
const std::string kReadCure = "run quendril as a user who may read it";
const std::string kLinkCure = "it is a link that leads nowhere: mend it";

// Replaces the first mark only, which is enough as no expected text holds two. A text without the
// mark comes back unchanged.
std::string InPlaceOfHere(std::string text, const std::string& here) {
  const std::string mark = "{here}";
  if (const size_t at = text.find(mark); at != std::string::npos)
    text.replace(at, mark.size(), here);
  return text;
}
using harness::LoggedRuntimeError;
using harness::RuntimeError;

// What a system calls each failure, and the numbers the run ends with.
struct SystemWords {
  std::string missing;         // a file not there, in a folder that is
  std::string missing_folder;  // a folder on the way not there
  std::string denied;
  std::string is_directory;  // a folder opened as a file
  // Each number is the run's exit status and, where the run reports a runtime error, the number in
  // that message too: a missing bulletin folder is 2 under the system's own rules and 3 under
  // Windows's.
  int missing_code, missing_folder_code, denied_code, is_directory_code;
  bool windows;

  // A path of this machine as a line for a person spells it.
  std::string Shown(std::string path) const {
    // Under Windows's rules DATA/USERS.DAT becomes DATA\USERS.DAT, and a path from the root also
    // gets a drive: /tmp/bbs becomes H:\tmp\bbs. An empty path passes through, since path[0] of an
    // empty string is the terminating null.
    if (!windows) return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path[0] == '\\' ? "H:" + path : path;
  }
};

// The values are matched to the fields by position alone, so a new field in SystemWords needs its
// value at the same place in both tables. Two neighbouring strings or numbers exchanged by mistake
// would still compile.
const SystemWords kPosixWords{"No such file or directory",
                              "No such file or directory",
                              "Permission denied",
                              "Is a directory",
                              2,
                              2,
                              13,
                              21,
                              false};
// Windows's (through the test build's rules): a missing folder apart from a
// missing file; EPERM, EACCES and a folder opened as a file all access denied.
const SystemWords kWindowsWords{"The system cannot find the file specified",
                                "The system cannot find the path specified",
                                "Access is denied",
                                "Access is denied",
                                2,
                                3,
                                5,
                                5,
                                true};

// Builds the table for one set of rules, so that a case is written once and its texts, paths and
// numbers follow the system.
std::vector<FailureCase> FailureCases(const SystemWords& w) {
  const std::string short_config = "cannot read RENEGADE.DAT: the file ends inside a record";
  const std::string short_users =
      "cannot read " + w.Shown("DATA/USERS.DAT") + ": the file ends inside a record";
  // A BBS file that cannot be opened leaves standard output empty and explains itself on standard
  // error. A file that ends too soon, or a bulletin that cannot be created, prints the runtime
  // error on standard output and the longer logged form on standard error. The flags closing some
  // rows are, in order, only_without_earlier, stderr_starts_so and fifo, so setting a later one
  // means spelling out those before it.
  return {
      {"missing RENEGADE.DAT", kBoard + "no-config", nullptr, w.missing_code, "",
       ConfigError(w.missing, kNoConfigCure)},
      {"both BBS files missing", kBoard + "no-config\nno-users", nullptr, w.missing_code, "",
       ConfigError(w.missing, kNoConfigCure)},
      {"unreadable RENEGADE.DAT", kBoard, [](Board& b) { MakeWriteOnly(b.ConfigPath()); },
       w.denied_code, "", ConfigError(w.denied, kReadCure)},
      {"RENEGADE.DAT is a directory", kBoard + "no-config",
       [](Board& b) { std::filesystem::create_directory(b.ConfigPath()); }, w.is_directory_code, "",
       ConfigError(w.is_directory)},
      {"RENEGADE.DAT is a FIFO", kBoard + "no-config", [](Board& b) { MakeFifo(b.ConfigPath()); },
       22, "", ConfigError("Invalid argument"), false, false, true},
      {"RENEGADE.DAT is a dangling link", kBoard + "no-config",
       [](Board& b) { std::filesystem::create_symlink("gone.dat", b.ConfigPath()); },
       w.missing_code, "", ConfigError(w.missing, kLinkCure)},
      {"empty RENEGADE.DAT", kBoard + "config-size 0", nullptr, 100, RuntimeError(100, "0003:0002"),
       LoggedRuntimeError(100, "0003:0002", short_config)},
      {"RENEGADE.DAT a byte short", kBoard + "config-size 9470", nullptr, 100,
       RuntimeError(100, "0003:0002"), LoggedRuntimeError(100, "0003:0002", short_config)},
      // No DATA folder at all.
      {"missing USERS.DAT", kBoard + "no-users", nullptr, w.missing_folder_code, "",
       UsersError("DATA/USERS.DAT", w.missing_folder, kNoUsersCure)},
      {"unreadable USERS.DAT", kBoard, [](Board& b) { MakeWriteOnly(b.UsersPath()); },
       w.denied_code, "", UsersError("DATA/USERS.DAT", w.denied, kReadCure)},
      {"USERS.DAT is a FIFO", kBoard + "no-users", [](Board& b) { MakeFifo(b.UsersPath()); }, 22,
       "", UsersError("DATA/USERS.DAT", "Invalid argument"), false, false, true},
      {"USERS.DAT is a directory", kBoard + "no-users",
       [](Board& b) { std::filesystem::create_directories(b.UsersPath()); }, w.is_directory_code,
       "", UsersError("DATA/USERS.DAT", w.is_directory)},
      {"USERS.DAT is a dangling link", kBoard + "no-users",
       [](Board& b) {
         // With no-users there is no DATA folder yet, and a link cannot be made in a folder that
         // does not exist.
         std::filesystem::create_directories(b.UsersPath().parent_path());
         // The target is relative to the link's own folder, so it means DATA/gone.dat, which
         // nothing creates.
         std::filesystem::create_symlink("gone.dat", b.UsersPath());
       },
       w.missing_code, "", UsersError("DATA/USERS.DAT", w.missing, kLinkCure)},
      {"DATA without its separator",
       "datadir DATA\nusers-dir DATA/\nbulletindir BULLETIN/\n" + kUsers, nullptr, w.missing_code,
       "", UsersError("DATAUSERS.DAT", w.missing, kNoUsersCure)},
      {"missing BulletinDir", kBoard + "no-bulletindir", nullptr, w.missing_folder_code,
       RuntimeError(w.missing_folder_code, "0003:0009"),
       LoggedRuntimeError(w.missing_folder_code, "0003:0009",
                          "cannot create " + w.Shown("BULLETIN/QUENDRIL.ASC") + ": " +
                              w.missing_folder +
                              "; make the folder BULLETIN or correct the bulletin directory "
                              "stored in RENEGADE.DAT")},
      {"missing BulletinDir two folders deep",
       "datadir DATA/\nbulletindir BBS/MISC/\nno-bulletindir\n" + kUsers, nullptr,
       w.missing_folder_code, RuntimeError(w.missing_folder_code, "0003:0009"),
       LoggedRuntimeError(w.missing_folder_code, "0003:0009",
                          "cannot create " + w.Shown("BBS/MISC/QUENDRIL.ASC") + ": " +
                              w.missing_folder + "; make the folder " + w.Shown("BBS/MISC") +
                              " or correct the bulletin directory stored in RENEGADE.DAT")},
      {"unwritable BulletinDir", kBoard, [](Board& b) { ::chmod(b.BulletinDir().c_str(), 0555); },
       w.denied_code, RuntimeError(w.denied_code, "0003:0009"),
       LoggedRuntimeError(w.denied_code, "0003:0009",
                          "cannot create " + w.Shown("BULLETIN/QUENDRIL.ASC") + ": " + w.denied +
                              "; run quendril as a user who may write in BULLETIN"),
       true},
      {"trailing partial user record", kBoard + "users-extra 10", nullptr, 100,
       RuntimeError(100, "0004:0003"), LoggedRuntimeError(100, "0004:0003", short_users)},
      // The drive map finds no folder of that name on the way.
      {"DataDir length byte 255", kBoard + "datadir-length 255", nullptr, w.missing_folder_code, "",
       "quendril: Error Reading USERS.DAT: cannot open DATA/ X\\xBA\\x0B\\xDD", false, true},
      {"BulletinDir a dangling link", "datadir DATA/\nbulletindir GONE/\nno-bulletindir\n" + kUsers,
       [](Board& b) { std::filesystem::create_symlink("nowhere", b.Root() / "GONE"); },
       w.missing_folder_code, RuntimeError(w.missing_folder_code, "0003:0009"),
       LoggedRuntimeError(w.missing_folder_code, "0003:0009",
                          "cannot create " + w.Shown("GONE/QUENDRIL.ASC") + ": " +
                              w.missing_folder +
                              "; GONE is a link that leads nowhere: mend it or correct the "
                              "bulletin directory stored in RENEGADE.DAT")},
      {"USERS.DAT shorter than a record", "datadir DATA/\nbulletindir BULLETIN/\nusers-extra 1566",
       nullptr, 100, RuntimeError(100, "0004:0003"),
       LoggedRuntimeError(100, "0004:0003", short_users)},
  };
}

// The failure table under the system's own rules, and under Windows's
// through the test build of the program.
class RunUnder : public ::testing::TestWithParam<quendril::testing::Semantics> {
 protected:
  bool Windows() const { return GetParam() == quendril::testing::Semantics::kWindows; }
  harness::RunOptions Options() const {
    harness::RunOptions options;
    // Windows's rules need both the test build and the variable that selects them. Otherwise the
    // options stay at their defaults and the ordinary program runs.
    if (Windows()) {
      options.Binary = "quendril-faulty";
      options.Env.push_back("QUENDRIL_SEMANTICS=windows");
    }
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Rules, RunUnder, ::testing::ValuesIn(quendril::testing::AllSemantics()),
                         quendril::testing::NameOfSemantics);

// A log's lines as a system ends them.
std::string WithLineEnds(std::string text, bool windows) {
  if (!windows) return text;
  // After the insertion the line feed stands at at + 1, so the search goes on at at + 2; from at +
  // 1 it would find the same one for ever. In "a\nb\n" the first is found at 1, the text becomes
  // "a\r\nb\n", and the search from 3 finds the next at 4.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.insert(at, "\r");
  }
  return text;
}

TEST_P(RunUnder, EveryFailureEndsAsPromisedAndKeepsTheLastGoodBulletin) {
  const SystemWords& words = Windows() ? kWindowsWords : kPosixWords;
  for (const auto& c : FailureCases(words)) {
    if (c.fifo && Windows()) continue;
    // Both rounds lay out a board of their own, so neither the damage nor a file left by the first
    // can reach the second.
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", with an earlier bulletin" : ""));
      Board board(c.description);
      board.LayOut();
      // Asked before the damage is done, because the earlier bulletin must be written before it
      // too. The answer also decides whether there is a folder to list at the end.
      const bool can_hold_bulletin = std::filesystem::is_directory(board.BulletinDir());
      if (earlier && (!can_hold_bulletin || c.only_without_earlier)) continue;
      if (earlier) board.PutBulletin(kEarlier);
      if (c.damage) c.damage(board);
      board.HandOver();
      const auto result = board.Run(Options());
      EXPECT_FALSE(result.TimedOut);
      EXPECT_EQ(result.ExitStatus, c.exit_status);
      EXPECT_EQ(result.Stdout, c.stdout_text);
      // The starting directory is expected with its links resolved and in the system's spelling.
      // Line ends are changed last, over the finished text.
      const std::string stderr_text = WithLineEnds(
          InPlaceOfHere(c.stderr_text, words.Shown(std::filesystem::canonical(board.BbsDir()))),
          Windows());
      if (c.stderr_starts_so) {
        EXPECT_EQ(result.Stderr.substr(0, stderr_text.size()), stderr_text);
      } else {
        EXPECT_EQ(result.Stderr, stderr_text);
      }
      EXPECT_TRUE(board.BbsFilesUntouched());
      if (can_hold_bulletin) {
        // Without an earlier bulletin the folder must end up empty: a failed run may leave neither
        // a partial bulletin nor a temporary file.
        const std::vector<std::string> left =
            earlier ? std::vector<std::string>{"QUENDRIL.ASC"} : std::vector<std::string>{};
        ::chmod(board.BulletinDir().c_str(), 0755);
        EXPECT_EQ(harness::Listing(board.BulletinDir()), left);
        if (earlier) {
          EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
        }
      }
    }
  }
}

TEST(Run, ABulletinItMayNotReplaceIsLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    int exit_status;
    const char* location;
    bool as_root = false;  // a read-only bulletin stays so for root too
  };
  // The text is written before the mode is set, since a file already at 0444 would refuse it to an
  // ordinary user.
  const auto read_only = [](const auto& path) {
    harness::WriteFile(path, kEarlier);
    MakeReadOnly(path);
  };
  // The statuses are Linux's error numbers: 21 for a directory opened for writing, 6 for a FIFO
  // opened without waiting while it has no reader, 13 for access denied. Mode bits do not stop
  // root from opening a file for writing, so in the last case the 13 cannot come from such an
  // open.
  const Case cases[] = {
      {"a directory", [](const auto& path) { std::filesystem::create_directory(path); }, 21,
       "0003:0008"},
      {"a FIFO nobody reads", MakeFifo, 6, "0003:0008"},
      {"a read-only bulletin", read_only, 13, "0003:000C"},
      {"a read-only bulletin, for root", read_only, 13, "0003:000C", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_root && !harness::RunningAsRoot()) continue;
    Board board(kBoard);
    board.LayOut();
    c.make(board.BulletinPath());
    board.HandOver();
    // Taken after HandOver, so that whatever this changes about the file is not counted against
    // the run.
    const auto before = harness::StateOf(board.BulletinPath());
    harness::RunOptions options;
    options.AsRoot = c.as_root;
    const auto result = board.Run(options);
    // Opening a FIFO for writing in the ordinary way waits until a reader comes, and with none
    // here a run that did so would hang until its time is up.
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, c.exit_status);
    EXPECT_EQ(result.Stdout, RuntimeError(c.exit_status, c.location));
    EXPECT_EQ(harness::StateOf(board.BulletinPath()), before);
    EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

std::string EveryStatus() {
  std::string users;
  for (int status = 0; status < 256; ++status) {
    // The first count repeats the status, so no two of the 256 users have the same counts, and the
    // name shows which status a row came from: status 17 gives "user 17 17 1 1 S17".
    users += "user " + std::to_string(status) + " " + std::to_string(status) + " 1 1 S" +
             std::to_string(status) + "\n";
  }
  return users;
}

TEST(Run, OddButWorkableBoardsStillGetTheirBulletin) {
  struct Case {
    const char* what;
    std::string description;
  };
  // These boards look damaged or extreme but are not failures: the run must end with 0 and write
  // the bulletin that expected::Bulletin makes from the same users. The longest name has 255
  // characters, the most that a length of one byte can state. The doubled backslashes leave
  // escapes such as \x1b in the description as text, for the fixture to read.
  const Case cases[] = {
      {"empty paths", "datadir\nbulletindir\n" + kUsers},
      {"length bytes of 0",
       "datadir DATA/\ndatadir-length 0\nbulletindir BULLETIN/\n"
       "bulletindir-length 0\n" +
           kUsers},
      {"every status byte", "datadir DATA/\nbulletindir BULLETIN/\n" + EveryStatus()},
      {"RENEGADE.DAT longer than a record", kBoard + "config-size 20000"},
      {"empty USERS.DAT", "datadir DATA/\nbulletindir BULLETIN/\n"},
      {"every user excluded", kBoard + "user 3 9 9 9 X\nuser 1 9 9 9 Y\n"},
      {"names of every length and status byte",
       "datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 1 1 " + std::string(255, 'L') +
           "\nuser 252 2 2 2 " + std::string(40, 'M') + "\nuser 8 3 3 3 \\x1b[31mRed\\x0d\\x0a\n"},
      {"counts at their limit", kBoard + "user 0 65535 65535 65535 Max\nuser 0 65535 1 0 Next\n"},
      {"a thousand users with many ties",
       "datadir DATA/\nbulletindir BULLETIN/\nrandom-users 1000 7"},
      {"more users than the table of old",
       "datadir DATA/\nbulletindir BULLETIN/\n"
       "random-users 3000 11\nuser 0 900 900 900 Latecomer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.description);
    board.LayOut();
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout, "");
    const std::string bulletin = harness::ReadFile(board.BulletinPath());
    EXPECT_EQ(bulletin, expected::Bulletin(board.Bbs().Users));
    EXPECT_TRUE(board.BbsFilesUntouched());
    // With an empty bulletin path the bulletin lies among the BBS's own files, so a listing of
    // that folder could not hold just the one name.
    if (board.BulletinDir() != board.Root()) {
      EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
    }
  }
}

// The user added after 3000 others must come first. The row is looked for in the bulletin itself,
// so this does not lean on expected::Bulletin, which would hide the loss if it dropped late users
// as well.
TEST(Run, TheLatecomerBeyondNineHundredHeadsTheBulletin) {
  Board board(
      "datadir DATA/\nbulletindir BULLETIN/\nrandom-users 3000 11\nuser 0 900 900 900 Latecomer");
  board.LayOut();
  ASSERT_EQ(board.Run().ExitStatus, 0);
  const std::string bulletin = harness::ReadFile(board.BulletinPath());
  EXPECT_NE(bulletin.find(" 1. Latecomer "), std::string::npos);
}

// A file system of 64 KiB, filled by the earlier bulletin, mounted over the
// bulletin directory.
class FullDisk {
 public:
  // The path goes to the shell in single quotes, so it may hold spaces but no single quote. A
  // refused mount is not an error here: its message is discarded and Mounted() tells the test to
  // skip.
  explicit FullDisk(const std::filesystem::path& dir) : dir_(dir) {
    const std::string command = "mount -t tmpfs -o size=64k,mode=0755,uid=65534,gid=65534 tmpfs '" +
                                dir.string() + "' 2>/dev/null";
    mounted_ = std::system(command.c_str()) == 0;
  }
  ~FullDisk() {
    // Only what was mounted is unmounted. In the test the disk is declared after the board and so
    // destroyed before it, which frees the folder before the board goes.
    if (mounted_) std::system(("umount '" + dir_.string() + "'").c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

TEST(Run, AFullDiskKeepsTheLastGoodBulletin) {
  if (!harness::RunningAsRoot()) GTEST_SKIP() << "skipped: mounting a small tmpfs needs root";
  Board board(kBoard);
  board.LayOut();
  FullDisk disk(board.BulletinDir());
  if (!disk.Mounted()) GTEST_SKIP() << "skipped: this machine refused to mount a tmpfs";
  // The earlier text has 27 bytes, so 65509 more make exactly 65536, the whole 64 KiB of the disk.
  // It must be written after the mount, which would otherwise hide it.
  const std::string earlier = kEarlier + std::string(65536 - kEarlier.size(), 'x');
  board.PutBulletin(earlier);
  // Reading it back shows that all of it fitted; a shorter file would leave room and the run might
  // then succeed.
  ASSERT_EQ(harness::ReadFile(board.BulletinPath()), earlier) << "the disk did not fill as planned";
  const auto result = board.Run();
  // Either status is accepted, 28 being Linux's number for no space left on the device. The
  // message carries the number, so only its beginning is checked below.
  EXPECT_TRUE(result.ExitStatus == 28 || result.ExitStatus == 101) << result.ExitStatus;
  EXPECT_EQ(result.Stdout.rfind("Runtime error ", 0), 0u) << result.Stdout;
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), earlier);
  EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  EXPECT_TRUE(board.BbsFilesUntouched());
}

TEST(Run, ALengthByteOf255LeavesEveryFileAsItWas) {
  // The bulletin directory's length byte runs on into the junk after it, so
  // the path is "BULLETIN/" and junk, cut to 79 characters in all: the name
  // QUENDRIL.ASC is lost, and no other file may be made in its place.
  Board board("datadir DATA/\nbulletindir BULLETIN/\nbulletindir-length 255\n" + kUsers);
  board.LayOut();
  board.PutBulletin(kEarlier);
  const auto result = board.Run();
  EXPECT_TRUE(board.BbsFilesUntouched());
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
  EXPECT_EQ(harness::Listing(board.BulletinDir()), std::vector<std::string>{"QUENDRIL.ASC"});
  EXPECT_EQ(result.ExitStatus, 22);
  EXPECT_EQ(result.Stdout, RuntimeError(22, "0003:000C"));
  // The junk in the path makes the whole line awkward to state, so two fixed parts of it are
  // looked for. "BULLETIN/" takes 9 of the 79 characters, and junk fills the other 70.
  EXPECT_NE(result.Stderr.find("the path is longer than 79 characters and is cut to BULLETIN/"),
            std::string::npos)
      << result.Stderr;
  EXPECT_NE(result.Stderr.find("the directory stored in RENEGADE.DAT is damaged"),
            std::string::npos)
      << result.Stderr;
}

TEST(Run, LocksTheBbsHoldsDoNotStopTheRun) {
  Board board(kBoard);
  board.LayOut();
  // The BBS holds both kinds of lock on its user file while the run reads it.
  const int users = ::open(board.UsersPath().c_str(), O_RDWR);
  ASSERT_GE(users, 0);
  // On Linux flock and fcntl locks do not see each other, so both are taken: a run that respected
  // only one kind would otherwise go unnoticed.
  ASSERT_EQ(::flock(users, LOCK_EX), 0);
  // The start and length stay zero, and a length of zero means to the end of the file, however far
  // it grows. A write lock also needs a descriptor open for writing, hence O_RDWR above.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(users, F_SETLK, &whole), 0);
  // The descriptor must stay open until the run is over. Until then this process must not open and
  // close the user file elsewhere either, for closing any descriptor of a file drops all the fcntl
  // locks the process holds on it.
  const auto result = board.Run();
  ::close(users);
  // A run that waited for a lock would wait until its time is up, because the locks are let go
  // only after it ends.
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
}

}  // namespace
