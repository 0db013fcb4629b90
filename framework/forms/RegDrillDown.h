#pragma once

#include "framework/forms/RegColumns.h"

#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDataSet;

// The documents behind one bottom row of the balance tree.
struct TRegDrillInput {
    QString sourceTable;
    std::vector<TResourcePair> resources;
    QDate periodStart;
    QDate periodEnd;
    // The bottom level's dimensions, their values in the row and the kinds
    // of those fields in the aggregated table.
    QStringList dims;
    std::vector<TJValue> values;
    std::vector<TFieldType> kinds;
    // The register's own condition on the movements; empty: none.
    QString condition;
};

struct TRegDrillQuery {
    QStringList lines;
    // In marker order.
    std::vector<std::pair<TJValue, TFieldType>> params;
};

// The document query: the amounts of each document from the period start,
// over the period's movements of the row's dimension values. Values travel
// as parameters (integer ids are written in), so quotes and locale commas
// cannot break the statement; the period's end is the last day's last tick.
TRegDrillQuery BuildRegDrillQuery(const TRegDrillInput& input);

// A document row under a bottom row.
struct TRegDocRow {
    QString id;
    QString parentId;
    QString category;
    QString tableName;
    // Per resource: opening, in, out, closing.
    std::vector<double> opening, in, out, closing;
};

// One row per document of docs (as the document query returns them), each
// starting at the previous one's closing balance, the first at opening.
std::vector<TRegDocRow> BuildRegDocRows(const QString& parentKey, const TDataSet& docs,
                                        const std::vector<TResourcePair>& resources,
                                        const std::vector<double>& opening);

// The card interface of a document table: "tbDocSale" gives "fiDocSaleCard";
// empty for names shorter than three characters.
QString RegCardInterfaceName(const QString& tableName);

// n padded with zeros to the digits of count.
QString PadNumber(int n, int count);

} // namespace zx
