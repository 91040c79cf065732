// What a run is asked on its command line: the shading choice, a question
// answered without touching anything, the BBS directory to run in, and the
// DOSBox configuration whose drives the stored paths are read by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boardpath.h"

namespace quendril {

struct CommandLine {
  enum class Question { None, Help, Version };
  Question Asked = Question::None;
  // The first argument that is no option nor an option's value: "2"
  // exchanges the shades, and a question is answered, as when it was the
  // only argument.
  std::string FirstArgument;
  bool HasFirstArgument = false;
  std::vector<std::string> Directories;  // -C DIR, each from the one before
  std::string DosBoxConfig;              // --dosbox FILE; empty for none
  std::vector<std::string> Ignored;      // arguments that ask for nothing
  std::string Problem;                   // an option without its value
};

CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments);

// Why an argument is left alone, for the log: "ignored the argument ...".
std::string IgnoredArgumentNote(std::string_view argument);

// The BBS directory as -C names it, made absolute from the one the run
// started in (where that is the path the sysop sees) as a shell's cd makes
// it: "." and ".." taken away part by part, links left as they stand.
std::string EnteredDirectory(std::string_view from, std::string_view directory);

// Moves the run into each -C directory in turn; place becomes the last of
// them, as if the run had been started there. 0 or the system's error, with
// the directory that failed.
int EnterBoardDirectories(const std::vector<std::string>& directories, BoardPlace& place,
                          std::string* failed);

}  // namespace quendril
