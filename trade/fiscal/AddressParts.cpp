#include "trade/fiscal/AddressParts.h"

#include <QStringList>

namespace zx {

QString TAddressParts::typeWithDot(const QString& type)
{
    const QString t = type.trimmed();
    if (t.isEmpty() || t.endsWith(u'.') || t.contains(u'-') || t.contains(u'/') || t.contains(u' '))
        return t;
    const QChar last = t.back();
    if (last.toLower() != last || t.compare(QStringLiteral("проезд"), Qt::CaseInsensitive) == 0)
        return t;
    return t + u'.';
}

QString TAddressParts::oneLine() const
{
    QStringList lines;
    const auto plain = [&](const QString& text) {
        if (!text.trimmed().isEmpty())
            lines << text.trimmed();
    };
    const auto pair = [&](const QString& name, const QString& type, bool typeAfter) {
        const QString n = name.trimmed();
        if (n.isEmpty())
            return;
        const QString t = typeWithDot(type);
        if (t.isEmpty())
            lines << n;
        else
            lines << (typeAfter ? n + u' ' + t : t + u' ' + n);
    };
    plain(postalCode);
    plain(region);
    pair(area, areaType, true);
    pair(city, cityType, false);
    pair(settlement, settlementType, false);
    pair(street, streetType, false);
    pair(house, houseType, false);
    pair(block, blockType, false);
    pair(flat, flatType, false);
    return lines.join(QStringLiteral(", "));
}

} // namespace zx
