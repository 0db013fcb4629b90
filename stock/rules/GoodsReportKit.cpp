#include "stock/rules/GoodsReportKit.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"

namespace zx {

QString TGoodsReportKit::field(const QString& dataSet, const QString& field)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(dataSet, field);
}

QString TGoodsReportKit::quantity(const QString& dataSet, const QString& field)
{
    const QString value = QStringLiteral("<%1.\"%2\">").arg(dataSet, field);
    return QStringLiteral("[IIF(%1 = 0, '', FormatFloat('### ### ##0.##', %1))]").arg(value);
}

TReportText TGoodsReportKit::text(const QString& name, double left, double top, double width, double height,
                                  const QString& text, bool frame, double size, bool bold)
{
    return ReportText(name, left, top, width, height, text, size, bold, frame);
}

TReportBand TGoodsReportKit::band(TReportBandKind kind, const QString& name, double height, const QString& dataSet)
{
    TReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    return b;
}

void TGoodsReportKit::row(TReportBand& band, const QString& prefix, double height,
                          std::initializer_list<std::pair<double, QString>> cells, bool heading,
                          std::initializer_list<int> alignRight)
{
    double left = 0;
    int n = 0;
    for (const auto& [width, content] : cells) {
        ++n;
        TReportText t = text(prefix + QString::number(n), left, 0, width, height, content, true, 8, heading);
        if (heading)
            t.align = TReportAlign::Center;
        else
            for (int right : alignRight)
                if (right == n)
                    t.align = TReportAlign::Right;
        band.objects.push_back(t);
        left += width;
    }
}

TReportQueryDef TGoodsReportKit::byId(const QString& name, const QString& sql)
{
    TReportQueryDef q;
    q.name = name;
    q.sql = sql;
    q.params.push_back({QStringLiteral("par1"), int(TFieldType::Integer), QStringLiteral("<ID>")});
    return q;
}

TReportBand TGoodsReportKit::packetFooter(double width)
{
    TReportBand footer = band(TReportBandKind::PageFooter, QStringLiteral("PageFooter"), 6);
    TReportText t = text(QStringLiteral("PageCounter"), 0, 1, width, 5,
                         QStringLiteral("[WAYBILL_PACKET]") + Translate(QStringLiteral("Страница")) + QStringLiteral(" [Page] ")
                             + Translate(QStringLiteral("из")) + QStringLiteral(" [TotalPages]"),
                         false, 8);
    t.align = TReportAlign::Right;
    footer.objects.push_back(t);
    return footer;
}

} // namespace zx
