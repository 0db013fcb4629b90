#pragma once

#include "framework/base/FmInterface.h"

#include <QColor>
#include <QObject>

#include <optional>

namespace zx {

class TJClient;

// The colour of a message's row: a received message whatever else it says,
// then a refused one (even if a delivery report came after all), then
// delivered, then sent; a message still waiting keeps the grid's colour.
std::optional<QColor> smsRowColor(bool incoming, bool hasSendError, bool delivered, bool sent);

// The journal of the SMS the server sent and received. The server alone
// writes these rows, so neither the list nor the card changes them.
class TSMSInterfaces : public QObject {
    Q_OBJECT
public:
    TSMSInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiSMS = nullptr;
    TFmInterface* fiSMSCard = nullptr;

    static const QString& pageSendError();

    void fiSMSFormCreate(TFmCreateArgs& a);
    void fiSMSGridDrawCell(TFmGridDrawArgs& a);
    void fiSMSCardFormCreate(TFmCreateArgs& a);
    void fiSMSCardAfterRefresh(TFmTableArgs& a);

private:
    // A server of several customers shows its users only what they sent.
    bool multiServer() const;

    TJClient* m_connection;
};

} // namespace zx
