#include "audit/formats/AuditSampleGuess.h"

#include "audit/formats/DtsReport.h"
#include "audit/formats/EvaDtsFile.h"

namespace zx {

namespace {

// Digits only, all of them: "2403" is no YYMMDD.
std::optional<int> auditGuessDigits(const QString& text, int count)
{
    if (text.size() != count)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

} // namespace

TAuditSampleGuess GuessAuditSample(const QString& sample)
{
    TAuditSampleGuess g;
    const TDtsReport report(sample);
    const auto ymd = auditGuessDigits(getDtsElement(report, u"EA302").trimmed(), 6);
    const auto hm = auditGuessDigits(getDtsElement(report, u"EA303").trimmed(), 4);
    if (!ymd || !hm)
        return g;
    const QDate date(2000 + *ymd / 10000, *ymd / 100 % 100, *ymd % 100);
    const QTime time(*hm / 100, *hm % 100);
    if (!date.isValid() || !time.isValid())
        return g;
    g.auditDt = QDateTime(date, time);
    g.serial = getDtsElement(report, u"ID101").trimmed();
    if (g.serial.isEmpty())
        g.serial = getDtsElement(report, u"MA201").trimmed();
    g.modelCode = getDtsElement(report, u"ID102").trimmed();
    return g;
}

QString AuditSampleVmQuery(const TAuditSampleGuess& guess)
{
    if (guess.serial.isEmpty() || guess.modelCode.isEmpty())
        return QString();
    const QString code = EvaSqlQuoted(guess.modelCode);
    return QStringLiteral("select first 1 id, name from (select 1 as dummy, Main.id, Main.name from tbVM Main "
                          "inner join tbVmModel VmModel on VmModel.id = Main.vmModel_id where VmModel.eva_code = ")
           + code + QStringLiteral(" and protocolSerialNumber = ") + EvaSqlQuoted(guess.serial)
           + QStringLiteral(" ") + QStringLiteral("union all ") + QStringLiteral("select 2 as dummy, Main.id, Main.name ")
           + QStringLiteral("from tbVM Main ")
           + QStringLiteral("inner join tbVmModel VmModel on VmModel.id = Main.vmModel_id ")
           + QStringLiteral("where VmModel.eva_code = ") + code + QStringLiteral(" and protocolSerialNumber like ")
           + EvaSqlQuoted(QLatin1Char('%') + guess.serial.right(7)) + QStringLiteral(" ")
           + QStringLiteral(") order by dummy");
}

} // namespace zx
