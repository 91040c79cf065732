// The bulletin written a second time, line by line from its published
// description and in a different way from the program's writer, so that the
// end-to-end tests never judge the program by its own formatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct Row {
  std::string Name;  // at most 36 bytes
  int64_t Calls = 0;
  int64_t Posts = 0;
  int64_t Uploads = 0;
  int64_t Total = 0;
};

namespace bulletin_detail {

inline std::string Times(int count, unsigned char byte) {
  return std::string(static_cast<size_t>(count), static_cast<char>(byte));
}

inline bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool Alnum(unsigned char c) {
  return Digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A name as the bulletin shows it: a control byte, and the first character of
// a code the BBS would act on ("%" and two letters or digits, "|" and two
// digits, "^" and a digit), each becomes a blank; the field is 37 wide.
inline std::string NameField(std::string_view name) {
  std::string shown(name);
  for (size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    const auto at = [&](size_t j) {
      return k + j < name.size() ? static_cast<unsigned char>(name[k + j]) : ' ';
    };
    const bool code = (c == '%' && Alnum(at(1)) && Alnum(at(2))) ||
                      (c == '|' && Digit(at(1)) && Digit(at(2))) || (c == '^' && Digit(at(1)));
    if (c < 0x20 || c == 0x7F || code) shown[k] = ' ';
  }
  return shown + std::string(37 - name.size(), ' ');
}

inline std::string Cell(int64_t value, size_t width, const std::string& a, const std::string& b) {
  const std::string text = std::to_string(value);
  const std::string fill = text.size() < width ? std::string(width - text.size(), ' ') : "";
  return a + "\xB3" + fill + "|15" + text + b + "\xB3";
}

}  // namespace bulletin_detail

// The 21 lines for up to ten rows, the missing ones empty; shade_a and
// shade_b are the two digits written after each box's "|".
inline std::string Bulletin(std::vector<Row> rows, std::string_view shade_a = "00",
                            std::string_view shade_b = "09") {
  using namespace bulletin_detail;
  rows.resize(10);
  const std::string a = "|" + std::string(shade_a);
  const std::string b = "|" + std::string(shade_b);
  const std::string left = "|09|17\xDB ";
  const std::string right = " |08\xDB";
  const int widths[4] = {5, 5, 5, 6};

  std::vector<std::string> lines;
  lines.push_back("%CL");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("|09" + Times(79, 0xDC));
  lines.push_back("|09|17\xDB" + std::string(77, ' ') + "|08\xDB");
  lines.push_back("|09|17\xDB   |15Name" + std::string(41, ' ') +
                  "Calls  Posts  U/L's  Total   |08\xDB");

  std::string top = left + a + "\xDA" + Times(42, 0xC4) + b + "\xBF  ";
  for (const int w : widths) top += a + "\xDA" + Times(w, 0xC4) + b + "\xBF";
  lines.push_back(top + right);

  for (int k = 1; k <= 10; ++k) {
    const Row& row = rows[static_cast<size_t>(k - 1)];
    std::string line = left + a + "\xB3 |15" + (k < 10 ? " " : "") + std::to_string(k) + ". ";
    line += NameField(row.Name) + b + "\xB3  ";
    line += Cell(row.Calls, 5, a, b) + Cell(row.Posts, 5, a, b) + Cell(row.Uploads, 5, a, b) +
            Cell(row.Total, 6, a, b);
    lines.push_back(line + right);
  }

  std::string bottom = left + a + "\xC0" + b + Times(42, 0xC4) + "\xD9  ";
  for (const int w : widths) bottom += a + "\xC0" + b + Times(w, 0xC4) + "\xD9";
  lines.push_back(bottom + right);
  lines.push_back("|09|17\xDB Quendril v1.03 By ZP" + std::string(56, ' ') + "|08\xDB");
  lines.push_back("|08|16" + Times(79, 0xDF));

  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace reference
