// The Windows rules the Linux suite runs its tables under answer as the
// Windows port does, so that a table that passes under them means what it
// would mean on Windows.
#include "windows_semantics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace quendril::testing {
namespace {

namespace fs = std::filesystem;

class WindowsRules : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Drive() / "RG/DATA");
    harness::WriteFile(Drive() / "RG/DATA/USERS.DAT", "x");
    harness::WriteFile(Drive() / "RG/READONLY.ASC", "x");
    ::chmod((Drive() / "RG/READONLY.ASC").c_str(), 0444);
    before_ = fs::current_path();
  }
  void TearDown() override { fs::current_path(before_); }
  fs::path Drive() const { return dir_.Path() / "c"; }

  harness::ScratchDir dir_;
  fs::path before_;
  WindowsSemantics rules_{NativeSystem(), {{'C', (dir_.Path() / "c").string()}}};
};

TEST_F(WindowsRules, OpensAsTheWindowsPortAnswers) {
  ASSERT_EQ(rules_.ChangeDirectory("C:\\RG"), 0);
  struct Case {
    const char* path;
    int code;
  };
  const Case cases[] = {
      {"C:\\RG\\DATA\\USERS.DAT", 0},
      {"c:\\rg\\data\\users.dat", 0},  // names in any case
      {"C:/RG/DATA/USERS.DAT", 0},
      {"DATA\\USERS.DAT", 0},                    // from the current directory
      {"\\RG\\DATA\\USERS.DAT", 0},              // from the current drive's root
      {"C:DATA\\USERS.DAT", 0},                  // from that drive's current directory
      {"C:\\RG\\NOPE\\..\\DATA\\USERS.DAT", 0},  // ".." by the text
      {"C:\\RG\\DATA\\GONE.DAT", windows::kFileNotFound},
      {"C:\\RG\\GONE\\USERS.DAT", windows::kPathNotFound},
      {"C:\\RG\\DATA\\USERS.DAT\\X", windows::kPathNotFound},
      {"Q:\\RG\\DATA\\USERS.DAT", windows::kPathNotFound},  // no such drive
      {"C:\\RG\\DA\x1bTA\\USERS.DAT", windows::kInvalidName},
      {"C:\\RG\\DATA", windows::kAccessDenied},  // a folder opened as a file
  };
  for (const auto& c : cases) {
    FileHandle file;
    EXPECT_EQ(rules_.OpenForReading(c.path, &file), c.code) << c.path;
    if (file.IsOpen()) rules_.CloseFile(&file);
  }
  std::string here;
  ASSERT_EQ(rules_.CurrentDirectory(&here), 0);
  EXPECT_EQ(here, "C:/RG");
  FileInfo missing;
  for (const char* path : {"C:\\RG\\GONE\\USERS.DAT", "C:\\RG\\DA\x1bTA", "Q:\\X"}) {
    EXPECT_EQ(rules_.InfoOf(path, true, &missing), 0) << path;
    EXPECT_FALSE(missing.Exists) << path;
  }
}

TEST_F(WindowsRules, KeepsNoOwnersAndDoesWithoutWhatWindowsHasNot) {
  FileInfo info;
  ASSERT_EQ(rules_.InfoOf("C:\\RG\\READONLY.ASC", true, &info), 0);
  EXPECT_EQ(info.Mode, 0444u);
  EXPECT_NE(info.Owner, rules_.CurrentUser());
  EXPECT_FALSE(rules_.OwnersAreKnown());
  EXPECT_TRUE(rules_.DriveLettersAreNative());
  EXPECT_EQ(rules_.Errors().NotPermitted, rules_.Errors().AccessDenied);
  EXPECT_NE(rules_.Errors().PathNotFound, rules_.Errors().NotFound);
  EXPECT_EQ(rules_.ActAs(1, 1), windows::kNotSupported);
  std::string text;
  EXPECT_EQ(rules_.ReadLink("C:\\RG", &text), windows::kNotSupported);
  FenceStep step = FenceStep::Restrict;
  EXPECT_EQ(rules_.RestrictTo({}, &step), windows::kNotSupported);
  EXPECT_EQ(step, FenceStep::None);
  FileHandle folder;
  ASSERT_EQ(rules_.HoldDirectory("C:\\rg\\data", &folder), 0);
  FileHandle file;
  EXPECT_EQ(rules_.CreateUnnamedIn(folder, &file), windows::kNotSupported);
  // A name another differs from only in case is taken.
  EXPECT_EQ(rules_.CreateExclusiveAt(folder, "users.dat", &file), windows::kFileExists);
  std::string path;
  ASSERT_EQ(rules_.PathOfHeld(folder, &path), 0);
  EXPECT_EQ(path, "C:\\RG\\DATA");
  rules_.CloseFile(&folder);
}

}  // namespace
}  // namespace quendril::testing
