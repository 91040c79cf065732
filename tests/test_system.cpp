// The test builds' System(): the system's own primitives, wrapped so that a
// test can see and fail any call. The program's test build plans its faults
// from QUENDRIL_FAULTS, a swap of two names from QUENDRIL_EXCHANGE, and runs
// on Windows's rules where QUENDRIL_SEMANTICS is "windows".
#include <cstdlib>
#include <string>

#include "test_platform.h"
#ifndef _WIN32
#include "windows_semantics.h"
#endif

namespace quendril {

namespace testing {

TestPlatform& TheTestPlatform() {
  static TestPlatform* platform = [] {
    auto* made = new TestPlatform(NativeSystem());
    if (const char* plan = std::getenv("QUENDRIL_FAULTS")) made->PlanFaults(plan);
    if (const char* plan = std::getenv("QUENDRIL_EXCHANGE")) made->PlanExchange(plan);
#ifndef _WIN32
    // Windows's rules over this system, the host's / as drive H:.
    if (const char* rules = std::getenv("QUENDRIL_SEMANTICS");
        rules && std::string(rules) == "windows") {
      made->PassTo(*new WindowsSemantics(NativeSystem(), {}));
    }
#endif
    return made;
  }();
  return *platform;
}

}  // namespace testing

Platform& System() { return testing::TheTestPlatform(); }

}  // namespace quendril
