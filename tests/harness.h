// The test harness: runs the built program the way a sysop does, in a
// directory laid out as a BBS, and captures everything it leaves: exit
// status, standard output and error, the bytes it sent to its terminal, and
// the files. harness.cpp is portable; a runner per system starts the program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace harness {

struct RunOptions {
  std::vector<std::string> Args;
  bool Terminal = false;  // run under a pseudo-terminal, 80 x 25 unless set
  int TerminalColumns = 80;
  int TerminalRows = 25;
  bool StderrToTerminal = false;  // standard error on the terminal too
  std::string TerminalStart;      // what the terminal held before the run
  bool StdoutToTerminal = false;  // standard output on the terminal too
  // Standard error appended to this file, as a cron line's 2>>log does,
  // rather than a pipe; read back into RunResult::Stderr.
  std::filesystem::path StderrFile;
  // Extra NAME=VALUE; a bare NAME unsets it. TERM is xterm unless set here.
  std::vector<std::string> Env;
  std::string Binary;  // empty: the program itself
  double TimeoutSeconds = 20;
  std::vector<int> ClosedDescriptors;  // closed before the program starts
  std::vector<int> IgnoredSignals;     // ignored when it starts, as under nohup
  long long FileSizeLimit = -1;        // bytes; -1 for none
  long long MemoryLimit = -1;          // bytes of address space; -1 for none
  bool AsRoot = false;                 // when the tests run as root, stay root
  bool Windows = false;                // the Windows build of Binary, under Wine, as its own user
  // Called with the process number before the program starts.
  std::function<void(pid_t)> BeforeStart;
};

struct RunResult {
  int ExitStatus = -1;  // -1 when the program did not exit by itself
  int Signal = 0;
  bool TimedOut = false;
  std::string Stdout;
  std::string Stderr;            // each line without the date a log line starts with
  std::string StderrAsWritten;  // with it
  std::string TerminalBytes;
};

// A log's text with the ISO 8601 date and time that starts a line
// ("2026-12-24T04:30:01+01:00 ") taken off each line.
std::string WithoutDates(const std::string& log);

// The program as built, copied where an unprivileged user may run it.
std::string ProgramPath(const std::string& name = "quendril");

// The same options for the build whose primitives fail as planned
// (faulty_calls.cpp: OP:N:CODE or OP@FILE:N:CODE, comma separated).
inline RunOptions WithFaults(const std::string& faults, RunOptions options = {}) {
  options.Binary = "quendril-faulty";
  options.Env.push_back("QUENDRIL_FAULTS=" + faults);
  return options;
}

// Whether make windows has built the Windows programs and Wine is here to
// run them: an x86 machine's.
bool WindowsProgramsBuilt();

// When the tests run as root the program runs as this user, so that
// permissions mean what they mean on a sysop's machine.
bool RunningAsRoot();

RunResult Run(const std::filesystem::path& dir, const RunOptions& options = {});

// A scratch directory that the program's user owns, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Gives everything below to the program's user.
  void HandOver() const;

 private:
  std::filesystem::path path_;
};

// The line a runtime-error stop leaves on standard output: "Runtime error
// 005 at 0003:0009." and CR LF.
std::string RuntimeError(int code, const std::string& location);
// The line it leaves in the log, saying what failed and why.
std::string LoggedRuntimeError(int code, const std::string& location, const std::string& what);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> Listing(const std::filesystem::path& dir);

// Bytes and time stamps of a file, to show that a run left it alone.
struct FileState {
  bool Exists = false;
  std::string Bytes;
  long long ModifiedNs = 0;
  long long ChangedNs = 0;
  mode_t Mode = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::filesystem::path& path);

// A board that has run for decades: its last user lies past 2 GiB into
// USERS.DAT, which a 32-bit program reaches only with 64-bit file offsets.
// The gap is sparse, of empty records; the totals differ, as ties would be
// ordered among those too. Run it with harness::Run, not Board::Run, which
// keeps a copy of the BBS's files to compare.
inline std::string BoardPastTwoGiB() {
  std::string description = "datadir DATA/\nbulletindir BULLETIN/\n";
  for (int k = 1; k <= 12; ++k) {
    description += "user 0 1 " + std::to_string(10 * k) + " 2 Early " + std::to_string(k) + "\n";
  }
  return description + "hole-to 2200000000\nuser 0 900 9000 900 Past Two GiB\n";
}

// A BBS laid out in a scratch directory, with what its files held before a
// run so that a test can show the run left them alone.
class Board {
 public:
  explicit Board(const std::string& description) : bbs_(fixture::Parse(description)) {}

  fixture::Bbs& Bbs() { return bbs_; }
  const std::filesystem::path& Root() const { return dir_.Path(); }
  // Where the program runs: the directory that holds RENEGADE.DAT.
  std::filesystem::path BbsDir() const { return fixture::BbsPath(bbs_, Root()); }
  std::filesystem::path ConfigPath() const { return fixture::ConfigPath(bbs_, Root()); }
  std::filesystem::path UsersPath() const { return fixture::UsersPath(bbs_, Root()); }
  std::filesystem::path BulletinPath() const { return fixture::BulletinPath(bbs_, Root()); }
  std::filesystem::path BulletinDir() const { return BulletinPath().parent_path(); }

  void LayOut() {
    fixture::LayOut(bbs_, Root());
    dir_.HandOver();
  }
  void HandOver() const { dir_.HandOver(); }
  // An earlier run's bulletin, owned by the program's user.
  void PutBulletin(const std::string& text) {
    WriteFile(BulletinPath(), text);
    dir_.HandOver();
  }

  RunResult Run(const RunOptions& options = {}) {
    config_before_ = StateOf(ConfigPath());
    users_before_ = StateOf(UsersPath());
    return harness::Run(BbsDir(), options);
  }

  bool BbsFilesUntouched() const {
    return StateOf(ConfigPath()) == config_before_ && StateOf(UsersPath()) == users_before_;
  }

 private:
  ScratchDir dir_;
  fixture::Bbs bbs_;
  FileState config_before_;
  FileState users_before_;
};

}  // namespace harness
