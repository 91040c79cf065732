// The bulletin QUENDRIL.ASC: 21 lines of CP437 with the BBS's "%CL" and "|NN"
// codes, a framed table of the ten best users.
#pragma once

#include <string>

#include "bulletinfile.h"
#include "iostatus.h"
#include "standings.h"

namespace quendril {

// Exactly "2" as the first argument exchanges the two shades of the boxes;
// anything else, or nothing, keeps the usual ones.
Shades ChooseShades(const char* first_argument);

// The whole bulletin text, CR LF after every line.
std::string FormatBulletin(const TopTen& top, const Shades& shades);

IoStatus WriteBulletin(BulletinFile& bulletin, const TopTen& top, const Shades& shades);

}  // namespace quendril
