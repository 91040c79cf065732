#include "userscan.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "console.h"
#include "progress.h"
#include "ranking.h"

namespace quendril {
namespace {

constexpr uint8_t kExclusionBits = 0x03;
constexpr int kBarColour = 9;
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

  // The next record at which the bar changes.
  int32_t Next() const { return next_; }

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

// The counts as every generation stores them: 16 bits unsigned, or 32 bits
// signed. Decoding them with the width known beforehand is most of what the
// scan costs beyond reading.
struct Unsigned16 {
  static int64_t At(const uint8_t* at) { return at[0] | (at[1] << 8); }
};
struct Signed32 {
  static int64_t At(const uint8_t* at) {
    return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t{at[3]} << 24));
  }
};

// Keeps the users among count records from the given record number on. The
// counts decide the ranking, and nothing else of a record is looked at.
// Returns how many records it got through: all of them, or up to the first
// kept user whose number a key cannot hold.
template <typename Count>
size_t KeepUsers(const uint8_t* records, size_t count, uint32_t number, const RecordFields& fields,
                 KeptUsers& kept) {
  const size_t size = fields.Size, status = fields.Status, posts = fields.Posts.Offset,
               calls = fields.Calls.Offset, uploads = fields.Uploads.Offset;
  // What the scan waits for is the record's bytes in memory, so those of a
  // few records on are asked for early. Asking for bytes beyond the buffer
  // is harmless: nothing is read from them.
  const uintptr_t ahead = 8 * size;
  return kept.KeepRecords(
      records, size, count, number,
      [=](const uint8_t* record) {
#if defined(__GNUC__)
        const uintptr_t at = reinterpret_cast<uintptr_t>(record) + ahead;
        __builtin_prefetch(reinterpret_cast<const void*>(at + status));
        __builtin_prefetch(reinterpret_cast<const void*>(at + uploads));
#endif
        return Count::At(record + posts) + Count::At(record + calls) + Count::At(record + uploads);
      },
      [=](const uint8_t* record) { return (record[status] & kExclusionBits) != 0; });
}

size_t KeepUsers(const uint8_t* records, size_t count, uint32_t number, const RecordFields& fields,
                 KeptUsers& kept) {
  const auto same = [&fields](const CountField& field) {
    return field.Width == fields.Posts.Width && field.Signed == fields.Posts.Signed;
  };
  if (same(fields.Calls) && same(fields.Uploads)) {
    if (fields.Posts.Width == 2 && !fields.Posts.Signed)
      return KeepUsers<Unsigned16>(records, count, number, fields, kept);
    if (fields.Posts.Width == 4 && fields.Posts.Signed)
      return KeepUsers<Signed32>(records, count, number, fields, kept);
  }
  for (size_t k = 0; k < count; ++k, records += fields.Size, ++number) {
    if (fields.Excluded(records)) continue;
    if (!kept.Keep(fields.Total(records), number)) return k;
  }
  return count;
}

IoStatus ReadEveryRecord(Screen& screen, RecordFile& users, const RecordLayout& layout,
                         const ProgressLine& line, int32_t progress_max, KeptUsers& kept,
                         ScanResult& result) {
  Bar bar(screen, line, progress_max);
  const RecordFields fields(layout);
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
    // The bar is moved on before the records that it counts are judged, a
    // run of records at a time: it changes only every so many.
    int32_t read = result.RecordsRead;
    while (count > 0) {
      if (IoStatus drawn = bar.Record(read); drawn.Failed()) return drawn;
      const auto run = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(count), int64_t{bar.Next()} - read));
      size_t from = 0;
      if (read == 0 && layout.FirstRecordIsTemplate) from = 1;
      const size_t judged = run - from;
      const auto number = static_cast<uint32_t>(read) + static_cast<uint32_t>(from);
      if (const size_t done = KeepUsers(records + from * fields.Size, judged, number, fields, kept);
          done < judged) {
        result.RecordsRead = static_cast<int32_t>(number + done) + 1;
        return Check(errors::NoMemory(), IoSite::UsersKept, users.Path());
      }
      records += run * fields.Size;
      count -= run;
      read += static_cast<int32_t>(run);
    }
    result.RecordsRead = read;
  }
}

// How often the ranking is done again when winners' records have changed
// since the scan, before the run gives up.
constexpr int kRankingRounds = 8;

// The kept users in file order again, with the winners read again that no
// longer agree with their keys: a new total, or left out when now excluded
// or gone.
void TakeChanges(KeptUsers& kept,
                 const std::vector<std::pair<uint32_t, std::optional<StandingEntry>>>& changed) {
  const std::span<StandingKey> keys = kept.Keys();
  std::sort(keys.begin(), keys.end(),
            [](StandingKey a, StandingKey b) { return a.Index() < b.Index(); });
  size_t kept_count = keys.size();
  for (const auto& [record, standing] : changed) {
    const auto end = keys.begin() + static_cast<long>(kept_count);
    const auto at =
        std::lower_bound(keys.begin(), end, record,
                         [](StandingKey key, uint32_t number) { return key.Index() < number; });
    if (at == end || at->Index() != record) continue;
    if (standing) {
      *at = StandingKey(standing->Total, record);
    } else {
      kept.Forget(static_cast<size_t>(at - keys.begin()));
      --kept_count;
    }
  }
  kept.Recount();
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
    kept.Reserve(static_cast<size_t>(std::clamp<int64_t>(records, 0, StandingKey::kMaxIndex)));
    const IoStatus read = ReadEveryRecord(screen, users, layout, line, progress_max, kept, result);
    if (IoStatus shown = ShowRecordsRead(screen, result.RecordsRead); shown.Failed()) return shown;
    return read;
  } catch (const std::bad_alloc&) {
    // A user file too large for the memory the run may have ends like any
    // other failure, and keeps the last good bulletin.
    return Check(errors::NoMemory(), IoSite::UsersKept, users.Path());
  }
}

IoStatus RankUsers(RecordFile& users, const RecordLayout& layout, KeptUsers& kept, TopTen& top) {
  try {
    for (int round = 0; round < kRankingRounds; ++round) {
      const std::vector<StandingKey> winners = TopKeys(kept);
      std::vector<uint32_t> records;
      for (const StandingKey key : winners) records.push_back(key.Index());
      std::sort(records.begin(), records.end());
      // The winners' standings, in the order of their records; a record read
      // again counts only if it is still the standing that the ranking
      // placed: kept, and of the same total.
      std::vector<std::pair<uint32_t, std::optional<StandingEntry>>> read;
      const int code =
          users.ReadAgain(records, layout.UserSize, [&](uint32_t record, const uint8_t* bytes) {
            read.emplace_back(record, StandingOf(bytes, layout));
          });
      if (code != 0) return Check(code, IoSite::UserRecordRead, users.Path());
      std::vector<std::pair<uint32_t, std::optional<StandingEntry>>> changed;
      top = TopTen{};
      for (const StandingKey key : winners) {
        const auto at = std::find_if(read.begin(), read.end(),
                                     [&](const auto& taken) { return taken.first == key.Index(); });
        if (at == read.end()) {
          changed.emplace_back(key.Index(), std::nullopt);
        } else if (!at->second || at->second->Total != key.Total()) {
          changed.push_back(*at);
        } else {
          top.Slots[static_cast<size_t>(top.TopCount++)] = *at->second;
        }
      }
      if (changed.empty()) return {};
      TakeChanges(kept, changed);
    }
    // The BBS changed the winners' records as fast as they were read.
    top = TopTen{};
    return Check(errors::Invalid(), IoSite::UserRecordRead, users.Path());
  } catch (const std::bad_alloc&) {
    return Check(errors::NoMemory(), IoSite::UsersKept, users.Path());
  }
}

}  // namespace quendril
