/*
 * Checks how the stored configuration is read and how the BBS's files are opened and closed as a
 * group. Each test builds its board from a fixture: the first only as configuration bytes in
 * memory, the other two as files in a scratch folder. OpenFiles fills a BbsFiles or reports a
 * refusal with its message. A bulletin written through it shows under its real name after
 * CloseFiles, so the second test reads the file both before and after that call.
 */
#include "bbsconfig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "harness.h"

namespace quendril {
namespace {

TEST(BbsConfig, TakesBothLengthBytesAtFaceValue) {
  struct Case {
    int data_length, bulletin_length;
    size_t data_dir, bulletin_dir;
  };
  // With -1 the fixture stores the text's own length, 5 for "DATA/" and "BULL/". A stored 0 gives
  // an empty directory, and 255 is taken whole although the text has five characters.
  for (const Case c : {Case{-1, -1, 5, 5}, Case{0, 0, 0, 0}, Case{255, 255, 255, 255}}) {
    fixture::Bbs bbs;
    bbs.DataDir = "DATA/";
    bbs.BulletinDir = "BULL/";
    bbs.DataDirLength = c.data_length;
    bbs.BulletinDirLength = c.bulletin_length;
    const std::string bytes = fixture::ConfigBytes(bbs);
    SystemConfig config;
    std::memcpy(config.Bytes.data(), bytes.data(), ConfigRecordSize);
    ASSERT_EQ(DataDir(config).size(), c.data_dir);
    ASSERT_EQ(BulletinDir(config).size(), c.bulletin_dir);
    if (c.data_dir >= 5) {
      EXPECT_EQ(DataDir(config).substr(0, 5), "DATA/");
    }
    if (c.bulletin_dir >= 5) {
      EXPECT_EQ(BulletinDir(config).substr(0, 5), "BULL/");
    }
    // A long user-file directory runs on over the bulletin directory's bytes.
    if (c.data_dir == 255) {
      // Index 40 follows the data directory's 40 characters and is the bulletin directory's length
      // byte, which this case set to 255.
      EXPECT_EQ(static_cast<uint8_t>(DataDir(config)[40]), 255);
    }
  }
}

BoardPlace PlaceOf(const std::filesystem::path& root) {
  return {root.string(), root.string(), nullptr};
}

TEST(BbsConfig, OpensEveryFileAndClosingPutsTheBulletinInPlace) {
  harness::ScratchDir dir;
  fixture::LayOut(fixture::Parse("datadir DATA/\nbulletindir MISC/\nuser 0 1 2 3 Alpha\n"),
                  dir.Path());
  harness::WriteFile(dir.Path() / "MISC/QUENDRIL.ASC", "old");
  BbsFiles files;
  const OpenOutcome opened = OpenFiles(PlaceOf(dir.Path()), files);
  ASSERT_FALSE(opened.Refused());
  ASSERT_FALSE(opened.Status.Failed());
  EXPECT_TRUE(std::filesystem::equivalent(files.UsersPath, dir.Path() / "DATA/USERS.DAT"));
  EXPECT_EQ(files.Config.Layout, &ClassicLayout());
  ASSERT_EQ(files.Bulletin.Write("new", 3), 0);
  EXPECT_EQ(harness::ReadFile(dir.Path() / "MISC/QUENDRIL.ASC"), "old");
  ASSERT_FALSE(CloseFiles(files).Failed());
  EXPECT_EQ(harness::ReadFile(dir.Path() / "MISC/QUENDRIL.ASC"), "new");
}

TEST(BbsConfig, ABbsFileThatCannotBeOpenedIsRefusedWithItsMessage) {
  struct Case {
    const char* damage;
    std::string_view message;
    IoSite site;
  };
  const Case cases[] = {{"no-config", "Error reading RENEGADE.DAT", IoSite::ConfigMessageShown},
                        {"no-users", "Error Reading USERS.DAT", IoSite::UsersMessageShown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    harness::ScratchDir dir;
    fixture::LayOut(
        fixture::Parse(std::string("datadir C:\\DATA\\\nbulletindir MISC/\n") + c.damage),
        dir.Path());
    BbsFiles files;
    const OpenOutcome opened = OpenFiles(PlaceOf(dir.Path()), files);
    EXPECT_TRUE(opened.Refused());
    EXPECT_EQ(opened.Message, c.message);
    EXPECT_EQ(opened.MessageSite, c.site);
    EXPECT_NE(opened.Code, 0);  // the system's number for a file or path not found
    EXPECT_FALSE(opened.Path.Found);
  }
}

}  // namespace
}  // namespace quendril
