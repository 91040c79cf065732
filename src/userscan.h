// The scan of USERS.DAT: every record in file order, the progress bar moved on
// after each, and every user not excluded becoming the next standing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats.h"
#include "iostatus.h"
#include "recordfile.h"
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
// the sort of the whole table would choose them: every row one user's record
// as one read saw it, ranked among the totals of that same pass, whatever
// the BBS does to the file meanwhile.
//
// The scan keeps no more of a user than its key, so the winners' records are
// read again (each until two reads agree). They are of the version the scan
// read only if no write reached the file in between: its size and the times
// of its last change, taken before the scan's first read, are compared once
// the winners are read, and each winner must still be kept with the total
// it was placed by. The times are the system's own record of writes, which
// costs two calls a run and nothing a user; the totals guard against a file
// system whose clock is too coarse to tell two writes apart. On any
// difference the file is scanned again; after a few scans that a write met,
// one more scan keeps the names and counts of the users who may be shown,
// so that nothing is read twice and the rows are as that pass read them.
IoStatus RankUsers(RecordFile& users, const RecordLayout& layout, KeptUsers& kept, TopTen& top);

}  // namespace quendril
