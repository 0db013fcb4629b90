#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Currencies with their rate history and the rate valid now.
class TCurrencyInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TCurrencyInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiCurrency = nullptr;
    TFmInterface* fiCurrencyCard = nullptr;

    // The caption of the card's page of rates.
    static const QString& pageRates();

    void fiCurrencyFormCreate(TFmCreateArgs& a);
    void fiCurrencyCardFormCreate(TFmCreateArgs& a);
    // Refuses a rate of zero or below on the page of rates before anything
    // reaches the server: every price and amount is divided by a rate.
    void fiCurrencyCardBeforePost(TFmTableArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
