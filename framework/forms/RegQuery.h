#pragma once

#include "framework/forms/RegColumns.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TSelection;

// What the register's statement is made of: the movement source, the
// resources, the column groups as the grouping tree arranges them, and who
// asks (restrictions apply to everyone but "admin").
struct TRegQueryInput {
    QString sourceTable;
    std::vector<TResourcePair> resources;
    const TRegColumns* horzColumns = nullptr;
    const TRegColumns* vertColumns = nullptr;
    const TRegColumns* additionalColumns = nullptr;
    const TRegColumns* resourceColumns = nullptr;
    QString login;
    int userId = 0;
    bool filterByVm = false;
    bool filterByClient = false;
    bool priceValuation = false;
    // A condition on the movements themselves (the source is "Main"); empty:
    // none.
    QString condition;
    // The chosen price type; 0 or less: none chosen, no valuation.
    qint64 priceTypeId = 0;
};

// The parts the builder made, besides the selection itself.
struct TRegQuery {
    // The grouping dimensions, sorted ignoring case.
    QStringList groupDims;
    // The inner aggregation, one entry per line (the selection's FROM text
    // is these joined by line breaks).
    QStringList innerLines;
    // Rows whose resources are all zero are left out.
    QString keepCondition;
    // The aliases of the grouping and additional columns, sorted, one per
    // line: a rearrangement that keeps it needs no new query.
    QString groupingKey;
    QString orderBy;
};

// Builds the one aggregating statement of a register into the selection
// (cleared first): FROM text, columns, ORDER BY. The caller ANDs the keep
// condition with the filter conditions and the period parameters dt0_1 and
// dt0_2 come from the filter panel.
TRegQuery BuildRegQuery(const TRegQueryInput& input, TSelection& selection);

// Whether a refresh must ask the server again, and what it was last built from.
class TRegRequery {
public:
    // True when the query must run: always unless onlyIfChanged, else when
    // anything differs from what the last successful query was built from.
    bool needed(bool onlyIfChanged, const QString& grouping, const QString& userFields,
                const QString& where) const;
    // After a successful query; a failed one leaves the last values, so the
    // next rearrangement asks again.
    void remember(const QString& grouping, const QString& userFields, const QString& where);
    void forget() { m_valid = false; }

private:
    bool m_valid = false;
    QString m_grouping;
    QString m_userFields;
    QString m_where;
};

// Case-insensitive, stable.
void SortIgnoringCase(QStringList& list);

} // namespace zx
