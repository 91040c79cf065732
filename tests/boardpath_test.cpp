#include "boardpath.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

#include "harness.h"
#include "semantics.h"

namespace quendril {
namespace {

namespace fs = std::filesystem;

// A host directory mounted as drive C, as DOSBox mounts one, with the board
// in RG, and some names whose case differs from what a sysop stored.
class BoardTree {
 public:
  BoardTree() {
    for (const char* file :
         {"dos/RG/DATA/USERS.DAT", "dos/RG/RENEGADE.DAT", "dos/RG/low/users.dat",
          "dos/RG/Both/F.DAT", "dos/RG/both/f.dat", "dos/RG/Twin/USERS.DAT",
          "dos/RG/TWIN/USERS.DAT", "dos/RG/misc2/quendril.asc", "other/BBS/USERS.DAT"}) {
      fs::create_directories((Root() / file).parent_path());
      harness::WriteFile(Root() / file, "x");
    }
    fs::create_directories(Root() / "dos/RG/misc");
    // A short name DOS shows as it stands, and a lone long name an alias
    // could only reach with nothing before its "~".
    harness::WriteFile(Root() / "dos/RG/ABCDEFGH.TXT", "x");
    fs::create_directories(Root() / "dos/RG/alias");
    harness::WriteFile(Root() / "dos/RG/alias/Long Name", "x");
    // Links out of a drive: into a folder whose name only begins like the
    // drive's, and from a set drive back into the board.
    fs::create_directories(Root() / "dos2/X");
    harness::WriteFile(Root() / "dos2/X/USERS.DAT", "x");
    fs::create_directory_symlink("../../dos2/X", Root() / "dos/RG/TODOS2");
    fs::create_directory_symlink("../dos/RG/DATA", Root() / "other/TOBOARD");
  }
  fs::path Root() const { return dir_.Path(); }
  // The board as the rules spell its folder, where rules are given.
  BoardPlace Place(std::map<char, std::string> drives = {},
                   const testing::UsingSemantics* rules = nullptr) const {
    std::string board = (Root() / "dos/RG").string();
    if (rules != nullptr) board = rules->Spelt(board);
    return {board, board, [drives](char drive) -> std::optional<std::string> {
              const auto found = drives.find(drive);
              if (found == drives.end()) return std::nullopt;
              return found->second;
            }};
  }

 private:
  harness::ScratchDir dir_;
};

// The drive map's table under each system's rules: on Windows's a host
// folder is spelt from its drive ("H:/..."), and a found path is compared
// where it leads on this machine.
class BoardPathUnder : public ::testing::TestWithParam<testing::Semantics> {};

TEST_P(BoardPathUnder, FindsStoredPathsAsStoredOrTheDosWay) {
  BoardTree tree;
  // On Windows the board is where the stored paths say, C:\RG itself.
  testing::UsingSemantics rules(GetParam(), {{'C', (tree.Root() / "dos").string()}});
  const std::string root = rules.Spelt(tree.Root().string());
  struct Case {
    const char* what;
    std::string directory, name;
    bool target;  // a file the run makes, which need not exist
    std::map<char, std::string> drives;
    std::string found;  // below the root; empty when nothing is found
    // Folders whose names differ only in case, which a Windows disk cannot
    // hold: a row for the system's own rules alone.
    bool names_in_two_cases = false;
    // What is found where drive letters are the system's own, where that
    // differs: a native path is the sysop's, links and all.
    std::optional<std::string> found_natively = std::nullopt;
  };
  const Case cases[] = {
      {"a host path as stored", "DATA/", "USERS.DAT", false, {}, "dos/RG/DATA/USERS.DAT"},
      {"as stored wins over a case match", "Both/", "F.DAT", false, {}, "dos/RG/Both/F.DAT"},
      {"a host path in another case", "data/", "users.dat", false, {}, "dos/RG/DATA/USERS.DAT"},
      {"a file in another case", "low/", "USERS.DAT", false, {}, "dos/RG/low/users.dat"},
      {"the configuration in the board", "", "RENEGADE.DAT", false, {}, "dos/RG/RENEGADE.DAT"},
      {"a drive letter, found from the board up",
       "C:\\RG\\DATA\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"a drive letter in lower case, names too",
       "c:\\rg\\data\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"forward slashes after a drive",
       "C:/RG/DATA/",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"a drive set in the environment",
       "D:\\BBS\\",
       "USERS.DAT",
       false,
       {{'D', root + "/other"}},
       "other/BBS/USERS.DAT"},
      {"a set drive's letter in lower case",
       "d:\\BBS\\",
       "USERS.DAT",
       false,
       {{'D', root + "/other"}},
       "other/BBS/USERS.DAT"},
      {"a \".\" part goes on to the next",
       "C:\\RG\\.\\DATA\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"an 8.3 name of eight and three is no alias's long name",
       "C:\\RG\\",
       "ABCDEF~1.TXT",
       false,
       {},
       ""},
      {"an alias with nothing before its ~", "C:\\RG\\ALIAS\\", "~1", false, {}, ""},
      {"a link into a folder that only begins like the drive's",
       "C:\\RG\\TODOS2\\",
       "USERS.DAT",
       false,
       {},
       "",
       false,
       "dos2/X/USERS.DAT"},
      {"a link from a set drive back into the board",
       "D:\\TOBOARD\\",
       "USERS.DAT",
       false,
       {{'D', root + "/other"}},
       ""},
      {"a drive set where the path is not",
       "C:\\RG\\DATA\\",
       "USERS.DAT",
       false,
       {{'C', root + "/other"}},
       ""},
      {"a separator first, on the board's drive",
       "\\RG\\DATA\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"relative to the board", "DATA\\", "USERS.DAT", false, {}, "dos/RG/DATA/USERS.DAT"},
      {"an ambiguous match", "C:\\RG\\twin\\", "USERS.DAT", false, {}, "", true},
      {"nowhere", "C:\\NOPE\\", "USERS.DAT", false, {}, ""},
      {"the bulletin made with its own name",
       "C:\\RG\\MISC\\",
       "QUENDRIL.ASC",
       true,
       {},
       "dos/RG/misc/QUENDRIL.ASC"},
      {"the bulletin replaced in its case",
       "C:\\RG\\MISC2\\",
       "QUENDRIL.ASC",
       true,
       {},
       "dos/RG/misc2/quendril.asc"},
      {"the bulletin in a host directory",
       "misc/",
       "QUENDRIL.ASC",
       true,
       {},
       "dos/RG/misc/QUENDRIL.ASC"},
      {"the bulletin in a case-matched host directory",
       "MISC2/",
       "QUENDRIL.ASC",
       true,
       {},
       "dos/RG/misc2/quendril.asc"},
      {"the bulletin in no directory", "C:\\RG\\NONE\\", "QUENDRIL.ASC", true, {}, ""},
      // Before the drive's root is known, ".." may leave the board's folder
      // only to come back into it.
      {"up and back into the board",
       "..\\RG\\DATA\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"up and back, in another case",
       "..\\rg\\data\\",
       "USERS.DAT",
       false,
       {},
       "dos/RG/DATA/USERS.DAT"},
      {"up and on elsewhere", "..\\..\\other\\BBS\\", "USERS.DAT", false, {}, ""},
  };
  // Run as a run is, in the BBS directory.
  const fs::path before = fs::current_path();
  fs::current_path(tree.Root() / "dos/RG");
  for (const auto& c : cases) {
    if (c.names_in_two_cases && rules.Windows()) continue;
    SCOPED_TRACE(c.what);
    const std::string found = rules.Windows() ? c.found_natively.value_or(c.found) : c.found;
    DriveMap drives(tree.Place(c.drives, &rules));
    const HostPath path =
        c.target ? drives.FindTarget(c.directory, c.name) : drives.FindFile(c.directory, c.name);
    EXPECT_EQ(path.Stored, c.directory + c.name);
    EXPECT_EQ(path.Found, !found.empty()) << path.Host << ": " << path.Why;
    if (path.Found && !found.empty()) {
      EXPECT_EQ(fs::weakly_canonical(rules.HostPathOf(path.Host)),
                fs::weakly_canonical(tree.Root() / found));
    }
  }
  fs::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(Rules, BoardPathUnder, ::testing::ValuesIn(testing::AllSemantics()),
                         testing::NameOfSemantics);

// Where drive letters are the system's own, a board under DOSBox whose
// stored path is also a real folder of the machine (an old board at the real
// C:\RG) is refused, naming both: the run never guesses between two boards,
// whether the stored path spells its drive or not.
TEST(BoardPath, TwoBoardsForANativePathAreNamedWithOrWithoutItsDrive) {
  harness::ScratchDir dir;
  for (const char* file :
       {"c/RG/DATA/USERS.DAT", "c/DOSBOX/RG/RENEGADE.DAT", "c/DOSBOX/RG/DATA/USERS.DAT"}) {
    fs::create_directories((dir.Path() / file).parent_path());
    harness::WriteFile(dir.Path() / file, "x");
  }
  testing::UsingSemantics rules(testing::Semantics::kWindows, {{'C', (dir.Path() / "c").string()}});
  if (!rules.Windows()) GTEST_SKIP() << "the system's own rules are Windows's";
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path() / "c/DOSBOX/RG");
  for (const char* stored : {"C:\\RG\\DATA\\", "\\RG\\DATA\\"}) {
    SCOPED_TRACE(stored);
    DriveMap drives({"C:/DOSBOX/RG", "C:/DOSBOX/RG", nullptr});
    const HostPath path = drives.FindFile(stored, "USERS.DAT");
    EXPECT_FALSE(path.Found) << path.Host;
    EXPECT_EQ(path.Problem, PathProblem::Ambiguous);
    EXPECT_EQ(path.Remedy,
              "set QUENDRIL_DRIVE_C to the folder mounted as C: (C:\\ for this machine's own)");
  }
  fs::current_path(before);
}

// "C:MISC\" is MISC in the current directory of C:, which for the BBS's own
// drive is the BBS directory; another drive's is its root.
TEST(BoardPath, ADriveRelativePathIsReadFromThatDrivesCurrentDirectory) {
  BoardTree tree;
  fs::create_directories(tree.Root() / "other/MISC");
  DriveMap drives(tree.Place({{'D', tree.Root().string() + "/other"}}));
  ASSERT_TRUE(drives.FindFile("C:\\RG\\DATA\\", "USERS.DAT").Found);
  struct Case {
    std::string directory, name;
    bool target;
    std::string found;  // below the root
  };
  const Case cases[] = {
      {"C:", "RENEGADE.DAT", false, "dos/RG/RENEGADE.DAT"},
      {"C:MISC\\", "QUENDRIL.ASC", true, "dos/RG/misc/QUENDRIL.ASC"},
      {"c:data\\", "USERS.DAT", false, "dos/RG/DATA/USERS.DAT"},
      {"D:MISC\\", "QUENDRIL.ASC", true, "other/MISC/QUENDRIL.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    const HostPath path =
        c.target ? drives.FindTarget(c.directory, c.name) : drives.FindFile(c.directory, c.name);
    ASSERT_TRUE(path.Found) << path.Host << ": " << path.Why;
    EXPECT_EQ(fs::path(path.Host).lexically_normal(), (tree.Root() / c.found).lexically_normal());
  }
}

// While the BBS's drive is searched for, a name that could stand for two
// folders does not end the search: a folder further up may hold the path
// as the one thing it could be. Where none does, both are named.
TEST(BoardPath, ANameForTwoFoldersDuringTheSearchIsNamedWhereNothingElseHoldsIt) {
  BoardTree tree;
  {
    DriveMap drives(tree.Place());
    const HostPath path = drives.FindFile("C:\\twin\\", "USERS.DAT");
    EXPECT_FALSE(path.Found);
    EXPECT_EQ(path.Problem, PathProblem::Ambiguous);
    EXPECT_EQ(path.Why,
              "twin in " + (tree.Root() / "dos/RG").string() + " could be any of TWIN, Twin");
  }
  fs::create_directories(tree.Root() / "dos/Twin");
  harness::WriteFile(tree.Root() / "dos/Twin/USERS.DAT", "x");
  DriveMap drives(tree.Place());
  const HostPath path = drives.FindFile("C:\\twin\\", "USERS.DAT");
  EXPECT_TRUE(path.Found) << path.Why;
  EXPECT_EQ(fs::path(path.Host), tree.Root() / "dos/Twin/USERS.DAT");
}

TEST(BoardPath, APathOnADriveWhoseRootIsFoundNowhereSaysWhatToSet) {
  BoardTree tree;
  DriveMap drives(tree.Place());
  const HostPath path = drives.FindFile("C:\\NOPE\\", "USERS.DAT");
  EXPECT_FALSE(path.Found);
  EXPECT_EQ(path.Problem, PathProblem::NoRoot);
  EXPECT_EQ(path.Remedy, "set QUENDRIL_DRIVE_C to the folder mounted as C:");
}

// A data directory that spells the whole host path from /, as a sysop who
// copied the board from DOSBox's folder might have stored it, would make /
// the root of C:, and from then on every C: path could lead anywhere; the
// search never settles on the host's root by itself.
TEST(BoardPath, TheHostsRootIsNeverTakenForTheBbsDrive) {
  BoardTree tree;
  std::string whole = "C:";
  for (const auto& part : (tree.Root() / "dos/RG/DATA").relative_path()) {
    whole += "\\" + part.string();
  }
  DriveMap drives(tree.Place());
  const HostPath path = drives.FindFile(whole + "\\", "USERS.DAT");
  EXPECT_FALSE(path.Found) << path.Host;
  EXPECT_EQ(path.Problem, PathProblem::NoRoot);
  EXPECT_EQ(path.Remedy, "set QUENDRIL_DRIVE_C to the folder mounted as C:");
  // Set, it is the sysop's to say.
  DriveMap set(tree.Place({{'C', "/"}}));
  EXPECT_TRUE(set.FindFile(whole + "\\", "USERS.DAT").Found);
}

// A copy of the board made inside the live one to try something, with its
// own RENEGADE.DAT but no DATA of its own: the search from it up would find
// the live board's folders and replace the live bulletin.
TEST(BoardPath, ATestCopyInsideALiveBoardFindsNothingOfTheLiveOnes) {
  BoardTree tree;
  const fs::path copy = tree.Root() / "dos/RG/TEST";
  fs::create_directories(copy);
  harness::WriteFile(copy / "RENEGADE.DAT", "x");
  DriveMap drives({copy.string(), copy.string(), nullptr});
  for (const auto& [directory, name, target] :
       {std::tuple{"C:\\RG\\DATA\\", "USERS.DAT", false},
        std::tuple{"C:\\RG\\MISC\\", "QUENDRIL.ASC", true}}) {
    SCOPED_TRACE(directory);
    const HostPath path =
        target ? drives.FindTarget(directory, name) : drives.FindFile(directory, name);
    EXPECT_FALSE(path.Found) << path.Host;
    EXPECT_EQ(path.Problem, PathProblem::NoRoot);
    EXPECT_NE(path.Why.find("RENEGADE.DAT"), std::string::npos) << path.Why;
  }
  // With a DATA of its own, the copy is a board of its own, whose drive is
  // found from it.
  fs::create_directories(copy / "RG/DATA");
  harness::WriteFile(copy / "RG/DATA/USERS.DAT", "x");
  DriveMap own({copy.string(), copy.string(), nullptr});
  const HostPath users = own.FindFile("C:\\RG\\DATA\\", "USERS.DAT");
  EXPECT_TRUE(users.Found);
  EXPECT_EQ(fs::path(users.Host), copy / "RG/DATA/USERS.DAT");
}

// The BBS's drive is decided by the first path that needs it, and a later
// path on it that is not under that root is not searched for elsewhere.
TEST(BoardPath, TheBbsDriveIsFoundOnceForTheRun) {
  BoardTree tree;
  fs::create_directories(tree.Root() / "dos/RG/RG/MISC");
  DriveMap drives(tree.Place());
  EXPECT_TRUE(drives.FindFile("C:\\RG\\DATA\\", "USERS.DAT").Found);
  const HostPath misc = drives.FindTarget("C:\\RG\\RG\\MISC\\", "QUENDRIL.ASC");
  EXPECT_TRUE(misc.Found);
  EXPECT_EQ(fs::path(misc.Host), tree.Root() / "dos/RG/RG/MISC/QUENDRIL.ASC");
  // Found on its own, the same path would have made the board's folder the root.
  DriveMap fresh(tree.Place());
  EXPECT_EQ(fs::path(fresh.FindTarget("C:\\RG\\MISC\\", "QUENDRIL.ASC").Host),
            tree.Root() / "dos/RG/RG/MISC/QUENDRIL.ASC");
  const HostPath on_root = drives.FindTarget("C:\\RG\\MISC\\", "QUENDRIL.ASC");
  EXPECT_EQ(fs::path(on_root.Host), tree.Root() / "dos/RG/misc/QUENDRIL.ASC");
}

TEST(BoardPath, TheBulletinIsMadeOnlyUnderItsOwnName) {
  struct Case {
    std::string directory;
    std::string problem;  // empty when the name is whole
  };
  const Case cases[] = {
      {"C:\\RG\\MISC\\", ""},
      {"misc/", ""},
      {"", ""},
      {std::string(66, 'b') + "/", ""},
      {"C:\\RG\\MISC", "the directory needs its trailing backslash: store C:\\RG\\MISC\\"},
      {"misc", "the directory needs its trailing slash: store misc/"},
      {std::string("/etc/passwd\0", 12),
       "a NUL byte in the stored directory ends the path at /etc/passwd, which is not "
       "QUENDRIL.ASC"},
      {std::string(68, 'b'), "the path is longer than 79 characters and is cut to " +
                                 std::string(68, 'b') + "QUENDRIL.AS, which is not QUENDRIL.ASC"},
      {"C:\\RG\\MISC\\OLD.ASC\\..\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(MadeNameProblem(c.directory, "QUENDRIL.ASC").value_or(""), c.problem);
  }
}

// Bytes read from a damaged RENEGADE.DAT go into the path, the host path
// tried and the reason: each is shown escaped, and the line stays one line.
TEST(BoardPath, DamagedBytesAreShownEscapedNotDumped) {
  using namespace std::string_literals;
  HostPath path;
  path.Stored =
      "C:\\RG\\\x81"
      "BER\\\x1b[2J\x00\\USERS.DAT"s;
  path.Host =
      "/srv/RG/\x81"
      "BER/\x1b[2J\x00/USERS.DAT"s;
  path.Problem = PathProblem::NotFound;
  path.Why =
      "no \x1b[2J\x00 in /srv/RG/\x81"
      "BER"s;
  path.Remedy = "the directory stored in RENEGADE.DAT is damaged; set it again in the BBS";
  EXPECT_EQ(
      FormatPathFailureLine("Error Reading USERS.DAT", "cannot open", path, 0),
      "quendril: Error Reading USERS.DAT: cannot open C:\\RG\\\\x81BER\\\\x1B[2J\\x00\\USERS.DAT "
      "(tried /srv/RG/\\x81BER/\\x1B[2J\\x00/USERS.DAT): no \\x1B[2J\\x00 in "
      "/srv/RG/\\x81BER; the directory stored in RENEGADE.DAT is damaged; set it again in "
      "the BBS\n");
}

TEST(BoardPath, JoinsDirectoryAndNameAsTheBbsDoes) {
  struct Case {
    std::string directory, name, path;
  };
  const Case cases[] = {
      {"", "USERS.DAT", "USERS.DAT"},
      {"DATA/", "USERS.DAT", "DATA/USERS.DAT"},
      {"DATA", "USERS.DAT", "DATAUSERS.DAT"},
      {"/bbs/data/", "USERS.DAT", "/bbs/data/USERS.DAT"},
      {std::string("DA\0TA/", 6), "USERS.DAT", "DA"},
      {std::string(67, 'b'), "QUENDRIL.ASC", std::string(67, 'b') + "QUENDRIL.ASC"},
      {std::string(68, 'b'), "QUENDRIL.ASC", std::string(68, 'b') + "QUENDRIL.AS"},
      {std::string(200, 'b'), "QUENDRIL.ASC", std::string(79, 'b')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BbsPath(c.directory, c.name), c.path) << c.directory;
  }
}

TEST(BoardPath, TellsDosPathsFromHostPaths) {
  for (const char* dos : {"C:\\RG\\", "c:", "RG\\DATA\\", "\\RG\\", "Z:/bbs/"}) {
    EXPECT_TRUE(IsDosPath(dos)) << dos;
  }
  for (const char* host : {"", "DATA/", "/srv/bbs/", "1:/x", "C/", ":C"}) {
    EXPECT_FALSE(IsDosPath(host)) << host;
  }
}

}  // namespace
}  // namespace quendril
