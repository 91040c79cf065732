// mkbbs DESCRIPTION DIR: lays out a BBS in DIR from a description file;
// "-" reads the description from standard input. mkbbs --help says how a
// description is written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fixture.h"
#include "formats.h"

namespace {

constexpr const char* kUsage = "usage: mkbbs DESCRIPTION DIR\n";

void ShowHelp() {
  std::cout << kUsage
            << "Lays out a Renegade BBS in DIR from the DESCRIPTION file (- for standard\n"
               "input): RENEGADE.DAT, USERS.DAT and the bulletin directory, to try a\n"
               "program on.\n\n"
            << fixture::kDescriptionFormat << "\nGenerations:";
  for (const auto& layout : quendril::RecordLayouts()) std::cout << ' ' << layout.Name;
  std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    ShowHelp();
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "%smkbbs --help describes a description.\n", kUsage);
    return 2;
  }
  std::stringstream text;
  if (std::string(argv[1]) == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "mkbbs: cannot read %s\n", argv[1]);
      return 1;
    }
    text << in.rdbuf();
  }
  try {
    fixture::LayOut(fixture::Parse(text.str()), argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mkbbs: %s\n", error.what());
    return 1;
  }
  return 0;
}
