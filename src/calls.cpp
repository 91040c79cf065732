// The primitives as the run calls them, passed on to the system's own.
#include "native.h"
#include "terminal.h"

namespace quendril {

// The native:: prefix is needed: this function has the same name and parameters, so an unqualified
// call here would find itself and recurse without end. The same holds for each forwarder below.
int OpenForReading(const std::string& path, FileHandle* file) {
  return native::OpenForReading(path, file);
}

// The byte count comes back through got, apart from the returned code, so a caller has to look at
// both.
int ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  return native::ReadSome(file, data, size, got);
}

int SizeOf(FileHandle file, int64_t* size) { return native::SizeOf(file, size); }

int InfoOfOpen(FileHandle file, FileInfo* info) { return native::InfoOfOpen(file, info); }

// Takes the handle by pointer, unlike the calls that only use it, so the native call can change
// the caller's own copy.
int CloseFile(FileHandle* file) { return native::CloseFile(file); }

int InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  return native::InfoOf(path, follow_links, info);
}

int OpenForWriting(const std::string& path, FileHandle* file) {
  return native::OpenForWriting(path, file);
}

int CreateUnnamed(const std::string& directory, FileHandle* file) {
  return native::CreateUnnamed(directory, file);
}

int CreateExclusive(const std::string& path, FileHandle* file) {
  return native::CreateExclusive(path, file);
}

int GiveName(FileHandle file, const std::string& path) { return native::GiveName(file, path); }

int WriteAll(FileHandle file, const char* data, size_t size) {
  return native::WriteAll(file, data, size);
}

int Overwrite(FileHandle file, const char* data, size_t size) {
  return native::Overwrite(file, data, size);
}

int SyncFile(FileHandle file) { return native::SyncFile(file); }

int TakeOverFrom(FileHandle file, const FileInfo& old) { return native::TakeOverFrom(file, old); }

// Both arguments are strings, so swapping them would still compile; the order must stay from, then
// to.
int ReplaceFile(const std::string& from, const std::string& to) {
  return native::ReplaceFile(from, to);
}

int RemoveFile(const std::string& path) { return native::RemoveFile(path); }

int WriteToTerminal(FileHandle terminal, std::string_view bytes) {
  return native::WriteToTerminal(terminal, bytes);
}

}  // namespace quendril
