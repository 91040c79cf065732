// What an operation came to, as every layer above the platform hands it up
// to the one place that ends the run: the error codes of the program's own,
// the check that failed, and the outcome itself. It includes nothing of the
// program's, so that any module may return it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quendril {

// Error codes of the program's own: a record read that came back short, and a
// write that stored fewer bytes than it was given (a full disk). No system
// numbers an error below 0, so neither is ever taken for one of the system's
// (Linux's 100 and 101 are a network down or unreachable); the run's end
// shows them as 100 and 101, the codes the BBS's batch files know.
constexpr int kShortRead = -100;
constexpr int kShortWrite = -101;

// Where a check failed, shown as "SSSS:OOOO" in the runtime-error line: the
// high half names the module, the low half the check within it. Every check
// has its own value so that a sysop's report points at one place.
enum class IoSite : uint32_t {
  None = 0,
  TitleShown = 0x0001'0001,
  ConfigMessageShown = 0x0001'0002,
  UsersMessageShown = 0x0001'0003,
  ProgressLineShown = 0x0001'0004,
  ProgressDrawn = 0x0002'0001,
  ConfigMeasured = 0x0003'0001,
  ConfigRead = 0x0003'0002,
  ConfigIdentified = 0x0003'0003,
  ConfigClosed = 0x0003'0004,
  UsersIdentified = 0x0003'0005,
  BulletinInspected = 0x0003'0006,
  BulletinFollowed = 0x0003'0007,
  BulletinOpened = 0x0003'0008,
  BulletinCreated = 0x0003'0009,
  BulletinLocked = 0x0003'000A,
  BulletinModeTaken = 0x0003'000B,
  BulletinRefused = 0x0003'000C,
  OwnerTaken = 0x0003'000D,
  UsersMeasured = 0x0004'0001,
  UsersEndTested = 0x0004'0002,
  UserRecordRead = 0x0004'0003,
  UsersKept = 0x0004'0004,
  UsersNumbered = 0x0004'0005,
  BulletinWritten = 0x0005'0001,
  UsersClosed = 0x0006'0001,
  BulletinFlushed = 0x0006'0002,
  BulletinSynced = 0x0006'0003,
  BulletinNamed = 0x0006'0004,
  BulletinPublished = 0x0006'0005,
  BulletinClosed = 0x0006'0006,
  MemoryTaken = 0x0007'0001,
};

// The outcome of an operation: code 0 for success, otherwise the operating
// system's error number or the program's own kShortRead or kShortWrite,
// with the check it failed.
struct IoStatus {
  int Code = 0;
  IoSite Site = IoSite::None;
  std::string Path;  // the file the operation was on, where there is one

  bool Failed() const { return Code != 0; }
};

// The outcome of a call that returned code at the site: success for 0. It
// only makes the value; the run's end (EndRunIfFailed) acts on it.
inline IoStatus StatusOf(int code, IoSite site, std::string path = {}) {
  if (code == 0) return {};
  return {code, site, std::move(path)};
}

}  // namespace quendril
