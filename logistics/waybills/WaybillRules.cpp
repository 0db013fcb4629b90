#include "logistics/waybills/WaybillRules.h"

#include "core/text/Translate.h"

namespace zx {

QString carNameToSave(const QString& name, const QString& model, const QString& number)
{
    if (!name.trimmed().isEmpty())
        return name;
    return model + QStringLiteral(" \"") + number + u'"';
}

TWaybillCellColours waybillOrderCellColours(const TWaybillOrderRow& row, qint64 waybillId, const QString& fieldName)
{
    // Windows colours are 0x00BBGGRR: 0xC0C0C0 silver, 0x0000FF red, 0xFF0000 blue.
    TWaybillCellColours colours;
    const auto elsewhere = [waybillId](const std::optional<qint64>& waybill) {
        return waybill.has_value() && *waybill != waybillId;
    };
    if ((fieldName.compare(QLatin1String("from_trip_no"), Qt::CaseInsensitive) == 0 && elsewhere(row.fromWaybill))
        || (fieldName.compare(QLatin1String("to_trip_no"), Qt::CaseInsensitive) == 0 && elsewhere(row.toWaybill)))
        colours.background = QColor(0xC0, 0xC0, 0xC0);
    if (row.fromTrip && row.toTrip && *row.toTrip < *row.fromTrip)
        colours.font = QColor(0xFF, 0x00, 0x00);
    else if (!row.fromTrip && !row.toTrip)
        colours.font = QColor(0x00, 0x00, 0xFF);
    return colours;
}

QString waybillConflictQuestion(const QStringList& messages)
{
    if (messages.isEmpty())
        return QString();
    if (messages.size() == 1)
        return messages.first() + QStringLiteral("\r\n") + u'\r'
               + Translate(QStringLiteral("Соответствующие операции в указанном путевом листе будут отменены."));
    QString text;
    for (const QString& m : messages)
        text += m + QStringLiteral("\r\n");
    return text + u'\r' + Translate(QStringLiteral("Соответствующие операции в указанных путевых листах будут отменены."));
}

} // namespace zx
