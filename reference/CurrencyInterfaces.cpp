#include "reference/CurrencyInterfaces.h"

namespace zx {

TCurrencyInterfaces::TCurrencyInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("CurrencyInterfaces"));
}

} // namespace zx
