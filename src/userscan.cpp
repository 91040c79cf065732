#include "userscan.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "console.h"
#include "progress.h"

namespace quendril {
namespace {

constexpr uint8_t kExclusionBits = 0x03;
constexpr int kBarColour = 9;
constexpr int64_t kReserveLimit = int64_t{1} << 22;
// The bar reaches the terminal at most this often, and when it is complete:
// a scan of a large board then costs a few writes, not one a block.
constexpr auto kRedrawEvery = std::chrono::milliseconds(16);

int32_t CountAt(const uint8_t* record, const CountField& field) {
  return static_cast<int32_t>(ReadCount(record, field));
}

// The progress bar as the scan moves it on: drawn in the model whenever its
// number of blocks changes, which leaves the model as drawing it for every
// record would, and sent to the terminal when due.
class Bar {
 public:
  Bar(Screen& screen, const ProgressLine& line, int32_t max)
      : screen_(screen), line_(line), max_(max), flushed_(std::chrono::steady_clock::now()) {}

  IoStatus Record(int32_t current) {
    if (current != next_) return {};
    const int32_t column = line_.BarColumn + 1;
    PlaceProgress(screen_, current, max_, line_.BarWidth, column, line_.BarRow);
    next_ = NextBlockAt(current, max_, line_.BarWidth);
    // The bar as it will stay is sent at once.
    const auto now = std::chrono::steady_clock::now();
    if (next_ != kNoMoreBlocks && now - flushed_ < kRedrawEvery) return {};
    flushed_ = now;
    return Check(screen_.Flush(), IoSite::ProgressDrawn);
  }

  IoStatus Finish() { return Check(screen_.Flush(), IoSite::ProgressDrawn); }

 private:
  Screen& screen_;
  const ProgressLine& line_;
  int32_t max_;
  int32_t next_ = 0;
  std::chrono::steady_clock::time_point flushed_;
};

// The fields of the layout that every record needs, held apart from the
// layout so that the loop over a buffer of records keeps them in registers.
struct RecordFields {
  explicit RecordFields(const RecordLayout& layout)
      : Size(layout.UserSize),
        Status(layout.StatusOffset),
        Posts(layout.Posts),
        Calls(layout.Calls),
        Uploads(layout.Uploads) {}

  // Locked out and deleted are the first status byte's two low bits in every
  // generation.
  bool Excluded(const uint8_t* record) const { return record[Status] & kExclusionBits; }
  int64_t Total(const uint8_t* record) const {
    return int64_t{CountAt(record, Posts)} + CountAt(record, Calls) + CountAt(record, Uploads);
  }

  size_t Size;
  size_t Status;
  CountField Posts, Calls, Uploads;
};

// Keeps one user record, unless its status excludes it. The counts decide the
// ranking; the name is taken only for a user who may still reach the bulletin.
bool KeepUser(const uint8_t* record, const RecordFields& fields, const RecordLayout& layout,
              KeptUsers& kept) {
  if (fields.Excluded(record)) return true;
  return kept.Keep(fields.Total(record), [&] { return *StandingOf(record, layout); });
}

IoStatus ReadEveryRecord(Screen& screen, RecordFile& users, const RecordLayout& layout,
                         const ProgressLine& line, int32_t progress_max, KeptUsers& kept,
                         ScanResult& result) {
  Bar bar(screen, line, progress_max);
  for (;;) {
    bool more = false;
    if (const int code = users.HasMore(layout.UserSize, &more)) {
      return Check(code, IoSite::UsersEndTested, users.Path());
    }
    if (!more) return bar.Finish();
    // The records come a buffer at a time, so that a scan of a large board
    // costs little more than reading it.
    const uint8_t* records = nullptr;
    size_t count = 0;
    if (const int code = users.ReadRecords(&records, layout.UserSize, &count)) {
      // What was drawn reaches the terminal before the runtime-error line.
      if (IoStatus shown = bar.Finish(); shown.Failed()) return shown;
      return Check(code, IoSite::UserRecordRead, users.Path());
    }
    const RecordFields fields(layout);
    int32_t read = result.RecordsRead;
    for (size_t k = 0; k < count; ++k, records += fields.Size, ++read) {
      if (IoStatus drawn = bar.Record(read); drawn.Failed()) return drawn;
      if (read == 0 && layout.FirstRecordIsTemplate) continue;
      if (!KeepUser(records, fields, layout, kept)) {
        result.RecordsRead = read + 1;
        return Check(errors::NoMemory(), IoSite::UsersKept, users.Path());
      }
    }
    result.RecordsRead = read;
  }
}

}  // namespace

std::optional<StandingEntry> StandingOf(const uint8_t* record, const RecordLayout& layout) {
  const RecordFields fields(layout);
  if (fields.Excluded(record)) return std::nullopt;
  StandingEntry entry;
  entry.Posts = CountAt(record, fields.Posts);
  entry.Calls = CountAt(record, fields.Calls);
  entry.Uploads = CountAt(record, fields.Uploads);
  entry.Total = fields.Total(record);
  entry.Name.Assign({reinterpret_cast<const char*>(record + 1), record[0]});
  return entry;
}

IoStatus ScanUsers(Screen& screen, RecordFile& users, const RecordLayout& layout, KeptUsers& kept,
                   ScanResult& result) {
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
    kept.Reserve(static_cast<size_t>(std::min<int64_t>(records, kReserveLimit)));
    const IoStatus read = ReadEveryRecord(screen, users, layout, line, progress_max, kept, result);
    if (IoStatus shown = ShowRecordsRead(screen, result.RecordsRead); shown.Failed()) return shown;
    return read;
  } catch (const std::bad_alloc&) {
    // A user file too large for the memory the run may have ends like any
    // other failure, and keeps the last good bulletin.
    return Check(errors::NoMemory(), IoSite::UsersKept, users.Path());
  }
}

}  // namespace quendril
