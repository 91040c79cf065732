// Boards as sysops have them: the files of every Renegade generation, DOS
// paths in RENEGADE.DAT, a host directory mounted as drive C the way DOSBox
// mounts it, and names in whatever letter case the years left them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "expected.h"
#include "fixture.h"
#include "harness.h"

namespace {

using harness::Board;
namespace fs = std::filesystem;

// A board under DOSBox: drive C is the scratch root, the board is C:\RG.
const std::string kDosBoard = "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\n";

// Builds users whose numbers sit at the edges of what the layout can store. The second field is a
// byte of status bits: 1 and 2 mark the users named as locked out and deleted, while 252 is
// 11111100 in binary, so every bit but those two is set. The three counts of 65535 are the highest
// an unsigned two-byte field can hold.
std::string UsersFor(const quendril::RecordLayout& layout) {
  const bool wide = layout.Calls.Width == 4;
  std::string users =
      "template 0 60000 60000 60000 New User Template\n"
      "user 0 37 1523 412 Night Owl\n"
      "user 1 500 3000 900 Locked Out\n"
      "user 2 40 400 40 Deleted\n"
      "user 252 120 980 655 Other Bits\n"
      "user 0 65535 65535 65535 Highest Short\n";
  if (wide) {
    // These values need four-byte fields: 70000 is past 65535, and the last two users hold the
    // largest and the smallest signed 32-bit number. They are added only for a wide layout, as a
    // two-byte field could not store them.
    users +=
        "user 0 70000 -5 123456 Past Sixteen Bits\n"
        "user 0 2147483647 2147483647 2147483647 Highest Wide\n"
        "user 0 -2147483648 0 0 Lowest Wide\n";
  }
  return users;
}

TEST(Board, EveryGenerationGetsItsBulletinByteForByte) {
  // The loop takes its layouts from the program's own table, so a generation added there is tested
  // here without a change to this test. The expected bulletin is worked out from the board's
  // description, not from the files the run read.
  for (const auto& layout : quendril::RecordLayouts()) {
    SCOPED_TRACE(std::string(layout.Name));
    Board board("generation " + std::string(layout.Name) + "\n" + kDosBoard + UsersFor(layout));
    board.LayOut();
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(board.BulletinPath(), board.Root() / "RG/MISC/QUENDRIL.ASC");
    const std::string bulletin = harness::ReadFile(board.BulletinPath());
    EXPECT_EQ(bulletin, expected::Bulletin(board.Bbs()));
    // The template's counts would put it first, but it is no user.
    EXPECT_EQ(bulletin.find("New User Template"), std::string::npos);
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Board, AUserPastTwoGiBIsRead) {
  Board board(harness::BoardPastTwoGiB());
  board.LayOut();
  // The shift is done in uintmax_t because 1 << 31 does not fit a signed 32-bit int. The file must
  // be larger than 2147483648 bytes, or the run would pass without ever reading at an offset past
  // the signed 32-bit range.
  ASSERT_GT(fs::file_size(board.UsersPath()), uintmax_t{1} << 31);
  const auto result = harness::Run(board.BbsDir());
  EXPECT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  const std::string bulletin = harness::ReadFile(board.BulletinPath());
  EXPECT_EQ(bulletin, expected::Bulletin(board.Bbs()));
  // First place shows that the far record was read and ranked; comparing with the expected
  // bulletin alone would not say which user the test depends on.
  EXPECT_NE(bulletin.find(" 1. Past Two GiB"), std::string::npos);
}

TEST(Board, APartialRecordOfEveryGenerationIsRuntimeError100) {
  for (const auto& layout : quendril::RecordLayouts()) {
    SCOPED_TRACE(std::string(layout.Name));
    // One whole user is followed by 100 stray bytes, so the file does not end on a record boundary
    // in any of the layouts. The run must read past a good record before it meets the partial one.
    Board board("generation " + std::string(layout.Name) + "\n" + kDosBoard +
                "user 0 1 2 3 Alpha\nusers-extra 100\n");
    board.LayOut();
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 100);
    // The message belongs on standard output, with a DOS line end, and its number is also the exit
    // status.
    EXPECT_EQ(result.Stdout, "Runtime error 100 at 0004:0003.\r\n");
  }
}

TEST(Board, DosPathsAreFoundInAnyCaseAndOnAnyDrive) {
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> env;
    std::string bulletin;  // below the root
  };
  const std::string users = "user 0 37 1523 412 Night Owl\nuser 0 1 1 1 Second\n";
  const Case cases[] = {
      {"a stock 1.40 board under DOSBox",
       "generation 1.30\n" + kDosBoard + users,
       {},
       "RG/MISC/QUENDRIL.ASC"},
      {"names the years turned to lower case",
       "generation 1.30\n" + kDosBoard +
           "config-file RG/renegade.dat\nusers-file RG/data/Users.Dat\n"
           "bulletin-host-dir RG/misc/\n" +
           users,
       {},
       "RG/misc/QUENDRIL.ASC"},
      {"a board deeper below its drive",
       "generation 1.20\nbbsdir srv/dos/RG/\ndatadir F:\\RG\\DATA\\\nbulletindir \\RG\\MISC\\\n"
       "users-file srv/dos/RG/DATA/USERS.DAT\nbulletin-host-dir srv/dos/RG/MISC/\n" +
           users,
       {},
       "srv/dos/RG/MISC/QUENDRIL.ASC"},
      {"paths relative to the board",
       "generation 1.25\nbbsdir RG/\ndatadir DATA\\\n"
       "bulletindir MISC\\\n" +
           users,
       {},
       "RG/MISC/QUENDRIL.ASC"},
      {"a drive set in the environment",
       "generation y2ka\nbbsdir RG/\ndatadir D:\\DATA\\\nbulletindir D:\\MISC\\\n"
       "users-file elsewhere/DATA/USERS.DAT\nbulletin-host-dir elsewhere/MISC/\n" +
           users,
       {"QUENDRIL_DRIVE_D=@/elsewhere"},
       "elsewhere/MISC/QUENDRIL.ASC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.description);
    board.LayOut();
    harness::RunOptions options;
    // The variable is copied because the scratch root, known only once the board exists, is
    // written over its "@". QUENDRIL_DRIVE_D=@/elsewhere becomes the absolute path of that folder.
    for (std::string variable : c.env) {
      if (const auto at = variable.find('@'); at != std::string::npos) {
        variable.replace(at, 1, board.Root().string());
      }
      options.Env.push_back(variable);
    }
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(harness::ReadFile(board.Root() / c.bulletin), expected::Bulletin(board.Bbs()));
    // The bulletin must be the folder's only entry: a temporary file left behind, or a second
    // bulletin in another letter case, would show here.
    EXPECT_EQ(harness::Listing((board.Root() / c.bulletin).parent_path()),
              std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Board, ABulletinInAnotherCaseIsTheOneReplaced) {
  Board board(kDosBoard + "bulletin-host-dir RG/misc/\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  // The old bulletin has a lower-case name, while the program's own name for it is in capitals. On
  // a host that tells the cases apart, creating QUENDRIL.ASC would leave two files, so the listing
  // below must still hold just the old name, now with the new bytes.
  harness::WriteFile(board.Root() / "RG/misc/quendril.asc", "yesterday");
  board.HandOver();
  ASSERT_EQ(board.Run().ExitStatus, 0);
  EXPECT_EQ(harness::Listing(board.Root() / "RG/misc"), std::vector<std::string>{"quendril.asc"});
  EXPECT_EQ(harness::ReadFile(board.Root() / "RG/misc/quendril.asc"),
            expected::Bulletin(board.Bbs()));
}

TEST(Board, AUserFileFoundNowhereSaysWhereItLookedAndWhatToSet) {
  // The user file is laid out in RG/ELSEWHERE, so neither RG nor a folder above it holds
  // RG/DATA/USERS.DAT. That search is what ties C: to a host folder; when it finds nothing, the
  // run ends with 2, the system's number for a file not found, and the message names the variable
  // that would settle it.
  Board board(kDosBoard + "users-file RG/ELSEWHERE/USERS.DAT\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(result.Stderr,
            "quendril: Error Reading USERS.DAT: cannot open C:\\RG\\DATA\\USERS.DAT: "
            "no folder from " +
                (board.Root() / "RG").string() +
                " up holds it, so the root of C: is not known; set "
                "QUENDRIL_DRIVE_C to the folder mounted as C:\n");
  EXPECT_TRUE(board.BbsFilesUntouched());
}

// Every file below a folder, links not followed, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& top) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  // The error_code overloads keep the walk from throwing; a top folder that does not exist gives
  // an empty map.
  for (auto it = fs::recursive_directory_iterator(top, ignored); it != fs::end(it);
       it.increment(ignored)) {
    // is_regular_file looks through a link at its target, so links need the second test. Without
    // it, a link to a file outside the folder would be listed as one of the folder's own.
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      files[fs::relative(it->path(), top).string()] = harness::ReadFile(it->path());
    }
  }
  return files;
}

// What a run changed: the files made, replaced or removed.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  // The order of the result matters, as callers compare it with a written list: files made or
  // replaced come first, sorted by path, then the removed ones. Contents decide, not times, so a
  // file rewritten with the same bytes does not count as changed.
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : after) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != bytes) changed.push_back(path);
  }
  for (const auto& [path, bytes] : before) {
    if (!after.count(path)) changed.push_back(path);
  }
  return changed;
}

// Boards laid out as sysops keep them, each read through one map of drives:
// the BBS's drive is found once, by the data directory, and nothing is ever
// written outside the folder a drive stands for. "@" in the description,
// the variables and the messages is the scratch root, "%" a folder outside it.
TEST(Board, OneMapOfDrivesForTheWholeRun) {
  struct Case {
    const char* what;
    std::string description;
    std::function<void(const fs::path& root, const fs::path& outside)> setup;
    std::vector<std::string> env;
    int exit_status;
    std::string message;               // in the log; empty for none
    std::vector<std::string> changed;  // below the root, or "%" for outside
    // The default lets the cases leave this last field out.
    std::string run_in = {};           // below the root, where the run starts; empty for bbsdir
  };
  const std::string users = "user 0 37 1523 412 Night Owl\n";
  const std::string rg = "bbsdir RG/\ndatadir C:\\RG\\DATA\\\n";
  auto dirs = [](std::vector<std::string> names) {
    // The names are captured by copy because the returned function is called later, from the loop
    // over the cases, when the parameter of dirs is long gone.
    return [names](const fs::path& root, const fs::path&) {
      for (const auto& name : names) fs::create_directories(root / name);
    };
  };
  const Case cases[] = {
      {"a test copy inside a live board, its MISC missing",
       "bbsdir TEST/RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\n"
       "users-file TEST/RG/DATA/USERS.DAT\n" +
           users,
       [](const fs::path& root, const fs::path&) {
         harness::WriteFile(root / "RG/MISC/QUENDRIL.ASC", "live");
       },
       {},
       2,
       "no MISC in @/TEST/RG; make the folder @/TEST/RG/MISC or correct the bulletin directory "
       "stored in RENEGADE.DAT",
       {}},
      {"a left-over folder beside the drive's own",
       rg + "bulletindir C:\\MISC\\\n" + users,
       dirs({"RG/MISC"}),
       {},
       0,
       "",
       {"MISC/QUENDRIL.ASC"}},
      {"the drive's root as the bulletin directory",
       rg + "bulletindir C:\\\n" + users,
       dirs({"RG/MISC"}),
       {},
       0,
       "",
       {"QUENDRIL.ASC"}},
      {"a second drive without its variable",
       rg + "bulletindir D:\\MISC\\\nbulletin-host-dir D/MISC/\n" + users,
       dirs({"RG/MISC"}),
       {},
       2,
       "drive D: is not the BBS's drive (C:), and QUENDRIL_DRIVE_D is not set; set "
       "QUENDRIL_DRIVE_D to the folder mounted as D:",
       {}},
      {"a second drive with its variable in lower case",
       rg + "bulletindir D:\\MISC\\\nbulletin-host-dir D/MISC/\n" + users,
       nullptr,
       {"QUENDRIL_DRIVE_d=@/D"},
       0,
       "",
       {"D/MISC/QUENDRIL.ASC"}},
      {"\"..\" at the root stays there",
       rg + "bulletindir C:\\..\\..\\MISC\\\n" + "bulletin-host-dir MISC/\n" + users,
       nullptr,
       {},
       0,
       "",
       {"MISC/QUENDRIL.ASC"}},
      {"\"..\" at a set root stays there too",
       rg + "bulletindir C:\\..\\..\\MISC\\\nbulletin-host-dir MISC/\n" + users,
       nullptr,
       {"QUENDRIL_DRIVE_C=@"},
       0,
       "",
       {"MISC/QUENDRIL.ASC"}},
      {"a link out of the drive",
       rg + "bulletindir C:\\RG\\OUT\\\nno-bulletindir\n" + users,
       [](const fs::path& root, const fs::path& outside) {
         // The link itself lies inside the drive and only its target is outside, so the stored
         // path looks harmless until the link is followed. The loop then checks that the outside
         // folder stayed empty.
         fs::create_symlink(outside, root / "RG/OUT");
       },
       {},
       22,
       "outside @, the folder that is C:",
       {}},
      {"a bulletin directory through a file",
       rg + "bulletindir C:\\RG\\RENEGADE.DAT\\\nno-bulletindir\n" + users,
       nullptr,
       {},
       20,
       "Not a directory",
       {}},
      {"a network path",
       rg + "bulletindir \\\\server\\share\\\nno-bulletindir\n" + users,
       dirs({"server/share", "RG/server/share"}),
       {},
       22,
       "it is a network (UNC) path, which this program does not follow",
       {}},
      {"a board folder reached through a link",
       "bbsdir store/board/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\n"
       "users-file store/board/DATA/USERS.DAT\nbulletin-host-dir store/board/MISC/\n" +
           users,
       [](const fs::path& root, const fs::path&) {
         // The link's target is relative to the folder holding the link, so dos/RG leads to
         // store/board. The real path has no folder called RG; only the path in PWD shows that C:
         // is dos, which is why this case sets PWD and starts the run through the link.
         fs::create_directories(root / "dos");
         fs::create_directory_symlink("../store/board", root / "dos/RG");
       },
       {"PWD=@/dos/RG"},
       0,
       "",
       {"store/board/MISC/QUENDRIL.ASC"},
       "dos/RG"},
      {"a folder that cannot be listed",
       rg + "bulletindir C:\\RG\\LOCKED\\MISC\\\nbulletin-host-dir RG/LOCKED/misc/\n" + users,
       [](const fs::path& root, const fs::path&) {
         // With execute but no read permission the folder can be entered but not listed. The
         // stored MISC is misc on the host, and finding that takes a listing, so the run ends with
         // 13, the system's number for permission denied.
         fs::permissions(root / "RG/LOCKED",
                         fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
       },
       {},
       13,
       "@/RG/LOCKED cannot be listed: Permission denied",
       {}},
      {"an ambiguous case",
       rg + "bulletindir C:\\RG\\MISC\\\nbulletin-host-dir RG/Misc/\n" + users,
       dirs({"RG/misc"}),
       {},
       2,
       "MISC in @/RG could be any of",
       {}},
      {"a DOSBox alias",
       rg + "bulletindir C:\\RG\\LONGMI~1\\\nbulletin-host-dir RG/Long Misc/\n" + users,
       nullptr,
       {},
       0,
       "",
       {"RG/Long Misc/QUENDRIL.ASC"}},
      {"an ambiguous DOSBox alias",
       rg + "bulletindir C:\\RG\\LONGMI~1\\\nbulletin-host-dir RG/Long Misc/\n" + users,
       dirs({"RG/Long Misc Old"}),
       {},
       2,
       "LONGMI~1 in @/RG could be any of",
       {}},
      {"a directory without its trailing backslash",
       rg + "bulletindir C:\\RG\\MISC\nbulletin-host-dir RG/MISC/\n" + users,
       nullptr,
       {},
       22,
       "the directory needs its trailing backslash: store C:\\RG\\MISC\\",
       {}},
      {"another file's name before a NUL",
       rg + "bulletindir NOTES.TXT\\x00\\\nbulletin-host-dir RG/\n" + users,
       [](const fs::path& root, const fs::path&) {
         // The file exists so that a path cut off at the NUL would name something real. The
         // refusal must come from the NUL byte itself, not from a name that was not found.
         harness::WriteFile(root / "RG/NOTES.TXT", "n");
       },
       {},
       22,
       "a NUL byte in the stored directory ends the path at NOTES.TXT",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board("generation 1.30\n" + c.description);
    board.LayOut();
    harness::ScratchDir outside;
    // Replaces every "@", unlike a single replacement, since a message may name the root twice.
    // The search starts again from the front each time, so it ends only because the scratch root's
    // path has no "@" of its own.
    const auto at_root = [&](std::string text) {
      for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, board.Root().string());
      return text;
    };
    if (c.setup) c.setup(board.Root(), outside.Path());
    board.HandOver();
    outside.HandOver();
    // Taken after the setup, so that the folders and files a case prepares are not counted as the
    // run's changes.
    const auto before = FilesBelow(board.Root());
    harness::RunOptions options;
    for (const auto& variable : c.env) options.Env.push_back(at_root(variable));
    const auto result =
        c.run_in.empty() ? board.Run(options) : harness::Run(board.Root() / c.run_in, options);
    EXPECT_EQ(result.ExitStatus, c.exit_status) << result.Stderr;
    // An empty message asks for a silent run; any other needs only to appear somewhere in the log,
    // so a case can quote just the part that matters to it.
    if (c.message.empty()) {
      EXPECT_EQ(result.Stderr, "");
    } else {
      EXPECT_NE(result.Stderr.find(at_root(c.message)), std::string::npos) << result.Stderr;
    }
    EXPECT_EQ(Changed(before, FilesBelow(board.Root())), c.changed);
    EXPECT_TRUE(FilesBelow(outside.Path()).empty());
    for (const auto& path : c.changed) {
      EXPECT_EQ(harness::ReadFile(board.Root() / path), expected::Bulletin(board.Bbs())) << path;
    }
    // Left so, the locked folder could not be removed.
    std::error_code ignored;
    // The error is ignored because the other cases have no such folder.
    fs::permissions(board.Root() / "RG/LOCKED", fs::perms::owner_all, ignored);
  }
}

TEST(Board, AnAmbiguousDirectoryIsNotUsed) {
  Board board(kDosBoard + "users-file RG/data/USERS.DAT\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  // RG/data and RG/Data both match the stored DATA, and both get the same user file. Either would
  // give the same bulletin, so a run that simply picked one would succeed; the test asks for a
  // refusal instead.
  fs::create_directories(board.Root() / "RG/Data");
  harness::WriteFile(board.Root() / "RG/Data/USERS.DAT", harness::ReadFile(board.UsersPath()));
  board.HandOver();
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 2);
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // message begins and leaves its ending open.
  EXPECT_EQ(result.Stderr.rfind("quendril: Error Reading USERS.DAT: cannot open ", 0), 0u);
}

}  // namespace

// A stored directory spelt with "/" follows the rules a DOS one does: a
// relative one stays inside the BBS directory, and a link out of it is
// refused; an absolute host path is taken as the sysop wrote it. So a board
// whose owner stores ../../X/, or makes MISC a link to someone else's
// folder, gets no file made or read there, whether root runs it or not.
TEST(Board, EverySpellingOfAStoredDirectoryFollowsTheSameRules) {
  struct Case {
    const char* what;
    std::string data, bulletin;  // stored; @ stands for the scratch root
    int exit_status;
    const char* made;  // the bulletin's folder below the root; empty for none
  };
  // The board is A/B, so ../../X/ would reach the folder X at the scratch root. X exists and holds
  // a user file, so a climb that was allowed would find what it needs. The climbing cases end with
  // 2, as for a name not found, and the links with 22, as for an invalid argument.
  const Case cases[] = {
      {"folders of the board", "DATA/", "MISC/", 0, "A/B/MISC"},
      {"a bulletin folder climbing out", "DATA/", "../../X/", 2, ""},
      {"a data folder climbing out", "../../X/", "MISC/", 2, ""},
      {"a bulletin folder that is a link out", "DATA/", "LINK/", 22, ""},
      {"a data folder that is a link out", "LINK/", "MISC/", 22, ""},
      {"an absolute host path", "DATA/", "@/X/", 0, "X"},
  };
  for (const bool as_root : {false, true}) {
    // A run as root is possible only when the tests themselves run as root; otherwise that round
    // is skipped.
    if (as_root && !harness::RunningAsRoot()) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (as_root ? ", as root" : ""));
      // The board is laid out with plain directories first, so that its files are in their usual
      // places. Afterwards only the configuration is rewritten with the spelling under test.
      Board board("bbsdir A/B/\ndatadir DATA/\nbulletindir MISC/\nuser 0 1 2 3 Alpha\n");
      board.LayOut();
      const fs::path outside = board.Root() / "X";
      fs::create_directories(outside);
      fs::copy_file(board.UsersPath(), outside / "USERS.DAT");
      harness::WriteFile(outside / "QUENDRIL.ASC", "theirs");
      fs::create_symlink(outside, board.BbsDir() / "LINK");
      const auto spelt = [&](std::string stored) {
        if (stored[0] == '@') stored = board.Root().string() + stored.substr(1);
        return stored;
      };
      board.Bbs().DataDir = spelt(c.data);
      board.Bbs().BulletinDir = spelt(c.bulletin);
      harness::WriteFile(board.ConfigPath(), fixture::ConfigBytes(board.Bbs()));
      board.HandOver();
      // Read just before the run, so that the later comparison covers the run alone and not the
      // preparation.
      const auto outside_users = harness::StateOf(outside / "USERS.DAT");
      harness::RunOptions options;
      options.AsRoot = as_root;
      const auto result = board.Run(options);
      EXPECT_EQ(result.ExitStatus, c.exit_status) << result.Stdout << result.Stderr;
      EXPECT_TRUE(board.BbsFilesUntouched());
      EXPECT_EQ(harness::StateOf(outside / "USERS.DAT"), outside_users);
      for (const char* folder : {"A/B/MISC", "X"}) {
        const fs::path bulletin = board.Root() / folder / "QUENDRIL.ASC";
        const bool made = std::string(c.made) == folder;
        // 2045 is the size of this board's bulletin, 6 that of "theirs", and 0 stands for no
        // bulletin. For the absolute path, X must hold 2045 bytes and A/B/MISC none; for a refused
        // case X keeps its 6.
        EXPECT_EQ(harness::ReadFile(bulletin).size(), made ? 2045u : folder[0] == 'X' ? 6u : 0u)
            << folder;
        // Root acts as the board's owner.
        struct stat file {};
        struct stat board_dir {};
        // lstat looks at the bulletin itself, not at what a link there would lead to. The owner
        // must be that of the BBS directory even when the bulletin lies in X, outside the board.
        if (made && ::lstat(bulletin.c_str(), &file) == 0) {
          ASSERT_EQ(::stat(board.BbsDir().c_str(), &board_dir), 0);
          EXPECT_EQ(file.st_uid, board_dir.st_uid);
        }
      }
    }
  }
}
