// The bulletin's replacement as the system sees it, through the test
// platform's record of every call: the new text written and synced before it
// is put in place, and the directory synced after, in that order; a failure
// at any of those steps leaves the old bulletin as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbsconfig.h"
#include "fixture.h"
#include "harness.h"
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

// Whether this system makes files with no name at first (Linux does).
bool HasUnnamedFiles(const std::filesystem::path& directory) {
  Place held;
  if (HoldDirectoryPlace(directory.string(), &held) != 0) return false;
  FileHandle file;
  if (NativeSystem().CreateUnnamedIn(held.Handle(), &file) != 0) return false;
  NativeSystem().CloseFile(&file);
  return true;
}

class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::LayOut(fixture::Parse(kBoard), dir_.Path());
    harness::WriteFile(Bulletin(), "old");
    TheTestPlatform().PlanFaults("");
    TheTestPlatform().Forget();
  }
  void TearDown() override { TheTestPlatform().PlanFaults(""); }
  std::filesystem::path Bulletin() const { return dir_.Path() / "MISC/QUENDRIL.ASC"; }

  harness::ScratchDir dir_;
};

TEST_F(Replacement, WritesSyncsPutsInPlaceThenSyncsTheDirectory) {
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

TEST_F(Replacement, InPlaceTheTextIsWrittenWholeCutAndSynced) {
  // A directory that takes no new files (as for root too, by a planned
  // refusal): the old file is written over. A longer text first gives the
  // file its new length and room, so that the writes cannot stop halfway.
  const std::string denied = std::to_string(errors::AccessDenied());
  TheTestPlatform().PlanFaults("create-unnamed:1:" + denied + ",create:1:" + denied);
  const IoStatus status = ReplaceBulletin(dir_.Path(), "a longer new text");
  ASSERT_FALSE(status.Failed());
  EXPECT_EQ(harness::ReadFile(Bulletin()), "a longer new text");
  EXPECT_EQ(WritesInPlace(TheTestPlatform().Calls()),
            (std::vector<std::string>{"truncate", "reserve", "overwrite", "truncate", "sync"}));
}

TEST_F(Replacement, InPlaceATextThatCannotHaveItsRoomLeavesTheOldOneWhole) {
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

TEST_F(Replacement, AFailureAtAnyStepLeavesTheOldBulletin) {
  struct Case {
    const char* fault;
    IoSite site;
    bool unnamed_only = false;  // a step only where a new file has no name at first
  };
  const Case cases[] = {
      {"write@new:1:28", IoSite::BulletinFlushed}, {"write@new:1:short", IoSite::BulletinFlushed},
      {"sync@new:1:5", IoSite::BulletinSynced},    {"name@new:1:28", IoSite::BulletinNamed, true},
      {"replace:1:18", IoSite::BulletinPublished}, {"create-unnamed:1:28", IoSite::BulletinCreated},
      {"mode@new:1:1", IoSite::BulletinModeTaken},
  };
  for (const auto& c : cases) {
    if (c.unnamed_only && !HasUnnamedFiles(dir_.Path())) continue;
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

}  // namespace
}  // namespace quendril
