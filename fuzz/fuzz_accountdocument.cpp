// What the customer account reads of the billing's answers: any text gives
// a document or a message, its sections rows, the requisites written back
// read the same, the act's details split, and the balance chart stays
// within its period.
#include "core/text/Error.h"
#include "tasks/PersonalAccountReports.h"
#include "tasks/PersonalAccountRules.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)zx::ParseActDetails(text);
    } catch (const zx::Error&) {
    }
    zx::TAccountDocument doc;
    try {
        doc = zx::TAccountDocument::parse(text);
    } catch (const zx::Error&) {
        return 0;
    }
    for (const char* section : {"invoices", "rent", "compensation", "sms"})
        for (const zx::TAccountFields& row : doc.rows(QLatin1String(section))) {
            (void)zx::CustomerText(row);
            (void)zx::ActRequisitesComplete(row);
            (void)zx::AccountDateTime(zx::FieldText(row, QStringLiteral("docDate")));
            (void)zx::AccountNumber(zx::FieldText(row, QStringLiteral("amount")));
        }
    std::vector<zx::TBalanceMove> moves;
    for (const zx::TAccountFields& row : doc.rows(QStringLiteral("history")))
        moves.push_back({zx::AccountDate(zx::FieldText(row, QStringLiteral("dt"))),
                         zx::AccountNumber(zx::FieldText(row, QStringLiteral("a"))).value_or(0)});
    const QDate from(2026, 1, 1);
    const zx::TBalanceChart chart = zx::BalanceChart(moves, from, from.addDays(90), from.addDays(60));
    if (chart.points.size() > 2 * moves.size() + 100)
        __builtin_trap();
    zx::TAccountFields reg = doc.regInfo();
    (void)zx::CustomerLine(reg);
    zx::SetFieldText(reg, QStringLiteral("pa_firm"), QStringLiteral("ООО \"<&>\""));
    doc.setRegInfo(reg);
    const zx::TAccountDocument back = zx::TAccountDocument::parse(doc.toXml());
    if (zx::FieldText(back.regInfo(), QStringLiteral("pa_firm")) != QStringLiteral("ООО \"<&>\""))
        __builtin_trap();
    return 0;
}
