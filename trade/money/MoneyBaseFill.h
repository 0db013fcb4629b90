#pragma once

#include "trade/sales/SaleLineRules.h"

#include <QString>

#include <functional>

namespace zx {

class TDataSet;

// The fill of a money card from its base document (base_docJourn_id, "<table
// id>-<document id>"): one statement reads the base, and only the card's
// empty fields take its values, a lookup pair always together. What a base
// still owes is its amount less the posted money documents of the same
// direction naming it, the card itself left out. A base of a table the
// card does not know, or the schema lacks, fills nothing.
class TMoneyBaseFill {
public:
    // tableId gives a table's id in the schema, 0 for a table it lacks.
    TMoneyBaseFill(TSalesQuerySource& source, std::function<int(const QString&)> tableId)
        : m_source(source), m_tableId(std::move(tableId))
    {
    }

    // The cash income order's branches: a service document's collection, a
    // customer request or a return to a supplier, a cash expense order.
    // True: the event goes on.
    bool cashIncome(TDataSet& header);
    // The incoming payment order's: a customer request or a return to a
    // supplier.
    bool bankIncome(TDataSet& header);

    static QString serviceSql(qint64 docId);
    // The request (K 1) or supplier return (K 4 for cash, 2 for bank) with
    // what posted incomes paid of it; cardTable names the table the card
    // itself is of, whose own id is left out.
    static QString owedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank, qint64 cardId);
    static QString cashExpenseSql(qint64 docId);

private:
    void fillOwed(TDataSet& header, const TSalesRow& row, int kind, const char* kindField, const char* kindName);

    TSalesQuerySource& m_source;
    std::function<int(const QString&)> m_tableId;
};

} // namespace zx
