#include "reference/ModelInterfaces.h"

namespace zx {

TModelInterfaces::TModelInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("ModelInterfaces"));
}

} // namespace zx
