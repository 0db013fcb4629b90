#pragma once

#include <QByteArray>
#include <QString>

namespace zx {

// The keyed scrambling of stored passwords. The scrambled bytes have the
// length of the text. The QString forms go through Windows-1251.
QByteArray EncodeWithKey(const QByteArray& text, const QByteArray& key);
QByteArray DecodeWithKey(const QByteArray& bytes, const QByteArray& key);
QByteArray EncodeWithKey(const QString& text, const QString& key);
QString DecodeWithKey(const QByteArray& bytes, const QString& key);

} // namespace zx
