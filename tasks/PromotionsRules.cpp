#include "tasks/PromotionsRules.h"

namespace zx {

std::optional<qint64> ReadPromotionsVersion(const QByteArray& body)
{
    const QByteArray text = body.trimmed();
    // Eighteen digits always fit a qint64; a longer number is no version.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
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
