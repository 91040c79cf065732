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
// readlink, list, open-write, create-unnamed, create, name, write, overwrite, truncate,
// sync, sync-dir, mode, attributes, lock, replace, remove, cwd, random and console.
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
  explicit TestPlatform(Platform& inner) : inner_(inner) {}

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

  int OpenForReading(const std::string& path, FileHandle* file) override;
  int ReadSome(FileHandle file, void* data, size_t size, size_t* got) override;
  int ReadAt(FileHandle file, int64_t offset, void* data, size_t size, size_t* got) override;
  int SizeOf(FileHandle file, int64_t* size) override;
  int InfoOfOpen(FileHandle file, FileInfo* info) override;
  int CloseFile(FileHandle* file) override;
  int InfoOf(const std::string& path, bool follow_links, FileInfo* info) override;
  int ResolvedPath(const std::string& path, std::string* resolved) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override;
  int OpenForWriting(const std::string& path, FileHandle* file) override;
  int CreateUnnamed(const std::string& directory, FileHandle* file) override;
  int CreateExclusive(const std::string& path, FileHandle* file) override;
  int GiveName(FileHandle file, const std::string& path) override;
  int WriteSome(FileHandle file, const char* data, size_t size, size_t* put) override;
  int WriteAt(FileHandle file, int64_t offset, const char* data, size_t size, size_t* put) override;
  int Truncate(FileHandle file, int64_t size) override;
  int SyncFile(FileHandle file) override;
  int SyncDirectory(const std::string& directory) override;
  int TakeOverFrom(FileHandle file, const FileInfo& old) override;
  int CopyExtendedAttributes(const std::string& from, FileHandle to) override;
  int TryLock(FileHandle file, bool* taken) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RemoveFile(const std::string& path) override;
  void RemoveFileFromSignal(const char* path) override;
  int CurrentDirectory(std::string* path) override;
  uint32_t CurrentUser() override;
  int RandomBytes(uint8_t* data, size_t size) override;
  std::string ErrorText(int code) override;
  bool DriveLettersAreNative() override;

  TerminalFacts OpenTerminal() override;
  TerminalFacts StandardOutputTerminal() override;
  bool StandardErrorIsTheTerminal() override;
  int WriteTerminal(FileHandle terminal, std::string_view bytes) override;
  bool TerminalIsGone(int code) override;
  std::unique_ptr<TerminalWriter> NativeWriterFor(FileHandle terminal) override;

  // The test build then tries to make the file QUENDRIL_PROBE_OUTSIDE names,
  // and says on standard error how that went: "probe: 0" or the error.
  bool RestrictTo(const std::vector<std::string>& directories, std::string* why) override;
  void WriteStandardOutput(std::string_view text) override;
  void WriteStandardError(std::string_view text) override;
  std::string_view LineEnd() override;
  void UseBinaryStandardOutput() override;
  void OpenClosedStandardStreams() override;
  void CatchInterrupts(void (*on_interrupt)()) override;
  [[noreturn]] void EndProcess(int status) override;

  // The planned code for this call of op on the file, or 0 to let it
  // through; kShort for a write planned to come up short. A planned signal
  // is sent here. Public for the console writer's wrapper.
  int Before(const char* op, const std::string& file);
  static constexpr int kShort = -1;

 private:
  int Before(const char* op, FileHandle file) { return Before(op, NameOf(file)); }
  void Name(FileHandle file, std::string name) { names_[file.Native] = std::move(name); }
  std::string NameOf(FileHandle file) const;
  void Plan(const std::string& item);
  int Count(const std::string& op, const std::string& file);

  Platform& inner_;
  std::map<std::pair<std::string, std::string>, std::map<long, int>> planned_;
  std::map<std::pair<std::string, std::string>, long> counted_;
  std::map<std::pair<std::string, std::string>, std::map<long, std::function<void()>>> actions_;
  std::map<std::string, std::map<long, std::function<void(uint8_t*, size_t)>>> alterations_;
  std::map<int64_t, std::string> names_;
  std::vector<std::string> calls_;
};

// The platform the test build runs on, whose plan comes from
// QUENDRIL_FAULTS.
TestPlatform& TheTestPlatform();

// The last part of a path, as faults and records name a file.
std::string LastPart(const std::string& path);

}  // namespace quendril::testing
