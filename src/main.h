// The run from start to end: banner, files, scan, ranking, bulletin, close.
#pragma once

#include "bbsconfig.h"
#include "process.h"
#include "standings.h"

namespace quendril {

// Exactly "2" as the first argument exchanges the two shades of the boxes;
// anything else, or nothing, keeps the usual ones.
Shades ChooseShades(const char* first_argument);

// Closes the user file, then puts the finished bulletin in place of the old.
IoStatus CloseFiles(BbsFiles& files);

}  // namespace quendril
