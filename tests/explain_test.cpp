// Every failure explained where the sysop looks: below the handed-back screen
// of a run by hand, on the terminal when standard output is redirected, among
// the plain lines of a small terminal, and in the log of a pipe or a file;
// each explanation naming the one change that fixes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "harness.h"
#include "vt.h"

namespace {

using harness::Board;

const std::string kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\n";

struct Failure {
  const char* what;
  std::string extra;                             // added to the board's description
  std::function<void(Board&)> damage;            // done to the laid-out board
  std::string console;                           // the open-error message, or none
  std::string runtime;                           // the runtime-error line, or none
  std::function<std::string(Board&)> explained;  // the line that says why and what to do
  std::string fix;                               // the change it names
  std::vector<std::string> env = {};             // the run's environment, "{root}" the target
};

std::string Here(Board& board) { return std::filesystem::canonical(board.BbsDir()).string(); }
std::string Top(Board& board) { return std::filesystem::canonical(board.Root()).string(); }

// A board in RG/ whose drive C: is the target, with the bulletin on a drive.
std::string OnDrive(const std::string& bulletin_dir) {
  return "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir " + bulletin_dir + "\nno-bulletindir\n";
}

std::vector<Failure> Failures() {
  const auto no_write = [](Board& b) { ::chmod(b.BulletinDir().c_str(), 0555); };
  const auto no_read = [](Board& b) { ::chmod(b.ConfigPath().c_str(), 0200); };
  return {
      {"no RENEGADE.DAT where the run starts", "no-config", nullptr, "Error reading RENEGADE.DAT",
       "",
       [](Board& b) {
         return "quendril: Error reading RENEGADE.DAT: cannot open RENEGADE.DAT: No such file or "
                "directory; there is none in " +
                Here(b) + ": run quendril in the BBS's directory, the one that holds RENEGADE.DAT";
       },
       "run quendril in the BBS's directory"},
      {"RENEGADE.DAT nobody may read", "", no_read, "Error reading RENEGADE.DAT", "",
       [](Board&) {
         return std::string(
             "quendril: Error reading RENEGADE.DAT: cannot open RENEGADE.DAT: "
             "Permission denied; run quendril as a user who may read it");
       },
       "run quendril as a user who may read it"},
      {"no USERS.DAT in the data directory", "no-users", nullptr, "Error Reading USERS.DAT", "",
       [](Board&) {
         return std::string(
             "quendril: Error Reading USERS.DAT: cannot open DATA/USERS.DAT: No such file or "
             "directory; correct the data directory stored in RENEGADE.DAT, which must be the "
             "folder that holds USERS.DAT");
       },
       "correct the data directory stored in RENEGADE.DAT"},
      {"no bulletin folder", "no-bulletindir", nullptr, "", "Runtime error 002 at 0003:0009.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 002 at 0003:0009: cannot create BULLETIN/QUENDRIL.ASC: No "
             "such file or directory; make the folder BULLETIN or correct the bulletin directory "
             "stored in RENEGADE.DAT");
       },
       "make the folder BULLETIN or correct the bulletin directory"},
      {"a bulletin folder the run may not write in", "", no_write, "",
       "Runtime error 013 at 0003:0009.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 013 at 0003:0009: cannot create BULLETIN/QUENDRIL.ASC: "
             "Permission denied; run quendril as a user who may write in BULLETIN");
       },
       "run quendril as a user who may write in BULLETIN"},
      // A directory that as stored cannot give the bulletin its name is
      // refused for its form, not for leading to a file the run reads.
      {"a bulletin directory without its trailing slash", "bulletindir BULLETIN\n", nullptr, "",
       "Runtime error 022 at 0003:000C.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 022 at 0003:000C: cannot create BULLETINQUENDRIL.ASC: the "
             "directory needs its trailing slash: store BULLETIN/");
       },
       "store BULLETIN/"},
      {"a network path spelt with slashes", "bulletindir //server/share/\nno-bulletindir\n",
       nullptr, "", "Runtime error 022 at 0003:000C.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 022 at 0003:000C: cannot create //server/share/QUENDRIL.ASC: "
             "it is a network (UNC) path, which this program does not follow; mount the share as "
             "a drive under DOS and store its path on that drive");
       },
       "mount the share as a drive under DOS"},
      // The drive's root is right; the folder on it is what is missing.
      {"no bulletin folder on the drive found", OnDrive("C:\\RG\\MISC\\"), nullptr, "",
       "Runtime error 002 at 0003:0009.",
       [](Board& b) {
         return "quendril: runtime error 002 at 0003:0009: cannot create "
                "C:\\RG\\MISC\\QUENDRIL.ASC "
                "(tried " +
                Here(b) + "/MISC/QUENDRIL.ASC): no MISC in " + Here(b) + "; make the folder " +
                Here(b) + "/MISC or correct the bulletin directory stored in RENEGADE.DAT";
       },
       "or correct the bulletin directory stored in RENEGADE.DAT"},
      {"no bulletin folder on the drive set",
       OnDrive("C:\\RG\\MISC\\"),
       nullptr,
       "",
       "Runtime error 002 at 0003:0009.",
       [](Board& b) {
         return "quendril: runtime error 002 at 0003:0009: cannot create "
                "C:\\RG\\MISC\\QUENDRIL.ASC "
                "(tried " +
                Top(b) + "/RG/MISC/QUENDRIL.ASC): no MISC in " + Top(b) + "/RG; make the folder " +
                Top(b) + "/RG/MISC or correct the bulletin directory stored in RENEGADE.DAT";
       },
       "or correct the bulletin directory stored in RENEGADE.DAT",
       {"QUENDRIL_DRIVE_C={root}"}},
      {"no data folder on the drive set",
       "bbsdir RG/\ndatadir C:\\RG\\DAT\\\nusers-dir RG/DATA/\n",
       nullptr,
       "Error Reading USERS.DAT",
       "",
       [](Board& b) {
         return "quendril: Error Reading USERS.DAT: cannot open C:\\RG\\DAT\\USERS.DAT (tried " +
                Here(b) + "/DAT/USERS.DAT): no DAT in " + Here(b) +
                "; correct the data directory stored in RENEGADE.DAT, which must be the folder "
                "that holds USERS.DAT";
       },
       "correct the data directory stored in RENEGADE.DAT",
       {"QUENDRIL_DRIVE_C={root}"}},
      // The drive's root itself is wrong: then, and only then, its variable.
      {"a drive variable naming nothing",
       OnDrive("D:\\MISC\\"),
       nullptr,
       "",
       "Runtime error 002 at 0003:0009.",
       [](Board& b) {
         return "quendril: runtime error 002 at 0003:0009: cannot create D:\\MISC\\QUENDRIL.ASC "
                "(tried " +
                Top(b) + "/NONE): the root of D:, " + Top(b) +
                "/NONE, does not exist; set QUENDRIL_DRIVE_D to the folder mounted as D:";
       },
       "set QUENDRIL_DRIVE_D to the folder mounted as D:",
       {"QUENDRIL_DRIVE_D={root}/NONE"}},
      {"a drive variable naming a file",
       OnDrive("D:\\MISC\\"),
       nullptr,
       "",
       "Runtime error 002 at 0003:0009.",
       [](Board& b) {
         return "quendril: runtime error 002 at 0003:0009: cannot create D:\\MISC\\QUENDRIL.ASC "
                "(tried " +
                Here(b) + "/RENEGADE.DAT): the root of D:, " + Here(b) +
                "/RENEGADE.DAT, is a file, not a folder; set QUENDRIL_DRIVE_D to the folder "
                "mounted as D:";
       },
       "set QUENDRIL_DRIVE_D to the folder mounted as D:",
       {"QUENDRIL_DRIVE_D={root}/RG/RENEGADE.DAT"}},
      {"an empty drive variable",
       OnDrive("D:\\MISC\\"),
       nullptr,
       "",
       "Runtime error 002 at 0003:0009.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 002 at 0003:0009: cannot create D:\\MISC\\QUENDRIL.ASC: "
             "QUENDRIL_DRIVE_D is empty; set QUENDRIL_DRIVE_D to the folder mounted as D:");
       },
       "set QUENDRIL_DRIVE_D to the folder mounted as D:",
       {"QUENDRIL_DRIVE_D="}},
      // Above the BBS directory, and not back into it, while the drive's
      // root is not known.
      {"a bulletin folder above the BBS directory",
       "bbsdir RG/\ndatadir DATA/\nbulletindir ..\\MISC\\\nno-bulletindir\n", nullptr, "",
       "Runtime error 002 at 0003:0009.",
       [](Board&) {
         return std::string(
             "quendril: runtime error 002 at 0003:0009: cannot create ..\\MISC\\QUENDRIL.ASC: "
             "\"..\" climbs above the BBS directory, and no drive's root is known yet; store the "
             "directory from its drive's root (C:\\...), or set the QUENDRIL_DRIVE_ variable of "
             "the BBS's drive to the folder mounted as that drive");
       },
       "or set the QUENDRIL_DRIVE_ variable of the BBS's drive"},
      // An alias met while the BBS's drive is still searched for.
      {"an alias that could stand for two folders",
       "bbsdir RG/\ndatadir DATA/\nbulletindir C:\\MISCEL~1\\\nno-bulletindir\n",
       [](Board& b) {
         std::filesystem::create_directory(b.Root() / "Miscellany");
         std::filesystem::create_directory(b.Root() / "Miscellanea");
       },
       "", "Runtime error 002 at 0003:0009.",
       [](Board& b) {
         return "quendril: runtime error 002 at 0003:0009: cannot create "
                "C:\\MISCEL~1\\QUENDRIL.ASC "
                "(tried " +
                Top(b) + "/MISCEL~1/QUENDRIL.ASC): MISCEL~1 in " + Top(b) +
                " could be any of Miscellanea, Miscellany; rename or move the one that is not "
                "meant";
       },
       "rename or move the one that is not meant"},
  };
}

// Where the run's standard streams go, as a sysop starts it.
struct Start {
  const char* what;
  bool terminal;
  bool stdout_on_terminal;
  bool stderr_on_terminal;
  bool stderr_to_file;
  int rows = 25;  // 24 gets plain lines
};

const Start kStarts[] = {
    {"by hand on a terminal", true, true, true, false},
    {"by hand, standard output to a file", true, false, true, false},
    {"by hand, standard error to a log", true, true, false, true},
    {"from a pipe on a terminal", true, false, false, false},
    {"from cron, appending to a log", false, false, false, true},
    {"by hand on an 80 x 24 terminal", true, true, true, false, 24},
};

// The screen's rows from the fourth on, one string, each row 80 columns: a
// line longer than a row reads on into the next.
std::string BelowTheBanner(const vt::Terminal& screen, int rows) {
  std::string text;
  for (int row = 4; row <= rows; ++row) text += screen.Text(row);
  return text;
}

// The lines as the terminal lays them out from column 1 of a row.
std::string LaidOut(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text.append((80 - line.size() % 80) % 80, ' ');
  }
  return text;
}

// The lines on a plain terminal, each with its CR LF.
std::string Plain(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

TEST(Explained, EveryFailureReachesThePersonWithItsFix) {
  for (const auto& failure : Failures()) {
    for (const auto& start : kStarts) {
      SCOPED_TRACE(std::string(failure.what) + ", " + start.what);
      Board board(kBoard + failure.extra);
      board.LayOut();
      if (failure.damage) failure.damage(board);
      harness::RunOptions options;
      options.Terminal = start.terminal;
      options.TerminalRows = start.rows;
      options.StdoutToTerminal = start.stdout_on_terminal;
      options.StderrToTerminal = start.stderr_on_terminal;
      if (start.stderr_to_file) options.StderrFile = board.Root() / "quendril.log";
      for (std::string setting : failure.env) {
        if (const auto at = setting.find("{root}"); at != std::string::npos) {
          setting.replace(at, 6, Top(board));
        }
        options.Env.push_back(setting);
      }
      const auto result = board.Run(options);
      const std::string explained = failure.explained(board);
      ASSERT_NE(explained.find(failure.fix), std::string::npos) << "names no fix: " << explained;
      if (failure.fix.find("QUENDRIL_DRIVE_") == std::string::npos) {
        EXPECT_EQ(explained.find("QUENDRIL_DRIVE_"), std::string::npos) << "a wrong fix";
      }

      // The log, wherever standard error is no terminal, has the line alone.
      const bool logged = !start.stderr_on_terminal;
      EXPECT_EQ(result.Stderr, logged ? explained + "\n" : "");
      EXPECT_EQ(result.Stdout, start.stdout_on_terminal || failure.runtime.empty()
                                   ? ""
                                   : failure.runtime + "\r\n");
      if (!start.terminal) continue;

      // The terminal shows what failed, then why, and then the shell's prompt.
      std::vector<std::string> seen;
      if (!failure.console.empty()) seen.push_back(failure.console);
      if (start.stdout_on_terminal && !failure.runtime.empty()) seen.push_back(failure.runtime);
      seen.push_back(explained);
      if (start.rows < 25) {
        EXPECT_EQ(result.TerminalBytes, Plain({"QUENDRIL v1.1R by Zorvik Plennat"}) + Plain(seen));
        continue;
      }
      vt::Terminal screen;
      screen.Feed(result.TerminalBytes);
      const std::string laid_out = LaidOut(seen);
      const int rows = static_cast<int>(laid_out.size() / 80);
      EXPECT_EQ(BelowTheBanner(screen, 3 + rows), laid_out);
      EXPECT_EQ(screen.CursorColumn(), 1);
      EXPECT_EQ(screen.CursorRow(), 4 + rows);
      EXPECT_EQ(screen.Text(4 + rows), std::string(80, ' '));
    }
  }
}

// A log line starts with the date and time, where standard error is a file
// or a pipe; the journal dates its lines itself, and a terminal is read now.
TEST(Explained, LogLinesAreDatedWhereNothingElseDatesThem) {
  const std::string date = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d ";
  const std::regex dated(date + "quendril: .*\n");
  const std::regex any_date(date);
  struct Case {
    const char* what;
    bool to_file;
    bool journal;  // JOURNAL_STREAM names the file
    bool terminal;
    bool dated;
    const char* zone = "UTC";  // as TZ gives it: east of UTC is negative there
    int minutes_east = 0;
  };
  const Case cases[] = {
      {"a pipe", false, false, false, true},
      {"a file", true, false, false, true},
      {"the journal", true, true, false, false},
      {"a file that the journal's variable does not name", true, false, false, true},
      {"the terminal", false, false, true, false},
      {"a pipe, east of UTC", false, false, false, true, "IST-5:30", 330},
      {"a pipe, west of UTC", false, false, false, true, "EST5", -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(kBoard + "no-users");
    board.LayOut();
    harness::RunOptions options;
    options.Env = {std::string("TZ=") + c.zone};
    if (c.to_file) {
      options.StderrFile = board.Root() / "quendril.log";
      harness::WriteFile(options.StderrFile, "");
      struct stat log;
      ASSERT_EQ(::stat(options.StderrFile.c_str(), &log), 0);
      const auto inode = c.journal ? log.st_ino : log.st_ino + 1;
      options.Env.push_back("JOURNAL_STREAM=" + std::to_string(log.st_dev) + ":" +
                            std::to_string(inode));
    }
    options.Terminal = c.terminal;
    options.StderrToTerminal = c.terminal;
    // The date and the hour, in the zone the run was given, before and after.
    const auto hour = [&c] {
      const std::time_t now = std::time(nullptr) + c.minutes_east * 60;
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%dT%H", std::gmtime(&now));
      return std::string(text);
    };
    const std::string before = hour();
    const auto result = board.Run(options);
    const std::string after = hour();
    EXPECT_EQ(result.ExitStatus, 2);
    const std::string& log = c.terminal ? result.TerminalBytes : result.StderrAsWritten;
    const std::string line = "quendril: Error Reading USERS.DAT: cannot open DATA/USERS.DAT";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    if (c.dated) {
      EXPECT_TRUE(std::regex_match(log, dated)) << log;
      EXPECT_TRUE(log.substr(0, 13) == before || log.substr(0, 13) == after) << log;
      char offset[32];
      std::snprintf(offset, sizeof offset, "%c%02d:%02d", c.minutes_east < 0 ? '-' : '+',
                    std::abs(c.minutes_east) / 60, std::abs(c.minutes_east) % 60);
      EXPECT_EQ(log.substr(19, 6), offset);
    } else {
      EXPECT_FALSE(std::regex_search(log, any_date)) << log;
    }
  }
}

// The Windows program takes the time and its zone from Windows itself, and
// ends its log line as Windows text does.
TEST(Explained, TheWindowsProgramDatesItsLogLinesToo) {
  if (!harness::WindowsProgramsBuilt())
    GTEST_SKIP() << "skipped: no Windows programs, or no Wine for x86 programs";
  struct Case {
    const char* zone;
    const char* offset;
  };
  for (const Case c :
       {Case{"UTC", "\\+00:00"}, Case{"EST5", "-05:00"}, Case{"IST-5:30", "\\+05:30"}}) {
    SCOPED_TRACE(c.zone);
    Board board(kBoard + "no-users");
    board.LayOut();
    harness::RunOptions options;
    options.Windows = true;
    options.Env = {std::string("TZ=") + c.zone};
    const auto result = board.Run(options);
    EXPECT_NE(result.ExitStatus, 0);
    const std::regex dated("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d" + std::string(c.offset) +
                           " quendril: Error Reading USERS.DAT: [^\n]*\r\n");
    EXPECT_TRUE(std::regex_match(result.StderrAsWritten, dated)) << result.StderrAsWritten;
  }
}

}  // namespace
