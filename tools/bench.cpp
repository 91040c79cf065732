// make bench: the release program against `cat` on the same user files, with
// and without a terminal, its terminal traffic and peak memory, and the sort
// alone on its hardest arrangements. Prints one table; asserts nothing.
//
// Usage: bench PROGRAM WORKDIR
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrangements.h"
#include "fixture.h"
#include "ranking.h"

namespace {

constexpr int kRuns = 15;

struct Measured {
  double Seconds = 0;
  long PeakKib = 0;
  size_t TerminalBytes = 0;
};

// The bench's own path, for the launcher below.
std::string self_path;

// Starts argv and waits for it, from a process of its own that the bench
// execs first: a child's peak memory counts the memory of the process it was
// forked from, and the launcher's is small and the same for every command,
// as under time(1). Writes the wall time and peak memory to descriptor 3.
[[noreturn]] void Launch(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(3);
    ::execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string result = std::to_string(seconds) + " " + std::to_string(usage.ru_maxrss);
  const ssize_t written = ::write(3, result.data(), result.size());
  _exit(written > 0 ? 0 : 1);
}

// Runs argv in dir with standard output thrown away, under a fresh
// pseudo-terminal when asked, and returns its wall time and peak memory.
Measured RunOnce(const std::vector<std::string>& argv, const std::string& dir, bool terminal) {
  int master = -1;
  std::string slave_name;
  if (terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    slave_name = ::ptsname(master);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  int result_pipe[2];
  if (::pipe(result_pipe) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (terminal) {
      const int slave = ::open(slave_name.c_str(), O_RDWR);
      struct termios mode;
      ::tcgetattr(slave, &mode);
      ::cfmakeraw(&mode);
      ::tcsetattr(slave, TCSANOW, &mode);
      ::dup2(slave, 0);
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(result_pipe[1], 3);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args = {const_cast<char*>(self_path.c_str()), const_cast<char*>("--launch")};
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  ::close(result_pipe[1]);
  Measured measured;
  if (master >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      measured.TerminalBytes += static_cast<size_t>(got);
    }
    ::close(master);
  }
  char result[128] = {};
  const ssize_t got = ::read(result_pipe[0], result, sizeof result - 1);
  ::close(result_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got > 0) std::sscanf(result, "%lf %ld", &measured.Seconds, &measured.PeakKib);
  return measured;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Counts spread as on a working board, where few totals tie; one user in
// ten is deleted or locked out.
std::vector<fixture::User> SpreadUsers(int count) {
  std::vector<fixture::User> users;
  uint32_t state = 42;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint16_t>((state >> 8) % range);
  };
  for (int k = 0; k < count; ++k) {
    const uint16_t roll = next(10);
    users.push_back({"User " + std::to_string(k + 1), static_cast<uint16_t>(roll == 0 ? 1 : 0),
                     next(500), next(10000), next(3000)});
  }
  return users;
}

void BenchBoard(const std::string& program, const std::string& work, int users) {
  const std::string dir = work + "/bbs-" + std::to_string(users);
  {
    // Freed before any run: a child's peak memory counts what the bench held
    // when it forked.
    fixture::Bbs bbs;
    bbs.DataDir = "DATA/";
    bbs.BulletinDir = "BULLETIN/";
    bbs.Users = SpreadUsers(users);
    std::filesystem::remove_all(dir);
    fixture::LayOut(bbs, dir);
  }
  const std::vector<std::string> cat = {"/bin/cat", "DATA/USERS.DAT"};

  std::vector<double> plain, under_terminal, cat_plain, cat_terminal;
  Measured last_terminal, last_plain;
  RunOnce({program}, dir, false);  // warm the page cache
  for (int k = 0; k < kRuns; ++k) {
    last_plain = RunOnce({program}, dir, false);
    plain.push_back(last_plain.Seconds);
    cat_plain.push_back(RunOnce(cat, dir, false).Seconds);
    last_terminal = RunOnce({program}, dir, true);
    under_terminal.push_back(last_terminal.Seconds);
    cat_terminal.push_back(RunOnce(cat, dir, true).Seconds);
  }
  const double file_mb = static_cast<double>(users) * fixture::kUserSize / 1e6;
  std::printf(
      "| %6d | %6.1f MB | %8.2f | %8.2f | %5.2f | %8.2f | %8.2f | %5.2f | %8zu | %6.1f MiB |\n",
      users, file_mb, Median(plain) * 1e3, Median(cat_plain) * 1e3,
      Median(plain) / Median(cat_plain), Median(under_terminal) * 1e3, Median(cat_terminal) * 1e3,
      Median(under_terminal) / Median(cat_terminal), last_terminal.TerminalBytes,
      static_cast<double>(std::max(last_plain.PeakKib, last_terminal.PeakKib)) / 1024.0);
  std::fflush(stdout);
  // The largest board is close to a gigabyte; it is made for the run only.
  std::filesystem::remove_all(dir);
}

void BenchSort(int32_t n) {
  for (const auto& arrangement : arrangements::Hardest(n)) {
    quendril::StandingsTable table(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      table[static_cast<size_t>(k)].Total = arrangement.Totals[static_cast<size_t>(k)];
    quendril::StandingsTable top_only = table;
    auto start = std::chrono::steady_clock::now();
    const int32_t depth = quendril::SortStandings(table, 0, n - 1, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    const int32_t top_depth =
        quendril::SortStandings(top_only, 0, n - 1, quendril::TopPositionsFrom(n));
    const double top_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("| %-20s | %6d | %10.1f | %5d | %10.1f | %5d |\n", arrangement.Name.c_str(), n,
                seconds * 1e3, depth, top_seconds * 1e3, top_depth);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--launch") Launch(argv + 2);
  self_path = std::filesystem::canonical("/proc/self/exe").string();
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench PROGRAM WORKDIR\n");
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]).string();
  std::filesystem::create_directories(argv[2]);
  std::printf("Median of %d runs each, the commands alternating; times in ms.\n\n", kRuns);
  std::printf(
      "| users  | USERS.DAT | quendril | cat      | ratio | quendril on a terminal | cat on a "
      "terminal | ratio | terminal bytes | peak memory |\n");
  std::printf(
      "|-------:|----------:|---------:|---------:|------:|---------:|---------:|------:|---------:"
      "|-----------:|\n");
  for (const int users : {900, 6000, 60000, 600000}) BenchBoard(program, argv[2], users);
  std::printf("\nThe sort alone, 65,535 kept users:\n\n");
  std::printf(
      "| arrangement          | users  | whole table (ms) | depth | last ten only, as a run sorts "
      "(ms) | depth |\n");
  std::printf("|----------------------|-------:|-----------:|------:|-----------:|------:|\n");
  BenchSort(65535);
  return 0;
}
