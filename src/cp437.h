// The PC's character set: the bytes the BBS files and the bulletin hold, and
// the glyphs a UTF-8 terminal needs to show them.
#pragma once

#include <cstdint>
#include <string>

namespace quendril {

char32_t Cp437ToUnicode(uint8_t byte);

// The CP437 byte that shows this character, or '?' where none does.
uint8_t UnicodeToCp437(char32_t code);

// Appends a character of the Basic Multilingual Plane to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t code);

// Appends the glyph of one CP437 byte to a UTF-8 text.
void AppendCp437AsUtf8(std::string& out, uint8_t byte);

}  // namespace quendril
