#pragma once

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace zx {

class TJTable;
class TJTransport;

// Where the service card's rules read the server: the main connection in a
// card, a stand-in in the tests. Every read has a time-out of 30 s and
// raises the server's error.
class TServiceQuerySource {
public:
    struct TQuery {
        QString sql;
        // Sent as date-times, in marker order.
        std::vector<TJValue> params;
        // Defined and filled by the answer.
        TJTable* into = nullptr;
    };

    virtual ~TServiceQuerySource() = default;
    // Every statement into its own table, all in one request batch.
    virtual void selectTables(const std::vector<TQuery>& queries) = 0;
    // The first field of the first row; null without a row.
    virtual TJValue selectValue(const QString& sql) = 0;
    // The rate of the currency valid at the moment; null when none is known.
    virtual QVariant currencyRate(qint64 currencyId, const QDateTime& at) = 0;
    // The schema's number of the service documents' table.
    virtual int docVmServiceTableId() = 0;

    // One statement into one table.
    void selectTable(TJTable& into, const QString& sql, const std::vector<TJValue>& params = {})
    {
        selectTables({TQuery{sql, params, &into}});
    }
};

class TConnectionServiceQuerySource : public TServiceQuerySource {
public:
    explicit TConnectionServiceQuerySource(TJTransport* connection) : m_connection(connection) {}
    void selectTables(const std::vector<TQuery>& queries) override;
    TJValue selectValue(const QString& sql) override;
    QVariant currencyRate(qint64 currencyId, const QDateTime& at) override;
    int docVmServiceTableId() override;

private:
    TJTransport& connection() const;

    TJTransport* m_connection;
};

} // namespace zx
