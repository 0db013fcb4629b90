#pragma once

#include <QChar>
#include <QString>

#include <functional>

namespace zx {

// Text routines of SQL and stored texts.
// Positions are 1-based, as in the stored SQL texts' tooling.

// An odd number of apostrophes stands before the position.
bool IsInsideQuotes(const QString& text, int position);
// An ASCII letter, digit or "_".
bool IsIdentifierChar(QChar c);
// The run of ASCII letters, digits and "_" that begins at the position.
QString CopyIdentifier(const QString& text, int from);
// The first position at or after start where sub occurs; 0 when none.
int PosFrom(const QString& sub, const QString& text, int start);
// Orders objects by descending address: 1 when a's address is the lower.
int ComparePointers(const void* a, const void* b);

// Every "?name" outside apostrophe literals loses its name (the "?" stays);
// onMarker gets each name in text order.
QString BlankParamMarkers(const QString& sql, const std::function<void(const QString& name)>& onMarker);

// A task-log text with its escapes undone: 8 is TAB, 11 LF, 12 CR.
QString UnescapeLogText(const QString& text);

} // namespace zx
