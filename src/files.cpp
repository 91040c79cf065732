#include "files.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "text.h"

namespace quendril {
namespace {

// Held apart from the path the signal handler reads, so that setting a new
// one never frees the text under a handler's feet.
// Never destroyed: a handler may need it up to the process's last moment.
Place& pending_store = *new Place;
std::atomic<const char*> pending_name{nullptr};
// As wide as a handle on every system, so that it is stored without a lock.
std::atomic<intptr_t> pending_directory{-1};

// Refuses what is not a plain file, once it is open.
int KeepIfPlain(FileHandle* file) {
  FileInfo info;
  int code = System().InfoOfOpen(*file, &info);
  if (code == 0 && !info.IsRegular) {
    code = info.IsDirectory ? errors::IsDirectory() : errors::Invalid();
  }
  if (code != 0) System().CloseFile(file);
  return code;
}

}  // namespace

int OpenPlainFile(const std::string& path, FileHandle* file) {
  if (const int code = System().OpenForReading(path, file)) return code;
  return KeepIfPlain(file);
}

int OpenPlainFileAt(const Place& place, FileHandle* file) {
  if (const int code = System().OpenForReadingAt(place.Handle(), place.Name, file)) return code;
  return KeepIfPlain(file);
}

int WriteAll(FileHandle file, const char* data, size_t size) {
  size_t put = 0;
  if (const int code = System().WriteSome(file, data, size, &put)) return code;
  return put < size ? kShortWrite : 0;
}

int Overwrite(FileHandle file, const char* data, size_t size) {
  size_t put = 0;
  if (const int code = System().WriteAt(file, 0, data, size, &put)) return code;
  if (put < size) return kShortWrite;
  return System().Truncate(file, static_cast<int64_t>(size));
}

namespace {

// Whether a refused move is one that a reader of the old file causes, which
// lets go within moments.
bool HeldOpenElsewhere(int code) {
  return System().OpenFilesBlockReplacement() &&
         (code == errors::AccessDenied() || code == errors::InUse());
}

}  // namespace

int PutInPlace(const Place& from, const Place& to) {
  // Where a file held open cannot be renamed over (Windows), the move is
  // tried again for up to two seconds: the BBS showing the bulletin to a
  // caller, or another run looking at it, holds it only that long.
  constexpr int kMoveAttempts = 40;
  constexpr int kMoveWaitMs = 50;
  for (int attempt = 1;; ++attempt) {
    const int code = System().RenameAt(from.Handle(), from.Name, to.Handle(), to.Name);
    if (code == 0) break;
    if (!HeldOpenElsewhere(code) || attempt == kMoveAttempts) return code;
    System().Pause(kMoveWaitMs);
  }
  System().SyncHeld(to.Handle());
  return 0;
}

std::string ErrorText(int code) {
  std::string text = System().ErrorText(code);
  // A code the system has no words for is still named.
  return text.empty() ? "error " + std::to_string(code) : text;
}

bool IsLinkToNothing(const std::string& path) {
  FileInfo link;
  FileInfo target;
  return System().InfoOf(path, false, &link) == 0 && link.IsLink &&
         System().InfoOf(path, true, &target) == 0 && !target.Exists;
}

std::string ShownPath(std::string_view text) {
  std::string shown = PrintableText(text);
  if (System().DriveLettersAreNative()) std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string WithSystemLineEnds(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += System().LineEnd();
    } else {
      lines += c;
    }
  }
  return lines;
}

namespace {
void (*naming_guard)() = nullptr;
}  // namespace

void SetNamingGuard(void (*guard)()) { naming_guard = guard; }

void GuardNamedFile() {
  if (void (*guard)() = std::exchange(naming_guard, nullptr)) guard();
}

void SetPendingFile(const Place& place) {
  pending_name = nullptr;
  pending_store = place;
  pending_directory = static_cast<intptr_t>(place.Handle().Native);
  pending_name = pending_store.Name.c_str();
}

void ClearPendingFile() { pending_name = nullptr; }

void DiscardPendingFile() {
  if (const char* name = pending_name.exchange(nullptr)) {
    System().RemoveAtFromSignal(FileHandle{pending_directory}, name);
  }
}

}  // namespace quendril
