#pragma once

#include "appserver/RequestFamily.h"

#include <QString>

#include <vector>

namespace zx {

// The requests that follow the links between records: merging two records
// of a table, which moves every reference from the second to the first, and
// the tree of documents made from and into a document. Both read the foreign
// keys and columns of the engine's catalogue. Made for one request of a batch.
class TLinkRequests : public TRequestFamily {
public:
    static constexpr int kMaxLinkDepth = TRequestHandlers::kMaxLinkDepth;
    static constexpr int kMaxLinkedDocuments = TRequestHandlers::kMaxLinkedDocuments;

    TLinkRequests(TFbDatabase& db, TTransactionSource transaction)
        : m_db(db), m_transaction(std::move(transaction))
    {
    }

    std::vector<TJValue> startMerge(const TServerRequest& r);       // 65
    std::vector<TJValue> mergeProgress(const TServerRequest& r);    // 66, 67
    std::vector<TJValue> docSubordination(const TServerRequest& r); // 70

private:
    TFbTransaction& transaction() { return m_transaction(); }
    // Replaces the references to the second record by the first and deletes
    // the second, in a transaction of its own; the error text, empty when it
    // went well.
    QString carryOutMerge(int tableId, const QString& table, qint64 firstId, qint64 secondId);

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
};

} // namespace zx
