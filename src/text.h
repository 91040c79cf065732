// Small rules about bytes of text that several modules share: stored paths,
// display codes and lines for a person all hold CP437 bytes that are ASCII
// only in part, so none of these asks the C library's locale.
#pragma once

#include <string>
#include <string_view>

namespace quendril {

bool IsDigit(char c);
// A letter a to z in upper case; every other byte as it is.
char UpperAscii(char c);

// A stored path or a directory may hold any byte; a line for a person or a
// page's title keeps to printable ASCII and shows the rest as \xNN, so that
// it stays one line and still says which bytes were there.
std::string PrintableText(std::string_view text);

}  // namespace quendril
