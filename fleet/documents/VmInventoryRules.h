#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace zx {

// The machines a stock correction is filled for, as a condition to append to
// a machine id: the shorter list of the chosen or the left-out ones, " > 0"
// for every machine. Raises "Не выбран ни один торговый автомат." when none
// is chosen.
QString VmInventoryCondition(const QList<int>& chosen, const QList<int>& leftOut);

// The deviation of a line as it is saved: actual less book, to six places.
double VmInventoryDelta(std::optional<double> real, std::optional<double> reg);

// A line's background by its deviation as the grid shows it: light green for
// a surplus, light pink for a shortage, none for nothing, an empty cell or
// text that is no number.
std::optional<QColor> VmInventoryRowColor(const QString& deltaText);

// What a line shows of the document that brought its batch: "<type> № <no>
// от <date>", the bare journal key in angle brackets when the journal knows
// no number, nothing without a key.
std::optional<QString> VmInventoryPostingDoc(const QString& journalKey, const QString& docType, const QString& docNo,
                                             const QDate& docDate);

// The SQL of that text for the line list; the translated words go in as
// quoted literals.
QString VmInventoryPostingDocSQL(const QString& numberWord, const QString& dateWord);

} // namespace zx
