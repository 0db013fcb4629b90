#pragma once

#include "appserver/RequestFamily.h"

#include <vector>

namespace zx {

// What the administrator sees of the database engine at work: the
// connections, the statements running and the database's statistics, and
// stopping another connection's statement. Made for one request of a batch.
class TMonitorRequests : public TRequestFamily {
public:
    TMonitorRequests(TFbDatabase& db, TTransactionSource transaction)
        : m_db(db), m_transaction(std::move(transaction))
    {
    }

    std::vector<TJValue> serverThreads();           // 47
    void interruptThread(const TServerRequest& r);  // 71
    std::vector<TJValue> dbStatistics();            // 76
    std::vector<TJValue> dbQueries();               // 77

private:
    TFbTransaction& transaction() { return m_transaction(); }

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
};

} // namespace zx
