// The bulletin's replacement as the system sees it, through the test
// platform's record of every call: the new text written and synced before it
// is put in place, and the directory synced after, in that order; a failure
// at any of those steps leaves the old bulletin as it was.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bbsconfig.h"
#include "fixture.h"
#include "harness.h"
#include "semantics.h"
#include "test_platform.h"

namespace quendril {
namespace {

using testing::TheTestPlatform;

constexpr const char* kBoard = "datadir DATA/\nbulletindir MISC/\nuser 0 1 2 3 Alpha\n";

BoardPlace PlaceOf(const std::filesystem::path& root) {
  return {root.string(), root.string(), nullptr};
}

// Opens the board, writes a bulletin and closes, as a run does; the first
// failure's status.
IoStatus ReplaceBulletin(const std::filesystem::path& root, const std::string& text) {
  BbsFiles files;
  const OpenOutcome opened = OpenFiles(PlaceOf(root), files);
  if (opened.Refused()) return {opened.Code, opened.MessageSite, {}};
  if (opened.Status.Failed()) return opened.Status;
  if (const int code = files.Bulletin.Write(text.data(), text.size())) {
    return {code, IoSite::BulletinWritten, {}};
  }
  return CloseFiles(files);
}

// Where each of the calls stands in the record; -1 when it is missing.
std::vector<long> PositionsOf(const std::vector<std::string>& calls,
                              const std::vector<std::string>& wanted) {
  std::vector<long> at;
  for (const auto& call : wanted) {
    const auto found = std::find(calls.begin(), calls.end(), call);
    at.push_back(found == calls.end() ? -1 : found - calls.begin());
  }
  return at;
}

// Whether the rules in force make files with no name at first (Linux's do,
// Windows's not).
bool HasUnnamedFiles(const std::filesystem::path& directory) {
  Place held;
  if (HoldDirectoryPlace(directory.string(), &held) != 0) return false;
  FileHandle file;
  Platform& system = TheTestPlatform().Inner();
  if (system.CreateUnnamedIn(held.Handle(), &file) != 0) return false;
  system.CloseFile(&file);
  return true;
}

// Each case under the system's own rules and under Windows's.
class Replacement : public ::testing::TestWithParam<testing::Semantics> {
 protected:
  void SetUp() override {
    rules_ = std::make_unique<testing::UsingSemantics>(GetParam());
    fixture::LayOut(fixture::Parse(kBoard), dir_.Path());
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().PlanFaults("");
    TheTestPlatform().Forget();
  }
  void TearDown() override {
    TheTestPlatform().PlanFaults("");
    rules_.reset();
  }
  std::filesystem::path Bulletin() const { return dir_.Path() / "MISC/QUENDRIL.ASC"; }

  harness::ScratchDir dir_;
  std::unique_ptr<testing::UsingSemantics> rules_;
};

INSTANTIATE_TEST_SUITE_P(Rules, Replacement, ::testing::ValuesIn(testing::AllSemantics()),
                         testing::NameOfSemantics);

TEST_P(Replacement, WritesSyncsPutsInPlaceThenSyncsTheDirectory) {
  ASSERT_FALSE(ReplaceBulletin(dir_.Path(), "new").Failed());
  EXPECT_EQ(harness::ReadFile(Bulletin()), "new");
  const auto& calls = TheTestPlatform().Calls();
  const auto at =
      PositionsOf(calls, {"write new", "sync new", "replace QUENDRIL.ASC", "sync-dir MISC"});
  for (size_t k = 0; k < at.size(); ++k) {
    ASSERT_GE(at[k], 0) << "step " << k << " never happened";
    if (k > 0) {
      EXPECT_LT(at[k - 1], at[k]) << "step " << k << " came before step " << k - 1;
    }
  }
}

// The calls on the old bulletin once it is open for writing, in order.
std::vector<std::string> WritesInPlace(const std::vector<std::string>& calls) {
  std::vector<std::string> writes;
  for (const std::string& call : calls) {
    for (const char* op : {"truncate", "reserve", "overwrite", "sync"}) {
      if (call == std::string(op) + " QUENDRIL.ASC") writes.push_back(op);
    }
  }
  return writes;
}

// Windows refuses to rename over a file that someone holds open, as the BBS
// does while it shows the bulletin to a caller, until they close it: there
// the move is tried again for a while. A refusal that lasts, and any refusal
// on a system that renames over open files, is the run's failure at once.
TEST_P(Replacement, AMoveRefusedWhileTheOldBulletinIsOpenIsTriedAgainWhereThatIsWhy) {
  const std::string denied = std::to_string(errors::AccessDenied());
  const std::string in_use = std::to_string(errors::InUse());
  std::string lasting;
  for (int n = 1; n <= 40; ++n)
    lasting += (n > 1 ? "," : "") + ("replace:" + std::to_string(n) + ":" + denied);
  struct Case {
    const char* what;
    std::string plan;
    bool replaced_under_windows;
    long pauses_under_windows;
  };
  const Case cases[] = {
      {"refused twice, then let go", "replace:1:" + denied + ",replace:2:" + in_use, true, 2},
      {"refused for good", lasting, false, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().Forget();
    TheTestPlatform().PlanFaults(c.plan);
    const IoStatus status = ReplaceBulletin(dir_.Path(), "new");
    TheTestPlatform().PlanFaults("");
    DiscardPendingFile();
    const auto& calls = TheTestPlatform().Calls();
    const long pauses = std::count(calls.begin(), calls.end(), "pause");
    // Windows's rules, here or on Windows itself.
    const bool windows = System().OpenFilesBlockReplacement();
    const bool replaced = windows && c.replaced_under_windows;
    EXPECT_EQ(status.Failed(), !replaced);
    if (!replaced) {
      EXPECT_EQ(status.Code, errors::AccessDenied());
    }
    EXPECT_EQ(harness::ReadFile(Bulletin()), replaced ? "new" : "old");
    EXPECT_EQ(pauses, windows ? c.pauses_under_windows : 0);
  }
}

TEST_P(Replacement, InPlaceTheTextIsWrittenWholeCutAndSynced) {
  // A directory that takes no new files (as for root too, by a planned
  // refusal; an immutable one refuses with EPERM): the old file is written
  // over. A longer text first gives the file its new length and room, so
  // that the writes cannot stop halfway.
  for (const int refusal : {errors::AccessDenied(), errors::NotPermitted()}) {
    SCOPED_TRACE("a directory that takes no new files, error " + std::to_string(refusal));
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().Forget();
    const std::string denied = std::to_string(refusal);
    TheTestPlatform().PlanFaults("create-unnamed:1:" + denied + ",create:1:" + denied);
    const IoStatus status = ReplaceBulletin(dir_.Path(), "a longer new text");
    TheTestPlatform().PlanFaults("");
    ASSERT_FALSE(status.Failed()) << "the old bulletin was not written over";
    EXPECT_EQ(harness::ReadFile(Bulletin()), "a longer new text");
    EXPECT_EQ(WritesInPlace(TheTestPlatform().Calls()),
              (std::vector<std::string>{"truncate", "reserve", "overwrite", "truncate", "sync"}));
  }
}

#ifndef _WIN32
// A Windows disk holds no FIFO, and its files no owner: these cases run under
// the system's own rules alone.
class NativeReplacement : public Replacement {};
INSTANTIATE_TEST_SUITE_P(Rules, NativeReplacement, ::testing::Values(testing::Semantics::kNative),
                         testing::NameOfSemantics);

TEST_P(NativeReplacement, AFifoSomeoneReadsIsNeitherWrittenIntoNorReplaced) {
  // A FIFO under the bulletin's name, with a reader: whether the directory
  // takes new files or not, the reader gets nothing and the FIFO stays.
  for (const bool closed_folder : {false, true}) {
    SCOPED_TRACE(closed_folder ? "in a folder that takes no new files" : "in an open folder");
    std::filesystem::remove(Bulletin());
    ASSERT_EQ(::mkfifo(Bulletin().c_str(), 0666), 0);
    const int reader = ::open(Bulletin().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string denied = std::to_string(errors::AccessDenied());
    TheTestPlatform().PlanFaults(
        closed_folder ? "create-unnamed:1:" + denied + ",create:1:" + denied : "");
    const IoStatus status = ReplaceBulletin(dir_.Path(), "new");
    TheTestPlatform().PlanFaults("");
    DiscardPendingFile();
    char got[8];
    const ssize_t read = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_TRUE(status.Failed()) << "the run took a FIFO for the bulletin";
    EXPECT_LE(read, 0) << "the FIFO's reader got the bulletin";
    EXPECT_EQ(std::filesystem::status(Bulletin()).type(), std::filesystem::file_type::fifo)
        << "the FIFO was replaced";
    EXPECT_EQ(harness::Listing(dir_.Path() / "MISC"), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}
#endif

TEST_P(Replacement, InPlaceATextThatCannotHaveItsRoomLeavesTheOldOneWhole) {
  const std::string denied = std::to_string(errors::AccessDenied());
  for (const char* fault : {"truncate@QUENDRIL.ASC:1:27", "reserve@QUENDRIL.ASC:1:28"}) {
    SCOPED_TRACE(fault);
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().PlanFaults("create-unnamed:1:" + denied + ",create:1:" + denied + "," +
                                 fault);
    const IoStatus status = ReplaceBulletin(dir_.Path(), "a longer new text");
    TheTestPlatform().PlanFaults("");
    EXPECT_EQ(status.Site, IoSite::BulletinFlushed);
    EXPECT_EQ(harness::ReadFile(Bulletin()), "old");
  }
}

TEST_P(Replacement, AFailureAtAnyStepLeavesTheOldBulletin) {
  struct Case {
    const char* fault;
    IoSite site;
    bool unnamed_only = false;  // a step only where a new file has no name at first
    bool named_only = false;    // a step only where it has its name from the start
  };
  const Case cases[] = {
      {"write@new:1:28", IoSite::BulletinFlushed},
      {"write@new:1:short", IoSite::BulletinFlushed},
      {"sync@new:1:5", IoSite::BulletinSynced},
      {"name@new:1:28", IoSite::BulletinNamed, true},
      {"replace:1:18", IoSite::BulletinPublished},
      {"create-unnamed:1:28", IoSite::BulletinCreated},
      {"mode@new:1:1", IoSite::BulletinModeTaken},
      {"create:1:28", IoSite::BulletinCreated, false, true},
      {"lock@new:1:5", IoSite::BulletinLocked, false, true},
  };
  const bool unnamed = HasUnnamedFiles(dir_.Path());
  for (const auto& c : cases) {
    if ((c.unnamed_only && !unnamed) || (c.named_only && unnamed)) continue;
    SCOPED_TRACE(c.fault);
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().PlanFaults(c.fault);
    const IoStatus status = ReplaceBulletin(dir_.Path(), "new");
    TheTestPlatform().PlanFaults("");
    EXPECT_TRUE(status.Failed());
    EXPECT_EQ(status.Site, c.site);
    // What the run's end does on failure.
    DiscardPendingFile();
    EXPECT_EQ(harness::ReadFile(Bulletin()), "old");
    EXPECT_EQ(harness::Listing(dir_.Path() / "MISC"), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

#ifndef _WIN32
// A run that may not give the new bulletin its old owner still gives it the
// group, through which the BBS's user may read it; one that may give
// neither still replaces it.
TEST_P(NativeReplacement, AnOwnerThatCannotBeGivenStillLeavesTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "skipped: only root may give a file any group";
  constexpr uid_t kOldOwner = 4321;
  constexpr gid_t kOldGroup = 4322;
  struct Case {
    const char* fault;
    gid_t group;
  };
  const Case cases[] = {{"owner@new:1:1", kOldGroup}, {"owner@new:1:1,owner@new:2:1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    harness::WriteFile(Bulletin(), "old");
    ASSERT_EQ(::chown(Bulletin().c_str(), kOldOwner, kOldGroup), 0);
    TheTestPlatform().PlanFaults(c.fault);
    const IoStatus status = ReplaceBulletin(dir_.Path(), "new");
    TheTestPlatform().PlanFaults("");
    ASSERT_FALSE(status.Failed()) << status.Code;
    struct stat st {};
    ASSERT_EQ(::stat(Bulletin().c_str(), &st), 0);
    EXPECT_EQ(harness::ReadFile(Bulletin()), "new");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, c.group);
  }
}

// Windows lets only an administrator make links, and a folder held there
// cannot be renamed at all.
// A board whose misc folder or bulletin an attacker swaps for a link at one
// step of the run: the folder for a link to a decoy folder outside the board,
// the bulletin for a link to USERS.DAT or to a decoy file. Each swap is one
// exchange of two names, as a racing loop of renameat2 makes it.
class SwapBoard {
 public:
  SwapBoard() {
    fixture::LayOut(fixture::Parse(kBoard), Root());
    harness::WriteFile(Root() / "MISC/QUENDRIL.ASC", "old");
    harness::WriteFile(Outside() / "QUENDRIL.ASC", "decoy");
    harness::WriteFile(Outside() / "secret", "decoy");
    std::filesystem::create_symlink(Outside(), Root() / "MISC.LNK");
    std::filesystem::create_symlink(Outside() / "secret", Root() / "SECRET.LNK");
    before_ = Snapshot();
  }
  std::filesystem::path Root() const { return dir_.Path(); }
  // A folder of someone else's, outside the board.
  std::filesystem::path Outside() const { return outside_.Path(); }

  std::function<void()> SwapFolder() const {
    return [this] { Exchange("MISC", "MISC.LNK"); };
  }
  std::function<void()> SwapBulletinFor(const std::string& target) const {
    std::filesystem::create_symlink(target, Root() / "MISC/QUENDRIL.LNK");
    return [this] { Exchange("MISC/QUENDRIL.ASC", "MISC/QUENDRIL.LNK"); };
  }

  // The files no run may change, and the decoy folder, are as they were.
  bool NothingElseChanged() const {
    return Snapshot() == before_ &&
           harness::Listing(Outside()) == (std::vector<std::string>{"QUENDRIL.ASC", "secret"});
  }
  // The real misc folder, wherever the swap left it.
  std::filesystem::path RealMisc() const {
    return Root() / (std::filesystem::is_symlink(Root() / "MISC") ? "MISC.LNK" : "MISC");
  }

 private:
  std::vector<harness::FileState> Snapshot() const {
    std::vector<harness::FileState> files;
    for (const auto& file : {Root() / "RENEGADE.DAT", Root() / "DATA/USERS.DAT",
                             Outside() / "QUENDRIL.ASC", Outside() / "secret"}) {
      files.push_back(harness::StateOf(file));
    }
    return files;
  }
  void Exchange(const std::string& a, const std::string& b) const {
    EXPECT_EQ(::renameat2(AT_FDCWD, (Root() / a).c_str(), AT_FDCWD, (Root() / b).c_str(),
                          RENAME_EXCHANGE),
              0)
        << "exchanging " << a << " and " << b;
  }

  harness::ScratchDir dir_;
  harness::ScratchDir outside_;
  std::vector<harness::FileState> before_;
};

// A swap planned before one call of the run, which is made then as a run does.
IoStatus RunWithSwap(const SwapBoard& board, const char* op, const char* file,
                     std::function<void()> swap, const std::string& faults = "") {
  TheTestPlatform().PlanFaults(faults);
  TheTestPlatform().OnCall(op, file, std::move(swap));
  const IoStatus status = ReplaceBulletin(board.Root(), "new");
  TheTestPlatform().PlanFaults("");
  TheTestPlatform().ForgetActions();
  // What the run's end does on failure.
  DiscardPendingFile();
  return status;
}

TEST(Swapped, AFolderSwappedForALinkAtAnyStepLeadsNowhereElse) {
  struct Case {
    const char* step;
    const char* op;  // the call before which the folder is swapped
    const char* file;
    bool refused;  // else the bulletin in the real folder is replaced
  };
  const Case cases[] = {
      {"after the check, before the folder is held", "hold", "MISC", true},
      {"after the folder is held, before where it lies is checked", "held-path", "MISC", false},
      {"before the old bulletin is opened", "open-write", "QUENDRIL.ASC", false},
      {"before the attributes are copied", "attributes", "QUENDRIL.ASC", false},
      {"before the rename", "replace", "QUENDRIL.ASC", false},
      {"before the folder is synced", "sync-dir", "MISC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    SwapBoard board;
    const IoStatus status = RunWithSwap(board, c.op, c.file, board.SwapFolder());
    EXPECT_EQ(status.Failed(), c.refused) << "code " << status.Code;
    EXPECT_TRUE(board.NothingElseChanged());
    EXPECT_EQ(harness::ReadFile(board.RealMisc() / "QUENDRIL.ASC"), c.refused ? "old" : "new");
    EXPECT_EQ(harness::Listing(board.RealMisc()), std::vector<std::string>{"QUENDRIL.ASC"});
  }
}

TEST(Swapped, ABulletinSwappedForALinkAtAnyStepReplacesOnlyItsName) {
  struct Case {
    const char* step;
    const char* op;  // the call before which the bulletin is swapped
    const char* file;
    bool in_place;  // the folder takes no new files
    bool refused;   // else the name QUENDRIL.ASC holds the new text
  };
  const Case cases[] = {
      {"before the old bulletin is opened", "open-write", "QUENDRIL.ASC", false, true},
      {"before the attributes are copied", "attributes", "QUENDRIL.ASC", false, false},
      {"before the rename", "replace", "QUENDRIL.ASC", false, false},
      {"in place, before the old bulletin is opened", "open-write", "QUENDRIL.ASC", true, true},
  };
  const std::string denied = std::to_string(errors::AccessDenied());
  // USERS.DAT, and a file outside through a link in the board.
  for (const char* target : {"../DATA/USERS.DAT", "../SECRET.LNK"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.step) + ", for a link to " + target);
      SwapBoard board;
      const IoStatus status =
          RunWithSwap(board, c.op, c.file, board.SwapBulletinFor(target),
                      c.in_place ? "create-unnamed:1:" + denied + ",create:1:" + denied : "");
      EXPECT_EQ(status.Failed(), c.refused) << "code " << status.Code;
      EXPECT_TRUE(board.NothingElseChanged());
      const auto bulletin = board.Root() / "MISC/QUENDRIL.ASC";
      if (!c.refused) {
        EXPECT_FALSE(std::filesystem::is_symlink(bulletin));
        EXPECT_EQ(harness::ReadFile(bulletin), "new");
      }
      EXPECT_EQ(harness::Listing(board.Root() / "MISC"),
                (std::vector<std::string>{"QUENDRIL.ASC", "QUENDRIL.LNK"}));
    }
  }
}

#endif

}  // namespace
}  // namespace quendril
