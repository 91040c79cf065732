// The portable half of the test harness: files as the tests read and write
// them.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace harness {

// The code is padded to three digits, so 5 at 0003:0009 gives a line of 33 bytes with its CR LF.
// The buffer keeps at most 63 characters, so the location has to be short.
std::string RuntimeError(int code, const std::string& location) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", code, location.c_str());
  return line;
}

// Only the head goes through the fixed buffer; the reason is joined on as a string, so it may be
// of any length.
std::string LoggedRuntimeError(int code, const std::string& location, const std::string& what) {
  char head[64];
  std::snprintf(head, sizeof head, "quendril: runtime error %03d at %s: ", code, location.c_str());
  return head + what + "\n";
}

namespace {

// "2026-12-24T04:30:01+01:00 " at the given place.
bool DateAt(const std::string& text, size_t at) {
  static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd+dd:dd ";
  // Needs at to be no greater than the text's size, as the unsigned subtraction would wrap round
  // otherwise.
  if (text.size() - at < kForm.size()) return false;
  for (size_t k = 0; k < kForm.size(); ++k) {
    const char c = text[at + k];
    const char want = kForm[k];
    const bool digit = c >= '0' && c <= '9';
    // Only the shape counts: d takes any digit, + takes either sign of a zone offset, and the rest
    // must match exactly. A month of 99 would pass.
    if (want == 'd' ? !digit : want == '+' ? c != '+' && c != '-' : c != want) return false;
  }
  return true;
}

}  // namespace

std::string WithoutDates(const std::string& log) {
  constexpr size_t kDateLength = 26;
  std::string out;
  for (size_t at = 0; at < log.size();) {
    // Here at stands at the start of a line, so a date further along a line stays in.
    if (DateAt(log, at)) at += kDateLength;
    const size_t end = log.find('\n', at);
    // A last line without a newline is kept as it is.
    const size_t next = end == std::string::npos ? log.size() : end + 1;
    out.append(log, at, next - at);
    at = next;
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that can't be opened gives an empty string, the same as an empty file.
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  // With the error code given, a directory that can't be opened yields no entries rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting lets tests compare listings directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace harness
