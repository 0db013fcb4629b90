#include "testsupport/TestPaths.h"

namespace zx::test {

QString SourceDir()
{
    return QStringLiteral(ZX_SOURCE_DIR);
}

QString BinaryDir()
{
    return QStringLiteral(ZX_BINARY_DIR);
}

} // namespace zx::test
