#pragma once

#include "appserver/RequestFamily.h"

#include <QString>

#include <functional>
#include <vector>

namespace zx {

// What a client asks about the server and its own session: who the server
// is, its settings, schema and data versions, the program update it offers,
// and the caller's password. Made for one request of a batch.
class TSessionRequests : public TRequestFamily {
public:
    TSessionRequests(TFbDatabase& db, TTransactionSource transaction, const TServerIdentity& identity,
                     const QString& caller, const std::function<bool()>& sharedSwitch)
        : m_db(db), m_transaction(std::move(transaction)), m_identity(identity), m_caller(caller),
          m_sharedSwitch(sharedSwitch)
    {
    }

    std::vector<TJValue> serverInfo();                             // 4
    void changePassword(const TServerRequest& r);                  // 10
    void maintenance();                                            // 36
    std::vector<TJValue> schemaXml();                              // 52
    std::vector<TJValue> getConsts(const TServerRequest& r);       // 53
    void setConsts(const TServerRequest& r);                       // 54
    std::vector<TJValue> tableVersions(const TServerRequest& r);   // 56
    std::vector<TJValue> checkUpdate();                            // 58

private:
    TFbTransaction& transaction() { return m_transaction(); }

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
    const TServerIdentity& m_identity;
    const QString& m_caller;
    const std::function<bool()>& m_sharedSwitch;
};

} // namespace zx
