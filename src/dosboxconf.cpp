#include "dosboxconf.h"

#include <array>
#include <map>
#include <set>
#include <utility>

#include "files.h"
#include "platform.h"
#include "text.h"

namespace quendril {
namespace {

// The sections DOSBox 0.74 knows. A header of any other name changes
// nothing: the lines after it stay in the section before it.
constexpr std::array<std::string_view, 14> kSections = {
    "sdl", "dosbox",  "render",   "cpu",    "mixer", "midi", "sblaster",
    "gus", "speaker", "joystick", "serial", "dos",   "ipx",  "autoexec"};

// A configuration is a few kilobytes; a file far larger is some other file.
constexpr int64_t kMaxConfigSize = 1 << 20;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string_view Trimmed(std::string_view line, std::string_view blanks) {
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return line;  // DOSBox keeps a blank line as it is
  line.remove_prefix(first);
  return line.substr(0, line.find_last_not_of(blanks) + 1);
}

struct AutoexecLine {
  int Number = 0;  // in the file, for the log
  std::string Text;
};

// The [autoexec] lines as DOSBox gathers them from its configuration: each
// line trimmed; empty ones and comments ("#", "%") dropped.
std::vector<AutoexecLine> AutoexecLines(std::string_view text) {
  std::vector<AutoexecLine> lines;
  std::string section;
  for (int number = 1; !text.empty(); ++number) {
    const auto end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end), " \r\t\f\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '%' || line[0] == '#' || line[0] == ' ') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      if (close == std::string_view::npos) continue;
      const std::string name = Lower(line.substr(1, close - 1));
      for (const std::string_view known : kSections) {
        if (name == known) section = name;
      }
      continue;
    }
    if (section == "autoexec") lines.push_back({number, std::string(line)});
  }
  return lines;
}

// What the DOS shell runs of a line: "@" at its start silences it, and
// redirections outside quotes are taken out; "|" ends the command.
std::string ShellCommand(std::string line) {
  if (!line.empty() && line[0] == '@') line[0] = ' ';
  std::string out;
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted && c != '"') {
      out += c;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == '|') break;
    if (c == '>' || c == '<') {
      if (c == '>' && k + 1 < line.size() && line[k + 1] == '>') ++k;
      while (k + 1 < line.size() && line[k + 1] == ' ') ++k;
      while (k + 1 < line.size() && line[k + 1] != ' ' && line[k + 1] != '<' &&
             line[k + 1] != '|' && (c == '<' || line[k + 1] != '>')) {
        ++k;
      }
      continue;
    }
    out += c;
  }
  return std::string(Trimmed(out, " \t"));
}

// A program's arguments as DOSBox splits them: at blanks, a word that
// starts with a quote running to the next quote.
std::vector<std::string> Words(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, in_quote = false;
  for (const char c : tail) {
    if (in_quote) {
      if (c != '"') {
        word += c;
      } else {
        in_quote = false;
        words.push_back(std::move(word));
        word.clear();
      }
    } else if (in_word) {
      if (c != ' ') {
        word += c;
      } else {
        in_word = false;
        words.push_back(std::move(word));
        word.clear();
      }
    } else if (c == '"') {
      in_quote = true;
    } else if (c != ' ') {
      word += c;
      in_word = true;
    }
  }
  if (in_word || in_quote) words.push_back(std::move(word));
  return words;
}

// The switch and the word after it, found in any letter case; taken out of
// the words where remove is set.
bool FindSwitch(std::vector<std::string>& words, std::string_view name, std::string* value,
                bool remove) {
  for (size_t k = 0; k < words.size(); ++k) {
    if (Lower(words[k]) != name) continue;
    if (k + 1 >= words.size()) return false;
    *value = words[k + 1];
    if (remove)
      words.erase(words.begin() + static_cast<long>(k), words.begin() + static_cast<long>(k) + 2);
    return true;
  }
  return false;
}

bool HasWord(const std::vector<std::string>& words, std::string_view name) {
  for (const std::string& word : words) {
    if (Lower(word) == name) return true;
  }
  return false;
}

// The command a line runs and the rest, split where the DOS shell splits it.
std::pair<std::string, std::string> CommandAndTail(const std::string& line) {
  const auto end = line.find_first_of(" /\t=");
  if (end == std::string::npos) return {line, {}};
  return {line.substr(0, end), line.substr(end)};
}

// MOUNT.COM and IMGMOUNT.COM are on DOSBox's own drive Z:, which is on the
// path, so they run by name with or without their drive and extension.
std::string ProgramName(std::string command) {
  command = Lower(command);
  if (command.starts_with("z:")) command.erase(0, 2);
  if (command.starts_with("\\")) command.erase(0, 1);
  if (command.ends_with(".com")) command.resize(command.size() - 4);
  return command;
}

bool IsAbsolute(std::string_view path) {
  return path.starts_with('/') || path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
}

class Mounting {
 public:
  explicit Mounting(const DosBoxHost& host) : host_(host) { taken_.insert('Z'); }

  void Run(const std::string& tail, int number) {
    std::vector<std::string> words = Words(tail);
    if (words.empty()) return;  // lists the drives
    std::string value;
    if (FindSwitch(words, "-u", &value, false)) return Unmount(value);
    if (FindSwitch(words, "-z", &value, false) || HasWord(words, "-cd")) return;
    std::string type = "dir";
    FindSwitch(words, "-t", &type, true);
    if (type != "dir" && type != "floppy" && type != "cdrom") {
      return Note(number, "mount -t " + type + " is no type DOSBox mounts");
    }
    FindSwitch(words, "-freesize", &value, true);
    FindSwitch(words, "-size", &value, true);
    if (words.size() < 2 || words[1].empty()) {
      return Note(number, "mount without a drive and a folder");
    }
    const std::string& drive = words[0];
    if (drive.size() > 2 || (drive.size() == 2 && drive[1] != ':') || !IsLetter(drive[0])) {
      return Note(number, "mount " + drive + ": that is no drive letter");
    }
    Mount(UpperAscii(drive[0]), words[1], type, number);
  }
  void Note(int number, const std::string& text) {
    drives_.Notes.push_back("line " + std::to_string(number) + ": " + text);
  }

  void Image(const std::string& tail, int number) {
    std::vector<std::string> words = Words(tail);
    std::string ignored;
    FindSwitch(words, "-t", &ignored, true);
    if (!words.empty() && IsLetter(words[0][0]) && words[0].size() <= 2)
      taken_.insert(UpperAscii(words[0][0]));
    Note(number, "imgmount: a disk image is no folder; its drive is left out");
  }

  DosBoxDrives Take() { return std::move(drives_); }

 private:
  // What DOSBox checks before it mounts a folder: that it is there, is a
  // folder, and that the letter is free.
  void Mount(char letter, const std::string& path, const std::string& type, int number) {
    const std::string what = "mount " + std::string(1, letter) + ": ";
    std::string root = HostPath(path);
    if (!host_.Exists(root)) root = HostPath(HomeResolved(path));
    if (!host_.Exists(root)) return Note(number, what + root + " does not exist");
    if (!host_.IsDirectory(root)) return Note(number, what + root + " is not a folder");
    if (!taken_.insert(letter).second) return Note(number, what + "the drive is mounted already");
    if (type != "dir") {
      return Note(number, what + "a " + (type == "cdrom" ? "CD-ROM" : "floppy") +
                              " drive holds no board; it is left out");
    }
    drives_.Drives.push_back({letter, root});
  }

  void Unmount(const std::string& drive) {
    const char letter = UpperAscii(drive.empty() ? '\0' : drive[0]);
    if (letter == 'Z' || taken_.erase(letter) == 0) return;
    std::erase_if(drives_.Drives, [&](const DosBoxDrive& d) { return d.Letter == letter; });
  }

  static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

  // "~" and "~/..." stand for HOME, as DOSBox reads them when no folder of
  // that very name is there; "~user" would need the user database.
  std::string HomeResolved(const std::string& path) const {
    if (host_.Home.empty() || path.empty() || path[0] != '~') return path;
    if (path.size() == 1 || path[1] == '/') return host_.Home + path.substr(1);
    return path;
  }

  std::string HostPath(const std::string& path) const {
    std::string joined = IsAbsolute(path) || host_.Base.empty() ? path : host_.Base + "/" + path;
    // DOSBox adds a separator; the drive map takes the folder without it.
    while (joined.size() > 1 && (joined.back() == '/' || joined.back() == '\\') &&
           !(joined.size() == 3 && joined[1] == ':')) {
      joined.pop_back();
    }
    return joined;
  }

  const DosBoxHost& host_;
  DosBoxDrives drives_;
  std::set<char> taken_;
};

}  // namespace

std::optional<std::string> DosBoxDrives::RootOf(char letter) const {
  for (const DosBoxDrive& drive : Drives) {
    if (drive.Letter == letter) return drive.Root;
  }
  return std::nullopt;
}

DosBoxDrives ReadDosBoxMounts(std::string_view text, const DosBoxHost& host) {
  Mounting mounting(host);
  for (const AutoexecLine& line : AutoexecLines(text)) {
    if (line.Text[0] == ':') continue;  // a label
    const auto [command, tail] = CommandAndTail(ShellCommand(line.Text));
    const std::string program = ProgramName(command);
    if (program == "exit") break;
    if (program == "mount") mounting.Run(tail, line.Number);
    if (program == "imgmount") mounting.Image(tail, line.Number);
  }
  return mounting.Take();
}

int ReadDosBoxConfig(const std::string& path, DosBoxDrives* drives) {
  FileHandle file;
  if (const int code = OpenPlainFile(path, &file)) return code;
  int64_t size = 0;
  int code = System().SizeOf(file, &size);
  if (code == 0 && size > kMaxConfigSize) code = errors::Invalid();
  std::string text;
  char buffer[8192];
  for (size_t got = 1; code == 0 && got > 0;) {
    code = System().ReadSome(file, buffer, sizeof buffer, &got);
    if (code == 0) text.append(buffer, got);
    if (static_cast<int64_t>(text.size()) > kMaxConfigSize) code = errors::Invalid();
  }
  const int closed = System().CloseFile(&file);
  if (code != 0 || closed != 0) return code != 0 ? code : closed;
  DosBoxHost host;
  host.Base = DirectoryOf(path);
  if (std::string home; System().EnvironmentVariable("HOME", &home)) host.Home = home;
  host.Exists = [](const std::string& at) {
    FileInfo info;
    return System().InfoOf(at, true, &info) == 0 && info.Exists;
  };
  host.IsDirectory = [](const std::string& at) {
    FileInfo info;
    return System().InfoOf(at, true, &info) == 0 && info.IsDirectory;
  };
  *drives = ReadDosBoxMounts(text, host);
  return 0;
}

std::function<std::optional<std::string>(char)> WithDosBoxDrives(
    std::function<std::optional<std::string>(char)> first, DosBoxDrives drives) {
  return [first = std::move(first), drives = std::move(drives)](char letter) {
    if (first) {
      if (auto root = first(letter)) return root;
    }
    return drives.RootOf(letter);
  };
}

}  // namespace quendril
