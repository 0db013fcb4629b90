#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Banks as a folder tree and the bank accounts of counterparties and of the own firms.
class TBankInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TBankInterfaces(QObject* owner, TJTransport* connection);

private:
    TJTransport* m_connection;
};

} // namespace zx
