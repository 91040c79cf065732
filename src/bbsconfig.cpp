#include "bbsconfig.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runend.h"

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

bool HasControlBytes(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A directory that is no text was read from the wrong bytes, or from a
// damaged file: the remedy is in RENEGADE.DAT, not in the folders.
void BlameTheConfiguration(HostPath& path, const SystemConfig& config) {
  const bool known_size = config.FileSize == static_cast<int64_t>(config.Layout->ConfigSize);
  if (!known_size) {
    path.Remedy = "RENEGADE.DAT is " + std::to_string(config.FileSize) +
                  " bytes, a size no Renegade generation's has, so its directories were read "
                  "where this program first found them; it may be damaged";
  } else if (HasControlBytes(path.Stored)) {
    path.Remedy = "the directory stored in RENEGADE.DAT is damaged; set it again in the BBS";
  }
}

OpenOutcome Refused(std::string_view message, IoSite site, const HostPath& path, int code) {
  return {{}, message, site, path, code, FormatPathFailureLine(message, "cannot open", path, code)};
}

bool IsFolder(const std::string& path) {
  FileInfo info;
  return System().InfoOf(path, true, &info) == 0 && info.IsDirectory;
}

bool IsNotFound(int code) { return code == errors::NotFound() || code == errors::PathNotFound(); }

// The change that mends a BBS file that cannot be opened, where the path
// found no better one: the first mistake is to start the run elsewhere.
void TellTheCure(HostPath& path, int code, std::string_view missing_cure) {
  if (!path.Remedy.empty()) return;
  if (IsNotFound(code)) {
    path.Remedy = IsLinkToNothing(path.Host) ? "it is a link that leads nowhere: mend it"
                                             : std::string(missing_cure);
  }
  // Windows refuses a folder opened as a file as access denied, which no
  // other user mends.
  if (code == errors::AccessDenied() && !IsFolder(path.Host)) {
    path.Remedy = "run quendril as a user who may read it";
  }
}

std::string NoConfigCure(const BoardPlace& place) {
  const std::string here =
      place.Absolute.empty() ? "the current directory" : ShownPath(place.Absolute);
  return "there is none in " + here +
         ": run quendril in the BBS's directory, the one that holds RENEGADE.DAT";
}

constexpr std::string_view kNoUsersCure =
    "correct the data directory stored in RENEGADE.DAT, which must be the folder that holds "
    "USERS.DAT";

OpenOutcome OutcomeOf(IoStatus status) { return {std::move(status), {}, IoSite::None, {}, 0, {}}; }

// The bulletin's path leads nowhere it may be made: nothing is made, and
// the log says why.
OpenOutcome CannotMake(const HostPath& path) {
  // A path refused for what it is, not for what the system said of it.
  const IoSite site =
      path.Code == errors::Invalid() ? IoSite::BulletinRefused : IoSite::BulletinCreated;
  IoStatus status = StatusOf(path.Code, site, path.Stored);
  // One line, with the run's code and location and the path's own reason.
  std::string line =
      FormatPathFailureLine(RuntimeErrorName(status), "cannot create", path, path.Code);
  return {std::move(status), {}, IoSite::None, path, 0, std::move(line)};
}

IoStatus ReadConfig(RecordFile& config, const std::string& path, SystemConfig& into) {
  // The file's size tells the generation whose record it holds.
  int64_t size = 0;
  if (const int code = config.Measure(&size)) return StatusOf(code, IoSite::ConfigMeasured, path);
  into.Layout = &LayoutForConfigSize(size);
  into.FileSize = size;
  const size_t record_size = into.Layout->ConfigSize;
  const uint8_t* record = nullptr;
  if (const int code = config.ReadRecord(&record, record_size)) {
    return StatusOf(code, IoSite::ConfigRead, path);
  }
  into.Bytes.assign(record, record + record_size);
  return {};
}

// A file to read, reached only through the directory held for it.
int OpenFound(RecordFile& file, const HostPath& path) {
  if (path.Held.IsHeld()) return file.Open(path.Held, path.Host);
  if (path.Code != 0) return path.Code;
  // Not found where it was looked for: the system says why, of the path
  // tried, and a file that appears there meanwhile is no file found.
  Place place;
  if (const int code = HoldPlace(path.Host, &place)) return code;
  if (const int code = file.Open(place, path.Host)) return code;
  file.Close();
  return errors::NotFound();
}

// What the run does in the bulletin's directories once it is fenced: make
// its file, write, cut and rename it, remove a dead run's, list and sync the
// directory. Nothing else anywhere: no link, folder or FIFO made, nothing
// opened anew outside.
constexpr uint32_t kBulletinRights = kFenceWriteFile | kFenceReadFile | kFenceListDirectory |
                                     kFenceRemoveFile | kFenceMakeFile | kFenceMoveBetween |
                                     kFenceTruncate;

// Why the run is not fenced, in words the sysop can act on; nothing where
// the system has no fence at all, which no setting would change.
std::string WhyNotFenced(FenceStep step, int code) {
  if (step == FenceStep::None) return {};
  // A kernel built without Landlock, or one that left it out at boot.
  if (step == FenceStep::Version &&
      (code == errors::NoSuchCall() || code == errors::NotSupported())) {
    return {};
  }
  // The kernel never answers so; a system-call filter, a service's or a
  // container's, does.
  if (code == errors::NotPermitted()) {
    return "a system-call filter refuses the Landlock calls (" + ErrorText(code) +
           "); let it allow landlock_create_ruleset, landlock_add_rule and "
           "landlock_restrict_self";
  }
  switch (step) {
    case FenceStep::Version:
      return "the kernel refused to say which Landlock it has: " + ErrorText(code);
    case FenceStep::Ruleset:
      return "the kernel refused a Landlock ruleset: " + ErrorText(code);
    case FenceStep::Rule:
      return "cannot let the run write in the bulletin's directory: " + ErrorText(code);
    default:
      return "the kernel refused the Landlock fence: " + ErrorText(code);
  }
}

}  // namespace

std::string_view DataDir(const SystemConfig& config) {
  return CountedAt(config, config.Layout->DataDirOffset);
}

std::string_view BulletinDir(const SystemConfig& config) {
  return CountedAt(config, config.Layout->BulletinDirOffset);
}

IoStatus ActAsBoardOwner(const BoardPlace& place) {
  // Only root takes another user's part, and only where files have owners.
  if (!System().OwnersAreKnown() || System().CurrentUser() != 0) return {};
  Place board;
  const std::string shown = place.Base.empty() ? "." : place.Base;
  if (const int code = HoldDirectoryPlace(place.Base, &board)) {
    return StatusOf(code, IoSite::OwnerTaken, shown);
  }
  FileInfo info;
  if (const int code = System().InfoOfOpen(board.Handle(), &info)) {
    return StatusOf(code, IoSite::OwnerTaken, shown);
  }
  if (info.Owner == 0) return {};
  return StatusOf(System().ActAs(info.Owner, info.Group), IoSite::OwnerTaken, shown);
}

OpenOutcome OpenFiles(const BoardPlace& place, BbsFiles& files) {
  DriveMap drives(place);
  HostPath config_path = drives.FindFile("", kConfigName);
  RecordFile config;
  if (const int code = OpenFound(config, config_path)) {
    TellTheCure(config_path, code, NoConfigCure(place));
    return Refused("Error reading RENEGADE.DAT", IoSite::ConfigMessageShown, config_path, code);
  }
  if (IoStatus read = ReadConfig(config, config_path.Host, files.Config); read.Failed()) {
    return OutcomeOf(std::move(read));
  }
  // The bulletin must never replace a file the run reads, whatever path the
  // configuration gives it.
  std::vector<FileInfo> read_files(2);
  if (const int code = config.Identify(&read_files[0])) {
    return OutcomeOf(StatusOf(code, IoSite::ConfigIdentified, config_path.Host));
  }
  if (const int code = config.Close()) {
    return OutcomeOf(StatusOf(code, IoSite::ConfigClosed, config_path.Host));
  }

  constexpr std::string_view kUsersMessage = "Error Reading USERS.DAT";
  HostPath users_path = drives.FindFile(DataDir(files.Config), kUsersName);
  files.UsersPath = users_path.Host;
  if (users_path.Problem != PathProblem::None) {
    BlameTheConfiguration(users_path, files.Config);
    TellTheCure(users_path, users_path.Code, kNoUsersCure);
    return Refused(kUsersMessage, IoSite::UsersMessageShown, users_path, users_path.Code);
  }
  if (const int code = OpenFound(files.Users, users_path)) {
    if (!users_path.Found) BlameTheConfiguration(users_path, files.Config);
    TellTheCure(users_path, code, kNoUsersCure);
    return Refused(kUsersMessage, IoSite::UsersMessageShown, users_path, code);
  }
  if (const auto problem = MadeNameProblem(BulletinDir(files.Config), kBulletinName)) {
    HostPath refused;
    refused.Stored = BbsPath(BulletinDir(files.Config), kBulletinName);
    refused.Problem = PathProblem::BulletinName;
    refused.Why = *problem;
    refused.Code = errors::Invalid();
    BlameTheConfiguration(refused, files.Config);
    return CannotMake(refused);
  }
  HostPath bulletin_path = drives.FindTarget(BulletinDir(files.Config), kBulletinName);
  if (bulletin_path.Problem != PathProblem::None) {
    BlameTheConfiguration(bulletin_path, files.Config);
    if (bulletin_path.Problem == PathProblem::NotFound && bulletin_path.Remedy.empty()) {
      bulletin_path.Remedy = "make the folder " + DirectoryOf(bulletin_path.Host) +
                             " or correct the bulletin directory stored in RENEGADE.DAT";
    }
    return CannotMake(bulletin_path);
  }
  files.BulletinPath = bulletin_path.Host;
  if (const int code = files.Users.Identify(&read_files[1])) {
    return OutcomeOf(StatusOf(code, IoSite::UsersIdentified, files.UsersPath));
  }
  if (!bulletin_path.Held.IsHeld()) {
    // Its folder is not there: the system says why, of the path tried.
    Place folder;
    int code = HoldPlace(bulletin_path.Host, &folder);
    if (code == 0) code = bulletin_path.Code != 0 ? bulletin_path.Code : errors::PathNotFound();
    return OutcomeOf(StatusOf(code, IoSite::BulletinCreated, bulletin_path.Host));
  }
  return OutcomeOf(files.Bulletin.Create(bulletin_path.Held, read_files));
}

std::string FenceRun(const BbsFiles& files) {
  // The directories held since they were checked, never found again by
  // their paths.
  std::vector<FenceRule> rules{{files.Bulletin.Bulletin().Handle(), kBulletinRights}};
  if (files.Bulletin.Target().Directory != files.Bulletin.Bulletin().Directory) {
    rules.push_back({files.Bulletin.Target().Handle(), kBulletinRights});
  }
  FenceStep step = FenceStep::None;
  const int code = System().RestrictTo(rules, &step);
  if (code == 0) return {};
  const std::string why = WhyNotFenced(step, code);
  return why.empty() ? why : "the run is not fenced into its directories: " + why;
}

IoStatus CloseFiles(BbsFiles& files) {
  const std::string& bulletin = files.BulletinPath;
  if (const int code = files.Users.Close()) {
    return StatusOf(code, IoSite::UsersClosed, files.UsersPath);
  }
  if (const int code = files.Bulletin.Flush()) {
    return StatusOf(code, IoSite::BulletinFlushed, bulletin);
  }
  if (const int code = files.Bulletin.Sync())
    return StatusOf(code, IoSite::BulletinSynced, bulletin);
  if (const int code = files.Bulletin.Name())
    return StatusOf(code, IoSite::BulletinNamed, bulletin);
  if (const int code = files.Bulletin.Publish()) {
    return StatusOf(code, IoSite::BulletinPublished, bulletin);
  }
  return StatusOf(files.Bulletin.Close(), IoSite::BulletinClosed, bulletin);
}

}  // namespace quendril
