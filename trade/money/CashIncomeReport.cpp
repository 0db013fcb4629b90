#include "trade/money/CashIncomeReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"
#include "framework/report/ReportExpression.h"
#include "trade/money/MoneyRules.h"

#include <QVariant>

namespace zx {

namespace {

constexpr double kWidth = 190; // A4 portrait within margins of 10

QString info(const char* field)
{
    return QStringLiteral("[<tbInfo.\"%1\">]").arg(QLatin1String(field));
}

TReportText text(const QString& name, double left, double top, double width, double height, const QString& value,
                 double size = 8, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, top, width, height, value, size, bold, frame, align);
}

QString amountText(const char* field)
{
    return QStringLiteral("[rublesAndKopecksRu(<tbInfo.\"%1\">)]").arg(QLatin1String(field));
}

QString vatLine()
{
    return QStringLiteral("НДС (") + info("ndsRate") + QStringLiteral(") ") + amountText("ndsAmount");
}

} // namespace

const QString& TCashIncomeReport::reportName()
{
    static const QString s = QStringLiteral("Приходный кассовый ордер");
    return s;
}

QString TCashIncomeReport::infoSql()
{
    return QStringLiteral(
        "select Main.id, Main.docNo, Main.docDt, Main.amount, coalesce(Main.ndsAmount, 0) as ndsAmount, Main.reason, "
        "Main.appendix, F.inn, F.okpo, "
        "case when trim(coalesce(F.fullName, '')) <> '' then F.fullName else F.name end as firmName, "
        "case when trim(coalesce(Main.receivedFrom, '')) <> '' then Main.receivedFrom "
        "when trim(coalesce(Client.fullName, '')) <> '' then Client.fullName else Employee.name end as payer, "
        "F.accountantGeneral, coalesce(N.name, 'без НДС') as ndsRate, "
        "lpad(extract(day from Main.docDt), 2, '0') || ' ' || decode(extract(month from Main.docDt), "
        "1, 'января', 2, 'февраля', 3, 'марта', 4, 'апреля', 5, 'мая', 6, 'июня', 7, 'июля', 8, 'августа', "
        "9, 'сентября', 10, 'октября', 11, 'ноября', 'декабря') || ' ' || extract(year from Main.docDt) || ' г.' "
        "as dateText "
        "from tbDocCashIncome Main left join tbFirm F on F.id = Main.firm_id "
        "left join tbClient Client on Client.id = Main.client_id "
        "left join tbEmployee Employee on Employee.id = Main.employee_id "
        "left join tbNDSRate N on N.id = Main.ndsRate_id where Main.id = ?");
}

void TCashIncomeReport::registerFunctions()
{
    TReportFunctions::registerFunction(
        {QStringLiteral("rublesAndKopecksRu"), true, 1, 1, QStringLiteral("Plinn"),
         QStringLiteral("function rublesAndKopecksRu(const value : extended) : string;"),
         QStringLiteral("Function returns sum of money as roubles and kopecks."), [](const QVariantList& a) {
             const QVariant& v = a.value(0);
             bool ok = false;
             const double amount = v.isNull() ? 0.0 : v.toDouble(&ok);
             return QVariant(TMoneyRules::rublesAndKopecks(ok || v.isNull() ? amount : 0.0));
         }});
}

TReportTemplate TCashIncomeReport::reportTemplate()
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    TReportQueryDef q;
    q.name = QStringLiteral("tbInfo");
    q.sql = infoSql();
    q.params = {{QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")}};
    t.queries.push_back(q);

    TReportPage page;
    TReportBand order;
    order.kind = TReportBandKind::MasterData;
    order.name = QStringLiteral("Order");
    order.dataSet = QStringLiteral("tbInfo");
    auto& o = order.objects;
    // The order.
    o.push_back(text(QStringLiteral("FormCode"), 120, 0, 70, 4,
                     QStringLiteral("Унифицированная форма № КО-1. Код по ОКУД 0310001"), 6, false, false,
                     TReportAlign::Right));
    o.push_back(text(QStringLiteral("Firm"), 0, 6, 150, 5, info("firmName"), 9, true));
    o.push_back(text(QStringLiteral("Okpo"), 150, 6, 40, 5, QStringLiteral("ОКПО ") + info("okpo")));
    o.push_back(text(QStringLiteral("Inn"), 150, 11, 40, 5, QStringLiteral("ИНН ") + info("inn")));
    o.push_back(text(QStringLiteral("Caption"), 0, 18, 120, 7, Translate(reportName()).toUpper(), 12, true));
    o.push_back(text(QStringLiteral("DocNo"), 120, 18, 30, 7, info("docNo"), 9, false, true, TReportAlign::Center));
    o.push_back(text(QStringLiteral("DocDate"), 150, 18, 40, 7, info("dateText"), 9, false, true,
                     TReportAlign::Center));
    o.push_back(text(QStringLiteral("AmountLabel"), 0, 28, 40, 5, QStringLiteral("Сумма, руб. коп."), 8, true));
    o.push_back(text(QStringLiteral("Amount"), 40, 28, 80, 5, amountText("amount"), 9, false, true));
    o.push_back(text(QStringLiteral("PayerLabel"), 0, 35, 30, 5, QStringLiteral("Принято от"), 8, true));
    o.push_back(text(QStringLiteral("Payer"), 30, 35, 160, 5, info("payer")));
    o.push_back(text(QStringLiteral("ReasonLabel"), 0, 41, 30, 5, QStringLiteral("Основание:"), 8, true));
    o.push_back(text(QStringLiteral("Reason"), 30, 41, 160, 5, info("reason")));
    o.push_back(text(QStringLiteral("SumLabel"), 0, 47, 30, 5, QStringLiteral("Сумма"), 8, true));
    o.push_back(text(QStringLiteral("SumWords"), 30, 47, 160, 10, QStringLiteral("[moneyInWordsRu(<tbInfo.\"amount\">)]")));
    o.push_back(text(QStringLiteral("Vat"), 30, 58, 160, 5, QStringLiteral("В том числе ") + vatLine()));
    o.push_back(text(QStringLiteral("AppendixLabel"), 0, 64, 30, 5, QStringLiteral("Приложение"), 8, true));
    o.push_back(text(QStringLiteral("Appendix"), 30, 64, 160, 5, info("appendix")));
    o.push_back(text(QStringLiteral("Accountant"), 0, 71, 190, 5,
                     QStringLiteral("Главный бухгалтер ____________ ") + info("accountantGeneral")));
    o.push_back(text(QStringLiteral("Cashier"), 0, 77, 190, 5, QStringLiteral("Получил кассир ____________")));
    // The tear-off receipt, with the same date, amount and VAT texts.
    o.push_back(text(QStringLiteral("TearLine"), 0, 85, kWidth, 3, QString(40, QLatin1Char('-')) +
                     QStringLiteral(" линия отреза ") + QString(40, QLatin1Char('-')), 6, false, false,
                     TReportAlign::Center));
    o.push_back(text(QStringLiteral("ReceiptFirm"), 0, 90, 190, 5, info("firmName"), 9, true));
    o.push_back(text(QStringLiteral("ReceiptCaption"), 0, 96, 190, 6,
                     QStringLiteral("КВИТАНЦИЯ к приходному кассовому ордеру № ") + info("docNo"), 10, true));
    o.push_back(text(QStringLiteral("ReceiptDate"), 0, 103, 190, 5, QStringLiteral("от ") + info("dateText")));
    o.push_back(text(QStringLiteral("ReceiptPayer"), 0, 109, 190, 5, QStringLiteral("Принято от ") + info("payer")));
    o.push_back(text(QStringLiteral("ReceiptReason"), 0, 115, 190, 5, QStringLiteral("Основание: ") + info("reason")));
    o.push_back(text(QStringLiteral("ReceiptAmount"), 0, 121, 190, 5, QStringLiteral("Сумма ") + amountText("amount")));
    o.push_back(text(QStringLiteral("ReceiptWords"), 0, 127, 190, 10,
                     QStringLiteral("[moneyInWordsRu(<tbInfo.\"amount\">)]")));
    o.push_back(text(QStringLiteral("ReceiptVat"), 0, 138, 190, 5, QStringLiteral("В том числе ") + vatLine()));
    o.push_back(text(QStringLiteral("ReceiptAccountant"), 0, 145, 190, 5,
                     QStringLiteral("Главный бухгалтер ____________ ") + info("accountantGeneral")));
    order.height = 152;
    page.bands.push_back(order);
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TCashIncomeReport::report()
{
    registerFunctions();
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
