#pragma once

#include "appserver/RequestFamily.h"

#include <vector>

namespace zx {

// The SMS a client hands to the server for its modem (kind 55): checked,
// written to the journal as waiting, and sent later by the modem.
class TSmsRequests : public TRequestFamily {
public:
    TSmsRequests(TFbDatabase& db, TTransactionSource transaction)
        : m_db(db), m_transaction(std::move(transaction))
    {
    }

    // What one part of an SMS costs the server's account, roubles.
    static constexpr double kTariff = 2.5;
    static constexpr int kMaxText = 2000;

    // The number of parts a text of that many characters goes out in: one up
    // to 160, else parts of 153 (the rest carries the joining header).
    static int partsOf(qsizetype length);
    // "+" at most once in front, then 7 to 15 digits.
    static bool validPhone(const QString& phone);

    std::vector<TJValue> sendSms(const TServerRequest& r); // 55

private:
    TFbTransaction& transaction() { return m_transaction(); }

    TFbDatabase& m_db;
    TTransactionSource m_transaction;
};

} // namespace zx
