// quendril-view on the bulletin, read back through a terminal emulator: the
// boxes where the bulletin's column table puts them, in the colours its codes
// give, and the same picture from its ANSI-art output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "bulletin.h"
#include "cp437.h"
#include "harness.h"
#include "vt.h"

namespace {

// Keeps the run's outcome beside the emulator that was fed its terminal bytes, so a test can check
// the exit status and standard error as well as single cells.
struct Viewed {
  harness::RunResult result;
  std::unique_ptr<vt::Terminal> screen;
};

// The file shown by the viewer on a terminal, 80 x 25 unless given.
Viewed View(const std::string& bytes, std::vector<std::string> flags = {}, int columns = 80,
            int rows = 25) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "FILE.ASC", bytes);
  dir.HandOver();
  harness::RunOptions options;
  options.Binary = "quendril-view";
  options.Args = std::move(flags);
  // The file name goes after the flags, so callers pass options only.
  options.Args.push_back("FILE.ASC");
  options.Terminal = true;
  options.TerminalColumns = columns;
  options.TerminalRows = rows;
  options.StdoutToTerminal = true;
  // The emulator takes rows before columns, the reverse of this function's parameters. It must
  // have the size the viewer was told, or lines would wrap and scroll at other places than the
  // viewer reckoned with.
  Viewed viewed{harness::Run(dir.Path(), options), std::make_unique<vt::Terminal>(rows, columns)};
  viewed.screen->Feed(viewed.result.TerminalBytes);
  return viewed;
}

// The ANSI-art output, its CP437 bytes turned to UTF-8, on a terminal that
// shows bold as bright.
std::unique_ptr<vt::Terminal> ViewAnsiArt(const std::string& bytes, harness::RunResult& result) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "FILE.ASC", bytes);
  dir.HandOver();
  harness::RunOptions options;
  options.Binary = "quendril-view";
  options.Args = {"--ans", "FILE.ASC"};
  result = harness::Run(dir.Path(), options);
  std::string utf8;
  for (const char c : result.Stdout) {
    // The cast matters where char is signed: there a box-drawing byte such as 0xDA would be
    // negative, pass as below 0x80 and reach the emulator unconverted. Escape sequences are ASCII
    // and go through as they are.
    if (static_cast<unsigned char>(c) < 0x80) {
      utf8 += c;
    } else {
      quendril::AppendCp437AsUtf8(utf8, static_cast<uint8_t>(c));
    }
  }
  auto screen = std::make_unique<vt::Terminal>(25, 80, true);
  screen->Feed(utf8);
  return screen;
}

// Four rows in falling order of total. The fourth number is the sum of the first three, as in 412
// + 1523 + 37 = 1972, and has to be kept so by hand when a row is changed.
quendril::TopTen TopFour() {
  quendril::TopTen top;
  const std::pair<const char*, std::array<int32_t, 4>> users[] = {
      {"Night Owl", {412, 1523, 37, 1972}},
      {"Data Miner", {655, 980, 120, 1755}},
      {"Sysop", {88, 1201, 301, 1590}},
      {"Quiet Reader", {0, 64, 2, 66}}};
  for (const auto& [name, n] : users) {
    auto& slot = top.Slots[static_cast<size_t>(top.TopCount++)];
    // This assigns the whole slot and empties its name, so the name can only be set after it.
    slot = {n[0], n[1], n[2], n[3], {}};
    slot.Name.Assign(name);
  }
  return top;
}

// Columns of the box corners and sides, left then right side of each box.
constexpr int kLeftSides[] = {3, 49, 56, 63, 70};
// Both arrays are indexed by the same box number: box 1 runs from column 49 to 55, and box 2
// starts right beside it at 56.
constexpr int kRightSides[] = {46, 55, 62, 69, 77};

// Checks the frame, boxes and sample cells at fixed places; only the two box shades vary between
// callers. At() takes column then row, while Text() takes row, first column and last column.
void ExpectBulletinScreen(const vt::Terminal& screen, int shade_a, int shade_b) {
  for (int box = 0; box < 5; ++box) {
    const int left = kLeftSides[box], right = kRightSides[box];
    SCOPED_TRACE("box from column " + std::to_string(left));
    EXPECT_EQ(screen.At(left, 8).Glyph, U'┌');
    EXPECT_EQ(screen.At(right, 8).Glyph, U'┐');
    EXPECT_EQ(screen.At(left, 19).Glyph, U'└');
    EXPECT_EQ(screen.At(right, 19).Glyph, U'┘');
    EXPECT_EQ(screen.At(left + 1, 8).Glyph, U'─');
    EXPECT_EQ(screen.At(right - 1, 19).Glyph, U'─');
    // Top-left corner, top edge and left side in shade A; the rest in shade B.
    EXPECT_EQ(screen.At(left, 8).Text, shade_a);
    EXPECT_EQ(screen.At(left + 1, 8).Text, shade_a);
    EXPECT_EQ(screen.At(right, 8).Text, shade_b);
    EXPECT_EQ(screen.At(left, 19).Text, shade_a);
    EXPECT_EQ(screen.At(left + 1, 19).Text, shade_b);
    EXPECT_EQ(screen.At(right, 19).Text, shade_b);
    // All ten rows must have their sides, though the bulletins shown here list only four users.
    for (int row = 9; row <= 18; ++row) {
      EXPECT_EQ(screen.At(left, row).Glyph, U'│');
      EXPECT_EQ(screen.At(right, row).Glyph, U'│');
      EXPECT_EQ(screen.At(left, row).Text, shade_a);
      EXPECT_EQ(screen.At(right, row).Text, shade_b);
    }
  }
  for (int row = 5; row <= 21; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_NE(screen.At(79, row).Glyph, U' ');  // 79 visible columns, the last a block
    EXPECT_EQ(screen.At(80, row).Glyph, U' ');
    // -1 stands for the terminal's own background, so column 80 must be left uncoloured as well as
    // blank.
    EXPECT_EQ(screen.At(80, row).Background, -1);
    // Rows 5 and 21 are the frame's top and bottom edges, so the blue inside is looked for only
    // between them.
    if (row >= 6 && row <= 20) {
      EXPECT_EQ(screen.At(2, row).Background, 1);
    }
  }
  // Columns 5 to 16 are twelve cells, which cut "Night Owl" before its last letter.
  EXPECT_EQ(screen.Text(9, 5, 16), " 1. Night Ow");
  EXPECT_EQ(screen.At(9, 9).Text, 15);   // names in white
  EXPECT_EQ(screen.At(54, 9).Text, 15);  // and the numbers
  EXPECT_EQ(screen.At(1, 7).Text, 9);    // the frame in light blue
  EXPECT_EQ(screen.At(79, 7).Text, 8);   // and its shadow in dark grey
  EXPECT_EQ(screen.Text(5, 1, 3), "▄▄▄");
  EXPECT_EQ(screen.At(1, 21).Text, 8);
  EXPECT_EQ(screen.At(1, 21).Background, 0);
}

TEST(View, ShowsTheBulletinAsTheBbsDoes) {
  const Viewed viewed = View(harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc"));
  EXPECT_EQ(viewed.result.ExitStatus, 0);
  ExpectBulletinScreen(*viewed.screen, 0, 9);
}

TEST(View, ShowsTheExchangedShades) {
  // The codes are given the other way round from the stored bulletin's shades, so shade A is now 9
  // and shade B 0.
  const Viewed viewed = View(quendril::FormatBulletin(TopFour(), {"09", "00"}));
  EXPECT_EQ(viewed.result.ExitStatus, 0);
  ExpectBulletinScreen(*viewed.screen, 9, 0);
}

TEST(View, AnsiArtGivesTheSameScreen) {
  const std::string bulletin = harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc");
  const Viewed viewed = View(bulletin);
  harness::RunResult result;
  const auto art = ViewAnsiArt(bulletin, result);
  EXPECT_EQ(result.ExitStatus, 0);
  // In UTF-8 the box lines and half blocks begin with byte E2, so finding one would mean the
  // output was not converted. This works as long as the bulletin has no CP437 character E2 of its
  // own.
  EXPECT_EQ(result.Stdout.find("\xE2"), std::string::npos) << "UTF-8 in a CP437 file";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const vt::Cell want = viewed.screen->At(column, row);
      const vt::Cell got = art->At(column, row);
      SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
      EXPECT_EQ(got.Glyph, want.Glyph);
      // A blank cell is compared by glyph alone; its colours may differ between the two outputs.
      if (want.Glyph != U' ') {
        // ANSI art states every colour; the viewer leaves the terminal's own.
        EXPECT_EQ(got.Text, want.Text < 0 ? 7 : want.Text);
        EXPECT_EQ(got.Background, want.Background < 0 ? 0 : want.Background);
      }
    }
  }
}

TEST(View, IncompleteCodesAreShownAsText) {
  // A colour code needs two digits after the bar. In the third line "|1x" therefore stays as text,
  // "|24" vanishes, "|15" turns the B white, and the bar at the end of the file is printed.
  const Viewed viewed = View("|9\r\nA|\r\n|1x|24|15B|");
  EXPECT_EQ(viewed.result.ExitStatus, 0);
  EXPECT_EQ(viewed.screen->Text(1, 1, 3), "|9 ");
  EXPECT_EQ(viewed.screen->Text(2, 1, 3), "A| ");
  EXPECT_EQ(viewed.screen->Text(3, 1, 6), "|1xB| ");  // "|24" is swallowed
  // The B stands in column 4, after the three cells of "|1x".
  EXPECT_EQ(viewed.screen->At(4, 3).Text, 15);
}

TEST(View, AClearUsesTheColoursSetJustBeforeIt) {
  // "|17%CL" clears the screen blue, on the terminal and in the ANSI art.
  const std::string file = "|17%CLX";
  const Viewed viewed = View(file);
  harness::RunResult art_run;
  const auto art = ViewAnsiArt(file, art_run);
  for (const vt::Terminal* screen : {viewed.screen.get(), art.get()}) {
    SCOPED_TRACE(screen == art.get() ? "the ANSI art" : "the terminal");
    EXPECT_EQ(screen->At(1, 1).Glyph, U'X');
    EXPECT_EQ(screen->At(1, 1).Background, 1);
    // Nothing is printed at the middle or the last corner, so only the clear can have coloured
    // them.
    EXPECT_EQ(screen->At(40, 12).Background, 1) << "the clear did not use the blue set before it";
    EXPECT_EQ(screen->At(80, 25).Background, 1) << "the clear did not use the blue set before it";
  }
}

TEST(View, ANarrowTerminalIsClippedAndToldSo) {
  const std::string bulletin = harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc");
  const Viewed wide = View(bulletin);
  const Viewed narrow = View(bulletin, {}, 60, 25);
  EXPECT_EQ(narrow.result.ExitStatus, 0);
  for (int row = 1; row <= 21; ++row) {
    // A line that wrapped instead of being clipped would push down every row below it, so equal
    // rows also show that no line wrapped.
    EXPECT_EQ(narrow.screen->Text(row, 1, 60), wide.screen->Text(row, 1, 60)) << "row " << row;
  }
  EXPECT_NE(narrow.result.Stderr.find("60 columns"), std::string::npos) << narrow.result.Stderr;
  EXPECT_EQ(wide.result.Stderr, "");
}

TEST(View, AFileThatScrollsStaysInStepOnATallerTerminal) {
  std::string file;
  for (int line = 1; line <= 30; ++line) file += "line " + std::to_string(line) + "\r\n";
  const Viewed viewed = View(file, {}, 80, 40);
  EXPECT_EQ(viewed.result.ExitStatus, 0);
  // As on the PC's 25 rows: the last 24 lines and the empty row after them.
  for (int row = 1; row <= 24; ++row) {
    const std::string line = "line " + std::to_string(row + 6);
    EXPECT_EQ(viewed.screen->Text(row, 1, 8), line + std::string(8 - line.size(), ' ')) << row;
  }
  // Row 26 exists only on the taller terminal; text here would mean the viewer had let the file
  // run on past the PC's 25 rows.
  EXPECT_EQ(viewed.screen->Text(26), std::string(80, ' '));
  EXPECT_EQ(viewed.screen->CursorRow(), 25);
  EXPECT_EQ(viewed.screen->CursorColumn(), 1);
}

TEST(View, AFileThatCannotBeReadSaysWhyAndShowsNothing) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "TOP.ASC", harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc"));
  dir.HandOver();
  for (const char* shown : {"--ans", "--html"}) {
    SCOPED_TRACE(shown);
    // The first read of TOP.ASC fails with error 5, after the file has been opened. The empty
    // standard output expected below means that no start of a page or picture may be written
    // before the file is read.
    harness::RunOptions options = harness::WithFaults("read@TOP.ASC:1:5");
    options.Binary = "quendril-view-faulty";
    options.Args = {shown, "TOP.ASC"};
    const auto result = harness::Run(dir.Path(), options);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr,
              "quendril-view: cannot read TOP.ASC: " + std::string(std::strerror(5)) + "\n");
  }
}

TEST(View, HelpAndErrors) {
  harness::ScratchDir dir;
  // The "Permission denied" row needs the viewer to run as a user whom file modes bind; root would
  // read the file in spite of mode 0.
  harness::WriteFile(dir.Path() / "SECRET.ASC", "x");
  dir.HandOver();
  ::chmod((dir.Path() / "SECRET.ASC").c_str(), 0);
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    const char* in_stdout;
    const char* in_stderr;
  };
  // Exit status 2 is for wrong usage and 1 for a file that cannot be read. No file X is made, yet
  // its rows expect 2, so options are judged before the file. An empty expected text is found in
  // any output and leaves that stream unchecked.
  const Case cases[] = {
      {{"--help"}, 0, "usage: quendril-view", ""},
      {{}, 2, "", "usage: quendril-view"},
      {{"--bogus", "X"}, 2, "", "unknown option --bogus"},
      {{"MISSING.ASC"}, 1, "", "cannot read MISSING.ASC: No such file or directory"},
      {{"SECRET.ASC"}, 1, "", "cannot read SECRET.ASC: Permission denied"},
      {{"--html", "MISSING.ASC"}, 1, "", "cannot read MISSING.ASC: No such file or directory"},
      {{"--ans", "--html", "X"}, 2, "", "--ans and --html do not go together"},
  };
  for (const auto& c : cases) {
    harness::RunOptions options;
    options.Binary = "quendril-view";
    options.Args = c.args;
    const auto result = harness::Run(dir.Path(), options);
    EXPECT_EQ(result.ExitStatus, c.exit_status);
    EXPECT_NE(result.Stdout.find(c.in_stdout), std::string::npos) << result.Stdout;
    EXPECT_NE(result.Stderr.find(c.in_stderr), std::string::npos) << result.Stderr;
  }
}

}  // namespace
