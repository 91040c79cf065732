#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "native.h"
#include "process.h"

namespace quendril {
namespace {

int Fd(FileHandle file) { return static_cast<int>(file.Native); }

FileInfo InfoFrom(const struct stat& st) {
  FileInfo info;
  info.Exists = true;
  info.IsLink = S_ISLNK(st.st_mode);
  info.IsRegular = S_ISREG(st.st_mode);
  info.IsDirectory = S_ISDIR(st.st_mode);
  info.Mode = st.st_mode & 07777;
  info.Owner = st.st_uid;
  info.Group = st.st_gid;
  info.Device = st.st_dev;
  info.Number = st.st_ino;
  return info;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename reaches the disk only when its directory is synced too. A file
// system that cannot sync a directory still has the new file in place, so a
// failure here is not worth failing the run for.
void SyncDirectory(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

char pending_path[PATH_MAX + 1];
volatile sig_atomic_t pending_set = 0;

}  // namespace

namespace native {

int OpenForReading(const std::string& path, FileHandle* file) {
  // Non-blocking, so that a FIFO is refused below instead of waiting here for
  // a writer; it changes nothing for a plain file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  file->Native = fd;
  return 0;
}

int ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  for (;;) {
    const ssize_t read = ::read(Fd(file), data, size);
    if (read >= 0) {
      *got = static_cast<size_t>(read);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int SizeOf(FileHandle file, int64_t* size) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return errno;
  *size = st.st_size;
  return 0;
}

int InfoOfOpen(FileHandle file, FileInfo* info) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return errno;
  *info = InfoFrom(st);
  return 0;
}

int CloseFile(FileHandle* file) {
  const int fd = Fd(*file);
  file->Native = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  struct stat st;
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return errno;
    *info = FileInfo{};
    return 0;
  }
  *info = InfoFrom(st);
  return 0;
}

int OpenForWriting(const std::string& path, FileHandle* file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  file->Native = fd;
  return 0;
}

int CreateUnnamed(const std::string& directory, FileHandle* file) {
#ifdef O_TMPFILE
  // The name comes from /proc when the file is complete; without it the file
  // could never be named.
  if (::access("/proc/self/fd", X_OK) != 0) return ENOTSUP;
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    file->Native = fd;
    return 0;
  }
  // Kernels and file systems without unnamed files answer in several ways.
  if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOENT) return ENOTSUP;
  return errno;
#else
  (void)directory;
  (void)file;
  return ENOTSUP;
#endif
}

int CreateExclusive(const std::string& path, FileHandle* file) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file->Native = fd;
  return 0;
}

int GiveName(FileHandle file, const std::string& path) {
  // An unnamed file is reached through its descriptor's entry in /proc, which
  // needs no privilege, unlike linking the descriptor itself.
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

int WriteAll(FileHandle file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(Fd(file), data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (static_cast<size_t>(put) < size - done) return kShortWrite;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int Overwrite(FileHandle file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(Fd(file), data + done, size - done, static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (static_cast<size_t>(put) < size - done) return kShortWrite;
    done += static_cast<size_t>(put);
  }
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int SyncFile(FileHandle file) { return ::fsync(Fd(file)) == 0 ? 0 : errno; }

int TakeOverFrom(FileHandle file, const FileInfo& old) {
  if (::fchmod(Fd(file), static_cast<mode_t>(old.Mode)) != 0) return errno;
  // Only root may give a file away; a member of the group may still set it.
  if (::fchown(Fd(file), old.Owner, old.Group) == 0) return 0;
  if (errno != EPERM) return errno;
  if (::fchown(Fd(file), static_cast<uid_t>(-1), old.Group) == 0 || errno == EPERM) {
    // Changing the group may drop the setgid bit; the mode has none to lose.
    return 0;
  }
  return errno;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  SyncDirectory(to);
  return 0;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

}  // namespace native

namespace errors {
int Invalid() { return EINVAL; }
int AccessDenied() { return EACCES; }
int NotPermitted() { return EPERM; }
int Exists() { return EEXIST; }
int NotSupported() { return ENOTSUP; }
int NoMemory() { return ENOMEM; }
}  // namespace errors

std::string ErrorText(int code) { return std::strerror(code); }

bool DriveLettersAreNative() { return false; }

int ResolvedPath(const std::string& path, std::string* resolved) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno;
  *resolved = real;
  std::free(real);
  return 0;
}

int ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return errno;
  names->clear();
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int code = errno;
  ::closedir(dir);
  return code;
}

int CurrentDirectory(std::string* path) {
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return errno;
  *path = here;
  std::free(here);
  return 0;
}

uint32_t CurrentUser() { return ::geteuid(); }

void RandomBytes(uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::getrandom(data + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(got);
  }
  if (done == size) return;
  // No getrandom: the kernel's pool through its device instead.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  while (fd >= 0 && done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (fd >= 0) ::close(fd);
}

void SetPendingFile(const std::string& path) {
  pending_set = 0;
  if (path.size() >= sizeof pending_path) return;
  std::memcpy(pending_path, path.c_str(), path.size() + 1);
  pending_set = 1;
}

void ClearPendingFile() { pending_set = 0; }

void DiscardPendingFile() {
  if (pending_set) {
    ::unlink(pending_path);
    pending_set = 0;
  }
}

int TryLock(FileHandle file, bool* taken) {
  if (::flock(Fd(file), LOCK_EX | LOCK_NB) == 0) {
    *taken = true;
    return 0;
  }
  if (errno != EWOULDBLOCK) return errno;
  *taken = false;
  return 0;
}

}  // namespace quendril
