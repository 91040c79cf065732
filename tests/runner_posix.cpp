// The per-system half of the test harness, for POSIX: the program run as a
// sysop runs it, under a pseudo-terminal where asked, and as an unprivileged
// user when the tests run as root, so that permissions mean what they mean
// on a sysop's machine; scratch directories that user owns.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "harness.h"

namespace harness {
namespace {

constexpr uid_t kUnprivileged = 65534;  // nobody
constexpr gid_t kUnprivilegedGroup = 65534;

void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Every folder a test process makes is named with its process number, so
// that tests/litter_test.sh can tell what one process left behind.
std::string TemporaryPattern(const char* kind) {
  return "/tmp/quendril-" + std::string(kind) + "-" + std::to_string(::getpid()) + "-XXXXXX";
}

// A test process that crashed or was killed could not remove its folders;
// the next one to start does, for every process that is gone.
void RemoveDeadProcessesFolders() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
    const std::string name = entry.path().filename().string();
    for (const std::string kind : {"quendril-bin-", "quendril-test-"}) {
      if (!name.starts_with(kind)) continue;
      const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + kind.size()));
      if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
  }
}

// The copies of the programs that the unprivileged user may run, in a folder
// that goes with the process. The folder and its removal are one object, so
// that the removal cannot run before the folder is made or after the path
// is gone, whichever static is destroyed first; only the process that made
// it removes it, not a child that leaves through exit().
class BinaryFolder {
 public:
  BinaryFolder() : maker_(::getpid()) {
    RemoveDeadProcessesFolders();
    std::string pattern = TemporaryPattern("bin");
    if (!::mkdtemp(pattern.data())) Fail("mkdtemp");
    ::chmod(pattern.c_str(), 0755);
    path_ = pattern;
  }
  BinaryFolder(const BinaryFolder&) = delete;
  BinaryFolder& operator=(const BinaryFolder&) = delete;
  ~BinaryFolder() {
    if (::getpid() != maker_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  pid_t maker_;
  std::filesystem::path path_;
};

const std::filesystem::path& BinaryDir() {
  static const BinaryFolder folder;
  return folder.Path();
}

void Chown(const std::filesystem::path& path) {
  if (::lchown(path.c_str(), kUnprivileged, kUnprivilegedGroup) != 0)
    Fail("chown " + path.string());
}

[[noreturn]] void ExecChild(const std::filesystem::path& dir, const RunOptions& options,
                            const std::string& binary) {
  if (::chdir(dir.c_str()) != 0) _exit(126);
  for (const int signal_number : options.IgnoredSignals) ::signal(signal_number, SIG_IGN);
  if (RunningAsRoot() && !options.AsRoot) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 ||
        ::setuid(kUnprivileged) != 0) {
      _exit(126);
    }
  }
  // The environment as the test gives it: its own values in place of the
  // inherited ones, a terminal that can draw unless the test says otherwise.
  std::vector<std::string> wanted = {"TERM=xterm"};
  for (const auto& e : options.Env) wanted.push_back(e);
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string name = name_of(*e);
    if (std::none_of(wanted.begin(), wanted.end(),
                     [&](const auto& w) { return name_of(w) == name; }))
      env_strings.emplace_back(*e);
  }
  for (const auto& e : wanted) {
    const std::string name = name_of(e);
    // A later setting of the same name wins; a bare name leaves it unset.
    std::erase_if(env_strings, [&](const std::string& have) { return name_of(have) == name; });
    if (e.find('=') != std::string::npos) env_strings.push_back(e);
  }
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_strings{binary};
  for (const auto& a : options.Args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (const int fd : options.ClosedDescriptors) ::close(fd);
  // Limits last, as the test process itself may need more memory than the
  // program is allowed.
  const auto limit = [](int resource, long long bytes) {
    if (bytes < 0) return;
    const struct rlimit value { static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes) };
    if (::setrlimit(resource, &value) != 0) _exit(126);
  };
  limit(RLIMIT_FSIZE, options.FileSizeLimit);
  limit(RLIMIT_AS, options.MemoryLimit);
  ::execve(binary.c_str(), argv.data(), env.data());
  _exit(127);
}

// The programs this build made, unless the environment names another build's
// (a 32-bit or other machine's) for the same tests to run.
std::string BuiltIn(const char* variable, const char* dir) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? given : dir;
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

std::string ProgramPath(const std::string& name) {
  const std::filesystem::path built =
      std::filesystem::path(BuiltIn("QUENDRIL_TEST_PROGRAMS", QUENDRIL_BINARY_DIR)) / name;
  if (!RunningAsRoot()) return built;
  const std::filesystem::path copy = BinaryDir() / name;
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(built, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

constexpr const char* kWine = "/usr/bin/wine";

namespace {
std::filesystem::path WindowsPrograms() {
  return BuiltIn("QUENDRIL_TEST_WINDOWS_PROGRAMS", QUENDRIL_WINDOWS_DIR);
}
}  // namespace

// Wine runs the x86 programs of Windows on x86 machines only.
bool WineRunsX86() {
  struct utsname machine;
  if (::uname(&machine) != 0) return false;
  const std::string name = machine.machine;
  return name == "x86_64" || (name.size() == 4 && name[0] == 'i' && name.ends_with("86"));
}

bool WindowsProgramsBuilt() {
  return WineRunsX86() && std::filesystem::exists(WindowsPrograms() / "quendril.exe") &&
         std::filesystem::exists(kWine);
}

namespace {

RunResult RunOnce(const std::filesystem::path& dir, const RunOptions& given) {
  RunOptions options = given;
  const std::string name = options.Binary.empty() ? "quendril" : options.Binary;
  std::string binary;
  if (options.Windows) {
    // Wine keeps its prefix for the user who made it, so the program runs as
    // the tests do.
    binary = kWine;
    options.Args.insert(options.Args.begin(), (WindowsPrograms() / (name + ".exe")).string());
    options.Env.insert(options.Env.begin(),
                       {"WINEPREFIX=" + BuiltIn("QUENDRIL_TEST_WINEPREFIX", QUENDRIL_WINE_PREFIX),
                        "WINEDEBUG=-all"});
    options.AsRoot = true;
  } else {
    binary = ProgramPath(name);
  }
  int out[2], err[2], go[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
    Fail("pipe");
  int master = -1;
  std::string slave_name;
  if (options.Terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) Fail("pty");
    slave_name = ::ptsname(master);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(options.TerminalRows);
    size.ws_col = static_cast<unsigned short>(options.TerminalColumns);
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  const pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    ::setsid();  // no controlling terminal unless the pseudo-terminal becomes it
    if (options.Terminal) {
      const int slave = ::open(slave_name.c_str(), O_RDWR);
      if (slave < 0) _exit(125);
      if (RunningAsRoot()) ::fchown(slave, kUnprivileged, kUnprivilegedGroup);
      struct termios mode;
      ::tcgetattr(slave, &mode);
      ::cfmakeraw(&mode);
      ::tcsetattr(slave, TCSANOW, &mode);
      // Standard input holds the terminal open, as a sysop's shell does; once
      // its last descriptor closed, the parent would read the end of it.
      ::dup2(slave, 0);
      ::dup2(options.StdoutToTerminal ? slave : out[1], 1);
      ::close(slave);
    } else {
      ::dup2(::open("/dev/null", O_RDONLY), 0);
      ::dup2(out[1], 1);
    }
    if (!options.StderrFile.empty()) {
      const int log = ::open(options.StderrFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
      if (log < 0) _exit(125);
      ::dup2(log, 2);
      ::close(log);
    } else {
      ::dup2(options.Terminal && options.StderrToTerminal ? 0 : err[1], 2);
    }
    // Wait until the parent has done what it must before the start.
    char started;
    if (::read(go[0], &started, 1) != 1) _exit(125);
    ExecChild(dir, options, binary);
  }
  ::close(out[1]);
  ::close(err[1]);
  ::close(go[0]);
  if (options.BeforeStart) options.BeforeStart(child);
  if (::write(go[1], "g", 1) != 1) Fail("starting the program");
  ::close(go[1]);

  RunResult result;
  result.TerminalBytes = options.TerminalStart;
  std::vector<std::pair<int, std::string*>> sources = {{out[0], &result.Stdout},
                                                       {err[0], &result.Stderr}};
  if (master >= 0) sources.push_back({master, &result.TerminalBytes});
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(options.TimeoutSeconds * 1000));
  // Reads what is there; false once the source has ended.
  const auto take = [](int fd, std::string& into) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) into.append(buffer, static_cast<size_t>(got));
    return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
  };
  int status = 0;
  bool exited = false;
  while (!sources.empty()) {
    std::vector<pollfd> polls;
    for (auto& [fd, sink] : sources) polls.push_back({fd, POLLIN, 0});
    const int ready = ::poll(polls.data(), polls.size(), 100);
    if (std::chrono::steady_clock::now() > deadline) {
      result.TimedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (ready > 0) {
      for (size_t k = polls.size(); k-- > 0;) {
        if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!take(polls[k].fd, *sources[k].second)) {
          sources.erase(sources.begin() + static_cast<long>(k));
        }
      }
    }
    // Processes the program started (Wine's own) may hold its output open
    // long after it ended: what it wrote is all there once it has exited.
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      for (auto& [fd, sink] : sources) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (char buffer[65536];;) {
          const ssize_t got = ::read(fd, buffer, sizeof buffer);
          if (got > 0) {
            sink->append(buffer, static_cast<size_t>(got));
          } else if (got == 0 || errno != EINTR) {
            break;
          }
        }
      }
      break;
    }
  }
  for (const int fd : {out[0], err[0], master}) {
    if (fd >= 0) ::close(fd);
  }
  if (!exited) ::waitpid(child, &status, 0);
  if (!options.StderrFile.empty()) result.Stderr = ReadFile(options.StderrFile);
  result.StderrAsWritten = result.Stderr;
  result.Stderr = WithoutDates(result.Stderr);
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  return result;
}

// What Wine says, in place of the program's output, when it could not start
// the program at all: on either stream, as its start command writes it to
// the standard output it was given and Wine's own loader to the error.
bool WineCouldNotStart(const RunResult& result) {
  constexpr std::string_view kSaid = "ShellExecuteEx failed";
  return result.Stderr.find(kSaid) != std::string::npos ||
         result.Stdout.find(kSaid) != std::string::npos;
}

}  // namespace

// Wine, started by many tests at once on a loaded machine, now and then
// fails to start a program and says so in its own words. The program never
// ran, so that run is made again; anything the program itself did stands.
RunResult Run(const std::filesystem::path& dir, const RunOptions& given) {
  constexpr int kWineStarts = 3;
  RunResult result = RunOnce(dir, given);
  for (int start = 1; given.Windows && start < kWineStarts && WineCouldNotStart(result); ++start) {
    result = RunOnce(dir, given);
  }
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = TemporaryPattern("test");
  if (!::mkdtemp(pattern.data())) Fail("mkdtemp");
  path_ = pattern;
  HandOver();
}

ScratchDir::~ScratchDir() {
  // Give back write permission that a test took away, so that all of it goes.
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::HandOver() const {
  if (!RunningAsRoot()) return;
  Chown(path_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    Chown(entry.path());
  }
}

FileState StateOf(const std::filesystem::path& path) {
  FileState state;
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return state;
  state.Exists = true;
  state.Mode = info.st_mode;
  state.ModifiedNs = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
  state.ChangedNs = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec;
  if (S_ISREG(info.st_mode)) state.Bytes = ReadFile(path);
  return state;
}

}  // namespace harness
