#include "reference/FirmInterfaces.h"

namespace zx {

TFirmInterfaces::TFirmInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("FirmInterfaces"));
}

} // namespace zx
