#include "tasks/provider/ProviderServices.h"

namespace zx {

namespace {
QString& promotionsVersionUrl()
{
    static QString url;
    return url;
}
} // namespace

void SetPromotionsVersionUrl(const QString& url)
{
    promotionsVersionUrl() = url;
}

QString PromotionsVersionUrl()
{
    return promotionsVersionUrl();
}

} // namespace zx
