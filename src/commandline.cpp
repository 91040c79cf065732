/*
 * Turns the argument list into a CommandLine and moves the process into the BBS directory it
 * names. ReadCommandLine only sorts arguments and touches no file, so Problem and Asked can be
 * looked at before EnterBoardDirectories changes anything. That one walks the -C directories in
 * order, works out each path as text with EnteredDirectory, and keeps the text only if the system
 * finds it to be the current directory.
 */
#include "commandline.h"

#include "files.h"
#include "platform.h"

namespace quendril {
namespace {

bool IsQuestion(std::string_view argument, CommandLine::Question* asked) {
  if (argument == "--help" || argument == "-h" || argument == "/?") {
    *asked = CommandLine::Question::Help;
  } else if (argument == "--version") {
    *asked = CommandLine::Question::Version;
  } else {
    return false;
  }
  return true;
}

// An option's value: the next argument, or what follows "=" in --dosbox=FILE.
bool TakeValue(const std::vector<std::string_view>& arguments, size_t& k,
               std::string_view inline_value, bool has_inline, std::string* value) {
  if (has_inline) {
    *value = std::string(inline_value);
    return !value->empty();
  }
  // The value is taken whatever it looks like, so "-C --help" names a directory called --help.
  // Moving k onto it makes the caller's loop step past it.
  if (k + 1 >= arguments.size() || arguments[k + 1].empty()) return false;
  *value = std::string(arguments[++k]);
  return true;
}

bool HasDriveRoot(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\') &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool SameFile(const std::string& a, const std::string& b) {
  FileInfo first, second;
  // A path that cannot be looked up counts as different, so the caller falls back to the system's
  // answer.
  return System().InfoOf(a, true, &first) == 0 && System().InfoOf(b, true, &second) == 0 &&
         first.SameFileAs(second);
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    const bool dosbox = argument == "--dosbox" || argument.starts_with("--dosbox=");
    if (argument == "-C" || dosbox) {
      const auto equals = argument.find('=');
      std::string value;
      if (!TakeValue(arguments, k,
                     argument.substr(equals == std::string_view::npos ? 0 : equals + 1),
                     equals != std::string_view::npos, &value)) {
        line.Problem = dosbox ? "--dosbox needs the DOSBox configuration file after it"
                              : "-C needs the BBS directory after it";
        return line;
      }
      // A repeated --dosbox replaces the earlier file, while each -C adds a step.
      if (dosbox) {
        line.DosBoxConfig = value;
      } else {
        line.Directories.push_back(value);
      }
      continue;
    }
    // Only the first argument asks: a question or "2" later is ignored, as
    // anything after the first always was.
    if (!line.HasFirstArgument) {
      // Options never get this far, so in "-C /bbs 2" the 2 is still first; in "foo 2" both are
      // ignored.
      line.HasFirstArgument = true;
      line.FirstArgument = std::string(argument);
      if (IsQuestion(argument, &line.Asked)) return line;
      if (argument == "2") continue;
    }
    line.Ignored.emplace_back(argument);
  }
  return line;
}

std::string IgnoredArgumentNote(std::string_view argument) {
  std::string note = "ignored the argument \"" + std::string(argument) + "\"";
  if (argument == "2") return note + ": only a first argument 2 exchanges the shades";
  if (argument.starts_with("-")) return note + ", which asks for nothing this program does";
  return note + "; the BBS directory is the current one, or -C DIR";
}

std::string EnteredDirectory(std::string_view from, std::string_view directory) {
  const bool native_drives = System().DriveLettersAreNative();
  std::string prefix;
  std::string_view rest;
  if (directory.starts_with('/')) {
    prefix = "/";
    rest = directory;
  } else if (native_drives && HasDriveRoot(directory)) {
    prefix = std::string(directory.substr(0, 2)) + "/";
    rest = directory.substr(2);
  } else {
    // Joined and read again: "../x" from "/bbs" becomes "/bbs/../x", then "/x". Unless it is
    // empty, from must be absolute, or the joined path would come back here without end.
    return EnteredDirectory(from, std::string(from) + "/" + std::string(directory));
  }
  // Where drive letters are native, two leading slashes name a network share, so the path is kept
  // whole, any ".." included.
  if (native_drives && directory.starts_with("//")) return std::string(directory);
  std::vector<std::string> kept;
  for (std::string& part : PartsOf(rest, native_drives ? "/\\" : "/")) {
    if (part == ".") continue;
    // At the root there is nothing to take away: "/../x" gives "/x".
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string path = prefix;
  for (size_t k = 0; k < kept.size(); ++k) path += (k == 0 ? "" : "/") + kept[k];
  return path;
}

int EnterBoardDirectories(const std::vector<std::string>& directories, BoardPlace& place,
                          std::string* failed) {
  for (const std::string& directory : directories) {
    const std::string shown = place.Absolute.empty() && !directory.starts_with('/')
                                  ? std::string()
                                  : EnteredDirectory(place.Absolute, directory);
    // On failure the run stays in the last directory that worked, and place still describes it.
    if (const int code = System().ChangeDirectory(directory)) {
      *failed = directory;
      return code;
    }
    // A path that leads elsewhere than the shell's cd would (a link to a
    // parent folder, a folder renamed meanwhile) gives way to the system's.
    if (shown.empty() || !SameFile(shown, ".")) {
      // With Absolute empty, a later relative directory cannot be worked out as text, and the
      // system is asked again.
      if (System().CurrentDirectory(&place.Absolute) != 0) place.Absolute.clear();
    } else {
      place.Absolute = shown;
    }
  }
  return 0;
}

}  // namespace quendril
