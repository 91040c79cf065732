// The rules a table of tests runs under: the system's own, and where this is
// not Windows, Windows's too (windows_semantics.h), so that one table tries
// the portable code's branches for both.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_platform.h"
#ifndef _WIN32
#include "windows_semantics.h"
#endif

namespace quendril::testing {

enum class Semantics { kNative, kWindows };

inline std::vector<Semantics> AllSemantics() {
#ifdef _WIN32
  return {Semantics::kNative};
#else
  return {Semantics::kNative, Semantics::kWindows};
#endif
}

// The last part of a parameterised test's name.
inline std::string NameOfSemantics(const ::testing::TestParamInfo<Semantics>& rules) {
  return rules.param == Semantics::kWindows ? "Windows" : "Native";
}

// While it lives, the test platform passes every call on under the rules
// chosen: on Windows's, each drive given is the folder it names.
class UsingSemantics {
 public:
  explicit UsingSemantics(Semantics semantics, std::map<char, std::string> drives = {})
      : before_(TheTestPlatform().Inner()) {
#ifndef _WIN32
    if (semantics == Semantics::kWindows) {
      windows_ = std::make_unique<WindowsSemantics>(NativeSystem(), std::move(drives));
      TheTestPlatform().PassTo(*windows_);
    }
#else
    (void)semantics;
    (void)drives;
#endif
  }
  ~UsingSemantics() { TheTestPlatform().PassTo(before_); }
  UsingSemantics(const UsingSemantics&) = delete;
  UsingSemantics& operator=(const UsingSemantics&) = delete;

  bool Windows() const { return windows_ != nullptr; }
  // A path of this machine as the rules spell it, and back.
  std::string Spelt(const std::string& host) const {
#ifndef _WIN32
    if (windows_) return windows_->PathOf(host);
#endif
    return host;
  }
  std::string HostPathOf(const std::string& path) const {
#ifndef _WIN32
    if (windows_) return windows_->HostPathOf(path);
#endif
    return path;
  }

 private:
  Platform& before_;
#ifndef _WIN32
  std::unique_ptr<WindowsSemantics> windows_;
#else
  std::unique_ptr<Platform> windows_;
#endif
};

}  // namespace quendril::testing
