#include <windows.h>
// The system's headers name a call of their own so; the primitive keeps it.
#undef ReplaceFile

#include <cstring>
#include <string>

#include "cp437.h"
#include "files.h"
#include "native.h"
#include "process.h"

namespace quendril {
namespace {

HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file.Native); }
FileHandle HandleOf(HANDLE handle) { return FileHandle{reinterpret_cast<int64_t>(handle)}; }

// Stored paths are CP437 bytes, as the BBS wrote them; the system's names are
// Unicode, so a name with accented letters is the file the BBS meant.
std::wstring Wide(const std::string& path) {
  std::wstring wide;
  for (const char c : path) {
    const char32_t code = Cp437ToUnicode(static_cast<uint8_t>(c));
    // The control range is the PC's pictures on screen but plain bytes here.
    wide += static_cast<wchar_t>(static_cast<uint8_t>(c) < 0x20 ? static_cast<uint8_t>(c) : code);
  }
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  std::string narrow;
  for (; *wide; ++wide) {
    narrow += static_cast<char>(*wide < 0x20 ? *wide : UnicodeToCp437(*wide));
  }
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
  return info;
}

wchar_t pending_path[MAX_PATH * 2];
volatile LONG pending_set = 0;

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

namespace native {

// The BBS goes on reading and writing its files while the scan runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int OpenForReading(const std::string& path, FileHandle* file) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return ERROR_INVALID_PARAMETER;
  }
  *file = HandleOf(handle);
  return 0;
}

int ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  DWORD read = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(Native(file), data, asked, &read, nullptr)) return LastError();
  *got = read;
  return 0;
}

int SizeOf(FileHandle file, int64_t* size) {
  LARGE_INTEGER value;
  if (!::GetFileSizeEx(Native(file), &value)) return LastError();
  *size = value.QuadPart;
  return 0;
}

int InfoOfOpen(FileHandle file, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!::GetFileInformationByHandle(Native(file), &data)) return LastError();
  *info = InfoFrom(data, ::GetFileType(Native(file)));
  return 0;
}

int CloseFile(FileHandle* file) {
  const HANDLE handle = Native(*file);
  file->Native = -1;
  return ::CloseHandle(handle) ? 0 : LastError();
}

int InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
        code != ERROR_INVALID_NAME) {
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

int OpenForWriting(const std::string& path, FileHandle* file) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = HandleOf(handle);
  return 0;
}

int CreateUnnamed(const std::string&, FileHandle*) {
  // The system has no unnamed files; the new bulletin gets a name at once.
  return ERROR_NOT_SUPPORTED;
}

int CreateExclusive(const std::string& path, FileHandle* file) {
  const HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = HandleOf(handle);
  return 0;
}

int GiveName(FileHandle, const std::string&) { return ERROR_NOT_SUPPORTED; }

int WriteAll(FileHandle file, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(Native(file), data, part, &put, nullptr)) return LastError();
    if (put < part) return kShortWrite;
    data += put;
    size -= put;
  }
  return 0;
}

int Overwrite(FileHandle file, const char* data, size_t size) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(Native(file), start, nullptr, FILE_BEGIN)) return LastError();
  if (const int code = native::WriteAll(file, data, size)) return code;
  return ::SetEndOfFile(Native(file)) ? 0 : LastError();
}

int SyncFile(FileHandle file) { return ::FlushFileBuffers(Native(file)) ? 0 : LastError(); }

int TakeOverFrom(FileHandle file, const FileInfo& old) {
  // The old bulletin's attributes (hidden, archive, ...); owners are the
  // directory's to give. A read-only bulletin was refused before. Set through
  // the open handle by the call that Windows XP has (SetFileInformationByHandle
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

int ReplaceFile(const std::string& from, const std::string& to) {
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) ? 0 : LastError();
}

int RemoveFile(const std::string& path) {
  return ::DeleteFileW(Wide(path).c_str()) ? 0 : LastError();
}

}  // namespace native

int ResolvedPath(const std::string& path, std::string* resolved) {
  // Links to files came with Vista, and with them the call that follows one
  // to its file. It is looked up, not imported, so that the program loads on
  // XP, where a link is a directory junction, never a file, and the full path
  // of the name is all there is to find.
  using FinalPathOf = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  const auto final_path_of = reinterpret_cast<FinalPathOf>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  wchar_t buffer[MAX_PATH * 2];
  if (final_path_of == nullptr) {
    const DWORD length = ::GetFullPathNameW(Wide(path).c_str(), MAX_PATH * 2, buffer, nullptr);
    if (length == 0) return LastError();
    if (length >= MAX_PATH * 2) return ERROR_BUFFER_OVERFLOW;
    *resolved = Narrow(buffer);
    return 0;
  }
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), 0, native::kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const DWORD length = final_path_of(handle, buffer, MAX_PATH * 2, 0);
  const int code = LastError();
  ::CloseHandle(handle);
  if (length == 0 || length >= MAX_PATH * 2) return code ? code : ERROR_BUFFER_OVERFLOW;
  const wchar_t* start = buffer;
  if (std::wcsncmp(start, L"\\\\?\\", 4) == 0) start += 4;
  *resolved = Narrow(start);
  return 0;
}

int ListDirectory(const std::string& directory, std::vector<std::string>* names) {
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

int TryLock(FileHandle file, bool* taken) {
  OVERLAPPED at{};
  if (::LockFileEx(Native(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
    *taken = true;
    return 0;
  }
  const int code = LastError();
  if (code != ERROR_LOCK_VIOLATION) return code;
  *taken = false;
  return 0;
}

namespace errors {
int Invalid() { return ERROR_INVALID_PARAMETER; }
int AccessDenied() { return ERROR_ACCESS_DENIED; }
int NotPermitted() { return ERROR_ACCESS_DENIED; }
int Exists() { return ERROR_FILE_EXISTS; }
int NotSupported() { return ERROR_NOT_SUPPORTED; }
int NoMemory() { return ERROR_NOT_ENOUGH_MEMORY; }
}  // namespace errors

std::string ErrorText(int code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // The system ends its messages with a full stop and a line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

bool DriveLettersAreNative() { return true; }

int CurrentDirectory(std::string* path) {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, buffer);
  if (length == 0 || length >= MAX_PATH * 2) return LastError();
  *path = Narrow(buffer);
  // The portable code joins and climbs paths at forward slashes, which the
  // system takes as well.
  for (char& c : *path) c = c == '\\' ? '/' : c;
  return 0;
}

// Links are rare here and made by administrators; every one counts as the
// sysop's own.
uint32_t CurrentUser() { return 0; }

void RandomBytes(uint8_t* data, size_t size) {
  // RtlGenRandom, the system's random source from Windows XP on. Should it
  // ever fail, the name still differs from run to run and is created
  // exclusively, so a guessed one is refused, never written through.
  if (SystemFunction036(data, static_cast<ULONG>(size))) return;
  uint64_t mix = (uint64_t{::GetCurrentProcessId()} << 32) ^ ::GetTickCount() ^
                 reinterpret_cast<uintptr_t>(data);
  for (size_t k = 0; k < size; ++k) {
    mix = mix * 6364136223846793005u + 1442695040888963407u;
    data[k] = static_cast<uint8_t>(mix >> 56);
  }
}

void SetPendingFile(const std::string& path) {
  pending_set = 0;
  const std::wstring wide = Wide(path);
  if (wide.size() >= sizeof pending_path / sizeof pending_path[0]) return;
  std::wmemcpy(pending_path, wide.c_str(), wide.size() + 1);
  pending_set = 1;
}

void ClearPendingFile() { pending_set = 0; }

void DiscardPendingFile() {
  if (::InterlockedExchange(&pending_set, 0)) ::DeleteFileW(pending_path);
}

}  // namespace quendril
