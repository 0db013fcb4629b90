#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zx {

// What the loading of an EVA-DTS file by hand and the explaining of a
// machine's event codes need, without a window.

// Machines write their reports in Windows-1251; only a file that says it is
// UTF-8 by its byte-order mark is read as such (the mark goes).
QString DecodeEvaDtsFile(const QByteArray& bytes);

// The largest report file read by hand: far above any machine's report, far
// below what would stall the window that shows it.
inline constexpr qint64 kEvaDtsMaxFileBytes = 64LL * 1024 * 1024;

// The text of a report file chosen by hand, decoded as above; a file that
// cannot be opened or is larger than kEvaDtsMaxFileBytes raises a message
// naming it, before anything is read.
QString ReadEvaDtsFile(const QString& fileName);

// The number of reports in the text: lines that begin with "DXS*", any case.
int CountEvaDtsReports(const QStringList& lines);

// The lines without those that begin with "MA5*" or "MR5*" (any case): the
// machine's own memory dumps, which the server does not want.
QStringList RemoveEvaDtsDumpLines(const QStringList& lines);

// The text as an SQL string literal, inner apostrophes doubled.
QString EvaSqlQuoted(const QString& text);

// The query of the event dialog: one row per code of the blank-separated
// text (two blanks in a row give an empty code), with the general and the
// model's description of the exact code, else of the part before its first
// "_".
QString EvaDtsEventsQuery(const QString& codes, int vmModelId);

} // namespace zx
