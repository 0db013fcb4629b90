#include "appserver/simulator/provider/ProviderAccount.h"

#include "appserver/simulator/SimulatorRows.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zx {

using namespace sim;

namespace {

QString xmlText(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

std::vector<TJValue> TProviderAccount::accountInfo(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const qint64 vmCount = tr.database().selectValue(tr, "select count(*) from tbVM where isDeleted = 0").toInt64();
    auto inPeriod = [](double day, double from, double to) {
        return from == 0 || (day >= std::floor(from) && day < std::floor(to) + 1);
    };
    std::lock_guard lock(m_mutex);
    QString xml = QStringLiteral("<root flags=\"%1%2\"><balance>%3</balance><vmCount>%4</vmCount><invoices>")
                      .arg(p[0].toBool() ? 1 : 0)
                      .arg(p[1].toBool() ? 1 : 0)
                      .arg(number2(m_accountBalance))
                      .arg(vmCount);
    for (const TInvoice& inv : m_invoices) {
        if (!inPeriod(inv.date, p[2].toDouble(), p[3].toDouble()))
            continue;
        xml += QStringLiteral("<invoice id=\"%1\" date=\"%2\" number=\"%3\" amount=\"%4\"/>")
                   .arg(inv.id)
                   .arg(DaysToDateTime(inv.date).date().toString(Qt::ISODate), xmlText(inv.number),
                        number2(inv.amount));
    }
    xml += QStringLiteral("</invoices><acts/><sms/><settings>%1</settings></root>").arg(m_accountSettings);
    return {S(xml)};
}

std::vector<TJValue> TProviderAccount::saveAccountSettings(const TKernelCall& c)
{
    if (!c.s(0).trimmed().startsWith(QLatin1Char('<')))
        refuse(QStringLiteral("Настройки должны быть документом XML."));
    std::lock_guard lock(m_mutex);
    m_accountSettings = c.s(0);
    return {};
}

std::vector<TJValue> TProviderAccount::createAccountInvoice(const TKernelCall& c)
{
    requirePositive(c.d(0));
    std::lock_guard lock(m_mutex);
    TInvoice inv;
    inv.id = m_ids++;
    inv.date = std::floor(nowDays());
    inv.number = QStringLiteral("СЧ-%1").arg(inv.id);
    inv.amount = c.d(0);
    m_invoices.push_back(inv);
    return {I(inv.id), T(inv.date), S(inv.number)};
}

std::vector<TJValue> TProviderAccount::getAccountActVms(const TKernelCall& c)
{
    const std::vector<TFbRow> vms = c.db().select(c.tr, "select id, name from tbVM where isDeleted = 0 order by id");
    QString xml = QStringLiteral("<root act=\"%1\"><vms>").arg(c.i(0));
    for (const TFbRow& r : vms)
        xml += QStringLiteral("<vm id=\"%1\" name=\"%2\"/>").arg(r[0].toInt()).arg(xmlText(r[1].toString()));
    xml += QStringLiteral("</vms><sms/></root>");
    return {S(xml)};
}

std::vector<TJValue> TProviderAccount::getAccountPayments(const TKernelCall& c)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_invoices.begin(), m_invoices.end(),
                                 [&](const TInvoice& inv) { return inv.id == c.i(0); });
    if (it == m_invoices.end())
        refuse(QStringLiteral("Счёт %1 не найден.").arg(c.i(0)));
    return {S(QStringLiteral("<root><payments invoice=\"%1\" amount=\"%2\" paid=\"0.00\"/></root>")
                  .arg(it->id)
                  .arg(number2(it->amount)))};
}

} // namespace zx
