// The POSIX system's primitives: system calls and the conversions they need.
#include <dirent.h>
#ifdef __linux__
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

// What an open came to: 0 with the file handed over, or the error.
int ResultOfOpen(int fd, FileHandle* file) {
  if (fd < 0) return errno;
  file->Native = fd;
  return 0;
}

int Done(int result) { return result == 0 ? 0 : errno; }

// A directory held for reading where this user may list it, and otherwise
// held all the same, to be reached through (its names then cannot be listed
// nor synced).
int Held(int fd, const char* name, int at, int flags, FileHandle* held) {
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  }
#else
  (void)name;
  (void)at;
  (void)flags;
#endif
  return ResultOfOpen(fd, held);
}

#if defined(__linux__)
// The entries read straight from the descriptor, where fdopendir would first
// look at it again: three calls for nothing on every run.
int ListEntries(int fd, std::vector<std::string>* names) {
  names->clear();
  alignas(8) char buffer[8192];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names->emplace_back(name);
      at += entry->d_reclen;
    }
  }
}
#endif

int ListOpen(DIR* dir, std::vector<std::string>* names) {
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

// A system without /proc names a held directory by the resolved path of
// "." in it, taken only when that leads to the very directory held.
int FallbackPathOf(FileHandle directory, std::string* path) {
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return errno;
  int code = Done(::fchdir(Fd(directory)));
  char* real = code == 0 ? ::getcwd(nullptr, 0) : nullptr;
  if (code == 0 && real == nullptr) code = errno;
  if (::fchdir(here) != 0 && code == 0) code = errno;
  ::close(here);
  if (real != nullptr) *path = real;
  std::free(real);
  return code;
}

// The lines of a file of the user database, split at its colons.
std::vector<std::vector<std::string>> EntriesOf(const char* path) {
  std::vector<std::vector<std::string>> entries;
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return entries;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF || !line.empty();) {
    if (c != '\n' && c != EOF) {
      line += static_cast<char>(c);
      continue;
    }
    std::vector<std::string> fields(1);
    for (const char k : line) {
      if (k == ':') {
        fields.emplace_back();
      } else {
        fields.back() += k;
      }
    }
    entries.push_back(std::move(fields));
    line.clear();
    if (c == EOF) break;
  }
  std::fclose(file);
  return entries;
}

// The group and supplementary groups of a user by /etc/passwd and
// /etc/group, read as they are: the programs are linked statically, where
// the system's other user databases cannot be loaded. A user found in
// neither keeps the group given and gets no others.
int GroupsOf(uid_t user, gid_t* group, std::vector<gid_t>* groups) {
  groups->clear();
  std::string name;
  for (const auto& entry : EntriesOf("/etc/passwd")) {
    if (entry.size() >= 4 && entry[2] == std::to_string(user)) {
      name = entry[0];
      *group = static_cast<gid_t>(std::strtoul(entry[3].c_str(), nullptr, 10));
      break;
    }
  }
  if (name.empty()) return 0;
  groups->push_back(*group);
  for (const auto& entry : EntriesOf("/etc/group")) {
    if (entry.size() < 4) continue;
    for (size_t start = 0; start <= entry[3].size();) {
      const size_t end = std::min(entry[3].find(',', start), entry[3].size());
      if (entry[3].compare(start, end - start, name) == 0 && end - start == name.size()) {
        groups->push_back(static_cast<gid_t>(std::strtoul(entry[2].c_str(), nullptr, 10)));
      }
      start = end + 1;
    }
  }
  return 0;
}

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

// All of it, or the error of the write that took no more.
int WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = Retried([&] { return ::write(fd, text.data(), text.size()); });
    if (put < 0) return errno;
    if (put == 0) return EIO;
    text.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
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

// The rights of a rule in the kernel's bits, those it does not know left
// out.
uint64_t LandlockRightsOf(uint32_t rights, long abi) {
  const std::pair<uint32_t, uint64_t> bits[] = {
      {kFenceReadFile, LANDLOCK_ACCESS_FS_READ_FILE},
      {kFenceWriteFile, LANDLOCK_ACCESS_FS_WRITE_FILE},
      {kFenceListDirectory, LANDLOCK_ACCESS_FS_READ_DIR},
      {kFenceRemoveFile, LANDLOCK_ACCESS_FS_REMOVE_FILE},
      {kFenceMakeFile, LANDLOCK_ACCESS_FS_MAKE_REG},
      {kFenceMoveBetween, LANDLOCK_ACCESS_FS_REFER},
      {kFenceTruncate, kLandlockTruncate},
  };
  uint64_t landlock = 0;
  for (const auto& [right, bit] : bits) {
    if (rights & right) landlock |= bit;
  }
  return landlock & FileRightsOf(abi);
}

int Fence(const std::vector<FenceRule>& given, FenceStep* step) {
  *step = FenceStep::Version;
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return abi < 0 ? errno : EOPNOTSUPP;
  *step = FenceStep::Ruleset;
  struct landlock_ruleset_attr ruleset {};
  ruleset.handled_access_fs = FileRightsOf(abi);
  const int fence =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (fence < 0) return errno;
  *step = FenceStep::Rule;
  // The rule is given the held directory itself, never its path again.
  std::vector<std::pair<int, uint64_t>> rules;
  for (const FenceRule& rule : given) {
    rules.emplace_back(::fcntl(Fd(rule.Directory), F_DUPFD_CLOEXEC, 0),
                       LandlockRightsOf(rule.Rights, abi));
  }
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' leak check of a test build reads the process's threads
  // in /proc as the run ends.
  rules.emplace_back(::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC),
                     LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR);
#endif
  bool added = true;
  int code = 0;
  for (const auto& [directory, allowed] : rules) {
    struct landlock_path_beneath_attr beneath {};
    beneath.allowed_access = allowed;
    beneath.parent_fd = directory;
    if (added && (directory < 0 || ::syscall(SYS_landlock_add_rule, fence,
                                             LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)) {
      added = false;
      code = errno;
    }
    if (directory >= 0) ::close(directory);
  }
  if (!added) {
    ::close(fence);
    return code;
  }
  *step = FenceStep::Restrict;
  // Without it an unprivileged process may not fence itself; it also keeps
  // anything the run might start from gaining privileges.
  const bool fenced = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                      ::syscall(SYS_landlock_restrict_self, fence, 0) == 0;
  code = fenced ? 0 : errno;
  ::close(fence);
  return code;
}
#else
int Fence(const std::vector<FenceRule>&, FenceStep* step) {
  *step = FenceStep::None;
  return ENOSYS;
}
#endif

class PosixPlatform final : public Platform {
 public:
  int OpenForReading(const std::string& path, FileHandle* file) override {
    // Non-blocking, so that a FIFO is refused after the open instead of
    // waiting here for a writer; it changes nothing for a plain file.
    return ResultOfOpen(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), file);
  }

  int ReadSome(FileHandle file, void* data, size_t size, size_t* got) override {
    for (;;) {
      const ssize_t read = Retried([&] { return ::read(Fd(file), data, size); });
      if (read >= 0) {
        *got = static_cast<size_t>(read);
        return 0;
      }
      if (errno != EAGAIN) return errno;
      // A pipe, opened without waiting for its writer, waits here for its
      // bytes; a plain file never does.
      struct pollfd ready {};
      ready.fd = Fd(file);
      ready.events = POLLIN;
      if (Retried([&] { return ::poll(&ready, 1, -1); }) < 0) return errno;
    }
  }

  int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) override {
    const ssize_t read =
        Retried([&] { return ::pread(Fd(file), data, size, static_cast<off_t>(offset)); });
    if (read < 0) return errno;
    *got = static_cast<size_t>(read);
    return 0;
  }

  void PrepareForWriting(void* data, size_t size) override {
#ifdef MADV_POPULATE_WRITE
    // Only the pages wholly inside: the call may not reach memory beside.
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t end = (start + size) / page * page;
    // Kernels before 5.14 refuse it; their reads fault the pages in instead.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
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
    return ListOpen(dir, names);
  }

  int HoldDirectory(const std::string& path, FileHandle* directory) override {
    return Held(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC), path.c_str(),
                AT_FDCWD, 0, directory);
  }

  int HoldDirectoryAt(FileHandle directory, const std::string& name, FileHandle* held) override {
    return Held(::openat(Fd(directory), name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC),
                name.c_str(), Fd(directory), O_NOFOLLOW, held);
  }

  int PathOfHeld(FileHandle directory, std::string* path) override {
    // The kernel's own name for what the descriptor holds, which no later
    // rename of a link on the way can change.
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(directory));
    if (ReadLink(self, path) == 0 && !path->empty() && (*path)[0] == '/') return 0;
    // Without /proc: the resolved path of the directory "." is in.
    return FallbackPathOf(directory, path);
  }

  int InfoAt(FileHandle directory, const std::string& name, FileInfo* info) override {
    struct stat st;
    if (::fstatat(Fd(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return errno;
      *info = FileInfo{};
      return 0;
    }
    *info = InfoFrom(st);
    return 0;
  }

  int ReadLinkAt(FileHandle directory, const std::string& name, std::string* target,
                 FileInfo* link) override {
#ifdef O_PATH
    // The link itself held, so that its owner and its text are of one link
    // even while another is swapped in under its name.
    const int fd = ::openat(Fd(directory), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const int code = ReadHeldLink(fd, "", target, link);
    ::close(fd);
    return code;
#else
    FileInfo after;
    if (const int code = InfoAt(directory, name, link)) return code;
    if (const int code = ReadHeldLink(Fd(directory), name.c_str(), target, nullptr)) return code;
    if (const int code = InfoAt(directory, name, &after)) return code;
    return after.SameFileAs(*link) ? 0 : EAGAIN;
#endif
  }

  static int ReadHeldLink(int at, const char* name, std::string* target, FileInfo* link) {
    if (link != nullptr) {
      struct stat st;
      if (::fstatat(at, name, &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) return errno;
      if (!S_ISLNK(st.st_mode)) return EINVAL;
      *link = InfoFrom(st);
    }
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(at, name, buffer.data(), buffer.size());
      if (length < 0) return errno;
      if (static_cast<size_t>(length) < buffer.size()) {
        buffer.resize(static_cast<size_t>(length));
        *target = std::move(buffer);
        return 0;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  int ListHeld(FileHandle directory, std::vector<std::string>* names) override {
    // A descriptor of its own: the listing closes it.
    const int fd = ::openat(Fd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
#if defined(__linux__)
    const int listed = ListEntries(fd, names);
    ::close(fd);
    return listed;
#else
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      const int code = errno;
      ::close(fd);
      return code;
    }
    return ListOpen(dir, names);
#endif
  }

  int OpenForReadingAt(FileHandle directory, const std::string& name, FileHandle* file) override {
    return ResultOfOpen(::openat(Fd(directory), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC),
                        file);
  }

  int OpenForWritingAt(FileHandle directory, const std::string& name, FileHandle* file) override {
#ifdef O_PATH
    // Looked at before it is opened for writing: opening a device may do
    // something of its own. The file held is then opened again through its
    // descriptor, which no swap of the name can reach.
    const int path_fd = ::openat(Fd(directory), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path_fd < 0) return errno;
    struct stat st;
    int code = ::fstat(path_fd, &st) != 0 ? errno : S_ISLNK(st.st_mode) ? ELOOP : 0;
    // A FIFO is opened, without waiting, so that the run says why it will
    // not write into one; a device never is.
    if (code == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
      code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (code == 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
      const int fd = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(path_fd);
        return ResultOfOpen(fd, file);
      }
      // Without /proc, or where it is closed to a process that changed its
      // user: opened by its name, and looked at after.
      code = 0;
    }
    ::close(path_fd);
    if (code != 0) return code;
#endif
    const int fd = ::openat(Fd(directory), name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || (!S_ISREG(opened.st_mode) && !S_ISFIFO(opened.st_mode))) {
      ::close(fd);
      return EINVAL;
    }
    return ResultOfOpen(fd, file);
  }

  int CreateUnnamedIn(FileHandle directory, FileHandle* file) override {
#ifdef O_TMPFILE
    // The name comes from /proc when the file is complete; without it the
    // file could never be named.
    if (::access("/proc/self/fd", X_OK) != 0) return ENOTSUP;
    const int fd = ::openat(Fd(directory), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return ResultOfOpen(fd, file);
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

  int CreateExclusiveAt(FileHandle directory, const std::string& name, FileHandle* file) override {
    return ResultOfOpen(
        ::openat(Fd(directory), name.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666),
        file);
  }

  int GiveNameAt(FileHandle file, FileHandle directory, const std::string& name) override {
    // An unnamed file is reached through its descriptor's entry in /proc,
    // which needs no privilege, unlike linking the descriptor itself.
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
    return Done(::linkat(AT_FDCWD, self.c_str(), Fd(directory), name.c_str(), AT_SYMLINK_FOLLOW));
  }

  int RenameAt(FileHandle from_directory, const std::string& from, FileHandle to_directory,
               const std::string& to) override {
    return Done(::renameat(Fd(from_directory), from.c_str(), Fd(to_directory), to.c_str()));
  }

  int RemoveAt(FileHandle directory, const std::string& name) override {
    return Done(::unlinkat(Fd(directory), name.c_str(), 0));
  }

  void RemoveAtFromSignal(FileHandle directory, const char* name) override {
    ::unlinkat(Fd(directory), name, 0);
  }

  int SyncHeld(FileHandle directory) override { return Done(::fsync(Fd(directory))); }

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

  int Reserve(FileHandle file, int64_t size) override {
    const int code = ::posix_fallocate(Fd(file), 0, static_cast<off_t>(size));
    // The two names of "not supported" are one number on Linux alone.
    return code == EOPNOTSUPP ? ENOTSUP : code;
  }

  int GiveModeOf(FileHandle file, const FileInfo& old) override {
    return Done(::fchmod(Fd(file), static_cast<mode_t>(old.Mode)));
  }

  int GiveOwner(FileHandle file, uint32_t owner, uint32_t group) override {
    return Done(::fchown(Fd(file), owner == kKeepOwner ? static_cast<uid_t>(-1) : owner, group));
  }

  int ExtendedAttributeNames(FileHandle file, std::vector<std::string>* names) override {
    std::string list;
    if (const int code = Sized(
            list, [&](char* data, size_t size) { return ::flistxattr(Fd(file), data, size); })) {
      return code;
    }
    names->clear();
    for (size_t at = 0; at < list.size(); at += names->back().size() + 1) {
      names->emplace_back(list.c_str() + at);
    }
    return 0;
  }

  int ReadExtendedAttribute(FileHandle file, const std::string& name, std::string* value) override {
    return Sized(*value, [&](char* data, size_t size) {
      return ::fgetxattr(Fd(file), name.c_str(), data, size);
    });
  }

  int WriteExtendedAttribute(FileHandle file, const std::string& name,
                             const std::string& value) override {
    return Done(::fsetxattr(Fd(file), name.c_str(), value.data(), value.size(), 0));
  }

  int TryLock(FileHandle file, bool* taken) override {
    *taken = ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0;
    if (*taken || errno == EWOULDBLOCK) return 0;
    return errno;
  }

  int CurrentDirectory(std::string* path) override {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return errno;
    *path = here;
    std::free(here);
    return 0;
  }

  int ChangeDirectory(const std::string& path) override { return Done(::chdir(path.c_str())); }

  bool OwnersAreKnown() override { return true; }
  uint32_t CurrentUser() override { return ::geteuid(); }

  int ActAs(uint32_t user, uint32_t group_if_unknown) override {
    gid_t group = group_if_unknown;
    std::vector<gid_t> groups;
    if (const int code = GroupsOf(user, &group, &groups)) return code;
    // The groups first, while the run may still set them; the user last.
    if (::setgroups(groups.size(), groups.data()) != 0) return errno;
    if (::setgid(group) != 0) return errno;
    if (::setuid(user) != 0) return errno;
    // A run that could become root again has not left root.
    if (::setuid(0) == 0) return EPERM;
#ifdef __linux__
    // A process that changed its user loses its own entries in /proc, by
    // which it names its unnamed file and its held directories; having left
    // root for good, it holds nothing the user may not see.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
#endif
    return 0;
  }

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
  bool OpenFilesBlockReplacement() override { return false; }
  void Pause(int milliseconds) override {
    struct timespec wait {
      milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

  // EPERM stays apart from EACCES; a missing folder on the way is ENOENT as
  // a missing file is.
  const ErrorNumbers& Errors() override {
    static constexpr ErrorNumbers kNumbers{EINVAL, ENOSYS, EACCES, EPERM,  EEXIST, ENOTSUP, ENOMEM,
                                           EFBIG,  EISDIR, ENOENT, EAGAIN, ENOENT, ENODATA, EBUSY};
    return kNumbers;
  }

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

  int InfoOfStandardError(FileInfo* info, bool* terminal) override {
    *terminal = ::isatty(STDERR_FILENO) == 1;
    return InfoOfOpen(FileHandle{STDERR_FILENO}, info);
  }

  bool EnvironmentVariable(const std::string& name, std::string* value) override {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    *value = found;
    return true;
  }

  int64_t Now(int* minutes_east) override {
    const time_t now = ::time(nullptr);
    struct tm local {};
    *minutes_east = ::localtime_r(&now, &local) != nullptr ? local.tm_gmtoff / 60 : 0;
    return now;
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

  std::unique_ptr<ConsoleCells> ConsoleOf(FileHandle) override { return nullptr; }

  int RestrictTo(const std::vector<FenceRule>& rules, FenceStep* step) override {
    return Fence(rules, step);
  }

  int WriteStandardOutput(std::string_view text) override {
    return WriteAllTo(STDOUT_FILENO, text);
  }
  int WriteStandardError(std::string_view text) override { return WriteAllTo(STDERR_FILENO, text); }
  std::string_view LineEnd() override { return "\n"; }
  void UseBinaryStandardOutput() override {}

  bool StandardStreamIsClosed(int stream) override {
    return ::fcntl(stream, F_GETFD) == -1 && errno == EBADF;
  }

  int OpenNullDevice(bool for_reading, FileHandle* file) override {
    return ResultOfOpen(::open("/dev/null", (for_reading ? O_RDONLY : O_WRONLY) | O_NOCTTY), file);
  }

  int OpenInert(FileHandle* file) override {
    // Every write to a directory fails, and a read of it gives nothing.
    return ResultOfOpen(::open("/", O_RDONLY | O_DIRECTORY), file);
  }

  int FillStandardStream(int stream, FileHandle* file) override {
    const int fd = Fd(*file);
    file->Native = -1;
    if (fd == stream) return 0;
    const int code = Done(::dup2(fd, stream) == stream ? 0 : -1);
    ::close(fd);
    return code;
  }

  void PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                         void (*on_signal)()) override {
    // Each signal is caught in the same call that tells how it was before,
    // one call a signal where a look and then a change would be two; all are
    // held back meanwhile, so none is caught that the plan leaves, and one
    // left ignored that came meanwhile is dropped when it is ignored again.
    sigset_t all, held;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &held);
    interrupt_handler = on_signal;
    struct sigaction caught {};
    caught.sa_handler = OnFatalSignal;
    sigfillset(&caught.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (LeavesProcessRunning(signal_number)) continue;
      const SignalCause cause = signal_number == SIGPIPE   ? SignalCause::kClosedPipe
                                : signal_number == SIGXFSZ ? SignalCause::kFileSizeLimit
                                                           : SignalCause::kStop;
      if ((causes & CauseBit(cause)) == 0) continue;
      struct sigaction before {};
      // Numbers the C library keeps for itself are refused.
      if (::sigaction(signal_number, &caught, &before) != 0) continue;
      switch (plan({signal_number, cause, before.sa_handler == SIG_IGN})) {
        case SignalPlan::kCatch:
          break;
        case SignalPlan::kIgnore:
          ::signal(signal_number, SIG_IGN);
          break;
        case SignalPlan::kLeave:
          ::sigaction(signal_number, &before, nullptr);
          break;
      }
    }
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
  }

  void HoldSignals(bool hold) override {
    if (hold) {
      sigset_t all;
      sigfillset(&all);
      ::sigprocmask(SIG_SETMASK, &all, &before_hold_);
    } else {
      ::sigprocmask(SIG_SETMASK, &before_hold_, nullptr);
    }
  }

  void EndProcess(int status) override { std::exit(status); }

 private:
  sigset_t before_hold_{};
};

}  // namespace

Platform& NativeSystem() {
  static PosixPlatform system;
  return system;
}

}  // namespace quendril
