#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zx {

// Single-byte code pages of the wire and of the devices. Qt 6 has no codecs for
// them, so the tables are ours. A character a code page cannot hold is written as
// "?" (one "?" per character, surrogate pairs included); every byte decodes to
// exactly one character, so decoding and re-encoding a byte string is lossless.

QString fromCp1251(QByteArrayView bytes);
QByteArray toCp1251(QStringView text);

QString fromCp866(QByteArrayView bytes);
QByteArray toCp866(QStringView text);

// Windows ANSI (1251) bytes to OEM (866) bytes, byte for byte; same length.
QByteArray cp1251ToCp866(QByteArrayView bytes);

// True when every character of the text survives a round trip through 1251.
bool fitsCp1251(QStringView text);

} // namespace zx
