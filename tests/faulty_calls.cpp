// The primitives of the platform layer with failures on demand, for the test
// build of the program. QUENDRIL_FAULTS lists them, comma separated, as
// OP:N:CODE or OP@FILE:N:CODE: the Nth call of OP (on FILE, the last part of
// the path the file was opened by; "new" is the new bulletin) fails with
// error CODE. CODE "short" makes a write store half of what it was given and
// report a short write; "sigN" has the process sent signal N instead, as when
// a sysop stops a run ("term" for SIGTERM), and "ctrl-c" (Windows) a console
// Ctrl-C.
//
// The operations: open-read, read, size, info, close, path-info, open-write,
// create-unnamed, create, name, write, overwrite, sync, mode, replace,
// remove and console.
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
// The system's headers name a call of their own so; the primitive keeps it.
#undef ReplaceFile
#endif

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "native.h"
#include "process.h"
#include "terminal.h"

namespace quendril {
namespace {

constexpr int kShort = -1;
constexpr int kControlC = -2;
// Planned signals are kept as -100 - N.
constexpr int kSignalBase = -100;

int CodeOf(const std::string& code) {
  if (code == "short") return kShort;
  if (code == "ctrl-c") return kControlC;
  if (code == "term") return kSignalBase - SIGTERM;
  if (code.rfind("sig", 0) == 0) return kSignalBase - std::stoi(code.substr(3));
  return std::stoi(code);
}

// The console's Ctrl-C reaches the handlers on a thread of its own; the run
// waits here for it to end the process.
void SendControlC() {
#ifdef _WIN32
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  ::Sleep(5000);
#endif
}

std::string LastPart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Faults {
 public:
  Faults() {
    const char* text = std::getenv("QUENDRIL_FAULTS");
    const std::string list = text ? text : "";
    for (size_t start = 0; start < list.size();) {
      const size_t end = std::min(list.find(',', start), list.size());
      Plan(list.substr(start, end - start));
      start = end + 1;
    }
  }

  // The planned code for this call of op on the named file, or 0 to let it
  // through; a planned signal is sent here.
  int Next(const std::string& op, const std::string& file) {
    int code = Count(op, "");
    if (!file.empty() && code == 0) code = Count(op, file);
    if (code <= kSignalBase) {
      ::raise(kSignalBase - code);
      return 0;
    }
    if (code == kControlC) {
      SendControlC();
      return 0;
    }
    return code;
  }

  void Name(FileHandle handle, std::string name) { names_[handle.Native] = std::move(name); }
  std::string NameOf(FileHandle handle) const {
    const auto found = names_.find(handle.Native);
    return found == names_.end() ? "" : found->second;
  }

 private:
  void Plan(const std::string& item) {
    const size_t a = item.find(':');
    const size_t b = item.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) return;
    std::string op = item.substr(0, a), file;
    if (const size_t at = op.find('@'); at != std::string::npos) {
      file = op.substr(at + 1);
      op.resize(at);
    }
    planned_[{op, file}][std::stol(item.substr(a + 1, b - a - 1))] = CodeOf(item.substr(b + 1));
  }

  // Every call counts for the operation on any file, and for its own file.
  int Count(const std::string& op, const std::string& file) {
    const std::pair<std::string, std::string> key{op, file};
    const long number = ++calls_[key];
    const auto plan = planned_.find(key);
    if (plan == planned_.end()) return 0;
    const auto code = plan->second.find(number);
    return code == plan->second.end() ? 0 : code->second;
  }

  std::map<std::pair<std::string, std::string>, std::map<long, int>> planned_;
  std::map<std::pair<std::string, std::string>, long> calls_;
  std::map<int64_t, std::string> names_;
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

int On(const char* op, const std::string& file) { return TheFaults().Next(op, file); }
int On(const char* op, FileHandle handle) { return On(op, TheFaults().NameOf(handle)); }

// A planned failure, or the call itself.
template <typename Call>
int Planned(int code, Call call) {
  return code > 0 ? code : call();
}

// A write that may be planned to store only half of what it is given.
template <typename Write>
int PlannedWrite(int code, size_t size, Write write) {
  if (code == kShort) {
    write(size / 2);
    return kShortWrite;
  }
  return code > 0 ? code : write(size);
}

}  // namespace

int OpenForReading(const std::string& path, FileHandle* file) {
  const int code =
      Planned(On("open-read", LastPart(path)), [&] { return native::OpenForReading(path, file); });
  if (code == 0) TheFaults().Name(*file, LastPart(path));
  return code;
}
int ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  return Planned(On("read", file), [&] { return native::ReadSome(file, data, size, got); });
}
int SizeOf(FileHandle file, int64_t* size) {
  return Planned(On("size", file), [&] { return native::SizeOf(file, size); });
}
int InfoOfOpen(FileHandle file, FileInfo* info) {
  return Planned(On("info", file), [&] { return native::InfoOfOpen(file, info); });
}
int CloseFile(FileHandle* file) {
  // The file is closed all the same, as by a close that fails.
  const int code = On("close", *file);
  const int closed = native::CloseFile(file);
  return code > 0 ? code : closed;
}
int InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  return Planned(On("path-info", LastPart(path)),
                 [&] { return native::InfoOf(path, follow_links, info); });
}
int OpenForWriting(const std::string& path, FileHandle* file) {
  const int code =
      Planned(On("open-write", LastPart(path)), [&] { return native::OpenForWriting(path, file); });
  if (code == 0) TheFaults().Name(*file, LastPart(path));
  return code;
}
int CreateUnnamed(const std::string& directory, FileHandle* file) {
  const int code =
      Planned(On("create-unnamed", ""), [&] { return native::CreateUnnamed(directory, file); });
  if (code == 0) TheFaults().Name(*file, "new");
  return code;
}
int CreateExclusive(const std::string& path, FileHandle* file) {
  const int code = Planned(On("create", ""), [&] { return native::CreateExclusive(path, file); });
  if (code == 0) TheFaults().Name(*file, "new");
  return code;
}
int GiveName(FileHandle file, const std::string& path) {
  return Planned(On("name", file), [&] { return native::GiveName(file, path); });
}
int WriteAll(FileHandle file, const char* data, size_t size) {
  return PlannedWrite(On("write", file), size,
                      [&](size_t part) { return native::WriteAll(file, data, part); });
}
int Overwrite(FileHandle file, const char* data, size_t size) {
  return PlannedWrite(On("overwrite", file), size,
                      [&](size_t part) { return native::Overwrite(file, data, part); });
}
int SyncFile(FileHandle file) {
  return Planned(On("sync", file), [&] { return native::SyncFile(file); });
}
int TakeOverFrom(FileHandle file, const FileInfo& old) {
  return Planned(On("mode", file), [&] { return native::TakeOverFrom(file, old); });
}
int ReplaceFile(const std::string& from, const std::string& to) {
  return Planned(On("replace", LastPart(to)), [&] { return native::ReplaceFile(from, to); });
}
int RemoveFile(const std::string& path) {
  return Planned(On("remove", LastPart(path)), [&] { return native::RemoveFile(path); });
}
int WriteToTerminal(FileHandle terminal, std::string_view bytes) {
  return PlannedWrite(On("console", ""), bytes.size(), [&](size_t part) {
    return native::WriteToTerminal(terminal, bytes.substr(0, part));
  });
}

}  // namespace quendril
