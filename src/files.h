// What the program builds on the system's file primitives, written once for
// every system: opening a BBS file, writing all of a text, rewriting a file in
// place, putting a file in another's place so that it lasts, and the
// unfinished bulletin that an interrupted run removes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "iostatus.h"
#include "pathparts.h"
#include "place.h"
#include "platform.h"

namespace quendril {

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
int PutInPlace(const Place& from, const Place& to);

// What an error number means, in the system's words.
std::string ErrorText(int code);

// A path of this machine, or text that names such paths, for a person: as
// PrintableText, and where drive letters are the system's own, with the
// system's backslashes throughout, though the program joins with '/'.
std::string ShownPath(std::string_view text);

// Whether a path is a link to a file that is not there, whose mending is the
// link's, not a folder to make.
bool IsLinkToNothing(const std::string& path);

// Text made with '\n' as the system's text has it: each line end the
// system's own (LineEnd()), for a stream that takes bytes as they are.
std::string WithSystemLineEnds(std::string_view text);

// What is called once, before the first file of the run's own that stays
// named while it is written: the stops that would leave it behind are
// caught from then on.
void SetNamingGuard(void (*guard)());
void GuardNamedFile();

// The temporary bulletin of an unfinished run, which an interrupted run
// removes; the store is made ready here so that a signal handler can remove
// it without allocating.
void SetPendingFile(const Place& place);
void ClearPendingFile();
// Removes it, from a signal handler or at the end of a failed run.
void DiscardPendingFile();

}  // namespace quendril
