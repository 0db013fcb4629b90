// The print forms of the operators' counts, postings and write-offs, printed
// from the demo's cards: ИО-000001, the count of Иванов's van, with its
// posting ООП-000001 (a bag of chips at 55) and write-off СОП-000001 (two
// broken wafers); each with what it says and a PDF of it.

#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/EmplOwnSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Each test opens the document with id 1 in its card, collects the texts of one named print form
// through cardPrintTexts and looks for the expected strings among them. The date in a title is
// read from the database by day(), so no calendar date is written into the expectations. The tests
// only read the demo's documents and save nothing.
ZX_SUITE_LABELS(EmplOwnPrintEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class EmplOwnPrintEndToEnd : public EmplOwnSuite {
protected:
    // Builds dd.MM.yyyy in SQL: extract yields bare numbers, so lpad turns day 5 of month 3 into
    // "05.03". The id is fixed at 1 and must stay the same as that of the card the test opens.
    QString day(const char* table)
    {
        return value(QStringLiteral("select lpad(extract(day from docDt), 2, '0') || '.' || lpad(extract(month from "
                                    "docDt), 2, '0') || '.' || extract(year from docDt) from %1 where id = 1")
                         .arg(QLatin1String(table)));
    }
    // A wanted string must equal a whole printed text, as a part of a longer one does not count;
    // order and repeats go unchecked. EXPECT lets one run report each missing string, with the
    // full list beside it.
    static void expectAll(const QStringList& texts, const QStringList& wanted)
    {
        for (const QString& text : wanted)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\n" << texts.join(u'|').toStdString();
    }

};

TEST_F(EmplOwnPrintEndToEnd, TheCountPrintsItsLinesWithTheirDifferences)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplInvCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const QStringList texts = cardPrintTexts(c, QStringLiteral("Инвентаризация товаров"));
    expectAll(texts, {QStringLiteral("Инвентаризация товаров у оператора № ИО-000001 от ") + day("tbDocEmplInv"),
                      QStringLiteral("Оператор:"), QStringLiteral("Иванов Иван Петрович"), QStringLiteral("Организация:"),
                      QStringLiteral("ООО «Вендинг»"), QStringLiteral("Учетное\nкол-во"), QStringLiteral("Отклонение"),
                      QStringLiteral("Всего наименований: 3")});
    // The wafers: counted 4, booked 6, 2 short.
    const qsizetype wafers = texts.indexOf(QStringLiteral("Вафли 'Артек', годен до ")
                                           + demoDay(30).toString(QStringLiteral("dd.MM.yyyy")));
    // Without this stop a missing name would give -1, and mid(0, 4) below would compare the first
    // four texts of the form instead.
    ASSERT_GE(wafers, 0) << texts.join(u'|').toStdString();
    // The cells follow the name in print order: counted, unit, booked, difference, here 4 - 6 =
    // -2.
    EXPECT_EQ(texts.mid(wafers + 1, 4), (QStringList{QStringLiteral("4"), QStringLiteral("шт"), QStringLiteral("6"),
                                                     QStringLiteral("-2")}));
}

// Because whole texts are matched, "55,00 руб." has to be printed on its own; the closing line
// that also contains it cannot stand in for it.
TEST_F(EmplOwnPrintEndToEnd, ThePostingPrintsItsSumTwiceWithTheCurrency)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplPostingCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const QStringList texts = cardPrintTexts(c, QStringLiteral("Оприходование товаров"));
    expectAll(texts, {QStringLiteral("Оприходование товаров на оператора № ООП-000001 от ") + day("tbDocEmplPosting"),
                      QStringLiteral("Иванов Иван Петрович"), QStringLiteral("Цена"), QStringLiteral("Сумма"),
                      QStringLiteral("55,00"), QStringLiteral("На сумму:"), QStringLiteral("55,00 руб."),
                      QStringLiteral("Всего наименований: 1, На сумму: 55,00 руб.")});
}

TEST_F(EmplOwnPrintEndToEnd, TheWriteOffKeepsTheLatinLetterOfItsTitle)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDiscCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const QStringList texts = cardPrintTexts(c, QStringLiteral("Списание товаров"));
    const QString title = QStringLiteral("Списание товаров c оператора № СОП-000001 от ") + day("tbDocEmplDisc");
    expectAll(texts, {title, QStringLiteral("Иванов Иван Петрович"), QStringLiteral("Всего наименований: 1"),
                      QStringLiteral("2")});
    // Index 17 follows "Списание" (8), a space, "товаров" (7) and a space. This checks the
    // expected string itself: retyped with the Cyrillic letter it would look the same, yet no
    // longer pin the printed one.
    EXPECT_EQ(title.at(17), QChar(u'c')) << "the Latin c, not the Cyrillic с";
}

} // namespace
