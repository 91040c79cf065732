// The file system as the run needs it: the two BBS files read record by record
// and never written, and the bulletin written beside the old one and put in its
// place only when complete. Every operation returns 0 or an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quendril {

// A BBS file read in fixed-size records. It is opened for reading and writing,
// as the BBS itself opens it, so a file the BBS could not update is refused
// here too; nothing is ever written to it and it is never locked.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing plain file. A directory, FIFO or device is refused, as a
  // read from it could wait forever or give no sensible size.
  int Open(const std::string& path);
  // The file's size in bytes as it is now.
  int Measure(int64_t* size);
  // Whether the read position lies before the end of the file. The file is
  // measured afresh only when the read-ahead buffer is empty, so records that
  // the BBS appends during a scan are still read.
  int HasMore(bool* more);
  // Reads the next record; kShortRead when the file ends inside it. The
  // record stays valid until the next read.
  int ReadRecord(const uint8_t** record, size_t size);
  int Close();

 private:
  int Refill();

  int fd_ = -1;
  int64_t position_ = 0;  // bytes handed out so far
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
};

// The bulletin, written to a temporary file beside it that replaces it only
// when complete, so the BBS shows either the last good bulletin or the new one.
class BulletinFile {
 public:
  BulletinFile() = default;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;
  ~BulletinFile();

  // Refuses a bulletin that exists but may not be written, before anything is
  // created; then creates the temporary file with the mode of the bulletin it
  // will replace.
  int Create(const std::string& path);
  // Buffered: the text reaches the file whenever the buffer fills, and at Flush.
  int Write(const char* data, size_t size);
  int Flush();
  int Sync();
  int Close();
  // Puts the finished file in the bulletin's place.
  int Publish();

 private:
  int fd_ = -1;
  std::string path_;
  std::string temporary_;
  std::string pending_;
};

// Removes the temporary bulletin of an unfinished run, if there is one. Safe to
// call from a signal handler.
void DiscardPendingBulletin();

}  // namespace quendril
