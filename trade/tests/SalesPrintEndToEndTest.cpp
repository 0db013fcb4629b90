// The sales documents' printed forms on the real cards over the suite's
// zx-server: each card's own forms head its print menu before the stored
// ones, and each form, prepared and exported to PDF, holds the document's
// number, its lines, its total and the total in words.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/base/AmountInWords.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/sales/SalesReports.h"
#include "trade/tests/TradeCardSuite.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

ZX_SUITE_LABELS(SalesPrintEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class SalesPrintEndToEnd : public TradeCardSuite {
protected:
    // The captions of the card's print menu, in order, without "Настройка...".
    QStringList printMenu(TfmCard* card)
    {
        TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
        // A card with one form prints it at once, without its menu.
        reports.ShowPreview = [](TReport&) {};
        const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
        card->mnPrintReport->trigger();
        QStringList items;
        for (QAction* a : reports.menu()->actions())
            if (!a->isSeparator() && a->text() != QStringLiteral("Настройка..."))
                items << a->text();
        reports.menu()->hide();
        return items;
    }
    // The texts of the report chosen by its menu caption, as laid out; the
    // PDF written from them must be a PDF.
    QStringList printed(TfmCard* card, const QString& name)
    {
        TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
        std::optional<TPreparedReport> prepared;
        reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
        const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
        card->mnPrintReport->trigger();
        for (QAction* a : reports.menu()->actions())
            if (a->text() == name)
                a->trigger();
        reports.menu()->hide();
        if (!prepared)
            return {};
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("form.pdf"));
        ExportReportToPdf(*prepared, file, name);
        QFile pdf(file);
        EXPECT_TRUE(pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-") << name.toStdString();
        QStringList texts;
        for (const TPreparedPage& page : prepared->pages)
            for (const TPreparedText& item : page.items)
                texts << item.text;
        return texts;
    }
    static bool holds(const QStringList& texts, const QString& part)
    {
        for (const QString& t : texts)
            if (t.contains(part))
                return true;
        return false;
    }
    // A posted return of ООО "Ромашка": 2 packs of chips at 55 and a bottle
    // of water at 40, VAT included.
    QString insertReturn()
    {
        if (value(QStringLiteral("select count(*) from tbDocSaleReturn where id = 11290")) == "1")
            return QStringLiteral("11290");
        exec(QStringLiteral("insert into tbDocSaleReturn (id, isActual, docNo, docDt, firm_id, client_id, contract_id, "
                            "warehouse_id, currency_id, currencyRate) values (11290, 1, 'ВП-Т01', '%1', 1, 2, 1, 1, 1, 1)")
                 .arg(demoAt(-1, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        exec(QStringLiteral("insert into tbDocSaleReturnDetail (docSaleReturn_id, nomenclature_id, quantity, okei_id, "
                            "coeff, price, amount, ndsRate_id, ndsAmount) values (11290, 14, 2, 1, 1, 55, 110, 3, "
                            "18.33)"));
        exec(QStringLiteral("insert into tbDocSaleReturnDetail (docSaleReturn_id, nomenclature_id, quantity, okei_id, "
                            "coeff, price, amount, ndsRate_id, ndsAmount) values (11290, 12, 1, 1, 1, 40, 40, 3, "
                            "6.67)"));
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = "
                            "'tbDocSaleReturn'), 11290)"));
        return QStringLiteral("11290");
    }
};

} // namespace

// Each card lists its own forms first, in their order, and the server's
// stored forms after them (the demo keeps a "Счёт" for the sale card).
TEST_F(SalesPrintEndToEnd, TheCardsOwnFormsHeadThePrintMenu)
{
    TfmMain main(context);
    main.show();
    const QString returnId = insertReturn();
    const struct {
        const char* card;
        QString id;
        QStringList menu;
    } cases[] = {
        {"fiDocSaleCard", QStringLiteral("31"),
         {QStringLiteral("Товарная накладная ТОРГ-12"), QStringLiteral("Счёт-фактура"),
          QStringLiteral("Реализация товаров"), QStringLiteral("Счёт")}},
        {"fiDocRequestCard", value(QStringLiteral("select id from tbDocRequest where docNo = 'ЗП-000003'")),
         {QStringLiteral("Счёт на оплату"), QStringLiteral("Заявка покупателя")}},
        {"fiDocSaleReturnCard", returnId, {QStringLiteral("Возврат от покупателя")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        TfmCard* card = openCard(c.card, c.id);
        ASSERT_TRUE(card);
        EXPECT_EQ(printMenu(card), c.menu);
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// Every form of every card prints the document's number, each line's goods,
// the total and the total in words; the return prints what it took back.
TEST_F(SalesPrintEndToEnd, EachFormHoldsTheNumberTheLinesAndTheAmountInWords)
{
    TfmMain main(context);
    main.show();
    const QString returnId = insertReturn();
    const QString requestId = value(QStringLiteral("select id from tbDocRequest where docNo = 'ЗП-000003'"));
    const struct {
        const char* card;
        QString id;
        const char* table;
        std::vector<TSalesPrintForm> forms;
        QStringList goods;
        double total;
        const char* totalText; // the whole roubles as the totals show them
    } cases[] = {
        // The regular customer's sale: a box of 24 at the 10 % discount and
        // five wafers.
        {"fiDocSaleCard", QStringLiteral("31"), "tbDocSale",
         {TSalesPrintForm::Torg12, TSalesPrintForm::SchetFactura, TSalesPrintForm::SaleCard},
         {value(QStringLiteral("select name from tbNomenclature where id = 12")),
          value(QStringLiteral("select name from tbNomenclature where id = 15"))},
         1089, "1 089"},
        {"fiDocRequestCard", requestId, "tbDocRequest", {TSalesPrintForm::Invoice, TSalesPrintForm::RequestCard},
         {value(QStringLiteral("select name from tbNomenclature where id = 15")),
          value(QStringLiteral("select name from tbNomenclature where id = 34"))},
         1580, "1 580"},
        {"fiDocSaleReturnCard", returnId, "tbDocSaleReturn", {TSalesPrintForm::SaleReturnCard},
         {value(QStringLiteral("select name from tbNomenclature where id = 14")),
          value(QStringLiteral("select name from tbNomenclature where id = 12"))},
         150, "150"},
    };
    for (const auto& c : cases) {
        TfmCard* card = openCard(c.card, c.id);
        ASSERT_TRUE(card) << c.card;
        const QString docNo = value(QStringLiteral("select docNo from %1 where id = %2").arg(QLatin1String(c.table), c.id));
        ASSERT_FALSE(docNo.isEmpty());
        for (TSalesPrintForm form : c.forms) {
            const QString name = TSalesReports::reportName(form);
            SCOPED_TRACE(name.toStdString());
            const QStringList texts = printed(card, name);
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_TRUE(holds(texts, QStringLiteral("№ ") + docNo)) << texts.join(u'|').toStdString();
            for (const QString& goods : c.goods)
                EXPECT_EQ(texts.count(goods), 1) << goods.toStdString();
            EXPECT_EQ(texts.count(MoneyInWordsRu(c.total)), 1) << texts.join(u'|').toStdString();
            // The decimal separator is the locale's.
            const QString total = QString::fromUtf8(c.totalText);
            EXPECT_TRUE(texts.contains(total + QStringLiteral(",00")) || texts.contains(total + QStringLiteral(".00")))
                << texts.join(u'|').toStdString();
        }
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// The government forms carry both parties' requisites and the firm's
// signatories; the bill names the firm's bank account.
TEST_F(SalesPrintEndToEnd, TheFormsCarryThePartiesRequisites)
{
    TfmMain main(context);
    main.show();
    exec(QStringLiteral("update tbFirm set inn = '7701000001', kpp = '770101001', generalManager = 'Сидоров А. А.', "
                        "accountantGeneral = 'Кузнецова Б. Б.' where id = 1"));
    exec(QStringLiteral("update tbClient set kpp = '770801001' where id = 8"));
    TfmCard* sale = openCard("fiDocSaleCard", QStringLiteral("31"));
    ASSERT_TRUE(sale);
    for (TSalesPrintForm form : {TSalesPrintForm::Torg12, TSalesPrintForm::SchetFactura}) {
        const QStringList texts = printed(sale, TSalesReports::reportName(form));
        SCOPED_TRACE(texts.join(u'|').toStdString());
        EXPECT_TRUE(holds(texts, QStringLiteral("7701000001")));
        EXPECT_TRUE(holds(texts, QStringLiteral("770101001")));
        EXPECT_TRUE(holds(texts, QStringLiteral("770801001")));
        EXPECT_TRUE(holds(texts, QStringLiteral("Сидоров А. А.")));
        EXPECT_TRUE(holds(texts, QStringLiteral("Кузнецова Б. Б.")));
    }
    sale->close();

    const QString account = value(QStringLiteral("select first 1 accountNumber from tbBankAccount where firm_id = 1 "
                                                 "and isDeleted = 0 order by isMain desc, id"));
    TfmCard* request = openCard("fiDocRequestCard",
                                value(QStringLiteral("select id from tbDocRequest where docNo = 'ЗП-000003'")));
    ASSERT_TRUE(request);
    const QStringList bill = printed(request, TSalesReports::reportName(TSalesPrintForm::Invoice));
    if (!account.isEmpty())
        EXPECT_TRUE(bill.contains(account)) << bill.join(u'|').toStdString();
    request->close();
    EXPECT_TRUE(main.close());
}

// An unposted sale has no amount of its own yet: its forms print what its
// lines hold, not 0.
TEST_F(SalesPrintEndToEnd, AnUnpostedSalePrintsTheSumOfItsLines)
{
    TfmMain main(context);
    main.show();
    ASSERT_EQ(value(QStringLiteral("select isActual from tbDocSale where id = 33")), "0");
    exec(QStringLiteral("update tbDocSale set amount = 0 where id = 33"));
    TfmCard* sale = openCard("fiDocSaleCard", QStringLiteral("33"));
    ASSERT_TRUE(sale);
    const QStringList texts = printed(sale, TSalesReports::reportName(TSalesPrintForm::SaleCard));
    EXPECT_EQ(texts.count(MoneyInWordsRu(240.0)), 1) << texts.join(u'|').toStdString();
    sale->close();
    EXPECT_TRUE(main.close());
}
