// The contracts every port of the platform keeps, run on each system's own
// (Linux, and Windows under Wine).
#include "platform.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace quendril {
namespace {

TEST(Platform, AReadAtAnOffsetLeavesThePositionOfTheReadsInTurn) {
  harness::ScratchDir dir;
  const std::string path = (dir.Path() / "USERS.DAT").string();
  harness::WriteFile(path, "0123456789abcdef");
  Platform& system = NativeSystem();
  FileHandle file;
  ASSERT_EQ(system.OpenForReading(path, &file), 0);
  // Each step: a read in turn (offset -1) or at an offset, and what it gets.
  struct Step {
    int64_t offset;
    size_t size;
    const char* bytes;
  };
  for (const Step& step :
       {Step{-1, 4, "0123"}, Step{10, 3, "abc"}, Step{-1, 4, "4567"}, Step{100, 4, ""},
        Step{-1, 4, "89ab"}, Step{0, 2, "01"}, Step{-1, 8, "cdef"}}) {
    SCOPED_TRACE(step.offset);
    char data[16] = {};
    size_t got = 0;
    const int code = step.offset < 0 ? system.ReadSome(file, data, step.size, &got)
                                     : system.ReadAt(file, step.offset, data, step.size, &got);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(std::string(data, got), step.bytes);
  }
  EXPECT_EQ(system.CloseFile(&file), 0);
}

}  // namespace
}  // namespace quendril
