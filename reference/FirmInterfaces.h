#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// The own firms: requisites, VAT defaults, accounts, subdivisions and the
// credentials of outside services.
class TFirmInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TFirmInterfaces(QObject* owner, TJTransport* connection);

private:
    TJTransport* m_connection;
};

} // namespace zx
