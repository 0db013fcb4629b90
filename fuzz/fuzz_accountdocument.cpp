// What the customer account reads of the billing's answers: any text gives
// a document or a message, its sections rows, the requisites written back
// read the same, the act's details split and laid out with the act's rows,
// and the balance chart stays within its period.
#include "core/text/Error.h"
#include "tasks/account/PersonalAccountReports.h"
#include "tasks/account/PersonalAccountRules.h"
#include "tasks/account/fmPersonalAccount.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The window's tables and its printed forms, made once.
struct TAccountPrint {
    zx::TJTable invoices;
    zx::TJTable acts;
    std::unique_ptr<zx::TAccountReports> reports;

    TAccountPrint()
    {
        zx::DefineAccountInvoiceTable(invoices);
        zx::DefineAccountActTable(acts);
        reports = std::make_unique<zx::TAccountReports>(invoices, acts);
    }
};

TAccountPrint& accountPrint()
{
    static TAccountPrint print;
    return print;
}

// Every page but the act's own comes from the details: the four are there
// whatever they held.
void layOut(zx::TReport& report, size_t least)
{
    try {
        if (report.prepare().pages.size() < least)
            __builtin_trap();
    } catch (const zx::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TAccountPrint& print = accountPrint();
    try {
        print.reports->loadActDetails(text);
    } catch (const zx::Error&) {
    }
    zx::TAccountDocument doc;
    try {
        doc = zx::TAccountDocument::parse(text);
    } catch (const zx::Error&) {
        return 0;
    }
    zx::LoadAccountInvoices(print.invoices, doc.rows(QStringLiteral("invoices")));
    zx::LoadAccountActs(print.acts, doc.rows(QStringLiteral("rent")));
    if (!print.invoices.isEmpty())
        layOut(print.reports->invoice, 1);
    if (!print.acts.isEmpty())
        layOut(print.reports->act, 4);
    for (const char* section : {"invoices", "rent", "compensation", "sms"})
        for (const zx::TAccountFields& row : doc.rows(QLatin1String(section))) {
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
