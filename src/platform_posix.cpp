// The POSIX system's primitives: system calls and the conversions they need.
#include <dirent.h>
#ifdef __linux__
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace quendril {
namespace {

int Fd(FileHandle file) { return static_cast<int>(file.Native); }

int64_t NanosecondsOf(const struct timespec& time) {
  return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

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
  info.Size = st.st_size;
  info.Modified = NanosecondsOf(st.st_mtim);
  info.Changed = NanosecondsOf(st.st_ctim);
  return info;
}

// Retries a call that a signal interrupted.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

int Opened(int fd, FileHandle* file) {
  if (fd < 0) return errno;
  file->Native = fd;
  return 0;
}

int Done(int result) { return result == 0 ? 0 : errno; }

bool SizeOfTerminal(int fd, int* columns, int* rows) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

TerminalFacts FactsOf(int fd) {
  TerminalFacts facts;
  facts.Handle.Native = fd;
  const char* term = std::getenv("TERM");
  facts.CursorMoves = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  SizeOfTerminal(fd, &facts.Columns, &facts.Rows);
  return facts;
}

void (*interrupt_handler)() = nullptr;

extern "C" void OnFatalSignal(int signal_number) {
  if (interrupt_handler != nullptr) interrupt_handler();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Signals whose default does not end the process, and those that cannot be
// caught.
bool LeavesProcessRunning(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return true;
    default:
      return false;
  }
}

// A list or value of the size the call asks for, asked again while it grows.
template <typename Call>
int Sized(std::string& out, Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    out.resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// As much as the stream takes; a stream that takes nothing more is left.
void WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = Retried([&] { return ::write(fd, text.data(), text.size()); });
    if (put <= 0) return;
    text.remove_prefix(static_cast<size_t>(put));
  }
}

#ifdef __linux__
// Landlock: the kernel's own fence for a process's file access. The rights
// each version of it knows; a right the kernel does not know may not be
// asked for.
constexpr uint64_t kLandlockTruncate = 1ULL << 14;
constexpr uint64_t kLandlockIoctlDevice = 1ULL << 15;

uint64_t FileRightsOf(long abi) {
  uint64_t rights = (1ULL << 13) - 1;  // from executing to making links
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kLandlockTruncate;
  if (abi >= 5) rights |= kLandlockIoctlDevice;
  return rights;
}

// What the run does in the bulletin's directories: make its file, write,
// cut and rename it, remove a dead run's, list and sync the directory.
uint64_t BulletinRightsOf(long abi) {
  uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                    LANDLOCK_ACCESS_FS_MAKE_REG;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kLandlockTruncate;
  return rights;
}

bool Fence(const std::vector<std::string>& directories, std::string* why) {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    *why = std::string("the kernel has no Landlock: ") + std::strerror(errno);
    return false;
  }
  struct landlock_ruleset_attr ruleset {};
  ruleset.handled_access_fs = FileRightsOf(abi);
  const int fence =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (fence < 0) {
    *why = std::string("the kernel refused a Landlock ruleset: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::pair<std::string, uint64_t>> rules;
  for (const std::string& directory : directories)
    rules.emplace_back(directory, BulletinRightsOf(abi));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' leak check of a test build reads the process's threads
  // in /proc as the run ends.
  rules.emplace_back("/proc", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR);
#endif
  for (const auto& [directory, allowed] : rules) {
    struct landlock_path_beneath_attr beneath {};
    beneath.allowed_access = allowed;
    beneath.parent_fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool added =
        beneath.parent_fd >= 0 &&
        ::syscall(SYS_landlock_add_rule, fence, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    const int code = errno;
    if (beneath.parent_fd >= 0) ::close(beneath.parent_fd);
    if (!added) {
      *why = "cannot let the run write in " + directory + ": " + std::strerror(code);
      ::close(fence);
      return false;
    }
  }
  // Without it an unprivileged process may not fence itself; it also keeps
  // anything the run might start from gaining privileges.
  const bool fenced = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                      ::syscall(SYS_landlock_restrict_self, fence, 0) == 0;
  const int code = errno;
  ::close(fence);
  if (!fenced) *why = std::string("the kernel refused the Landlock fence: ") + std::strerror(code);
  return fenced;
}
#else
bool Fence(const std::vector<std::string>&, std::string* why) {
  *why = "this system has no Landlock";
  return false;
}
#endif

class PosixPlatform final : public Platform {
 public:
  int OpenForReading(const std::string& path, FileHandle* file) override {
    // Non-blocking, so that a FIFO is refused after the open instead of
    // waiting here for a writer; it changes nothing for a plain file.
    return Opened(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), file);
  }

  int ReadSome(FileHandle file, void* data, size_t size, size_t* got) override {
    const ssize_t read = Retried([&] { return ::read(Fd(file), data, size); });
    if (read < 0) return errno;
    *got = static_cast<size_t>(read);
    return 0;
  }

  int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) override {
    const ssize_t read =
        Retried([&] { return ::pread(Fd(file), data, size, static_cast<off_t>(offset)); });
    if (read < 0) return errno;
    *got = static_cast<size_t>(read);
    return 0;
  }

  int SizeOf(FileHandle file, int64_t* size) override {
    struct stat st;
    if (::fstat(Fd(file), &st) != 0) return errno;
    *size = st.st_size;
    return 0;
  }

  int InfoOfOpen(FileHandle file, FileInfo* info) override {
    struct stat st;
    if (::fstat(Fd(file), &st) != 0) return errno;
    *info = InfoFrom(st);
    return 0;
  }

  int CloseFile(FileHandle* file) override {
    const int fd = Fd(*file);
    file->Native = -1;
    return Done(::close(fd));
  }

  int InfoOf(const std::string& path, bool follow_links, FileInfo* info) override {
    struct stat st;
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return errno;
      *info = FileInfo{};
      return 0;
    }
    *info = InfoFrom(st);
    return 0;
  }

  int ResolvedPath(const std::string& path, std::string* resolved) override {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return errno;
    *resolved = real;
    std::free(real);
    return 0;
  }

  int ReadLink(const std::string& path, std::string* target) override {
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (length < 0) return errno;
      if (static_cast<size_t>(length) < buffer.size()) {
        buffer.resize(static_cast<size_t>(length));
        *target = std::move(buffer);
        return 0;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override {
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

  int OpenForWriting(const std::string& path, FileHandle* file) override {
    return Opened(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), file);
  }

  int CreateUnnamed(const std::string& directory, FileHandle* file) override {
#ifdef O_TMPFILE
    // The name comes from /proc when the file is complete; without it the
    // file could never be named.
    if (::access("/proc/self/fd", X_OK) != 0) return ENOTSUP;
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return Opened(fd, file);
    // Kernels and file systems without unnamed files answer in several ways.
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOENT) {
      return ENOTSUP;
    }
    return errno;
#else
    (void)directory;
    (void)file;
    return ENOTSUP;
#endif
  }

  int CreateExclusive(const std::string& path, FileHandle* file) override {
    return Opened(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666),
        file);
  }

  int GiveName(FileHandle file, const std::string& path) override {
    // An unnamed file is reached through its descriptor's entry in /proc,
    // which needs no privilege, unlike linking the descriptor itself.
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
    return Done(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW));
  }

  int WriteSome(FileHandle file, const char* data, size_t size, size_t* put) override {
    const ssize_t wrote = Retried([&] { return ::write(Fd(file), data, size); });
    if (wrote < 0) return errno;
    *put = static_cast<size_t>(wrote);
    return 0;
  }

  int WriteAt(FileHandle file, int64_t offset, const char* data, size_t size,
              size_t* put) override {
    const ssize_t wrote =
        Retried([&] { return ::pwrite(Fd(file), data, size, static_cast<off_t>(offset)); });
    if (wrote < 0) return errno;
    *put = static_cast<size_t>(wrote);
    return 0;
  }

  int Truncate(FileHandle file, int64_t size) override {
    return Done(::ftruncate(Fd(file), static_cast<off_t>(size)));
  }

  int SyncFile(FileHandle file) override { return Done(::fsync(Fd(file))); }

  int SyncDirectory(const std::string& directory) override {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int code = Done(::fsync(fd));
    ::close(fd);
    return code;
  }

  int TakeOverFrom(FileHandle file, const FileInfo& old) override {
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

  int CopyExtendedAttributes(const std::string& from, FileHandle to) override {
    std::string names;
    if (const int code = Sized(names, [&](char* data, size_t size) {
          return ::listxattr(from.c_str(), data, size);
        })) {
      return code == ENOTSUP ? 0 : code;
    }
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
      const char* name = names.c_str() + at;
      std::string value;
      if (const int code = Sized(value, [&](char* data, size_t size) {
            return ::getxattr(from.c_str(), name, data, size);
          })) {
        if (code == ENODATA) continue;  // gone since it was listed
        return code;
      }
      if (::fsetxattr(Fd(to), name, value.data(), value.size(), 0) != 0 && errno != EPERM &&
          errno != ENOTSUP && errno != EACCES) {
        return errno;
      }
    }
    return 0;
  }

  int TryLock(FileHandle file, bool* taken) override {
    *taken = ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0;
    if (*taken || errno == EWOULDBLOCK) return 0;
    return errno;
  }

  int Rename(const std::string& from, const std::string& to) override {
    return Done(::rename(from.c_str(), to.c_str()));
  }

  int RemoveFile(const std::string& path) override { return Done(::unlink(path.c_str())); }

  void RemoveFileFromSignal(const char* path) override { ::unlink(path); }

  int CurrentDirectory(std::string* path) override {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return errno;
    *path = here;
    std::free(here);
    return 0;
  }

  uint32_t CurrentUser() override { return ::geteuid(); }

  int RandomBytes(uint8_t* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t got = Retried([&] { return ::getrandom(data + done, size - done, 0); });
      if (got < 0) return errno == ENOSYS ? FromDevice(data + done, size - done) : errno;
      done += static_cast<size_t>(got);
    }
    return 0;
  }

  // A kernel older than getrandom has the pool as a device.
  static int FromDevice(uint8_t* data, size_t size) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = 0;
    while (size > 0) {
      const ssize_t got = Retried([&] { return ::read(fd, data, size); });
      if (got <= 0) {
        code = got < 0 ? errno : EIO;
        break;
      }
      data += got;
      size -= static_cast<size_t>(got);
    }
    ::close(fd);
    return code;
  }

  std::string ErrorText(int code) override { return std::strerror(code); }

  bool DriveLettersAreNative() override { return false; }

  TerminalFacts OpenTerminal() override {
    // The screen is the controlling terminal, whatever standard output is.
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    return FactsOf(fd);
  }

  TerminalFacts StandardOutputTerminal() override { return FactsOf(STDOUT_FILENO); }

  bool StandardErrorIsTheTerminal() override {
    // Only the controlling terminal, which the screen is drawn on, has a
    // session.
    return ::isatty(STDERR_FILENO) == 1 && ::tcgetsid(STDERR_FILENO) != -1;
  }

  int WriteTerminal(FileHandle terminal, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = Retried(
          [&] { return ::write(static_cast<int>(terminal.Native), bytes.data(), bytes.size()); });
      if (put < 0) return errno;
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return 0;
  }

  bool TerminalIsGone(int code) override { return code == EIO || code == ENXIO; }

  std::unique_ptr<TerminalWriter> NativeWriterFor(FileHandle) override { return nullptr; }

  bool RestrictTo(const std::vector<std::string>& directories, std::string* why) override {
    return Fence(directories, why);
  }

  void WriteStandardOutput(std::string_view text) override { WriteAllTo(STDOUT_FILENO, text); }
  void WriteStandardError(std::string_view text) override { WriteAllTo(STDERR_FILENO, text); }
  std::string_view LineEnd() override { return "\n"; }
  void UseBinaryStandardOutput() override {}

  void OpenClosedStandardStreams() override {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
      // The lowest free descriptor is the one just found closed.
      const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }

  void CatchInterrupts(void (*on_interrupt)()) override {
    interrupt_handler = on_interrupt;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigfillset(&action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (LeavesProcessRunning(signal_number)) continue;
      struct sigaction before {};
      if (::sigaction(signal_number, nullptr, &before) != 0) continue;
      // nohup, or a batch file that ignores a signal, meant it.
      if (before.sa_handler == SIG_IGN) continue;
      if (signal_number == SIGPIPE || signal_number == SIGXFSZ) {
        // A closed standard output must not cost the runtime-error line's
        // exit status, and a file-size limit is a failed write like a full
        // disk.
        ::signal(signal_number, SIG_IGN);
        continue;
      }
      ::sigaction(signal_number, &action, nullptr);
    }
  }

  void EndProcess(int status) override { std::exit(status); }
};

}  // namespace

Platform& NativeSystem() {
  static PosixPlatform system;
  return system;
}

namespace errors {
int Invalid() { return EINVAL; }
int AccessDenied() { return EACCES; }
int NotPermitted() { return EPERM; }
int Exists() { return EEXIST; }
int NotSupported() { return ENOTSUP; }
int TooLarge() { return EFBIG; }
int NoMemory() { return ENOMEM; }
int IsDirectory() { return EISDIR; }
int PathNotFound() { return ENOENT; }
int NotFound() { return ENOENT; }
}  // namespace errors

}  // namespace quendril
