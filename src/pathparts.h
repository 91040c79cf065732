// The parts of a host path, taken as text: the file layer and the held
// places below it both split paths so, and neither needs the other for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendril {

// The parts of a host path: its directory ("." when it has none), its last
// part, and another name in the same directory.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Beside(const std::string& path, const std::string& name);
// A path split into its parts at the given separators; empty parts (a
// doubled or trailing separator) are dropped.
std::vector<std::string> PartsOf(std::string_view path, std::string_view separators);
// A path the system gave back with its own separators, with '/' between its
// parts as the program's paths have.
std::string WithSlashes(std::string path);

}  // namespace quendril
