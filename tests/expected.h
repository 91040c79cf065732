// What the program must write for a BBS laid out by the fixture writer,
// derived from the users the test wrote.
#pragma once

#include <string>
#include <vector>

#include "bulletin.h"
#include "fixture.h"
#include "reference_ranking.h"

namespace expected {

inline std::vector<quendril::StandingEntry> KeptUsers(const std::vector<fixture::User>& users) {
  std::vector<quendril::StandingEntry> kept;
  for (const auto& user : users) {
    if (user.Status & 3) continue;
    quendril::StandingEntry entry{
        user.Posts, user.Calls, user.Uploads, user.Posts + user.Calls + user.Uploads, {}};
    entry.Name.Assign(user.Name);
    kept.push_back(entry);
  }
  return kept;
}

inline std::string Bulletin(const std::vector<fixture::User>& users,
                            const quendril::Shades& shades = {"00", "09"}) {
  quendril::TopTen top;
  for (const auto& entry : reference::TopTen(KeptUsers(users))) {
    top.Slots[static_cast<size_t>(top.TopCount++)] = entry;
  }
  return quendril::FormatBulletin(top, shades);
}

}  // namespace expected
