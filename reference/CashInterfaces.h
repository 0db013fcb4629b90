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

private:
    TJTransport* m_connection;
};

} // namespace zx
