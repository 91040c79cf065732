// The program on a busy board, end to end: beside a writer that packs,
// appends and rewrites USERS.DAT, and in too little memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"

namespace {

using harness::Board;
using Users = std::vector<fixture::User>;

const std::string kEarlier = "%CL\r\nyesterday's bulletin\r\n";

std::string DescriptionOf(const Users& users) {
  std::string description = "datadir DATA/\nbulletindir BULLETIN/\n";
  for (const auto& user : users) {
    description += "user " + std::to_string(user.Status) + " " + std::to_string(user.Uploads) +
                   " " + std::to_string(user.Calls) + " " + std::to_string(user.Posts) + " " +
                   user.Name + "\n";
  }
  return description;
}

// Ties all over the top, so that which of the tied users are shown follows
// from every total in the file.
Users ABoard(int count) {
  Users users;
  for (int k = 0; k < count; ++k) {
    users.push_back({"U" + std::to_string(k), static_cast<uint16_t>(k % 11 == 0 ? 2 : 0), k % 3,
                     (k * 37) % 50, k % 7});
  }
  return users;
}

// The versions a busy BBS takes its user file through, one change at a
// time: a user packed out at the front and in the middle, a winner's record
// rewritten, one deleted, callers added at the end.
std::vector<Users> Versions() {
  std::vector<Users> versions{ABoard(1200)};
  const auto next = [&versions](auto change) {
    Users users = versions.back();
    change(users);
    versions.push_back(users);
  };
  for (int round = 0; round < 3; ++round) {
    next([](Users& users) { users.erase(users.begin()); });
    next([](Users& users) { users[users.size() / 2].Calls += 30; });
    next([](Users& users) { users.erase(users.begin() + static_cast<long>(users.size() / 3)); });
    next([round](Users& users) {
      users.push_back({"Caller " + std::to_string(round), 0, 40, 9, 3});
    });
    next([](Users& users) { users[users.size() - 1].Status = 2; });
    next([](Users& users) { users[7].Name = "Renamed"; });
  }
  return versions;
}

std::string BytesOf(const Users& users) {
  fixture::Bbs bbs;
  bbs.Users = users;
  return fixture::UsersBytes(bbs);
}

// Writes the versions over the file in turn, each in one write and then cut
// to its length, as a BBS rewrites its file in place, until it is stopped;
// stopped when the test ends, however it ends.
class Writer {
 public:
  Writer(const std::string& path, const std::vector<std::string>& versions,
         std::chrono::milliseconds pause)
      : pid_(::fork()) {
    if (pid_ == 0) Write(path, versions, pause);
  }
  ~Writer() { Stop(); }
  bool Started() const { return pid_ > 0; }
  // Whether it was still writing when stopped.
  bool Stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status);
  }

 private:
  [[noreturn]] static void Write(const std::string& path, const std::vector<std::string>& versions,
                                 std::chrono::milliseconds pause) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) ::_exit(1);
    const timespec wait{0, static_cast<long>(pause.count()) * 1'000'000};
    for (size_t k = 1;; ++k) {
      const std::string& bytes = versions[k % versions.size()];
      if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
          ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        ::_exit(1);
      }
      ::nanosleep(&wait, nullptr);
    }
  }

  pid_t pid_;
};

TEST(BusyRun, BesideAWriterEveryBulletinIsTheRankingOfOneVersion) {
  const std::vector<Users> versions = Versions();
  std::vector<std::string> bytes;
  std::set<std::string> bulletins;
  for (const Users& users : versions) {
    bytes.push_back(BytesOf(users));
    bulletins.insert(expected::Bulletin(users));
  }
  Board board(DescriptionOf(versions.front()));
  board.LayOut();
  // A change every few runs, so that a run meets one now and then, but no
  // run meets one in every scan it makes. Each version goes out in one long
  // write, which the system dates as it begins: a run that first looks at
  // the file while such a write is still under way, as on a loaded machine
  // it can be for a while, cannot tell the mix it reads. The pause keeps
  // those moments rare beside the changes a run does see.
  Writer writer(board.UsersPath().string(), bytes, std::chrono::milliseconds(150));
  ASSERT_TRUE(writer.Started());
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0;
       run < 150 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    board.PutBulletin(kEarlier);
    const auto result = harness::Run(board.BbsDir());
    const std::string bulletin = harness::ReadFile(board.BulletinPath());
    // A run that measures the file while a longer version is being written
    // over it may find it ending inside a record, as it then does.
    if (result.ExitStatus == 100) {
      EXPECT_EQ(bulletin, kEarlier);
      continue;
    }
    ASSERT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
    EXPECT_TRUE(bulletins.count(bulletin)) << bulletin;
  }
  EXPECT_TRUE(writer.Stop()) << "the writer stopped by itself";
}

// In an address space only a little larger than the program needs to start,
// memory runs out at one step or another; every run then ends with its
// runtime-error line and the last good bulletin, never by an abort.
TEST(BusyRun, MemoryThatRunsOutAnywhereEndsWithItsLine) {
  const Users users = ABoard(3000);
  Board board(DescriptionOf(users));
  board.LayOut();
  harness::RunOptions options;
  options.Binary = "quendril-plain";
  // The least that lets the program start at all on this system.
  long long least = 1 << 20;
  for (;; least += 64 << 10) {
    ASSERT_LT(least, 64ll << 20) << "the program does not start in any limit tried";
    options.MemoryLimit = least;
    options.Args = {"--version"};
    if (harness::Run(board.BbsDir(), options).ExitStatus == 0) break;
  }
  options.Args.clear();
  const std::regex line("Runtime error 012 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  bool ran_out = false, finished = false;
  for (long long limit = least; !finished; limit += 32 << 10) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    ASSERT_LT(limit, least + (64ll << 20));
    board.PutBulletin(kEarlier);
    options.MemoryLimit = limit;
    const auto result = harness::Run(board.BbsDir(), options);
    ASSERT_EQ(result.Signal, 0) << result.Stderr;
    if (result.ExitStatus == ENOMEM) {
      ran_out = true;
      EXPECT_TRUE(std::regex_match(result.Stdout, line)) << result.Stdout;
      EXPECT_EQ(harness::ReadFile(board.BulletinPath()), kEarlier);
      continue;
    }
    ASSERT_EQ(result.ExitStatus, 0) << result.Stdout << result.Stderr;
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()), expected::Bulletin(users));
    finished = true;
  }
  EXPECT_TRUE(ran_out) << "no limit tried was too small for the run";
}

}  // namespace
