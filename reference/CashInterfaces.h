#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Cash desks of the firms and the cash-flow types money moves under.
class TCashInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TCashInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiCash = nullptr;
    TFmInterface* fiCashCard = nullptr;
    // Its card, fiCashFlowTypeCard, is the money subsystem's: that subsystem
    // makes it the list's card when it is installed.
    TFmInterface* fiCashFlowType = nullptr;

    void fiCashFormCreate(TFmCreateArgs& a);
    void fiCashCardFormCreate(TFmCreateArgs& a);
    void fiCashFlowTypeFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
