// The operating system's own file and terminal primitives, one source per
// system. files.h and terminal.h give the run the same calls through calls.cpp,
// which passes them on; the test build links a version of it that makes any
// of them fail on demand, keyed by the call and the file, so that the same
// failures can be planned on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"

namespace quendril::native {

int OpenForReading(const std::string& path, FileHandle* file);
int ReadSome(FileHandle file, void* data, size_t size, size_t* got);
int SizeOf(FileHandle file, int64_t* size);
int InfoOfOpen(FileHandle file, FileInfo* info);
int CloseFile(FileHandle* file);
int InfoOf(const std::string& path, bool follow_links, FileInfo* info);
int OpenForWriting(const std::string& path, FileHandle* file);
int CreateUnnamed(const std::string& directory, FileHandle* file);
int CreateExclusive(const std::string& path, FileHandle* file);
int GiveName(FileHandle file, const std::string& path);
int WriteAll(FileHandle file, const char* data, size_t size);
int Overwrite(FileHandle file, const char* data, size_t size);
int SyncFile(FileHandle file);
int TakeOverFrom(FileHandle file, const FileInfo& old);
int ReplaceFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
int WriteToTerminal(FileHandle terminal, std::string_view bytes);

}  // namespace quendril::native
