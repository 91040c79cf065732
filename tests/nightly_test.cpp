// A two-drive board renewed the ways the README sets up its nightly run:
// from its own folder with the drive's variable, as the crontab line does;
// from anywhere with -C; and with the drives of its DOSBox configuration.
// C: and D: are folders of their own, and the bulletin is on D:.
#include <gtest/gtest.h>

#include <cstdlib>

#include "expected.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;
using harness::Board;

const std::string kTwoDrives =
    "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir D:\\MISC\\\n"
    "user 0 37 1523 412 Night Owl\nuser 0 120 980 655 Data Miner\n";

// The board's C: in c/ and its D: in d/ beside it, as a sysop's DOSBox has
// them, with the configuration that mounts both.
class TwoDrives : public testing::Test {
 protected:
  void SetUp() override {
    fixture::Bbs bbs = fixture::Parse(kTwoDrives);
    bbs.DriveFolders['D'] = "D";
    fixture::LayOut(bbs, Top() / "c");
    fs::rename(Top() / "c" / "D", Top() / "d");
    harness::WriteFile(Top() / "dosbox.conf", "[sdl]\noutput=surface\n[autoexec]\nmount c \"" +
                                                  (Top() / "c").string() +
                                                  "\"\nmount d d\nc:\ncd \\RG\nrenegade\n");
    dir_.HandOver();
  }

  const fs::path& Top() const { return dir_.Path(); }
  fs::path Board() const { return Top() / "c" / "RG"; }
  fs::path Bulletin() const { return Top() / "d" / "MISC" / "QUENDRIL.ASC"; }
  std::string DriveD() const { return "QUENDRIL_DRIVE_D=" + (Top() / "d").string(); }

 private:
  harness::ScratchDir dir_;
};

TEST_F(TwoDrives, EachNightlyFormRenewsTheBulletinOnD) {
  const std::string conf = (Top() / "dosbox.conf").string();
  const struct {
    const char* Form;
    bool FromBoard;  // started in the board's folder, as cron's "cd ... &&"
    std::vector<std::string> Args;
    bool Variable;  // QUENDRIL_DRIVE_D set
  } forms[] = {
      {"crontab line", true, {}, true},
      {"-C, absolute", false, {"-C", Board().string()}, true},
      {"-C, relative, twice", false, {"-C", "c", "-C", "RG"}, true},
      {"--dosbox", true, {"--dosbox", conf}, false},
      {"-C and --dosbox", false, {"-C", Board().string(), "--dosbox", conf}, false},
      {"--dosbox relative to -C", false, {"-C", "c/RG", "--dosbox=../../dosbox.conf"}, false},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.Form);
    fs::remove(Bulletin());
    harness::RunOptions options;
    options.Args = form.Args;
    if (form.Variable) options.Env.push_back(DriveD());
    const auto run = harness::Run(form.FromBoard ? Board() : Top(), options);
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(harness::ReadFile(Bulletin()).size(), 2045u);
  }
}

// "2" exchanges the shades after -C as it does alone.
TEST_F(TwoDrives, TwoStillExchangesTheShadesAfterTheOptions) {
  harness::RunOptions options;
  options.Env.push_back(DriveD());
  options.Args = {"-C", Board().string()};
  ASSERT_EQ(harness::Run(Top(), options).ExitStatus, 0);
  const std::string usual = harness::ReadFile(Bulletin());
  options.Args.push_back("2");
  ASSERT_EQ(harness::Run(Top(), options).ExitStatus, 0);
  const std::string exchanged = harness::ReadFile(Bulletin());
  EXPECT_NE(usual, exchanged);
  options.Args = {"2"};
  ASSERT_EQ(harness::Run(Board(), options).ExitStatus, 0);
  EXPECT_EQ(harness::ReadFile(Bulletin()), exchanged);
}

// The variable wins over the configuration: here the configuration's D: is
// a folder without the misc folder.
TEST_F(TwoDrives, TheDrivesVariableWinsOverTheConfiguration) {
  fs::create_directories(Top() / "elsewhere");
  harness::WriteFile(Top() / "other.conf", "[autoexec]\nmount c c\nmount d elsewhere\n");
  harness::RunOptions options;
  options.Args = {"--dosbox", (Top() / "other.conf").string()};
  auto run = harness::Run(Board(), options);
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_FALSE(fs::exists(Bulletin()));
  options.Env.push_back(DriveD());
  run = harness::Run(Board(), options);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  EXPECT_TRUE(fs::exists(Bulletin()));
}

// A folder as Windows programs under Wine name it: Z: is the root.
std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  for (char& c : windows) c = c == '/' ? '\\' : c;
  return windows;
}

// The README's task lines, run by Windows' own command interpreter: the
// variable that set gives (with no blank before &&, which cmd would keep),
// and the DOSBox configuration's drives in Windows' own paths.
TEST_F(TwoDrives, TheWindowsTaskLinesRenewTheBulletinOnD) {
  if (!harness::WindowsProgramsBuilt()) GTEST_SKIP() << "skipped: no Windows programs or Wine";
  harness::WriteFile(Top() / "windows.conf",
                     "[autoexec]\r\nmount c \"" + WindowsPath(Top() / "c") + "\"\r\nmount d d\r\n");
  const std::string program = WindowsPath(QUENDRIL_WINDOWS_DIR "/quendril.exe");
  const std::string board = WindowsPath(Board());
  const std::string log = WindowsPath(Board() / "quendril.log");
  const std::string lines[] = {
      "set QUENDRIL_DRIVE_D=" + WindowsPath(Top() / "d") + "&& " + program + " -C " + board +
          " >> " + log + " 2>&1",
      program + " -C " + board + " --dosbox " + WindowsPath(Top() / "windows.conf") + " >> " + log +
          " 2>&1",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    fs::remove(Bulletin());
    const std::string command = "cd / && WINEPREFIX='" QUENDRIL_WINE_PREFIX
                                "' WINEDEBUG=-all timeout 120 wine cmd /c '" +
                                line + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << harness::ReadFile(Board() / "quendril.log");
    EXPECT_EQ(harness::ReadFile(Bulletin()).size(), 2045u);
    EXPECT_EQ(harness::ReadFile(Board() / "quendril.log"), "");
  }
}

// What the run is told and cannot follow ends it before anything is
// touched, with a line that says so; what it ignores it says it ignores.
TEST_F(TwoDrives, TheCommandLineSaysWhatItCannotFollowOrIgnores) {
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Said;
  } cases[] = {
      {{"-C"}, EINVAL, "quendril: -C needs the BBS directory after it\n"},
      {{"--dosbox"}, EINVAL, "quendril: --dosbox needs the DOSBox configuration file after it\n"},
      {{"-C", "nowhere"},
       ENOENT,
       "quendril: cannot enter the BBS directory nowhere (-C): No such file or directory\n"},
      {{"--dosbox", "missing.conf"},
       ENOENT,
       "quendril: cannot read the DOSBox configuration missing.conf (--dosbox): No such file or "
       "directory\n"},
      {{"--dosbox", "."}, EISDIR, "(--dosbox): Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0] + (c.Args.size() > 1 ? " " + c.Args[1] : ""));
    harness::RunOptions options;
    options.Args = c.Args;
    options.Env.push_back(DriveD());
    const auto run = harness::Run(Board(), options);
    EXPECT_EQ(run.ExitStatus, c.Status);
    EXPECT_TRUE(run.Stderr.ends_with(c.Said)) << run.Stderr;
    EXPECT_EQ(run.Stdout, "");
    EXPECT_FALSE(fs::exists(Bulletin()));
  }
  harness::RunOptions options;
  options.Args = {"/srv/dos/RG"};
  options.Env.push_back(DriveD());
  const auto run = harness::Run(Board(), options);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stderr,
            "quendril: ignored the argument \"/srv/dos/RG\"; the BBS directory is the current "
            "one, or -C DIR\n");
}

}  // namespace
