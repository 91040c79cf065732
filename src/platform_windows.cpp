// The Windows system's primitives: system calls and the conversions they need.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform.h"

namespace quendril {
namespace {

HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file.Native); }
FileHandle HandleOf(HANDLE handle) { return FileHandle{reinterpret_cast<int64_t>(handle)}; }

// The program's names are bytes, each the character kNameCharacters gives it;
// the system's are Unicode.
std::wstring Wide(const std::string& path) {
  std::wstring wide;
  for (const char c : path) wide += static_cast<wchar_t>(kNameCharacters[static_cast<uint8_t>(c)]);
  return wide;
}

// A character no byte stands for is '?', which no name may hold.
char ByteOf(wchar_t character) {
  for (size_t byte = 0; byte < kNameCharacters.size(); ++byte) {
    if (kNameCharacters[byte] == character) return static_cast<char>(byte);
  }
  return '?';
}

std::string Narrow(const wchar_t* wide) {
  std::string narrow;
  for (; *wide; ++wide) narrow += ByteOf(*wide);
  return narrow;
}

int LastError() { return static_cast<int>(::GetLastError()); }

FileInfo InfoFrom(const BY_HANDLE_FILE_INFORMATION& data, DWORD type) {
  FileInfo info;
  info.Exists = true;
  info.IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.IsLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.IsRegular = !info.IsDirectory && !info.IsLink && type == FILE_TYPE_DISK;
  // The read-only attribute is the one permission the system keeps in a file.
  info.Mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  info.Attributes = data.dwFileAttributes;
  info.Device = data.dwVolumeSerialNumber;
  info.Number = (uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
  info.Size = static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
  // The handle's information has no change time of its own, so the last
  // write stands for both.
  const uint64_t written =
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  info.Modified = info.Changed = static_cast<int64_t>(written);
  return info;
}

// Links to files came with Vista, and with them the call that names the file
// a handle holds. It is looked up, not imported, so that the program loads
// on XP.
using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
FinalPathCall FinalPathCallOf() {
  return reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
}

bool HasFinalPaths() { return FinalPathCallOf() != nullptr; }

int FinalPathOf(HANDLE handle, std::string* path) {
  const FinalPathCall final_path_of = FinalPathCallOf();
  if (final_path_of == nullptr) return ERROR_NOT_SUPPORTED;
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = final_path_of(handle, buffer, MAX_PATH * 2, 0);
  const int code = LastError();
  if (length == 0 || length >= MAX_PATH * 2) return code ? code : ERROR_BUFFER_OVERFLOW;
  const wchar_t* start = buffer;
  if (std::wcsncmp(start, L"\\\\?\\", 4) == 0) start += 4;
  *path = Narrow(start);
  return 0;
}

}  // namespace

// Calls of the system's own that Windows XP has but the headers declare only
// for later versions, if at all.
struct IoStatusBlock {
  union {
    LONG Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
extern "C" LONG NTAPI NtSetInformationFile(HANDLE file, IoStatusBlock* status, PVOID information,
                                           ULONG length, int information_class);
extern "C" ULONG NTAPI RtlNtStatusToDosError(LONG status);
// RtlGenRandom, exported by that name.
extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

// The BBS goes on reading and writing its files while the scan runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an open came to: 0 with the file handed over, or the error.
int ResultOfOpen(HANDLE handle, FileHandle* file) {
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = HandleOf(handle);
  return 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool WindowSize(HANDLE console, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(console, &info)) return false;
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

TerminalFacts FactsOf(HANDLE handle) {
  TerminalFacts facts;
  facts.Handle = HandleOf(handle);
  WindowSize(handle, &facts.Columns, &facts.Rows);
  return facts;
}

int WriteHandle(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  while (!text.empty()) {
    DWORD put = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
      return LastError();
    }
    if (put == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(put);
  }
  return 0;
}

void (*interrupt_handler)() = nullptr;

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown: the
// handler cleans up, then the system ends the process as it would.
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (interrupt_handler != nullptr) interrupt_handler();
  return FALSE;
}

COORD CellAt(int column, int row) { return {static_cast<SHORT>(column), static_cast<SHORT>(row)}; }

// The console's cells through its own calls, which take the PC's colour
// attributes and UTF-16 text.
class WindowsConsole final : public ConsoleCells {
 public:
  explicit WindowsConsole(HANDLE console) : console_(console) {}

  int State(int* left, int* top, uint16_t* attribute) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return LastError();
    *left = info.srWindow.Left;
    *top = info.srWindow.Top;
    *attribute = info.wAttributes;
    return 0;
  }

  int Draw(const ConsoleStep* steps, size_t count) override {
    int first = 0;
    for (size_t k = 0; k < count; ++k) {
      const int code = Take(steps[k]);
      if (first == 0) first = code;
    }
    return first;
  }

 private:
  int Take(const ConsoleStep& step) {
    const WORD attribute = step.Attribute;
    switch (step.What) {
      case ConsoleStep::Kind::kFillAll: {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!::GetConsoleScreenBufferInfo(console_, &info)) return LastError();
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        DWORD done = 0;
        if (!::FillConsoleOutputCharacterW(console_, L' ', cells, {0, 0}, &done) ||
            !::FillConsoleOutputAttribute(console_, attribute, cells, {0, 0}, &done)) {
          return LastError();
        }
        return 0;
      }
      case ConsoleStep::Kind::kSetCursor:
        return Did(::SetConsoleCursorPosition(console_, CellAt(step.Column, step.Row)));
      case ConsoleStep::Kind::kSetAttribute:
        return Did(::SetConsoleTextAttribute(console_, attribute));
      case ConsoleStep::Kind::kWrite: {
        DWORD written = 0;
        return Did(::WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(step.Text.data()),
                                   static_cast<DWORD>(step.Text.size()), &written, nullptr));
      }
      case ConsoleStep::Kind::kScroll: {
        const SMALL_RECT cells{static_cast<SHORT>(step.Column), static_cast<SHORT>(step.Row),
                               static_cast<SHORT>(step.Right), static_cast<SHORT>(step.Bottom)};
        CHAR_INFO blank;
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = attribute;
        return Did(::ScrollConsoleScreenBufferW(console_, &cells, nullptr,
                                                CellAt(step.ToColumn, step.ToRow), &blank));
      }
    }
    return ERROR_INVALID_PARAMETER;
  }

  static int Did(BOOL done) { return done ? 0 : LastError(); }

  HANDLE console_;
};

class WindowsPlatform final : public Platform {
 public:
  int OpenForReading(const std::string& path, FileHandle* file) override {
    return ResultOfOpen(::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                        file);
  }

  int ReadSome(FileHandle file, void* data, size_t size, size_t* got) override {
    DWORD read = 0;
    const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(Native(file), data, asked, &read, nullptr)) return LastError();
    *got = read;
    return 0;
  }

  int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) override {
    // A read at an offset on a handle opened for reading in turn moves the
    // file's position to the end of what it read; the position is put back,
    // so that the reads in turn go on where they were.
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(Native(file), LARGE_INTEGER{}, &position, FILE_CURRENT)) {
      return LastError();
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD read = 0;
    const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    const bool done = ::ReadFile(Native(file), data, asked, &read, &at) != 0;
    const int code = done ? 0 : LastError();
    if (!::SetFilePointerEx(Native(file), position, nullptr, FILE_BEGIN)) return LastError();
    if (code != 0 && code != ERROR_HANDLE_EOF) return code;
    *got = read;
    return 0;
  }

  // Windows XP has no call that makes pages ready ahead of their first use.
  void PrepareForWriting(void*, size_t) override {}

  int SizeOf(FileHandle file, int64_t* size) override {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(Native(file), &value)) return LastError();
    *size = value.QuadPart;
    return 0;
  }

  int InfoOfOpen(FileHandle file, FileInfo* info) override {
    BY_HANDLE_FILE_INFORMATION data;
    if (!::GetFileInformationByHandle(Native(file), &data)) return LastError();
    *info = InfoFrom(data, ::GetFileType(Native(file)));
    return 0;
  }

  int CloseFile(FileHandle* file) override {
    const HANDLE handle = Native(*file);
    file->Native = -1;
    return ::CloseHandle(handle) ? 0 : LastError();
  }

  int InfoOf(const std::string& path, bool follow_links, FileInfo* info) override {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const int code = LastError();
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
          code != ERROR_INVALID_NAME && code != ERROR_BAD_PATHNAME) {
        return code;
      }
      *info = FileInfo{};
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION data;
    const bool known = ::GetFileInformationByHandle(handle, &data);
    const int code = LastError();
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    if (!known) return code;
    *info = InfoFrom(data, type);
    return 0;
  }

  int ResolvedPath(const std::string& path, std::string* resolved) override {
    // Where the system cannot follow a link to its file (XP, where a link is
    // a directory junction, never a file), the full path of the name is all
    // there is to find.
    if (!HasFinalPaths()) return FullPathOf(path, resolved);
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    const int code = FinalPathOf(handle, resolved);
    ::CloseHandle(handle);
    return code;
  }

  // Links here are resolved whole, by ResolvedPath.
  int ReadLink(const std::string&, std::string*) override { return ERROR_NOT_SUPPORTED; }

  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override {
    std::wstring pattern = Wide(directory.empty() ? "." : directory);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    names->clear();
    do {
      const std::string name = Narrow(found.cFileName);
      if (name != "." && name != "..") names->push_back(name);
    } while (::FindNextFileW(search, &found));
    const int code = LastError();
    ::FindClose(search);
    return code == ERROR_NO_MORE_FILES ? 0 : code;
  }

  // A directory is held by a handle that lets nobody delete or rename it, nor
  // any folder above it, while the run holds it. The system cannot open a
  // file relative to a handle through the calls XP has, so files in it are
  // reached by the held folder's path and a plain name, which the handle
  // keeps meaning the same folder; reparse points are opened as themselves.
  int HoldDirectory(const std::string& path, FileHandle* directory) override {
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (const int code = ResultOfOpen(handle, directory)) {
      // A folder that is not there is a path not found, as DOS says; so is
      // one by a name the system cannot spell, which names nothing here.
      const bool missing =
          code == ERROR_FILE_NOT_FOUND || code == ERROR_INVALID_NAME || code == ERROR_BAD_PATHNAME;
      return missing ? ERROR_PATH_NOT_FOUND : code;
    }
    std::string full;
    if (FullPathOf(path, &full) != 0) full = path;
    Locked lock(held_lock_);
    held_[directory->Native] = full;
    return 0;
  }

  int HoldDirectoryAt(FileHandle directory, const std::string& name, FileHandle* held) override {
    FileInfo info;
    if (const int code = InfoAt(directory, name, &info)) return code;
    if (!info.Exists) return ERROR_PATH_NOT_FOUND;
    if (info.IsLink || !info.IsDirectory) return ERROR_DIRECTORY;
    return HoldDirectory(In(directory, name), held);
  }

  int PathOfHeld(FileHandle directory, std::string* path) override {
    if (FinalPathOf(Native(directory), path) == 0) return 0;
    *path = HeldPath(directory);
    return 0;
  }

  int InfoAt(FileHandle directory, const std::string& name, FileInfo* info) override {
    return InfoOf(In(directory, name), false, info);
  }

  int ReadLinkAt(FileHandle, const std::string&, std::string*, FileInfo*) override {
    return ERROR_NOT_SUPPORTED;
  }

  int ListHeld(FileHandle directory, std::vector<std::string>* names) override {
    return ListDirectory(HeldPath(directory), names);
  }

  int OpenForReadingAt(FileHandle directory, const std::string& name, FileHandle* file) override {
    return ResultOfOpen(
        ::CreateFileW(Wide(In(directory, name)).c_str(), GENERIC_READ, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
        file);
  }

  int OpenForWritingAt(FileHandle directory, const std::string& name, FileHandle* file) override {
    const HANDLE handle =
        ::CreateFileW(Wide(In(directory, name)).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (const int code = ResultOfOpen(handle, file)) return code;
    FileInfo info;
    const int code = InfoOfOpen(*file, &info);
    if (code == 0 && info.IsRegular) return 0;
    CloseFile(file);
    return code != 0 ? code : ERROR_INVALID_PARAMETER;
  }

  // The system has no unnamed files; the new bulletin gets a name at once.
  int CreateUnnamedIn(FileHandle, FileHandle*) override { return ERROR_NOT_SUPPORTED; }

  int CreateExclusiveAt(FileHandle directory, const std::string& name, FileHandle* file) override {
    return ResultOfOpen(::CreateFileW(Wide(In(directory, name)).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr),
                        file);
  }

  int GiveNameAt(FileHandle, FileHandle, const std::string&) override {
    return ERROR_NOT_SUPPORTED;
  }

  // The system replaces no file that is open, as the old bulletin is for a
  // moment while another run looks at it or the BBS shows it to a caller;
  // a rename does, so the move is tried again for a while.
  int RenameAt(FileHandle from_directory, const std::string& from, FileHandle to_directory,
               const std::string& to) override {
    const std::wstring source = Wide(In(from_directory, from));
    const std::wstring target = Wide(In(to_directory, to));
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return ::MoveFileExW(source.c_str(), target.c_str(), flags) ? 0 : LastError();
  }

  int RemoveAt(FileHandle directory, const std::string& name) override {
    return ::DeleteFileW(Wide(In(directory, name)).c_str()) ? 0 : LastError();
  }

  // The console's events reach the handler on a thread of its own, where
  // the conversion may allocate.
  void RemoveAtFromSignal(FileHandle directory, const char* name) override {
    ::DeleteFileW(Wide(In(directory, name)).c_str());
  }

  // A move with MOVEFILE_WRITE_THROUGH has reached the disk when it returns.
  int SyncHeld(FileHandle) override { return 0; }

  int WriteSome(FileHandle file, const char* data, size_t size, size_t* put) override {
    DWORD wrote = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(Native(file), data, part, &wrote, nullptr)) return LastError();
    *put = wrote;
    return 0;
  }

  int WriteAt(FileHandle file, int64_t offset, const char* data, size_t size,
              size_t* put) override {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!::SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN)) return LastError();
    return WriteSome(file, data, size, put);
  }

  int Truncate(FileHandle file, int64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = size;
    if (!::SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN)) return LastError();
    return ::SetEndOfFile(Native(file)) ? 0 : LastError();
  }

  int SyncFile(FileHandle file) override {
    return ::FlushFileBuffers(Native(file)) ? 0 : LastError();
  }

  // The writes find out whether the disk has room.
  int Reserve(FileHandle, int64_t) override { return ERROR_NOT_SUPPORTED; }

  int GiveModeOf(FileHandle file, const FileInfo& old) override {
    // The old bulletin's attributes (hidden, archive, ...); the read-only
    // one is the caller's to refuse, not to give. Set through the open
    // handle by the call that Windows XP has (SetFileInformationByHandle
    // came with Vista); times left zero stay as they are.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    struct {
      LARGE_INTEGER Created, Accessed, Written, Changed;
      ULONG Attributes;
    } basic{};
    basic.Attributes = (old.Attributes & kKept) ? (old.Attributes & kKept) : FILE_ATTRIBUTE_NORMAL;
    IoStatusBlock status{};
    constexpr int kFileBasicInformation = 4;
    const LONG result =
        NtSetInformationFile(Native(file), &status, &basic, sizeof basic, kFileBasicInformation);
    return result >= 0 ? 0 : static_cast<int>(RtlNtStatusToDosError(result));
  }

  // Owners are the directory's to give.
  int GiveOwner(FileHandle, uint32_t, uint32_t) override { return ERROR_NOT_SUPPORTED; }

  // The attributes that count here are the file's own, given with its mode.
  int ExtendedAttributeNames(FileHandle, std::vector<std::string>*) override {
    return ERROR_NOT_SUPPORTED;
  }
  int ReadExtendedAttribute(FileHandle, const std::string&, std::string*) override {
    return ERROR_NOT_SUPPORTED;
  }
  int WriteExtendedAttribute(FileHandle, const std::string&, const std::string&) override {
    return ERROR_NOT_SUPPORTED;
  }

  int TryLock(FileHandle file, bool* taken) override {
    OVERLAPPED at{};
    *taken = ::LockFileEx(Native(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                          0, &at) != 0;
    if (*taken) return 0;
    const int code = LastError();
    return code == ERROR_LOCK_VIOLATION ? 0 : code;
  }

  int CurrentDirectory(std::string* path) override {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, buffer);
    if (length == 0 || length >= MAX_PATH * 2) return LastError();
    *path = Narrow(buffer);
    // The portable code joins and climbs paths at forward slashes, which the
    // system takes as well.
    for (char& c : *path) c = c == '\\' ? '/' : c;
    return 0;
  }

  int ChangeDirectory(const std::string& path) override {
    return ::SetCurrentDirectoryW(Wide(path).c_str()) ? 0 : LastError();
  }

  // Files here have access lists, not owners by number.
  bool OwnersAreKnown() override { return false; }
  uint32_t CurrentUser() override { return 0; }
  // Every run acts as the user who started it.
  int ActAs(uint32_t, uint32_t) override { return ERROR_NOT_SUPPORTED; }

  // RtlGenRandom, the system's random source from Windows XP on.
  int RandomBytes(uint8_t* data, size_t size) override {
    return SystemFunction036(data, static_cast<ULONG>(size)) ? 0 : ERROR_GEN_FAILURE;
  }

  std::string ErrorText(int code) override {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    if (text != nullptr) ::LocalFree(text);
    // The system ends its messages with a full stop and a line end.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
    return message;
  }

  bool DriveLettersAreNative() override { return true; }
  bool OpenFilesBlockReplacement() override { return true; }
  void Pause(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }

  // One number for denied and not permitted; a directory opened as a file is
  // refused as access denied; a missing folder on the way is a path not
  // found, apart from a missing file.
  const ErrorNumbers& Errors() override {
    static constexpr ErrorNumbers kNumbers{ERROR_INVALID_PARAMETER,
                                           ERROR_CALL_NOT_IMPLEMENTED,
                                           ERROR_ACCESS_DENIED,
                                           ERROR_ACCESS_DENIED,
                                           ERROR_FILE_EXISTS,
                                           ERROR_NOT_SUPPORTED,
                                           ERROR_NOT_ENOUGH_MEMORY,
                                           ERROR_FILE_TOO_LARGE,
                                           ERROR_ACCESS_DENIED,
                                           ERROR_FILE_NOT_FOUND,
                                           ERROR_RETRY,
                                           ERROR_PATH_NOT_FOUND,
                                           ERROR_NOT_FOUND,
                                           ERROR_SHARING_VIOLATION};
    return kNumbers;
  }

  TerminalFacts OpenTerminal() override {
    // The console itself, whatever standard output was redirected to; none
    // for a scheduled task or a service.
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE || !IsConsole(console)) return {};
    return FactsOf(console);
  }

  TerminalFacts StandardOutputTerminal() override {
    return FactsOf(::GetStdHandle(STD_OUTPUT_HANDLE));
  }

  bool StandardErrorIsTheTerminal() override { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

  // Which file it is matters only to the journal, which Windows has not.
  int InfoOfStandardError(FileInfo* info, bool* terminal) override {
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    *terminal = IsConsole(handle) || ::GetFileType(handle) == FILE_TYPE_CHAR;
    *info = {};
    return 0;
  }

  // The C library's, as XP has it; the names here are ASCII.
  bool EnvironmentVariable(const std::string& name, std::string* value) override {
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) return false;
    *value = found;
    return true;
  }

  int64_t Now(int* minutes_east) override {
    // 100-nanosecond ticks since 1601, of which 1601 to 1970 are this many.
    constexpr uint64_t kTicksTo1970 = 116444736000000000ull;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    TIME_ZONE_INFORMATION zone;
    const DWORD which = ::GetTimeZoneInformation(&zone);
    LONG bias = which == TIME_ZONE_ID_INVALID ? 0 : zone.Bias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    *minutes_east = -static_cast<int>(bias);
    return static_cast<int64_t>((ticks - kTicksTo1970) / 10000000u);
  }

  // Redirected: the bytes go on as they are, for a file or a pipe.
  int WriteTerminal(FileHandle terminal, std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      if (!::WriteFile(Native(terminal), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                       nullptr)) {
        return LastError();
      }
      bytes.remove_prefix(put);
    }
    return 0;
  }

  bool TerminalIsGone(int code) override {
    return code == ERROR_INVALID_HANDLE || code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ||
           code == ERROR_PIPE_NOT_CONNECTED;
  }

  std::unique_ptr<ConsoleCells> ConsoleOf(FileHandle terminal) override {
    if (!IsConsole(Native(terminal))) return nullptr;
    return std::make_unique<WindowsConsole>(Native(terminal));
  }

  // Nothing of the kind here: the run keeps the rights it has.
  int RestrictTo(const std::vector<FenceRule>&, FenceStep* step) override {
    *step = FenceStep::None;
    return ERROR_NOT_SUPPORTED;
  }

  int WriteStandardOutput(std::string_view text) override {
    return WriteHandle(STD_OUTPUT_HANDLE, text);
  }
  int WriteStandardError(std::string_view text) override {
    return WriteHandle(STD_ERROR_HANDLE, text);
  }
  std::string_view LineEnd() override { return "\r\n"; }
  void UseBinaryStandardOutput() override { ::_setmode(::_fileno(stdout), _O_BINARY); }

  bool StandardStreamIsClosed(int stream) override {
    const HANDLE handle = ::GetStdHandle(StandardHandleOf(stream));
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  }

  int OpenNullDevice(bool, FileHandle* file) override {
    return ResultOfOpen(
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr),
        file);
  }

  int OpenInert(FileHandle* file) override {
    // A directory's handle takes no writes.
    return ResultOfOpen(::CreateFileW(L".", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                        file);
  }

  // Handles are never reused for the standard streams here; a missing one
  // only needs somewhere harmless for what is written to it.
  int FillStandardStream(int stream, FileHandle* file) override {
    const HANDLE handle = Native(*file);
    file->Native = -1;
    return ::SetStdHandle(StandardHandleOf(stream), handle) ? 0 : LastError();
  }

  // The console's events come to one handler, which has them all. A closed
  // pipe and a file-size limit are failed writes here already.
  void PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                         void (*on_signal)()) override {
    if ((causes & CauseBit(SignalCause::kStop)) == 0) return;
    if (plan({0, SignalCause::kStop, false}) != SignalPlan::kCatch) return;
    interrupt_handler = on_signal;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }

  void HoldSignals(bool) override {}

  void EndProcess(int status) override { std::exit(status); }

 private:
  static DWORD StandardHandleOf(int stream) {
    return stream == 0 ? STD_INPUT_HANDLE : stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  }

  static int FullPathOf(const std::string& path, std::string* full) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameW(Wide(path).c_str(), MAX_PATH * 2, buffer, nullptr);
    if (length == 0) return LastError();
    if (length >= MAX_PATH * 2) return ERROR_BUFFER_OVERFLOW;
    *full = Narrow(buffer);
    return 0;
  }

  std::string HeldPath(FileHandle directory) {
    Locked lock(held_lock_);
    const auto found = held_.find(directory.Native);
    return found == held_.end() ? std::string() : found->second;
  }

  std::string In(FileHandle directory, const std::string& name) {
    std::string path = HeldPath(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
  }

  // The console's events reach RemoveAtFromSignal on a thread of their own.
  class Lock {
   public:
    Lock() { ::InitializeCriticalSection(&section_); }
    CRITICAL_SECTION* Section() { return &section_; }

   private:
    CRITICAL_SECTION section_;
  };
  class Locked {
   public:
    explicit Locked(Lock& lock) : section_(lock.Section()) { ::EnterCriticalSection(section_); }
    ~Locked() { ::LeaveCriticalSection(section_); }

   private:
    CRITICAL_SECTION* section_;
  };
  Lock held_lock_;
  std::map<int64_t, std::string> held_;
};

}  // namespace

Platform& NativeSystem() {
  static WindowsPlatform system;
  return system;
}

}  // namespace quendril
