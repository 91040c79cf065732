#include "htmlpage.h"

#include <array>
#include <cstdint>
#include <set>

#include "cp437.h"
#include "display.h"
#include "text.h"

namespace quendril {
namespace {

constexpr int kColumns = 80;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// The PC's sixteen text colours as its VGA card shows them.
constexpr std::array<std::string_view, 16> kPcColours = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

struct PageCell {
  uint8_t Glyph;
  uint8_t Text;
  uint8_t Background;

  int Attribute() const { return Background * 16 + Text; }
};

// The cells the files fill: rows are made as text reaches them, so the page
// ends with the last row that holds any. A clear starts the page again, its
// empty cells in the colours in effect, as the PC clears its screen.
class Canvas {
 public:
  void Show(std::string_view file) {
    ForEachDisplayStep(file, [this](const DisplayStep& step) { Take(step); });
  }
  const std::vector<std::array<PageCell, kColumns>>& Rows() const { return rows_; }

 private:
  void Take(const DisplayStep& step) {
    switch (step.Kind) {
      case DisplayStep::kClear:
        rows_.clear();
        blank_ = {' ', text_, background_};
        column_ = row_ = 0;
        break;
      case DisplayStep::kColours:
        if (step.Text >= 0) text_ = static_cast<uint8_t>(step.Text);
        if (step.Background >= 0) background_ = static_cast<uint8_t>(step.Background);
        break;
      case DisplayStep::kNothing:
        break;
      case DisplayStep::kCarriageReturn:
        column_ = 0;
        break;
      case DisplayStep::kLineFeed:
        ++row_;
        break;
      case DisplayStep::kGlyph:
        Put(step.Glyph);
        break;
    }
  }

  // Writing in the last column moves on to the next row, as on the PC.
  void Put(uint8_t glyph) {
    if (rows_.size() <= row_) {
      std::array<PageCell, kColumns> blank_row;
      blank_row.fill(blank_);
      rows_.resize(row_ + 1, blank_row);
    }
    rows_[row_][column_] = {glyph, text_, background_};
    if (++column_ == kColumns) {
      column_ = 0;
      ++row_;
    }
  }

  std::vector<std::array<PageCell, kColumns>> rows_;
  uint8_t text_ = 7;
  uint8_t background_ = 0;
  PageCell blank_ = {' ', 7, 0};
  size_t column_ = 0;
  size_t row_ = 0;
};

// A filled rectangle of a cell, in pixels from its top-left corner.
struct Rect {
  int X, Y, Width, Height;
};

// How each of the four arms of a box-drawing glyph is drawn: not, with one
// line, or with two.
enum Arm : uint8_t { kNone, kSingle, kDouble };
struct Arms {
  Arm Up, Down, Left, Right;
};

// The arms of CP437's box-drawing glyphs, 0xB3 to 0xDA, as their Unicode
// names describe them.
constexpr std::array<Arms, 40> kBoxArms = {{
    {kSingle, kSingle, kNone, kNone},     {kSingle, kSingle, kSingle, kNone},    // B3 B4
    {kSingle, kSingle, kDouble, kNone},   {kDouble, kDouble, kSingle, kNone},    // B5 B6
    {kNone, kDouble, kSingle, kNone},     {kNone, kSingle, kDouble, kNone},      // B7 B8
    {kDouble, kDouble, kDouble, kNone},   {kDouble, kDouble, kNone, kNone},      // B9 BA
    {kNone, kDouble, kDouble, kNone},     {kDouble, kNone, kDouble, kNone},      // BB BC
    {kDouble, kNone, kSingle, kNone},     {kSingle, kNone, kDouble, kNone},      // BD BE
    {kNone, kSingle, kSingle, kNone},     {kSingle, kNone, kNone, kSingle},      // BF C0
    {kSingle, kNone, kSingle, kSingle},   {kNone, kSingle, kSingle, kSingle},    // C1 C2
    {kSingle, kSingle, kNone, kSingle},   {kNone, kNone, kSingle, kSingle},      // C3 C4
    {kSingle, kSingle, kSingle, kSingle}, {kSingle, kSingle, kNone, kDouble},    // C5 C6
    {kDouble, kDouble, kNone, kSingle},   {kDouble, kNone, kNone, kDouble},      // C7 C8
    {kNone, kDouble, kNone, kDouble},     {kDouble, kNone, kDouble, kDouble},    // C9 CA
    {kNone, kDouble, kDouble, kDouble},   {kDouble, kDouble, kNone, kDouble},    // CB CC
    {kNone, kNone, kDouble, kDouble},     {kDouble, kDouble, kDouble, kDouble},  // CD CE
    {kSingle, kNone, kDouble, kDouble},   {kDouble, kNone, kSingle, kSingle},    // CF D0
    {kNone, kSingle, kDouble, kDouble},   {kNone, kDouble, kSingle, kSingle},    // D1 D2
    {kDouble, kNone, kNone, kSingle},     {kSingle, kNone, kNone, kDouble},      // D3 D4
    {kNone, kSingle, kNone, kDouble},     {kNone, kDouble, kNone, kSingle},      // D5 D6
    {kDouble, kDouble, kSingle, kSingle}, {kSingle, kSingle, kDouble, kDouble},  // D7 D8
    {kSingle, kNone, kSingle, kNone},     {kNone, kSingle, kNone, kSingle},      // D9 DA
}};

// Where the lines run, two pixels thick: a single vertical line in columns
// 3 and 4, a double one in 1-2 and 5-6; a single horizontal line in rows 7
// and 8, a double one in 5-6 and 9-10.
constexpr int kSingleX = 3, kOuterX = 1, kInnerX = 5;
constexpr int kSingleY = 7, kUpperY = 5, kLowerY = 9;
constexpr int kThick = 2;

bool Has(Arm arm) { return arm != kNone; }

// The lines of a box-drawing glyph. A single arm runs from its edge to the
// far side of a single line across it, or to the near line of a double one;
// each line of a double arm turns into the line it meets, the outer ones
// round the corner and the inner ones to the nearest line of the other arm.
std::vector<Rect> BoxLines(const Arms& a) {
  const bool double_across_x = a.Up == kDouble || a.Down == kDouble;
  const bool double_across_y = a.Left == kDouble || a.Right == kDouble;
  // How far a horizontal line reaches into the middle, from the left edge
  // (end) or to the right edge (start), given the vertical arm it meets
  // first and the one it could turn into.
  const auto right_start = [](Arm near, Arm far) {
    if (Has(near)) return near == kDouble ? kInnerX : kSingleX;
    return far == kDouble ? kOuterX : far == kSingle ? kSingleX : 0;
  };
  const auto left_end = [](Arm near, Arm far) {
    if (Has(near)) return near == kDouble ? kOuterX + kThick : kSingleX + kThick;
    return far == kDouble ? kInnerX + kThick : far == kSingle ? kSingleX + kThick : kCellWidth;
  };
  const auto down_start = [](Arm near, Arm far) {
    if (Has(near)) return near == kDouble ? kLowerY : kSingleY;
    return far == kDouble ? kUpperY : far == kSingle ? kSingleY : kCellHeight / 2;
  };
  const auto up_end = [](Arm near, Arm far) {
    if (Has(near)) return near == kDouble ? kUpperY + kThick : kSingleY + kThick;
    return far == kDouble ? kLowerY + kThick : far == kSingle ? kSingleY + kThick : kCellHeight / 2;
  };
  std::vector<Rect> lines;
  const auto horizontal = [&](int y, int from, int to) {
    lines.push_back({from, y, to - from, kThick});
  };
  const auto vertical = [&](int x, int from, int to) {
    lines.push_back({x, from, kThick, to - from});
  };
  if (a.Right == kSingle) horizontal(kSingleY, double_across_x ? kInnerX : kSingleX, kCellWidth);
  if (a.Left == kSingle)
    horizontal(kSingleY, 0, double_across_x ? kOuterX + kThick : kSingleX + kThick);
  if (a.Down == kSingle) vertical(kSingleX, double_across_y ? kLowerY : kSingleY, kCellHeight);
  if (a.Up == kSingle)
    vertical(kSingleX, 0, double_across_y ? kUpperY + kThick : kSingleY + kThick);
  if (a.Right == kDouble) {
    horizontal(kUpperY, right_start(a.Up, a.Down), kCellWidth);
    horizontal(kLowerY, right_start(a.Down, a.Up), kCellWidth);
  }
  if (a.Left == kDouble) {
    horizontal(kUpperY, 0, left_end(a.Up, a.Down));
    horizontal(kLowerY, 0, left_end(a.Down, a.Up));
  }
  if (a.Down == kDouble) {
    vertical(kOuterX, down_start(a.Left, a.Right), kCellHeight);
    vertical(kInnerX, down_start(a.Right, a.Left), kCellHeight);
  }
  if (a.Up == kDouble) {
    vertical(kOuterX, 0, up_end(a.Left, a.Right));
    vertical(kInnerX, 0, up_end(a.Right, a.Left));
  }
  return lines;
}

// The glyphs drawn as boxes of colour rather than by a font, so that they
// fill their cells to the edge and meet the next: the blocks and halves,
// and the box-drawing glyphs. The three shades are dither patterns.
bool IsDrawn(uint8_t glyph) { return glyph >= 0xB0 && glyph <= 0xDF; }

// The pieces joined, each appended in turn: GCC 12 warns falsely of a
// literal added in front of a string.
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string out;
  (out.append(std::string_view(pieces)), ...);
  return out;
}

std::string Px(int value) { return value == 0 ? "0" : Cat(std::to_string(value), "px"); }

// The CSS of a drawn glyph: its rectangles as layers of the cell's
// background, in the cell's text colour.
std::string DrawnGlyphStyle(uint8_t glyph) {
  const std::string ink = "linear-gradient(var(--f),var(--f))";
  std::vector<Rect> rects;
  std::string style = Cat(".g", std::to_string(glyph), "{color:transparent;");
  if (glyph <= 0xB2) {
    // One, two or three of every four pixels, in a two-pixel tile.
    static constexpr std::array<std::string_view, 3> kShades = {
        "conic-gradient(var(--f) 0 25%,#0000 0)",
        "conic-gradient(var(--f) 0 25%,#0000 0 50%,var(--f) 0 75%,#0000 0)",
        "conic-gradient(var(--f) 0 75%,#0000 0)"};
    style += Cat("background-image:", kShades[glyph - 0xB0], ";background-size:2px 2px}");
    return style;
  }
  if (glyph <= 0xDA) {
    rects = BoxLines(kBoxArms[glyph - 0xB3]);
  } else {
    static constexpr std::array<Rect, 5> kBlocks = {{{0, 0, 8, 16},   // full
                                                     {0, 8, 8, 8},    // lower half
                                                     {0, 0, 4, 16},   // left half
                                                     {4, 0, 4, 16},   // right half
                                                     {0, 0, 8, 8}}};  // upper half
    rects = {kBlocks[glyph - 0xDB]};
  }
  std::string images, positions, sizes;
  for (size_t k = 0; k < rects.size(); ++k) {
    const char* comma = k == 0 ? "" : ",";
    images += Cat(comma, ink);
    positions += Cat(comma, Px(rects[k].X), " ", Px(rects[k].Y));
    sizes += Cat(comma, Px(rects[k].Width), " ", Px(rects[k].Height));
  }
  style += Cat("background-image:", images, ";background-position:", positions,
               ";background-size:", sizes, ";background-repeat:no-repeat}");
  return style;
}

std::string AttributeStyle(int attribute) {
  const std::string text(kPcColours[static_cast<size_t>(attribute % 16)]);
  const std::string background(kPcColours[static_cast<size_t>(attribute / 16)]);
  return Cat(".a", std::to_string(attribute), "{--f:", text, ";color:", text,
             ";background-color:", background, "}");
}

void AppendEscaped(std::string& out, char32_t code) {
  switch (code) {
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'&':
      out += "&amp;";
      break;
    case U'"':
      out += "&quot;";
      break;
    default:
      AppendUtf8(out, code);
  }
}

std::string CellHtml(const PageCell& cell) {
  std::string html = Cat("<i class=\"a", std::to_string(cell.Attribute()));
  if (IsDrawn(cell.Glyph)) html += Cat(" g", std::to_string(cell.Glyph));
  html += "\">";
  AppendEscaped(html, Cp437ToUnicode(cell.Glyph));
  html += "</i>";
  return html;
}

std::string Styles(const Canvas& canvas) {
  std::set<int> attributes;
  std::set<uint8_t> drawn;
  for (const auto& row : canvas.Rows()) {
    for (const PageCell& cell : row) {
      attributes.insert(cell.Attribute());
      if (IsDrawn(cell.Glyph)) drawn.insert(cell.Glyph);
    }
  }
  std::string css =
      Cat("html,body{margin:0;padding:0;background:#000}\n"
          ".s{display:grid;grid-template-columns:repeat(",
          std::to_string(kColumns), ",", Px(kCellWidth), ");grid-auto-rows:", Px(kCellHeight),
          ";width:", Px(kColumns * kCellWidth),
          ";font:bold 13px/16px \"DejaVu Sans Mono\",\"Liberation Mono\",monospace}\n"
          ".s i{font-style:normal;text-align:center;overflow:hidden;white-space:pre}\n");
  for (const int attribute : attributes) css += Cat(AttributeStyle(attribute), "\n");
  for (const uint8_t glyph : drawn) css += Cat(DrawnGlyphStyle(glyph), "\n");
  return css;
}

// The file's name as the page's title, in plain ASCII whatever the system
// spells names in, as the program shows a name in any line for a person.
std::string TitleHtml(std::string_view title) {
  std::string html;
  for (const char c : PrintableText(title)) AppendEscaped(html, static_cast<unsigned char>(c));
  return html;
}

}  // namespace

std::string HtmlPageOf(const std::vector<std::string>& files, std::string_view title) {
  Canvas canvas;
  for (const auto& file : files) canvas.Show(file);
  std::string html =
      Cat("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=",
          std::to_string(kColumns * kCellWidth), "\">\n<title>", TitleHtml(title),
          "</title>\n<style>\n", Styles(canvas), "</style>\n</head>\n<body>\n<div class=\"s\">\n");
  for (const auto& row : canvas.Rows()) {
    for (const PageCell& cell : row) html += CellHtml(cell);
    html += "\n";
  }
  html += "</div>\n</body>\n</html>\n";
  return html;
}

}  // namespace quendril
