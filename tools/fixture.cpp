#include "fixture.h"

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

void PutUint16(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutCounted(std::string& bytes, size_t offset, const std::string& text, int length) {
  bytes[offset] = static_cast<char>(length < 0 ? text.size() : static_cast<size_t>(length));
  bytes.replace(offset + 1, text.size(), text);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 3 < text.size() && text[k + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(k + 2, 2), nullptr, 16));
      k += 3;
    } else {
      out += text[k];
    }
  }
  return out;
}

std::string RestOf(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path Below(const std::filesystem::path& root, const std::string& prefix) {
  return prefix.empty() ? root : root / prefix;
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
      if (!(in >> value) || value < 0) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + word +
                                 " needs a number");
      }
      return value;
    };
    if (word == "datadir") {
      bbs.DataDir = Unescape(RestOf(in));
    } else if (word == "bulletindir") {
      bbs.BulletinDir = Unescape(RestOf(in));
    } else if (word == "users-dir") {
      bbs.UsersDir = Unescape(RestOf(in));
    } else if (word == "user") {
      User user;
      user.Status = static_cast<uint8_t>(number_arg());
      user.Uploads = static_cast<uint16_t>(number_arg());
      user.Calls = static_cast<uint16_t>(number_arg());
      user.Posts = static_cast<uint16_t>(number_arg());
      user.Name = Unescape(RestOf(in));
      bbs.Users.push_back(user);
    } else if (word == "random-users") {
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

std::vector<User> RandomUsers(int count, uint32_t seed) {
  std::vector<User> users;
  uint32_t state = seed * 747796405u + 2891336453u;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int k = 0; k < count; ++k) {
    User user;
    user.Name = "User " + std::to_string(k + 1);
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
  std::string bytes = Junk(9471).Fill(std::max(kConfigSize, bbs.ConfigSize));
  PutCounted(bytes, 0, bbs.DataDir, bbs.DataDirLength);
  PutCounted(bytes, 41, bbs.BulletinDir, bbs.BulletinDirLength);
  bytes.resize(bbs.ConfigSize);
  return bytes;
}

std::string UserRecordBytes(const User& user, uint32_t junk_seed) {
  std::string bytes = Junk(junk_seed).Fill(kUserSize);
  PutCounted(bytes, 0, user.Name, -1);
  bytes[373] = static_cast<char>(user.Status);
  PutUint16(bytes, 423, user.Uploads);
  PutUint16(bytes, 427, user.Calls);
  PutUint16(bytes, 429, user.Posts);
  return bytes;
}

std::string UsersBytes(const Bbs& bbs) {
  std::string bytes;
  bytes.reserve(bbs.Users.size() * kUserSize + bbs.UsersExtra);
  for (size_t k = 0; k < bbs.Users.size(); ++k) {
    bytes += UserRecordBytes(bbs.Users[k], static_cast<uint32_t>(k));
  }
  bytes += Junk(1).Fill(bbs.UsersExtra);
  return bytes;
}

// The directory as the program reads it, where a length byte cuts it short.
std::string Effective(const std::string& text, int length) {
  return length < 0 || static_cast<size_t>(length) > text.size()
             ? text
             : text.substr(0, static_cast<size_t>(length));
}

std::filesystem::path UsersPath(const Bbs& bbs, const std::filesystem::path& root) {
  const std::string dir =
      bbs.UsersDir.empty() ? Effective(bbs.DataDir, bbs.DataDirLength) : bbs.UsersDir;
  return Below(root, dir) / "USERS.DAT";
}

std::filesystem::path BulletinPath(const Bbs& bbs, const std::filesystem::path& root) {
  return Below(root, Effective(bbs.BulletinDir, bbs.BulletinDirLength)) / "QUENDRIL.ASC";
}

void LayOut(const Bbs& bbs, const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  if (bbs.WriteConfig) WriteFile(root / "RENEGADE.DAT", ConfigBytes(bbs));
  if (bbs.WriteUsers) WriteFile(UsersPath(bbs, root), UsersBytes(bbs));
  if (bbs.MakeBulletinDir)
    std::filesystem::create_directories(BulletinPath(bbs, root).parent_path());
}

}  // namespace fixture
