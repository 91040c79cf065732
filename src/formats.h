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

// A count decoded byte by byte, little-endian, with its width and sign.
int64_t ReadCount(const uint8_t* record, const CountField& field);

}  // namespace quendril
