#pragma once

#include "appserver/base/FbDatabase.h"

#include <QList>
#include <QString>

#include <vector>

namespace zx {

// Setting 1030 as the fiscaliser reads it: which services print receipts,
// the firms' Kit Online accounts, the longest a receipt may wait, and who is
// told of receipts that were not created or not sent.
struct TFiscalServiceSetting {
    // The services' bits, tried in this order.
    static constexpr int kOwnServers = 1;
    static constexpr int kKitOnline = 2;
    static constexpr int kProprietary = 4;
    static constexpr int kCheckbox = 8;

    struct TKitOnlineAccount {
        int firmId = 0;
        qint64 companyId = 0;
        QString login;
        QString password;
    };

    int services = kOwnServers;
    std::vector<TKitOnlineAccount> kitOnline;
    // Minutes; 0: no limit.
    int maxDelay = 0;
    QString other;
    bool notifyByMail = false;
    bool notifyBySms = false;
    // Whole numbers only: whatever else the list holds is passed by.
    QList<int> notifiedEmployeeIds;

    // An empty or unreadable text is the empty setting: the own servers
    // alone, no limit, nobody told. A bare number is the services' mask, as
    // the setting was kept before it became a document.
    static TFiscalServiceSetting parse(const QString& text);
    static TFiscalServiceSetting read(TFbTransaction& tr);

    bool uses(int service) const { return (services & service) != 0; }
    const TKitOnlineAccount* kitOnlineAccount(int firmId) const;
};

} // namespace zx
