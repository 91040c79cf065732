// Arbitrary bytes as a configuration record followed by a user file, through
// the real decoding, scan, ranking and bulletin writer. Whatever the bytes,
// nothing may crash, and what the BBS is shown must stay well formed.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsconfig.h"
#include "boardpath.h"
#include "bulletin.h"
#include "console.h"
#include "display.h"
#include "ranking.h"
#include "reference_ranking.h"
#include "table_selection.h"
#include "userscan.h"

using namespace quendril;

namespace {

// Aborts on the first broken promise, so that the fuzzer keeps the input that broke it. One input
// is cut into a layout choice, a configuration record and a user file, and the file goes through
// the scan and the ranking. The result is then held against standings decoded straight from the
// same bytes and ranked twice more, by the full sort and by the reference sort. The finished top
// ten is written as a bulletin and its text checked byte by byte.
void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

void CheckPath(const std::string& path) {
  Require(path.size() <= 79, "a path longer than 79 characters");
  // A std::string can carry a NUL, but a system call would stop at it and open a shorter path than
  // the one checked.
  Require(path.find('\0') == std::string::npos, "a NUL inside a path");
}

void CheckBulletin(const std::string& text, const TopTen& top) {
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  Require(lines == 21, "a bulletin of other than 21 lines");
  Require(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, "text after the end");
  bool fits = true;
  // The fixed length is asked only of numbers within these limits: 99999 calls must keep it, while
  // 100000 may widen a line and lifts the demand.
  for (const auto& slot : top.Slots) {
    fits = fits && slot.Calls < 100000 && slot.Posts < 100000 && slot.Uploads < 100000 &&
           slot.Total < 1000000 && slot.Calls >= 0 && slot.Posts >= 0 && slot.Uploads >= 0;
  }
  Require(!fits || text.size() == 2045, "a bulletin of numbers that fit, not 2045 bytes");
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 || c == '\r' || c == '\n', "a control byte in the bulletin");
  }
  Require(text.find('\x7F') == std::string::npos, "a DEL byte in the bulletin");
  // The BBS acts on these codes when it shows the bulletin; only the
  // bulletin's own may be there, never one that a user's name makes.
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t colours = 0;
  // Written as k + 2 < size, not k < size - 2, because the unsigned subtraction would wrap round
  // on a text shorter than two bytes.
  for (size_t k = 0; k + 2 < text.size(); ++k) {
    if (text[k] == '|' && is_digit(text[k + 1]) && is_digit(text[k + 2])) ++colours;
    // A "%" before anything but one of the BBS's codes ("100%", "%ZZ") is
    // shown as it stands, and stays.
    Require(!(k > 0 && text[k] == '%' && BeginsDisplayCode(text, k)), "a % code in a name");
    Require(!(text[k] == '^' && is_digit(text[k + 1])), "a ^ code in a name");
  }
  // A bulletin without users holds the codes of the layout alone, so one code more in the real
  // text must come from a name.
  const std::string empty = FormatBulletin(TopTen{}, {"00", "09"});
  size_t own = 0;
  for (size_t k = 0; k + 2 < empty.size(); ++k) {
    if (empty[k] == '|' && is_digit(empty[k + 1]) && is_digit(empty[k + 2])) ++own;
  }
  Require(colours == own, "a colour code in a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the generation; the configuration record and the
  // user file follow.
  if (size == 0) return 0;
  const auto layouts = RecordLayouts();
  // The remainder keeps the index in range: with 3 layouts, a first byte of 7 picks number 1.
  const RecordLayout& layout = layouts[data[0] % layouts.size()];
  ++data;
  --size;
  SystemConfig config;
  config.Layout = &layout;
  // Zeros fill what a short input leaves open, so the record always has its full size; the user
  // file is then empty.
  config.Bytes.assign(layout.ConfigSize, 0);
  const size_t config_bytes = size < layout.ConfigSize ? size : layout.ConfigSize;
  std::memcpy(config.Bytes.data(), data, config_bytes);
  CheckPath(BbsPath(DataDir(config), "USERS.DAT"));
  CheckPath(BbsPath(BulletinDir(config), "QUENDRIL.ASC"));

  // The user file lives in memory but is read through the real file layer.
  const int fd = ::memfd_create("USERS.DAT", MFD_CLOEXEC);
  Require(fd >= 0, "memfd_create");
  const size_t users_bytes = size - config_bytes;
  Require(::write(fd, data + config_bytes, users_bytes) == static_cast<ssize_t>(users_bytes),
          "writing the user file");
  RecordFile users;
  // Opening through /proc gives a descriptor with its own offset, at 0; fd itself stands at the
  // end after the write.
  Require(users.Open("/proc/self/fd/" + std::to_string(fd)) == 0, "opening the user file");

  Screen screen;
  screen.Clear();
  screen.MoveTo(1, 4);
  KeptUsers kept;
  ScanResult scan;
  const IoStatus status = ScanUsers(screen, users, layout, kept, scan);
  TopTen top;
  const IoStatus ranked = status.Failed() ? IoStatus{} : RankUsers(users, layout, kept, top);
  // Both descriptors must be closed, since the fuzzer calls this function again and again in one
  // process.
  users.Close();
  ::close(fd);
  // The division drops a partial last record: at 1000 bytes a record, 2500 bytes hold 2 whole
  // ones.
  const auto whole = static_cast<int32_t>(users_bytes / layout.UserSize);
  Require(scan.RecordsRead == whole, "records read other than the whole ones");
  // Every standing, decoded from the bytes straight, for the plain sort.
  reference::StandingsTable table;
  // A template record is no user and is skipped here, though it still counts among the records
  // read.
  for (int32_t k = layout.FirstRecordIsTemplate ? 1 : 0; k < whole; ++k) {
    if (auto entry =
            StandingOf(data + config_bytes + static_cast<size_t>(k) * layout.UserSize, layout)) {
      table.push_back(*entry);
    }
  }
  // This holds for a scan cut short too: the whole records before the partial one must have been
  // kept.
  Require(kept.Size() == table.size(), "kept other users than the records hold");
  if (users_bytes % layout.UserSize != 0) {
    Require(status.Code == kShortRead && status.Site == IoSite::UserRecordRead,
            "a partial record not ending the scan with code 100");
    return 0;
  }
  Require(!status.Failed(), "a scan of whole records failing");
  Require(whole == 0 || screen.At(18 + 59, 4).Glyph == 0xDB, "a bar not full after the scan");

  // Kept in file order for the reference sort. Names are compared slot by slot below, so users
  // with equal totals must also come out in the same order.
  const reference::StandingsTable stored = table;
  const auto count = static_cast<int32_t>(table.size());
  reference::StandingsTable sorted = table;
  // An empty table passes -1 as the last index.
  SortStandings(sorted, 0, count - 1, 0);
  for (size_t k = 1; k < sorted.size(); ++k) {
    Require(sorted[k - 1].Total <= sorted[k].Total, "a table out of order");
  }
  Require(!ranked.Failed(), "the ranking failing");
  const TopTen full_top = SelectTopTen(sorted);
  // The counts are compared first, so that the loop reads only slots that both selections filled.
  Require(top.TopCount == full_top.TopCount, "the run selecting another number");
  for (int k = 0; k < top.TopCount; ++k) {
    Require(top.Slots[static_cast<size_t>(k)].Name.View() ==
                full_top.Slots[static_cast<size_t>(k)].Name.View(),
            "the run selecting others than the full sort");
  }
  for (int k = 0; k < top.TopCount; ++k) {
    Require(top.Slots[static_cast<size_t>(k)].Total > 0, "a total of 0 or less selected");
    Require(k == 0 || top.Slots[static_cast<size_t>(k - 1)].Total >=
                          top.Slots[static_cast<size_t>(k)].Total,
            "a top ten out of order");
  }
  const auto reference_top = reference::TopTen(stored);
  Require(static_cast<int>(reference_top.size()) == top.TopCount, "a top ten of another size");
  for (size_t k = 0; k < reference_top.size(); ++k) {
    Require(reference_top[k].Name.View() == top.Slots[k].Name.View() &&
                reference_top[k].Total == top.Slots[k].Total,
            "a top ten other than the plain recursive sort's");
  }
  CheckBulletin(FormatBulletin(top, {"00", "09"}), top);
  // Swapping the colours must change neither the length nor the number of codes.
  CheckBulletin(FormatBulletin(top, {"09", "00"}), top);
  return 0;
}
