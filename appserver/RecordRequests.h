#pragma once

#include "appserver/RequestFamily.h"

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace zx {

// The requests that write rows of a table by name: one record, an array of
// posted rows, a deletion, the deleted mark and the move to another folder.
// Made for one request of a batch.
class TRecordRequests : public TRequestFamily {
public:
    TRecordRequests(TFbDatabase& db, TTransactionSource transaction)
        : m_db(db), m_transaction(std::move(transaction))
    {
    }

    std::vector<TJValue> recordOperation(const TServerRequest& r); // 7
    std::vector<TJValue> postArray(const TServerRequest& r);       // 8
    std::vector<TJValue> deleteRecord(const TServerRequest& r);    // 13
    void deletedMark(const TServerRequest& r);                     // 44
    void moveToFolder(const TServerRequest& r);                    // 45

    // The main records postArray saved, by table and key.
    const std::vector<std::pair<QString, qint64>>& savedMainRecords() const { return m_saved; }

private:
    TFbTransaction& transaction() { return m_transaction(); }
    void markBranch(const QString& table, int mark, QSet<qint64>& seen);
    void checkMoveTarget(const QString& table, qint64 key, qint64 folder);

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
    std::vector<std::pair<QString, qint64>> m_saved;
};

} // namespace zx
