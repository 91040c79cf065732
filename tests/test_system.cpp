// The test builds' System(): the system's own primitives, wrapped so that a
// test can see and fail any call. The program's test build plans its faults
// from QUENDRIL_FAULTS, and a swap of two names from QUENDRIL_EXCHANGE.
#include <cstdlib>

#include "test_platform.h"

namespace quendril {

namespace testing {

TestPlatform& TheTestPlatform() {
  static TestPlatform* platform = [] {
    auto* made = new TestPlatform(NativeSystem());
    if (const char* plan = std::getenv("QUENDRIL_FAULTS")) made->PlanFaults(plan);
    if (const char* plan = std::getenv("QUENDRIL_EXCHANGE")) made->PlanExchange(plan);
    return made;
  }();
  return *platform;
}

}  // namespace testing

Platform& System() { return testing::TheTestPlatform(); }

}  // namespace quendril
