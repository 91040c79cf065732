// The per-system half of the test harness for the unit tests cross-built for
// Windows: scratch directories in the system's temporary directory. The
// program itself is run under Wine by the Linux test build, so there is no
// runner here.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "harness.h"

namespace harness {

bool RunningAsRoot() { return false; }

std::string ProgramPath(const std::string& name) { return name; }

bool WindowsProgramsBuilt() { return false; }

RunResult Run(const std::filesystem::path&, const RunOptions&) {
  throw std::logic_error("the program is run under Wine by the Linux tests, not from here");
}

ScratchDir::ScratchDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() /
            ("quendril-test-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::HandOver() const {}

FileState StateOf(const std::filesystem::path& path) {
  FileState state;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) return state;
  state.Exists = true;
  state.Mode = static_cast<mode_t>(status.permissions());
  if (std::filesystem::is_regular_file(status)) {
    state.Bytes = ReadFile(path);
    state.ModifiedNs = std::filesystem::last_write_time(path).time_since_epoch().count();
  }
  return state;
}

}  // namespace harness
