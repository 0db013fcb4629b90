// The fiscal servers on zx-server with its call record: the list, the card
// with the registers attached to a server, one opened from its page, and
// the search of a server's ports: the registers found offered ticked, those
// left ticked connected, and the page read again until they show up.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/CashServerInterfaces.h"
#include "trade/fiscal/fmDetectedCashRegisters.h"
#include "trade/tests/TradeSuite.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Opens the list, the card and the search dialog in the client against a running server, then
// checks both what the windows show and which requests the server recorded. The search dialog is
// modal, so a test arms onDetected first and only then calls search, which comes back after the
// dialog has closed. kernelCalls is called once before the measured action to throw away earlier
// requests, so that its next result holds only what the action sent. The column test stands apart:
// it builds the dialog by itself and needs no server.
ZX_SUITE_LABELS(CashServerEndToEnd, "e2e");
ZX_SUITE_LABELS(DetectedCashRegisters, "unit");

using namespace zx;
using namespace zx::test;

namespace {

QString csQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The rows the search dialog offers, "model/number/port/tick" each.
QStringList offered(TfmDetectedCashRegisters& d)
{
    QStringList rows;
    // The two strings go into one arg call, which fills %1 and %2 together, so a percent sign
    // inside a model name cannot be taken for a later place marker.
    for (const TFoundCashRegister& r : d.found())
        rows << QStringLiteral("%1/%2/%3/%4").arg(r.model, r.worksNumber).arg(r.comPort).arg(r.checked ? 1 : 0);
    return rows;
}

class CashServerEndToEnd : public TradeSuite {
public:
    // gtest runs this once before the suite's first test, so requests made by one test can still
    // be in the record when the next one starts.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // Keeps the recorded lines whose number before the first colon is 1001 or more: "1052: 1"
    // gives 1052 and stays, while a line without a number converts to 0 and is dropped. Reading
    // with true also empties the record.
    QStringList kernelCalls()
    {
        QStringList lines;
        for (const QString& line : ServerCalls(admin, true))
            if (line.section(QLatin1Char(':'), 0, 0).toInt() >= 1001)
                lines << line;
        return lines;
    }
    void search(TfmCard* card)
    {
        fi("fiCashServerCard")->doActionClick(card, QString(), TCashServerInterfaces::actionSearch());
    }
    // Runs act on the search dialog when it comes up; left open, it is cancelled.
    void onDetected(bool& shown, const std::function<void(TfmDetectedCashRegisters&)>& act)
    {
        // A zero timer fires on the next turn of an event loop, which is the dialog's own loop
        // once it is open. act is captured by copy because the argument may be gone by then; shown
        // is captured by reference and must outlive the timer.
        QTimer::singleShot(0, [&shown, act] {
            auto* d = qobject_cast<TfmDetectedCashRegisters*>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = true;
            act(*d);
            // Pressing OK in act has normally closed the dialog already. One still open has to be
            // closed here, or its modal loop would keep search from returning.
            if (d->isVisible())
                d->reject();
        });
    }
};

} // namespace

TEST(DetectedCashRegisters, TheColumnsAreHeadedInWordsNotFieldNames)
{
    TfmDetectedCashRegisters dialog;
    QStringList headers;
    // Each column is looked up by its field, so the test fixes the headings and not the order of
    // the columns in the grid.
    for (const char* field : {"isChecked", "model", "worksNumber", "comPort"})
        headers << dialog.grid->model()
                       ->headerData(dialog.grid->columnOf(QLatin1String(field)), Qt::Horizontal)
                       .toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Подключить"), QStringLiteral("Модель"),
                                    QStringLiteral("Заводской номер"), QStringLiteral("COM-порт")}));
}

TEST_F(CashServerEndToEnd, TheCardListsTheServersRegistersAndOpensOneFromItsPage)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiCashServer");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->table.recordCount(), 2);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(CellText(list->table, "name"), csQ("Фискальный сервер склада"));
    EXPECT_EQ(CellText(list->table, "pc"), QStringLiteral("SKLAD-01"));

    TfmCard* card = openCard("fiCashServerCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), csQ("Фискальный сервер № 1"));
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    EXPECT_TRUE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("version"))));
    EXPECT_FALSE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("name"))));
    TJTable* page = CardPageTable(*card, TCashServerInterfaces::pageRegisters());
    ASSERT_TRUE(page);
    QStringList registers;
    for (page->first(); !page->eof(); page->next())
        registers << CellText(*page, "id") + u' ' + CellText(*page, "cashRegisterModel") + u' '
                         + CellText(*page, "connectionStr");
    // Sorting makes the check independent of the order of the page's rows. All three ids have two
    // digits, so text order equals number order.
    registers.sort();
    EXPECT_EQ(registers, QStringList({csQ("40 Терминал-ФА terminal-fa:com:3"),
                                      csQ("41 Терминал-ФА terminal-fa:tcp:192.168.10.21:7778"),
                                      csQ("42 ККТ-1 kkt1:com:5")}));
    ASSERT_TRUE(page->locate(QStringLiteral("id"), TJValue(42)));
    // Edit opens the page's current row, which is why the page is first moved to 42. The opened
    // card is then fetched as the last form of its interface.
    fi("fiCashServerCard")->doMenuEdit(card, page);
    TfmCard* opened = loaded(lastForm<TfmCard>(fi("fiCashRegisterCard")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(CellText(opened->table, "id"), QStringLiteral("42"));
    opened->close();
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashServerEndToEnd, AServerOffLineIsNamedAndNothingIsOffered)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashServerCard", QStringLiteral("2"));
    ASSERT_TRUE(card);
    bool shown = false;
    // Armed with nothing to do, so that a dialog appearing by mistake is noted in shown and
    // cancelled instead of blocking the test.
    onDetected(shown, [](TfmDetectedCashRegisters&) {});
    EXPECT_EQ(errorOf([&] { search(card); }), csQ("Фискальный сервер «Фискальный сервер склада» не на связи."));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(TCashServerInterfaces::polling(*card));
    // The timer may still be waiting with its reference to shown. Running the events here lets it
    // fire while that local exists.
    QApplication::processEvents();
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashServerEndToEnd, UntickingEveryFoundRegisterSendsNothingAndWaitsForNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashServerCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    kernelCalls();
    bool shown = false;
    onDetected(shown, [](TfmDetectedCashRegisters& d) {
        for (d.table.first(); !d.table.eof(); d.table.next()) {
            d.table.edit();
            d.table.fieldByName(QStringLiteral("isChecked"))->setAsInteger(0);
            d.table.post();
        }
        d.btOk->click();
    });
    search(card);
    EXPECT_TRUE(shown);
    // Only the search request itself is left. The connecting request, 1053, must not be sent with
    // an empty list.
    EXPECT_EQ(kernelCalls(), QStringList{QStringLiteral("1052: 1")});
    EXPECT_FALSE(TCashServerInterfaces::polling(*card));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CashServerEndToEnd, TheTickedRegistersAreConnectedInOrderAndThePageGrowsWhileItIsReadAgain)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCashServerCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    TJTable* page = CardPageTable(*card, TCashServerInterfaces::pageRegisters());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->recordCount(), 3);
    kernelCalls();
    QStringList rows;
    QString caption;
    bool shown = false;
    onDetected(shown, [&](TfmDetectedCashRegisters& d) {
        caption = d.windowTitle();
        rows = offered(d);
        EXPECT_EQ(d.table.recNo(), 1) << "the first row is current";
        d.btOk->click();
    });
    search(card);
    ASSERT_TRUE(shown);
    EXPECT_EQ(caption, csQ("Обнаруженные ККТ"));
    EXPECT_EQ(rows, QStringList({csQ("Терминал-ФА/0001299001/7/1"), QStringLiteral("kkt1/0000004802/8/1")}));
    EXPECT_EQ(kernelCalls(), QStringList({QStringLiteral("1052: 1"), QStringLiteral("1053: 1; terminal-fa:com:7; kkt1:com:8")}));
    // The window stays live while the page is read again.
    EXPECT_TRUE(TCashServerInterfaces::polling(*card));
    // The request alone adds no rows: the page keeps its 3 until the server's devices are stepped,
    // and then reaches 3 + 2 = 5.
    EXPECT_EQ(page->recordCount(), 3);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(StepServerDevices(admin), 2);
    // qWaitFor runs the event loop, where the card could be deleted. The guard then turns null and
    // the wait fails instead of reading a dead card.
    QPointer<TfmCard> guard(card);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard && !TCashServerInterfaces::polling(*guard); }, 8000));
    EXPECT_EQ(page->recordCount(), 5);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Every device has its register now.
    prompt.clear();
    // With nothing new to offer the search ends in a message, so no onDetected is armed for it.
    search(card);
    EXPECT_EQ(prompt.lastQuestion().text, csQ("Новых ККТ не обнаружено."));
    card->close();
    EXPECT_TRUE(main.close());
}
