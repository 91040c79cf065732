// The run where the system keeps no owners (Windows): the checks that ask who
// owns a file decide without the answer, through the test platform planned
// so, whose every file belongs to a user that is neither this one nor root.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsconfig.h"
#include "bulletinfile.h"
#include "files.h"
#include "harness.h"
#include "semantics.h"
#include "test_platform.h"

namespace quendril {
namespace {

namespace fs = std::filesystem;
using testing::TheTestPlatform;

constexpr const char* kDeadRunsFile = "QUENDRIL.ASC.00112233445566ff.tmp";

// Makes a bulletin in the folder, as a run does, and puts it in place; what
// it would log, in *notes.
void WriteBulletin(const fs::path& dir, std::vector<std::string>* notes = nullptr) {
  BulletinFile bulletin;
  ASSERT_EQ(bulletin.Create((dir / "QUENDRIL.ASC").string(), {}).Code, 0);
  if (notes != nullptr) *notes = bulletin.Notes();
  ASSERT_EQ(bulletin.Write("new", 3), 0);
  ASSERT_EQ(bulletin.Flush(), 0);
  ASSERT_EQ(bulletin.Sync(), 0);
  ASSERT_EQ(bulletin.Name(), 0);
  ASSERT_EQ(bulletin.Publish(), 0);
  ASSERT_EQ(bulletin.Close(), 0);
}

bool Called(const std::string& op) {
  const auto& calls = TheTestPlatform().Calls();
  return std::find(calls.begin(), calls.end(), op) != calls.end();
}

// Planned on the system's own rules, and as Windows's rules have it.
class OwnersUnknown : public ::testing::TestWithParam<testing::Semantics> {};

INSTANTIATE_TEST_SUITE_P(Rules, OwnersUnknown, ::testing::ValuesIn(testing::AllSemantics()),
                         testing::NameOfSemantics);

TEST_P(OwnersUnknown, EveryCheckOfAnOwnerDecidesWithoutOne) {
  testing::UsingSemantics rules(GetParam());
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> lay_out;
    std::function<void(const fs::path& dir)> check;
  };
  const Case cases[] = {
      {"a dead run's unfinished bulletin is removed",
       [](const fs::path& dir) {
         harness::WriteFile(dir / "QUENDRIL.ASC", "old");
         harness::WriteFile(dir / kDeadRunsFile, "half");
       },
       [](const fs::path& dir) {
         std::vector<std::string> notes;
         WriteBulletin(dir, &notes);
         EXPECT_FALSE(fs::exists(dir / kDeadRunsFile));
         // Named in the log as the system writes its paths.
         EXPECT_EQ(notes,
                   std::vector<std::string>{"removed " + ShownPath((dir / kDeadRunsFile).string()) +
                                            ", left by a run that did not finish"});
       }},
      {"a link to the bulletin counts as the sysop's own and is followed",
       [](const fs::path& dir) {
         harness::WriteFile(dir / "REAL.ASC", "old");
         fs::create_symlink("REAL.ASC", dir / "QUENDRIL.ASC");
       },
       [](const fs::path& dir) {
         WriteBulletin(dir);
         EXPECT_TRUE(fs::is_symlink(dir / "QUENDRIL.ASC"));
         EXPECT_EQ(harness::ReadFile(dir / "REAL.ASC"), "new");
       }},
      {"a link that leads nowhere is replaced itself",
       [](const fs::path& dir) { fs::create_symlink("GONE.ASC", dir / "QUENDRIL.ASC"); },
       [](const fs::path& dir) {
         WriteBulletin(dir);
         EXPECT_FALSE(fs::is_symlink(dir / "QUENDRIL.ASC"));
         EXPECT_EQ(harness::ReadFile(dir / "QUENDRIL.ASC"), "new");
       }},
      {"the run acts as the user who started it", [](const fs::path&) {},
       [](const fs::path& dir) {
         // A call to act as anyone fails rather than changing this process.
         TheTestPlatform().PlanFaults("act-as:1:1");
         TheTestPlatform().PlanOwnersUnknown();
         EXPECT_EQ(ActAsBoardOwner({dir.string(), dir.string(), nullptr}).Code, 0);
         EXPECT_FALSE(Called("act-as"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchDir dir;
    c.lay_out(dir.Path());
    TheTestPlatform().PlanFaults("");
    TheTestPlatform().PlanOwnersUnknown();
    TheTestPlatform().Forget();
    c.check(dir.Path());
    TheTestPlatform().PlanFaults("");
  }
}

}  // namespace
}  // namespace quendril
