// A directory stored in RENEGADE.DAT, joined with a file name, turned into a
// path on this machine. Renegade stores DOS paths ("C:\RG\DATA\"), and boards
// run under DOSBox, dosemu or Windows while this program runs on the host, so
// a path that works as it stands is used as it stands, and any other is read
// the DOS way: a drive letter and backslashes, letter case ignored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quendril {

// Where the BBS is: the directory paths are taken from (empty for the
// current one), its absolute path for the search of a drive's root, and the
// root a drive letter is set to stand for.
struct BoardPlace {
  std::string Base;
  std::string Absolute;
  std::function<std::optional<std::string>(char drive)> DriveRoot;
};

// The current directory, with the drives set in QUENDRIL_DRIVE_<letter>.
BoardPlace CurrentBoardPlace();

struct HostPath {
  std::string Stored;  // the directory and the name joined as the BBS joins them
  std::string Host;    // the path found, or the last one tried
  bool Found = false;
};

// A directory prefix and a file name joined as the BBS joins them: no
// separator added, a NUL ends the path, and only its first 79 characters count.
std::string BbsPath(std::string_view directory, std::string_view name);

// Whether a stored path is a DOS path: a backslash, or a drive letter and
// colon at its start.
bool IsDosPath(std::string_view path);

// A file that must exist, such as USERS.DAT.
HostPath FindBoardFile(std::string_view directory, std::string_view name, const BoardPlace& place);

// A file that the run makes, such as the bulletin: its directory must exist;
// an existing file of its name in any letter case is the one replaced, and
// otherwise it gets the name as stored.
HostPath FindBoardTarget(std::string_view directory, std::string_view name,
                         const BoardPlace& place);

}  // namespace quendril
