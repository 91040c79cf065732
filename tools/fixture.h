// Lays out a BBS for tests and the demo from a short text description:
//
//   datadir DATA/                 the user-file directory stored in RENEGADE.DAT
//   bulletindir BULLETIN/         the bulletin directory stored in RENEGADE.DAT
//   user 0 37 1523 412 Night Owl  status, uploads, calls, posts, then the name
//   random-users 1000 7           that many generated users, from a seed
//
// and, for damaged files:
//
//   config-size 100               RENEGADE.DAT of that many bytes
//   datadir-length 255            a length byte other than the text's length
//   bulletindir-length 0
//   users-extra 5                 junk bytes after the last whole user record
//   users-dir DATA/               where USERS.DAT is written, if not in datadir
//   no-config, no-users, no-bulletindir   leave that file or directory out
//
// A name may hold \xNN escapes. Every byte of the files that the program must
// not read is non-zero junk, so that reading a wrong offset shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

constexpr size_t kConfigSize = 9471;
constexpr size_t kUserSize = 1567;

struct User {
  std::string Name;
  uint8_t Status = 0;
  uint16_t Uploads = 0;
  uint16_t Calls = 0;
  uint16_t Posts = 0;
};

struct Bbs {
  std::string DataDir;
  std::string BulletinDir;
  int DataDirLength = -1;  // -1: the text's own length
  int BulletinDirLength = -1;
  size_t ConfigSize = kConfigSize;
  std::vector<User> Users;
  size_t UsersExtra = 0;
  std::string UsersDir;  // empty: DataDir
  bool WriteConfig = true;
  bool WriteUsers = true;
  bool MakeBulletinDir = true;
};

// Throws std::runtime_error naming the line of a description it cannot read.
Bbs Parse(std::string_view description);

// Users with small counts, so that many totals tie, and now and then an
// excluded one.
std::vector<User> RandomUsers(int count, uint32_t seed);

std::string ConfigBytes(const Bbs& bbs);
std::string UserRecordBytes(const User& user, uint32_t junk_seed);
std::string UsersBytes(const Bbs& bbs);

// Where the files go below root; relative directories are taken from root.
std::filesystem::path UsersPath(const Bbs& bbs, const std::filesystem::path& root);
std::filesystem::path BulletinPath(const Bbs& bbs, const std::filesystem::path& root);

void LayOut(const Bbs& bbs, const std::filesystem::path& root);

}  // namespace fixture
