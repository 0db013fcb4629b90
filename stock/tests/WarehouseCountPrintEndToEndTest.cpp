// The print forms of the warehouse's inventory, posting and write-off,
// printed from the demo's cards: ИН-001, the count of the Mytishchi
// warehouse, with the posting ОП-001 of its surplus water and the write-off
// СП-001 of its missing chips; each with its lines, its totals, its
// signatures and a PDF of it.

#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/WarehouseSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Prints three of the demo's warehouse cards and checks the texts that land on the prepared pages.
// Each test builds and shows the main window, then print() opens the card and hands it to the
// suite's cardPrintTexts, which triggers the print menu and writes the PDF. The texts come back as
// one flat list, page by page, so a goods line is found by its item text and its cells are read
// from the entries right after it.
ZX_SUITE_LABELS(WarehouseCountPrintEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class WarehouseCountPrintEndToEnd : public WarehouseSuite {
protected:
    // The texts of the print form of the card's first document.
    QStringList print(const char* card, const QString& name)
    {
        TfmCard* c = openCard(card, QStringLiteral("1"));
        EXPECT_TRUE(c);
        // EXPECT_TRUE only records the failure, so a null card has to leave here; the empty list
        // then fails the caller's checks too.
        if (!c)
            return {};
        // The name must equal that of the card's single print form, and it also names the PDF.
        return cardPrintTexts(c, name);
    }
    static void expectAll(const QStringList& texts, const QStringList& wanted)
    {
        // A whole entry has to match, so a label and its value printed as separate texts are
        // listed separately.
        for (const QString& text : wanted)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\n" << texts.join(u'|').toStdString();
    }
    static void expectStarting(const QStringList& texts, const QString& start)
    {
        // Exactly one entry may begin this way: a heading missing or printed twice fails. Escaping
        // keeps punctuation in the start literal.
        EXPECT_EQ(texts.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(start))).size(), 1)
            << start.toStdString() << "\n" << texts.join(u'|').toStdString();
    }
    static QString item(const char* name, int keepingDays)
    {
        // The date is counted from the demo's today, so 10 means ten days ahead. Zero would print
        // today, whereas batch() takes it as no date.
        return QString::fromUtf8(name) + QStringLiteral(", годен до ")
               + demoDay(keepingDays).toString(QStringLiteral("dd.MM.yyyy"));
    }

};

const QStringList kSigned{QStringLiteral("Организация:"), QStringLiteral("Склад:"), QStringLiteral("Склад Мытищи"),
                          QStringLiteral("Кладовщик: ____________________"),
                          QStringLiteral("Утвердил: ____________________")};

TEST_F(WarehouseCountPrintEndToEnd, TheInventoryPrintsEveryCountedLineWithItsDifference)
{
    TfmMain main(context);
    main.show();
    const QStringList texts = print("fiDocInventoryCard", QStringLiteral("Инвентаризация товаров"));
    expectStarting(texts, QStringLiteral("Инвентаризация товаров на складе № ИН-001 от "));
    expectAll(texts, kSigned);
    // The column heading is matched with its line break inside.
    expectAll(texts, {QStringLiteral("Учетное\nкол-во"), QStringLiteral("Отклонение"),
                      QStringLiteral("Всего наименований: 4"), QStringLiteral("Примечание: Пересчёт склада в Мытищах")});
    // The chips: 27 counted, 30 booked, 3 short.
    const qsizetype chips = texts.indexOf(item("Чипсы", 10));
    // Stops here because indexOf gives -1 when nothing is found, and mid(0, 4) would then compare
    // the first texts of the page.
    ASSERT_GE(chips, 0) << texts.join(u'|').toStdString();
    // In printed order: counted, unit, booked, difference, with 27 - 30 = -3.
    EXPECT_EQ(texts.mid(chips + 1, 4),
              (QStringList{QStringLiteral("27"), QStringLiteral("шт"), QStringLiteral("30"), QStringLiteral("-3")}));
}

TEST_F(WarehouseCountPrintEndToEnd, ThePostingPrintsItsLinesItsSumAndTheInventoryItCameFrom)
{
    TfmMain main(context);
    main.show();
    const QStringList texts = print("fiDocPostingCard", QStringLiteral("Оприходование товаров"));
    expectStarting(texts, QStringLiteral("Оприходование товаров № ОП-001 от "));
    expectStarting(texts, QStringLiteral("По инвентаризации № ИН-001 от "));
    expectAll(texts, kSigned);
    expectAll(texts, {item("Вода 0,5 л", 100), QStringLiteral("Цена"), QStringLiteral("Сумма"), QStringLiteral("Итого:"),
                      QStringLiteral("Примечание: Излишки по инвентаризации")});
    // Count and sum share one text, and only its beginning is compared.
    expectStarting(texts, QStringLiteral("Всего наименований: 1, На сумму: 600"));
}

TEST_F(WarehouseCountPrintEndToEnd, TheWriteOffPrintsItsLinesAndTheInventoryItCameFrom)
{
    TfmMain main(context);
    main.show();
    const QStringList texts = print("fiDocDiscardingCard", QStringLiteral("Списание товаров"));
    expectStarting(texts, QStringLiteral("Списание товаров № СП-001 от "));
    expectStarting(texts, QStringLiteral("По инвентаризации № ИН-001 от "));
    expectAll(texts, kSigned);
    expectAll(texts, {QStringLiteral("Всего наименований: 1"), QStringLiteral("Примечание: Недостача по инвентаризации")});
    const qsizetype chips = texts.indexOf(item("Чипсы", 10));
    ASSERT_GE(chips, 0) << texts.join(u'|').toStdString();
    // The quantity written off is the 3 the inventory came out short.
    EXPECT_EQ(texts.mid(chips + 1, 2), (QStringList{QStringLiteral("3"), QStringLiteral("шт")}));
}

} // namespace
