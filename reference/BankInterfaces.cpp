#include "reference/BankInterfaces.h"

namespace zx {

TBankInterfaces::TBankInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("BankInterfaces"));
}

} // namespace zx
