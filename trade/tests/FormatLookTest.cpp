// Numbers and dates as a Russian bookkeeper reads them, over the demo
// database, for a person at a display: not a check, and ctest leaves the
// suite out. Run it by hand on a display, on an English or C system:
//
//   LANG=C LC_ALL=C DISPLAY=:72 QT_QPA_PLATFORM=xcb build-test/trade/zxtrade_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FormatLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-format-<case>.png and prints the texts worth reading.

#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/NullableDateEdit.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "trade/tests/TradeSuite.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void FormatLookSettle(int ms = 600)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void FormatLookShoot(const char* name)
{
    FormatLookSettle();
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-format-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

void FormatLookMaximize(TfmMain& main, QWidget* form)
{
    main.move(0, 0);
    main.resize(1400, 900);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == form || sub->isAncestorOf(form))
            sub->showMaximized();
}

void FormatLookPrintFields(const TDataSet& t, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const TField* f = t.findField(QLatin1String(name)))
            std::printf("  %s = \"%s\"\n", name, qPrintable(f->displayText()));
}

void FormatLookShowPage(TfmCard* card, const QString& caption)
{
    if (!card->PageControl)
        return;
    for (int i = 0; i < card->PageControl->count(); ++i)
        if (card->PageControl->tabText(i) == caption)
            card->PageControl->setCurrentIndex(i);
}

} // namespace

class DISABLED_FormatLook : public TradeSuite {};

// The receipt card's fiscal sign and document number, read against the
// printed receipt digit by digit.
TEST_F(DISABLED_FormatLook, ReceiptCardFiscalSign)
{
    TfmMain main(context);
    main.show();
    const QString id = value(QStringLiteral("select first 1 id from tbVmSale where fp > 1000 order by id desc"));
    ASSERT_FALSE(id.isEmpty());
    TfmCard* card = openCard("fiVmSaleCard", id);
    ASSERT_TRUE(card);
    FormatLookMaximize(main, card);
    FormatLookShowPage(card, QStringLiteral("Фискальный документ"));
    FormatLookPrintFields(card->table, {"fp", "fd", "amount"});
    FormatLookShoot("receipt-fp");
}

// A money card: the amount with its kopecks in the Russian form.
TEST_F(DISABLED_FormatLook, MoneyCard)
{
    TfmMain main(context);
    main.show();
    const QString id =
        value(QStringLiteral("select first 1 id from tbDocCashIncome where amount >= 1000 order by id desc"));
    ASSERT_FALSE(id.isEmpty());
    TfmCard* card = openCard("fiDocCashIncomeCard", id);
    ASSERT_TRUE(card);
    FormatLookMaximize(main, card);
    FormatLookPrintFields(card->table, {"docNo", "amount", "docDt"});
    FormatLookShoot("money-card");
}

// The salary card's year.
TEST_F(DISABLED_FormatLook, SalaryCardYear)
{
    TfmMain main(context);
    main.show();
    const QString id = value(QStringLiteral("select first 1 id from tbDocSalary order by id desc"));
    ASSERT_FALSE(id.isEmpty());
    TfmCard* card = openCard("fiDocSalaryCard", id);
    ASSERT_TRUE(card);
    FormatLookMaximize(main, card);
    FormatLookPrintFields(card->table, {"period_year", "amount"});
    FormatLookShoot("salary-card");
}

// A list's footer totals.
TEST_F(DISABLED_FormatLook, ListFooter)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    showLastDays(list, 62);
    FormatLookMaximize(main, list);
    FormatLookShoot("footer");
}

// A card's date editor with its calendar open, whatever LANG says.
TEST_F(DISABLED_FormatLook, DateEditor)
{
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* edit = new TNullableDateEdit(&window);
    edit->setValue(QDate(2026, 12, 10));
    box->addWidget(edit);
    box->addStretch(1);
    window.move(40, 40);
    window.resize(320, 280);
    window.show();
    FormatLookSettle();
    // F4 opens a date editor's calendar, as the arrow does.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    FormatLookSettle();
    QCalendarWidget* calendar = edit->calendarWidget();
    // Without a window manager the key may find no focus: the popup is shown
    // where the arrow would drop it.
    if (calendar && !calendar->isVisible()) {
        calendar->window()->move(edit->mapToGlobal(QPoint(0, edit->height())));
        calendar->window()->show();
        FormatLookSettle();
    }
    if (calendar)
        std::printf("  calendar shown %d, month \"%s\"\n", int(calendar->isVisible()),
                    qPrintable(calendar->locale().standaloneMonthName(calendar->monthShown())));
    std::printf("  text = \"%s\", system locale %s\n", qPrintable(edit->text()), qPrintable(QLocale::system().name()));
    FormatLookShoot("date-editor");
}
