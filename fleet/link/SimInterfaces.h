#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJClient;
class TfmCard;

// The SIM cards of the terminals and the connection profiles they use, and
// the configuration SMS that tells a terminal where the application server
// is and how to reach it.
class TSimInterfaces : public QObject {
    Q_OBJECT
public:
    TSimInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiSIMCard = nullptr;
    TFmInterface* fiSIMCardCard = nullptr;
    TFmInterface* fiSimProfile = nullptr;
    TFmInterface* fiSimProfileCard = nullptr;

    void fiSIMCardFormCreate(TFmCreateArgs& a);
    void fiSIMCardActionClick(TFmActionArgs& a);
    void fiSIMCardCardFormCreate(TFmCreateArgs& a);
    void fiSIMCardCardActionClick(TFmActionArgs& a);
    void fiSIMCardCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiSimProfileFormCreate(TFmCreateArgs& a);
    void fiSimProfileCardFormCreate(TFmCreateArgs& a);

    // Builds the configuration SMS from what the card shows (saved or not)
    // and the profile as the server has it, asks, and has the server send
    // it. Errors are raised; a question answered "no" ends it silently.
    static void sendConfigSms(TfmCard& card);

private:
    TJClient* m_connection;
};

} // namespace zx
