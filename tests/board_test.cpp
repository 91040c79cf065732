// Boards as sysops have them: the files of every Renegade generation, DOS
// paths in RENEGADE.DAT, a host directory mounted as drive C the way DOSBox
// mounts it, and names in whatever letter case the years left them.
#include <gtest/gtest.h>

#include "expected.h"
#include "harness.h"

namespace {

using harness::Board;
namespace fs = std::filesystem;

// A board under DOSBox: drive C is the scratch root, the board is C:\RG.
const std::string kDosBoard = "bbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\n";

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
    users +=
        "user 0 70000 -5 123456 Past Sixteen Bits\n"
        "user 0 2147483647 2147483647 2147483647 Highest Wide\n"
        "user 0 -2147483648 0 0 Lowest Wide\n";
  }
  return users;
}

TEST(Board, EveryGenerationGetsItsBulletinByteForByte) {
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
  ASSERT_GT(fs::file_size(board.UsersPath()), uintmax_t{1} << 31);
  const auto result = harness::Run(board.BbsDir());
  EXPECT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  const std::string bulletin = harness::ReadFile(board.BulletinPath());
  EXPECT_EQ(bulletin, expected::Bulletin(board.Bbs()));
  EXPECT_NE(bulletin.find(" 1. Past Two GiB"), std::string::npos);
}

TEST(Board, APartialRecordOfEveryGenerationIsRuntimeError100) {
  for (const auto& layout : quendril::RecordLayouts()) {
    SCOPED_TRACE(std::string(layout.Name));
    Board board("generation " + std::string(layout.Name) + "\n" + kDosBoard +
                "user 0 1 2 3 Alpha\nusers-extra 100\n");
    board.LayOut();
    const auto result = board.Run();
    EXPECT_EQ(result.ExitStatus, 100);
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
    for (std::string variable : c.env) {
      if (const auto at = variable.find('@'); at != std::string::npos) {
        variable.replace(at, 1, board.Root().string());
      }
      options.Env.push_back(variable);
    }
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(harness::ReadFile(board.Root() / c.bulletin), expected::Bulletin(board.Bbs()));
    EXPECT_EQ(harness::Listing((board.Root() / c.bulletin).parent_path()),
              std::vector<std::string>{"QUENDRIL.ASC"});
    EXPECT_TRUE(board.BbsFilesUntouched());
  }
}

TEST(Board, ABulletinInAnotherCaseIsTheOneReplaced) {
  Board board(kDosBoard + "bulletin-host-dir RG/misc/\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  harness::WriteFile(board.Root() / "RG/misc/quendril.asc", "yesterday");
  board.HandOver();
  ASSERT_EQ(board.Run().ExitStatus, 0);
  EXPECT_EQ(harness::Listing(board.Root() / "RG/misc"), std::vector<std::string>{"quendril.asc"});
  EXPECT_EQ(harness::ReadFile(board.Root() / "RG/misc/quendril.asc"),
            expected::Bulletin(board.Bbs()));
}

TEST(Board, AUserFileFoundNowhereSaysWhereItLooked) {
  Board board(kDosBoard + "users-file RG/ELSEWHERE/USERS.DAT\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(result.Stderr,
            "quendril: Error Reading USERS.DAT: cannot open C:\\RG\\DATA\\USERS.DAT "
            "(tried /RG/DATA/USERS.DAT): No such file or directory\n");
  EXPECT_TRUE(board.BbsFilesUntouched());
}

TEST(Board, AnAmbiguousDirectoryIsNotUsed) {
  Board board(kDosBoard + "users-file RG/data/USERS.DAT\nuser 0 1 2 3 Alpha\n");
  board.LayOut();
  fs::create_directories(board.Root() / "RG/Data");
  harness::WriteFile(board.Root() / "RG/Data/USERS.DAT", harness::ReadFile(board.UsersPath()));
  board.HandOver();
  const auto result = board.Run();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Stderr.rfind("quendril: Error Reading USERS.DAT: cannot open ", 0), 0u);
}

}  // namespace
