#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zx {

bool IsSameText(const QString& a, const QString& b);
bool IsTextInList(const QString& text, const QStringList& list);

// ---------------------------------------------------------------------------
// Conversions

// 'yyyy-mm-dd hh:nn:ss.zzz' in single quotes, for SQL text.
QString DateTimeToSQL(const QDateTime& dateTime);

// Trims as the stored texts were always trimmed: every control character
// counts as a blank, not only Unicode white space.
QString TrimBlanks(const QString& text);

QString CleanFloatText(const QString& text);
QString CleanIntText(const QString& text);
// A number as a user types it: "1 200,50" and "1200.50" alike (blanks of any
// kind group, the last "," or "." is the decimal mark). ok tells whether it
// was a number at all.
double TypedNumber(const QString& text, bool* ok);

QString StrToHex(const QByteArray& bytes);
QByteArray HexToStr(const QString& hex);
QString EncodeBase64(const QByteArray& bytes);

QString ReplaceLineBreaks(const QString& text);

// Splits a "modalSD" list (source, destination, source, ...; "," or ";"
// between items) into its two halves; with no lists given it only checks.
void ParseModalSD(const QString& text, QStringList* sources = nullptr, QStringList* destinations = nullptr);

// Windows-1251 to cp866, byte for byte.
QByteArray AnsiToOem(const QString& text);
QByteArray AnsiToOem(const QByteArray& ansi);

} // namespace zx
