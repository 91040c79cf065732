// The scan of USERS.DAT: every record in file order, the progress bar moved on
// after each, and every user not excluded becoming the next standing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats.h"
#include "recordfile.h"
#include "runend.h"
#include "screen.h"
#include "standings.h"

namespace quendril {

// The standing of one user record, or nothing when either exclusion bit of
// its status byte is set.
std::optional<StandingEntry> StandingOf(const uint8_t* record, const RecordLayout& layout);

struct ScanResult {
  int32_t RecordsRead = 0;
};

// Reads the open user file to its end into the table, drawing the
// "Scanning Users" line and its bar.
// A template record at the start is read and drawn, but never ranked.
IoStatus ScanUsers(Screen& screen, RecordFile& users, const RecordLayout& layout, KeptUsers& kept,
                   ScanResult& result);

// The ten for the bulletin, from the kept users of the scan of this file, as
// the sort of the whole table would choose them. The scan keeps no more of a
// user than its key, so the winners' records are read from the file again;
// if one has changed since, the ranking is done again with it as it now is,
// so that every row's counts are those its place was decided by.
IoStatus RankUsers(RecordFile& users, const RecordLayout& layout, KeptUsers& kept, TopTen& top);

}  // namespace quendril
