// Windows's rules on this system, for the tests: the portable code run over
// a temporary folder as the Windows port would have it, so that its Windows
// branches are tried by the Linux suite and not only under Wine.
//
// Paths with a drive letter are native: each drive is a folder of this
// machine ("C:\RG\DATA\" is a path of it), the host's "/" a drive of its own
// unless a drive is given it. Names are found whatever their case, and a
// path is made whole by its text (".." taken off by the text, as the system
// does before it looks at the disk). The answers are the port's: its error
// numbers and words, a file not found apart from a path not found, EPERM as
// the access denied of EACCES, no owners (OwnersAreKnown() false, every file
// nobody's), no change of user, no fence, no unnamed files, no reading of a
// link step by step, the name of a rename on the disk when the call returns.
// What the system itself does (reads, writes, the terminal) is this one's.
#pragma once

#include <map>
#include <string>

#include "platform.h"

namespace quendril::testing {

// The numbers of the Windows errors the port and these rules give.
namespace windows {
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kWriteProtect = 19;
constexpr int kGenFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kNotSupported = 50;
constexpr int kFileExists = 80;
constexpr int kInvalidParameter = 87;
constexpr int kBrokenPipe = 109;
constexpr int kDiskFull = 112;
constexpr int kCallNotImplemented = 120;
constexpr int kInvalidName = 123;
constexpr int kDirNotEmpty = 145;
constexpr int kFilenameTooLong = 206;
constexpr int kFileTooLarge = 223;
constexpr int kDirectory = 267;
constexpr int kNotFound = 1168;
constexpr int kIoDevice = 1117;
constexpr int kRetry = 1237;
constexpr int kCantResolveFilename = 1921;
}  // namespace windows

class WindowsSemantics final : public Platform {
 public:
  // Each drive letter (upper case) and the folder of this machine it stands
  // for.
  WindowsSemantics(Platform& inner, std::map<char, std::string> drives);

  // Where a path of these rules is on this machine, names in the case they
  // have there; empty for a drive that is not there.
  std::string HostPathOf(const std::string& path);
  // A path of this machine as these rules spell it: its drive, then '/'.
  std::string PathOf(const std::string& host) const;
  // The owner every file has here, neither this user nor root.
  static constexpr uint32_t kNobodysOwner = 4243;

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

 private:
  // The path made whole: "C:/" and its parts, ".." and "." taken off; 0,
  // or why there is none.
  int FullPath(const std::string& path, std::string* full);
  // HostPathOf, or why there is none.
  int HostPath(const std::string& path, std::string* host);
  // A POSIX error as the Windows call would have reported it; a missing
  // entry is a file not found where its folder is there.
  int Translated(int code, const std::string& host = "") const;
  // The name in a held folder that a name stands for, whatever its case.
  std::string NameIn(FileHandle directory, const std::string& name);
  FileInfo AsWindowsSees(FileInfo info) const;

  Platform& inner_;
  std::map<char, std::string> drives_;
};

}  // namespace quendril::testing
