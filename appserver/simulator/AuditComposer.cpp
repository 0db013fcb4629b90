#include "appserver/simulator/AuditComposer.h"

#include <QStringList>

namespace zx {

namespace {

// An element of a line may not hold the separators of the format.
QString auditComposerField(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value)
        if (ch != QLatin1Char('*') && ch != QLatin1Char('\r') && ch != QLatin1Char('\n') && ch.unicode() >= 32)
            out += ch;
    return out.left(20);
}

} // namespace

QString ComposeEvaDtsAudit(const TAuditCounters& c)
{
    QStringList lines;
    qint64 vends = 0;
    qint64 sales = 0;
    for (const auto& p : c.products) {
        vends += p.count;
        sales += p.amount;
    }
    lines << QStringLiteral("DXS*ZXV%1*VA*V0/6*1").arg(c.vmId, 7, 10, QLatin1Char('0'));
    lines << QStringLiteral("ST*001*%1").arg(c.auditNo, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("ID1*%1*%2*%3****%4")
                 .arg(auditComposerField(c.serialNumber), auditComposerField(c.modelCode),
                      auditComposerField(c.softwareVersion))
                 .arg(c.vmId, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("CA2*%1*%2*%1*%2").arg(sales).arg(vends);
    lines << QStringLiteral("CA3*%1*0*%1*0").arg(c.cashIn);
    lines << QStringLiteral("VA1*%1*%2*%1*%2").arg(sales).arg(vends);
    for (const auto& p : c.products) {
        lines << QStringLiteral("PA1*%1*%2").arg(p.cell).arg(p.price);
        lines << QStringLiteral("PA2*%1*%2*%1*%2").arg(p.count).arg(p.amount);
    }
    const QString when = c.at.toString(QStringLiteral("yyMMdd*HHmm"));
    for (const QString& e : c.events)
        lines << QStringLiteral("EA1*%1*%2").arg(auditComposerField(e), when);
    lines << QStringLiteral("G85*%1").arg(c.at.toString(QStringLiteral("yyyyMMddHHmmss")));
    // counted from ST to SE itself
    lines << QStringLiteral("SE*%1*%2").arg(lines.size()).arg(c.auditNo, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("DXE*1*1");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace zx
