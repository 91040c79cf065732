// Lays out a BBS for tests, the demo and a sysop trying things out, from a
// short text description; kDescriptionFormat below says how one is written,
// and mkbbs --help prints it. Every byte of the files that the program must
// not read is non-zero junk, so that reading a wrong offset shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"

namespace fixture {

inline constexpr std::string_view kDescriptionFormat =
    R"(A description has one setting a line; # starts a comment line.

The board and its users:
  datadir DATA/                 the user-file directory stored in RENEGADE.DAT
  bulletindir BULLETIN/         the bulletin directory stored in RENEGADE.DAT
  user 0 37 1523 412 Night Owl  status, uploads, calls, posts, then the name
  random-users 1000 7           that many generated users, from a seed
  generation 1.30               the files of that Renegade generation (the
                                names are below; classic is the default)

Stored directories may be DOS paths (C:\RG\DATA\): the root of the BBS's
drive (that of the data directory, C: when it has none) is the target
folder, as DOSBox mounts a host folder as a drive, and a path without a drive
is taken from the BBS directory. Every other drive has a folder of its own
below the target, D-drive/ for D: unless a drive line says otherwise; a run
then needs QUENDRIL_DRIVE_D (or a DOSBox mount) set to it:
  drive D MISCDISK/             the folder below the target that D: stands for
Where the files really go may differ from what is stored, as on a board whose
names changed case:
  bbsdir RG/                    where RENEGADE.DAT goes and the run starts
  config-file RG/renegade.dat   RENEGADE.DAT elsewhere, below the target
  users-file RG/data/Users.Dat  USERS.DAT elsewhere, below the target
  users-dir DATA/               the folder below the target for USERS.DAT,
                                if not the data directory
  bulletin-host-dir RG/misc/    the bulletin directory made elsewhere

Damaged files:
  config-size 100               RENEGADE.DAT of that many bytes
  datadir-length 255            a length byte other than the text's length
  bulletindir-length 0
  users-extra 5                 junk bytes after the last whole user record
  template 0 1 2 3 Name         record 0 of a generation that has a template
  hole-to 2200000000            the users after this line start at the first
                                record at or past that byte, beyond empty
                                (all-zero) records that take no disk space
  no-config                     leave RENEGADE.DAT out
  no-users                      leave USERS.DAT out
  no-bulletindir                leave the bulletin directory out

A name may hold \xNN escapes. Every file and folder stays inside the target
folder: a description that leads outside it is refused, and nothing is
written.

For example, a board under DOSBox whose drive C: is the target folder:
    bbsdir RG/
    datadir C:\RG\DATA\
    bulletindir C:\RG\MISC\
    user 0 37 1523 412 Night Owl
    user 0 12 840 96 Byte Baron
    user 2 3 4 5 Locked Out
)";

constexpr size_t kConfigSize = 9471;
constexpr size_t kUserSize = 1567;

// Counts are stored in their generation's width: the low bytes of the value.
struct User {
  std::string Name;
  uint16_t Status = 0;
  int64_t Uploads = 0;
  int64_t Calls = 0;
  int64_t Posts = 0;
};

struct Bbs {
  const quendril::RecordLayout* Layout = &quendril::ClassicLayout();
  std::string BbsDir;  // below the root; empty for the root itself
  std::string DataDir;
  std::string BulletinDir;
  int DataDirLength = -1;  // -1: the text's own length
  int BulletinDirLength = -1;
  std::optional<size_t> ConfigSize;  // unset: one record of the generation's
  User Template;                     // record 0, where the generation has one
  std::vector<User> Users;
  size_t UsersExtra = 0;
  // A sparse stretch of empty records before Users[UsersBeforeHole], ending
  // at the first record boundary at or past HoleEnd; 0 for none.
  uint64_t HoleEnd = 0;
  size_t UsersBeforeHole = 0;
  std::string UsersDir;  // empty: DataDir
  std::string UsersFile;
  std::string ConfigFile;
  std::string BulletinHostDir;
  bool WriteConfig = true;
  bool WriteUsers = true;
  bool MakeBulletinDir = true;
  // The folders below the target of drives other than the BBS's own, where
  // a drive line sets them; the others are "D-drive" and so on.
  std::map<char, std::string> DriveFolders;
};

// The drive the BBS's own paths are on: the data directory's, or C:.
char OwnDrive(const Bbs& bbs);
// The folder below the target that a drive other than the BBS's stands for.
std::string DriveFolder(const Bbs& bbs, char letter);

// Throws std::runtime_error naming the line of a description it cannot read.
Bbs Parse(std::string_view description);

// Users with small counts, so that many totals tie, and now and then an
// excluded one.
std::vector<User> RandomUsers(int count, uint32_t seed);

std::string ConfigBytes(const Bbs& bbs);
std::string UserRecordBytes(const User& user, uint32_t junk_seed,
                            const quendril::RecordLayout& layout = quendril::ClassicLayout());
// Without the hole, which only LayOut writes.
std::string UsersBytes(const Bbs& bbs);

// Where the files go below root; relative directories are taken from the BBS
// directory.
std::filesystem::path BbsPath(const Bbs& bbs, const std::filesystem::path& root);
std::filesystem::path ConfigPath(const Bbs& bbs, const std::filesystem::path& root);
std::filesystem::path UsersPath(const Bbs& bbs, const std::filesystem::path& root);
std::filesystem::path BulletinPath(const Bbs& bbs, const std::filesystem::path& root);

// Throws std::runtime_error, writing nothing, where a file or folder would
// lie outside root.
void LayOut(const Bbs& bbs, const std::filesystem::path& root);

}  // namespace fixture
