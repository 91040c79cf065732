#include "text.h"

#include <gtest/gtest.h>

namespace quendril {
namespace {

using namespace std::string_literals;

// The edges of printable ASCII: the blank and the tilde stay, the byte
// below one and above the other are shown by their number.
TEST(Text, PrintableTextKeepsPrintableAsciiAndShowsEveryOtherByte) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"", ""},
      {" ~", " ~"},
      {"\x1f\x7f", "\\x1F\\x7F"},
      {"a\0b"s, "a\\x00b"},
      {"\xff\x80", "\\xFF\\x80"},
      {"C:\\RG\\", "C:\\RG\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST(Text, DigitsAndUpperCaseAreAsciisOnly) {
  for (const char c : "0123456789"s) EXPECT_TRUE(IsDigit(c)) << c;
  for (const char c : "/:a\xb2\xd9"s) EXPECT_FALSE(IsDigit(c)) << c;
  EXPECT_EQ(UpperAscii('a'), 'A');
  EXPECT_EQ(UpperAscii('z'), 'Z');
  EXPECT_EQ(UpperAscii('{'), '{');
  // A CP437 accented letter is a byte of its own, not ASCII's.
  EXPECT_EQ(UpperAscii('\x81'), '\x81');
}

}  // namespace
}  // namespace quendril
