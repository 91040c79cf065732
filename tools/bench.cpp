// make bench: the release program against the floor (tools/floor.cpp: what
// any correct run must spend) and `cat` on the same user files, ordinary
// boards and boards arranged against the sort, with and without a terminal,
// its terminal traffic and peak memory, and the sort alone on its hardest
// arrangements. Prints one table and whether each target holds.
//
// Usage: bench PROGRAM FLOOR WORKDIR [BOARD...]
// where a BOARD such as "ordinary" or "all equal/600000" measures only the
// boards of that arrangement (and size), and not the sort alone; or
// bench --lay-out BOARD DIR, which only writes that board's files in DIR, to
// profile a run on it.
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
#include <fstream>
#include <functional>
#include <memory>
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

// A board to measure: how many users, in which generation's records, and
// user k of n.
struct Board {
  std::string What;
  int Users = 0;
  const quendril::RecordLayout* Layout = &quendril::ClassicLayout();
  std::function<fixture::User(int, int)> User;
  double Target = 1.05;  // the ratio to the floor to reach
};

// Counts spread as on a working board, where few totals tie; one user in
// ten is deleted or locked out.
Board Ordinary(int users) {
  auto state = std::make_shared<uint32_t>(42);
  auto next = [state](uint32_t range) {
    *state = *state * 1664525u + 1013904223u;
    return static_cast<uint16_t>((*state >> 8) % range);
  };
  return {"ordinary", users, &quendril::ClassicLayout(),
          [next](int k, int) mutable {
            const uint16_t roll = next(10);
            return fixture::User{"User " + std::to_string(k + 1),
                                 static_cast<uint16_t>(roll == 0 ? 1 : 0), next(500), next(10000),
                                 next(3000)};
          },
          1.05};
}

// Totals arranged against the sort, in the newer generations' records whose
// 32-bit counts hold any total: the total is the calls.
Board Arranged(const std::string& what, int users, std::function<int32_t(int, int)> total) {
  return {what, users, &quendril::LayoutForConfigSize(11473),
          [total](int k, int n) {
            return fixture::User{"User " + std::to_string(k + 1), 0, 0, total(k, n), 0};
          },
          1.5};
}

std::vector<Board> Boards() {
  std::vector<Board> boards;
  for (const int users : {900, 60000, 600000, 6000000}) boards.push_back(Ordinary(users));
  auto state = std::make_shared<uint32_t>(7);
  auto random = [state](uint32_t range) {
    *state = *state * 1664525u + 1013904223u;
    return static_cast<int32_t>((*state >> 8) % range);
  };
  const int n = 600000;
  auto killer = std::make_shared<std::vector<int32_t>>();
  boards.push_back(Arranged("all equal", n, [](int, int) { return 1; }));
  boards.push_back(Arranged("few values", n, [random](int, int) { return 1 + random(4); }));
  boards.push_back(Arranged("ascending", n, [](int k, int) { return k + 1; }));
  boards.push_back(Arranged("descending", n, [](int k, int m) { return m - k; }));
  boards.push_back(Arranged("middle-pivot killer", n, [killer](int k, int m) {
    if (killer->empty()) *killer = arrangements::MiddlePivotKiller(m);
    return (*killer)[static_cast<size_t>(k)];
  }));
  boards.push_back(Arranged("random", n, [random](int, int) { return random(1000000); }));
  // The killer once more, its twenty highest totals equal: the ranking must
  // sort it.
  auto tied_killer = std::make_shared<std::vector<int32_t>>();
  boards.push_back(Arranged("killer, tied top", n, [tied_killer](int k, int m) {
    if (tied_killer->empty()) *tied_killer = arrangements::KillerWithATiedTop(m);
    return (*tied_killer)[static_cast<size_t>(k)];
  }));
  // Totals past 2^31, as 32-bit counts add up to, the highest of them
  // tied among about twenty users.
  Board wide = Arranged("wide, tied top", n, nullptr);
  wide.User = [random](int k, int) {
    return fixture::User{"User " + std::to_string(k + 1), 0, (int64_t{1} << 31) - 1,
                         std::min(random(1000000), 999970), int64_t{1} << 30};
  };
  boards.push_back(wide);
  // As many users tied at the top as the ranking follows by their totals,
  // spread through the file, and the others random below them.
  boards.push_back(Arranged("16,383 tied", n, [random](int k, int) {
    return k % 36 == 0 && k / 36 < 16383 ? 1000000 : random(1000000);
  }));
  boards.push_back(Arranged("all equal", 6000000, [](int, int) { return 1; }));
  return boards;
}

// The memory a run may take, by the number of users.
double MemoryTargetMib(int users) { return users <= 600000 ? 8 : 64; }

// Writes the board's files, USERS.DAT a record at a time: the largest is
// 9.4 GB, far more than the bench should hold.
void LayOutBoard(const Board& board, const std::string& dir) {
  fixture::Bbs bbs;
  bbs.Layout = board.Layout;
  bbs.DataDir = "DATA/";
  bbs.BulletinDir = "BULLETIN/";
  bbs.WriteUsers = false;
  std::filesystem::remove_all(dir);
  fixture::LayOut(bbs, dir);
  const auto path = fixture::UsersPath(bbs, dir);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream users(path, std::ios::binary);
  if (board.Layout->FirstRecordIsTemplate)
    users << fixture::UserRecordBytes({"New user", 0, 0, 0, 0}, 1, *board.Layout);
  for (int k = 0; k < board.Users; ++k) {
    users << fixture::UserRecordBytes(board.User(k, board.Users), static_cast<uint32_t>(k),
                                      *board.Layout);
  }
}

struct Runs {
  std::vector<double> Plain, Terminal;
  Measured LastPlain, LastTerminal;

  void Add(const std::vector<std::string>& argv, const std::string& dir) {
    LastPlain = RunOnce(argv, dir, false);
    Plain.push_back(LastPlain.Seconds);
    LastTerminal = RunOnce(argv, dir, true);
    Terminal.push_back(LastTerminal.Seconds);
  }
  double PeakMib() const {
    return static_cast<double>(std::max(LastPlain.PeakKib, LastTerminal.PeakKib)) / 1024.0;
  }
};

void BenchBoard(const std::string& program, const std::string& floor, const std::string& work,
                const Board& board) {
  const std::string dir = work + "/bbs";
  const double bytes = (board.Users + 1.0) * static_cast<double>(board.Layout->UserSize);
  const auto space = std::filesystem::space(work);
  if (static_cast<double>(space.available) < bytes + 2e9) {
    std::printf(
        "| %-19s | %7d | %8.1f MB | skipped: %.1f GB free on %s, the board needs %.1f GB "
        "and 2 more to spare |\n",
        board.What.c_str(), board.Users, bytes / 1e6, static_cast<double>(space.available) / 1e9,
        work.c_str(), bytes / 1e9);
    std::fflush(stdout);
    return;
  }
  LayOutBoard(board, dir);
  const std::vector<std::string> quendril = {program};
  const std::vector<std::string> floor_run = {floor, "DATA/USERS.DAT", "BULLETIN",
                                              std::to_string(board.Layout->UserSize),
                                              std::to_string(board.Layout->Calls.Offset)};
  const std::vector<std::string> cat = {"/bin/cat", "DATA/USERS.DAT"};
  // The largest boards take seconds a run; fewer runs give their medians.
  const int runs = board.Users > 1000000 ? 5 : kRuns;
  Runs ours, floors, cats;
  for (const auto* argv : {&quendril, &floor_run, &cat}) RunOnce(*argv, dir, false);  // warm up
  for (int k = 0; k < runs; ++k) {
    ours.Add(quendril, dir);
    floors.Add(floor_run, dir);
    cats.Add(cat, dir);
  }
  const double ratio = Median(ours.Plain) / Median(floors.Plain);
  const double terminal_ratio = Median(ours.Terminal) / Median(floors.Terminal);
  const bool met = ratio <= board.Target && terminal_ratio <= board.Target &&
                   ours.PeakMib() <= MemoryTargetMib(board.Users);
  std::printf(
      "| %-19s | %7d | %8.1f MB | %8.2f | %8.2f | %8.2f | %5.2f | %8.2f | %8.2f | %5.2f | %6zu | "
      "%6.1f MiB | %6.1f MiB | %4.2fx, %2.0f MiB: %s |\n",
      board.What.c_str(), board.Users, bytes / 1e6, Median(ours.Plain) * 1e3,
      Median(floors.Plain) * 1e3, Median(cats.Plain) * 1e3, ratio, Median(ours.Terminal) * 1e3,
      Median(floors.Terminal) * 1e3, terminal_ratio, ours.LastTerminal.TerminalBytes,
      ours.PeakMib(), floors.PeakMib(), board.Target, MemoryTargetMib(board.Users),
      met ? "met" : "not met");
  std::fflush(stdout);
  std::filesystem::remove_all(dir);
}

template <typename Sort>
double Milliseconds(Sort sort) {
  const auto start = std::chrono::steady_clock::now();
  sort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
}

void BenchSort(int32_t n) {
  std::vector<arrangements::Named> all = arrangements::Hardest(n);
  all.push_back({"killer, tied top", arrangements::KillerWithATiedTop(n)});
  for (const auto& arrangement : all) {
    std::vector<quendril::StandingEntry> table(static_cast<size_t>(n));
    std::vector<quendril::StandingKey> keys;
    for (int32_t k = 0; k < n; ++k) {
      table[static_cast<size_t>(k)].Total = arrangement.Totals[static_cast<size_t>(k)];
      keys.emplace_back(arrangement.Totals[static_cast<size_t>(k)], static_cast<uint32_t>(k));
    }
    std::vector<quendril::StandingEntry> top_only = table;
    int32_t depth = 0, top_depth = 0;
    const double whole = Milliseconds([&] { depth = quendril::SortStandings(table, 0, n - 1, 0); });
    const double top = Milliseconds([&] {
      top_depth = quendril::SortStandings(top_only, 0, n - 1, quendril::TopPositionsFrom(n));
    });
    const double ranking = Milliseconds([&] {
      quendril::SortTopPlaces<quendril::KeyRanks>(keys.data(), n, quendril::TopPositionsFrom(n),
                                                  [](int32_t, int32_t) {});
    });
    std::printf("| %-20s | %6d | %10.1f | %5d | %10.1f | %5d | %10.1f |\n",
                arrangement.Name.c_str(), n, whole, depth, top, top_depth, ranking);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--launch") Launch(argv + 2);
  if (argc == 4 && std::string(argv[1]) == "--lay-out") {
    for (const Board& board : Boards()) {
      if (argv[2] == board.What + "/" + std::to_string(board.Users)) {
        LayOutBoard(board, argv[3]);
        return 0;
      }
    }
    std::fprintf(stderr, "bench: no board %s\n", argv[2]);
    return 2;
  }
  self_path = std::filesystem::canonical("/proc/self/exe").string();
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench PROGRAM FLOOR WORKDIR [BOARD...]\n");
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]).string();
  const std::string floor = std::filesystem::absolute(argv[2]).string();
  std::filesystem::create_directories(argv[3]);
  const std::string work = std::filesystem::absolute(argv[3]).string();
  std::printf(
      "Median of %d runs each (5 for 6,000,000 users), the commands alternating, warm cache; "
      "times in ms; ratios are quendril's time over the floor's.\n\n",
      kRuns);
  std::printf(
      "| board               | users   | USERS.DAT   | quendril | floor    | cat      | ratio | "
      "quendril on a terminal | floor on a terminal | ratio | terminal bytes | peak memory | "
      "floor's peak memory | target |\n");
  std::printf(
      "|---------------------|--------:|------------:|---------:|---------:|---------:|------:|----"
      "-----:|---------:|------:|-------:|-----------:|-----------:|--------|\n");
  const std::vector<std::string> only(argv + 4, argv + argc);
  const auto chosen = [&only](const Board& board) {
    if (only.empty()) return true;
    return std::any_of(only.begin(), only.end(), [&board](const std::string& name) {
      return name == board.What || name == board.What + "/" + std::to_string(board.Users);
    });
  };
  for (const Board& board : Boards()) {
    if (chosen(board)) BenchBoard(program, floor, work, board);
  }
  if (!only.empty()) return 0;
  std::printf(
      "\nThe sort alone, 65,535 kept users: the plain one of whole standings, and the "
      "ranking's of keys as far as the last ten places:\n\n");
  std::printf(
      "| arrangement          | users  | whole table (ms) | depth | last ten only (ms) | depth "
      "| the ranking's, keys (ms) |\n");
  std::printf(
      "|----------------------|-------:|-----------:|------:|-----------:|------:|-----------:|\n");
  BenchSort(65535);
  return 0;
}
