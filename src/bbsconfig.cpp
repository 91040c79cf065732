#include "bbsconfig.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "console.h"

namespace quendril {
namespace {

constexpr size_t kDataDirOffset = 0;
constexpr size_t kBulletinDirOffset = 41;
constexpr size_t kMaxPath = 79;

std::string_view CountedAt(const SystemConfig& config, size_t offset) {
  const auto* text = reinterpret_cast<const char*>(config.Bytes.data() + offset + 1);
  return {text, config.Bytes[offset]};
}

// The message goes to the console; without one it goes to standard error too,
// so that the log of a nightly event says why there is no new bulletin.
[[noreturn]] void EndWithMessage(Screen& screen, std::string_view message, IoSite site, int code) {
  CheckIo(ShowMessage(screen, message, site), screen);
  if (!screen.HasTerminal()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
  EndRun(code, screen);
}

}  // namespace

std::string_view DataDir(const SystemConfig& config) { return CountedAt(config, kDataDirOffset); }

std::string_view BulletinDir(const SystemConfig& config) {
  return CountedAt(config, kBulletinDirOffset);
}

std::string BbsPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += name;
  if (const auto nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

IoStatus OpenFiles(Screen& screen, BbsFiles& files) {
  RecordFile config;
  if (const int code = config.Open("RENEGADE.DAT")) {
    EndWithMessage(screen, "Error reading RENEGADE.DAT", IoSite::ConfigMessageShown, code);
  }
  const uint8_t* record = nullptr;
  if (const int code = config.ReadRecord(&record, ConfigRecordSize)) {
    return Check(code, IoSite::ConfigRead);
  }
  std::copy(record, record + ConfigRecordSize, files.Config.Bytes.begin());
  // The bulletin must never replace a file the run reads, whatever path the
  // configuration gives it.
  std::vector<FileInfo> read_files(2);
  if (const int code = config.Identify(&read_files[0])) return Check(code, IoSite::ConfigRead);
  if (const int code = config.Close()) return Check(code, IoSite::ConfigClosed);

  const std::string users_path = BbsPath(DataDir(files.Config), "USERS.DAT");
  const std::string bulletin_path = BbsPath(BulletinDir(files.Config), "QUENDRIL.ASC");
  if (const int code = files.Users.Open(users_path)) {
    EndWithMessage(screen, "Error Reading USERS.DAT", IoSite::UsersMessageShown, code);
  }
  if (const int code = files.Users.Identify(&read_files[1])) {
    return Check(code, IoSite::BulletinCreated);
  }
  return Check(files.Bulletin.Create(bulletin_path, read_files), IoSite::BulletinCreated);
}

}  // namespace quendril
