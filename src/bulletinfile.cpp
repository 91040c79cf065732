#include "bulletinfile.h"

#include "runend.h"

namespace quendril {
namespace {

// The bulletin goes out in a few writes, like any buffered text file.
constexpr size_t kWriteBuffer = 1024;
constexpr int kNameAttempts = 8;
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kTemporaryEnding = ".tmp";
constexpr uint32_t kPermissionBits = 0777;
constexpr uint32_t kWriteBits = 0222;
constexpr int kMostLinks = 40;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// What a run killed outright (SIGKILL, a power cut) left of its new bulletin.
// A live run holds a lock on its file until the file is in place, so only a
// dead run's file can be locked here; and only a file this user owns is
// ever removed (for root, a file root owns), so that nobody else's file goes
// because it is named like one of ours. A directory that cannot be listed is
// said in the log; the run goes on, as nothing of its own depends on it.
void RemoveDeadRunsFiles(const std::string& directory, const std::string& bulletin_name) {
  std::vector<std::string> names;
  if (const int code = System().ListDirectory(directory, &names)) {
    // A missing directory is the creation's to report.
    if (code == errors::NotFound()) return;
    LogNote("cannot look for unfinished bulletins in " + directory + ": " + ErrorText(code));
    return;
  }
  for (const std::string& name : names) {
    if (!IsTemporaryNameFor(name, bulletin_name)) continue;
    const std::string path = directory + "/" + name;
    FileInfo seen;
    if (System().InfoOf(path, false, &seen) != 0 || !seen.IsRegular) continue;
    if (seen.Owner != System().CurrentUser()) continue;
    FileHandle file;
    if (System().OpenForReading(path, &file) != 0) continue;
    FileInfo opened;
    bool taken = false;
    if (System().InfoOfOpen(file, &opened) == 0 && opened.SameFileAs(seen) &&
        System().TryLock(file, &taken) == 0 && taken && System().RemoveFile(path) == 0) {
      LogNote("removed " + path + ", left by a run that did not finish");
    }
    System().CloseFile(&file);
  }
}

// Follows a link to the file it finally leads to, part by part as the system
// does, so that every link on the way is seen: *trusted is false as soon as
// one belongs to anyone but this user or root. The directories of the path
// as given are the sysop's own and are left to the system.
int FollowTrustedLinks(const std::string& path, std::string* target, bool* trusted) {
  const uint32_t user = System().CurrentUser();
  std::string directory = DirectoryOf(path);
  std::vector<std::string> parts{NameOf(path)};
  int links = 0;
  *trusted = true;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part.empty() || part == ".") continue;
    const std::string next = directory == "/" ? "/" + part : directory + "/" + part;
    FileInfo info;
    if (const int code = System().InfoOf(next, false, &info)) return code;
    if (!info.IsLink) {
      directory = next;
      continue;
    }
    if (info.Owner != user && info.Owner != 0) {
      *trusted = false;
      return 0;
    }
    // As many as the system itself would follow.
    if (++links > kMostLinks) return errors::Invalid();
    std::string text;
    const int code = System().ReadLink(next, &text);
    if (code == errors::NotSupported()) return System().ResolvedPath(path, target);
    if (code) return code;
    if (!text.empty() && text[0] == '/') directory.assign(1, '/');
    // The link's parts come next, the first of them last on the stack.
    const std::vector<std::string> more = PartsOf(text, "/");
    parts.insert(parts.end(), more.rbegin(), more.rend());
  }
  *target = directory;
  return 0;
}

}  // namespace

int TemporaryNameFor(const std::string& bulletin_name, std::string* temporary) {
  static constexpr char kDigits[] = "0123456789abcdef";
  uint8_t random[kRandomDigits / 2];
  if (const int code = System().RandomBytes(random, sizeof random)) return code;
  std::string& name = *temporary;
  name = bulletin_name + ".";
  for (const uint8_t byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 15];
  }
  name += kTemporaryEnding;
  return 0;
}

bool IsTemporaryNameFor(const std::string& name, const std::string& bulletin_name) {
  const size_t length = bulletin_name.size() + 1 + kRandomDigits + kTemporaryEnding.size();
  if (name.size() != length || name.compare(0, bulletin_name.size(), bulletin_name) != 0 ||
      name[bulletin_name.size()] != '.' || !name.ends_with(kTemporaryEnding)) {
    return false;
  }
  for (size_t k = 0; k < kRandomDigits; ++k) {
    if (!IsHexDigit(name[bulletin_name.size() + 1 + k])) return false;
  }
  return true;
}

BulletinFile::~BulletinFile() {
  if (file_.IsOpen()) System().CloseFile(&file_);
  if (!temporary_.empty()) {
    System().RemoveFile(temporary_);
    ClearPendingFile();
  }
}

IoStatus BulletinFile::Create(const std::string& path, const std::vector<FileInfo>& keep) {
  path_ = path;
  FileInfo seen;  // what stands at the path itself
  FileInfo led;   // where it leads
  if (const int code = System().InfoOf(path, false, &seen)) {
    return Check(code, IoSite::BulletinInspected, path);
  }
  if (const int code = System().InfoOf(path, true, &led)) {
    return Check(code, IoSite::BulletinFollowed, path);
  }
  for (const FileInfo& file : keep) {
    if (seen.SameFileAs(file) || led.SameFileAs(file)) {
      return Check(errors::Invalid(), IoSite::BulletinRefused, path);
    }
  }

  target_ = path;
  const FileInfo* old = nullptr;  // the bulletin replaced, which lends its mode and owner
  if (seen.IsLink) {
    // A link that someone else planted, anywhere on the way, lends nothing
    // and is not followed.
    bool trusted = false;
    std::string followed;
    if (const int code = FollowTrustedLinks(path, &followed, &trusted)) {
      return Check(code, IoSite::BulletinFollowed, path);
    }
    if (trusted && led.IsRegular) {
      target_ = std::move(followed);
      old = &led;
    }
  } else if (seen.Exists) {
    old = &seen;
  }

  // A bulletin that was made read-only stays as it is, for root too: a sysop
  // who made it so meant it.
  FileHandle existing;
  if (old != nullptr) {
    if ((old->Mode & kWriteBits) == 0) {
      return Check(errors::AccessDenied(), IoSite::BulletinRefused, target_);
    }
    if (const int code = System().OpenForWriting(target_, &existing)) {
      return Check(code, IoSite::BulletinOpened, target_);
    }
  }

  const IoStatus beside = CreateBeside(DirectoryOf(target_));
  if ((beside.Code == errors::AccessDenied() || beside.Code == errors::NotPermitted()) &&
      beside.Site == IoSite::BulletinCreated && existing.IsOpen() && old->IsRegular) {
    // The directory takes no new files, but the bulletin may be written: the
    // new text is made complete first and then written over the old.
    file_ = existing;
    kind_ = Kind::kInPlace;
    return {};
  }
  if (existing.IsOpen()) System().CloseFile(&existing);
  if (beside.Failed() || old == nullptr) return beside;
  FileInfo lent = *old;
  lent.Mode &= kPermissionBits;
  if (const int code = System().TakeOverFrom(file_, lent)) {
    return Check(code, IoSite::BulletinModeTaken, target_);
  }
  // An access list through which the BBS's own user reads the bulletin goes
  // with it, as the mode does.
  return Check(System().CopyExtendedAttributes(target_, file_), IoSite::BulletinModeTaken, target_);
}

IoStatus BulletinFile::CreateBeside(const std::string& directory) {
  RemoveDeadRunsFiles(directory, NameOf(target_));
  const int unnamed = System().CreateUnnamed(directory, &file_);
  if (unnamed == 0) {
    // Nobody can see the file before it has a name; the lock taken now holds
    // from then until it is in place.
    kind_ = Kind::kUnnamed;
    bool taken = false;
    return Check(System().TryLock(file_, &taken), IoSite::BulletinLocked, target_);
  }
  if (unnamed != errors::NotSupported()) return Check(unnamed, IoSite::BulletinCreated, target_);
  kind_ = Kind::kNamed;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (const int code = TakeTemporaryName(
            [this](const std::string& name) { return System().CreateExclusive(name, &file_); })) {
      return Check(code, IoSite::BulletinCreated, target_);
    }
    bool taken = false;
    if (const int code = System().TryLock(file_, &taken)) {
      return Check(code, IoSite::BulletinLocked, target_);
    }
    // Between making the file and locking it, another run's clean-up may
    // have taken it for a dead run's: it holds the lock then, and removes
    // the file, or has removed it already. Then make another.
    if (taken && StillNamed()) return {};
    System().CloseFile(&file_);
    temporary_.clear();
    ClearPendingFile();
  }
  return Check(errors::Exists(), IoSite::BulletinCreated, target_);
}

bool BulletinFile::StillNamed() {
  FileInfo named, open;
  return System().InfoOf(temporary_, false, &named) == 0 &&
         System().InfoOfOpen(file_, &open) == 0 && named.SameFileAs(open);
}

template <typename Make>
int BulletinFile::TakeTemporaryName(Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name;
    if (const int code = TemporaryNameFor(NameOf(target_), &name)) return code;
    name = Beside(target_, name);
    const int code = make(name);
    if (code == errors::Exists()) continue;
    if (code) return code;
    temporary_ = name;
    SetPendingFile(name);
    return 0;
  }
  return errors::Exists();
}

int BulletinFile::Write(const char* data, size_t size) {
  if (kind_ == Kind::kInPlace) {
    // Nothing reaches the old bulletin before the new text is complete.
    pending_.append(data, size);
    return 0;
  }
  while (size > 0) {
    const size_t room = kWriteBuffer - pending_.size();
    const size_t part = size < room ? size : room;
    pending_.append(data, part);
    data += part;
    size -= part;
    if (pending_.size() == kWriteBuffer) {
      if (const int code = Flush()) return code;
    }
  }
  return 0;
}

int BulletinFile::Flush() {
  const int code = kind_ == Kind::kInPlace ? Overwrite(file_, pending_.data(), pending_.size())
                                           : WriteAll(file_, pending_.data(), pending_.size());
  pending_.clear();
  return code;
}

int BulletinFile::Sync() { return System().SyncFile(file_); }

int BulletinFile::Name() {
  // An unnamed file gets a name only now that it is complete, so a run
  // killed before this leaves nothing behind.
  if (kind_ != Kind::kUnnamed) return 0;
  return TakeTemporaryName(
      [this](const std::string& name) { return System().GiveName(file_, name); });
}

// The file is put in place while it is still open, and so still locked:
// another run's clean-up cannot take it for a dead run's in between.
int BulletinFile::Publish() {
  if (kind_ == Kind::kInPlace) return 0;
  if (const int code = ReplaceFile(temporary_, target_)) return code;
  temporary_.clear();
  ClearPendingFile();
  return 0;
}

int BulletinFile::Close() { return System().CloseFile(&file_); }

}  // namespace quendril
