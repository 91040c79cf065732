// A BBS file read in fixed-size records, in large blocks, and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files.h"

namespace quendril {

// It is opened for reading only: the run needs nothing else, so nothing it
// does can change the BBS's files, and a read-only file serves as well. It is
// never locked, so the BBS goes on using it.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing plain file.
  int Open(const std::string& path);
  // A name in a held directory, where a link is refused; shown is its path
  // as the log names it.
  int Open(const Place& place, const std::string& shown);
  // Which file it is, to tell it from another path to the same file.
  int Identify(FileInfo* info);
  // The file's size in bytes as it is now. It also fixes how far a scan
  // reads: the whole records the file holds at this moment, and no record the
  // BBS adds while the scan runs.
  int Measure(int64_t* size);
  // Remembers the file's state as it is now: its size and the times of its
  // last change.
  int RememberState();
  // Whether the file is still in the state remembered: no write has reached
  // it since, so everything read in between is of one version.
  int Unchanged(bool* same);
  // Back to the first record for another scan; Measure() comes next.
  void Rewind();
  // Whether another record of this size is to be read. A partial record at
  // the measured end counts only when the file still ends in it: one that
  // the BBS was adding when the scan began has grown since, and is left out.
  int HasMore(size_t record_size, bool* more);
  // Reads the next record; kShortRead when the file ends inside it. The
  // record stays valid until the next read.
  int ReadRecord(const uint8_t** record, size_t size);
  // Reads at least one record and hands out, one after another, all the
  // whole records the read-ahead buffer then holds: *count of them from
  // *records on, valid until the next read; none when the file, packed while
  // the scan ran, now ends at a record's end before the end measured.
  // kShortRead as ReadRecord.
  int ReadRecords(const uint8_t** records, size_t size, size_t* count);
  // Reads these records again, each where it lies, and gives each to take()
  // in turn. Records that the file no longer holds whole are left out. Each
  // is read until two reads in a row agree, so that no record is taken as a
  // write half done left it; *steady is false when one never settled.
  int ReadAgain(std::span<const uint32_t> records, size_t size,
                const std::function<void(uint32_t, const uint8_t*)>& take, bool* steady);
  int Close();
  const std::string& Path() const { return path_; }

 private:
  // Made ready to read from the start of the file just opened.
  int StartReading();
  int MakeRoom();
  int Refill(size_t record_size);
  int EndedAt(size_t record_size);
  // One record where it lies: *whole is false when the file ends before.
  int ReadOnce(uint32_t number, size_t size, uint8_t* record, bool* whole);
  // At least one record of this size, at most `most`, as the buffer holds.
  int HandOut(const uint8_t** records, size_t size, size_t most, size_t* count);

  FileHandle file_;
  std::string path_;
  int64_t position_ = 0;  // bytes handed out so far
  int64_t read_ = 0;      // bytes read from the file so far
  int64_t extent_ = -1;   // where reading stops; -1 for the file's end
  FileInfo remembered_;   // the file as RememberState() found it
  // A scan after the first reads by offset: the file's own position is
  // where the first one left it.
  bool by_offset_ = false;
  size_t block_ = 0;       // how much one read asks for
  size_t read_ahead_ = 0;  // the buffer's room: the carry and one block
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t* base_ = nullptr;  // the first page of buffer_
  // Room for a record read again and its next reading, kept for the next
  // record: a scan may read many again.
  std::vector<uint8_t> reading_, next_reading_;
  size_t begin_ = 0;  // unread bytes are base_[begin_, end_)
  size_t end_ = 0;
  size_t prepared_ = 0;  // base_[kCarry, prepared_) has been read into
};

}  // namespace quendril
