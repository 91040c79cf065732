// What the program must write for a BBS laid out by the fixture writer,
// derived from the users the test wrote by the reference ranking and the
// reference bulletin, never by the program's own code.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "reference_bulletin.h"
#include "reference_ranking.h"

namespace expected {

// What a count becomes in a field of its width: unsigned 16 bits keep the low
// two bytes, signed 32 bits the low four read with their sign.
inline int32_t Stored(int64_t value, const quendril::CountField& field) {
  if (field.Width == 2) return static_cast<int32_t>(value & 0xFFFF);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The generations before 1.20 keep their counts in 16 bits, the later ones in
// signed 32 bits (renegade-formats.md).
inline int32_t StoredIn(const quendril::RecordLayout& layout, int64_t value) {
  const bool narrow = layout.Name == "classic" || layout.Name == "y2ka";
  if (narrow) return static_cast<int32_t>(value & 0xFFFF);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The users who compete for the bulletin; a generation's template record is
// not among the fixture's users.
inline std::vector<quendril::StandingEntry> KeptUsers(
    const std::vector<fixture::User>& users,
    const quendril::RecordLayout& layout = quendril::ClassicLayout()) {
  std::vector<quendril::StandingEntry> kept;
  for (const auto& user : users) {
    if (user.Status & 3) continue;
    const int32_t posts = StoredIn(layout, user.Posts);
    const int32_t calls = StoredIn(layout, user.Calls);
    const int32_t uploads = StoredIn(layout, user.Uploads);
    quendril::StandingEntry entry{posts, calls, uploads, int64_t{posts} + calls + uploads, {}};
    entry.Name.Assign(user.Name);
    kept.push_back(entry);
  }
  return kept;
}

inline std::string Bulletin(const std::vector<fixture::User>& users,
                            const quendril::Shades& shades = {"00", "09"},
                            const quendril::RecordLayout& layout = quendril::ClassicLayout()) {
  std::vector<reference::Row> rows;
  for (const auto& entry : reference::TopTen(KeptUsers(users, layout))) {
    rows.push_back(
        {std::string(entry.Name.View()), entry.Calls, entry.Posts, entry.Uploads, entry.Total});
  }
  return reference::Bulletin(rows, shades.ShadeA, shades.ShadeB);
}

inline std::string Bulletin(const fixture::Bbs& bbs) {
  return Bulletin(bbs.Users, {"00", "09"}, *bbs.Layout);
}

}  // namespace expected
