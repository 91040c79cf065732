// The drives of a board's DOSBox configuration: the "mount LETTER PATH" lines
// of its [autoexec] section, read as DOSBox 0.74 reads and runs them, so that
// the program finds a stored C:\RG\DATA\ where the BBS under DOSBox does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendril {

struct DosBoxDrive {
  char Letter = 0;   // upper case
  std::string Root;  // the host folder, relative ones taken from the configuration's folder
};

struct DosBoxDrives {
  std::vector<DosBoxDrive> Drives;
  std::vector<std::string> Notes;  // each mount left out, and why, for the log

  std::optional<std::string> RootOf(char letter) const;
};

// What a mount line is checked against on the host, as DOSBox checks it when
// it runs the line.
struct DosBoxHost {
  std::string Base;  // where relative paths are taken from
  std::string Home;  // what "~" stands for; empty where HOME is not set
  std::function<bool(const std::string&)> Exists;
  std::function<bool(const std::string&)> IsDirectory;
};

// The mounts of a configuration's text, in the order DOSBox runs them: the
// first mount of a letter holds (Z: is DOSBox's own), an unmount frees it,
// and the section ends where DOSBox would stop, at "exit". A CD-ROM or floppy
// mount, an image (imgmount) and a path that is not a folder are left out
// with a note.
DosBoxDrives ReadDosBoxMounts(std::string_view text, const DosBoxHost& host);

// The same from a file, through the system; 0 or the system's error number.
// Relative paths are taken from the file's folder, as DOSBox takes them when
// it is started there.
int ReadDosBoxConfig(const std::string& path, DosBoxDrives* drives);

// A drive map's roots with the configuration's under them: a root the first
// gives (QUENDRIL_DRIVE_<letter>) wins.
std::function<std::optional<std::string>(char)> WithDosBoxDrives(
    std::function<std::optional<std::string>(char)> first, DosBoxDrives drives);

}  // namespace quendril
