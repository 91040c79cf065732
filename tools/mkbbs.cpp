// mkbbs DESCRIPTION DIR: lays out a BBS in DIR from a description file (see
// fixture.h); "-" reads the description from standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkbbs DESCRIPTION DIR\n");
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
