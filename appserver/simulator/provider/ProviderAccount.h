#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace zx {

// The customer's account with the provider of the hosted service, as the
// provider's billing answers for it (tbSimAccount and its tables in
// kernel.sql): the balance, the requisites, the invoices and the bank's
// payments of them, the monthly acts with their machines and SMS, the
// rewards, the balance's movements and the SMS charged. Only a server that
// serves several customers has a provider account; elsewhere every request
// of the account is refused.
//
// What the billing does on its own: the bank pays an invoice a device delay
// after it is made (in full, in part or over, by the invoice's number), and
// when the fleet's clock enters a new month the month before is charged by
// an act, now and then with a reward.
class TProviderAccount {
public:
    // Tariffs of a month, roubles.
    static constexpr double kVmTariff = 350;
    static constexpr double kMicromarketTariff = 900;
    // A fleet of this many machines gets this share of the machines' charge off.
    static constexpr int kReductionFleet = 10;
    static constexpr double kReductionShare = 0.1;
    // The largest invoice the billing makes out, roubles.
    static constexpr double kMaxInvoiceAmount = 1000000;
    // The account document a settings save may send.
    static constexpr qsizetype kMaxSettingsText = 256 * 1024;

    std::vector<TJValue> accountInfo(const TKernelCall& c);
    std::vector<TJValue> saveAccountSettings(const TKernelCall& c);
    std::vector<TJValue> createAccountInvoice(const TKernelCall& c);
    std::vector<TJValue> getAccountActVms(const TKernelCall& c);
    std::vector<TJValue> getAccountPayments(const TKernelCall& c);

    // The bank's payment of the invoice: what it pays depends on the
    // invoice's id only, so a replay pays the same. An invoice already paid
    // is left alone.
    static void payInvoice(TFbTransaction& tr, int invoiceId);
    // Draws the acts of every month that ended before today's month and has
    // none yet; seed and the month choose the rewards. Nothing without an
    // account. Returns how many acts were drawn.
    static int closeMonths(TFbTransaction& tr, const QDate& today, uint32_t seed);
    // Whether closeMonths would draw an act, read without a lock.
    static bool monthsDue(TFbTransaction& tr, const QDate& today);

    static QString notSharedText()
    {
        return QStringLiteral("Личный кабинет доступен только на сервере Зорвикса, обслуживающем нескольких "
                              "клиентов.");
    }

private:
    static void requireShared(const TKernelCall& c);
};

} // namespace zx
