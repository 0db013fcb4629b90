// The print forms of the issues to operators and of the returns from them,
// printed from their cards and, for the waybill's packet, by the issue's id
// alone: what they say, the waybill's line only where there is a waybill,
// a page per machine, a consignment note per issue, and a PDF of each.
//
// The demo's ВО-000001 (1) gave Иванов chips of two expiry dates, wafers
// and a pack of water for ТА-32 and ТА-34 on waybill ПЛ-000015, whose car
// is the ГАЗель Next А123ВС777; ВЗ-000001 (1) brought back the wafers and
// the water he did not load.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportDatabase.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "stock/StockServices.h"
#include "stock/tests/EmplDistrSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

ZX_SUITE_LABELS(EmplDistrPrintEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList printedTexts(const TPreparedPage& page)
{
    QStringList texts;
    for (const TPreparedText& item : page.items)
        texts << item.text;
    return texts;
}

QStringList printedTexts(const TPreparedReport& report)
{
    QStringList texts;
    for (const TPreparedPage& page : report.pages)
        texts << printedTexts(page);
    return texts;
}

class EmplDistrPrintEndToEnd : public EmplDistrSuite {
protected:
    // The card's print forms by name, each prepared as the print menu would,
    // and written to a PDF that must be there afterwards.
    std::optional<TPreparedReport> print(TfmCard* c, const QString& name)
    {
        int index = -1;
        for (size_t i = 0; i < c->printReports().size(); ++i)
            if (c->printReports()[i]->name == name)
                index = int(i);
        EXPECT_GE(index, 0) << name.toStdString();
        if (index < 0)
            return std::nullopt;
        TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
        std::optional<TPreparedReport> prepared;
        reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
        const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
        // One form prints at once; of several the menu offers them.
        c->mnPrintReport->trigger();
        if (c->printReports().size() > 1) {
            reports.menu()->close();
            reports.printReportClick(-index);
        }
        if (prepared) {
            const QString file = pdfDir.filePath(name + QStringLiteral(".pdf"));
            ExportReportToPdf(*prepared, file, name);
            QFile pdf(file);
            EXPECT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
            EXPECT_TRUE(pdf.read(5) == "%PDF-") << file.toStdString();
            EXPECT_GT(pdf.size(), 1000);
        }
        return prepared;
    }
    // The day of a document as the forms print it.
    QString dayText(const char* table, int id)
    {
        return value(QStringLiteral("select lpad(extract(day from docDt), 2, '0') || '.' || lpad(extract(month from "
                                    "docDt), 2, '0') || '.' || extract(year from docDt) from %1 where id = %2")
                         .arg(QLatin1String(table))
                         .arg(id));
    }

    QTemporaryDir pdfDir;
};

} // namespace

// The issue: its number, warehouse, operator, waybill, point and arrival,
// a line per batch with its expiry date, the quantities without zeros, the
// two signatures and the page counter with no packet before it.
TEST_F(EmplDistrPrintEndToEnd, TheIssuePrintsItsHeaderWaybillAndBatches)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->printReports().size(), 3u);
    EXPECT_EQ(c->printReports()[0]->name, "Выдача товаров сотруднику");
    EXPECT_EQ(c->printReports()[1]->name, "Распределение товаров по автоматам");
    EXPECT_EQ(c->printReports()[2]->name, "Товарно-транспортная накладная");

    const auto issue = print(c, QStringLiteral("Выдача товаров сотруднику"));
    ASSERT_TRUE(issue);
    ASSERT_EQ(issue->pages.size(), 1u);
    const QStringList texts = printedTexts(*issue);
    const QString day = dayText("tbDocEmplDistr", 1);
    const QString soon = demoDay(10).toString(QStringLiteral("dd.MM.yyyy"));
    for (const QString& text :
         {QStringLiteral("Выдача товаров сотруднику № ВО-000001 от ") + day, QStringLiteral("Основной склад"),
          QStringLiteral("Иванов Иван Петрович"),
          QStringLiteral("Путевой лист № ПЛ-000015 от ") + demoDay(-1).toString(QStringLiteral("dd.MM.yyyy")),
          QStringLiteral("Торговая точка: Точка 72, бизнес-центр"), QStringLiteral("Чипсы, годен до ") + soon,
          QStringLiteral("Отпустил: ____________________"), QStringLiteral("Получил: ____________________"),
          QStringLiteral("Страница 1 из 1")})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\n" << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("Планируемое время прибытия: ")).size(), 1);
    // Chips 10 of the first batch, then 6; a pack of water.
    const qsizetype chips = texts.indexOf(QStringLiteral("Чипсы, годен до ") + soon);
    ASSERT_GE(chips, 1);
    EXPECT_EQ(texts[chips + 1], "10");
    EXPECT_EQ(texts[chips + 2], "шт");
    EXPECT_TRUE(texts.contains(QStringLiteral("уп")));
    c->close();
}

// The spread: a page per machine, each headed by its point and name, its
// lines numbered from 1, the page counter across them.
TEST_F(EmplDistrPrintEndToEnd, TheSpreadPrintsAPagePerMachine)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const auto spread = print(c, QStringLiteral("Распределение товаров по автоматам"));
    ASSERT_TRUE(spread);
    ASSERT_EQ(spread->pages.size(), 2u);
    const QStringList first = printedTexts(spread->pages[0]);
    const QStringList second = printedTexts(spread->pages[1]);
    EXPECT_TRUE(first.contains(QStringLiteral("Точка 72, бизнес-центр, ТА-32 Снеки"))) << first.join(u'|').toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Точка 72, бизнес-центр, ТА-34 Снеки")));
    EXPECT_TRUE(second.contains(QStringLiteral("Точка 72, бизнес-центр, ТА-34 Снеки")))
        << second.join(u'|').toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Путевой лист № ПЛ-000015 от ")
                               + demoDay(-1).toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_FALSE(first.contains(QStringLiteral("Торговая точка: Точка 72, бизнес-центр"))) << "no point line here";
    EXPECT_EQ(first.last(), "Страница 1 из 2");
    EXPECT_EQ(second.last(), "Страница 2 из 2");
    // Each machine's lines from 1: ТА-34 gets chips of two dates and wafers.
    const qsizetype head = second.indexOf(QStringLiteral("Ед."));
    ASSERT_GE(head, 0);
    EXPECT_EQ(second[head + 1], "1");
    EXPECT_EQ(second.count(QStringLiteral("3")), 1) << second.join(u'|').toStdString();
    c->close();
}

// The consignment note: a page for the issue, the firm as consignor, the
// warehouse and the point with their addresses, the driver with his
// licence, the waybill's car, the goods with their count and total.
TEST_F(EmplDistrPrintEndToEnd, TheConsignmentNoteNamesTheCarTheDriverAndBothPoints)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const auto ttn = print(c, QStringLiteral("Товарно-транспортная накладная"));
    ASSERT_TRUE(ttn);
    ASSERT_EQ(ttn->pages.size(), 1u);
    const QStringList texts = printedTexts(*ttn);
    const QString day = dayText("tbDocEmplDistr", 1);
    for (const QString& text :
         {QStringLiteral("ТОВАРНО-ТРАНСПОРТНАЯ НАКЛАДНАЯ № ВО-000001 от ") + day,
          QStringLiteral("ГАЗель Next, гос. номер А123ВС777"),
          QStringLiteral("Иванов Иван Петрович, удостоверение № 77 12 345678"),
          QStringLiteral("Общество с ограниченной ответственностью «Вендинг», 125009, г. Москва, ул. Тверская, д. 7, "
                         "оф. 12, тел. +7 495 100-20-30"),
          QStringLiteral("Основной склад, 127015, Москва г, Новодмитровская ул, дом 2, строение 5, тел. +7 495 100-20-40"),
          QStringLiteral("Точка 72, бизнес-центр, 125009, Москва г, Тверская ул, дом 7, тел. +7 495 100-20-30"),
          QStringLiteral("по ОКПО 12345678"), QStringLiteral("Итого наименований: 4; количество:"), QStringLiteral("29"),
          QStringLiteral("Страница 1 из 1")})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\n" << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Отпуск разрешил: ____________ Сидоров Пётр Ильич")).size() == 1)
        << texts.join(u'|').toStdString();
    c->close();
}

// An issue without a waybill or point prints neither line.
TEST_F(EmplDistrPrintEndToEnd, WithoutAWaybillTheIssueHasNoWaybillLine)
{
    TfmMain main(context);
    main.show();
    exec(QStringLiteral("insert into tbDocEmplDistr (id, isActual, docNo, docDt, firm_id, warehouse_id, employee_id) "
                        "values (9821, 0, 'ВО-9821', '%1', 1, 1, 4)")
             .arg(demoAt(0, QTime(7, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    exec(QStringLiteral("insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, quantity, okei_id, coeff) "
                        "values (9821, 15, 2, 1, 1)"));
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("9821"));
    ASSERT_TRUE(c);
    const auto issue = print(c, QStringLiteral("Выдача товаров сотруднику"));
    ASSERT_TRUE(issue);
    const QStringList texts = printedTexts(*issue);
    EXPECT_TRUE(texts.contains(QStringLiteral("Вафли 'Артек'"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Путевой лист")).isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Торговая точка")).isEmpty());
    EXPECT_TRUE(texts.filter(QStringLiteral("Планируемое время")).isEmpty());
    // The waybill band's room goes to the lines: they follow the title.
    const auto& items = issue->pages[0].items;
    double captionTop = -1;
    for (const TPreparedText& item : items)
        if (item.text == QStringLiteral("Товар"))
            captionTop = item.rect.top();
    EXPECT_DOUBLE_EQ(captionTop, 10 + 24);
    c->close();
}

// The waybill's packet prints each issue's consignment note by its id, a
// page each, with the packet's title before the page counter.
TEST_F(EmplDistrPrintEndToEnd, ThePacketPrintsAConsignmentNotePerIssue)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    const QString packet = QStringLiteral("Пакет документов путевого листа №ПЛ-000015 от %1. ")
                               .arg(demoDay(-1).toString(QStringLiteral("dd.MM.yyyy")));
    for (const int id : {1, 2}) {
        SCOPED_TRACE(id);
        std::shared_ptr<TReport> ttn = ttnReport();
        ttn->setVariable(QStringLiteral("ID"), id);
        ttn->setVariableExpression(QStringLiteral("WAYBILL_PACKET"), u'\'' + packet + u'\'');
        const TPreparedReport prepared = ttn->prepare();
        ASSERT_EQ(prepared.pages.size(), 1u);
        const QStringList texts = printedTexts(prepared);
        EXPECT_EQ(texts.last(), packet + QStringLiteral("Страница 1 из 1"));
        EXPECT_EQ(texts.filter(QStringLiteral("ТОВАРНО-ТРАНСПОРТНАЯ НАКЛАДНАЯ № ВО-00000%1").arg(id)).size(), 1);
    }
    // The other two forms are there for the packet as well.
    for (const std::shared_ptr<TReport>& r : {emplDistrCardReport(), emplDistrCardVMReport()}) {
        r->setVariable(QStringLiteral("ID"), 2);
        const TPreparedReport prepared = r->prepare();
        ASSERT_FALSE(prepared.pages.empty());
        EXPECT_TRUE(printedTexts(prepared).contains(QStringLiteral("Петрова Мария Олеговна")));
    }
}

// The return prints what the operator brought back from the card's lines.
TEST_F(EmplDistrPrintEndToEnd, TheReturnPrintsItsLines)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplReturnCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->printReports().size(), 1u);
    const auto printed = print(c, QStringLiteral("Возврат товаров от сотрудника"));
    ASSERT_TRUE(printed);
    const QStringList texts = printedTexts(*printed);
    const QString day = dayText("tbDocEmplReturn", 1);
    for (const QString& text :
         {QStringLiteral("Возврат товаров от сотрудника № ВЗ-000001 от ") + day, QStringLiteral("Склад:"),
          QStringLiteral("Основной склад"), QStringLiteral("Сотрудник:"), QStringLiteral("Иванов Иван Петрович"),
          QStringLiteral("Вафли 'Артек', годен до ") + demoDay(30).toString(QStringLiteral("dd.MM.yyyy")),
          QStringLiteral("6"), QStringLiteral("уп"), QStringLiteral("Отпустил: ____________________")})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\n" << texts.join(u'|').toStdString();
    c->close();
}
