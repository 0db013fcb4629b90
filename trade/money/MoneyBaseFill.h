#pragma once

#include "trade/sales/SaleLineRules.h"

#include <QString>

#include <functional>
#include <vector>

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

    // The cash expense order's branches: a goods receipt (from a supplier
    // or through an operator), a customer's return, a cash income order, a
    // salary or a rent accrual, a supplier order. False: a salary or rent
    // base has no line of the card's employee or client, and the event ends.
    bool cashExpense(TDataSet& header);
    // The outgoing payment order's: the same but the cash income order.
    bool bankExpense(TDataSet& header);

    static QString serviceSql(qint64 docId);
    // The request (K 1) or supplier return (K 4 for cash, 2 for bank) with
    // what posted incomes paid of it; cardTable names the table the card
    // itself is of, whose own id is left out.
    static QString owedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank, qint64 cardId);
    static QString cashExpenseSql(qint64 docId);
    // A goods receipt (tbDocEntrance or tbDocEmplEntrance) or a customer's
    // return (tbDocSaleReturn) with what the posted expenses of either kind
    // paid of it, the card's own table leaving the card out; K is the kind
    // the base gives (cash 4 or 1, bank 2 or 1).
    static QString expenseOwedSql(const QString& baseTable, int tableId, qint64 docId, int kind, bool bank,
                                  qint64 cardId);
    static QString cashIncomeSql(qint64 docId);
    // One row per employee line of the accrual, with the employee's whole
    // salary balance (delta_amount, base currency).
    static QString salarySql(qint64 docId, bool bank);
    // One row per landlord and contract whose accrued rent is above 0, with
    // what is still unpaid of it (delta_amount, base currency).
    static QString rentSql(int tableId, qint64 docId, bool bank);
    // A supplier order, paid also by what was paid against the receipts made
    // from it.
    static QString orderSql(int orderTableId, int entranceTableId, qint64 docId, bool bank, qint64 cardId);

private:
    void fillOwed(TDataSet& header, const TSalesRow& row, int kind, const char* kindField, const char* kindName);
    bool expense(TDataSet& header, bool bank);
    bool fillAccrual(TDataSet& header, const std::vector<TSalesRow>& rows, bool salary, bool bank);

    TSalesQuerySource& m_source;
    std::function<int(const QString&)> m_tableId;
};

} // namespace zx
