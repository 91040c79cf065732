#include "boardpath.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "files.h"
#include "text.h"

namespace quendril {
namespace {

constexpr size_t kMaxPath = 79;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

std::string JoinAll(std::string directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) directory = Join(directory, name);
  return directory;
}

FileInfo InfoAt(const std::string& path) {
  FileInfo info;
  if (System().InfoOf(path.empty() ? "." : path, true, &info) != 0) info.Exists = false;
  return info;
}

bool Exists(const std::string& path) { return InfoAt(path).Exists; }

// The directory above a path, by its text: the path the sysop sees, which
// may run through links. Empty above the top.
std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || path == "/") return "";
  if (slash == 0) return "/";
  // "C:/" is the top of a Windows drive.
  if (slash == 2 && HasDrive(path)) return path.size() > 3 ? path.substr(0, 3) : "";
  return path.substr(0, slash);
}

// Whether a path lies at or below a directory, both resolved.
bool IsBelow(const std::string& path, const std::string& directory) {
  if (path == directory) return true;
  std::string prefix = directory;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return path.compare(0, prefix.size(), prefix) == 0;
}

std::string Resolved(const std::string& path) {
  std::string resolved;
  if (System().ResolvedPath(path.empty() ? "." : path, &resolved) != 0) return {};
  return WithSlashes(std::move(resolved));
}

// A folder's path as the system itself knows it, from the folder held: a
// folder the run may enter but not reach from the top (a board below
// another user's private folder) has one too.
std::string ResolvedFolder(const std::string& path) {
  Place held;
  std::string resolved;
  if (HoldDirectoryPlace(path, &held) != 0 || System().PathOfHeld(held.Handle(), &resolved) != 0) {
    return Resolved(path);
  }
  return WithSlashes(std::move(resolved));
}

// How DOSBox shows a long host name to DOS, as seen in its own listings:
// a name is shown as it stands when it has no space and, up to its first
// dot, at most eight characters and at most three after that dot; any other
// name gets an alias of the first characters of its name without spaces or
// leading dots, a "~" and a number, and the first three characters after its
// last dot. The number only counts the names that share the first
// characters, in the order DOSBox first read the directory.
bool DosBoxShowsAsItStands(std::string_view name) {
  if (name.empty() || name[0] == '.' || name.find(' ') != std::string_view::npos) return false;
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  return dot <= 8 && name.size() - dot - 1 <= 3;
}

struct AliasParts {
  std::string Name;
  std::string Extension;
};

AliasParts AliasPartsOf(std::string_view long_name) {
  std::string text;
  for (const char c : long_name) {
    if (c != ' ') text += UpperAscii(c);
  }
  text.erase(0, text.find_first_not_of('.') == std::string::npos ? text.size()
                                                                 : text.find_first_not_of('.'));
  const auto first_dot = text.find('.');
  if (first_dot == std::string::npos) return {text, ""};
  return {text.substr(0, first_dot), text.substr(text.rfind('.') + 1, 3)};
}

// A stored part that has the form of an alias, "RENEGA~1" or "VERYLO~2.TXT":
// the characters before the "~", and the extension.
std::optional<AliasParts> AsAlias(std::string_view part) {
  const auto dot = part.find('.');
  const std::string_view name = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  const auto tilde = name.rfind('~');
  if (name.size() > 8 || extension.size() > 3 || tilde == std::string_view::npos || tilde == 0 ||
      tilde + 1 == name.size()) {
    return std::nullopt;
  }
  for (size_t k = tilde + 1; k < name.size(); ++k) {
    if (!IsDigit(name[k])) return std::nullopt;
  }
  return AliasParts{std::string(name.substr(0, tilde)), std::string(extension)};
}

bool AliasCouldStandFor(const AliasParts& alias, std::string_view long_name) {
  if (DosBoxShowsAsItStands(long_name)) return false;
  const AliasParts parts = AliasPartsOf(long_name);
  return SameIgnoringCase(parts.Name.substr(0, alias.Name.size()), alias.Name) &&
         SameIgnoringCase(parts.Extension, alias.Extension);
}

enum class Match { kFound, kMissing, kAmbiguous, kUnlistable };

struct PartMatch {
  Match Outcome = Match::kMissing;
  std::string Name;  // the entry found
  std::vector<std::string> Candidates;
  int Code = 0;
};

PartMatch OneOf(std::vector<std::string> names) {
  if (names.empty()) return {};
  if (names.size() == 1) return {Match::kFound, names[0], {}, 0};
  // In one order, whatever order the directory lists them in.
  std::sort(names.begin(), names.end());
  return {Match::kAmbiguous, "", std::move(names), 0};
}

// One part in a directory: as it stands; else its one entry that differs
// only in the case of ASCII letters, as DOS would find it; else, for a part
// of the form NAME~N, the one long name DOSBox could show by that alias.
PartMatch MatchPart(const std::string& directory, const std::string& part) {
  if (Exists(Join(directory, part))) return {Match::kFound, part, {}, 0};
  std::vector<std::string> names;
  if (const int code = System().ListDirectory(directory.empty() ? "." : directory, &names)) {
    // A part before this one that is no folder, such as a dangling link, is
    // a path that leads nowhere; a folder that cannot be read is not.
    if (!InfoAt(directory).IsDirectory) return {};
    return {Match::kUnlistable, "", {}, code};
  }
  std::vector<std::string> same_but_case;
  for (const std::string& name : names) {
    if (SameIgnoringCase(name, part)) same_but_case.push_back(name);
  }
  if (!same_but_case.empty()) return OneOf(std::move(same_but_case));
  const auto alias = AsAlias(part);
  if (!alias) return {};
  std::vector<std::string> long_names;
  for (const std::string& name : names) {
    if (AliasCouldStandFor(*alias, name)) long_names.push_back(name);
  }
  return OneOf(std::move(long_names));
}

std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

std::string Shown(const std::string& directory) { return directory.empty() ? "." : directory; }

// A walk through the parts of a stored path from a directory, a drive's root
// or the BBS directory, with the parts above it that ".." may climb back to.
struct Walk {
  std::string Top;                   // nothing leads above it
  std::vector<std::string> Climbed;  // host names below Top, in order
  bool MayClimbAboveStart = true;    // false where Top's place on its drive is unknown
};

struct WalkOutcome {
  bool Found = false;
  std::string Path;  // found, or as far as it was tried
  PathProblem Problem = PathProblem::NotFound;
  std::string Why;
  int Code = 0;
};

WalkOutcome WalkParts(Walk walk, const std::vector<std::string>& parts, bool make_last) {
  WalkOutcome outcome;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    const std::string directory = JoinAll(walk.Top, walk.Climbed);
    if (part == ".") continue;
    if (part == "..") {
      // DOS stays at the root.
      if (!walk.Climbed.empty()) {
        walk.Climbed.pop_back();
      } else if (!walk.MayClimbAboveStart) {
        outcome.Path = directory;
        outcome.Problem = PathProblem::NoRoot;
        outcome.Why = "\"..\" climbs above the BBS directory, and no drive's root is known yet";
        return outcome;
      }
      continue;
    }
    const PartMatch match = MatchPart(directory, part);
    if (match.Outcome == Match::kFound) {
      walk.Climbed.push_back(match.Name);
      continue;
    }
    const bool last = k + 1 == parts.size();
    if (last && make_last && match.Outcome == Match::kMissing) {
      walk.Climbed.push_back(part);
      break;
    }
    std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(k), parts.end());
    outcome.Path = JoinAll(directory, rest);
    if (match.Outcome == Match::kAmbiguous) {
      outcome.Problem = PathProblem::Ambiguous;
      outcome.Why =
          part + " in " + Shown(directory) + " could be any of " + ListOf(match.Candidates);
    } else if (match.Outcome == Match::kUnlistable) {
      outcome.Problem = PathProblem::Unlistable;
      outcome.Code = match.Code;
      outcome.Why = Shown(directory) + " cannot be listed: " + ErrorText(match.Code);
    } else {
      outcome.Why = "no " + part + " in " + Shown(directory);
    }
    return outcome;
  }
  outcome.Found = true;
  outcome.Path = JoinAll(walk.Top, walk.Climbed);
  outcome.Problem = PathProblem::None;
  return outcome;
}

// Whether the path found lies in one of the folders it may lie in, links
// followed; for a file the run makes, its directory. The empty string when
// it does, else where it leads.
// *own is the path itself resolved, where it was.
std::string LeadsOutside(const std::string& path, const std::vector<std::string>& allowed,
                         bool make_last, std::string* own = nullptr) {
  // The bulletin's own name may be a link, which the replacement judges by
  // whose it is; its directory is what must lie inside.
  std::string resolved, itself;
  if (!make_last && System().ResolvedPath(path, &itself) == 0) {
    resolved = WithSlashes(itself);
    if (own != nullptr) *own = std::move(itself);
  }
  if (resolved.empty()) resolved = Resolved(ParentOf(path).empty() ? "." : ParentOf(path));
  if (resolved.empty()) return {};  // nothing there yet to lead anywhere
  for (const std::string& folder : allowed) {
    if (!folder.empty() && IsBelow(resolved, folder)) return {};
  }
  return resolved;
}

std::string DriveVariable(char letter) { return std::string("QUENDRIL_DRIVE_") + letter; }

std::string SetDriveRemedy(char letter) {
  return "set " + DriveVariable(letter) + " to the folder mounted as " + letter + ":";
}

// Two entries a stored name could stand for: DOS, or DOSBox, would take one
// of them, and which cannot be told from here.
constexpr std::string_view kAmbiguousRemedy = "rename or move the one that is not meant";

// A path from the BBS directory that climbs above it, where nothing yet
// tells which folder its drive's root is.
constexpr std::string_view kClimbRemedy =
    "store the directory from its drive's root (C:\\...), or set the QUENDRIL_DRIVE_ variable of "
    "the BBS's drive to the folder mounted as that drive";

// What is wrong with a folder given as a drive's root.
std::string RootProblem(const std::string& drive_name, const std::string& root) {
  const FileInfo info = InfoAt(root);
  const std::string what = "the root of " + drive_name + ", " + root + ", ";
  if (!info.Exists) return what + "does not exist";
  if (info.IsDirectory) return {};
  return what + (info.IsRegular ? "is a file, not a folder" : "is not a folder");
}

HostPath At(std::string stored, std::string host, bool found) {
  HostPath path;
  path.Stored = std::move(stored);
  path.Host = std::move(host);
  path.Found = found;
  return path;
}

HostPath Fails(HostPath found, PathProblem problem, std::string why, std::string remedy = {},
               int code = 0) {
  found.Found = false;
  found.Problem = problem;
  found.Why = std::move(why);
  found.Remedy = std::move(remedy);
  if (code == 0) {
    code = problem == PathProblem::NotFound || problem == PathProblem::Ambiguous ||
                   problem == PathProblem::NoRoot
               ? errors::PathNotFound()
               : errors::Invalid();
  }
  found.Code = code;
  return found;
}

HostPath FromWalk(HostPath found, const WalkOutcome& walk, std::string remedy) {
  found.Host = walk.Path;
  if (walk.Found) {
    found.Found = true;
    return found;
  }
  if (walk.Problem == PathProblem::Ambiguous) remedy = kAmbiguousRemedy;
  if (walk.Problem == PathProblem::Unlistable) remedy.clear();
  return Fails(std::move(found), walk.Problem, walk.Why, std::move(remedy), walk.Code);
}

// The host's own root, or a Windows volume's, which the search for a drive's
// root never settles on: a path stored whole from there would make every
// path on the drive lead anywhere. The sysop may still set it.
bool IsHostRoot(const std::string& path) {
  return path.empty() || path == "/" || (path.size() == 3 && HasDrive(path) && path[2] == '/');
}

// A board whose drive was found by the search from its folder up may be a
// copy inside a live board, with its own RENEGADE.DAT but none of the
// folders it stores: the search then finds the live board's. The folder of
// that other board, a folder above this board's that holds a RENEGADE.DAT
// of its own and the path found, or empty.
std::string OtherBoardAbove(const std::string& board, const std::string& root,
                            const std::string& found) {
  if (IsBelow(found, board)) return {};
  for (std::string above = ParentOf(board); !above.empty() && IsBelow(above, root);
       above = ParentOf(above)) {
    if (IsBelow(found, above) && MatchPart(above, "RENEGADE.DAT").Outcome != Match::kMissing) {
      return above;
    }
    if (above == root) break;
  }
  return {};
}

// Where drive letters are the system's own, a path that exists as stored,
// or whose directory does for a file the run makes, is that path.
bool WorksAsNativePath(const std::string& stored, bool make_last) {
  if (Exists(stored)) return true;
  const auto separator = stored.find_last_of("\\/");
  return make_last && separator != std::string::npos && Exists(stored.substr(0, separator + 1));
}

// A host path: as it stands when that works, otherwise each part that is not
// found as it stands matched without regard to case. A part not found is the
// system's to report when the file is opened.
HostPath FindHostPath(const std::string& stored, bool make_last, const BoardPlace& place) {
  const std::string as_stored = Join(place.Base, stored);
  if (Exists(as_stored)) return At(stored, as_stored, true);
  const bool absolute = !stored.empty() && stored[0] == '/';
  const WalkOutcome walk =
      WalkParts({absolute ? "/" : place.Base, {}, true}, PartsOf(stored, "/"), make_last);
  HostPath found = At(stored, walk.Path, walk.Found);
  if (walk.Problem == PathProblem::Ambiguous || walk.Problem == PathProblem::Unlistable) {
    return FromWalk(std::move(found), walk, {});
  }
  return found;
}

// The found path's directory held, and checked where it now is: whatever
// was swapped on the way since the path was found, the directory held is
// the one every later step uses, so it is the one that must lie inside.
// A file the run reads is held where its links finally lead; the bulletin
// by its own name, whose link the replacement judges itself.
HostPath Hold(HostPath found, bool make_last) {
  if (!found.Found) return found;
  std::string path = found.Resolved.empty() ? found.Host : found.Resolved;
  if (!make_last && found.Resolved.empty()) {
    if (const int code = System().ResolvedPath(path, &path)) {
      found.Found = false;
      found.Code = code;
      return found;
    }
  }
  if (const int code = HoldPlace(path, &found.Held)) {
    // Nothing there to hold: the open of the file reports it, as the system
    // says it.
    found.Found = false;
    found.Code = code;
    found.Held = {};
    return found;
  }
  if (found.Within.empty()) return found;
  std::string held;
  if (const int code = System().PathOfHeld(found.Held.Handle(), &held)) {
    found.Held = {};
    return Fails(std::move(found), PathProblem::OutsideDrive,
                 "where its folder lies cannot be told: " + ErrorText(code));
  }
  held = WithSlashes(std::move(held));
  for (const std::string& folder : found.Within) {
    if (!folder.empty() && IsBelow(held, folder)) return found;
  }
  found.Held = {};
  return Fails(std::move(found), PathProblem::OutsideDrive,
               "it leads to " + held + ", outside " + found.WithinShown);
}

}  // namespace

BoardPlace CurrentBoardPlace() {
  BoardPlace place;
  // Without it, only the drives set in the environment are known.
  if (System().CurrentDirectory(&place.Absolute) != 0) place.Absolute.clear();
  std::string shown;
  if (System().EnvironmentVariable("PWD", &shown) && shown.starts_with('/')) {
    if (InfoAt(shown).SameFileAs(InfoAt("."))) place.Absolute = shown;
  }
  place.DriveRoot = [](char drive) -> std::optional<std::string> {
    // A variable set but empty is a root that is wrong, not one not given.
    std::optional<std::string> given;
    for (const char letter : {drive, static_cast<char>(drive - 'A' + 'a')}) {
      std::string root;
      if (!System().EnvironmentVariable(DriveVariable(letter), &root)) continue;
      if (!root.empty()) return root;
      given = "";
    }
    return given;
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

std::optional<std::string> MadeNameProblem(std::string_view directory, std::string_view name) {
  const std::string path = BbsPath(directory, name);
  auto last_start = path.find_last_of("\\/");
  last_start = last_start == std::string::npos ? (HasDrive(path) ? 2 : 0) : last_start + 1;
  const std::string_view last = std::string_view(path).substr(last_start);
  if (SameIgnoringCase(last, name)) return std::nullopt;
  const std::string shown = PrintableText(path);
  const std::string whole = std::string(directory) + std::string(name);
  if (whole.find('\0') != std::string::npos) {
    return "a NUL byte in the stored directory ends the path at " + shown + ", which is not " +
           std::string(name);
  }
  if (whole.size() > kMaxPath) {
    return "the path is longer than " + std::to_string(kMaxPath) + " characters and is cut to " +
           shown + ", which is not " + std::string(name);
  }
  if (last.size() > name.size() && SameIgnoringCase(last.substr(last.size() - name.size()), name)) {
    const char separator = IsDosPath(path) || System().DriveLettersAreNative() ? '\\' : '/';
    return "the directory needs its trailing " +
           std::string(separator == '\\' ? "backslash" : "slash") + ": store " +
           PrintableText(directory) + separator;
  }
  return "the file would be " + PrintableText(last) + ", not " + std::string(name);
}

DriveMap::DriveMap(BoardPlace place) : place_(std::move(place)) {
  // A drive set to a folder that holds the BBS directory is the BBS's own.
  if (!place_.DriveRoot || place_.Absolute.empty()) return;
  const std::string board = BoardFolder();
  size_t nearest = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto root = place_.DriveRoot(letter);
    if (!root || root->empty()) continue;
    const std::string resolved = Resolved(*root);
    if (resolved.empty() || resolved.size() < nearest || !IsBelow(board, resolved)) continue;
    nearest = resolved.size();
    own_letter_ = letter;
    own_root_ = *root;
    own_root_set_ = true;
  }
}

const std::string& DriveMap::BoardFolder() {
  if (!board_folder_) board_folder_ = ResolvedFolder(place_.Base.empty() ? "." : place_.Base);
  return *board_folder_;
}

HostPath DriveMap::FindFile(std::string_view directory, std::string_view name) {
  return Find(directory, name, false);
}

HostPath DriveMap::FindTarget(std::string_view directory, std::string_view name) {
  return Find(directory, name, true);
}

HostPath DriveMap::Find(std::string_view directory, std::string_view name, bool make_last) {
  return Hold(FindHere(directory, name, make_last), make_last);
}

HostPath DriveMap::FindHere(std::string_view directory, std::string_view name, bool make_last) {
  const std::string stored = BbsPath(directory, name);
  // "\\server\share\" or "//server/share/": a share, whichever way the
  // separators lean, never this machine's root.
  if (stored.size() >= 2 && IsSeparator(stored[0]) && IsSeparator(stored[1])) {
    return Fails(At(stored, "", false), PathProblem::Network,
                 "it is a network (UNC) path, which this program does not follow",
                 "mount the share as a drive under DOS and store its path on that drive");
  }
  // A host path from the root is the sysop's, taken as written; any other
  // follows the same rules as a DOS path, whichever separator it has.
  if (!IsDosPath(stored) && !stored.empty() && stored[0] == '/') {
    return FindHostPath(stored, make_last, place_);
  }
  if (!IsDosPath(stored)) {
    return FindRelative(At(stored, "", false), PartsOf(stored, "/"), make_last, false);
  }
  if (System().DriveLettersAreNative() && !DriveIsSet(stored) &&
      WorksAsNativePath(stored, make_last)) {
    return FindNative(stored, make_last);
  }
  HostPath found = At(stored, "", false);
  std::string_view rest = stored;
  std::optional<char> letter;
  if (HasDrive(rest)) {
    letter = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  const std::vector<std::string> parts = PartsOf(rest, "\\/");
  // Without a separator after its drive, DOS reads a path from that drive's
  // current directory: on the BBS's own drive the BBS directory, on any
  // other its root.
  const bool from_root = !rest.empty() && IsSeparator(rest[0]);
  if (!from_root && (!letter || IsOwnDrive(*letter))) {
    if (letter && !own_letter_) own_letter_ = letter;
    return FindRelative(std::move(found), parts, make_last, true);
  }
  return FindOnDrive(std::move(found), letter, parts, make_last);
}

// Whether a drive is the BBS's own: the one known to be, or, while none is,
// any drive whose root is not set elsewhere.
bool DriveMap::IsOwnDrive(char letter) const {
  if (own_letter_) return *own_letter_ == letter;
  return !place_.DriveRoot || !place_.DriveRoot(letter);
}

// Whether the drive of a stored path has its root set for the run: then the
// setting wins over a folder of the same path on this machine.
bool DriveMap::DriveIsSet(const std::string& stored) const {
  return HasDrive(stored) && place_.DriveRoot && place_.DriveRoot(UpperAscii(stored[0]));
}

// A drive path that is a path of this machine as it stands. Where the board
// is one under DOSBox whose drive, searched for from the BBS directory, holds
// the same path too (an old board at the real C:\RG, and a copy of it in
// DOSBox's folder), nothing tells which board is meant: the sysop says so.
HostPath DriveMap::FindNative(const std::string& stored, bool make_last) {
  HostPath native = At(stored, stored, true);
  // "\RG\DATA\" is on the drive of the BBS directory, the current one.
  const bool lettered = HasDrive(stored);
  const std::vector<std::string> parts =
      PartsOf(std::string_view(stored).substr(lettered ? 2 : 0), "\\/");
  for (std::string top = own_root_.value_or(place_.Absolute); !IsHostRoot(top);
       top = own_root_ ? std::string() : ParentOf(top)) {
    const WalkOutcome walk = WalkParts({top, {}, true}, parts, make_last);
    if (!walk.Found) continue;
    std::string there = walk.Path;
    std::string here = stored;
    for (std::string* path : {&there, &here}) {
      if (const std::string resolved = Resolved(make_last ? DirectoryOf(*path) : *path);
          !resolved.empty()) {
        *path = resolved;
      }
      *path = WithSlashes(std::move(*path));
    }
    if (SameIgnoringCase(there, here)) break;
    const char letter = lettered                    ? UpperAscii(stored[0])
                        : HasDrive(place_.Absolute) ? UpperAscii(place_.Absolute[0])
                                                    : 'C';
    return Fails(std::move(native), PathProblem::Ambiguous,
                 "it is a folder of this machine, and the board's drive found from " +
                     place_.Absolute + " holds it too, as " + walk.Path,
                 "set " + DriveVariable(letter) + " to the folder mounted as " + letter + ": (" +
                     letter + ":\\ for this machine's own)");
  }
  return native;
}

// A path from a drive's root; no letter for the BBS's own drive.
HostPath DriveMap::FindOnDrive(HostPath found, std::optional<char> letter,
                               const std::vector<std::string>& parts, bool make_last) {
  const std::string drive_name = letter ? std::string(1, *letter) + ":" : "the BBS's drive";
  std::string root;
  const std::optional<std::string> given =
      letter && place_.DriveRoot ? place_.DriveRoot(*letter) : std::nullopt;
  bool set = false;
  if (given) {
    root = *given;
    set = true;
  } else if (letter && own_letter_ && *own_letter_ != *letter) {
    return Fails(std::move(found), PathProblem::NoRoot,
                 "drive " + drive_name + " is not the BBS's drive (" + *own_letter_ + ":), and " +
                     DriveVariable(*letter) + " is not set",
                 SetDriveRemedy(*letter));
  } else if (own_root_) {
    root = *own_root_;
    set = own_root_set_;
    if (letter) own_letter_ = letter;
  } else {
    // The BBS's drive, found once: the nearest folder from the BBS directory
    // up under which this path is.
    std::optional<WalkOutcome> ambiguous;
    for (std::string top = place_.Absolute; !IsHostRoot(top); top = ParentOf(top)) {
      const WalkOutcome walk = WalkParts({top, {}, true}, parts, make_last);
      if (walk.Found) {
        root = top;
        break;
      }
      if (walk.Problem == PathProblem::Ambiguous && !ambiguous) ambiguous = walk;
    }
    // Held nowhere else, but by a name that could stand for two folders:
    // which of the two is meant is the question, not where the drive is.
    if (root.empty() && ambiguous) return FromWalk(std::move(found), *ambiguous, {});
    if (root.empty()) {
      return Fails(std::move(found), PathProblem::NoRoot,
                   "no folder from " + Shown(place_.Absolute) + " up holds it, so the root of " +
                       drive_name + " is not known",
                   letter ? SetDriveRemedy(*letter) : std::string());
    }
    own_root_ = root;
    own_letter_ = letter;
  }
  // Only a root that is wrong is mended by the drive's variable; a folder
  // missing below a right one is made, or its stored path corrected.
  const std::string remedy = letter ? SetDriveRemedy(*letter) : std::string();
  if (root.empty()) {
    return Fails(std::move(found), PathProblem::NoRoot, DriveVariable(*letter) + " is empty",
                 remedy);
  }
  if (const std::string problem = RootProblem(drive_name, root); !problem.empty()) {
    found.Host = root;
    return Fails(std::move(found), PathProblem::NoRoot, problem, remedy);
  }
  const WalkOutcome walk = WalkParts({root, {}, true}, parts, make_last);
  found = FromWalk(std::move(found), walk, {});
  if (!found.Found) return found;
  if (!set) {
    if (const std::string other = OtherBoardAbove(place_.Absolute, root, found.Host);
        !other.empty()) {
      return Fails(std::move(found), PathProblem::NoRoot,
                   "the root of " + drive_name + " found from " + place_.Absolute + ", " + root +
                       ", makes it a path of the board in " + other +
                       ", whose own RENEGADE.DAT is not this board's",
                   letter ? SetDriveRemedy(*letter) : std::string());
    }
  }
  std::vector<std::string> allowed{ResolvedFolder(root)};
  // The BBS's own folder is the sysop's, wherever a link to it leads.
  if (!set || (own_root_ && root == *own_root_)) allowed.push_back(BoardFolder());
  if (const std::string outside = LeadsOutside(found.Host, allowed, make_last, &found.Resolved);
      !outside.empty()) {
    return Fails(
        std::move(found), PathProblem::OutsideDrive,
        "it leads to " + outside + ", outside " + root + ", the folder that is " + drive_name);
  }
  found.Within = std::move(allowed);
  found.WithinShown = root + ", the folder that is " + drive_name;
  return found;
}

// A walk of parts that climb above the BBS directory, started as high above
// it as they climb, with the folders of the BBS directory's own path to
// climb back through; none where they never climb above it, or above the
// top of its path.
namespace {
std::optional<Walk> FromAboveTheBoard(const std::string& board,
                                      const std::vector<std::string>& parts) {
  int depth = 0;
  int deepest_climb = 0;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    depth += part == ".." ? -1 : 1;
    deepest_climb = std::min(deepest_climb, depth);
  }
  if (deepest_climb == 0 || board.empty()) return std::nullopt;
  Walk walk{board, {}, false};
  for (int k = 0; k < -deepest_climb; ++k) {
    const std::string parent = ParentOf(walk.Top);
    if (parent.empty()) return std::nullopt;
    walk.Climbed.insert(walk.Climbed.begin(), walk.Top.substr(walk.Top.find_last_of('/') + 1));
    walk.Top = parent;
  }
  return walk;
}
}  // namespace

// A path from the BBS directory, which lies on the BBS's own drive: ".."
// may climb to that drive's root where the root is known, and
// else leave the BBS directory only to come back into it.
HostPath DriveMap::FindRelative(HostPath found, const std::vector<std::string>& parts,
                                bool make_last, bool dos) {
  Walk walk{place_.Base, {}, false};
  const std::string board = BoardFolder();
  std::vector<std::string> allowed{board};
  const bool root_known =
      own_root_ && !place_.Absolute.empty() && IsBelow(place_.Absolute, *own_root_);
  if (root_known) {
    const std::string below = place_.Absolute.substr(own_root_->size());
    walk = {*own_root_, PartsOf(below, "/"), true};
    allowed.push_back(ResolvedFolder(*own_root_));
  } else if (const std::optional<Walk> above = FromAboveTheBoard(place_.Absolute, parts)) {
    // Up and back into the BBS directory, as "..\RG\MISC\" from C:\RG:
    // wherever the drive's root is, that is inside the BBS directory.
    if (const WalkOutcome walked = WalkParts(*above, parts, make_last);
        walked.Found && LeadsOutside(walked.Path, {board}, make_last).empty()) {
      walk = *above;
    }
  }
  const WalkOutcome walked = WalkParts(walk, parts, make_last);
  if (!dos && walked.Problem == PathProblem::NotFound) {
    return At(found.Stored, walked.Path, false);
  }
  found = FromWalk(std::move(found), walked,
                   walked.Problem == PathProblem::NoRoot ? std::string(kClimbRemedy) : "");
  if (!found.Found) return found;
  if (const std::string outside = LeadsOutside(found.Host, allowed, make_last, &found.Resolved);
      !outside.empty()) {
    return Fails(std::move(found), PathProblem::OutsideDrive,
                 "it leads to " + outside + ", outside the BBS's drive");
  }
  found.Within = std::move(allowed);
  found.WithinShown = "the BBS's drive";
  return found;
}

std::string FormatPathFailureLine(std::string_view what, std::string_view action,
                                  const HostPath& path, int code) {
  const std::string tried = ShownPath(path.Host);
  std::string line = "quendril: ";
  line += what;
  line += ": ";
  line += action;
  // Appended piece by piece: GCC 12 takes a literal added in front of a
  // string for an overlapping copy, and warns.
  line += ' ';
  line += PrintableText(path.Stored);
  if (!path.Host.empty() && tried != ShownPath(path.Stored)) {
    line += " (tried ";
    line += tried;
    line += ')';
  }
  line += ": ";
  // The reason and the remedy name stored parts and host folders too.
  line += ShownPath(path.Problem == PathProblem::None ? ErrorText(code) : path.Why);
  if (!path.Remedy.empty()) {
    line += "; ";
    line += ShownPath(path.Remedy);
  }
  line += '\n';
  return line;
}

}  // namespace quendril
