// The system calls of the platform layer with failures on demand, for the
// test build of the program. QUENDRIL_FAULTS lists them as OP:N:CODE, comma
// separated: the Nth call of OP (open, tmpfile, read, write, console, stat,
// pathstat, chmod, chown, truncate, sync, link, rename, unlink, close) fails
// with errno CODE; CODE "short" makes a write store half of what it was
// given, "term" has the process sent SIGTERM instead, as when a sysop stops a
// run, and "sigN" signal N. An open of an unnamed file counts as tmpfile.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "posix_calls.h"

namespace quendril::sys {
namespace {

constexpr int kShort = -1;
// Planned signals are kept as -100 - N.
constexpr int kSignalBase = -100;

int CodeOf(const std::string& code) {
  if (code == "short") return kShort;
  if (code == "term") return kSignalBase - SIGTERM;
  if (code.rfind("sig", 0) == 0) return kSignalBase - std::stoi(code.substr(3));
  return std::stoi(code);
}

struct Faults {
  std::map<std::string, std::map<long, int>> planned;  // op -> call number -> code
  std::map<std::string, long> calls;

  Faults() {
    const char* text = std::getenv("QUENDRIL_FAULTS");
    std::string list = text ? text : "";
    size_t start = 0;
    while (start < list.size()) {
      const size_t end = std::min(list.find(',', start), list.size());
      const std::string item = list.substr(start, end - start);
      const size_t a = item.find(':');
      const size_t b = item.find(':', a + 1);
      if (a != std::string::npos && b != std::string::npos) {
        planned[item.substr(0, a)][std::stol(item.substr(a + 1, b - a - 1))] =
            CodeOf(item.substr(b + 1));
      }
      start = end + 1;
    }
  }

  // The planned code for this call of op, or 0 to let it through.
  int Next(const char* op) {
    const long number = ++calls[op];
    const auto plan = planned.find(op);
    if (plan == planned.end()) return 0;
    const auto code = plan->second.find(number);
    if (code == plan->second.end()) return 0;
    if (code->second <= kSignalBase) {
      ::raise(kSignalBase - code->second);
      return 0;
    }
    return code->second;
  }
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

template <typename Result, typename Call>
Result Planned(const char* op, Call call) {
  if (const int code = TheFaults().Next(op); code > 0) {
    errno = code;
    return -1;
  }
  return call();
}

ssize_t PlannedWrite(const char* op, int fd, const void* data, size_t size) {
  const int code = TheFaults().Next(op);
  if (code == kShort) return ::write(fd, data, size / 2);
  if (code > 0) {
    errno = code;
    return -1;
  }
  return ::write(fd, data, size);
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  const char* op = (flags & O_TMPFILE) == O_TMPFILE ? "tmpfile" : "open";
  return Planned<int>(op, [&] { return ::open(path, flags, mode); });
}
ssize_t Read(int fd, void* data, size_t size) {
  return Planned<ssize_t>("read", [&] { return ::read(fd, data, size); });
}
ssize_t Write(int fd, const void* data, size_t size) {
  return PlannedWrite("write", fd, data, size);
}
ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) {
  const int code = TheFaults().Next("write");
  if (code == kShort) return ::pwrite(fd, data, size / 2, offset);
  if (code > 0) {
    errno = code;
    return -1;
  }
  return ::pwrite(fd, data, size, offset);
}
ssize_t WriteConsole(int fd, const void* data, size_t size) {
  return PlannedWrite("console", fd, data, size);
}
int Fstat(int fd, struct stat* info) {
  return Planned<int>("stat", [&] { return ::fstat(fd, info); });
}
int Stat(const char* path, struct stat* info, bool follow_links) {
  return Planned<int>("pathstat",
                      [&] { return follow_links ? ::stat(path, info) : ::lstat(path, info); });
}
int Fchown(int fd, uid_t owner, gid_t group) {
  return Planned<int>("chown", [&] { return ::fchown(fd, owner, group); });
}
int Ftruncate(int fd, off_t size) {
  return Planned<int>("truncate", [&] { return ::ftruncate(fd, size); });
}
int Link(int fd, const char* path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return Planned<int>(
      "link", [&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW); });
}
int Unlink(const char* path) {
  return Planned<int>("unlink", [&] { return ::unlink(path); });
}
int Fchmod(int fd, mode_t mode) {
  return Planned<int>("chmod", [&] { return ::fchmod(fd, mode); });
}
int Fsync(int fd) {
  return Planned<int>("sync", [&] { return ::fsync(fd); });
}
int Rename(const char* from, const char* to) {
  return Planned<int>("rename", [&] { return ::rename(from, to); });
}
int Close(int fd) {
  // The descriptor is freed all the same, as by a close that fails.
  const int code = TheFaults().Next("close");
  const int result = ::close(fd);
  if (code > 0) {
    errno = code;
    return -1;
  }
  return result;
}

}  // namespace quendril::sys
