#pragma once

#include <QString>

namespace zx::test {

// The checkout the tests were built from, and the build's own folder. Kept
// out of every other compiled file: a path compiled into a file makes a
// second checkout compile it again instead of taking it from the cache.
QString SourceDir();
QString BinaryDir();

} // namespace zx::test
