#include "userscan.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "console.h"
#include "progress.h"

namespace quendril {
namespace {

constexpr size_t kStatusOffset = 373;
constexpr size_t kUploadsOffset = 423;
constexpr size_t kCallsOffset = 427;
constexpr size_t kPostsOffset = 429;
constexpr uint8_t kExclusionBits = 0x03;
constexpr int kBarColour = 9;
constexpr int64_t kReserveLimit = int64_t{1} << 20;

int32_t Uint16At(const uint8_t* record, size_t offset) {
  return record[offset] | (record[offset + 1] << 8);
}

}  // namespace

std::optional<StandingEntry> StandingOf(const uint8_t* record) {
  if (record[kStatusOffset] & kExclusionBits) return std::nullopt;
  StandingEntry entry;
  entry.Posts = Uint16At(record, kPostsOffset);
  entry.Calls = Uint16At(record, kCallsOffset);
  entry.Uploads = Uint16At(record, kUploadsOffset);
  entry.Total = entry.Posts + entry.Calls + entry.Uploads;
  entry.Name.Assign({reinterpret_cast<const char*>(record + 1), record[0]});
  return entry;
}

namespace {

IoStatus ReadEveryRecord(Screen& screen, RecordFile& users, const ProgressLine& line,
                         int32_t progress_max, StandingsTable& table, ScanResult& result) {
  for (;;) {
    bool more = false;
    if (const int code = users.HasMore(UserRecordSize, &more)) {
      return Check(code, IoSite::UsersEndTested);
    }
    if (!more) return {};
    const uint8_t* record = nullptr;
    if (const int code = users.ReadRecord(&record, UserRecordSize)) {
      return Check(code, IoSite::UserRecordRead);
    }
    const IoStatus drawn = DrawProgress(screen, result.RecordsRead, progress_max, line.BarWidth,
                                        line.BarColumn + 1, line.BarRow);
    if (drawn.Failed()) return drawn;
    ++result.RecordsRead;
    if (auto entry = StandingOf(record)) table.push_back(*entry);
  }
}

}  // namespace

IoStatus ScanUsers(Screen& screen, RecordFile& users, StandingsTable& table, ScanResult& result) {
  result.RecordsRead = 0;
  ProgressLine line;
  if (const IoStatus shown = OpenProgressLine(screen, line); shown.Failed()) return shown;

  int64_t size = 0;
  if (const int code = users.Measure(&size)) return Check(code, IoSite::UsersMeasured);
  const int64_t records = size / static_cast<int64_t>(UserRecordSize);
  const auto progress_max = static_cast<int32_t>(records - 1);
  screen.SetTextColour(kBarColour);
  try {
    // Room for every user at once spares the table's copies as it grows. The
    // room is only reserved: memory is taken as kept users fill it.
    table.reserve(static_cast<size_t>(std::min<int64_t>(records, kReserveLimit)));
    return ReadEveryRecord(screen, users, line, progress_max, table, result);
  } catch (const std::bad_alloc&) {
    // A user file too large for the memory the run may have ends like any
    // other failure, and keeps the last good bulletin.
    return Check(ENOMEM, IoSite::UsersKept);
  }
}

}  // namespace quendril
