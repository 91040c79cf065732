/*
 * Runs RecordFile and BulletinFile against real files in scratch directories, with no failures
 * planned. The reading tests fill a file with records of known letters, let it grow or shrink
 * while it is being read, and compare the number of records handed out and the code that ended the
 * scan. The bulletin tests take a new file from Create through Write, Flush, Sync, Name and Close
 * to Publish, or drop it on the way, and then look at what the directory holds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bulletinfile.h"
#include "harness.h"
#include "recordfile.h"
#include "runend.h"

namespace quendril {
namespace {

// Record k is one letter repeated, 'a' + k % 26, so record 25 is all 'z' and record 26 all 'a'
// again. A record read from a wrong offset shows at its first or last byte.
std::string Numbered(size_t records, size_t size) {
  std::string bytes;
  for (size_t k = 0; k < records; ++k) bytes += std::string(size, static_cast<char>('a' + k % 26));
  return bytes;
}

// Closing the stream pushes the bytes out of stdio's buffer, so they are in the file before the
// scan takes its next step.
void Append(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "ab");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// Reads records until the end or a failure; the BBS appends to the file after
// the given number of records.
struct Reading {
  int records = 0;
  // Stays 0 when HasMore reports the end; otherwise the code of the call that stopped the scan.
  int code = 0;
};
Reading ReadAll(const std::filesystem::path& path, size_t size,
                const std::vector<std::pair<int, std::string>>& appends) {
  RecordFile file;
  Reading reading;
  EXPECT_EQ(file.Open(path), 0);
  int64_t measured = 0;
  EXPECT_EQ(file.Measure(&measured), 0);
  for (bool more = true;;) {
    // The count grows by one each pass, so an append fires once: {399, record} lands when 399
    // records have been read and the last of 400 is still to come.
    for (const auto& [after, bytes] : appends) {
      if (after == reading.records) Append(path, bytes);
    }
    if ((reading.code = file.HasMore(size, &more)) != 0 || !more) break;
    const uint8_t* record = nullptr;
    if ((reading.code = file.ReadRecord(&record, size)) != 0) break;
    // An appended record would betray itself here: it is all 'z', while record 400 is expected to
    // be 'k' (400 % 26 is 10).
    const char expected = static_cast<char>('a' + reading.records % 26);
    EXPECT_EQ(record[0], expected);
    EXPECT_EQ(record[size - 1], expected);
    ++reading.records;
  }
  EXPECT_EQ(file.Close(), 0);
  return reading;
}

TEST(RecordFile, ReadsTheWholeRecordsTheFileHeldWhenTheScanBegan) {
  const std::string record(1567, 'z');
  struct Case {
    const char* what;
    std::string tail;  // after the whole records, before the scan
    std::vector<std::pair<int, std::string>> appends;
    int records;
    int code;
  };
  // The whole records take 400 * 1567 = 626800 bytes. A 600-byte tail is no error if the BBS
  // completes that record before the scan gets there, though the record is still not handed out; a
  // tail that stays partial gives kShortRead after the same 400.
  const Case cases[] = {
      {"a quiet file", "", {}, 400, 0},
      {"a user added during the scan", "", {{399, record}}, 400, 0},
      {"a user added in two writes",
       "",
       {{10, record.substr(0, 600)}, {399, record.substr(600)}},
       400,
       0},
      {"a user half written when the scan began",
       record.substr(0, 600),
       {{200, record.substr(600)}},
       400,
       0},
      {"a file that ends in a partial record", record.substr(0, 600), {}, 400, kShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchDir dir;
    const auto path = dir.Path() / "USERS.DAT";
    harness::WriteFile(path, Numbered(400, 1567) + c.tail);  // more than one read-ahead buffer
    const Reading reading = ReadAll(path, 1567, c.appends);
    EXPECT_EQ(reading.records, c.records);
    EXPECT_EQ(reading.code, c.code);
  }
}

TEST(RecordFile, ShortRecordIsCodeOneHundred) {
  harness::ScratchDir dir;
  // One byte less than the record asked for below.
  harness::WriteFile(dir.Path() / "RENEGADE.DAT", std::string(9470, 'x'));
  RecordFile file;
  ASSERT_EQ(file.Open(dir.Path() / "RENEGADE.DAT"), 0);
  const uint8_t* record = nullptr;
  EXPECT_EQ(file.ReadRecord(&record, 9471), kShortRead);
}

// A BBS that packs its user file while the scan runs: the file becomes
// shorter by whole records, and the scan ends at its new end. One cut inside
// a record still ends with code 100.
TEST(RecordFile, AFileThatShrinksDuringTheScanEndsWhereItNowEnds) {
  constexpr size_t kSize = 1567;
  struct Case {
    size_t left;  // bytes the file keeps
    int code;
  };
  for (const Case c : {Case{1000 * kSize, 0}, Case{1000 * kSize + 7, kShortRead}}) {
    SCOPED_TRACE(c.left);
    harness::ScratchDir dir;
    const auto path = dir.Path() / "USERS.DAT";
    harness::WriteFile(path, Numbered(3000, kSize));
    RecordFile file;
    ASSERT_EQ(file.Open(path), 0);
    int64_t size = 0;
    ASSERT_EQ(file.Measure(&size), 0);
    size_t handed = 0;
    int code = 0;
    for (bool shrunk = false;;) {
      bool more = false;
      // Must succeed even for the file cut inside a record, so the short read has to come from
      // ReadRecords.
      ASSERT_EQ(file.HasMore(kSize, &more), 0);
      if (!more) break;
      const uint8_t* records = nullptr;
      size_t count = 0;
      code = file.ReadRecords(&records, kSize, &count);
      if (code != 0) break;
      handed += count;
      // Shrinks once, after the first batch. The total of 1000 holds as long as that batch is no
      // larger than 1000 records; a much bigger read-ahead would break this test.
      if (!shrunk) {
        std::filesystem::resize_file(path, c.left);
        shrunk = true;
      }
    }
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(handed, 1000u);
    }
  }
}

TEST(RecordFile, RefusesWhatIsNotAPlainFile) {
  harness::ScratchDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, so an Open that did not guard
  // against it would hang here instead of failing.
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
    ASSERT_EQ(bulletin.Create(path, {}).Code, 0);
    const std::string text(5000, 'n');
    ASSERT_EQ(bulletin.Write(text.data(), text.size()), 0);
    ASSERT_EQ(bulletin.Flush(), 0);
    ASSERT_EQ(bulletin.Sync(), 0);
    ASSERT_EQ(bulletin.Name(), 0);
    ASSERT_EQ(bulletin.Close(), 0);
    // Written, synced, named and closed, the new bulletin still sits beside the old one under
    // another name, hence two entries; Publish makes them one.
    EXPECT_EQ(harness::ReadFile(path), "old");
    EXPECT_EQ(harness::Listing(dir.Path()).size(), 2u);
    ASSERT_EQ(bulletin.Publish(), 0);
  }
  EXPECT_EQ(harness::ReadFile(path), std::string(5000, 'n'));
  // The mask drops the file type bits. 0640 is not what a common umask of 022 gives a new file
  // (0644), so a match shows the mode came from the old bulletin.
  EXPECT_EQ(harness::StateOf(path).Mode & 07777, 0640u);
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});
}

TEST(BulletinFile, AnUnfinishedBulletinLeavesNothingBehind) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "QUENDRIL.ASC";
  harness::WriteFile(path, "old");
  {
    // Goes out of scope without Publish, so its destructor has to clear up before the checks
    // below.
    BulletinFile bulletin;
    ASSERT_EQ(bulletin.Create(path, {}).Code, 0);
    ASSERT_EQ(bulletin.Write("new", 3), 0);
    ASSERT_EQ(bulletin.Flush(), 0);
  }
  EXPECT_EQ(harness::ReadFile(path), "old");
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});

  // This one is still alive when the directory is listed, so the result rests on
  // DiscardPendingFile and not on the destructor.
  BulletinFile bulletin;
  ASSERT_EQ(bulletin.Create(path, {}).Code, 0);
  DiscardPendingFile();
  EXPECT_EQ(harness::Listing(dir.Path()), std::vector<std::string>{"QUENDRIL.ASC"});
}

TEST(BulletinFile, RefusesAMissingDirectoryOrABulletinThatIsADirectory) {
  harness::ScratchDir dir;
  BulletinFile missing;
  EXPECT_EQ(missing.Create(dir.Path() / "nowhere" / "QUENDRIL.ASC", {}).Code, ENOENT);
  std::filesystem::create_directory(dir.Path() / "QUENDRIL.ASC");
  BulletinFile directory;
  EXPECT_EQ(directory.Create(dir.Path() / "QUENDRIL.ASC", {}).Code, EISDIR);
}

}  // namespace
}  // namespace quendril
