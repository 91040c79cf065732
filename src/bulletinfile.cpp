#include "bulletinfile.h"

#include <utility>

#include "text.h"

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
constexpr int kLookAttempts = 8;

// Where the system keeps no owners, links are rare and made by
// administrators: every one counts as the sysop's own.
bool TrustedOwner(const FileInfo& link) {
  if (!System().OwnersAreKnown()) return true;
  return link.Owner == System().CurrentUser() || link.Owner == 0;
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// What a run killed outright (SIGKILL, a power cut) left of its new bulletin.
// A live run holds a lock on its file until the file is in place, so only a
// dead run's file can be locked here; and only a file this user owns is
// ever removed (for root, a file root owns), so that nobody else's file goes
// because it is named like one of ours. Where the system keeps no owners,
// the lock alone decides. Each file removed, and a directory that cannot be
// listed, is a note for the log; the run goes on, as nothing of its own
// depends on it.
void RemoveDeadRunsFiles(const Place& directory, const std::string& bulletin_name,
                         std::vector<std::string>* notes) {
  std::vector<std::string> names;
  if (const int code = System().ListHeld(directory.Handle(), &names)) {
    notes->push_back("cannot look for unfinished bulletins in " + ShownPath(directory.Shown()) +
                     ": " + ErrorText(code));
    return;
  }
  for (const std::string& name : names) {
    if (!IsTemporaryNameFor(name, bulletin_name)) continue;
    const Place left = directory.Beside(name);
    FileInfo seen;
    if (System().InfoAt(left.Handle(), name, &seen) != 0 || !seen.IsRegular) continue;
    if (System().OwnersAreKnown() && seen.Owner != System().CurrentUser()) continue;
    FileHandle file;
    if (System().OpenForReadingAt(left.Handle(), name, &file) != 0) continue;
    FileInfo opened;
    bool taken = false;
    if (System().InfoOfOpen(file, &opened) == 0 && opened.SameFileAs(seen) &&
        System().TryLock(file, &taken) == 0 && taken &&
        System().RemoveAt(left.Handle(), name) == 0) {
      notes->push_back("removed " + ShownPath(left.Shown()) +
                       ", left by a run that did not finish");
    }
    System().CloseFile(&file);
  }
}

// The old owner and group where this user may give them: only root may give
// a file away, but a member of the group may still set that.
int GiveOwnerOf(FileHandle file, const FileInfo& old) {
  if (!System().OwnersAreKnown()) return 0;
  const int code = System().GiveOwner(file, old.Owner, old.Group);
  if (code != errors::NotPermitted()) return code;
  const int group = System().GiveOwner(file, Platform::kKeepOwner, old.Group);
  // Changing the group may drop the setgid bit; the mode has none to lose.
  return group == errors::NotPermitted() ? 0 : group;
}

// The access list, as Linux keeps it among the extended attributes: the
// BBS's own user, under DOSBox, may read the bulletin only through it.
constexpr std::string_view kAccessList = "system.posix_acl_access";

// The extended attributes of one open file given to another. Those this
// user may not set, and all of them where the file system has none, are
// left; but an access list that cannot be given is told in *list_refused.
int CopyAttributes(FileHandle from, FileHandle to, int* list_refused) {
  std::vector<std::string> names;
  if (const int code = System().ExtendedAttributeNames(from, &names)) {
    return code == errors::NotSupported() ? 0 : code;
  }
  for (const std::string& name : names) {
    std::string value;
    if (const int code = System().ReadExtendedAttribute(from, name, &value)) {
      if (code == errors::NoSuchAttribute()) continue;  // gone since it was listed
      return code;
    }
    const int code = System().WriteExtendedAttribute(to, name, value);
    if (code == 0) continue;
    if (code != errors::NotPermitted() && code != errors::NotSupported() &&
        code != errors::AccessDenied()) {
      return code;
    }
    if (name == kAccessList) *list_refused = code;
  }
  return 0;
}

// Room on the disk for the text written in place; a file system that sets
// nothing aside leaves it to the writes to find out.
int RoomSetAside(FileHandle file, int64_t size) {
  const int code = System().Reserve(file, size);
  if (code == errors::NotSupported() || code == errors::NoSuchCall() || code == errors::Invalid()) {
    return 0;
  }
  return code;
}

// Where a bulletin that is a link finally leads, followed one part at a time
// through held directories as the system would follow it, so that every link
// on the way is seen and none can be swapped in behind the look: *trusted is
// false as soon as one belongs to anyone but this user or root. *led is the
// entry at the end, Exists false where the link leads nowhere.
class LinkWalk {
 public:
  explicit LinkWalk(const Place& start) : directory_(start.Directory), parts_{start.Name} {}

  int Follow(Place* end, FileInfo* led, bool* trusted) {
    *trusted = true;
    while (!parts_.empty()) {
      const std::string part = std::move(parts_.back());
      parts_.pop_back();
      if (part.empty() || part == ".") continue;
      FileInfo info;
      if (const int code = System().InfoAt(Here(), part, &info)) return code;
      if (info.IsLink) {
        if (const int code = Unfold(part, info, trusted)) return code;
        if (leads_nowhere_) {
          *end = {directory_, part};
          *led = FileInfo{};
          return 0;
        }
        continue;
      }
      if (parts_.empty()) {
        *end = {directory_, part};
        *led = info;
        return 0;
      }
      // A folder on the way, held as itself: a link swapped in for it now
      // is refused by the system.
      if (const int code = Enter(part)) return code;
    }
    // A link that ends in "/" or "." leads to a folder, not a file.
    *end = {directory_, "."};
    return System().InfoAt(Here(), ".", led);
  }

 private:
  FileHandle Here() const { return directory_->Handle(); }

  int Enter(const std::string& name) {
    FileHandle held;
    if (const int code = System().HoldDirectoryAt(Here(), name, &held)) return code;
    directory_ = std::make_shared<const HeldDirectory>(held, Place{directory_, name}.Shown());
    return 0;
  }

  int Unfold(const std::string& name, const FileInfo& seen, bool* trusted) {
    std::string text;
    FileInfo link;
    const int read = System().ReadLinkAt(Here(), name, &text, &link);
    if (read == errors::NotSupported()) return UnfoldWhole(name, seen, trusted);
    if (read != 0) return read;
    if (!TrustedOwner(link)) *trusted = false;
    // As many as the system itself would follow.
    if (++links_ > kMostLinks) return errors::Invalid();
    if (!text.empty() && text[0] == '/') {
      FileHandle root;
      if (const int code = System().HoldDirectory("/", &root)) return code;
      directory_ = std::make_shared<const HeldDirectory>(root, "/");
    }
    // The link's parts come next, the first of them last on the stack.
    const std::vector<std::string> more = PartsOf(text, "/");
    parts_.insert(parts_.end(), more.rbegin(), more.rend());
    return 0;
  }

  // Where the system resolves links only whole (Windows), the walk goes on
  // from where the link finally leads, as the system would open it; the
  // link's own entry is all there is to judge it by.
  int UnfoldWhole(const std::string& name, const FileInfo& seen, bool* trusted) {
    if (!TrustedOwner(seen)) *trusted = false;
    // A system that cannot tell where a link leads gives back the link.
    if (++links_ > kMostLinks) return errors::Invalid();
    std::string here;
    if (const int code = System().PathOfHeld(Here(), &here)) return code;
    std::string resolved;
    const int code = System().ResolvedPath(here + "/" + name, &resolved);
    if (code == errors::NotFound() || code == errors::PathNotFound()) {
      leads_nowhere_ = true;
      return 0;
    }
    if (code != 0) return code;
    resolved = WithSlashes(std::move(resolved));
    const size_t slash = resolved.find_last_of('/');
    if (slash == std::string::npos) return errors::Invalid();
    const std::string folder = resolved.substr(0, slash + 1);
    FileHandle held;
    if (const int held_code = System().HoldDirectory(folder, &held)) return held_code;
    directory_ = std::make_shared<const HeldDirectory>(held, folder);
    parts_.push_back(resolved.substr(slash + 1));
    return 0;
  }

  std::shared_ptr<const HeldDirectory> directory_;
  std::vector<std::string> parts_;
  int links_ = 0;
  bool leads_nowhere_ = false;
};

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
  if (!temporary_.Name.empty()) {
    System().RemoveAt(temporary_.Handle(), temporary_.Name);
    ClearPendingFile();
  }
}

IoStatus BulletinFile::Create(const std::string& path, const std::vector<FileInfo>& keep) {
  Place place;
  if (const int code = HoldPlace(path, &place)) {
    return StatusOf(code, IoSite::BulletinCreated, path);
  }
  return Create(place, keep);
}

IoStatus BulletinFile::Create(const Place& place, const std::vector<FileInfo>& keep) {
  place_ = place;
  path_ = place.Shown();
  // Another run may put its new bulletin in place between the look and the
  // open: then the look is taken again, a few times.
  FileInfo old;
  bool replaces = false;
  FileHandle existing;
  IoStatus looked;
  for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
    looked = LookAtOld(keep, &old, &replaces, &existing);
    if (looked.Code != errors::Changed()) break;
  }
  if (looked.Failed()) return looked;

  const IoStatus beside = CreateBeside();
  if ((beside.Code == errors::AccessDenied() || beside.Code == errors::NotPermitted()) &&
      beside.Site == IoSite::BulletinCreated && existing.IsOpen()) {
    // The directory takes no new files, but the bulletin may be written: the
    // new text is made complete first and then written over the old.
    file_ = existing;
    kind_ = Kind::kInPlace;
    return {};
  }
  int list_refused = 0;
  const IoStatus lent =
      beside.Failed() || !replaces ? beside : TakeOver(old, existing, &list_refused);
  if (!lent.Failed() && list_refused != 0) {
    // Put in place without it, the new file could shut the BBS's callers
    // out of the bulletin; the old file keeps its list as it is written.
    notes_.push_back("the new bulletin cannot have the access list of " + target_.Shown() + " (" +
                     ErrorText(list_refused) +
                     "): the new text is written over the old file, which keeps it");
    WriteInPlaceOf(existing);
    return {};
  }
  if (existing.IsOpen()) System().CloseFile(&existing);
  return lent;
}

// What the new bulletin replaces: *replaces and *old where it replaces a
// file, which is then open for writing in *existing.
IoStatus BulletinFile::LookAtOld(const std::vector<FileInfo>& keep, FileInfo* old, bool* replaces,
                                 FileHandle* existing) {
  FileInfo seen;  // what stands at the name itself
  FileInfo led;   // where it leads
  if (const int code = System().InfoAt(place_.Handle(), place_.Name, &seen)) {
    return StatusOf(code, IoSite::BulletinInspected, path_);
  }
  target_ = place_;
  bool trusted = false;
  if (seen.IsLink) {
    Place followed;
    if (const int code = LinkWalk(place_).Follow(&followed, &led, &trusted)) {
      return StatusOf(code, IoSite::BulletinFollowed, path_);
    }
    // A link that someone else planted, anywhere on the way, lends nothing
    // and is not followed: the link itself is replaced.
    if (trusted && led.IsRegular) target_ = followed;
  }
  for (const FileInfo& file : keep) {
    if (seen.SameFileAs(file) || led.SameFileAs(file)) {
      return StatusOf(errors::Invalid(), IoSite::BulletinRefused, path_);
    }
  }
  // The bulletin replaced, which lends its mode and owner.
  *replaces = seen.IsLink ? trusted && led.IsRegular : seen.Exists;
  if (!*replaces) return {};
  *old = seen.IsLink ? led : seen;
  // A bulletin that was made read-only stays as it is, for root too: a sysop
  // who made it so meant it.
  if ((old->Mode & kWriteBits) == 0) {
    return StatusOf(errors::AccessDenied(), IoSite::BulletinRefused, target_.Shown());
  }
  return OpenChecked(*old, existing);
}

// The old bulletin opened for writing is the very file that was checked:
// one swapped in since, under its name, is refused.
IoStatus BulletinFile::OpenChecked(const FileInfo& old, FileHandle* existing) {
  const std::string shown = target_.Shown();
  if (const int code = System().OpenForWritingAt(target_.Handle(), target_.Name, existing)) {
    return StatusOf(code, IoSite::BulletinOpened, shown);
  }
  FileInfo opened;
  const int code = System().InfoOfOpen(*existing, &opened);
  if (code == 0 && opened.SameFileAs(old) && opened.IsRegular) return {};
  System().CloseFile(existing);
  // A FIFO that someone reads opens like a file: its reader would get the
  // bulletin, or lose the FIFO to it. It is refused as a device is.
  if (code == 0 && opened.SameFileAs(old)) {
    return StatusOf(errors::Invalid(), IoSite::BulletinOpened, shown);
  }
  if (code != 0) return StatusOf(code, IoSite::BulletinOpened, shown);
  return StatusOf(errors::Changed(), IoSite::BulletinRefused, shown);
}

// The new file takes the old one's mode and owner, and its access list and
// attributes, through which the BBS's own user reads the bulletin, all read
// from the old file open, never by its name again.
// *list_refused is the error of an access list the new file cannot have.
IoStatus BulletinFile::TakeOver(const FileInfo& old, FileHandle existing, int* list_refused) {
  FileInfo lent = old;
  lent.Mode &= kPermissionBits;
  int code = System().GiveModeOf(file_, lent);
  if (code == 0) code = GiveOwnerOf(file_, lent);
  if (code == 0) code = CopyAttributes(existing, file_, list_refused);
  return StatusOf(code, IoSite::BulletinModeTaken, target_.Shown());
}

// The new file is given up for the old one, which is then written in place.
void BulletinFile::WriteInPlaceOf(FileHandle existing) {
  System().CloseFile(&file_);
  if (!temporary_.Name.empty()) {
    System().RemoveAt(temporary_.Handle(), temporary_.Name);
    temporary_.Name.clear();
    ClearPendingFile();
  }
  file_ = existing;
  kind_ = Kind::kInPlace;
}

IoStatus BulletinFile::CreateBeside() {
  const Place directory = target_.Beside("");
  RemoveDeadRunsFiles(directory, target_.Name, &notes_);
  const int unnamed = System().CreateUnnamedIn(directory.Handle(), &file_);
  if (unnamed == 0) {
    // Nobody can see the file before it has a name; the lock taken now holds
    // from then until it is in place.
    kind_ = Kind::kUnnamed;
    bool taken = false;
    return StatusOf(System().TryLock(file_, &taken), IoSite::BulletinLocked, target_.Shown());
  }
  if (unnamed != errors::NotSupported()) {
    return StatusOf(unnamed, IoSite::BulletinCreated, target_.Shown());
  }
  kind_ = Kind::kNamed;
  GuardNamedFile();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (const int code = TakeTemporaryName([this](const Place& name) {
          return System().CreateExclusiveAt(name.Handle(), name.Name, &file_);
        })) {
      return StatusOf(code, IoSite::BulletinCreated, target_.Shown());
    }
    bool taken = false;
    if (const int code = System().TryLock(file_, &taken)) {
      return StatusOf(code, IoSite::BulletinLocked, target_.Shown());
    }
    // Between making the file and locking it, another run's clean-up may
    // have taken it for a dead run's: it holds the lock then, and removes
    // the file, or has removed it already. Then make another.
    if (taken && StillNamed()) return {};
    System().CloseFile(&file_);
    temporary_.Name.clear();
    ClearPendingFile();
  }
  return StatusOf(errors::Exists(), IoSite::BulletinCreated, target_.Shown());
}

bool BulletinFile::StillNamed() {
  FileInfo named, open;
  return System().InfoAt(temporary_.Handle(), temporary_.Name, &named) == 0 &&
         System().InfoOfOpen(file_, &open) == 0 && named.SameFileAs(open);
}

template <typename Make>
int BulletinFile::TakeTemporaryName(Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name;
    if (const int code = TemporaryNameFor(target_.Name, &name)) return code;
    const Place temporary = target_.Beside(name);
    const int code = make(temporary);
    if (code == errors::Exists()) continue;
    if (code) return code;
    temporary_ = temporary;
    SetPendingFile(temporary_);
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
  const int code =
      kind_ == Kind::kInPlace ? WriteInPlace() : WriteAll(file_, pending_.data(), pending_.size());
  pending_.clear();
  return code;
}

// Whole or not at all: the old bulletin is first given the new text's
// length, within the file-size limit and with its room on the disk set
// aside, and cut back to its old length if it cannot have it; only then is
// the text written over it.
int BulletinFile::WriteInPlace() {
  int64_t old_size = 0;
  if (const int code = System().SizeOf(file_, &old_size)) return code;
  const auto size = static_cast<int64_t>(pending_.size());
  if (size > old_size) {
    int code = System().Truncate(file_, size);
    if (code == 0) code = RoomSetAside(file_, size);
    if (code != 0) {
      System().Truncate(file_, old_size);
      return code;
    }
  }
  return Overwrite(file_, pending_.data(), pending_.size());
}

int BulletinFile::Sync() { return System().SyncFile(file_); }

int BulletinFile::Name() {
  // An unnamed file gets a name only now that it is complete, so a run
  // killed before this leaves nothing behind; and from now until it is in
  // place, two calls later, a stop waits, so that one leaves nothing then
  // either. Where it cannot be named or put in place, the stop waits on to
  // the run's end, as a stop that is not caught would leave the named file:
  // the failure's clean-up removes it.
  if (kind_ != Kind::kUnnamed) return 0;
  System().HoldSignals(true);
  holding_signals_ = true;
  return TakeTemporaryName(
      [this](const Place& name) { return System().GiveNameAt(file_, name.Handle(), name.Name); });
}

// The file is put in place while it is still open, and so still locked:
// another run's clean-up cannot take it for a dead run's in between.
int BulletinFile::Publish() {
  if (kind_ == Kind::kInPlace) return 0;
  if (const int code = PutInPlace(temporary_, target_)) return code;
  temporary_.Name.clear();
  ClearPendingFile();
  // A stop held back meanwhile ends the run now, the bulletin in place.
  if (std::exchange(holding_signals_, false)) System().HoldSignals(false);
  return 0;
}

int BulletinFile::Close() { return System().CloseFile(&file_); }

}  // namespace quendril
