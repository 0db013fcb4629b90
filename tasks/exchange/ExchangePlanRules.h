#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// The parts of the exchange plan cards that need no window.

// The envelope a new plan gets: the outside system's message document, its
// lines joined by CR alone, as that system writes it.
QString DefaultExchangeEnvelope();

// The bit a new plan takes: the first 2^i (i from 0 to 62) no stored plan
// holds. A plan only marked deleted still holds its bit. Raises the
// "at most 63 plans" error when more than 63 plans are stored or every bit
// is taken.
qint64 NextExchangePlanMask(const std::vector<qint64>& storedMasks);
QString ExchangePlanLimitMessage();

// The four order buttons of the element and converter pages.
enum class TUnloadOrderMove { First, Decrease, Increase, Last };
// The UPDATE of one click: it renumbers only while the clicked row (id) still
// carries number n in plan planId, so that a click on a row another user
// renumbered meanwhile changes nothing. Empty when the click has nothing to
// send (decreasing the first row).
QString UnloadOrderUpdateSql(TUnloadOrderMove move, const QString& table, qint64 planId, qint64 id, int n);

// The run of a plan as task type 13 takes it: the parameter definitions and
// the values (the plan's id). unloading: 0, 1 (changes) or 2 (full).
struct TExchangeRunDocuments {
    QString definitions;
    QString values;
};
TExchangeRunDocuments ExchangeRunDocuments(int unloading, int loading, qint64 planId);

// The start of an element template for table with its fields: one line per
// field, its text the field between '#', with '@' before identifiers (id,
// isDeleted and the *_id references); CR LF between lines, none after the last.
QString ElementTemplateText(const QString& table, const QStringList& fields);

// Fields the database adds to every synchronised table for itself; a
// template never names them.
bool IsSystemSyncField(const QString& field);

// A table name that may stand in an SQL text as it is: letters, digits and
// '_', not starting with a digit, at most 63 characters.
bool IsPlainSqlIdentifier(const QString& name);

} // namespace zx
