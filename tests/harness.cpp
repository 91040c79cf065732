// The portable half of the test harness: files as the tests read and write
// them.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace harness {

std::string RuntimeError(int code, const std::string& location) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", code, location.c_str());
  return line;
}

std::string LoggedRuntimeError(int code, const std::string& location, const std::string& what) {
  char head[64];
  std::snprintf(head, sizeof head, "quendril: runtime error %03d at %s: ", code, location.c_str());
  return head + what + "\n";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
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
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace harness
