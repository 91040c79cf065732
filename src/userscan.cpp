#include "userscan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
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
    return StatusOf(screen_.Flush(), IoSite::ProgressDrawn);
  }

  // The next record at which the bar changes.
  int32_t Next() const { return next_; }

  IoStatus Finish() { return StatusOf(screen_.Flush(), IoSite::ProgressDrawn); }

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

// The names and counts of the users who may yet stand in the ten places,
// kept by a scan that must show what it read, as none of its records may be
// read again: every kept user whose total reaches the tenth highest so far.
// Those below it can never reach the places, whatever order the sort gives
// equal totals, since the ten places hold the ten highest totals.
class ShownUsers {
 public:
  // Whether a user of this total would stand among the highest so far.
  bool MayReach(int64_t total) const {
    return total > 0 && (highest_count_ < highest_.size() || total >= highest_.front());
  }

  // Counts a kept user's total among the highest; true when the user may
  // stand in the ten places and is to be kept.
  bool Counts(int64_t total) {
    if (!MayReach(total)) return false;
    if (highest_count_ < highest_.size()) {
      highest_[highest_count_++] = total;
      std::push_heap(highest_.begin(), highest_.begin() + static_cast<long>(highest_count_),
                     std::greater<>());
    } else if (total > highest_.front()) {
      std::pop_heap(highest_.begin(), highest_.end(), std::greater<>());
      highest_.back() = total;
      std::push_heap(highest_.begin(), highest_.end(), std::greater<>());
    }
    return true;
  }

  void Add(uint32_t record, const StandingEntry& entry) {
    // Those the tenth place has risen above since are let go now and then,
    // so that a board whose totals rise through the file keeps few.
    if (users_.size() >= 2 * after_last_pruning_ + 64) {
      std::erase_if(users_, [this](const auto& user) { return user.second.Total < Reaching(); });
      after_last_pruning_ = users_.size();
    }
    users_.emplace_back(record, entry);
  }

  // The kept user of this record; records come in file order.
  const StandingEntry* Find(uint32_t record) const {
    const auto at =
        std::lower_bound(users_.begin(), users_.end(), record,
                         [](const auto& user, uint32_t number) { return user.first < number; });
    return at == users_.end() || at->first != record ? nullptr : &at->second;
  }

 private:
  int64_t Reaching() const {
    return highest_count_ < highest_.size() ? 1 : std::max<int64_t>(highest_.front(), 1);
  }

  std::array<int64_t, kTopSlots> highest_{};  // a heap, least first
  size_t highest_count_ = 0;
  std::vector<std::pair<uint32_t, StandingEntry>> users_;
  size_t after_last_pruning_ = 0;
};

// Keeps the users among count records, as KeepUsers does, and the names and
// counts of those who may be shown. Each of those is read again until two
// reads agree, so that none is shown as a write half done left it.
IoStatus KeepShownUsers(RecordFile& users, const uint8_t* records, size_t count, uint32_t number,
                        const RecordLayout& layout, KeptUsers& kept, ShownUsers& shown) {
  const RecordFields fields(layout);
  for (size_t k = 0; k < count; ++k, records += fields.Size, ++number) {
    if (fields.Excluded(records)) continue;
    std::optional<StandingEntry> entry = StandingOf(records, layout);
    bool steady = true;
    if (shown.MayReach(entry->Total)) {
      const int code = users.ReadAgain(
          {&number, 1}, fields.Size,
          [&](uint32_t, const uint8_t* bytes) { entry = StandingOf(bytes, layout); }, &steady);
      if (code) return StatusOf(code, IoSite::UserRecordRead, users.Path());
    }
    if (!entry) continue;
    if (!kept.Keep(entry->Total, number)) {
      return StatusOf(errors::TooLarge(), IoSite::UsersNumbered, users.Path());
    }
    if (shown.Counts(entry->Total)) shown.Add(number, *entry);
  }
  return {};
}

// Reads the records from the one after the last read to the end into the
// table. A scan draws its bar when it has one, and keeps the users it may
// show when it has a place for them.
IoStatus ReadEveryRecord(Bar* bar, RecordFile& users, const RecordLayout& layout, KeptUsers& kept,
                         ShownUsers* shown, ScanResult& result) {
  const RecordFields fields(layout);
  const auto finish = [bar] { return bar ? bar->Finish() : IoStatus{}; };
  for (;;) {
    bool more = false;
    if (const int code = users.HasMore(layout.UserSize, &more)) {
      return StatusOf(code, IoSite::UsersEndTested, users.Path());
    }
    if (!more) return finish();
    // The records come a buffer at a time, so that a scan of a large board
    // costs little more than reading it.
    const uint8_t* records = nullptr;
    size_t count = 0;
    if (const int code = users.ReadRecords(&records, layout.UserSize, &count)) {
      // What was drawn reaches the terminal before the runtime-error line.
      if (IoStatus shown_bar = finish(); shown_bar.Failed()) return shown_bar;
      return StatusOf(code, IoSite::UserRecordRead, users.Path());
    }
    // The bar is moved on before the records that it counts are judged, a
    // run of records at a time: it changes only every so many.
    int32_t read = result.RecordsRead;
    while (count > 0) {
      if (bar) {
        if (IoStatus drawn = bar->Record(read); drawn.Failed()) return drawn;
      }
      const int64_t next = bar ? int64_t{bar->Next()} : INT64_MAX;
      const auto run =
          static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), next - read));
      size_t from = 0;
      if (read == 0 && layout.FirstRecordIsTemplate) from = 1;
      const size_t judged = run - from;
      const auto number = static_cast<uint32_t>(read) + static_cast<uint32_t>(from);
      const uint8_t* first = records + from * fields.Size;
      if (shown) {
        const IoStatus kept_shown =
            KeepShownUsers(users, first, judged, number, layout, kept, *shown);
        if (kept_shown.Failed()) return kept_shown;
      } else if (const size_t done = KeepUsers(first, judged, number, fields, kept);
                 done < judged) {
        result.RecordsRead = static_cast<int32_t>(number + done) + 1;
        return StatusOf(errors::TooLarge(), IoSite::UsersNumbered, users.Path());
      }
      records += run * fields.Size;
      count -= run;
      read += static_cast<int32_t>(run);
    }
    result.RecordsRead = read;
  }
}

// Another scan of the whole file, from its state now, with nothing drawn.
IoStatus ScanAgain(RecordFile& users, const RecordLayout& layout, KeptUsers& kept,
                   ShownUsers* shown) {
  users.Rewind();
  int64_t size = 0;
  if (const int code = users.Measure(&size))
    return StatusOf(code, IoSite::UsersMeasured, users.Path());
  if (const int code = users.RememberState())
    return StatusOf(code, IoSite::UsersMeasured, users.Path());
  kept = KeptUsers{};
  ScanResult result;
  return ReadEveryRecord(nullptr, users, layout, kept, shown, result);
}

// How many scans the run makes of a file that a write reaches while they
// read it, before the one that keeps what it shows.
constexpr int kScans = 3;

using ReadStandings = std::vector<std::pair<uint32_t, std::optional<StandingEntry>>>;

// The winners as the scan placed them, from their records read again, when
// every one is still the standing that the ranking placed: kept, and of the
// same total. Nothing when one is not.
std::optional<TopTen> RowsOf(const std::vector<StandingKey>& winners, const ReadStandings& read) {
  TopTen top;
  for (const StandingKey key : winners) {
    const auto at = std::find_if(read.begin(), read.end(),
                                 [&](const auto& taken) { return taken.first == key.Index(); });
    if (at == read.end() || !at->second || at->second->Total != key.Total()) return std::nullopt;
    top.Slots[static_cast<size_t>(top.TopCount++)] = *at->second;
  }
  return top;
}

// The rows of this scan's winners, read again; nothing when the file has
// changed since the scan measured it, or a winner's record will not settle.
IoStatus ReadRows(RecordFile& users, const RecordLayout& layout, KeptUsers& kept,
                  std::optional<TopTen>* rows) {
  const std::optional<std::vector<StandingKey>> ranked = TopKeys(kept);
  // Only a fault of this program leaves the ten unnamed, and no bulletin is
  // better than a wrong one.
  if (!ranked) return StatusOf(errors::Invalid(), IoSite::UsersKept, users.Path());
  const std::vector<StandingKey>& winners = *ranked;
  std::vector<uint32_t> records;
  for (const StandingKey key : winners) records.push_back(key.Index());
  std::sort(records.begin(), records.end());
  ReadStandings read;
  bool steady = false;
  const int code = users.ReadAgain(
      records, layout.UserSize,
      [&](uint32_t record, const uint8_t* bytes) {
        read.emplace_back(record, StandingOf(bytes, layout));
      },
      &steady);
  if (code != 0) return StatusOf(code, IoSite::UserRecordRead, users.Path());
  // Read after the winners, so that a write before or while they were read
  // again shows.
  bool same = false;
  if (const int changed = users.Unchanged(&same))
    return StatusOf(changed, IoSite::UsersMeasured, users.Path());
  *rows = steady && same ? RowsOf(winners, read) : std::nullopt;
  return {};
}

// The winners of a scan that kept what it may show, as it read them.
IoStatus ShownRows(RecordFile& users, KeptUsers& kept, const ShownUsers& shown, TopTen& top) {
  top = TopTen{};
  const std::optional<std::vector<StandingKey>> ranked = TopKeys(kept);
  if (!ranked) return StatusOf(errors::Invalid(), IoSite::UsersKept, users.Path());
  for (const StandingKey key : *ranked) {
    const StandingEntry* entry = shown.Find(key.Index());
    // Every winner reached the tenth place as it was read; one that did not
    // would be a fault of this program, and no bulletin is better than a
    // wrong one.
    if (entry == nullptr) return StatusOf(errors::Invalid(), IoSite::UsersKept, users.Path());
    top.Slots[static_cast<size_t>(top.TopCount++)] = *entry;
  }
  return {};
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
    return StatusOf(code, IoSite::UsersMeasured, users.Path());
  // Before the first read, so that any write the scan meets shows after it.
  if (const int code = users.RememberState())
    return StatusOf(code, IoSite::UsersMeasured, users.Path());
  const int64_t records = size / static_cast<int64_t>(layout.UserSize);
  const auto progress_max = static_cast<int32_t>(records - 1);
  screen.SetTextColour(kBarColour);
  // Sent now, so that the terminal agrees with the model even when no block
  // is ever drawn.
  if (const int code = screen.Flush()) return StatusOf(code, IoSite::ProgressDrawn);
  try {
    // Room for every user at once spares the table's copies as it grows. The
    // room is only reserved: memory is taken as kept users fill it.
    kept.Reserve(static_cast<size_t>(std::clamp<int64_t>(records, 0, StandingKey::kMaxIndex)));
    Bar bar(screen, line, progress_max);
    const IoStatus read = ReadEveryRecord(&bar, users, layout, kept, nullptr, result);
    if (IoStatus shown = ShowRecordsRead(screen, result.RecordsRead); shown.Failed()) return shown;
    return read;
  } catch (const std::bad_alloc&) {
    // A user file too large for the memory the run may have ends like any
    // other failure, and keeps the last good bulletin.
    return StatusOf(errors::NoMemory(), IoSite::UsersKept, users.Path());
  }
}

IoStatus RankUsers(RecordFile& users, const RecordLayout& layout, KeptUsers& kept, TopTen& top) {
  try {
    for (int scan = 1;; ++scan) {
      std::optional<TopTen> rows;
      if (IoStatus read = ReadRows(users, layout, kept, &rows); read.Failed()) return read;
      if (rows) {
        top = *rows;
        return {};
      }
      if (scan == kScans) break;
      if (IoStatus again = ScanAgain(users, layout, kept, nullptr); again.Failed()) return again;
    }
    // The BBS writes the file faster than it is scanned: one more scan keeps
    // the names and counts it may show, and shows them as it read them.
    ShownUsers shown;
    if (IoStatus again = ScanAgain(users, layout, kept, &shown); again.Failed()) return again;
    return ShownRows(users, kept, shown, top);
  } catch (const std::bad_alloc&) {
    return StatusOf(errors::NoMemory(), IoSite::UsersKept, users.Path());
  }
}

}  // namespace quendril
