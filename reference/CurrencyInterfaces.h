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

private:
    TJTransport* m_connection;
};

} // namespace zx
