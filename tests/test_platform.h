// The platform with a test's hands on it: every call passes through to the
// system's own, counted and recorded by operation and file, and any call can
// be planned to fail. The same wrapper serves the unit tests (which see the
// order of the calls: write, sync, put in place, sync the directory) and the
// test build of the program, which plans its faults from QUENDRIL_FAULTS.
//
// A plan is a comma-separated list of OP:N:CODE or OP@FILE:N:CODE: the Nth
// call of OP (on FILE: the last part of the path the file was opened by, "new"
// for the new bulletin) fails with error CODE. CODE "short" makes a write
// store half of what it was given; "sigN" has the process sent signal N
// instead, as when a sysop stops a run ("term" for SIGTERM), and "ctrl-c"
// (Windows) a console Ctrl-C.
//
// The operations: open-read, read, read-at, size, info, close, path-info, resolve,
// readlink, list, hold, held-path, open-write, create-unnamed, create, name,
// write, overwrite, truncate, reserve, sync, sync-dir, mode, owner, attributes (the
// listing of the old bulletin's), read-attribute, write-attribute, lock, replace,
// remove, cwd, chdir, random, act-as, fence, null, inert, fill and console. A held
// directory is named by the last part of its path, an extended attribute by its
// own name, and path-info is also the look at a name in a held directory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace quendril::testing {

class TestPlatform final : public Platform {
 public:
  explicit TestPlatform(Platform& inner) : inner_(&inner) {}

  // From now on every call passes through to this platform instead, as a
  // test that runs the portable code on another system's rules does.
  void PassTo(Platform& inner) { inner_ = &inner; }
  Platform& Inner() const { return *inner_; }

  // A new plan also drops the actions and alterations below.
  void PlanFaults(const std::string& list);
  // Runs action just before the Nth call of op on the file (on any file
  // when file is empty), as another program that changes a file then.
  void BeforeCall(const std::string& op, const std::string& file, long n,
                  std::function<void()> action);
  // Alters the bytes that the Nth read-at on the file delivers, as a read
  // that meets another program's write half done.
  void AlterRead(const std::string& file, long n,
                 std::function<void(uint8_t* data, size_t got)> alter);
  // Every call since the last Forget, as "OP FILE".
  const std::vector<std::string>& Calls() const { return calls_; }
  void Forget();
  // Has the action done once, the first time OP is called on FILE ("" for
  // any), just before the call goes through: a swap of a folder or a file
  // at that very step, as a racing attacker would make it.
  void OnCall(const std::string& op, const std::string& file, std::function<void()> action);
  void ForgetActions() { once_actions_.clear(); }
  // From now on, until the next plan, the system keeps no owners, as on
  // Windows: OwnersAreKnown() is false, CurrentUser() 0 as that port says,
  // and every file read is kNobodysOwner's, so that a check that still asks
  // who owns a file decides against it and shows.
  void PlanOwnersUnknown() { owners_known_ = false; }
  static constexpr uint32_t kNobodysOwner = 4242;
  // The test build's: "OP=A=B" or "OP@FILE=A=B" has the names A and B
  // exchanged in one step (Linux) just before that call, the first time.
  void PlanExchange(const std::string& plan);

  const ErrorNumbers& Errors() override;
  int OpenForReading(const std::string& path, FileHandle* file) override;
  int ReadSome(FileHandle file, void* data, size_t size, size_t* got) override;
  int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) override;
  void PrepareForWriting(void* data, size_t size) override;
  int SizeOf(FileHandle file, int64_t* size) override;
  int InfoOfOpen(FileHandle file, FileInfo* info) override;
  int CloseFile(FileHandle* file) override;
  int InfoOf(const std::string& path, bool follow_links, FileInfo* info) override;
  int ResolvedPath(const std::string& path, std::string* resolved) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override;
  int HoldDirectory(const std::string& path, FileHandle* directory) override;
  int HoldDirectoryAt(FileHandle directory, const std::string& name, FileHandle* held) override;
  int PathOfHeld(FileHandle directory, std::string* path) override;
  int InfoAt(FileHandle directory, const std::string& name, FileInfo* info) override;
  int ReadLinkAt(FileHandle directory, const std::string& name, std::string* target,
                 FileInfo* link) override;
  int ListHeld(FileHandle directory, std::vector<std::string>* names) override;
  int OpenForReadingAt(FileHandle directory, const std::string& name, FileHandle* file) override;
  int OpenForWritingAt(FileHandle directory, const std::string& name, FileHandle* file) override;
  int CreateUnnamedIn(FileHandle directory, FileHandle* file) override;
  int CreateExclusiveAt(FileHandle directory, const std::string& name, FileHandle* file) override;
  int GiveNameAt(FileHandle file, FileHandle directory, const std::string& name) override;
  int RenameAt(FileHandle from_directory, const std::string& from, FileHandle to_directory,
               const std::string& to) override;
  int RemoveAt(FileHandle directory, const std::string& name) override;
  void RemoveAtFromSignal(FileHandle directory, const char* name) override;
  int SyncHeld(FileHandle directory) override;
  int WriteSome(FileHandle file, const char* data, size_t size, size_t* put) override;
  int WriteAt(FileHandle file, int64_t offset, const char* data, size_t size, size_t* put) override;
  int Truncate(FileHandle file, int64_t size) override;
  int Reserve(FileHandle file, int64_t size) override;
  int SyncFile(FileHandle file) override;
  int GiveModeOf(FileHandle file, const FileInfo& old) override;
  int GiveOwner(FileHandle file, uint32_t owner, uint32_t group) override;
  int ExtendedAttributeNames(FileHandle file, std::vector<std::string>* names) override;
  int ReadExtendedAttribute(FileHandle file, const std::string& name, std::string* value) override;
  int WriteExtendedAttribute(FileHandle file, const std::string& name,
                             const std::string& value) override;
  int TryLock(FileHandle file, bool* taken) override;
  int CurrentDirectory(std::string* path) override;
  int ChangeDirectory(const std::string& path) override;
  bool OwnersAreKnown() override;
  uint32_t CurrentUser() override;
  int ActAs(uint32_t user, uint32_t group_if_unknown) override;
  int RandomBytes(uint8_t* data, size_t size) override;
  std::string ErrorText(int code) override;
  bool DriveLettersAreNative() override;
  bool OpenFilesBlockReplacement() override;
  void Pause(int milliseconds) override;

  TerminalFacts OpenTerminal() override;
  TerminalFacts StandardOutputTerminal() override;
  bool StandardErrorIsTheTerminal() override;
  int InfoOfStandardError(FileInfo* info, bool* terminal) override;
  bool EnvironmentVariable(const std::string& name, std::string* value) override;
  int64_t Now(int* minutes_east) override;
  int WriteTerminal(FileHandle terminal, std::string_view bytes) override;
  bool TerminalIsGone(int code) override;
  std::unique_ptr<ConsoleCells> ConsoleOf(FileHandle terminal) override;

  // The test build then tries to make the file QUENDRIL_PROBE_OUTSIDE names,
  // and says on standard error how that went: "probe: 0" or the error.
  int RestrictTo(const std::vector<FenceRule>& rules, FenceStep* step) override;
  int WriteStandardOutput(std::string_view text) override;
  int WriteStandardError(std::string_view text) override;
  std::string_view LineEnd() override;
  void UseBinaryStandardOutput() override;
  bool StandardStreamIsClosed(int stream) override;
  int OpenNullDevice(bool for_reading, FileHandle* file) override;
  int OpenInert(FileHandle* file) override;
  int FillStandardStream(int stream, FileHandle* file) override;
  void PlanEndingSignals(uint32_t causes, SignalPlan (*plan)(const EndingSignal&),
                         void (*on_signal)()) override;
  void HoldSignals(bool hold) override;
  [[noreturn]] void EndProcess(int status) override;

  // The planned code for this call of op on the file, or 0 to let it
  // through; kShort for a write planned to come up short. A planned signal
  // is sent here. Public for the console's wrapper.
  int Before(const char* op, const std::string& file);
  static constexpr int kShort = -1;

 private:
  int Before(const char* op, FileHandle file) { return Before(op, NameOf(file)); }
  void Name(FileHandle file, std::string name) { names_[file.Native] = std::move(name); }
  std::string NameOf(FileHandle file) const;
  void Plan(const std::string& item);
  int Count(const std::string& op, const std::string& file);
  // The code, with the owner and group of *info made meaningless where the
  // plan has owners unknown.
  int Owned(FileInfo* info, int code) const;

  Platform* inner_;
  std::map<std::pair<std::string, std::string>, std::map<long, int>> planned_;
  std::map<std::pair<std::string, std::string>, long> counted_;
  std::map<std::pair<std::string, std::string>, std::map<long, std::function<void()>>> actions_;
  std::map<std::string, std::map<long, std::function<void(uint8_t*, size_t)>>> alterations_;
  std::map<int64_t, std::string> names_;
  std::vector<std::string> calls_;
  bool owners_known_ = true;
  std::map<std::pair<std::string, std::string>, std::function<void()>> once_actions_;
};

// The platform the test build runs on, whose plan comes from
// QUENDRIL_FAULTS.
TestPlatform& TheTestPlatform();

// The last part of a path, as faults and records name a file.
std::string LastPart(const std::string& path);

}  // namespace quendril::testing
