// The README's table of exit statuses, read as a sysop reads it, against
// the program: every row it gives is a way the program really ends, at the
// location the row names, for the cause it gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>

#include "harness.h"
#include "runend.h"

namespace {

using harness::Board;
using quendril::IoSite;

// One row of the table, its three cells.
struct Row {
  std::string statuses;
  std::string console;
  std::string meaning;
};

std::vector<std::string> CellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

std::vector<Row> ExitTable() {
  std::stringstream readme(harness::ReadFile(QUENDRIL_TEST_DATA "/../../README.md"));
  std::vector<Row> rows;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| exit status |", 0) == 0) {
      in_table = true;
    } else if (in_table && line.rfind("|---", 0) != 0) {
      if (line.rfind("|", 0) != 0) break;
      const auto cells = CellsOf(line);
      if (cells.size() == 3) rows.push_back({cells[0], cells[1], cells[2]});
    }
  }
  return rows;
}

// Whether a cell such as "2, 13, 21, 22, ..." lists the status.
bool Lists(const std::string& statuses, int status) {
  std::stringstream in(statuses);
  for (std::string item; std::getline(in, item, ',');) {
    if (item.find_first_not_of(' ') != std::string::npos && std::atoi(item.c_str()) == status &&
        item.find_first_of("0123456789") != std::string::npos) {
      return true;
    }
  }
  return false;
}

const std::string kUsers = "user 0 1 2 3 Alpha\nuser 0 4 5 6 Beta\n";
const std::string kBoard = "datadir DATA/\nbulletindir BULLETIN/\n" + kUsers;

// A cause the program knows, how to bring it about, and the words the
// README gives it.
struct Cause {
  int status;
  // The open-error message, or the check a runtime error names.
  std::string message;
  IoSite site;
  std::string words;  // in the row's meaning
  std::string board = {};
  std::function<void(Board&)> damage = nullptr;
  std::string faults = {};  // for the build whose calls fail on demand
};

// The console cell of the cause's row.
std::string ConsoleOf(const Cause& cause) {
  if (!cause.message.empty()) return cause.message;
  std::string line = quendril::FormatRuntimeError({cause.status, cause.site, {}});
  return line.substr(0, line.size() - 2);
}

std::vector<Cause> Causes() {
  const auto in_place_only = [](Board& b) {
    // Writable by its group, not by its owner, who is the run's user; and no
    // new file may be made beside it.
    harness::WriteFile(b.BulletinPath(), "%CL\r\n");
    b.HandOver();
    ::chmod(b.BulletinPath().c_str(), 0464);
    ::chmod(b.BulletinDir().c_str(), 0555);
  };
  const std::string config = "Error reading RENEGADE.DAT";
  const std::string users = "Error Reading USERS.DAT";
  return {
      {0, "banner and full progress bar", IoSite::None, "the new bulletin is in place", kBoard},
      {2, config, IoSite::None, "missing (2; run the program in the BBS's directory",
       kBoard + "no-config"},
      {13, config, IoSite::None, "no read permission (13)", kBoard,
       [](Board& b) { ::chmod(b.ConfigPath().c_str(), 0200); }},
      {21, config, IoSite::None, "a directory (21)", kBoard + "no-config",
       [](Board& b) { std::filesystem::create_directory(b.ConfigPath()); }},
      {22, config, IoSite::None, "not a plain file (22)", kBoard + "no-config",
       [](Board& b) { ::mkfifo(b.ConfigPath().c_str(), 0666); }},
      {2, users, IoSite::None, "check the data directory", kBoard + "no-users"},
      {13, users, IoSite::None, "the same way", kBoard,
       [](Board& b) { ::chmod(b.UsersPath().c_str(), 0200); }},
      {2, "", IoSite::BulletinCreated, "the bulletin directory does not exist",
       kBoard + "no-bulletindir"},
      {12, "", IoSite::UsersKept, "more users than the memory the run may use"},
      // Brought about by the tests of a busy board and of failed allocations;
      // a file past the records the ranking can number would be 420 GB.
      {12, "", IoSite::MemoryTaken, "the memory ran out anywhere else"},
      {27, "", IoSite::UsersNumbered, "more than the 268,435,456 records the ranking can number"},
      {13, "", IoSite::BulletinRefused, "the bulletin has no write permission bit", kBoard,
       [](Board& b) {
         harness::WriteFile(b.BulletinPath(), "%CL\r\n");
         ::chmod(b.BulletinPath().c_str(), 0444);
       }},
      {13, "", IoSite::BulletinOpened, "neither write the bulletin nor make a file beside it",
       kBoard, in_place_only},
      {13, "", IoSite::BulletinCreated, "may not make a file in the bulletin directory", kBoard,
       [](Board& b) { ::chmod(b.BulletinDir().c_str(), 0555); }},
      {22, "", IoSite::BulletinRefused, "leads to `RENEGADE.DAT` or `USERS.DAT`",
       "datadir DATA/\nbulletindir LINK\\x00\nno-bulletindir\n" + kUsers,
       [](Board& b) { std::filesystem::create_symlink("DATA/USERS.DAT", b.Root() / "LINK"); }},
      {22, "", IoSite::BulletinRefused, "the cut at 79 characters",
       "datadir DATA/\nbulletindir BULLETIN/\nbulletindir-length 255\n" + kUsers},
      {22, "", IoSite::BulletinRefused, "no trailing separator",
       "datadir DATA/\nbulletindir BULLETIN\n" + kUsers},
      {22, "", IoSite::BulletinRefused, "`//server/share/`",
       "datadir DATA/\nbulletindir //server/share/\nno-bulletindir\n" + kUsers},
      {22, "", IoSite::BulletinRefused, "it leads outside its drive",
       "datadir DATA/\nbulletindir LINK\\\nno-bulletindir\n" + kUsers,
       [](Board& b) { std::filesystem::create_symlink("/", b.Root() / "LINK"); }},
      {100, "", IoSite::ConfigRead, "`RENEGADE.DAT` is shorter than one configuration record",
       kBoard + "config-size 100"},
      {100, "", IoSite::UserRecordRead, "`USERS.DAT` ends in an incomplete record",
       kBoard + "users-extra 10"},
      {101, "", IoSite::BulletinWritten, "the disk took fewer bytes of the bulletin than written",
       kBoard, nullptr, "write@new:1:short"},
      {101, "", IoSite::BulletinFlushed, "the bulletin's last bytes", kBoard, nullptr,
       "write@new:2:short"},
  };
}

TEST(Readme, EachCauseOfTheExitTableIsHowTheProgramEnds) {
  const auto table = ExitTable();
  ASSERT_FALSE(table.empty()) << "no exit table in README.md";
  for (const auto& cause : Causes()) {
    const std::string console = ConsoleOf(cause);
    SCOPED_TRACE(std::to_string(cause.status) + " " + console + ": " + cause.words);
    const bool in_readme = std::any_of(table.begin(), table.end(), [&](const Row& row) {
      return Lists(row.statuses, cause.status) && row.console.find(console) != std::string::npos &&
             row.meaning.find(cause.words) != std::string::npos;
    });
    EXPECT_TRUE(in_readme) << "README.md gives no row for it";
    if (cause.board.empty()) continue;  // the safety tests bring it about
    Board board(cause.board);
    board.LayOut();
    if (cause.damage) cause.damage(board);
    const auto result =
        board.Run(cause.faults.empty() ? harness::RunOptions{} : harness::WithFaults(cause.faults));
    EXPECT_EQ(result.ExitStatus, cause.status) << result.Stderr;
    const bool runtime = cause.site != IoSite::None;
    EXPECT_EQ(result.Stdout, runtime ? console + "\r\n" : "");
  }
}

TEST(Readme, EveryRowOfTheExitTableIsACauseTheProgramHas) {
  const auto causes = Causes();
  for (const auto& row : ExitTable()) {
    SCOPED_TRACE(row.statuses + " " + row.console);
    if (row.statuses == "other") continue;
    const bool known = std::any_of(causes.begin(), causes.end(), [&](const Cause& cause) {
      return Lists(row.statuses, cause.status) &&
             row.console.find(ConsoleOf(cause)) != std::string::npos;
    });
    EXPECT_TRUE(known) << "a row the program does not bear out";
  }
}

}  // namespace
