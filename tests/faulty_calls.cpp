// The system calls of the platform layer with failures on demand, for the
// test build of the program. QUENDRIL_FAULTS lists them as OP:N:CODE, comma
// separated: the Nth call of OP (open, read, write, console, stat, chmod,
// sync, rename, close) fails with errno CODE; CODE "short" makes a write store
// half of what it was given, and "term" has the process sent SIGTERM instead,
// as when a sysop stops a run.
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
constexpr int kTerminate = -2;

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
        const std::string code = item.substr(b + 1);
        planned[item.substr(0, a)][std::stol(item.substr(a + 1, b - a - 1))] =
            code == "short"  ? kShort
            : code == "term" ? kTerminate
                             : std::stoi(code);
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
    if (code->second == kTerminate) ::raise(SIGTERM);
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
  return Planned<int>("open", [&] { return ::open(path, flags, mode); });
}
ssize_t Read(int fd, void* data, size_t size) {
  return Planned<ssize_t>("read", [&] { return ::read(fd, data, size); });
}
ssize_t Write(int fd, const void* data, size_t size) {
  return PlannedWrite("write", fd, data, size);
}
ssize_t WriteConsole(int fd, const void* data, size_t size) {
  return PlannedWrite("console", fd, data, size);
}
int Fstat(int fd, struct stat* info) {
  return Planned<int>("stat", [&] { return ::fstat(fd, info); });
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
