// The file system's primitives, one source per operating system. Everything
// built on them (the record reader, the bulletin's safe replacement) is
// portable and lives in files of its own. Every call returns 0 or the
// operating system's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quendril {

// An open file; -1 when none.
struct FileHandle {
  int64_t Native = -1;
  bool IsOpen() const { return Native >= 0; }
};

// What the run needs to know of a file: what it is, who owns it, its
// permission bits, and which file it is, whatever the path that led to it.
struct FileInfo {
  bool Exists = false;
  bool IsLink = false;
  bool IsRegular = false;
  bool IsDirectory = false;
  uint32_t Mode = 0;        // permission bits, with the setuid, setgid and sticky bits
  uint32_t Attributes = 0;  // the system's own file attributes, where it has them
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint64_t Device = 0;
  uint64_t Number = 0;

  bool SameFileAs(const FileInfo& other) const {
    return Exists && other.Exists && Device == other.Device && Number == other.Number;
  }
};

// Opens an existing plain file for reading only. A directory, FIFO or device
// is refused (errors::Invalid, or the system's own number for a directory),
// as a read from it could wait forever or give no sensible size.
int OpenForReading(const std::string& path, FileHandle* file);
// Reads what is there, up to size bytes; *got is 0 at the end of the file.
int ReadSome(FileHandle file, void* data, size_t size, size_t* got);
int SizeOf(FileHandle file, int64_t* size);
int InfoOfOpen(FileHandle file, FileInfo* info);
int CloseFile(FileHandle* file);

// The file at a path, the link itself when follow_links is false. A path
// that does not exist is no error: Exists stays false.
int InfoOf(const std::string& path, bool follow_links, FileInfo* info);
// The path of the file a link finally leads to.
int ResolvedPath(const std::string& path, std::string* resolved);
// The names in a directory, "." and ".." left out.
int ListDirectory(const std::string& directory, std::vector<std::string>* names);

// Opens an existing file for writing without changing it, and without waiting
// for a reader of a FIFO.
int OpenForWriting(const std::string& path, FileHandle* file);
// A new file in a directory that has no name until it is given one;
// errors::NotSupported where the system cannot make one.
int CreateUnnamed(const std::string& directory, FileHandle* file);
// A new file at a path where nothing may stand yet, not even a link.
int CreateExclusive(const std::string& path, FileHandle* file);
// Gives an unnamed file its first name.
int GiveName(FileHandle file, const std::string& path);
// Writes all of it; 101 when the system takes fewer bytes than given.
int WriteAll(FileHandle file, const char* data, size_t size);
// Writes all of it from the start of the file, then cuts the file there.
int Overwrite(FileHandle file, const char* data, size_t size);
int SyncFile(FileHandle file);
// What a new file takes over from the one it will replace: the permission
// bits, then owner and group where this user may set them (POSIX); the
// attributes (Windows).
int TakeOverFrom(FileHandle file, const FileInfo& old);
// An exclusive lock on the open file, not waiting; *taken false when another
// process holds one.
int TryLock(FileHandle file, bool* taken);
// Puts one file in the place of another in one step, and makes it last.
int ReplaceFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);

// The absolute path of the current directory.
int CurrentDirectory(std::string* path);

// The user the run acts as.
uint32_t CurrentUser();

// Random bytes for names nobody can guess.
void RandomBytes(uint8_t* data, size_t size);

// The error numbers that the portable code gives itself, as this system
// numbers them: a path that may not be used, no permission, a name taken, a
// call the system or file system cannot do, no memory.
namespace errors {
int Invalid();
int AccessDenied();
int NotPermitted();
int Exists();
int NotSupported();
int NoMemory();
}  // namespace errors

// What an error number means, in the system's words.
std::string ErrorText(int code);

// Whether a stored path with a drive letter ("C:\RG\") is a path of this
// system as it stands, as on Windows.
bool DriveLettersAreNative();

// The temporary bulletin of an unfinished run, which an interrupted run
// removes: kept in static storage so that a signal handler can remove it
// without allocating.
void SetPendingFile(const std::string& path);
void ClearPendingFile();
void DiscardPendingFile();

}  // namespace quendril
