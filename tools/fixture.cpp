/*
 * Turns the text description of a trial BBS into files on disk. Parse fills a Bbs from one setting
 * a line. The byte builders lay the known fields over non-zero filler at the offsets of the chosen
 * record layout, and the path functions map the stored directories, DOS paths included, to places
 * under a root on the host. LayOut brings these together, checking the places before it writes to
 * them. It finds the files with the same path functions that callers have, so both agree on where
 * a file lies.
 */
#include "fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixture {
namespace {

// Non-zero junk from a small generator, the same for the same seed.
class Junk {
 public:
  explicit Junk(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  char Next() {
    state_ = state_ * 1103515245u + 12345u;
    // The remainder is 0 to 254, so adding 1 gives 1 to 255 and filler is never a zero byte.
    return static_cast<char>(1 + (state_ >> 16) % 255);
  }
  std::string Fill(size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = Next();
    return bytes;
  }

 private:
  uint32_t state_;
};

// Stores the low width bytes of value, lowest first: 0x1234 in two bytes becomes 34 12. Higher
// bytes are dropped silently. The caller must see that offset + width stays within bytes and that
// width is at most 8.
void PutLittleEndian(std::string& bytes, size_t offset, size_t width, uint64_t value) {
  for (size_t k = 0; k < width; ++k)
    bytes[offset + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// The cast to unsigned keeps the two's complement pattern, so a negative count comes out right at
// any width: -1 in two bytes is FF FF.
void PutCount(std::string& bytes, const quendril::CountField& field, int64_t value) {
  PutLittleEndian(bytes, field.Offset, field.Width, static_cast<uint64_t>(value));
}

// Parse keeps the address of the returned entry in the Bbs, so the table behind RecordLayouts()
// has to outlive it.
const quendril::RecordLayout& LayoutNamed(const std::string& name, int line) {
  for (const auto& layout : quendril::RecordLayouts()) {
    if (layout.Name == name) return layout;
  }
  throw std::runtime_error("line " + std::to_string(line) + ": no generation " + name);
}

// Writes a length byte and then the text. A negative length means the text's own size; any other
// value goes into the length byte as given while the text is still written whole, which lets a
// description state a length that does not match. As many bytes are replaced as the text has, so
// the record keeps its size as long as the text ends within it.
void PutCounted(std::string& bytes, size_t offset, const std::string& text, int length) {
  bytes[offset] = static_cast<char>(length < 0 ? text.size() : static_cast<size_t>(length));
  bytes.replace(offset + 1, text.size(), text);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    // Both digits must be there, the last at k + 3; a shorter tail such as "\x4" is copied as it
    // stands. "A\x20B" gives "A B". In a DOS path, the backslash before a folder such as "fade" is
    // plain, but one before "xfade" would be read as an escape and has to be written \x5C.
    if (text[k] == '\\' && k + 3 < text.size() && text[k + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(k + 2, 2), nullptr, 16));
      k += 3;
    } else {
      out += text[k];
    }
  }
  return out;
}

// Leading blanks are skipped, inner and trailing ones kept, so a value that starts with a space
// needs \x20. With nothing left on the line the result is empty.
std::string RestOf(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also shows here, since the stream then stays in its failed state through the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path Below(const std::filesystem::path& root, const std::string& prefix) {
  // Joining an empty prefix would add a trailing slash to root. An absolute prefix replaces root
  // altogether, which CheckInside later refuses if it leads outside.
  return prefix.empty() ? root : root / prefix;
}

bool IsDosPath(const std::string& path) {
  return path.find('\\') != std::string::npos ||
         (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])));
}

}  // namespace

Bbs Parse(std::string_view description) {
  Bbs bbs;
  std::istringstream lines{std::string(description)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    auto number_arg = [&]() {
      long value = -1;
      // The sign is tested as well because the callers cast the result to unsigned or narrower
      // types.
      if (!(in >> value) || value < 0) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + word +
                                 " needs a number");
      }
      return value;
    };
    // Unlike number_arg this lets negative values through, so a user can be given a count below
    // zero.
    auto count_arg = [&]() {
      long long value = 0;
      if (!(in >> value)) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + word + " needs a count");
      }
      return static_cast<int64_t>(value);
    };
    if (word == "datadir") {
      bbs.DataDir = Unescape(RestOf(in));
    } else if (word == "bulletindir") {
      bbs.BulletinDir = Unescape(RestOf(in));
    } else if (word == "users-dir") {
      bbs.UsersDir = Unescape(RestOf(in));
    } else if (word == "user" || word == "template") {
      User user;
      user.Status = static_cast<uint16_t>(number_arg());
      user.Uploads = count_arg();
      user.Calls = count_arg();
      user.Posts = count_arg();
      // The name is read last because it may hold spaces: "user 0 5 12 3 User 1" is status 0, 5
      // uploads, 12 calls, 3 posts and the name "User 1".
      user.Name = Unescape(RestOf(in));
      (word == "user" ? bbs.Users.push_back(user) : void(bbs.Template = user));
    } else if (word == "generation") {
      std::string name;
      in >> name;
      bbs.Layout = &LayoutNamed(name, number);
    } else if (word == "bbsdir") {
      bbs.BbsDir = Unescape(RestOf(in));
    } else if (word == "config-file") {
      bbs.ConfigFile = Unescape(RestOf(in));
    } else if (word == "users-file") {
      bbs.UsersFile = Unescape(RestOf(in));
    } else if (word == "bulletin-host-dir") {
      bbs.BulletinHostDir = Unescape(RestOf(in));
    } else if (word == "random-users") {
      // Two statements, not two arguments of one call, because the order in which arguments are
      // evaluated is not fixed and both read from the same line.
      const auto count = static_cast<int>(number_arg());
      const auto seed = static_cast<uint32_t>(number_arg());
      for (const User& user : RandomUsers(count, seed)) bbs.Users.push_back(user);
    } else if (word == "config-size") {
      bbs.ConfigSize = static_cast<size_t>(number_arg());
    } else if (word == "datadir-length") {
      bbs.DataDirLength = static_cast<int>(number_arg());
    } else if (word == "bulletindir-length") {
      bbs.BulletinDirLength = static_cast<int>(number_arg());
    } else if (word == "users-extra") {
      bbs.UsersExtra = static_cast<size_t>(number_arg());
    } else if (word == "hole-to") {
      bbs.HoleEnd = static_cast<uint64_t>(count_arg());
      // The place of this line in the description matters: users listed above it go before the
      // hole, those below it after.
      bbs.UsersBeforeHole = bbs.Users.size();
    } else if (word == "drive") {
      std::string letter;
      in >> letter;
      const std::string folder = Unescape(RestOf(in));
      if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) ||
          folder.empty()) {
        throw std::runtime_error("line " + std::to_string(number) +
                                 ": drive needs a letter and a folder");
      }
      // Stored in upper case because HostDirectory looks drives up by their upper-case letter.
      bbs.DriveFolders[static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))] =
          folder;
    } else if (word == "no-config") {
      bbs.WriteConfig = false;
    } else if (word == "no-users") {
      bbs.WriteUsers = false;
    } else if (word == "no-bulletindir") {
      bbs.MakeBulletinDir = false;
    } else {
      throw std::runtime_error("line " + std::to_string(number) + ": unknown word " + word);
    }
  }
  return bbs;
}

// The same count and seed give the same users. The ranges are small on purpose of ties: the three
// counts add up to at most 7 + 29 + 11 = 47, so among 49 users two sums must be equal. About three
// users in twenty get a non-zero status.
std::vector<User> RandomUsers(int count, uint32_t seed) {
  std::vector<User> users;
  uint32_t state = seed * 747796405u + 2891336453u;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after a few steps, so they are shifted out before
    // the remainder is taken.
    return (state >> 8) % range;
  };
  for (int k = 0; k < count; ++k) {
    User user;
    user.Name = "User " + std::to_string(k + 1);
    // Each draw moves the state on, so adding, removing or reordering draws changes the users that
    // a seed stands for.
    const uint32_t roll = next(20);
    user.Status = static_cast<uint8_t>(roll == 0 ? 1 : roll == 1 ? 2 : roll == 2 ? 4 : 0);
    user.Uploads = static_cast<uint16_t>(next(8));
    user.Calls = static_cast<uint16_t>(next(30));
    user.Posts = static_cast<uint16_t>(next(12));
    users.push_back(user);
  }
  return users;
}

std::string ConfigBytes(const Bbs& bbs) {
  const auto& layout = *bbs.Layout;
  const size_t size = bbs.ConfigSize.value_or(layout.ConfigSize);
  // Built at the layout's full size even when a smaller one is asked for, so that both directories
  // have room; the resize below then cuts the end off.
  std::string bytes = Junk(9471).Fill(std::max(layout.ConfigSize, size));
  PutCounted(bytes, layout.DataDirOffset, bbs.DataDir, bbs.DataDirLength);
  PutCounted(bytes, layout.BulletinDirOffset, bbs.BulletinDir, bbs.BulletinDirLength);
  bytes.resize(size);
  return bytes;
}

std::string UserRecordBytes(const User& user, uint32_t junk_seed,
                            const quendril::RecordLayout& layout) {
  std::string bytes = Junk(junk_seed).Fill(layout.UserSize);
  // The name goes first, so the fields written after it keep their values even if a long name runs
  // into them. What follows the name in its own field stays junk, and only the length byte tells
  // where it ends.
  PutCounted(bytes, 0, user.Name, -1);
  PutLittleEndian(bytes, layout.StatusOffset, layout.StatusWidth, user.Status);
  PutCount(bytes, layout.Uploads, user.Uploads);
  PutCount(bytes, layout.Calls, user.Calls);
  PutCount(bytes, layout.Posts, user.Posts);
  return bytes;
}

std::string UsersBytes(const Bbs& bbs) {
  const auto& layout = *bbs.Layout;
  std::string bytes;
  bytes.reserve((bbs.Users.size() + 1) * layout.UserSize + bbs.UsersExtra);
  if (layout.FirstRecordIsTemplate) bytes += UserRecordBytes(bbs.Template, 12345, layout);
  for (size_t k = 0; k < bbs.Users.size(); ++k) {
    bytes += UserRecordBytes(bbs.Users[k], static_cast<uint32_t>(k), layout);
  }
  // Extra bytes that are not a multiple of the record size leave a partial record at the end.
  bytes += Junk(1).Fill(bbs.UsersExtra);
  return bytes;
}

// The directory as the program reads it, where a length byte cuts it short.
std::string Effective(const std::string& text, int length) {
  // "DATA/" with length 3 gives "DAT"; a length beyond the text leaves it whole.
  return length < 0 || static_cast<size_t>(length) > text.size()
             ? text
             : text.substr(0, static_cast<size_t>(length));
}

char OwnDrive(const Bbs& bbs) {
  const std::string& data = bbs.DataDir;
  if (data.size() >= 2 && data[1] == ':' && std::isalpha(static_cast<unsigned char>(data[0]))) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(data[0])));
  }
  return 'C';
}

std::string DriveFolder(const Bbs& bbs, char letter) {
  const auto set = bbs.DriveFolders.find(letter);
  return set != bbs.DriveFolders.end() ? set->second : std::string(1, letter) + "-drive";
}

// Where a stored directory lies on the host: a DOS path with its drive at the
// root of the BBS's drive or the folder of another, anything else below the
// BBS directory.
std::filesystem::path HostDirectory(const Bbs& bbs, const std::filesystem::path& root,
                                    std::string stored) {
  // For example, with the data directory on C and no folder set for D, "D:\TEXT\" becomes
  // "D:/TEXT/", selects root/D-drive, loses its "D:" and ends as root/D-drive/TEXT/.
  if (!IsDosPath(stored)) return Below(BbsPath(bbs, root), stored);
  for (char& c : stored) c = c == '\\' ? '/' : c;
  std::filesystem::path drive_root = root;
  if (stored.size() >= 2 && stored[1] == ':') {
    const auto letter = static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])));
    if (letter != OwnDrive(bbs)) drive_root = Below(root, DriveFolder(bbs, letter));
    stored.erase(0, 2);
  }
  // The leading slash has to go, or the join would take the rest as an absolute path and drop
  // drive_root.
  if (!stored.empty() && stored[0] == '/') return Below(drive_root, stored.substr(1));
  return Below(BbsPath(bbs, root), stored);
}

std::filesystem::path BbsPath(const Bbs& bbs, const std::filesystem::path& root) {
  return Below(root, bbs.BbsDir);
}

std::filesystem::path ConfigPath(const Bbs& bbs, const std::filesystem::path& root) {
  if (!bbs.ConfigFile.empty()) return root / bbs.ConfigFile;
  return BbsPath(bbs, root) / "RENEGADE.DAT";
}

// The host settings win over the stored directory, the file before the folder; the configuration
// still holds DataDir either way.
std::filesystem::path UsersPath(const Bbs& bbs, const std::filesystem::path& root) {
  if (!bbs.UsersFile.empty()) return root / bbs.UsersFile;
  if (!bbs.UsersDir.empty()) return Below(root, bbs.UsersDir) / "USERS.DAT";
  return HostDirectory(bbs, root, Effective(bbs.DataDir, bbs.DataDirLength)) / "USERS.DAT";
}

std::filesystem::path BulletinPath(const Bbs& bbs, const std::filesystem::path& root) {
  if (!bbs.BulletinHostDir.empty()) return root / bbs.BulletinHostDir / "QUENDRIL.ASC";
  return HostDirectory(bbs, root, Effective(bbs.BulletinDir, bbs.BulletinDirLength)) /
         "QUENDRIL.ASC";
}

// The users after the hole go past its end, and the system leaves the
// stretch between unwritten: it reads back as zeros and costs no disk.
void WriteUsersWithHole(const Bbs& bbs, const std::filesystem::path& path) {
  const std::string bytes = UsersBytes(bbs);
  const size_t size = bbs.Layout->UserSize;
  const size_t split = (bbs.UsersBeforeHole + (bbs.Layout->FirstRecordIsTemplate ? 1 : 0)) * size;
  // Rounded up to a whole record so that later users stay aligned: with records of 1000 bytes, a
  // hole to 2500 ends at 3000. This must not fall before split, or the later users would overwrite
  // the earlier ones.
  const uint64_t beyond = (bbs.HoleEnd + size - 1) / size * size;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(split));
  out.seekp(static_cast<std::streamoff>(beyond));
  // Seeking alone does not lengthen a file; the hole comes into being only if there are bytes to
  // write after it.
  out.write(bytes.data() + split, static_cast<std::streamsize>(bytes.size() - split));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// A description is a trial board, often typed by hand: a stray ".." or an
// absolute path must not write over anything of the machine's.
void CheckInside(const std::filesystem::path& root, const std::filesystem::path& path,
                 const std::string& what) {
  const auto base = std::filesystem::absolute(root).lexically_normal();
  // The comparison is by path elements and on the text alone, without following symbolic links. A
  // root with a trailing slash has an empty last element, which parent_path() removes. For root
  // /w/trial, the path /w/trial/../x normalizes to /w/x and gives "../x", which is refused.
  const auto relative = std::filesystem::absolute(path).lexically_normal().lexically_relative(
      base.has_filename() ? base : base.parent_path());
  if (relative.empty() || *relative.begin() == "..") {
    throw std::runtime_error(what + " would go to " + path.string() + ", outside " + root.string());
  }
}

}  // namespace

void LayOut(const Bbs& bbs, const std::filesystem::path& root) {
  // All checks come before the first write, so a refused description leaves nothing behind. Parts
  // that will not be written are not checked.
  CheckInside(root, BbsPath(bbs, root), "the BBS directory (bbsdir)");
  if (bbs.WriteConfig) {
    CheckInside(root, ConfigPath(bbs, root), "RENEGADE.DAT (bbsdir, config-file)");
  }
  if (bbs.WriteUsers) {
    CheckInside(root, UsersPath(bbs, root), "USERS.DAT (datadir, users-dir, users-file)");
  }
  if (bbs.MakeBulletinDir) {
    CheckInside(root, BulletinPath(bbs, root).parent_path(),
                "the bulletin directory (bulletindir, bulletin-host-dir)");
  }
  std::filesystem::create_directories(BbsPath(bbs, root));
  if (bbs.WriteConfig) WriteFile(ConfigPath(bbs, root), ConfigBytes(bbs));
  if (bbs.WriteUsers && bbs.HoleEnd > 0) {
    // WriteUsersWithHole opens its file directly, so the folder must exist first; WriteFile makes
    // its own.
    std::filesystem::create_directories(UsersPath(bbs, root).parent_path());
    WriteUsersWithHole(bbs, UsersPath(bbs, root));
  } else if (bbs.WriteUsers) {
    WriteFile(UsersPath(bbs, root), UsersBytes(bbs));
  }
  if (bbs.MakeBulletinDir)
    std::filesystem::create_directories(BulletinPath(bbs, root).parent_path());
}

}  // namespace fixture
