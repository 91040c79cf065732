/*
 * Checks the text that FormatBulletin makes of a TopTen and a pair of shades, and how ChooseShades
 * picks that pair from an argument. The tests build a ranking with Entry and TopOf and format it;
 * most then cut the text with LinesOf into 21 lines, where index 8 is the first ranking row.
 * Length is measured in two ways: in bytes, colour codes included, and in the columns
 * VisibleColumns counts without them. An ordinary row has 133 bytes and 79 columns, so a lost
 * blank or a lost code shows in at least one of the two. The tests share constants and no changing
 * state.
 */
#include "bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace quendril {
namespace {

const Shades kUsual{"00", "09"};
const Shades kExchanged{"09", "00"};

// The total is taken as given and not summed from the counts, so a case can pair counts of 0 with
// a total of 123456 to fill one cell alone.
StandingEntry Entry(std::string_view name, int32_t posts, int32_t calls, int32_t uploads,
                    int32_t total) {
  StandingEntry entry{posts, calls, uploads, total, {}};
  entry.Name.Assign(name);
  return entry;
}

// TopCount is both the next free slot and the final count. Nothing is sorted, so callers list
// entries in rank order, and no more of them than Slots holds.
TopTen TopOf(const std::vector<StandingEntry>& entries) {
  TopTen top;
  for (const auto& entry : entries) top.Slots[static_cast<size_t>(top.TopCount++)] = entry;
  return top;
}

// Lines come back without their CR LF, and an empty line is kept: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the loop, start lies just past the last CR LF, so it equals the size when nothing
  // follows. EXPECT is used because ASSERT can't return from a function that has a result.
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// Columns a line takes on the screen: every byte but the "|NN" codes.
int VisibleColumns(const std::string& line) {
  int columns = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    // The bound keeps both digits inside the line, and k += 2 with the loop's own step passes
    // three bytes. In "|1565535" the code is "|15" and the five digits after it count as columns;
    // a bar without two digits counts as a column itself.
    if (line[k] == '|' && k + 2 < line.size() && isdigit(line[k + 1]) && isdigit(line[k + 2])) {
      k += 2;
    } else {
      ++columns;
    }
  }
  return columns;
}

// The argument is compared as text, not as a number: "02" and " 2" would both read as 2, yet they
// keep the usual shades. A null pointer does too.
TEST(Bulletin, OnlyExactlyTwoExchangesTheShades) {
  for (const char* argument : {"2"}) {
    EXPECT_EQ(ChooseShades(argument).ShadeA, "09");
    EXPECT_EQ(ChooseShades(argument).ShadeB, "00");
  }
  for (const char* argument : {"", "02", "22", "2x", "-2", "x", " 2"}) {
    EXPECT_EQ(ChooseShades(argument).ShadeA, "00") << argument;
    EXPECT_EQ(ChooseShades(argument).ShadeB, "09") << argument;
  }
  EXPECT_EQ(ChooseShades(nullptr).ShadeA, "00");
}

TEST(Bulletin, WritesTheTopFourExampleByteForByte) {
  // Totals are the sums of the three counts, as in 412 + 1523 + 37 = 1972, and the entries stand
  // in falling order of total.
  const TopTen top =
      TopOf({Entry("Night Owl", 412, 1523, 37, 1972), Entry("Data Miner", 655, 980, 120, 1755),
             Entry("Sysop", 88, 1201, 301, 1590), Entry("Quiet Reader", 0, 64, 2, 66)});
  const std::string expected = harness::ReadFile(QUENDRIL_TEST_DATA "/top_four.asc");
  ASSERT_EQ(expected.size(), 2045u);
  EXPECT_EQ(FormatBulletin(top, kUsual), expected);
}

TEST(Bulletin, TenEmptyRowsKeepEveryLineItsLength) {
  const std::string text = FormatBulletin(TopTen{}, kUsual);
  EXPECT_EQ(text.size(), 2045u);
  const auto lines = LinesOf(text);
  ASSERT_EQ(lines.size(), 21u);
  // The lengths leave out the CR LF: they sum to 2003, and 21 line ends of 2 bytes make the 2045
  // above. The ten 133s are the ranking rows, index 8 to 17.
  const std::vector<size_t> bytes = {3,   0,   0,   0,   82,  88,  91,  118, 133, 133, 133,
                                     133, 133, 133, 133, 133, 133, 133, 118, 88,  85};
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].size(), bytes[k]) << "line " << k + 1;
    if (k >= 4) {
      EXPECT_EQ(VisibleColumns(lines[k]), 79) << "line " << k + 1;
    }
  }
  // The 38 blanks are the one after "1.", 36 for the empty name and one before the border. "|150"
  // is the code "|15" followed by the number 0, padded on the left to the width of its cell.
  EXPECT_EQ(lines[8], "|09|17\xDB |00\xB3 |15 1." + std::string(38, ' ') +
                          "|09\xB3  |00\xB3    |150|09\xB3|00\xB3    |150|09\xB3|00\xB3    |150"
                          "|09\xB3|00\xB3     |150|09\xB3 |08\xDB");
  // The tenth row's number takes the place of the blank before "1.", so the row stays as long as
  // the others.
  EXPECT_NE(lines[17].find("\xB3 |1510. "), std::string::npos);
  // 0x1A is the end-of-file byte of DOS text files; the bulletin carries none, even after its last
  // line.
  EXPECT_EQ(text.find('\x1A'), std::string::npos);
}

TEST(Bulletin, NamesAndNumbersFillTheirCells) {
  struct Case {
    const char* what;
    StandingEntry entry;
    std::string expected_piece;
    size_t row_bytes;
    int row_columns;
  };
  const std::string name36(36, 'N');
  // Count cells are five wide and the total's is six. A number that is too wide is not cut: 123456
  // as a count adds one byte and one column, giving 134 and 80. Control bytes are replaced one for
  // one, so the row keeps its length. The literal is split after \x1A and \x7F because the letter
  // that follows would be read as another hex digit.
  const Case cases[] = {
      {"36-character name", Entry(name36, 1, 1, 1, 3), " 1. " + name36 + " |09\xB3", 133, 79},
      {"five-digit count fills its cell", Entry("A", 65535, 65535, 65535, 196605),
       "|00\xB3|1565535|09\xB3", 133, 79},
      {"six-digit total fills its cell", Entry("A", 0, 0, 0, 123456), "|00\xB3|15123456|09\xB3",
       133, 79},
      {"wider number grows the row", Entry("A", 0, 123456, 0, 123456),
       "|00\xB3|15123456|09\xB3|00\xB3    |150", 134, 80},
      {"negative number keeps its sign", Entry("A", -1234, 0, 0, 1), "|00\xB3|15-1234|09\xB3", 133,
       79},
      {"control bytes become blanks",
       Entry("a\rb\nc\x1A"
             "d\x1B[2Je\x7F"
             "f",
             0, 0, 0, 1),
       " 1. a b c d [2Je f ", 133, 79},
      {"a bar is written as it stands", Entry("x|y", 0, 0, 0, 1), " 1. x|y ", 133, 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = LinesOf(FormatBulletin(TopOf({c.entry}), kUsual));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_NE(lines[8].find(c.expected_piece), std::string::npos) << lines[8];
    EXPECT_EQ(lines[8].size(), c.row_bytes);
    EXPECT_EQ(VisibleColumns(lines[8]), c.row_columns);
  }
}

TEST(Bulletin, TheFirstCharacterOfEveryDisplayCodeInANameIsABlank) {
  struct Case {
    std::string name, shown;
  };
  // A code loses just its first character, which keeps the name's length. In "%%CL" the first
  // percent sign starts no code and stays, while the second becomes a blank. The 36-character
  // names end in "|1" or "%" at the edge of the cell, where a blank follows and completes no code.
  const Case cases[] = {
      {"%CL", " CL"},
      {"%pa%UN", " pa UN"},
      {"%%CL", "% CL"},
      {"%C", "%C"},
      {"100% sure", "100% sure"},
      {"%C!", "%C!"},
      {"|16Red", " 16Red"},
      {"a|1b", "a|1b"},
      {"|1", "|1"},
      {"^3Blue", " 3Blue"},
      {"^^1", "^ 1"},
      {"^x", "^x"},
      {"|%CL^", "| CL^"},
      {"x|y", "x|y"},
      {std::string(34, 'n') + "|1", std::string(34, 'n') + "|1"},
      // Codes that put the base's number in place of themselves, which would
      // make the row shorter than the others.
      {"Top%F#x", "Top F#x"},
      {"%m#", " m#"},
      {"%cl%Cl%cL", " cl Cl cL"},
      {"%o9%D1%s3", " o9 D1 s3"},
      {"%DFNEWS%", " DFNEWS%"},
      {"%df", " df"},
      {"|99|00", " 99 00"},
      {"^0^9", " 0 9"},
      // What the BBS shows as it stands keeps its characters.
      {"%ZZ", "%ZZ"},
      {"%O0%F1", "%O0%F1"},
      {"%#F", "%#F"},
      {"%T", "%T"},
      {"%%", "%%"},
      {"~UN~~", "~UN~~"},
      {"@@1 me@home", "@@1 me@home"},
      {"^^^A", "^^^A"},
      {"||", "||"},
      {std::string(35, 'n') + "%", std::string(35, 'n') + "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = LinesOf(FormatBulletin(TopOf({Entry(c.name, 0, 0, 0, 1)}), kUsual));
    ASSERT_EQ(lines.size(), 21u);
    // The field is 36 characters of name and one blank. A shown text longer than 37 would wrap the
    // unsigned subtraction, so cases must stay within that.
    const std::string field = c.shown + std::string(37 - c.shown.size(), ' ') + "|09\xB3";
    EXPECT_NE(lines[8].find(" 1. " + field), std::string::npos) << lines[8];
    EXPECT_EQ(lines[8].size(), 133u);
    // A code left in the name would show here too: "|16" would be skipped as colour and the row
    // would count 76 columns.
    EXPECT_EQ(VisibleColumns(lines[8]), 79);
  }
}

TEST(Bulletin, ExchangedShadesChangeOnlyTheShadeDigits) {
  const TopTen top = TopOf({Entry("Night Owl", 412, 1523, 37, 1972)});
  const auto usual = LinesOf(FormatBulletin(top, kUsual));
  const auto exchanged = LinesOf(FormatBulletin(top, kExchanged));
  ASSERT_EQ(usual.size(), exchanged.size());
  for (size_t k = 0; k < usual.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 1));
    ASSERT_EQ(usual[k].size(), exchanged[k].size());
    // Lines 8 to 19 hold the boxes; the margins keep their fixed "|09" and "|08".
    std::string swapped = usual[k];
    if (k >= 7 && k <= 18) {
      // Offset 8 is the first byte after the left margin "|09|17\xDB ", so the margin's own "|09"
      // is not exchanged. The two shades differ in their last digit alone, which is why one byte
      // is changed.
      for (size_t at = 8; at + 5 < swapped.size(); ++at) {
        if (swapped.compare(at, 3, "|00") == 0) {
          swapped[at + 2] = '9';
        } else if (swapped.compare(at, 3, "|09") == 0) {
          swapped[at + 2] = '0';
        }
      }
    }
    EXPECT_EQ(swapped, exchanged[k]);
  }
}

}  // namespace
}  // namespace quendril
