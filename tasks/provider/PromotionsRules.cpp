#include "tasks/provider/PromotionsRules.h"

#include "mainwindow/PromotionsServices.h"

namespace zx {

std::optional<qint64> ReadPromotionsVersion(const QByteArray& body)
{
    // The poller and the window read the version file alike.
    return ParsePromotionsVersion(body);
}

TPromotionsLink ClassifyPromotionsLink(const QString& address)
{
    const auto starts = [&](const char* prefix) { return address.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    if (starts("http:") || starts("https:") || starts("mailto:"))
        return {TPromotionsLinkKind::Open, QString()};
    if (starts("tel:"))
        return {TPromotionsLinkKind::Dial, address.mid(4)};
    return {};
}

bool TPromotionsLinkGate::allows(const QString& address, qint64 nowMs) const
{
    return !(m_any && address == m_last && nowMs - m_lastMs >= 0 && nowMs - m_lastMs < kRepeatMs);
}

void TPromotionsLinkGate::opened(const QString& address, qint64 nowMs)
{
    m_any = true;
    m_last = address;
    m_lastMs = nowMs;
}

} // namespace zx
