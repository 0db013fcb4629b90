#include "app/dmSync.h"

namespace zx {

namespace {
TdmSync* g_dmSync = nullptr;
}

TdmSync::TdmSync(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmSync"));
    g_dmSync = this;
}

TdmSync::~TdmSync()
{
    if (g_dmSync == this)
        g_dmSync = nullptr;
}

TdmSync* TdmSync::instance()
{
    return g_dmSync;
}

} // namespace zx
