#pragma once

#include <map>
#include <string>

namespace zx::test {

// ctest labels a test program declares for its suites, beside the library's
// own: "e2e" for suites that talk to a real zx-server. ctest learns them when
// it lists the program's suites (--zx_list_suites).
bool RegisterSuiteLabels(const char* suite, const char* labels);

// The labels of a suite as ctest names it ("Instance/Suite" for a
// parameterised one), comma-separated, empty when none were declared.
std::string LabelsOfSuite(const std::string& suiteName);

} // namespace zx::test

// ZX_SUITE_LABELS(SuiteName, "e2e"): at namespace scope in the suite's file.
#define ZX_SUITE_LABELS(suite, labels)                                                                       \
    [[maybe_unused]] static const bool zxSuiteLabels_##suite = ::zx::test::RegisterSuiteLabels(#suite, labels)
