#include "recordfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quendril {
namespace {

// Reads of a mebibyte on a large file: fewer calls cost less than a block
// that stays in the processor's cache from the read to the scan would save.
// A smaller file is read in blocks of about a sixteenth of it, and at least
// 64 KiB: fresh memory costs the system more to hand over, page by page,
// than the few calls saved, and on a board of a few hundred users a
// mebibyte of it cost as much as the whole scan.
constexpr size_t kMostBlock = size_t{1} << 20;
constexpr size_t kLeastBlock = size_t{64} << 10;
// Room before the block for the part of a record that the last read ended
// in, so that every read goes to the same aligned place and asks for a whole
// block (no record is this long).
constexpr size_t kCarry = size_t{64} << 10;
// Where the blocks are read to starts on a page: the system copies into an
// aligned place markedly faster, and the copy is most of what a scan costs.
constexpr size_t kPage = 4096;
// What Refill says when the file now ends before the end measured.
constexpr int kEndedEarlier = -1;
// How often a record is read again for two reads that agree: the BBS writes
// a record at a time, so a second read after a torn one finds it whole.
constexpr int kReadings = 8;

// A file smaller than the least block, such as RENEGADE.DAT, is read in
// one block of its own size, taken from the heap the program already has.
size_t BlockFor(int64_t size) {
  if (size >= static_cast<int64_t>(kMostBlock) * 16) return kMostBlock;
  const auto bytes = static_cast<size_t>(std::max<int64_t>(size, 0));
  if (bytes < kLeastBlock) return (bytes / kPage + 1) * kPage;
  // A sixteenth, rounded up to whole least blocks: never less than one.
  return (bytes / 16 + kLeastBlock - 1) / kLeastBlock * kLeastBlock;
}

bool SameState(const FileInfo& a, const FileInfo& b) {
  return a.Size == b.Size && a.Modified == b.Modified && a.Changed == b.Changed;
}

}  // namespace

RecordFile::~RecordFile() {
  if (file_.IsOpen()) System().CloseFile(&file_);
}

int RecordFile::Open(const std::string& path) {
  path_ = path;
  if (const int code = OpenPlainFile(path, &file_)) return code;
  return StartReading();
}

int RecordFile::Open(const Place& place, const std::string& shown) {
  path_ = shown;
  if (const int code = OpenPlainFileAt(place, &file_)) return code;
  return StartReading();
}

int RecordFile::StartReading() {
  position_ = read_ = 0;
  extent_ = -1;
  buffer_.reset();
  base_ = nullptr;
  begin_ = end_ = prepared_ = kCarry;
  return 0;
}

// The buffer is made at the first read, when the size to be read is known.
int RecordFile::MakeRoom() {
  int64_t size = extent_;
  if (size < 0) {
    if (const int code = System().SizeOf(file_, &size)) return code;
  }
  block_ = BlockFor(size);
  read_ahead_ = kCarry + block_;
  // Every byte is read into before it is looked at, so it need not be zeroed.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(read_ahead_ + kPage);
  base_ = buffer_.get() + (kPage - reinterpret_cast<uintptr_t>(buffer_.get()) % kPage) % kPage;
  return 0;
}

int RecordFile::Identify(FileInfo* info) { return System().InfoOfOpen(file_, info); }

int RecordFile::Measure(int64_t* size) {
  if (const int code = System().SizeOf(file_, size)) return code;
  extent_ = *size;
  return 0;
}

int RecordFile::RememberState() { return System().InfoOfOpen(file_, &remembered_); }

int RecordFile::Unchanged(bool* same) {
  FileInfo now;
  if (const int code = System().InfoOfOpen(file_, &now)) return code;
  *same = SameState(now, remembered_);
  return 0;
}

void RecordFile::Rewind() {
  position_ = read_ = 0;
  extent_ = -1;
  begin_ = end_ = kCarry;
  by_offset_ = true;
}

int RecordFile::HasMore(size_t record_size, bool* more) {
  const auto record = static_cast<int64_t>(record_size);
  if (extent_ < 0) {
    int64_t size = 0;
    if (const int code = System().SizeOf(file_, &size)) return code;
    *more = position_ < size;
    return 0;
  }
  if (position_ + record <= extent_ || position_ >= extent_) {
    *more = position_ < extent_;
    return 0;
  }
  int64_t size = 0;
  if (const int code = System().SizeOf(file_, &size)) return code;
  *more = size <= extent_;
  return 0;
}

int RecordFile::Refill(size_t record_size) {
  if (!buffer_) {
    if (const int code = MakeRoom()) return code;
  }
  const size_t carried = end_ - begin_;
  if (carried > 0 && end_ + block_ > read_ahead_) {
    std::memmove(base_ + kCarry - carried, base_ + begin_, carried);
    begin_ = kCarry - carried;
    end_ = kCarry;
  } else if (carried == 0) {
    begin_ = end_ = kCarry;
  }
  size_t room = read_ahead_ - end_;
  if (extent_ >= 0) {
    const int64_t left = extent_ - read_;
    if (left <= 0) return kShortRead;
    if (static_cast<uint64_t>(left) < room) room = static_cast<size_t>(left);
  }
  // The first read into fresh room would stop at each of its pages; it is
  // made ready in one call, only as far as the file reaches, so that a small
  // file takes no more memory than the read would have. A few pages, as
  // RENEGADE.DAT takes, cost less to stop at than the call.
  constexpr size_t kFewPages = 4 * kPage;
  if (extent_ >= 0 && end_ + room > prepared_ + kFewPages) {
    const size_t from = std::max(end_, prepared_);
    System().PrepareForWriting(base_ + from, end_ + room - from);
    prepared_ = end_ + room;
  }
  size_t got = 0;
  const int code = by_offset_ ? System().ReadAt(file_, read_, base_ + end_, room, &got)
                              : System().ReadSome(file_, base_ + end_, room, &got);
  if (code) return code;
  if (got == 0) return EndedAt(record_size);
  end_ += got;
  read_ += static_cast<int64_t>(got);
  return 0;
}

// The file ends before the end measured when the scan began: the BBS packed
// it while the scan ran. Shorter by whole records, the scan ends where it
// has got to, even where the file now ends behind that, and the part of a
// record read last is left; so does a file that has grown again since the
// read, which only a later write can have done. Only a file that now ends
// inside a record before the end measured is cut short.
int RecordFile::EndedAt(size_t record_size) {
  int64_t size = 0;
  if (extent_ < 0 || System().SizeOf(file_, &size) != 0 ||
      (size < extent_ && size % static_cast<int64_t>(record_size) != 0)) {
    return kShortRead;
  }
  begin_ = end_;
  extent_ = position_;
  return kEndedEarlier;
}

int RecordFile::ReadRecord(const uint8_t** record, size_t size) {
  size_t count = 0;
  if (const int code = HandOut(record, size, 1, &count)) return code;
  return count == 0 ? kShortRead : 0;
}

int RecordFile::ReadRecords(const uint8_t** records, size_t size, size_t* count) {
  return HandOut(records, size, SIZE_MAX, count);
}

int RecordFile::HandOut(const uint8_t** records, size_t size, size_t most, size_t* count) {
  while (end_ - begin_ < size) {
    const int code = Refill(size);
    if (code == kEndedEarlier) {
      *count = 0;
      return 0;
    }
    if (code) return code;
  }
  // The buffer never holds more than the scan's extent, as Refill reads no
  // further; so every whole record in it may be handed out.
  *count = std::min(most, (end_ - begin_) / size);
  // Handed out where they lie: a copy would cost as much again as the read.
  *records = base_ + begin_;
  begin_ += *count * size;
  position_ += static_cast<int64_t>(*count * size);
  return 0;
}

int RecordFile::ReadOnce(uint32_t number, size_t size, uint8_t* record, bool* whole) {
  size_t filled = 0;
  while (filled < size) {
    size_t got = 0;
    const int64_t at =
        static_cast<int64_t>(number) * static_cast<int64_t>(size) + static_cast<int64_t>(filled);
    if (const int code = System().ReadAt(file_, at, record + filled, size - filled, &got)) {
      return code;
    }
    if (got == 0) break;
    filled += got;
  }
  *whole = filled == size;
  return 0;
}

int RecordFile::ReadAgain(std::span<const uint32_t> records, size_t size,
                          const std::function<void(uint32_t, const uint8_t*)>& take, bool* steady) {
  // Each one where it lies, on the file still open from the scan; one the
  // file no longer holds whole is passed over, as a user the BBS removed.
  reading_.resize(size);
  next_reading_.resize(size);
  *steady = true;
  for (const uint32_t number : records) {
    bool whole = false, agreed = false;
    if (const int code = ReadOnce(number, size, reading_.data(), &whole)) return code;
    for (int reading = 1; whole && !agreed && reading < kReadings; ++reading) {
      if (const int code = ReadOnce(number, size, next_reading_.data(), &whole)) return code;
      agreed = whole && reading_ == next_reading_;
      reading_.swap(next_reading_);
    }
    if (whole && !agreed) *steady = false;
    if (agreed) take(number, reading_.data());
  }
  return 0;
}

int RecordFile::Close() {
  buffer_.reset();
  base_ = nullptr;
  return System().CloseFile(&file_);
}

}  // namespace quendril
