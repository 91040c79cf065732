/*
 * Gives an inner platform the manners of Windows: drive letters, names that ignore case, Windows
 * error codes and file attributes. A path is made absolute by FullPath, mapped to a host path by
 * HostPath and then handed to the inner platform; PathOf goes the other way for paths that are
 * returned. Calls relative to a held directory find the stored spelling of a name with NameIn
 * instead. Inner error codes pass through Translated and file facts through AsWindowsSees, while
 * codes that are already Windows ones are returned as they are and must not be translated again.
 */
#include "windows_semantics.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quendril::testing {
namespace {

// Folds ASCII letters only, whatever the locale, so bytes above 0x7F match only themselves.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Upper(a[k]) != Upper(b[k])) return false;
  }
  return true;
}

// Tells a drive prefix by its first two bytes alone, so "C:", "c:MISC" and "C:/MISC" all have one.
bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && Upper(path[0]) >= 'A' && Upper(path[0]) <= 'Z';
}

// Adds a slash only where one is needed: "C:/" and "MISC" give "C:/MISC", and an empty directory
// gives the bare name.
std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Splits at slashes and drops empty parts, so "/A//B/" gives A and B, and a root gives none. The
// callers can therefore join pieces with a surplus slash.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Bytes no Windows name may hold.
bool IsValidPart(const std::string& part) {
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative, count
  // as a control byte and make the name invalid. Slashes are not looked for, since FullPath has
  // split the path at them already.
  for (const char c : part) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Used only on paths handed out. Within this class paths keep forward slashes, which PartsOf and
// Join rely on.
std::string WithBackslashes(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// Where the directory above a host path is.
std::string ParentOf(const std::string& host) {
  // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", the directory it is relative to.
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

WindowsSemantics::WindowsSemantics(Platform& inner, std::map<char, std::string> drives)
    : inner_(inner), drives_(std::move(drives)) {
  // Looks for a drive that already has the host's root, in which case no further drive is added.
  bool host_root = false;
  for (const auto& [letter, root] : drives_) host_root = host_root || root == "/";
  // Every path of this machine lies on some drive, as every path of a
  // Windows machine does.
  // Built apart: GCC 12 takes an assignment of "/" here for an overlapping
  // copy, and warns.
  if (!host_root) drives_.try_emplace('H', std::string(1, '/'));
}

// Turns a path into "X:/part/part" with an upper-case letter, without asking whether anything is
// there. The result is written only on success, and failures are Windows codes already.
int WindowsSemantics::FullPath(const std::string& path, std::string* full) {
  std::string text = path;
  for (char& c : text) c = c == '\\' ? '/' : c;
  std::string here;
  if (const int code = CurrentDirectory(&here)) return code;
  // A path that names no drive is taken on the current one. CurrentDirectory gives the form
  // "C:/DOS", so the letter is at 0 and the directory starts at 2.
  char letter = here[0];
  std::string rest;
  if (HasDrive(text)) {
    letter = Upper(text[0]);
    rest = text.substr(2);
    // "C:MISC" is MISC in that drive's current directory.
    if (rest.empty() || rest[0] != '/')
      rest = (letter == here[0] ? here.substr(2) : "/") + "/" + rest;
  } else if (!text.empty() && text[0] == '/') {
    // A leading slash means the root of the current drive: with "C:/DOS" current, "\MISC" is
    // "C:/MISC".
    rest = text;
  } else {
    // With "C:/DOS" current, "MISC" becomes "/DOS/MISC". An empty path adds nothing and so names
    // the current directory itself.
    rest = here.substr(2) + "/" + text;
  }
  // HostPath looks the letter up with at(), which throws for an unknown one, so unknown drives
  // have to be turned away here.
  if (drives_.count(letter) == 0) return windows::kPathNotFound;
  std::vector<std::string> parts;
  for (const std::string& part : PartsOf(rest)) {
    if (part == ".") continue;
    // Going up from the root stays at the root, so a path cannot climb off its drive:
    // "C:/A/../../B" is "C:/B".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // The drive's colon was cut off above, so a colon still found here, as in "C:/A:B", makes the
    // name invalid.
    if (!IsValidPart(part)) return windows::kInvalidName;
    parts.push_back(part);
  }
  *full = std::string(1, letter) + ":/";
  for (const std::string& part : parts) *full = Join(*full, part);
  return 0;
}

// Folds every failure into an empty string, for a caller that does not need the code.
std::string WindowsSemantics::HostPathOf(const std::string& path) {
  std::string host;
  return HostPath(path, &host) == 0 ? host : "";
}

// Walks down from the drive's host root one part at a time, replacing each by the spelling found
// on the disk. With C at "/b" and a folder "Misc" there, "c:\misc\x" gives "/b/Misc/x" if no x
// exists in either case. A missing part is no failure.
int WindowsSemantics::HostPath(const std::string& path, std::string* found) {
  std::string full;
  if (const int code = FullPath(path, &full)) return code;
  std::string host = drives_.at(full[0]);
  // The first three characters are the letter, colon and slash, which the drive's root replaces.
  for (const std::string& part : PartsOf(full.substr(3))) {
    std::string name = part;
    FileInfo info;
    const std::string exact = Join(host, part);
    // The exact spelling wins, so the directory is listed only when it is absent. Links are not
    // followed here, so a link whose target is gone still counts as a name that is there.
    if (inner_.InfoOf(exact, false, &info) != 0 || !info.Exists) {
      std::vector<std::string> names;
      // When the listing fails or has no match, the part keeps the caller's spelling, which lets a
      // new file be created under the name asked for.
      if (inner_.ListDirectory(host, &names) == 0) {
        for (const std::string& there : names) {
          if (SameIgnoringCase(there, part)) name = there;
        }
      }
    }
    // The next part is looked up below the spelling just found, so the parts have to be settled
    // from left to right.
    host = Join(host, name);
  }
  *found = std::move(host);
  return 0;
}

// Picks the drive with the longest root that holds the path, so a drive set inside another wins:
// with C at "/b" and H at "/", "/b/MISC" is "C:/MISC" and "/etc" is "H:/etc". Between equal roots
// the lower letter wins, as the map is sorted.
std::string WindowsSemantics::PathOf(const std::string& host) const {
  char best = 0;
  size_t best_size = 0;
  for (const auto& [letter, root] : drives_) {
    // The slash test after the prefix keeps "/board" from claiming "/board2/X". A root of "/"
    // needs its own case, as the character after it is already part of a name.
    const bool below = host == root || root == "/" ||
                       (host.compare(0, root.size(), root) == 0 && host[root.size()] == '/');
    if (below && (best == 0 || root.size() > best_size)) {
      best = letter;
      best_size = root.size();
    }
  }
  // Zero stands for no drive found; the host path is then returned unchanged.
  if (best == 0) return host;
  // The root "/" is not cut off, and PartsOf drops the slash that is left in front in either case.
  const std::string rest = drives_.at(best) == "/" ? host : host.substr(best_size);
  std::string path = std::string(1, best) + ":/";
  for (const std::string& part : PartsOf(rest)) path = Join(path, part);
  return path;
}

// Maps an errno value to a Windows code. The host path serves only ENOENT, where the parent
// decides which code is given; calls on open files and held directories leave it out.
int WindowsSemantics::Translated(int code, const std::string& host) const {
  switch (code) {
    case 0:
      return 0;
    case ENOENT: {
      // The system tells a missing file in a folder that is there from a
      // folder on the way that is not.
      if (host.empty()) return windows::kFileNotFound;
      FileInfo parent;
      // For "/b/MISC/X" this asks whether "/b/MISC" is a directory. Links are followed, so a
      // parent reached through a link counts as there.
      return inner_.InfoOf(ParentOf(host), true, &parent) == 0 && parent.IsDirectory
                 ? windows::kFileNotFound
                 : windows::kPathNotFound;
    }
    case ENOTDIR:
      return windows::kPathNotFound;
    case EPERM:
    case EACCES:
    case EISDIR:
      return windows::kAccessDenied;
    case EIO:
      return windows::kIoDevice;
    case EBADF:
      return windows::kInvalidHandle;
    case ENOMEM:
      return windows::kNotEnoughMemory;
    case EEXIST:
      return windows::kFileExists;
    case EINVAL:
    case ENXIO:
    case ESPIPE:
      return windows::kInvalidParameter;
    case EFBIG:
      return windows::kFileTooLarge;
    case ENOSPC:
    case EDQUOT:
      return windows::kDiskFull;
    case EROFS:
      return windows::kWriteProtect;
    case EPIPE:
      return windows::kBrokenPipe;
    case ENAMETOOLONG:
      return windows::kFilenameTooLong;
    case ENOSYS:
      return windows::kCallNotImplemented;
    case ENOTEMPTY:
      return windows::kDirNotEmpty;
    case ELOOP:
      return windows::kCantResolveFilename;
    case ENOTSUP:
      return windows::kNotSupported;
    // A lock held elsewhere is refused with EAGAIN on POSIX; here that becomes a lock violation.
    case EAGAIN:
      return windows::kLockViolation;
    // An unlisted code still becomes a failure, never 0, so an error cannot pass for success.
    default:
      return windows::kGenFailure;
  }
}

// Does for one name in a held directory what HostPath does for a path: the exact spelling first,
// then the first match that ignores case. If the directory cannot be listed or has no match, the
// name comes back unchanged and the call that follows meets the error itself.
std::string WindowsSemantics::NameIn(FileHandle directory, const std::string& name) {
  FileInfo info;
  if (inner_.InfoAt(directory, name, &info) == 0 && info.Exists) return name;
  std::vector<std::string> names;
  if (inner_.ListHeld(directory, &names) != 0) return name;
  for (const std::string& there : names) {
    if (SameIgnoringCase(there, name)) return there;
  }
  return name;
}

// The port's view of a file: the read-only attribute for the permission
// bits, and an owner that means nothing.
FileInfo WindowsSemantics::AsWindowsSees(FileInfo info) const {
  // A fresh value drops whatever the inner platform left in the other fields.
  if (!info.Exists) return FileInfo{};
  constexpr uint32_t kReadOnly = 0x1, kDirectory = 0x10, kNormal = 0x80, kReparsePoint = 0x400;
  // A file is read-only when no one may write it: mode 0644 becomes 0666 with the normal
  // attribute, and 0444 stays 0444 with the read-only one. The execute bits are lost.
  const bool read_only = (info.Mode & 0222) == 0;
  info.Mode = read_only ? 0444 : 0666;
  info.Attributes = (read_only ? kReadOnly : 0) | (info.IsDirectory ? kDirectory : 0) |
                    (info.IsLink ? kReparsePoint : 0);
  // The normal attribute stands only alone, so it is set once it is known that there is no other.
  if (info.Attributes == 0) info.Attributes = kNormal;
  // A link is not a regular file here, even if the inner platform says so.
  info.IsRegular = info.IsRegular && !info.IsLink;
  info.Owner = info.Group = kNobodysOwner;
  info.Changed = info.Modified;
  return info;
}

// The values are given by position, so their order must follow the fields of ErrorNumbers. Several
// fields share a code, which means that a caller cannot tell those cases apart by the number.
const ErrorNumbers& WindowsSemantics::Errors() {
  static constexpr ErrorNumbers kNumbers{windows::kInvalidParameter,
                                         windows::kCallNotImplemented,
                                         windows::kAccessDenied,
                                         windows::kAccessDenied,
                                         windows::kFileExists,
                                         windows::kNotSupported,
                                         windows::kNotEnoughMemory,
                                         windows::kFileTooLarge,
                                         windows::kAccessDenied,
                                         windows::kFileNotFound,
                                         windows::kRetry,
                                         windows::kPathNotFound,
                                         windows::kNotFound,
                                         windows::kSharingViolation};
  return kNumbers;
}

// HostPath's failures are Windows codes already and are returned directly; only the inner
// platform's go through Translated.
int WindowsSemantics::OpenForReading(const std::string& path, FileHandle* file) {
  std::string host;
  if (const int code = HostPath(path, &host)) return code;
  if (const int code = inner_.OpenForReading(host, file)) return Translated(code, host);
  // A folder opened as a file is refused.
  FileInfo info;
  // POSIX lets a directory be opened for reading, so the open alone does not refuse it. The handle
  // is closed first, as the caller gets an error and has nothing to close.
  if (inner_.InfoOfOpen(*file, &info) == 0 && info.IsDirectory) {
    inner_.CloseFile(file);
    return windows::kAccessDenied;
  }
  return 0;
}
int WindowsSemantics::ReadSome(FileHandle file, void* data, size_t size, size_t* got) {
  return Translated(inner_.ReadSome(file, data, size, got));
}
int WindowsSemantics::ReadAt(FileHandle file, int64_t offset, void* data, size_t size,
                             size_t* got) {
  return Translated(inner_.ReadAt(file, offset, data, size, got));
}
void WindowsSemantics::PrepareForWriting(void* data, size_t size) {
  inner_.PrepareForWriting(data, size);
}

int WindowsSemantics::SizeOf(FileHandle file, int64_t* size) {
  return Translated(inner_.SizeOf(file, size));
}
int WindowsSemantics::InfoOfOpen(FileHandle file, FileInfo* info) {
  const int code = Translated(inner_.InfoOfOpen(file, info));
  // Converted only on success, since a failed call need not have filled in the facts.
  if (code == 0) *info = AsWindowsSees(*info);
  return code;
}
int WindowsSemantics::CloseFile(FileHandle* file) { return Translated(inner_.CloseFile(file)); }

// Absence is an answer and not an error: the call returns 0 with Exists false. The facts are
// cleared in that case, so nothing the caller had in them survives.
int WindowsSemantics::InfoOf(const std::string& path, bool follow_links, FileInfo* info) {
  std::string host;
  // A name the system cannot hold, or a drive it has not, is not there.
  if (HostPath(path, &host) != 0) {
    *info = FileInfo{};
    return 0;
  }
  const int code = inner_.InfoOf(host, follow_links, info);
  // Translated would make these two codes errors, so they are caught before it.
  if (code == ENOENT || code == ENOTDIR) {
    *info = FileInfo{};
    return 0;
  }
  if (code == 0) *info = AsWindowsSees(*info);
  return Translated(code, host);
}

int WindowsSemantics::ResolvedPath(const std::string& path, std::string* resolved) {
  std::string host;
  if (const int code = HostPath(path, &host)) return code;
  std::string real;
  // The inner platform resolves links to a host path, which then has to be put back on a drive. A
  // link may lead to a different drive from the one asked for.
  if (const int code = inner_.ResolvedPath(host, &real)) return Translated(code, host);
  *resolved = WithBackslashes(PathOf(real));
  return 0;
}

// Links are resolved whole.
int WindowsSemantics::ReadLink(const std::string&, std::string*) { return windows::kNotSupported; }

int WindowsSemantics::ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  std::string host;
  if (const int code = HostPath(directory.empty() ? "." : directory, &host)) return code;
  const int code = inner_.ListDirectory(host, names);
  // A missing directory is a path not found even if its parent exists, where Translated would say
  // file not found.
  return code == ENOENT ? windows::kPathNotFound : Translated(code, host);
}

int WindowsSemantics::HoldDirectory(const std::string& path, FileHandle* directory) {
  std::string host;
  if (const int code = HostPath(path, &host)) return code;
  const int code = inner_.HoldDirectory(host, directory);
  // A folder that is not there is a path not found, as DOS says.
  if (code == ENOENT) return windows::kPathNotFound;
  // Translated would call this a path not found; here a file in the directory's place has a code
  // of its own.
  if (code == ENOTDIR) return windows::kDirectory;
  return Translated(code, host);
}

// Checks before it opens, so that a missing name, a link and a plain file each get their Windows
// code. A link is refused even if it leads to a directory.
int WindowsSemantics::HoldDirectoryAt(FileHandle directory, const std::string& name,
                                      FileHandle* held) {
  const std::string there = NameIn(directory, name);
  FileInfo info;
  // InfoAt of this class returns Windows codes and reports an invalid name as missing, so such a
  // name ends as a path not found.
  if (const int code = InfoAt(directory, there, &info)) return code;
  if (!info.Exists) return windows::kPathNotFound;
  if (info.IsLink || !info.IsDirectory) return windows::kDirectory;
  return Translated(inner_.HoldDirectoryAt(directory, there, held));
}

int WindowsSemantics::PathOfHeld(FileHandle directory, std::string* path) {
  std::string host;
  if (const int code = inner_.PathOfHeld(directory, &host)) return Translated(code);
  *path = WithBackslashes(PathOf(host));
  return 0;
}

// The counterpart of InfoOf for a held directory: an invalid or missing name gives 0 with Exists
// false.
int WindowsSemantics::InfoAt(FileHandle directory, const std::string& name, FileInfo* info) {
  if (!IsValidPart(name)) {
    *info = FileInfo{};
    return 0;
  }
  const int code = inner_.InfoAt(directory, NameIn(directory, name), info);
  if (code == ENOENT || code == ENOTDIR) {
    *info = FileInfo{};
    return 0;
  }
  if (code == 0) *info = AsWindowsSees(*info);
  return Translated(code);
}

int WindowsSemantics::ReadLinkAt(FileHandle, const std::string&, std::string*, FileInfo*) {
  return windows::kNotSupported;
}

int WindowsSemantics::ListHeld(FileHandle directory, std::vector<std::string>* names) {
  return Translated(inner_.ListHeld(directory, names));
}

int WindowsSemantics::OpenForReadingAt(FileHandle directory, const std::string& name,
                                       FileHandle* file) {
  // This open does not follow a link in the last place; the inner platform reports one as ELOOP.
  // That needs catching first, because Translated gives ELOOP another code.
  const int code = inner_.OpenForReadingAt(directory, NameIn(directory, name), file);
  // The link itself is what opens there, and no plain file.
  if (code == ELOOP) return windows::kInvalidParameter;
  if (code != 0) return Translated(code);
  FileInfo info;
  // As in OpenForReading, a directory that did open is closed again and refused.
  if (inner_.InfoOfOpen(*file, &info) == 0 && info.IsDirectory) {
    inner_.CloseFile(file);
    return windows::kAccessDenied;
  }
  return 0;
}

int WindowsSemantics::OpenForWritingAt(FileHandle directory, const std::string& name,
                                       FileHandle* file) {
  const int code = inner_.OpenForWritingAt(directory, NameIn(directory, name), file);
  // ELOOP is a link, and ENXIO is what POSIX gives for a pipe without a reader. Both get the code
  // used for something that is no plain file.
  if (code == ELOOP || code == ENXIO) return windows::kInvalidParameter;
  return Translated(code);
}

// No unnamed files here.
int WindowsSemantics::CreateUnnamedIn(FileHandle, FileHandle*) { return windows::kNotSupported; }

int WindowsSemantics::CreateExclusiveAt(FileHandle directory, const std::string& name,
                                        FileHandle* file) {
  // NameIn gives a different spelling only if a file has the name in another case: with "FILE.TMP"
  // there, "file.tmp" is taken. The inner create would miss that, as it compares exactly. The same
  // spelling goes on to it and fails there with EEXIST, which becomes the same code.
  if (NameIn(directory, name) != name) return windows::kFileExists;
  return Translated(inner_.CreateExclusiveAt(directory, name, file));
}

int WindowsSemantics::GiveNameAt(FileHandle, FileHandle, const std::string&) {
  return windows::kNotSupported;
}

// A rename with write-through: its name is on the disk when it returns.
int WindowsSemantics::RenameAt(FileHandle from_directory, const std::string& from,
                               FileHandle to_directory, const std::string& to) {
  // The target is looked up too, so renaming onto "quendril.asc" replaces an existing
  // "QUENDRIL.ASC", keeping the old spelling, instead of leaving two files whose names differ only
  // in case.
  if (const int code = inner_.RenameAt(from_directory, NameIn(from_directory, from), to_directory,
                                       NameIn(to_directory, to))) {
    return Translated(code);
  }
  // The directory is synced through the inner platform, because SyncHeld of this class does
  // nothing. If the sync fails, the error is returned although the rename has been done.
  return Translated(inner_.SyncHeld(to_directory));
}

int WindowsSemantics::RemoveAt(FileHandle directory, const std::string& name) {
  return Translated(inner_.RemoveAt(directory, NameIn(directory, name)));
}
// The name is used exactly as given. NameIn builds strings and lists the directory, which a signal
// handler must not do, so the caller has to pass the stored spelling.
void WindowsSemantics::RemoveAtFromSignal(FileHandle directory, const char* name) {
  inner_.RemoveAtFromSignal(directory, name);
}
// The renames have reached the disk already.
int WindowsSemantics::SyncHeld(FileHandle) { return 0; }

int WindowsSemantics::WriteSome(FileHandle file, const char* data, size_t size, size_t* put) {
  return Translated(inner_.WriteSome(file, data, size, put));
}
int WindowsSemantics::WriteAt(FileHandle file, int64_t offset, const char* data, size_t size,
                              size_t* put) {
  return Translated(inner_.WriteAt(file, offset, data, size, put));
}
int WindowsSemantics::Truncate(FileHandle file, int64_t size) {
  return Translated(inner_.Truncate(file, size));
}
// The writes find out whether the disk has room.
int WindowsSemantics::Reserve(FileHandle, int64_t) { return 0; }
int WindowsSemantics::SyncFile(FileHandle file) { return Translated(inner_.SyncFile(file)); }
// The attributes a file takes over mean nothing to this machine, and the
// folder gives the access to a new file.
// The file's own attributes are not kept here: the new file keeps its mode.
int WindowsSemantics::GiveModeOf(FileHandle, const FileInfo&) { return 0; }
// No owners, and no extended attributes beside the file's own.
int WindowsSemantics::GiveOwner(FileHandle, uint32_t, uint32_t) { return windows::kNotSupported; }
int WindowsSemantics::ExtendedAttributeNames(FileHandle, std::vector<std::string>*) {
  return windows::kNotSupported;
}
int WindowsSemantics::ReadExtendedAttribute(FileHandle, const std::string&, std::string*) {
  return windows::kNotSupported;
}
int WindowsSemantics::WriteExtendedAttribute(FileHandle, const std::string&, const std::string&) {
  return windows::kNotSupported;
}
int WindowsSemantics::TryLock(FileHandle file, bool* taken) {
  return Translated(inner_.TryLock(file, taken));
}

// Gives forward slashes, unlike ResolvedPath and PathOfHeld, because FullPath builds relative
// paths on the result.
int WindowsSemantics::CurrentDirectory(std::string* path) {
  std::string host;
  if (const int code = inner_.CurrentDirectory(&host)) return Translated(code);
  *path = PathOf(host);
  return 0;
}

// Changes the inner platform's directory and keeps no copy, so CurrentDirectory and relative paths
// follow it at once. There is one current directory, not one for each drive.
int WindowsSemantics::ChangeDirectory(const std::string& path) {
  std::string host;
  if (const int code = HostPath(path, &host)) return code;
  return Translated(inner_.ChangeDirectory(host), host);
}

bool WindowsSemantics::OwnersAreKnown() { return false; }
// The number means nothing here, as OwnersAreKnown says false.
uint32_t WindowsSemantics::CurrentUser() { return 0; }
int WindowsSemantics::ActAs(uint32_t, uint32_t) { return windows::kNotSupported; }
int WindowsSemantics::RandomBytes(uint8_t* data, size_t size) {
  return Translated(inner_.RandomBytes(data, size));
}

// The system's own words, as its port gives them without the full stop.
std::string WindowsSemantics::ErrorText(int code) {
  static const std::map<int, std::string> kTexts = {
      {windows::kFileNotFound, "The system cannot find the file specified"},
      {windows::kPathNotFound, "The system cannot find the path specified"},
      {windows::kAccessDenied, "Access is denied"},
      {windows::kInvalidHandle, "The handle is invalid"},
      {windows::kNotSupported, "The request is not supported"},
      {windows::kFileExists, "The file exists"},
      {windows::kInvalidParameter, "The parameter is incorrect"},
      {windows::kDiskFull, "There is not enough space on the disk"},
      {windows::kInvalidName, "The filename, directory name, or volume label syntax is incorrect"},
      {windows::kDirectory, "The directory name is invalid"},
  };
  // A code without a text is given by number, as "error 1234", so a caller gets some words for any
  // code.
  const auto found = kTexts.find(code);
  return found == kTexts.end() ? "error " + std::to_string(code) : found->second;
}

bool WindowsSemantics::DriveLettersAreNative() { return true; }
// A file held open cannot be renamed over; the wait is a real one.
bool WindowsSemantics::OpenFilesBlockReplacement() { return true; }
void WindowsSemantics::Pause(int milliseconds) { inner_.Pause(milliseconds); }

TerminalFacts WindowsSemantics::OpenTerminal() { return inner_.OpenTerminal(); }
TerminalFacts WindowsSemantics::StandardOutputTerminal() { return inner_.StandardOutputTerminal(); }
bool WindowsSemantics::StandardErrorIsTheTerminal() { return inner_.StandardErrorIsTheTerminal(); }
// Which file it is matters only to the journal, which Windows has not.
int WindowsSemantics::InfoOfStandardError(FileInfo* info, bool* terminal) {
  // The inner call still fills in whether it is a terminal; only the file's facts are cleared
  // afterwards, even if it fails.
  const int code = inner_.InfoOfStandardError(info, terminal);
  *info = {};
  return Translated(code);
}
bool WindowsSemantics::EnvironmentVariable(const std::string& name, std::string* value) {
  return inner_.EnvironmentVariable(name, value);
}
int64_t WindowsSemantics::Now(int* minutes_east) { return inner_.Now(minutes_east); }
// The code is passed on untranslated, in the inner platform's own numbers, which are also what the
// inner TerminalIsGone judges.
int WindowsSemantics::WriteTerminal(FileHandle terminal, std::string_view bytes) {
  return inner_.WriteTerminal(terminal, bytes);
}
bool WindowsSemantics::TerminalIsGone(int code) { return inner_.TerminalIsGone(code); }
std::unique_ptr<ConsoleCells> WindowsSemantics::ConsoleOf(FileHandle terminal) {
  return inner_.ConsoleOf(terminal);
}

// Nothing of the kind here: the run keeps the rights it has.
int WindowsSemantics::RestrictTo(const std::vector<FenceRule>&, FenceStep* step) {
  *step = FenceStep::None;
  return windows::kNotSupported;
}

int WindowsSemantics::WriteStandardOutput(std::string_view text) {
  return Translated(inner_.WriteStandardOutput(text));
}
int WindowsSemantics::WriteStandardError(std::string_view text) {
  return Translated(inner_.WriteStandardError(text));
}
std::string_view WindowsSemantics::LineEnd() { return "\r\n"; }
void WindowsSemantics::UseBinaryStandardOutput() { inner_.UseBinaryStandardOutput(); }
bool WindowsSemantics::StandardStreamIsClosed(int stream) {
  return inner_.StandardStreamIsClosed(stream);
}
int WindowsSemantics::OpenNullDevice(bool for_reading, FileHandle* file) {
  return Translated(inner_.OpenNullDevice(for_reading, file));
}
int WindowsSemantics::OpenInert(FileHandle* file) { return Translated(inner_.OpenInert(file)); }
int WindowsSemantics::FillStandardStream(int stream, FileHandle* file) {
  return Translated(inner_.FillStandardStream(stream, file));
}
// The signals are this system's: a test sends them as it would to a run.
void WindowsSemantics::PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                                         void (*on_signal)()) {
  inner_.PlanEndingSignals(causes, plan, on_signal);
}
void WindowsSemantics::HoldSignals(bool hold) { inner_.HoldSignals(hold); }
void WindowsSemantics::EndProcess(int status) {
  inner_.EndProcess(status);
  // Ends the process here if the inner call should return, so that control never goes back to the
  // caller.
  std::abort();
}

}  // namespace quendril::testing
