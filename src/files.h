// What the program builds on the system's file primitives, written once for
// every system: opening a BBS file, writing all of a text, rewriting a file in
// place, putting a file in another's place so that it lasts, and the
// unfinished bulletin that an interrupted run removes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "place.h"
#include "platform.h"

namespace quendril {

// Error codes of the program's own: a record read that came back short, and a
// write that stored fewer bytes than it was given (a full disk). No system
// numbers an error below 0, so neither is ever taken for one of the system's
// (Linux's 100 and 101 are a network down or unreachable); the run's end
// shows them as 100 and 101, the codes the BBS's batch files know.
constexpr int kShortRead = -100;
constexpr int kShortWrite = -101;

// Opens an existing plain file for reading only. A directory, FIFO or device
// is refused (errors::IsDirectory, errors::Invalid), as a read from it could
// wait forever or give no sensible size.
int OpenPlainFile(const std::string& path, FileHandle* file);
// The same for a name in a held directory, where a link is refused.
int OpenPlainFileAt(const Place& place, FileHandle* file);

// Writes all of it; kShortWrite when the system takes fewer bytes than given.
int WriteAll(FileHandle file, const char* data, size_t size);
// Writes all of it from the start of the file, then cuts the file there.
int Overwrite(FileHandle file, const char* data, size_t size);

// Puts one file in the place of another in one step, and makes the new name
// last by syncing the directory. A file system that cannot sync a directory
// still has the file in place, so that failure is no failure of the run.
int ReplaceFile(const Place& from, const Place& to);

// The parts of a host path: its directory ("." when it has none), its last
// part, and another name in the same directory.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Beside(const std::string& path, const std::string& name);
// A path split into its parts at the given separators; empty parts (a
// doubled or trailing separator) are dropped.
std::vector<std::string> PartsOf(std::string_view path, std::string_view separators);

// What an error number means, in the system's words.
std::string ErrorText(int code);

// Text made with '\n' as the system's text has it: each line end the
// system's own (LineEnd()), for a stream that takes bytes as they are.
std::string WithSystemLineEnds(std::string_view text);

// The temporary bulletin of an unfinished run, which an interrupted run
// removes; the store is made ready here so that a signal handler can remove
// it without allocating.
void SetPendingFile(const Place& place);
void ClearPendingFile();
// Removes it, from a signal handler or at the end of a failed run.
void DiscardPendingFile();

}  // namespace quendril
