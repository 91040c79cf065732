// The BBS configuration record and the opening of every file the run uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bulletinfile.h"
#include "process.h"
#include "recordfile.h"
#include "screen.h"

namespace quendril {

constexpr size_t ConfigRecordSize = 9471;

// RENEGADE.DAT as read; of it the run uses only the two directories.
struct SystemConfig {
  std::array<uint8_t, ConfigRecordSize> Bytes{};
};

// Where USERS.DAT is and where the bulletin goes. Both are prefixes stored
// with their trailing separator, or empty for the current directory; their
// length bytes are taken as they stand.
std::string_view DataDir(const SystemConfig& config);
std::string_view BulletinDir(const SystemConfig& config);

// A directory prefix and a file name joined as the BBS joins them: no
// separator added, a NUL ends the path, and only its first 79 characters count.
std::string BbsPath(std::string_view directory, std::string_view name);

// The files of a run: the configuration read once, the user file open for the
// scan and the bulletin open for writing.
struct BbsFiles {
  SystemConfig Config;
  RecordFile Users;
  BulletinFile Bulletin;
};

// Reads RENEGADE.DAT from the current directory, opens USERS.DAT and creates
// the new bulletin. A BBS file that cannot be opened gets its message on the
// console and ends the run with the system's error number.
IoStatus OpenFiles(Screen& screen, BbsFiles& files);

}  // namespace quendril
