// The Windows port's own contracts, where Windows differs from POSIX, run by
// the unit tests cross-built for Windows under Wine: the lock that tells a
// live run's file from a dead one's, the create that never touches a file
// that has the name, and names the system cannot spell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbsconfig.h"
#include "fixture.h"
#include "harness.h"
#include "place.h"
#include "platform.h"

namespace quendril {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBoard = "datadir DATA/\nbulletindir MISC/\nuser 0 1 2 3 Alpha\n";

// A run's work on the board: its files opened, the bulletin written and
// put in place.
IoStatus ReplaceBulletin(const fs::path& root, const std::string& text) {
  BbsFiles files;
  const OpenOutcome opened = OpenFiles({root.string(), root.string(), nullptr}, files);
  if (opened.Refused()) return {opened.Code, opened.MessageSite, {}};
  if (opened.Status.Failed()) return opened.Status;
  if (const int code = files.Bulletin.Write(text.data(), text.size())) {
    return {code, IoSite::BulletinWritten, {}};
  }
  return CloseFiles(files);
}

// A run that is still writing holds its file open and locked, as the run
// does from the moment it made the file; the clean-up of dead runs' files
// must take it for a live one's, whatever other lock it may hold.
TEST(WindowsPort, ALiveRunsFileIsNeverTakenForADeadOnes) {
  harness::ScratchDir dir;
  fixture::LayOut(fixture::Parse(kBoard), dir.Path());
  const fs::path misc = dir.Path() / "MISC";
  const fs::path dead = misc / "QUENDRIL.ASC.fedcba9876543210.tmp";
  const std::string live_name = "QUENDRIL.ASC.0123456789abcdef.tmp";
  harness::WriteFile(dead, "dead");
  Place held;
  ASSERT_EQ(HoldDirectoryPlace(misc.string(), &held), 0);
  Platform& system = NativeSystem();
  FileHandle live;
  ASSERT_EQ(system.CreateExclusiveAt(held.Handle(), live_name, &live), 0);
  bool taken = false;
  ASSERT_EQ(system.TryLock(live, &taken), 0);
  ASSERT_TRUE(taken);
  size_t put = 0;
  ASSERT_EQ(system.WriteSome(live, "part", 4, &put), 0);

  const IoStatus status = ReplaceBulletin(dir.Path(), "new");
  // A file removed while open goes when its last handle closes.
  system.CloseFile(&live);
  ASSERT_FALSE(status.Failed()) << status.Code;
  EXPECT_EQ(harness::ReadFile(misc / "QUENDRIL.ASC"), "new");
  EXPECT_TRUE(fs::exists(misc / live_name)) << "a live run's file was taken for a dead run's";
  EXPECT_FALSE(fs::exists(dead)) << "a dead run's file was left";
}

// The new bulletin's name is random, so another file has it only by a
// planted guess or a race: that file is left as it is, and the run is told
// the name is taken, so that it draws another.
TEST(WindowsPort, AnExclusiveCreateLeavesWhatHasTheNameAsItIs) {
  harness::ScratchDir dir;
  harness::WriteFile(dir.Path() / "FILE.TMP", "someone else's bytes");
  fs::create_directory(dir.Path() / "FOLDER.TMP");
  harness::WriteFile(dir.Path() / "FOLDER.TMP" / "INSIDE.TXT", "kept");
  Place held;
  ASSERT_EQ(HoldDirectoryPlace(dir.Path().string(), &held), 0);
  Platform& system = NativeSystem();
  FileHandle file;
  EXPECT_EQ(system.CreateExclusiveAt(held.Handle(), "FILE.TMP", &file), errors::Exists());
  EXPECT_EQ(harness::ReadFile(dir.Path() / "FILE.TMP"), "someone else's bytes");
  EXPECT_NE(system.CreateExclusiveAt(held.Handle(), "FOLDER.TMP", &file), 0);
  EXPECT_EQ(harness::ReadFile(dir.Path() / "FOLDER.TMP" / "INSIDE.TXT"), "kept");
  ASSERT_EQ(system.CreateExclusiveAt(held.Handle(), "FREE.TMP", &file), 0);
  EXPECT_EQ(system.CloseFile(&file), 0);
}

// A stored name with a byte Windows allows in no name (a control byte, a
// wildcard, a pipe) names nothing here: it is missing, as on a system that
// would take the name, never an error that ends the run another way.
TEST(WindowsPort, ANameTheSystemCannotSpellIsMissing) {
  harness::ScratchDir dir;
  const std::string base = dir.Path().string() + "\\";
  Place held;
  ASSERT_EQ(HoldDirectoryPlace(dir.Path().string(), &held), 0);
  Platform& system = NativeSystem();
  for (const std::string name : {"A|B",
                                 "BULL\x01"
                                 "ETIN",
                                 "A<B", "A*B", "A?B", "A\"B"}) {
    SCOPED_TRACE(name);
    FileInfo info;
    info.Exists = true;
    EXPECT_EQ(system.InfoOf(base + name, true, &info), 0);
    EXPECT_FALSE(info.Exists);
    info.Exists = true;
    EXPECT_EQ(system.InfoAt(held.Handle(), name, &info), 0);
    EXPECT_FALSE(info.Exists);
    FileHandle directory;
    EXPECT_EQ(system.HoldDirectory(base + name, &directory), errors::PathNotFound());
    EXPECT_EQ(system.HoldDirectory(base + name + "\\SUB", &directory), errors::PathNotFound());
  }
}

}  // namespace
}  // namespace quendril
