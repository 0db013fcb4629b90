#pragma once

#include <QByteArray>
#include <QString>

namespace zx::test {

// One member of a zip archive, inflated (stored or deflated members); empty
// when it is not there. Enough to read back what an export wrote, without a
// second zip library in the tests.
QByteArray ZipMember(const QByteArray& zip, const QString& name);

} // namespace zx::test
