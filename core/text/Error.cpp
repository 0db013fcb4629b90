/*
 * Keeps an error's text both as QString and as UTF-8, so what() can return a pointer that lives as
 * long as the error, and recovers the text of a caught exception by rethrowing it.
 */
#include "core/text/Error.h"

namespace zx {

Error::Error(QString message, int code)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_code(code)
{
}

QString ExceptionMessage(std::exception_ptr error)
{
    try {
        // Error derives from std::exception, so its handler must come first.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace zx
