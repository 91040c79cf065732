#include "files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "harness.h"
#include "process.h"

namespace quendril {
namespace {

std::string Numbered(size_t records, size_t size) {
  std::string bytes;
  for (size_t k = 0; k < records; ++k) bytes += std::string(size, static_cast<char>('a' + k % 26));
  return bytes;
}

TEST(RecordFile, ReadsRecordsAcrossItsBufferAndSeesAppendedOnes) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "USERS.DAT";
  harness::WriteFile(path, Numbered(400, 1567));  // more than one read-ahead buffer
  RecordFile file;
  ASSERT_EQ(file.Open(path), 0);
  int64_t size = 0;
  ASSERT_EQ(file.Measure(&size), 0);
  EXPECT_EQ(size, 400 * 1567);
  const uint8_t* record = nullptr;
  int read = 0;
  for (bool more = true;;) {
    ASSERT_EQ(file.HasMore(&more), 0);
    if (!more) break;
    ASSERT_EQ(file.ReadRecord(&record, 1567), 0);
    const char expected = read < 400 ? static_cast<char>('a' + read % 26) : 'z';
    ASSERT_EQ(record[0], expected);
    ASSERT_EQ(record[1566], expected);
    // The BBS adds a user while the scan runs.
    if (++read == 399) {
      std::FILE* out = std::fopen(path.c_str(), "ab");
      std::fputs(std::string(1567, 'z').c_str(), out);
      std::fclose(out);
    }
  }
  EXPECT_EQ(read, 401);
  EXPECT_EQ(file.Close(), 0);
}

TEST(RecordFile, ShortRecordIsCodeOneHundred) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "RENEGADE.DAT", std::string(9470, 'x'));
  RecordFile file;
  ASSERT_EQ(file.Open(dir.Path() / "RENEGADE.DAT"), 0);
  const uint8_t* record = nullptr;
  EXPECT_EQ(file.ReadRecord(&record, 9471), kShortRead);
}

TEST(RecordFile, RefusesWhatIsNotAPlainFile) {
  harness::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0666), 0);
  std::filesystem::create_directory(dir.Path() / "dir");
  std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");
  struct Case {
    const char* name;
    int code;
  };
  for (const Case c : {Case{"fifo", EINVAL}, Case{"dir", EISDIR}, Case{"dangling", ENOENT},
                       Case{"missing", ENOENT}}) {
    RecordFile file;
    EXPECT_EQ(file.Open(dir.Path() / c.name), c.code) << c.name;
  }
}

TEST(BulletinFile, ReplacesTheOldOneOnlyWhenPublishedAndKeepsItsMode) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "QUENDRIL.ASC";
  harness::WriteFile(path, "old");
  ::chmod(path.c_str(), 0640);
  {
    BulletinFile bulletin;
    ASSERT_EQ(bulletin.Create(path), 0);
    const std::string text(5000, 'n');
    ASSERT_EQ(bulletin.Write(text.data(), text.size()), 0);
    ASSERT_EQ(bulletin.Flush(), 0);
    ASSERT_EQ(bulletin.Sync(), 0);
    ASSERT_EQ(bulletin.Close(), 0);
    EXPECT_EQ(harness::ReadFile(path), "old");
    EXPECT_EQ(harness::Listing(dir.Path()).size(), 2u);
    ASSERT_EQ(bulletin.Publish(), 0);
  }
  EXPECT_EQ(harness::ReadFile(path), std::string(5000, 'n'));
  EXPECT_EQ(harness::StateOf(path).Mode & 07777, 0640u);
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});
}

TEST(BulletinFile, AnUnfinishedBulletinLeavesNothingBehind) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "QUENDRIL.ASC";
  harness::WriteFile(path, "old");
  {
    BulletinFile bulletin;
    ASSERT_EQ(bulletin.Create(path), 0);
    ASSERT_EQ(bulletin.Write("new", 3), 0);
    ASSERT_EQ(bulletin.Flush(), 0);
  }
  EXPECT_EQ(harness::ReadFile(path), "old");
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});

  BulletinFile bulletin;
  ASSERT_EQ(bulletin.Create(path), 0);
  DiscardPendingBulletin();
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});
}

TEST(BulletinFile, RefusesAMissingDirectoryOrABulletinThatIsADirectory) {
  harness::ScratchDir dir;
  BulletinFile missing;
  EXPECT_EQ(missing.Create(dir.Path() / "nowhere" / "QUENDRIL.ASC"), ENOENT);
  std::filesystem::create_directory(dir.Path() / "QUENDRIL.ASC");
  BulletinFile directory;
  EXPECT_EQ(directory.Create(dir.Path() / "QUENDRIL.ASC"), EISDIR);
}

}  // namespace
}  // namespace quendril
