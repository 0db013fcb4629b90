#pragma once

#include <QByteArray>
#include <QString>

namespace zx {

// A machine parameter's value between the bytes the machine keeps (as
// hexadecimal text, two upper-case digits a byte) and the form the technician
// reads and types, by the parameter's representation ("Number", "String",
// "Binary", "Bev. Seq.", "MHD", "VMCode", "Number x 2", compared without regard
// to case and surrounding blanks). The error texts are the protocol tools' own
// and stay untranslated.

// The widest value a script line can carry: its length is two hex digits.
constexpr int kMaxTuningValueBytes = 255;

// Raises zx::Error for a representation outside the list.
QString FormatTuningValue(const QString& hex, const QString& editorType);
// Empty or exactly bytes bytes. Raises zx::Error (ConvertError for a number
// that is none) with the reason the text cannot be sent.
QString ParseTuningValue(const QString& text, const QString& editorType, int bytes);

// The machines' own character set for texts: Cyrillic letters sit on their own
// byte values, everything else is Windows-1251.
QString TuningDeviceToDisplay(const QByteArray& bytes);
QByteArray TuningDisplayToDevice(const QString& text);

} // namespace zx
