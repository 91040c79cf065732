// Memory that runs out at each allocation the scan and the ranking make, one
// at a time: the step fails with NoMemory() or lets std::bad_alloc go up to
// the run's end, which ends with the same code; never an abort, a leak or
// a bulletin made of what was half kept. Its own program, as it replaces
// the global allocation functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "expected.h"
#include "fixture.h"
#include "harness.h"
#include "reference_ranking.h"
#include "test_platform.h"
#include "userscan.h"

namespace {

// The allocations left before the one that fails; 0 when none is to fail.
long allocations_left = 0;
bool failed = false;

void* Allocate(size_t size) {
  if (allocations_left > 0 && --allocations_left == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* room = std::malloc(size == 0 ? 1 : size)) return room;
  throw std::bad_alloc();
}

void* AllocateOrNull(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* room) noexcept { std::free(room); }
void operator delete[](void* room) noexcept { std::free(room); }
void operator delete(void* room, size_t) noexcept { std::free(room); }
void operator delete[](void* room, size_t) noexcept { std::free(room); }
void operator delete(void* room, const std::nothrow_t&) noexcept { std::free(room); }
void operator delete[](void* room, const std::nothrow_t&) noexcept { std::free(room); }

namespace quendril {
namespace {

using testing::TheTestPlatform;

// What another program does to the file counts no allocation of the run's.
class NotCounted {
 public:
  NotCounted() : left_(allocations_left) { allocations_left = 0; }
  ~NotCounted() { allocations_left = left_; }

 private:
  long left_;
};

struct Outcome {
  bool Failed = false;  // the planned allocation failed
  bool Thrown = false;  // and std::bad_alloc went up out of the step
  IoStatus Status;
  std::string Rows;
};

std::string Rows(const TopTen& top) {
  std::string text;
  for (int k = 0; k < top.TopCount; ++k) {
    const auto& row = top.Slots[static_cast<size_t>(k)];
    text += std::string(row.Name.View()) + " " + std::to_string(row.Total) + "\n";
  }
  return text;
}

std::string RowsOf(const std::vector<fixture::User>& users) {
  TopTen top;
  for (const auto& entry : reference::TopTen(expected::KeptUsers(users)))
    top.Slots[static_cast<size_t>(top.TopCount++)] = entry;
  return Rows(top);
}

// Scans and ranks the users with the nth allocation from the scan's start
// failing (none for 0); a board that changes writes the same bytes over
// the file before every look at its state, so that no scan counts and the
// last one keeps what it shows.
Outcome RunFailing(const std::vector<fixture::User>& users, bool changing, long n) {
  harness::ScratchDir dir;
  const auto path = dir.Path() / "USERS.DAT";
  fixture::Bbs bbs;
  bbs.Users = users;
  const std::string bytes = fixture::UsersBytes(bbs);
  harness::WriteFile(path, bytes);
  std::filesystem::last_write_time(path,
                                   std::filesystem::last_write_time(path) - std::chrono::hours(1));
  TheTestPlatform().PlanFaults("");
  if (changing) {
    for (long call = 1; call <= 10; ++call) {
      TheTestPlatform().BeforeCall("info", "USERS.DAT", call, [&] {
        NotCounted not_counted;
        harness::WriteFile(path, bytes);
      });
    }
  }
  TheTestPlatform().Forget();
  Outcome outcome;
  {
    Screen screen;
    screen.Clear();
    screen.MoveTo(1, 4);
    RecordFile file;
    EXPECT_EQ(file.Open(path.string()), 0);
    KeptUsers kept;
    ScanResult scanned;
    TopTen top;
    failed = false;
    allocations_left = n;
    try {
      outcome.Status = ScanUsers(screen, file, ClassicLayout(), kept, scanned);
      if (!outcome.Status.Failed()) outcome.Status = RankUsers(file, ClassicLayout(), kept, top);
    } catch (const std::bad_alloc&) {
      outcome.Thrown = true;
    }
    allocations_left = 0;
    outcome.Failed = failed;
    if (!outcome.Status.Failed()) outcome.Rows = Rows(top);
  }
  TheTestPlatform().PlanFaults("");
  TheTestPlatform().Forget();
  return outcome;
}

TEST(Allocation, EveryAllocationThatFailsEndsTheStepForWantOfMemory) {
  std::vector<fixture::User> users;
  for (int k = 0; k < 200; ++k) users.push_back({"U" + std::to_string(k), 0, 0, k % 4, k % 3});
  const std::string expected = RowsOf(users);
  for (const bool changing : {false, true}) {
    SCOPED_TRACE(changing ? "a board that changes" : "a quiet board");
    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      ASSERT_LT(n, 100000);
      const Outcome outcome = RunFailing(users, changing, n);
      if (!outcome.Failed) {
        // Past the last allocation: the run as it always is.
        EXPECT_FALSE(outcome.Status.Failed());
        EXPECT_EQ(outcome.Rows, expected);
        break;
      }
      if (outcome.Thrown) continue;
      // A failure the step caught is its failure; one it let pass must have
      // cost nothing of the ranking.
      if (outcome.Status.Failed()) {
        EXPECT_EQ(outcome.Status.Code, errors::NoMemory());
      } else {
        EXPECT_EQ(outcome.Rows, expected);
      }
    }
  }
}

}  // namespace
}  // namespace quendril
