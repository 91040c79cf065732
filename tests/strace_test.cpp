// The new bulletin's way to the disk as the kernel sees it: the real program
// run under strace, whose log shows the system calls themselves, so that a
// primitive that stops making its call fails here even where the recording
// wrapper of the portable code still sees the call to the primitive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\nuser 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\n";
const char* const kStrace = "/usr/bin/strace";

struct Traced {
  int status = -1;
  std::string log;
  std::string errors;  // strace's own
};

// Runs the program in dir under strace, which writes its log to a file.
Traced RunTraced(const fs::path& dir, const std::string& program,
                 const std::vector<std::string>& env) {
  const fs::path log = dir / "strace.log";
  const fs::path errors = dir / "strace.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execl(kStrace, kStrace, "-f", "-qq", "-o", log.c_str(), "-e",
            "trace=fsync,fdatasync,rename,renameat,renameat2,linkat,link,openat", program.c_str(),
            static_cast<char*>(nullptr));
    _exit(127);
  }
  Traced traced;
  while (::waitpid(pid, &traced.status, 0) < 0 && errno == EINTR) {
  }
  traced.log = harness::ReadFile(log);
  traced.errors = harness::ReadFile(errors);
  fs::remove(log);
  fs::remove(errors);
  return traced;
}

struct Call {
  std::string name;
  std::string args;
  long result = -1;
};

// "1234  openat(AT_FDCWD, "X", O_RDONLY) = 3", the process number left out.
std::vector<Call> CallsOf(const std::string& log) {
  std::vector<Call> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos) continue;
    const size_t open = line.find('(', start);
    const size_t equals = line.rfind(" = ");
    if (open == std::string::npos || equals == std::string::npos || equals < open) continue;
    // strace pads the result to a column of its own.
    const size_t close = line.rfind(')', equals);
    Call call{line.substr(start, open - start), line.substr(open + 1, close - open - 1)};
    call.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    calls.push_back(call);
  }
  return calls;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Where each of the three steps stands in the log: the new file synced, then
// put in place under the bulletin's name, then its directory synced.
struct Steps {
  long file_synced = -1;
  long put_in_place = -1;
  long directory_synced = -1;
};

Steps StepsOf(const std::vector<Call>& calls) {
  Steps steps;
  std::map<long, std::string> opened;  // descriptor: what it was opened for
  for (size_t k = 0; k < calls.size(); ++k) {
    const Call& call = calls[k];
    const auto at = static_cast<long>(k);
    if (call.name == "openat" && call.result >= 0) {
      const bool new_file = Holds(call.args, "O_TMPFILE") ||
                            (Holds(call.args, "QUENDRIL.ASC.") && Holds(call.args, "O_EXCL"));
      const bool directory =
          !new_file && Holds(call.args, "BULLETIN") && Holds(call.args, "O_DIRECTORY");
      opened[call.result] = new_file ? "new" : directory ? "directory" : "other";
    } else if (call.name == "fsync" || call.name == "fdatasync") {
      const std::string& what = opened[std::strtol(call.args.c_str(), nullptr, 10)];
      if (what == "new" && steps.file_synced < 0) steps.file_synced = at;
      if (what == "directory" && steps.put_in_place >= 0 && steps.directory_synced < 0) {
        steps.directory_synced = at;
      }
    } else if (call.name.starts_with("rename") || call.name.starts_with("link")) {
      // rename, renameat, renameat2 or linkat with the bulletin's own name
      // as where the file goes.
      if (call.result == 0 && Holds(call.args, "QUENDRIL.ASC\"") && steps.put_in_place < 0) {
        steps.put_in_place = at;
      }
    }
  }
  return steps;
}

TEST(Strace, TheNewBulletinIsSyncedPutInPlaceAndItsDirectorySyncedInThatOrder) {
  if (!fs::exists(kStrace)) {
    GTEST_SKIP() << "skipped: strace cannot run, as it is not installed (make test installs it "
                    "as root; otherwise sudo apt-get install strace)";
  }
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"a new file unnamed until complete", "quendril-plain", {}},
      {"a new file under a temporary name",
       "quendril-faulty",
       // The sanitizers' leak check cannot work under ptrace.
       {"QUENDRIL_FAULTS=create-unnamed:1:95", "ASAN_OPTIONS=detect_leaks=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Board board(kBoard);
    board.LayOut();
    board.PutBulletin("%CL\r\nyesterday's bulletin\r\n");
    const Traced traced = RunTraced(board.BbsDir(), harness::ProgramPath(c.program), c.env);
    if (Holds(traced.errors, "ptrace") && Holds(traced.errors, "Operation not permitted")) {
      GTEST_SKIP() << "skipped: this machine refuses ptrace, so strace cannot run: "
                   << traced.errors;
    }
    ASSERT_TRUE(WIFEXITED(traced.status) && WEXITSTATUS(traced.status) == 0) << traced.errors;
    ASSERT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(board.Bbs().Users));
    const Steps steps = StepsOf(CallsOf(traced.log));
    EXPECT_GE(steps.file_synced, 0) << "no fsync of the new bulletin:\n" << traced.log;
    EXPECT_GT(steps.put_in_place, steps.file_synced)
        << "the new bulletin was not put in place after it was synced:\n"
        << traced.log;
    EXPECT_GT(steps.directory_synced, steps.put_in_place)
        << "the bulletin's directory was not synced after the new bulletin was put in place:\n"
        << traced.log;
  }
}

}  // namespace
