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
#include "iostatus.h"
#include "recordfile.h"

namespace quendril {

// The size of the configuration record that this program first read, and
// still reads when RENEGADE.DAT's size names no other generation.
constexpr size_t ConfigRecordSize = 9471;

// RENEGADE.DAT as read, and the generation its size tells; of it the run uses
// only the two directories.
struct SystemConfig {
  const RecordLayout* Layout = &ClassicLayout();
  int64_t FileSize = ConfigRecordSize;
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

// What opening the files came to: all open, a BBS file that could not be
// opened (the message to show, where it was looked for and the system's
// error number), or a check that failed.
struct OpenOutcome {
  IoStatus Status;
  std::string_view Message;
  IoSite MessageSite = IoSite::None;
  HostPath Path;
  int Code = 0;
  std::string Log;  // the line for the log, where the run ends here

  bool Refused() const { return !Message.empty(); }
};

// A run as root in a board that another user owns acts as that user (the
// user's group and groups; a user the system does not know gets the
// board's group and no others) before it opens anything, as a service
// started for that user would: whatever the owner's folders and links then
// lead to, the run can do no more there than the owner could. A board root
// owns stays a root run.
IoStatus ActAsBoardOwner(const BoardPlace& place);

// Reads RENEGADE.DAT from the BBS directory, opens USERS.DAT and creates the
// new bulletin, each found as the stored paths lead (see boardpath.h).
// The bulletin is made only under its own name, and a stored path that leads
// nowhere, or out of its drive, ends the run before any file is made.
OpenOutcome OpenFiles(const BoardPlace& place, BbsFiles& files);

// Once the files are open, the run fences itself into the directories where
// it makes and replaces the bulletin: on Linux the kernel then refuses it any
// other file it would make, write or open, whatever a stored path might do.
// Where the system cannot, the run goes on as before, and the note returned
// says why for the log (none where the system has no fence at all).
std::string FenceRun(const BbsFiles& files);

// Closes the user file, then puts the finished bulletin in place of the old.
IoStatus CloseFiles(BbsFiles& files);

}  // namespace quendril
