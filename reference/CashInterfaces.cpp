#include "reference/CashInterfaces.h"

namespace zx {

TCashInterfaces::TCashInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("CashInterfaces"));
}

} // namespace zx
