#include "bbsconfig.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quendril {
namespace {

constexpr std::string_view kConfigName = "RENEGADE.DAT";
constexpr std::string_view kUsersName = "USERS.DAT";
constexpr std::string_view kBulletinName = "QUENDRIL.ASC";

// The length byte is taken at face value: the text may run on past its field.
std::string_view CountedAt(const SystemConfig& config, size_t offset) {
  const auto* text = reinterpret_cast<const char*>(config.Bytes.data() + offset + 1);
  const size_t room = config.Bytes.size() - offset - 1;
  return {text, std::min<size_t>(config.Bytes[offset], room)};
}

OpenOutcome Refused(std::string_view message, IoSite site, const HostPath& path, int code) {
  return {{}, message, site, path, code};
}

OpenOutcome Opened(IoStatus status) { return {std::move(status), {}, IoSite::None, {}, 0}; }

IoStatus ReadConfig(RecordFile& config, const std::string& path, SystemConfig& into) {
  // The file's size tells the generation whose record it holds.
  int64_t size = 0;
  if (const int code = config.Measure(&size)) return Check(code, IoSite::ConfigMeasured, path);
  into.Layout = &LayoutForConfigSize(size);
  const size_t record_size = into.Layout->ConfigSize;
  const uint8_t* record = nullptr;
  if (const int code = config.ReadRecord(&record, record_size)) {
    return Check(code, IoSite::ConfigRead, path);
  }
  into.Bytes.assign(record, record + record_size);
  return {};
}

}  // namespace

std::string_view DataDir(const SystemConfig& config) {
  return CountedAt(config, config.Layout->DataDirOffset);
}

std::string_view BulletinDir(const SystemConfig& config) {
  return CountedAt(config, config.Layout->BulletinDirOffset);
}

OpenOutcome OpenFiles(const BoardPlace& place, BbsFiles& files) {
  const HostPath config_path = FindBoardFile("", kConfigName, place);
  RecordFile config;
  if (const int code = config.Open(config_path.Host)) {
    return Refused("Error reading RENEGADE.DAT", IoSite::ConfigMessageShown, config_path, code);
  }
  if (IoStatus read = ReadConfig(config, config_path.Host, files.Config); read.Failed()) {
    return Opened(std::move(read));
  }
  // The bulletin must never replace a file the run reads, whatever path the
  // configuration gives it.
  std::vector<FileInfo> read_files(2);
  if (const int code = config.Identify(&read_files[0])) {
    return Opened(Check(code, IoSite::ConfigIdentified, config_path.Host));
  }
  if (const int code = config.Close()) {
    return Opened(Check(code, IoSite::ConfigClosed, config_path.Host));
  }

  const HostPath users_path = FindBoardFile(DataDir(files.Config), kUsersName, place);
  files.UsersPath = users_path.Host;
  if (const int code = files.Users.Open(users_path.Host)) {
    return Refused("Error Reading USERS.DAT", IoSite::UsersMessageShown, users_path, code);
  }
  const HostPath bulletin_path = FindBoardTarget(BulletinDir(files.Config), kBulletinName, place);
  files.BulletinPath = bulletin_path.Host;
  if (const int code = files.Users.Identify(&read_files[1])) {
    return Opened(Check(code, IoSite::UsersIdentified, files.UsersPath));
  }
  return Opened(files.Bulletin.Create(files.BulletinPath, read_files));
}

IoStatus CloseFiles(BbsFiles& files) {
  const std::string& bulletin = files.BulletinPath;
  if (const int code = files.Users.Close()) {
    return Check(code, IoSite::UsersClosed, files.UsersPath);
  }
  if (const int code = files.Bulletin.Flush()) {
    return Check(code, IoSite::BulletinFlushed, bulletin);
  }
  if (const int code = files.Bulletin.Sync()) return Check(code, IoSite::BulletinSynced, bulletin);
  if (const int code = files.Bulletin.Name()) return Check(code, IoSite::BulletinNamed, bulletin);
  if (const int code = files.Bulletin.Publish()) {
    return Check(code, IoSite::BulletinPublished, bulletin);
  }
  return Check(files.Bulletin.Close(), IoSite::BulletinClosed, bulletin);
}

}  // namespace quendril
