#include "bulletin.h"

#include <array>

#include "display.h"

namespace quendril {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr char kFullBlock = '\xDB';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

constexpr int kBandWidth = 79;
constexpr int kNameBoxWidth = 42;
constexpr int kNameField = 37;
constexpr std::array<int, 4> kNumberBoxWidths = {5, 5, 5, 6};

class Lines {
 public:
  explicit Lines(const Shades& shades)
      : shade_a_(Code(shades.ShadeA)), shade_b_(Code(shades.ShadeB)) {}

  Lines& Add(std::string_view text) {
    text_ += text;
    return *this;
  }
  Lines& Add(int count, char c) {
    text_.append(static_cast<size_t>(count), c);
    return *this;
  }
  Lines& ShadeA() { return Add(shade_a_); }
  Lines& ShadeB() { return Add(shade_b_); }
  Lines& End() { return Add(kLineEnd); }
  Lines& LeftMargin() { return Add("|09|17").Add(1, kFullBlock).Add(" "); }
  Lines& RightMargin() { return Add(" |08").Add(1, kFullBlock); }

  // The top or bottom of the five boxes: the corners and edges in their shades.
  Lines& BoxEdges(char left, char right, bool bottom) {
    LeftMargin();
    Edge(left, right, kNameBoxWidth, bottom).Add("  ");
    for (const int width : kNumberBoxWidths) Edge(left, right, width, bottom);
    return RightMargin().End();
  }

  Lines& Row(int rank, const StandingEntry& entry) {
    LeftMargin().ShadeA().Add(1, kVertical).Add(" |15");
    Add(rank < 10 ? " " : "").Add(std::to_string(rank)).Add(". ");
    Name(entry.Name.View());
    ShadeB().Add(1, kVertical).Add("  ");
    const std::array<int64_t, 4> numbers = {entry.Calls, entry.Posts, entry.Uploads, entry.Total};
    for (size_t k = 0; k < numbers.size(); ++k) NumberCell(numbers[k], kNumberBoxWidths[k]);
    return RightMargin().End();
  }

  std::string Take() { return std::move(text_); }

 private:
  static std::string Code(std::string_view digits) {
    std::string code(1, '|');
    code += digits;
    return code;
  }

  Lines& Edge(char left, char right, int width, bool bottom) {
    ShadeA().Add(1, left);
    // The top edge takes shade A with the left side, the bottom edge shade B
    // with the right side, after each box's corner in shade A.
    if (bottom) {
      ShadeB().Add(width, kHorizontal).Add(1, right);
    } else {
      Add(width, kHorizontal).ShadeB().Add(1, right);
    }
    return *this;
  }

  // A caller picks a handle, and the BBS acts on its codes when it shows the
  // bulletin: a "%CL" in a name would clear every caller's screen, a "%F#"
  // (the file base's number) make the row shorter than the others. Control
  // bytes would break the bulletin's lines or send terminal sequences. So
  // control bytes, and the first character of every code, show as blanks;
  // a code is looked for in the name together with the fill that follows it.
  // Whatever the BBS shows as it stands ("%ZZ", "~UN", "@") is left alone.
  void Name(std::string_view name) {
    std::string field(name);
    field.append(static_cast<size_t>(kNameField - static_cast<int>(name.size())), ' ');
    std::string shown = field;
    for (size_t k = 0; k < name.size(); ++k) {
      const auto byte = static_cast<unsigned char>(field[k]);
      if (byte < 0x20 || byte == 0x7F || BeginsDisplayCode(field, k)) shown[k] = ' ';
    }
    text_ += shown;
  }

  // Right-aligned; a number wider than its cell is written whole and pushes
  // the rest of the row to the right.
  void NumberCell(int64_t value, int width) {
    const std::string digits = std::to_string(value);
    ShadeA().Add(1, kVertical);
    if (static_cast<int>(digits.size()) < width) Add(width - static_cast<int>(digits.size()), ' ');
    Add("|15").Add(digits).ShadeB().Add(1, kVertical);
  }

  std::string shade_a_;
  std::string shade_b_;
  std::string text_;
};

}  // namespace

Shades ChooseShades(const char* first_argument) {
  if (first_argument != nullptr && std::string_view(first_argument) == "2") return {"09", "00"};
  return {"00", "09"};
}

std::string FormatBulletin(const TopTen& top, const Shades& shades) {
  Lines lines(shades);
  lines.Add("%CL").End().End().End().End();
  lines.Add("|09").Add(kBandWidth, kLowerHalf).End();
  lines.Add("|09|17").Add(1, kFullBlock).Add(77, ' ').Add("|08").Add(1, kFullBlock).End();
  lines.Add("|09|17").Add(1, kFullBlock).Add("   |15Name").Add(41, ' ');
  lines.Add("Calls  Posts  U/L's  Total   |08").Add(1, kFullBlock).End();
  lines.BoxEdges(kTopLeft, kTopRight, false);
  for (int k = 0; k < kTopSlots; ++k) lines.Row(k + 1, top.Slots[static_cast<size_t>(k)]);
  lines.BoxEdges(kBottomLeft, kBottomRight, true);
  lines.Add("|09|17").Add(1, kFullBlock).Add(" Quendril v1.03 By ZP").Add(56, ' ');
  lines.Add("|08").Add(1, kFullBlock).End();
  lines.Add("|08|16").Add(kBandWidth, kUpperHalf).End();
  return lines.Take();
}

IoStatus WriteBulletin(BulletinFile& bulletin, const TopTen& top, const Shades& shades) {
  const std::string text = FormatBulletin(top, shades);
  return StatusOf(bulletin.Write(text.data(), text.size()), IoSite::BulletinWritten,
                  bulletin.Path());
}

}  // namespace quendril
