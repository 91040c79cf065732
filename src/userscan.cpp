#include "userscan.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "console.h"
#include "progress.h"

namespace quendril {
namespace {

constexpr uint8_t kExclusionBits = 0x03;
constexpr int kBarColour = 9;
constexpr int64_t kReserveLimit = int64_t{1} << 20;

int32_t CountAt(const uint8_t* record, const CountField& field) {
  return static_cast<int32_t>(ReadCount(record, field));
}

IoStatus ReadEveryRecord(Screen& screen, RecordFile& users, const RecordLayout& layout,
                         const ProgressLine& line, int32_t progress_max, StandingsTable& table,
                         ScanResult& result) {
  for (;;) {
    bool more = false;
    if (const int code = users.HasMore(layout.UserSize, &more)) {
      return Check(code, IoSite::UsersEndTested, users.Path());
    }
    if (!more) return {};
    const uint8_t* record = nullptr;
    if (const int code = users.ReadRecord(&record, layout.UserSize)) {
      return Check(code, IoSite::UserRecordRead, users.Path());
    }
    const IoStatus drawn = DrawProgress(screen, result.RecordsRead, progress_max, line.BarWidth,
                                        line.BarColumn + 1, line.BarRow);
    if (drawn.Failed()) return drawn;
    const bool is_template = layout.FirstRecordIsTemplate && result.RecordsRead == 0;
    ++result.RecordsRead;
    if (is_template) continue;
    if (auto entry = StandingOf(record, layout)) table.push_back(*entry);
  }
}

}  // namespace

std::optional<StandingEntry> StandingOf(const uint8_t* record, const RecordLayout& layout) {
  // Locked out and deleted are the first status byte's two low bits in every
  // generation.
  if (record[layout.StatusOffset] & kExclusionBits) return std::nullopt;
  StandingEntry entry;
  entry.Posts = CountAt(record, layout.Posts);
  entry.Calls = CountAt(record, layout.Calls);
  entry.Uploads = CountAt(record, layout.Uploads);
  entry.Total = int64_t{entry.Posts} + entry.Calls + entry.Uploads;
  entry.Name.Assign({reinterpret_cast<const char*>(record + 1), record[0]});
  return entry;
}

IoStatus ScanUsers(Screen& screen, RecordFile& users, const RecordLayout& layout,
                   StandingsTable& table, ScanResult& result) {
  result.RecordsRead = 0;
  ProgressLine line;
  if (const IoStatus shown = OpenProgressLine(screen, line); shown.Failed()) return shown;

  int64_t size = 0;
  if (const int code = users.Measure(&size))
    return Check(code, IoSite::UsersMeasured, users.Path());
  const int64_t records = size / static_cast<int64_t>(layout.UserSize);
  const auto progress_max = static_cast<int32_t>(records - 1);
  screen.SetTextColour(kBarColour);
  // Sent now, so that the terminal agrees with the model even when no block
  // is ever drawn.
  if (const int code = screen.Flush()) return Check(code, IoSite::ProgressDrawn);
  try {
    // Room for every user at once spares the table's copies as it grows. The
    // room is only reserved: memory is taken as kept users fill it.
    table.reserve(static_cast<size_t>(std::min<int64_t>(records, kReserveLimit)));
    const IoStatus read = ReadEveryRecord(screen, users, layout, line, progress_max, table, result);
    if (IoStatus shown = ShowRecordsRead(screen, result.RecordsRead); shown.Failed()) return shown;
    return read;
  } catch (const std::bad_alloc&) {
    // A user file too large for the memory the run may have ends like any
    // other failure, and keeps the last good bulletin.
    return Check(ENOMEM, IoSite::UsersKept, users.Path());
  }
}

}  // namespace quendril
