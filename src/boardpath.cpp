#include "boardpath.h"

#include <cstdlib>
#include <vector>

#include "files.h"

namespace quendril {
namespace {

constexpr size_t kMaxPath = 79;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (UpperAscii(a[k]) != UpperAscii(b[k])) return false;
  }
  return true;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool Exists(const std::string& path) {
  FileInfo info;
  return System().InfoOf(path.empty() ? "." : path, true, &info) == 0 && info.Exists;
}

// A path split into its parts at the given separators; empty parts (a
// doubled or trailing separator) are dropped.
std::vector<std::string> PartsOf(std::string_view path, std::string_view separators) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (separators.find(c) == std::string_view::npos) {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

enum class Match { kFound, kMissing, kAmbiguous };

// One part in a directory: as it stands, or else its one entry that differs
// only in the case of ASCII letters, as DOS would find it.
Match MatchPart(const std::string& directory, const std::string& part, std::string* path) {
  *path = Join(directory, part);
  if (part == "." || part == ".." || Exists(*path)) return Match::kFound;
  std::vector<std::string> names;
  if (System().ListDirectory(directory.empty() ? "." : directory, &names) != 0)
    return Match::kMissing;
  int found = 0;
  for (const std::string& name : names) {
    if (!SameIgnoringCase(name, part)) continue;
    *path = Join(directory, name);
    ++found;
  }
  if (found == 1) return Match::kFound;
  *path = Join(directory, part);
  return found == 0 ? Match::kMissing : Match::kAmbiguous;
}

// The parts from a directory on; the last one may be missing when it is a
// file the run makes. On failure, *path is the path as far as it was tried.
bool MatchParts(std::string directory, const std::vector<std::string>& parts, bool make_last,
                std::string* path) {
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string next;
    const Match match = MatchPart(directory, parts[k], &next);
    directory = std::move(next);
    if (match == Match::kFound) continue;
    const bool last = k + 1 == parts.size();
    if (last && make_last && match == Match::kMissing) break;
    for (size_t rest = k + 1; rest < parts.size(); ++rest) directory = Join(directory, parts[rest]);
    *path = directory;
    return false;
  }
  *path = directory;
  return true;
}

// A host path: as it stands when that works, otherwise each part that is not
// found as it stands matched without regard to case.
HostPath FindHostPath(const std::string& stored, bool make_last, const BoardPlace& place) {
  const std::string as_stored = Join(place.Base, stored);
  if (Exists(as_stored)) return {stored, as_stored, true};
  HostPath found{stored, as_stored, false};
  const bool absolute = !stored.empty() && stored[0] == '/';
  found.Found =
      MatchParts(absolute ? "/" : place.Base, PartsOf(stored, "/"), make_last, &found.Host);
  return found;
}

// The roots a drive may stand for: the one set for it, or every directory from
// the BBS directory up, nearest first, since the BBS lies on that drive.
std::vector<std::string> DriveRoots(std::optional<char> drive, const BoardPlace& place) {
  if (drive && place.DriveRoot) {
    if (auto root = place.DriveRoot(UpperAscii(*drive))) return {*root};
  }
  std::vector<std::string> roots;
  std::string directory = place.Absolute.empty() ? "/" : place.Absolute;
  for (;;) {
    roots.push_back(directory);
    const auto slash = directory.find_last_of('/');
    if (directory == "/" || slash == std::string::npos) break;
    directory = slash == 0 ? "/" : directory.substr(0, slash);
  }
  return roots;
}

HostPath FindDosPath(const std::string& stored, bool make_last, const BoardPlace& place) {
  HostPath found{stored, "", false};
  std::string_view rest = stored;
  std::optional<char> drive;
  if (HasDrive(rest)) {
    drive = rest[0];
    rest.remove_prefix(2);
  }
  const std::vector<std::string> parts = PartsOf(rest, "\\/");
  const bool from_root = drive || (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'));
  if (!from_root) {
    found.Found = MatchParts(place.Base, parts, make_last, &found.Host);
    return found;
  }
  for (const std::string& root : DriveRoots(drive, place)) {
    found.Found = MatchParts(root, parts, make_last, &found.Host);
    if (found.Found) break;
  }
  return found;
}

// Where drive letters are the system's own, a path that exists as stored,
// or whose directory does for a file the run makes, is that path.
bool WorksAsNativePath(const std::string& stored, bool make_last) {
  if (Exists(stored)) return true;
  const auto separator = stored.find_last_of("\\/");
  return make_last && separator != std::string::npos && Exists(stored.substr(0, separator + 1));
}

HostPath Find(std::string_view directory, std::string_view name, bool make_last,
              const BoardPlace& place) {
  const std::string stored = BbsPath(directory, name);
  if (!IsDosPath(stored)) return FindHostPath(stored, make_last, place);
  if (System().DriveLettersAreNative() && WorksAsNativePath(stored, make_last)) {
    return {stored, stored, true};
  }
  return FindDosPath(stored, make_last, place);
}

}  // namespace

BoardPlace CurrentBoardPlace() {
  BoardPlace place;
  // Without it, the drive search starts from the root.
  if (System().CurrentDirectory(&place.Absolute) != 0) place.Absolute.clear();
  place.DriveRoot = [](char drive) -> std::optional<std::string> {
    const std::string variable = std::string("QUENDRIL_DRIVE_") + drive;
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return std::nullopt;
    return std::string(root);
  };
  return place;
}

std::string BbsPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += name;
  if (const auto nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

bool IsDosPath(std::string_view path) {
  return path.find('\\') != std::string_view::npos || HasDrive(path);
}

HostPath FindBoardFile(std::string_view directory, std::string_view name, const BoardPlace& place) {
  return Find(directory, name, false, place);
}

HostPath FindBoardTarget(std::string_view directory, std::string_view name,
                         const BoardPlace& place) {
  return Find(directory, name, true, place);
}

}  // namespace quendril
