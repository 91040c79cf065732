// The bulletin's web page as a real browser draws it: headless Chromium takes
// a screenshot of the page that quendril-view --html writes, and every cell
// of it must show the colours the bulletin's own codes give that cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bulletin.h"
#include "harness.h"
#include "png.h"

namespace {

constexpr int kColumns = 80;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

using Rgb = std::array<uint8_t, 3>;

// The PC's sixteen text colours, as its VGA card shows them.
constexpr std::array<Rgb, 16> kPalette = {{{0x00, 0x00, 0x00},
                                           {0x00, 0x00, 0xAA},
                                           {0x00, 0xAA, 0x00},
                                           {0x00, 0xAA, 0xAA},
                                           {0xAA, 0x00, 0x00},
                                           {0xAA, 0x00, 0xAA},
                                           {0xAA, 0x55, 0x00},
                                           {0xAA, 0xAA, 0xAA},
                                           {0x55, 0x55, 0x55},
                                           {0x55, 0x55, 0xFF},
                                           {0x55, 0xFF, 0x55},
                                           {0x55, 0xFF, 0xFF},
                                           {0xFF, 0x55, 0x55},
                                           {0xFF, 0x55, 0xFF},
                                           {0xFF, 0xFF, 0x55},
                                           {0xFF, 0xFF, 0xFF}}};

struct BulletinCell {
  uint8_t Glyph = ' ';
  int Text = 7;
  int Background = 0;
};
using Row = std::array<BulletinCell, kColumns>;

// The bulletin's cells read with the two codes it holds, "%CL" and "|NN",
// on the PC's screen that starts light grey on black.
std::vector<Row> CellsOf(const std::string& bulletin) {
  std::vector<Row> rows;
  BulletinCell pen;
  size_t column = 0, row = 0;
  for (size_t at = 0; at < bulletin.size(); ++at) {
    const char c = bulletin[at];
    if (bulletin.compare(at, 3, "%CL") == 0) {
      rows.clear();
      column = row = 0;
      at += 2;
    } else if (c == '|' && isdigit(bulletin[at + 1]) && isdigit(bulletin[at + 2])) {
      const int code = (bulletin[at + 1] - '0') * 10 + (bulletin[at + 2] - '0');
      (code < 16 ? pen.Text : pen.Background) = code < 16 ? code : code - 16;
      at += 2;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++row;
    } else {
      if (rows.size() <= row) rows.resize(row + 1);
      rows[row][column] = {static_cast<uint8_t>(c), pen.Text, pen.Background};
      if (++column == kColumns) column = 0, ++row;
    }
  }
  return rows;
}

int Distance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (size_t k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

int NearestColour(const Rgb& pixel) {
  int best = 0;
  for (int k = 1; k < 16; ++k) {
    if (Distance(pixel, kPalette[k]) < Distance(pixel, kPalette[best])) best = k;
  }
  return best;
}

std::string Hex(const Rgb& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

// A pixel of the cell, from its top-left corner.
struct Probe {
  int X, Y;
  bool Ink;  // in the text colour, else in the background
};

// Where the blocks and the box lines of the bulletin are inked, as on the
// PC's screen: halves of the cell, vertical lines through columns 3 and 4,
// horizontal ones through row 7, each reaching the edges its arms point to.
std::vector<Probe> ProbesOf(uint8_t glyph) {
  std::vector<Probe> probes;
  const auto rows = [&](int from, int to, bool ink) {
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < kCellWidth; ++x) probes.push_back({x, y, ink});
    }
  };
  struct Arms {
    uint8_t glyph;
    bool up, down, left, right;
  };
  static constexpr Arms kBoxes[] = {
      {0xB3, true, true, false, false}, {0xC4, false, false, true, true},
      {0xDA, false, true, false, true}, {0xBF, false, true, true, false},
      {0xC0, true, false, false, true}, {0xD9, true, false, true, false}};
  switch (glyph) {
    case ' ':
      rows(0, kCellHeight, false);
      return probes;
    case 0xDB:
      rows(0, kCellHeight, true);
      return probes;
    case 0xDC:
      rows(0, 8, false);
      rows(8, kCellHeight, true);
      return probes;
    case 0xDF:
      rows(0, 8, true);
      rows(8, kCellHeight, false);
      return probes;
  }
  for (const Arms& box : kBoxes) {
    if (box.glyph != glyph) continue;
    probes = {{0, 0, false},    {7, 0, false},    {0, 15, false},    {7, 15, false},
              {3, 0, box.up},   {4, 2, box.up},   {3, 15, box.down}, {4, 13, box.down},
              {0, 7, box.left}, {2, 7, box.left}, {7, 7, box.right}, {5, 7, box.right}};
  }
  return probes;
}

// The cell's pixels against what its glyph and colours must give. Text set in
// a font is smoothed, so there the top corners must be the background and the
// most strongly inked pixel nearest the text colour of all sixteen.
std::string CheckCell(const png::Image& shot, int column, int row, const BulletinCell& cell) {
  const int left = (column - 1) * kCellWidth, top = (row - 1) * kCellHeight;
  const Rgb ink = kPalette[static_cast<size_t>(cell.Text)];
  const Rgb paper = kPalette[static_cast<size_t>(cell.Background)];
  std::ostringstream faults;
  std::vector<Probe> probes = ProbesOf(cell.Glyph);
  if (probes.empty()) probes = {{0, 0, false}, {7, 0, false}};
  for (const Probe& probe : probes) {
    const Rgb got = shot.At(left + probe.X, top + probe.Y);
    const Rgb& want = probe.Ink ? ink : paper;
    if (got != want) {
      faults << " pixel " << probe.X << "," << probe.Y << " is " << Hex(got) << ", not "
             << Hex(want) << ";";
    }
  }
  if (!ProbesOf(cell.Glyph).empty() || cell.Text == cell.Background) return faults.str();
  Rgb strongest = paper;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const Rgb got = shot.At(left + x, top + y);
      if (Distance(got, paper) > Distance(strongest, paper)) strongest = got;
    }
  }
  if (NearestColour(strongest) != cell.Text) {
    faults << " its ink " << Hex(strongest) << " is nearest colour " << NearestColour(strongest)
           << ", not " << cell.Text << ";";
  }
  return faults.str();
}

std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + program;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Headless Chromium's screenshot of the page, at one CSS pixel a pixel. Its
// profile, caches and temporary files all stay in the scratch folder.
std::string Screenshot(const std::string& chromium, const std::filesystem::path& dir, int height,
                       png::Image& shot) {
  const std::string d = dir.string();
  std::string command =
      "cd " + d + " && HOME=" + d + " XDG_CONFIG_HOME=" + d + "/config XDG_CACHE_HOME=" + d +
      "/cache TMPDIR=" + d + " timeout 120 " + chromium +
      " --headless --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update"
      " --disable-sync --hide-scrollbars --force-device-scale-factor=1" +
      " --user-data-dir=" + d + "/profile" + (::geteuid() == 0 ? " --no-sandbox" : "") +
      " --window-size=640," + std::to_string(height) + " --screenshot=" + d + "/shot.png file://" +
      d + "/page.html >chromium.log 2>&1";
  if (std::system(command.c_str()) != 0) {
    return "chromium failed: " + harness::ReadFile(dir / "chromium.log");
  }
  return png::Read(harness::ReadFile(dir / "shot.png"), shot);
}

quendril::TopTen TopOfManyGlyphs() {
  // Names with letters beyond ASCII, markup characters and codes the
  // bulletin blanks; numbers of every width.
  const std::pair<const char*, std::array<int32_t, 4>> users[] = {
      {"Night Owl", {412, 1523, 37, 1972}},
      {"\x9Amlaut \xA5"
       "and\xA3 Caf\x82 \x9C"
       "5",
       {655, 980, 120, 1755}},
      {"\xE1tra\xE1"
       "e \xE4igma \xE3 \xE6"
       "ber",
       {88, 1201, 301, 1590}},
      {"<b>&amp; \"quoted\" 'n' {x}", {0, 64, 2, 66}},
      {"%CL|15^3 codes", {1, 1, 1, 3}},
      {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", {65535, 65535, 65535, 196605}},
      {"~UN @1 100% sure", {9, 9, 9, 27}}};
  quendril::TopTen top;
  for (const auto& [name, n] : users) {
    auto& slot = top.Slots[static_cast<size_t>(top.TopCount++)];
    slot = {n[0], n[1], n[2], n[3], {}};
    slot.Name.Assign(name);
  }
  return top;
}

// The page of the file, shot by the browser, cell by cell against the
// colours its codes give.
// The browser's shot of the page that quendril-view makes of the file, at
// least the given rows high.
void ShootPage(const std::string& chromium, const std::string& file, size_t rows,
               png::Image& shot) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "QUENDRIL.ASC", file);
  dir.HandOver();
  harness::RunOptions options;
  options.Binary = "quendril-view";
  options.Args = {"--html", "QUENDRIL.ASC"};
  const harness::RunResult page = harness::Run(dir.Path(), options);
  ASSERT_EQ(page.ExitStatus, 0) << page.Stderr;
  harness::WriteFile(dir.Path() / "page.html", page.Stdout);
  // A window as short as a few rows gives the page less than its height, so
  // the window is taller than the page and the shot is read to its end.
  const int height = static_cast<int>(rows) * kCellHeight;
  const std::string error = Screenshot(chromium, dir.Path(), height + 200, shot);
  ASSERT_EQ(error, "");
  ASSERT_EQ(shot.Width, kColumns * kCellWidth);
  ASSERT_GE(shot.Height, height);
}

// The page of the file, shot by the browser, cell by cell against the
// colours its codes give.
void ExpectPageShowsTheFile(const std::string& chromium, const std::string& file) {
  const std::vector<Row> rows = CellsOf(file);
  png::Image shot;
  ShootPage(chromium, file, rows.size(), shot);
  if (::testing::Test::HasFatalFailure()) return;
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < kColumns; ++column) {
      const BulletinCell& cell = rows[row][column];
      const std::string faults =
          CheckCell(shot, static_cast<int>(column + 1), static_cast<int>(row + 1), cell);
      EXPECT_EQ(faults, "") << "cell " << column + 1 << "," << row + 1 << " (glyph 0x" << std::hex
                            << int{cell.Glyph} << std::dec << ", " << cell.Text << " on "
                            << cell.Background << ")";
    }
  }
}

std::string Chromium() { return FindInPath("chromium"); }

TEST(Browser, EveryCellOfTheBulletinsPageHasTheBulletinsColours) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "skipped: chromium is not installed (make test installs it as root)";
  }
  for (const auto& shades : {quendril::ChooseShades(nullptr), quendril::ChooseShades("2")}) {
    SCOPED_TRACE("shades " + std::string(shades.ShadeA) + " and " + std::string(shades.ShadeB));
    const std::string bulletin = quendril::FormatBulletin(TopOfManyGlyphs(), shades);
    ASSERT_EQ(CellsOf(bulletin).size(), 21u);
    ExpectPageShowsTheFile(chromium, bulletin);
  }
}

// Every text colour on every background: a block, the two halves, a letter.
TEST(Browser, ThePageHasEveryColourOfThePcsScreen) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "skipped: chromium is not installed (make test installs it as root)";
  }
  std::string file;
  char code[8];
  for (int background = 0; background < 8; ++background) {
    for (int text = 0; text < 16; ++text) {
      std::snprintf(code, sizeof code, "|%02d|%02d", text, 16 + background);
      file += code;
      file +=
          "\xDB\xDC\xDF"
          "a";
    }
    file += "\r\n";
  }
  ExpectPageShowsTheFile(chromium, file);
}

// Every box-drawing glyph, white on black with a blank row and column
// between them: where a line leaves a cell it leaves it as a single line
// (as "│" and "─" do) or a double one (as "║" and "═" do), so that it meets
// the line of the next cell; and every glyph leaves by two sides at least.
TEST(Browser, BoxLinesMeetTheNextCellsLines) {
  const std::string chromium = Chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "skipped: chromium is not installed (make test installs it as root)";
  }
  std::string file = "|15|16";
  for (int glyph = 0xB3; glyph <= 0xDA; ++glyph) {
    file += static_cast<char>(glyph);
    file += ' ';
    if ((glyph - 0xB3) % 20 == 19) file += "\r\n\r\n";
  }
  png::Image shot;
  ShootPage(chromium, file, 4, shot);
  if (HasFatalFailure()) return;
  const auto cell_at = [](int glyph) {
    const int index = glyph - 0xB3;
    return std::pair{(index % 20) * 2 * kCellWidth, (index / 20) * 2 * kCellHeight};
  };
  // The pixels where a side of the cell is inked, as a bit mask.
  const auto side = [&](int glyph, char which) {
    const auto [left, top] = cell_at(glyph);
    const bool across = which == 'U' || which == 'D';
    const int length = across ? kCellWidth : kCellHeight;
    uint32_t mask = 0;
    for (int k = 0; k < length; ++k) {
      const int x = left + (across ? k : which == 'L' ? 0 : kCellWidth - 1);
      const int y = top + (!across ? k : which == 'U' ? 0 : kCellHeight - 1);
      if (shot.At(x, y) == kPalette[15]) mask |= 1u << k;
    }
    return mask;
  };
  const uint32_t single_across = side(0xB3, 'U'), double_across = side(0xBA, 'U');
  const uint32_t single_along = side(0xC4, 'L'), double_along = side(0xCD, 'L');
  ASSERT_NE(single_across, 0u);
  ASSERT_NE(double_across, 0u);
  ASSERT_NE(single_along, 0u);
  ASSERT_NE(double_along, 0u);
  for (int glyph = 0xB3; glyph <= 0xDA; ++glyph) {
    SCOPED_TRACE("glyph " + std::to_string(glyph));
    int sides = 0;
    for (const char which : {'U', 'D', 'L', 'R'}) {
      const uint32_t mask = side(glyph, which);
      const bool across = which == 'U' || which == 'D';
      const uint32_t single = across ? single_across : single_along;
      const uint32_t twin = across ? double_across : double_along;
      EXPECT_TRUE(mask == 0 || mask == single || mask == twin) << which << " side " << mask;
      sides += mask != 0;
    }
    EXPECT_GE(sides, 2);
  }
}

}  // namespace
