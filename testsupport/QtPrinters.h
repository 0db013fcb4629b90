#pragma once
// Readable gtest failure messages for Qt's text types: forced into every test
// source by the build, so that no test has to remember it.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "QByteArray(" << b.size() << ") " << b.toHex(' ').toStdString();
}
