#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zx {

// The one error type the user sees: its message is already translated (or is
// the server's own text) and is shown as it stands.
class Error : public std::exception {
public:
    explicit Error(QString message, int code = 0);

    const QString& message() const noexcept { return m_message; }
    // Error code of the operation that failed (for example a response's error
    // code); 0 when there is none.
    int code() const noexcept { return m_code; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_code = 0;
};

// A silent abort: the operation stops and nothing is shown (a request the user
// cancelled, a dialog closed with Cancel).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The text of a conversion that failed ("'abc' is not a valid integer value").
class ConvertError : public Error {
public:
    using Error::Error;
};

// The text a caught exception carries: an Error's message, another
// exception's what(), or "unknown error".
QString ExceptionMessage(std::exception_ptr error);

} // namespace zx
