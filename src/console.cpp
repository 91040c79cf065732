/*
 * Draws the title, the progress line and messages through Screen, giving PlainLine a plain text
 * beside the coloured title and messages. Colours and the cursor carry over from one call to the
 * next, so the order of calls shapes what is seen. A failing code goes back as an IoStatus with
 * the site it belongs to.
 */
#include "console.h"

#include <string>

namespace quendril {
namespace {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kWhite = 15;

constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr char kLightShade = '\xB0';

// The middle row fills the same 36 cells: one shade cell from Put and the 35 characters of kTitle.
constexpr int kPlateWidth = 36;
constexpr std::string_view kTitle = " QUENDRIL v1.1R by Zorvik Plennat \xB0";
constexpr std::string_view kPlainTitle = "QUENDRIL v1.1R by Zorvik Plennat";
constexpr std::string_view kScanLabel = "Scanning Users  ";
constexpr int32_t kClosingBracketColumn = 78;

}  // namespace

IoStatus ShowTitle(Screen& screen) {
  screen.Clear();
  screen.SetTextColour(kWhite);
  screen.Write(std::string(kPlateWidth, kLowerHalf));
  screen.LineEnd();
  screen.SetBackground(kLightGrey);
  screen.Put(kLightShade);
  screen.SetTextColour(kBlue);
  screen.Write(kTitle);
  screen.LineEnd();
  screen.SetTextColour(kDarkGrey);
  screen.SetBackground(kBlack);
  screen.Write(std::string(kPlateWidth, kUpperHalf));
  screen.LineEnd();
  if (const int code = screen.PlainLine(kPlainTitle)) return StatusOf(code, IoSite::TitleShown);
  return StatusOf(screen.Flush(), IoSite::TitleShown);
}

IoStatus OpenProgressLine(Screen& screen, ProgressLine& line) {
  screen.SetTextColour(kWhite);
  screen.Write(kScanLabel);
  screen.SetTextColour(kBlue);
  // Row and column are read before the bracket is written, since writing moves the cursor.
  line.BarRow = screen.Row();
  line.BarColumn = screen.Column();
  screen.Put('[');
  screen.MoveTo(kClosingBracketColumn, line.BarRow);
  screen.Put(']');
  // Counts the cells strictly between the brackets: with the opening one at column 16, 78 - 17 =
  // 61.
  line.BarWidth = static_cast<int16_t>(kClosingBracketColumn - (line.BarColumn + 1));
  return StatusOf(screen.Flush(), IoSite::ProgressLineShown);
}

IoStatus ShowMessage(Screen& screen, std::string_view text, IoSite site) {
  screen.Write(text);
  screen.LineEnd();
  if (const int code = screen.PlainLine(text)) return StatusOf(code, site);
  return StatusOf(screen.Flush(), site);
}

IoStatus ShowRecordsRead(Screen& screen, int32_t records) {
  std::string line(kScanLabel);
  line += std::to_string(records);
  line += records == 1 ? " record read" : " records read";
  return StatusOf(screen.PlainLine(line), IoSite::ProgressDrawn);
}

}  // namespace quendril
