/*
 * Runs the work and turns an Error into its message; other exceptions pass through.
 */
#include "testsupport/RaisedText.h"

#include "core/text/Error.h"

namespace zx::test {

QString RaisedText(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace zx::test
