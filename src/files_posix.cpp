#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"
#include "posix_calls.h"
#include "process.h"

namespace quendril {
namespace {

// A few dozen reads for a user file of tens of megabytes.
constexpr size_t kReadAhead = size_t{512} << 10;
// The bulletin goes out in a few writes, like any buffered text file.
constexpr size_t kWriteBuffer = 1024;

// The temporary bulletin of this run, kept in static storage so that a signal
// handler can remove it without allocating.
char pending_path[4096];
volatile sig_atomic_t pending_set = 0;

void SetPending(const std::string& path) {
  pending_set = 0;
  if (path.size() >= sizeof pending_path) return;
  std::memcpy(pending_path, path.c_str(), path.size() + 1);
  pending_set = 1;
}

void ClearPending() { pending_set = 0; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename reaches the disk only when the directory is synced too. A file
// system that cannot sync a directory still has the new bulletin in place, so
// a failure here is not worth failing the run for.
void SyncDirectory(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Beside the bulletin, so that the rename stays within one file system; the
// process number keeps two runs from taking the same name.
std::string TemporaryName(const std::string& path, int attempt) {
  std::string name = path;
  name += '.';
  name += std::to_string(::getpid());
  if (attempt > 0) {
    name += '.';
    name += std::to_string(attempt);
  }
  name += ".tmp";
  return name;
}

}  // namespace

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RecordFile::Open(const std::string& path) {
  const int fd = sys::Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  if (sys::Fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  fd_ = fd;
  position_ = 0;
  // Every byte is read into before it is looked at, so it need not be zeroed.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
  begin_ = end_ = 0;
  return 0;
}

int RecordFile::Measure(int64_t* size) {
  struct stat info;
  if (sys::Fstat(fd_, &info) != 0) return errno;
  *size = info.st_size;
  return 0;
}

int RecordFile::HasMore(bool* more) {
  if (end_ > begin_) {
    *more = true;
    return 0;
  }
  int64_t size = 0;
  if (const int code = Measure(&size)) return code;
  *more = position_ < size;
  return 0;
}

int RecordFile::Refill() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t got = sys::Read(fd_, buffer_.get() + end_, kReadAhead - end_);
    if (got >= 0) {
      if (got == 0) return kShortRead;
      end_ += static_cast<size_t>(got);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int RecordFile::ReadRecord(const uint8_t** record, size_t size) {
  while (end_ - begin_ < size) {
    if (const int code = Refill()) return code;
  }
  // Handed out where it lies: a copy would cost as much again as the read.
  *record = buffer_.get() + begin_;
  begin_ += size;
  position_ += static_cast<int64_t>(size);
  return 0;
}

int RecordFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  buffer_.reset();
  return sys::Close(fd) == 0 ? 0 : errno;
}

BulletinFile::~BulletinFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ClearPending();
  }
}

int BulletinFile::Create(const std::string& path) {
  // An existing bulletin that this user may not write stays as it is: a sysop
  // who made it read-only wants it kept.
  mode_t mode = 0666;
  bool replacing = false;
  const int existing = sys::Open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (existing >= 0) {
    struct stat info;
    const bool measured = sys::Fstat(existing, &info) == 0;
    const int code = errno;
    ::close(existing);
    if (!measured) return code;
    mode = info.st_mode & 07777;
    replacing = true;
  } else if (errno != ENOENT) {
    return errno;
  }

  for (int attempt = 0;; ++attempt) {
    const std::string name = TemporaryName(path, attempt);
    const int fd =
        sys::Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return errno;
    }
    fd_ = fd;
    temporary_ = name;
    break;
  }
  SetPending(temporary_);
  path_ = path;
  if (replacing && sys::Fchmod(fd_, mode) != 0) return errno;
  return 0;
}

int BulletinFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const size_t room = kWriteBuffer - pending_.size();
    const size_t part = size < room ? size : room;
    pending_.append(data, part);
    data += part;
    size -= part;
    if (pending_.size() == kWriteBuffer) {
      if (const int code = Flush()) return code;
    }
  }
  return 0;
}

int BulletinFile::Flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t put = sys::Write(fd_, pending_.data() + done, pending_.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (static_cast<size_t>(put) < pending_.size() - done) return kShortWrite;
    done += static_cast<size_t>(put);
  }
  pending_.clear();
  return 0;
}

int BulletinFile::Sync() { return sys::Fsync(fd_) == 0 ? 0 : errno; }

int BulletinFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  return sys::Close(fd) == 0 ? 0 : errno;
}

int BulletinFile::Publish() {
  if (sys::Rename(temporary_.c_str(), path_.c_str()) != 0) return errno;
  temporary_.clear();
  ClearPending();
  SyncDirectory(path_);
  return 0;
}

void DiscardPendingBulletin() {
  if (pending_set) {
    ::unlink(pending_path);
    pending_set = 0;
  }
}

}  // namespace quendril
