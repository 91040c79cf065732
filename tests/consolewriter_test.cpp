// The console writer against a recording console: what each drawing call
// becomes on the console's cells, for a window that stands below the top
// of its buffer, as a console with history does.
#include "consolewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "textmode.h"

namespace quendril {
namespace {

constexpr int kLeft = 2;
// A corner away from 0,0 makes a forgotten offset show: screen place 1,1 is cell 2,100, and 80,25
// is cell 81,124.
constexpr int kTop = 100;
constexpr uint16_t kStart = 0x1E;  // yellow on blue, as the sysop keeps it

// Each UTF-16 unit is encoded by itself, which is enough for characters below U+10000 that are not
// surrogate pairs. U+00E9 takes two bytes, C3 A9, and U+2554 takes three, E2 95 94.
std::string Utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Hex(uint16_t attribute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", attribute);
  return text;
}

// Every step drawn, as text, each drawing apart; a drawing can be made to
// fail.
class RecordingConsole final : public ConsoleCells {
 public:
  // Both pointers are borrowed. The writer owns this object, so what the test reads afterwards has
  // to live outside it.
  RecordingConsole(std::vector<std::vector<std::string>>* drawings, int* failure)
      : drawings_(drawings), failure_(failure) {}
  int State(int* left, int* top, uint16_t* attribute) override {
    *left = kLeft;
    *top = kTop;
    *attribute = kStart;
    return 0;
  }
  // The steps are turned into text during the call, so nothing recorded depends on the caller's
  // array later. The failure is read at each call, which lets a test change it between two
  // flushes, and a failing drawing is recorded all the same.
  int Draw(const ConsoleStep* steps, size_t count) override {
    std::vector<std::string>& drawing = drawings_->emplace_back();
    for (size_t k = 0; k < count; ++k) drawing.push_back(Shown(steps[k]));
    return *failure_;
  }

 private:
  static std::string Shown(const ConsoleStep& s) {
    using Kind = ConsoleStep::Kind;
    const auto at = [](int column, int row) {
      return std::to_string(column) + "," + std::to_string(row);
    };
    switch (s.What) {
      case Kind::kFillAll:
        return "fill " + Hex(s.Attribute);
      case Kind::kSetCursor:
        return "cursor " + at(s.Column, s.Row);
      case Kind::kSetAttribute:
        return "attribute " + Hex(s.Attribute);
      case Kind::kWrite:
        return "write " + Utf8(s.Text);
      // Shown as the corners of the block that moves, the corner it moves to, and the attribute.
      case Kind::kScroll:
        return "scroll " + at(s.Column, s.Row) + "-" + at(s.Right, s.Bottom) + " to " +
               at(s.ToColumn, s.ToRow) + " " + Hex(s.Attribute);
    }
    // A kind without a case above shows as "?", which matches no expected step.
    return "?";
  }

  std::vector<std::vector<std::string>>* drawings_;
  int* failure_;
};

// The order of the fields matters: the writer's console points at the two above it, so they must
// be made before it and destroyed after it. Moving a Console would leave those pointers at the old
// object.
struct Console {
  std::vector<std::vector<std::string>> drawings;
  int failure = 0;
  ConsoleWriter writer{std::make_unique<RecordingConsole>(&drawings, &failure)};
};

TEST(ConsoleWriter, EachCallBecomesItsStepsOnTheCellsOfTheWindow) {
  struct Case {
    const char* what;
    std::function<void(ConsoleWriter&)> draw;
    std::vector<std::string> steps;
  };
  // An attribute is the background times 16 plus the foreground, so 15 on 4 is 4f. The start
  // colour takes its half from 1e: as foreground over 2 it gives 2e, as background under 9 it
  // gives 19. Background 12 loses its bright bit and becomes 4, hence 47. The scroll moves screen
  // rows 2 to 25, cells 101 to 124, up by one and leaves the cursor at the start of the bottom
  // row. Byte 0x01 is a face as a glyph but stays a control byte in plain text.
  const Case cases[] = {
      {"a clear blanks the buffer in the colours in effect and homes the cursor",
       [](ConsoleWriter& w) { w.Clear(); },
       {"fill 1e", "cursor 2,100"}},
      {"cursor places count from 1 at the window's corner",
       [](ConsoleWriter& w) {
         w.MoveCursor(1, 1);
         w.MoveCursor(80, 25);
       },
       {"cursor 2,100", "cursor 81,124"}},
      {"colours are the PC's attribute; the start colour is the console's own",
       [](ConsoleWriter& w) {
         w.SetColours(15, 4);
         w.SetColours(kStartColour, 2);
         w.SetColours(9, kStartColour);
         w.SetColours(kStartColour, kStartColour);
         w.SetColours(7, 12);  // no bright backgrounds: they would blink on the PC
       },
       {"attribute 4f", "attribute 2e", "attribute 19", "attribute 1e", "attribute 47"}},
      {"glyphs gather into one write, ended by the next step",
       [](ConsoleWriter& w) {
         for (const uint8_t glyph : {0xC9, 0xCD, 0xBB, 0x01}) w.PutGlyph(glyph);
         w.MoveCursor(1, 2);
         w.PutGlyph('A');
       },
       {"write ╔═╗☺", "cursor 2,101", "write A"}},
      {"the 25 rows of the screen scroll, not the console's, in the colours in effect",
       [](ConsoleWriter& w) {
         w.SetColours(7, 0);
         w.ScrollUp();
       },
       {"attribute 07", "scroll 2,101-81,124 to 2,100 07", "cursor 2,124"}},
      {"plain text leaves control bytes to the console",
       [](ConsoleWriter& w) {
         w.PlainText("\x01 caf\x82\r\n");
         w.NewLine();
       },
       {"write \x01 café\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    c.draw(console.writer);
    // Calls only gather steps until Flush, which hands them over together; that is why one drawing
    // is expected below.
    EXPECT_TRUE(console.drawings.empty()) << "drawn before the flush";
    EXPECT_EQ(console.writer.Flush(), 0);
    ASSERT_EQ(console.drawings.size(), 1u);
    EXPECT_EQ(console.drawings[0], c.steps);
  }
}

TEST(ConsoleWriter, AFlushIsOneDrawingAndReportsItsFailure) {
  Console console;
  EXPECT_EQ(console.writer.Flush(), 0);
  EXPECT_TRUE(console.drawings.empty()) << "a flush with nothing to draw";
  console.writer.PutGlyph('A');
  console.failure = 31;
  EXPECT_EQ(console.writer.Flush(), 31);
  console.failure = 0;
  console.writer.PutGlyph('B');
  EXPECT_EQ(console.writer.Flush(), 0);
  // The glyph whose drawing failed is not sent again: the next flush draws "B" alone.
  EXPECT_EQ(console.drawings, (std::vector<std::vector<std::string>>{{"write A"}, {"write B"}}));
}

// The attribute drawn is the console's own 1e, not the 1c that 12 on 1 would give. It comes out
// without a flush, and the gathered colour change and glyph are left out of it.
TEST(ConsoleWriter, LeavingFromASignalGivesBackTheColoursOnALineOfItsOwn) {
  Console console;
  console.writer.SetColours(12, 1);
  console.writer.PutGlyph('x');  // not flushed: a signal handler sends nothing of it
  console.writer.LeaveFromSignal();
  EXPECT_EQ(console.drawings,
            (std::vector<std::vector<std::string>>{{"attribute 1e", "write \r\n"}}));
}

}  // namespace
}  // namespace quendril
