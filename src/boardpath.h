// A directory stored in RENEGADE.DAT, joined with a file name, turned into a
// path on this machine. Renegade stores DOS paths ("C:\RG\DATA\"), and boards
// run under DOSBox, dosemu or Windows while this program runs on the host, so
// a path that works as it stands is used as it stands, and any other is read
// the DOS way, through one map of drives for the whole run: a drive letter
// and backslashes, letter case ignored, ".." stopping at the drive's root,
// DOSBox's NAME~N aliases, and nothing outside the folder a drive stands for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "place.h"

namespace quendril {

// Where the BBS is: the directory paths are taken from (empty for the
// current one), its absolute path as the sysop sees it, for the search of
// the BBS drive's root, and the root a drive letter is set to stand for.
struct BoardPlace {
  std::string Base;
  std::string Absolute;
  std::function<std::optional<std::string>(char drive)> DriveRoot;
};

// The current directory, by the shell's $PWD when that names it, so that a
// board reached through a link is searched along the path the sysop sees,
// with the drives set in QUENDRIL_DRIVE_<letter>.
BoardPlace CurrentBoardPlace();

// Why a stored path led to no file, where that is more than the system's
// error on opening it.
enum class PathProblem {
  None,
  NotFound,
  Ambiguous,
  Unlistable,
  OutsideDrive,
  NoRoot,
  Network,
  BulletinName,
};

struct HostPath {
  std::string Stored;  // the directory and the name joined as the BBS joins them
  std::string Host;    // the path found, or the last one tried
  bool Found = false;
  PathProblem Problem = PathProblem::None;
  std::string Why;     // in words, for the log
  std::string Remedy;  // what to change, where there is one thing to change
  int Code = 0;        // the error number the run ends with when Problem is set
  // Where it was found: its directory held, checked to lie where it may,
  // and its name there. Every later step uses this, never Host again.
  Place Held;
  // The folders it must lie in, links followed, none for a path taken as
  // the sysop wrote it; and what they are, for the log.
  std::vector<std::string> Within;
  std::string WithinShown;
  // Host with its links followed, as the look at where it leads found it,
  // so that holding it need not follow them again; empty where not known.
  std::string Resolved;
};

// A directory prefix and a file name joined as the BBS joins them: no
// separator added, a NUL ends the path, and only its first 79 characters count.
std::string BbsPath(std::string_view directory, std::string_view name);

// Whether a stored path is a DOS path: a backslash, or a drive letter and
// colon at its start.
bool IsDosPath(std::string_view path);

// The file a stored directory and a name lead to is to be made under that
// very name (in any letter case): a NUL, the cut at 79 characters or a
// missing trailing backslash must not turn it into some other file. The
// problem in words, or nothing when the name is whole.
std::optional<std::string> MadeNameProblem(std::string_view directory, std::string_view name);

// The drives of one run. The BBS's own drive is found once, by the first path
// that needs it, and every later path on it is found under the same root or
// not at all; any other drive needs its QUENDRIL_DRIVE_<letter>.
class DriveMap {
 public:
  explicit DriveMap(BoardPlace place);

  // A file that must exist, such as USERS.DAT.
  HostPath FindFile(std::string_view directory, std::string_view name);
  // A file that the run makes, such as the bulletin: its directory must
  // exist; an existing file of its name in any letter case is the one
  // replaced, and otherwise it gets the name as stored.
  HostPath FindTarget(std::string_view directory, std::string_view name);

 private:
  HostPath Find(std::string_view directory, std::string_view name, bool make_last);
  HostPath FindHere(std::string_view directory, std::string_view name, bool make_last);
  bool IsOwnDrive(char letter) const;
  bool DriveIsSet(const std::string& stored) const;
  HostPath FindNative(const std::string& stored, bool make_last);
  HostPath FindOnDrive(HostPath found, std::optional<char> letter,
                       const std::vector<std::string>& parts, bool make_last);
  // A relative path spelt with "/" that leads nowhere is the system's to
  // report when the file is opened, as any host path's is.
  HostPath FindRelative(HostPath found, const std::vector<std::string>& parts, bool make_last,
                        bool dos);
  // The BBS directory as the system knows it, found once for the lookups.
  const std::string& BoardFolder();

  BoardPlace place_;
  std::optional<std::string> board_folder_;
  std::optional<char> own_letter_;
  std::optional<std::string> own_root_;
  bool own_root_set_ = false;  // by QUENDRIL_DRIVE_<letter>, not found by search
};

// The line a log gets for a file that could not be opened or made: what it
// is, "cannot open" or "cannot create", the path as stored, the host path
// tried, why (the system's words for the code where the path was found) and
// what to change.
std::string FormatPathFailureLine(std::string_view what, std::string_view action,
                                  const HostPath& path, int code);

}  // namespace quendril
