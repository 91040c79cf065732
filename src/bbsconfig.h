// The BBS configuration record and the opening of every file the run uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boardpath.h"
#include "bulletinfile.h"
#include "formats.h"
#include "process.h"
#include "recordfile.h"
#include "screen.h"

namespace quendril {

// The size of the configuration record that this program first read, and
// still reads when RENEGADE.DAT's size names no other generation.
constexpr size_t ConfigRecordSize = 9471;

// RENEGADE.DAT as read, and the generation its size tells; of it the run uses
// only the two directories.
struct SystemConfig {
  const RecordLayout* Layout = &ClassicLayout();
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(ConfigRecordSize);
};

// Where USERS.DAT is and where the bulletin goes. Both are prefixes stored
// with their trailing separator, or empty for the current directory; their
// length bytes are taken as they stand.
std::string_view DataDir(const SystemConfig& config);
std::string_view BulletinDir(const SystemConfig& config);

// The files of a run: the configuration read once, the user file open for the
// scan and the bulletin open for writing.
struct BbsFiles {
  SystemConfig Config;
  RecordFile Users;
  BulletinFile Bulletin;
  std::string UsersPath;  // as found on this machine
  std::string BulletinPath;
};

// Reads RENEGADE.DAT from the BBS directory, opens USERS.DAT and creates the
// new bulletin, each found as the stored paths lead (see boardpath.h). A BBS
// file that cannot be opened gets its message on the console and ends the
// run with the system's error number.
IoStatus OpenFiles(Screen& screen, const BoardPlace& place, BbsFiles& files);

}  // namespace quendril
