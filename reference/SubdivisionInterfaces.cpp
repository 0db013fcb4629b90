#include "reference/SubdivisionInterfaces.h"

namespace zx {

TSubdivisionInterfaces::TSubdivisionInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("SubdivisionInterfaces"));
}

} // namespace zx
