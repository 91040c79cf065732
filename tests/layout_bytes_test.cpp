// Boards of every Renegade generation written byte by byte from the published
// offsets (renegade-formats.md and the layout the program has always read),
// as literal numbers here rather than from the program's own table of
// layouts, and the bulletin each must give kept as bytes in tests/data. A
// reader that decodes a field from the wrong offset reads the junk around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "reference_bulletin.h"

namespace {

struct Generation {
  const char* name;
  size_t config_size;
  size_t data_dir_at;      // string[40]
  size_t bulletin_dir_at;  // string[40]
  size_t user_size;
  size_t status_at;
  size_t status_width;
  size_t uploads_at, calls_at, posts_at;
  size_t count_width;  // 2: unsigned 16 bits; 4: signed 32 bits
  bool template_first;
};

const Generation kClassic{"classic", 9471, 0, 41, 1567, 373, 1, 423, 427, 429, 2, false};
const Generation kY2ka{"Y2Ka", 9473, 0, 41, 512, 362, 2, 431, 435, 437, 2, true};
const Generation kModern[] = {
    {"1.20", 11392, 275, 316, 562, 560, 2, 482, 498, 502, 4, true},
    {"1.25", 11422, 275, 316, 562, 560, 2, 482, 498, 502, 4, true},
    {"late 1.25", 11471, 275, 316, 562, 560, 2, 482, 498, 502, 4, true},
    {"1.30", 11473, 275, 316, 562, 560, 2, 482, 498, 502, 4, true},
};

struct StoredUser {
  std::string name;
  uint16_t status;
  int64_t uploads, calls, posts;
};

// Non-zero bytes, so that a field read from a wrong offset is never a
// harmless zero.
std::string Junk(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(1 + (seed >> 24) % 255);
  }
  return bytes;
}

void Put(std::string& bytes, size_t at, size_t width, int64_t value) {
  for (size_t k = 0; k < width; ++k) {
    bytes[at + k] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * k)) & 0xFF);
  }
}

void PutString(std::string& bytes, size_t at, const std::string& text) {
  bytes[at] = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

std::string ConfigBytes(const Generation& g) {
  std::string bytes = Junk(g.config_size, 7);
  PutString(bytes, g.data_dir_at, "DATA/");
  PutString(bytes, g.bulletin_dir_at, "MISC/");
  return bytes;
}

std::string UserBytes(const Generation& g, const StoredUser& user, uint32_t seed) {
  std::string bytes = Junk(g.user_size, seed);
  PutString(bytes, 0, user.name);
  Put(bytes, g.status_at, g.status_width, user.status);
  Put(bytes, g.uploads_at, g.count_width, user.uploads);
  Put(bytes, g.calls_at, g.count_width, user.calls);
  Put(bytes, g.posts_at, g.count_width, user.posts);
  return bytes;
}

// The BBS's template for new users, which counts for nothing: were it read
// as a user it would head the bulletin.
const StoredUser kTemplate{"New User Template", 0, 5000, 5000, 5000};

// Counts that every generation holds; status bits beyond the two that
// exclude a user, in the second byte too where the field has one.
const std::vector<StoredUser> kEveryGeneration = {
    {"Harbour Master", 0x0000, 211, 3402, 1187},
    {"Gone Fishing", 0x0002, 999, 9999, 999},  // deleted
    {"Byte Rider", 0x0304, 5, 2210, 64},
    {"Banned Pete", 0x0001, 50, 50, 50},  // locked out
    {"Lurker", 0x0000, 0, 17, 0},
    {"ANSI Artist", 0x0000, 65535, 12, 3},
    {"Zero Hero", 0x0000, 0, 0, 0},
    {"The Thirty-Six Character Name Holder", 0x00F8, 1, 1, 1},
};

// Counts only the 32-bit generations hold, a negative one among them.
const std::vector<StoredUser> kWideCounts = {
    {"Wide Counter", 0x0000, 70000, 100000, 5},
    {"Minus Three", 0x0000, 0, 10, -3},
    {"Second Byte", 0x0100, 1, 2, 3},
    {"Locked High", 0x0101, 9000, 9000, 9000},   // locked out
    {"Deleted High", 0xFF02, 9000, 9000, 9000},  // deleted
};

std::string UsersBytes(const Generation& g, const std::vector<StoredUser>& users) {
  std::string bytes;
  uint32_t seed = 100;
  if (g.template_first) bytes += UserBytes(g, kTemplate, seed++);
  for (const auto& user : users) bytes += UserBytes(g, user, seed++);
  return bytes;
}

harness::RunResult RunOn(const Generation& g, const std::vector<StoredUser>& users,
                         std::string* bulletin) {
  harness::ScratchDir dir;
  std::filesystem::create_directories(dir.Path() / "DATA");
  std::filesystem::create_directories(dir.Path() / "MISC");
  harness::WriteFile(dir.Path() / "RENEGADE.DAT", ConfigBytes(g));
  harness::WriteFile(dir.Path() / "DATA" / "USERS.DAT", UsersBytes(g, users));
  dir.HandOver();
  const auto result = harness::Run(dir.Path());
  *bulletin = harness::ReadFile(dir.Path() / "MISC" / "QUENDRIL.ASC");
  return result;
}

// Each board on every generation that stores it, against the bulletin kept
// for it: the published offsets, and the later generations' signed 32-bit
// counts.
TEST(LayoutBytes, EveryGenerationReadsItsPublishedOffsets) {
  std::vector<Generation> all = {kClassic, kY2ka};
  all.insert(all.end(), std::begin(kModern), std::end(kModern));
  const std::vector<Generation> modern(std::begin(kModern), std::end(kModern));
  struct Case {
    const char* expected_file;
    size_t expected_size;
    const std::vector<Generation>& generations;
    const std::vector<StoredUser>& board;
    const char* wrong;
  };
  const Case cases[] = {
      {"/every_generation.asc", 2045, all, kEveryGeneration,
       "the bulletin shows other users or counts than the board holds at the published offsets"},
      {"/wide_counts.asc", 2046, modern, kWideCounts,
       "the counts are not read as signed 32-bit numbers at the published offsets"},
  };
  for (const Case& c : cases) {
    const std::string expected =
        harness::ReadFile(std::string(QUENDRIL_TEST_DATA) + c.expected_file);
    ASSERT_EQ(expected.size(), c.expected_size) << c.expected_file;
    for (const auto& g : c.generations) {
      SCOPED_TRACE(std::string(g.name) + " generation, " + c.expected_file);
      std::string bulletin;
      const auto result = RunOn(g, c.board, &bulletin);
      EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
      EXPECT_EQ(bulletin, expected) << c.wrong;
    }
  }
}

TEST(LayoutBytes, TheReferenceBulletinWritesThePublishedExample) {
  // The end-to-end tests judge the program by the reference bulletin, so it
  // must give the published example byte for byte itself.
  const std::string example = harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc");
  EXPECT_EQ(reference::Bulletin({{"Night Owl", 1523, 412, 37, 1972},
                                 {"Data Miner", 980, 655, 120, 1755},
                                 {"Sysop", 1201, 88, 301, 1590},
                                 {"Quiet Reader", 64, 0, 2, 66}}),
            example);
  EXPECT_EQ(reference::Bulletin({}, "09", "00").size(), 2045u);
}

}  // namespace
