// The record layouts of Renegade's generations: where each field this program
// reads lies in RENEGADE.DAT and in a USERS.DAT record. The reader and the
// fixture writer share this table, so a new generation is a new row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quendril {

// A stored count: its offset, its width in bytes, and whether it is signed.
struct CountField {
  size_t Offset = 0;
  size_t Width = 2;
  bool Signed = false;
};

struct RecordLayout {
  std::string_view Name;  // as the fixture writer names it
  // The exact size of RENEGADE.DAT that tells this generation, which is one
  // configuration record; for the layout read when no size matches, the
  // least size that holds a record.
  size_t ConfigSize = 0;
  size_t UserSize = 0;
  size_t DataDirOffset = 0;      // a string[40]: where USERS.DAT is
  size_t BulletinDirOffset = 0;  // a string[40]: where the bulletin goes
  size_t StatusOffset = 0;       // the byte whose bits 0 and 1 exclude a user
  size_t StatusWidth = 1;
  CountField Uploads;
  CountField Calls;
  CountField Posts;
  // Record 0 is the BBS's template for new users, not a user.
  bool FirstRecordIsTemplate = false;
};

// Every generation, the layout read when no size matches last.
std::span<const RecordLayout> RecordLayouts();

// The generation that a RENEGADE.DAT of this size belongs to.
const RecordLayout& LayoutForConfigSize(int64_t size);

// The layout read when no other matches, which every test of old uses.
const RecordLayout& ClassicLayout();

// A count decoded byte by byte, little-endian, with its width and sign. It
// runs for every record, so the two widths in use have their own paths.
inline int64_t ReadCount(const uint8_t* record, const CountField& field) {
  const uint8_t* at = record + field.Offset;
  if (field.Width == 2 && !field.Signed) return at[0] | (at[1] << 8);
  if (field.Width == 4 && field.Signed) {
    const uint32_t value = at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t{at[3]} << 24);
    return static_cast<int32_t>(value);
  }
  uint64_t value = 0;
  for (size_t k = field.Width; k-- > 0;) value = (value << 8) | at[k];
  const unsigned bits = static_cast<unsigned>(field.Width * 8);
  if (field.Signed && bits < 64 && (value >> (bits - 1)) != 0) {
    return static_cast<int64_t>(value) - (int64_t{1} << bits);
  }
  return static_cast<int64_t>(value);
}

}  // namespace quendril
