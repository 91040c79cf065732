// The program on a terminal: run under a pseudo-terminal of 80 x 25 and the
// screen read back through a terminal emulator, as a sysop would see it.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness.h"
#include "vt.h"

namespace {

using harness::Board;

// Every line ends in a newline because tests append one more directive, such as "no-users",
// straight after it. The plain-line test expects "3 records read" from this board, so the user
// whose line starts with 1 counts as a record too.
constexpr const char* kBoard =
    "datadir DATA/\nbulletindir BULLETIN/\n"
    "user 0 37 1523 412 Night Owl\nuser 0 120 980 655 Data Miner\nuser 1 1 1 1 Gone\n";

// The pointer lets a const Shown still hand out a writable terminal, which ExpectHandedBack needs
// to feed it a prompt.
struct Shown {
  harness::RunResult result;
  std::unique_ptr<vt::Terminal> screen = std::make_unique<vt::Terminal>();
};

// Sets the terminal flag itself, so callers fill in only what differs from a plain run. The bytes
// are fed after the run has ended, so tests see the final screen and no stage in between.
Shown RunOnTerminal(Board& board, harness::RunOptions options = {}) {
  options.Terminal = true;
  Shown shown;
  shown.result = board.Run(options);
  shown.screen->Feed(shown.result.TerminalBytes);
  return shown;
}

// Columns count from 1 and both ends belong to the run, so {18, 77} needs 60 glyphs. A colour of
// -1 is the terminal's own default, not one of the PC's sixteen.
struct Run {
  int first, last;
  std::string glyphs;  // UTF-8, one glyph per column
  int text, background;
};

// The glyphs are compared once as a string, the colours cell by cell. Mind the order of arguments:
// Text takes the row first, At the column first.
void ExpectCells(const vt::Terminal& screen, int row, const Run& run) {
  EXPECT_EQ(screen.Text(row, run.first, run.last), run.glyphs) << "row " << row;
  for (int column = run.first; column <= run.last; ++column) {
    const vt::Cell cell = screen.At(column, row);
    EXPECT_EQ(cell.Text, run.text) << "text colour at " << column << "," << row;
    EXPECT_EQ(cell.Background, run.background) << "background at " << column << "," << row;
  }
}

// A block glyph takes three bytes in UTF-8, so the count-and-char constructor of std::string
// cannot build a bar of them.
std::string Repeat(const std::string& glyph, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += glyph;
  return out;
}

// The lower half blocks of row 1 leave their upper half to the background the terminal started
// with, so that colour is the caller's to give: -1 for the default, 1 for blue. Rows 2 and 3 set
// both of their colours and look the same on any terminal.
void ExpectBanner(const vt::Terminal& screen, int start_background) {
  ExpectCells(screen, 1, {1, 36, Repeat("▄", 36), 15, start_background});
  ExpectCells(screen, 2, {1, 1, "░", 15, 7});
  ExpectCells(screen, 2, {2, 36, " QUENDRIL v1.1R by Zorvik Plennat ░", 1, 7});
  ExpectCells(screen, 3, {1, 36, Repeat("▀", 36), 8, 0});
}

// A line written from column 1, as the terminal lays it out: row by row.
std::string RowsOf(const vt::Terminal& screen, int row, const std::string& line) {
  // Reads whole rows and then cuts off the blanks after the end of the line: 170 characters take
  // three rows, 240 columns, of which 170 are kept. Bytes are counted as columns, so this holds
  // for ASCII lines only.
  std::string text;
  for (size_t at = 0; at < line.size(); at += 80, ++row) text += screen.Text(row);
  return text.substr(0, line.size());
}
// Rounds up: 80 characters fit one row, 81 need two, and an empty line takes none.
int RowCount(const std::string& line) { return static_cast<int>((line.size() + 79) / 80); }

// The explaining line of a run whose log is a pipe, which the terminal shows.
std::string Explained(const harness::RunResult& result) {
  // Only the last newline is dropped. A second line in the log would leave a newline inside the
  // string, which the rows of the screen could not match.
  std::string line = result.Stderr;
  if (line.ends_with('\n')) line.pop_back();
  return line;
}

// The shell's prompt comes next: on a fresh line, in the terminal's own
// colours.
void ExpectHandedBack(vt::Terminal& screen, int row) {
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), row);
  // Takes on whatever colours the program left set, so -1 for both shows they were reset. It also
  // moves the cursor and writes on the screen, so the cursor is checked before it and other checks
  // of this row must come earlier.
  screen.Feed("$");
  EXPECT_EQ(screen.At(1, row).Text, -1);
  EXPECT_EQ(screen.At(1, row).Background, -1);
}

TEST(Screen, ShowsTheBannerAndAFullProgressLine) {
  Board board(kBoard);
  board.LayOut();
  const Shown shown = RunOnTerminal(board);
  ASSERT_EQ(shown.result.ExitStatus, 0);
  EXPECT_EQ(shown.result.Stdout, "");
  const vt::Terminal& screen = *shown.screen;
  ExpectBanner(screen, -1);
  // The rest of the banner's rows keep the cleared screen's colours.
  ExpectCells(screen, 1, {37, 80, std::string(44, ' '), -1, -1});
  // The progress line takes 78 columns: 16 for the label, one for each bracket and 60 for the bar.
  ExpectCells(screen, 4, {1, 16, "Scanning Users  ", 15, 0});
  ExpectCells(screen, 4, {17, 17, "[", 1, 0});
  ExpectCells(screen, 4, {18, 77, Repeat("█", 60), 9, 0});
  ExpectCells(screen, 4, {78, 78, "]", 1, 0});
  // Must come before ExpectHandedBack, which writes its prompt into this row.
  EXPECT_EQ(screen.Text(5), std::string(80, ' '));
  ExpectHandedBack(*shown.screen, 5);
}

TEST(Screen, ClearsInTheColoursTheTerminalStartedWith) {
  Board board(kBoard);
  board.LayOut();
  harness::RunOptions options;
  options.TerminalStart = "\x1b[97;44m";  // white on blue
  const Shown shown = RunOnTerminal(board, options);
  ASSERT_EQ(shown.result.ExitStatus, 0);
  // The escape's 44 is ANSI colour 4, blue, which the PC numbers 1, as the two orders swap red and
  // blue. Its 97 is bright white, 15 in both.
  ExpectBanner(*shown.screen, 1);
  // Row 12 lies below all drawing, so it shows what the clearing alone did.
  ExpectCells(*shown.screen, 12, {1, 80, std::string(80, ' '), 15, 1});
}

TEST(Screen, BarsOfAnEmptyAndAOneRecordUserFile) {
  struct Case {
    const char* what;
    std::string users;
    std::string bar;
  };
  // A bar worked out as record index over last index has 0 over 0 for a single record, and that
  // must come out full. With no record the brackets must still be drawn, around 60 blanks.
  const Case cases[] = {
      {"empty user file", "", std::string(60, ' ')},
      {"one record", "user 0 1 1 1 Solo\n", Repeat("█", 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board("datadir DATA/\nbulletindir BULLETIN/\n" + c.users);
    board.LayOut();
    const Shown shown = RunOnTerminal(board);
    ASSERT_EQ(shown.result.ExitStatus, 0);
    EXPECT_EQ(shown.screen->Text(4, 17, 78), "[" + c.bar + "]");
    ExpectHandedBack(*shown.screen, 5);
  }
}

TEST(Screen, OpenErrorMessageStandsBelowTheBanner) {
  struct Case {
    const char* what;
    const char* damage;
    std::string message;
  };
  const Case cases[] = {{"no RENEGADE.DAT", "no-config", "Error reading RENEGADE.DAT"},
                        {"no USERS.DAT", "no-users", "Error Reading USERS.DAT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(std::string(kBoard) + c.damage);
    board.LayOut();
    const Shown shown = RunOnTerminal(board);
    EXPECT_EQ(shown.result.ExitStatus, 2);
    EXPECT_EQ(shown.result.Stdout, "");
    // Standard error is no terminal here, so a log gets the line too; the
    // terminal shows it below the message.
    const std::string line = Explained(shown.result);
    // Finding the prefix at position 0 means the line starts with it. The path and the system's
    // reason after it are left open.
    EXPECT_EQ(line.rfind("quendril: " + c.message + ": cannot open ", 0), 0u) << line;
    ExpectBanner(*shown.screen, -1);
    // The message is ASCII, so its size in bytes is also its last column.
    ExpectCells(*shown.screen, 4, {1, static_cast<int>(c.message.size()), c.message, 8, 0});
    EXPECT_EQ(RowsOf(*shown.screen, 5, line), line);
    ExpectHandedBack(*shown.screen, 5 + RowCount(line));
  }
}

TEST(Screen, AScanThatFailsShowsTheBarAsFarAsItGot) {
  Board board(std::string(kBoard) + "users-extra 7");
  board.LayOut();
  const Shown shown = RunOnTerminal(board);
  EXPECT_EQ(shown.result.ExitStatus, 100);
  // Standard output is not the terminal here, so the error goes there and the explaining line
  // follows the bar directly, on row 5.
  EXPECT_EQ(shown.result.Stdout, "Runtime error 100 at 0004:0003.\r\n");
  EXPECT_EQ(shown.screen->Text(4, 17, 78), "[" + Repeat("█", 60) + "]");
  const std::string line = Explained(shown.result);
  EXPECT_EQ(RowsOf(*shown.screen, 5, line), line);
  ExpectHandedBack(*shown.screen, 5 + RowCount(line));
}

TEST(Screen, ARuntimeErrorOnTheTerminalStartsAFreshLine) {
  struct Case {
    const char* damage;
    std::string line;
    int row;  // of the line; the prompt comes on the next
  };
  // The damaged configuration stops the run before the progress line, so the error takes row 4,
  // right under the banner. The damaged user file stops it with the bar already on row 4, so the
  // error has to move down to row 5 instead of running on after the bracket.
  const Case cases[] = {
      {"config-size 100", "Runtime error 100 at 0003:0002.", 4},
      {"users-extra 7", "Runtime error 100 at 0004:0003.", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    Board board(std::string(kBoard) + c.damage);
    board.LayOut();
    harness::RunOptions options;
    options.StdoutToTerminal = true;
    const Shown shown = RunOnTerminal(board, options);
    EXPECT_EQ(shown.result.ExitStatus, 100);
    EXPECT_EQ(shown.screen->Text(c.row, 1, 31), c.line);
    // Why, on the lines below it.
    const std::string line = Explained(shown.result);
    EXPECT_EQ(RowsOf(*shown.screen, c.row + 1, line), line);
    ExpectHandedBack(*shown.screen, c.row + 1 + RowCount(line));
  }
}

TEST(Screen, ARunASignalEndsHandsTheTerminalBackToo) {
  Board board(kBoard);
  board.LayOut();
  const Shown shown = RunOnTerminal(board, harness::WithFaults("read@USERS.DAT:1:term"));
  // The process must still be seen to die of the signal: restoring the terminal may not turn the
  // end into an ordinary exit.
  EXPECT_EQ(shown.result.Signal, SIGTERM);
  ExpectCells(*shown.screen, 4, {1, 16, "Scanning Users  ", 15, 0});
  ExpectHandedBack(*shown.screen, 5);
}

TEST(Screen, ATerminalThatIsGoneEndsOnlyTheDrawing) {
  // A terminal hung up (EIO) or whose device went away (ENXIO) at its first
  // drawing: the run goes on without it and writes the bulletin.
  for (const char* fault : {"console:1:5", "console:1:6", "console:3:6"}) {
    SCOPED_TRACE(fault);
    Board board(kBoard);
    board.LayOut();
    const Shown shown = RunOnTerminal(board, harness::WithFaults(fault));
    EXPECT_EQ(shown.result.ExitStatus, 0) << "a terminal that is gone ended the run";
    EXPECT_EQ(shown.result.Stdout, "");
    // The exit status alone would not show that the bulletin was written in full, so its size is
    // checked as well.
    EXPECT_EQ(harness::ReadFile(board.BulletinPath()).size(), 2045u);
  }
}

TEST(Screen, ATerminalThatCannotShowTheScreenGetsPlainLines) {
  struct Case {
    const char* what;
    int columns, rows;
    std::vector<std::string> env;
    const char* board = kBoard;
    const char* read = "3 records read";
  };
  // 79 columns with enough rows, and 24 rows with enough columns, test each limit by itself, one
  // short of the 80 x 25 that gets the drawing. An entry "TERM=" leaves the variable empty, while
  // "TERM" without the sign removes it. The last case checks the singular "record".
  const Case cases[] = {
      {"60 x 20", 60, 20, {}},
      {"79 columns", 79, 25, {}},
      {"24 rows", 80, 24, {}},
      {"TERM=dumb", 80, 25, {"TERM=dumb"}},
      {"TERM empty", 80, 25, {"TERM="}},
      {"TERM unset", 80, 25, {"TERM"}},
      {"a board of one user",
       60,
       20,
       {},
       "datadir DATA/\nbulletindir BULLETIN/\nuser 0 37 1523 412 Night Owl\n",
       "1 record read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.board);
    board.LayOut();
    harness::RunOptions options;
    options.Terminal = true;
    options.TerminalColumns = c.columns;
    options.TerminalRows = c.rows;
    options.Env = c.env;
    const auto result = board.Run(options);
    EXPECT_EQ(result.ExitStatus, 0);
    // The raw bytes are compared, not an emulated screen, so a single escape sequence would fail
    // the test.
    EXPECT_EQ(result.TerminalBytes, "QUENDRIL v1.1R by Zorvik Plennat\r\nScanning Users  " +
                                        std::string(c.read) + "\r\n");
  }
}

TEST(Screen, ALargerTerminalKeepsTheDrawingInItsCorner) {
  Board board(kBoard);
  board.LayOut();
  harness::RunOptions options;
  options.Terminal = true;
  options.TerminalColumns = 132;
  options.TerminalRows = 50;
  const auto result = board.Run(options);
  ASSERT_EQ(result.ExitStatus, 0);
  // Takes rows before columns. The size must match the one the program was told, so the 80 x 25
  // screen of RunOnTerminal will not do here.
  vt::Terminal screen(50, 132);
  screen.Feed(result.TerminalBytes);
  ExpectBanner(screen, -1);
  ExpectCells(screen, 4, {18, 77, Repeat("█", 60), 9, 0});
  ExpectHandedBack(screen, 5);
}

TEST(Screen, StandardErrorOnTheScreenGetsTheLineOnceBelowIt) {
  Board board(std::string(kBoard) + "no-users");
  board.LayOut();
  harness::RunOptions options;
  options.StderrToTerminal = true;
  const Shown shown = RunOnTerminal(board, options);
  EXPECT_EQ(shown.result.ExitStatus, 2);
  EXPECT_EQ(shown.result.Stderr, "");
  EXPECT_EQ(shown.screen->Text(4, 1, 23), "Error Reading USERS.DAT");
  // The line has 186 characters: it fills rows 5 and 6 and 26 columns of row 7, so RowCount gives
  // 3 and the prompt belongs on row 8. A second copy would push the prompt further down, which is
  // how the test sees that the line came once.
  const std::string line =
      "quendril: Error Reading USERS.DAT: cannot open DATA/USERS.DAT: No such file or directory; "
      "correct the data directory stored in RENEGADE.DAT, which must be the folder that holds "
      "USERS.DAT";
  EXPECT_EQ(RowsOf(*shown.screen, 5, line), line);
  ExpectHandedBack(*shown.screen, 5 + RowCount(line));
}

TEST(Screen, TerminalTrafficStaysSmallForManyUsers) {
  Board board("datadir DATA/\nbulletindir BULLETIN/\nrandom-users 5000 3\n");
  board.LayOut();
  const Shown shown = RunOnTerminal(board);
  ASSERT_EQ(shown.result.ExitStatus, 0);
  // Redrawing a full bar for each of 5000 records would take 180 bytes a time, about 900,000 in
  // all. The limit holds only if unchanged cells are not sent again.
  EXPECT_LT(shown.result.TerminalBytes.size(), 4096u);
  EXPECT_EQ(shown.screen->Text(4, 18, 77), Repeat("█", 60));
}

}  // namespace
