#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

namespace zx {

// The operator's account with the system's provider, as the provider's
// servers answer for it: the balance and the machines it pays for, the
// account's settings, invoices made out to top it up, the machines of an
// act and the payments of an invoice. The provider's side keeps it, so it
// lives in memory for the life of the server.
class TProviderAccount {
public:
    // ids: the sequence the simulator numbers what it keeps in memory by.
    explicit TProviderAccount(std::atomic<int>& ids) : m_ids(ids) {}

    std::vector<TJValue> accountInfo(const TKernelCall& c);
    std::vector<TJValue> saveAccountSettings(const TKernelCall& c);
    std::vector<TJValue> createAccountInvoice(const TKernelCall& c);
    std::vector<TJValue> getAccountActVms(const TKernelCall& c);
    std::vector<TJValue> getAccountPayments(const TKernelCall& c);

private:
    struct TInvoice {
        int id = 0;
        double date = 0;
        QString number;
        double amount = 0;
    };

    std::atomic<int>& m_ids;
    // Never held across a database statement.
    std::mutex m_mutex;
    std::vector<TInvoice> m_invoices;
    double m_accountBalance = 1500;
    QString m_accountSettings;
};

} // namespace zx
