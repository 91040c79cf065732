/*
 * Turns a status into one line of error text, its site split into two 16-bit halves.
 */
#include "process.h"

#include <cstdio>

namespace quendril {

std::string FormatRuntimeError(IoStatus status) {
  const auto site = static_cast<uint32_t>(status.Site);
  char line[64];
  // Site 0x12ABCD prints as 0012:ABCD.
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", status.Code,
                static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
  return line;
}

}  // namespace quendril
