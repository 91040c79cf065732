// The command line: what each argument asks, and the BBS directory -C names.
#include "commandline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace quendril {
namespace {

// The views point into the words, so the vector passed in must outlive the result.
std::vector<std::string_view> Arguments(const std::vector<std::string>& words) {
  return {words.begin(), words.end()};
}

// An empty list gives an empty string, which lets the cases write "" for no directories and
// nothing ignored.
std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

TEST(CommandLine, EachArgumentAsksWhatItSays) {
  struct Case {
    std::vector<std::string> Words;
    std::string First;  // the shading argument; "-" for none
    std::string Directories;
    std::string DosBox;
    std::string Ignored;
    // Tells whether there is a message at all; its wording is printed on failure but not compared.
    bool Problem = false;
    CommandLine::Question Asked = CommandLine::Question::None;
  };
  using Q = CommandLine::Question;
  // A "2" counts only as the first argument: after "x" both words are ignored, though "x" is still
  // kept as the first. The options -C and --dosbox take their value along and don't count as
  // first, so "-C /srv/dos/RG 2" still has "2" there. A missing or empty value is a problem. A
  // question is recognised in first place or after -C and its value, but "x --help" asks nothing.
  const Case cases[] = {
      {{}, "-", "", "", ""},
      {{"2"}, "2", "", "", ""},
      {{"x", "2"}, "x", "", "", "x 2"},
      {{"02"}, "02", "", "", "02"},
      {{"-C", "/srv/dos/RG", "2"}, "2", "/srv/dos/RG", "", ""},
      {{"-C", "a", "-C", "b"}, "-", "a b", "", ""},
      {{"--dosbox", "/srv/dos/dosbox.conf", "-C", "RG"}, "-", "RG", "/srv/dos/dosbox.conf", ""},
      {{"--dosbox=bbs.conf"}, "-", "", "bbs.conf", ""},
      {{"/srv/dos/RG"}, "/srv/dos/RG", "", "", "/srv/dos/RG"},
      {{"--verbose", "2"}, "--verbose", "", "", "--verbose 2"},
      {{"-C"}, "-", "", "", "", true},
      {{"2", "--dosbox"}, "2", "", "", "", true},
      {{"--dosbox="}, "-", "", "", "", true},
      {{"-C", ""}, "-", "", "", "", true},
      {{"-C", "RG", "--help"}, "--help", "RG", "", "", false, Q::Help},
      {{"--version", "-h"}, "--version", "", "", "", false, Q::Version},
      {{"/?"}, "/?", "", "", "", false, Q::Help},
      {{"x", "--help"}, "x", "", "", "x --help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Words));
    const CommandLine line = ReadCommandLine(Arguments(c.Words));
    // These two checks run for every case. The rest run just for a line with neither problem nor
    // question, so the other columns of those rows are not compared.
    EXPECT_EQ(line.Asked, c.Asked);
    EXPECT_EQ(!line.Problem.empty(), c.Problem) << line.Problem;
    if (c.Problem) continue;
    // A question is answered at once; what follows it is not read.
    if (c.Asked != Q::None) continue;
    // HasFirstArgument tells a missing argument from one that is present, and "-" stands for the
    // missing one.
    EXPECT_EQ(line.HasFirstArgument ? line.FirstArgument : "-", c.First);
    EXPECT_EQ(Joined(line.Directories), c.Directories);
    EXPECT_EQ(line.DosBoxConfig, c.DosBox);
    EXPECT_EQ(Joined(line.Ignored), c.Ignored);
  }
}

// The test creates none of these paths, so the result has to come from the text. In
// "./RG/./DATA/.." the last part takes DATA away again and leaves /srv/dos/RG; from /srv,
// "../../.." stops at the root.
TEST(CommandLine, DirectoryIsMadeAbsoluteAsTheShellsCdMakesIt) {
  const struct {
    const char* From;
    const char* Directory;
    const char* Entered;
  } cases[] = {
      {"/home/owl", "/srv/dos/RG", "/srv/dos/RG"},
      {"/home/owl", "bbs/RG/", "/home/owl/bbs/RG"},
      {"/srv/dos/RG", "../RG2", "/srv/dos/RG2"},
      {"/srv/dos", "./RG/./DATA/..", "/srv/dos/RG"},
      {"/srv", "../../..", "/"},
      {"/", "srv//dos", "/srv/dos"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnteredDirectory(c.From, c.Directory), c.Entered) << c.From << " " << c.Directory;
  }
}

// Through a link, the BBS directory is the path as named, not the link's
// target, so that its drive is searched along the path the sysop sees.
TEST(CommandLine, EnteringKeepsTheNamedPathThroughALink) {
  harness::ScratchDir dir;
  const auto real = dir.Path() / "real" / "RG";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(dir.Path() / "real", dir.Path() / "dos");
  // The working directory belongs to the whole process, so it is put back for later tests and
  // before the scratch directory goes.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  BoardPlace place;
  place.Absolute = dir.Path().string();
  std::string failed;
  // Directories are entered in turn, each from the one before: "RG" is looked for inside "dos",
  // which is the link.
  ASSERT_EQ(EnterBoardDirectories({"dos", "RG"}, place, &failed), 0);
  const auto entered = std::filesystem::current_path();
  std::filesystem::current_path(before);
  EXPECT_EQ(place.Absolute, (dir.Path() / "dos" / "RG").string());
  // The system may report the working directory with the link resolved, so it is compared as the
  // same directory and not as the same text.
  EXPECT_TRUE(std::filesystem::equivalent(entered, real));

  // A directory that can't be entered is named in failed, and the working directory stays where it
  // was.
  std::filesystem::current_path(dir.Path());
  EXPECT_NE(EnterBoardDirectories({"missing"}, place, &failed), 0);
  EXPECT_EQ(failed, "missing");
  EXPECT_EQ(std::filesystem::current_path(), dir.Path());
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace quendril
