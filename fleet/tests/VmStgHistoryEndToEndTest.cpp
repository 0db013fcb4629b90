// The settings history of ТА-31 on zx-server. Six weeks ago five linked
// posted visits (271 to 275) changed its drink 3 from water to juice (272), gave
// it a standard price (273) and a stronger recipe (274), and changed container
// 1's material and recipe mode (275).

#include "core/data/Field.h"
#include "fleet/settings/fmVmStgHistory.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VmStgHistoryEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Reads each record through recordAt and intAt instead of walking the table, so the current row
// stays put and the ids come back in the table's own order.
QList<int> vsheIds(TDataSet& t)
{
    QList<int> ids;
    for (int i = 0; i < t.recordCount(); ++i)
        ids << int(t.fieldByName(QStringLiteral("id"))->intAt(t.recordAt(i)));
    return ids;
}

// Makes the asked document the current row, a side effect later reads of the table see. A missing
// id gives a text naming it, so the comparison fails with the number instead of quoting whichever
// row was current before.
QString vsheChanges(TfmVmStgHistory& form, int id)
{
    if (!form.table.locate(QStringLiteral("id"), TJValue(id)))
        return QStringLiteral("(no row %1)").arg(id);
    return form.table.fieldByName(QStringLiteral("changes"))->asString();
}

// Joins the four flags in the order product, filler, price, receipt: "0010" is a price change
// alone and "0100" a container change alone. This also moves the current row.
QString vsheFlags(TfmVmStgHistory& form, int id)
{
    if (!form.table.locate(QStringLiteral("id"), TJValue(id)))
        return QStringLiteral("(no row)");
    QString flags;
    for (const char* f : {"product_changed", "filler_changed", "price_changed", "receipt_changed"})
        flags += form.table.fieldByName(QLatin1String(f))->asString();
    return flags;
}

} // namespace

class VmStgHistoryEndToEnd : public FleetSuite {
public:
    // Runs once, before the first test, so the four tests share one server process.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // Opens the form by its key as another window would. The wait runs the event loop, where the
    // form could be deleted; the QPointer then turns null, and the caller's ASSERT_TRUE stops the
    // test instead of using a dead pointer.
    TfmVmStgHistory* open(const QString& key)
    {
        fi("fiVmStgHistory")->open({}, key, false);
        auto* form = lastForm<TfmVmStgHistory>(fi("fiVmStgHistory"));
        if (!form)
            return nullptr;
        QPointer<TfmVmStgHistory> guard(form);
        QTest::qWait(50);
        return guard;
    }
    // The boxes as given and the week of the five visits, read once.
    static void set(TfmVmStgHistory& form, bool nomenclature, bool filler, bool receipt, bool price)
    {
        {
            // The blockers keep listeners of the boxes from running after each single change. They
            // live only in this inner block, so the boxes signal again by the time the history is
            // read.
            const QSignalBlocker b1(form.chbNomenclature), b2(form.chbFiller), b3(form.chbReceipt), b4(form.chbPrice);
            form.chbNomenclature->setChecked(nomenclature);
            form.chbFiller->setChecked(filler);
            form.chbReceipt->setChecked(receipt);
            form.chbPrice->setChecked(price);
            form.edDate->SetAutoSetting(TDateAutoSetting::dasNone);
            // Six weeks are 42 days, so the range from 44 to 40 days ago leaves two days on either
            // side of the visits. The automatic setting is switched off first, as the dates are
            // given by hand.
            form.edDate->SetDates(QDate::currentDate().addDays(-44), QDate::currentDate().addDays(-40));
        }
        form.refreshHistory();
    }
};

// The list must be empty because the statement's condition is false, while the container statement
// is not sent at all.
TEST_F(VmStgHistoryEndToEnd, NothingTickedListsNothingAndAsksNoContainers)
{
    TfmMain main(context);
    main.show();
    // This result is dropped. The calls read further down come after it and so include those made
    // while the form opened, not just those of the refresh.
    ServerCalls(admin, true);
    TfmVmStgHistory* form = open(QStringLiteral("31"));
    ASSERT_TRUE(form);
    set(*form, false, false, false, false);
    EXPECT_EQ(form->table.recordCount(), 0);
    EXPECT_EQ(form->edVM->text(), QStringLiteral("ТА-31 Кофе"));
    const QString calls = ServerCalls(admin, true).join(QLatin1Char('\n'));
    EXPECT_TRUE(calls.contains(QStringLiteral("and (0=1)"))) << qPrintable(calls);
    EXPECT_FALSE(calls.contains(QStringLiteral("tbDocVmServiceFiller F On F.docVmService_id")));
    form->close();
    EXPECT_TRUE(main.close());
}

// Each visit changed one kind of setting, so exactly one of its four flags is expected to be 1.
TEST_F(VmStgHistoryEndToEnd, EveryKindOfChangeIsToldInItsDocument)
{
    TfmMain main(context);
    main.show();
    TfmVmStgHistory* form = open(QStringLiteral("31"));
    ASSERT_TRUE(form);
    set(*form, true, true, true, true);
    // Cell changes by date, then the document with containers only.
    EXPECT_EQ(vsheIds(form->table), (QList<int>{272, 273, 274, 275}));
    EXPECT_EQ(vsheChanges(*form, 272), QStringLiteral("Напиток 3: Вода 0,5 л -> Сок_яблочный\n"));
    EXPECT_EQ(vsheFlags(*form, 272), QStringLiteral("1000"));
    // An unchanged product is named once, without an arrow, as the heading of the indented lines
    // below it. The price had no earlier value, which is written as "".
    EXPECT_EQ(vsheChanges(*form, 273), QStringLiteral("Напиток 3: Сок_яблочный\n       Стандартная цена: \"\" -> 50\n"));
    EXPECT_EQ(vsheFlags(*form, 273), QStringLiteral("0010"));
    EXPECT_EQ(vsheChanges(*form, 274), QStringLiteral("Напиток 3: Сок_яблочный\n       Кофе в зёрнах: 8 -> 10\n"));
    EXPECT_EQ(vsheFlags(*form, 274), QStringLiteral("0001"));
    EXPECT_EQ(vsheChanges(*form, 275),
              QStringLiteral("Контейнер 1: Кофе 1000 г -> Кофе 100% арабика\n       Рецептура в граммах: Да -> Нет\n"));
    EXPECT_EQ(vsheFlags(*form, 275), QStringLiteral("0100"));
    // The panel shows the current document's account.
    ASSERT_TRUE(form->table.locate(QStringLiteral("id"), TJValue(274)));
    EXPECT_EQ(form->mmChanges->toPlainText(), vsheChanges(*form, 274));

    // After a refresh the same document is current.
    ASSERT_TRUE(form->table.locate(QStringLiteral("id"), TJValue(274)));
    // A refresh that fell back to the first row would leave 272 current here.
    form->refreshHistory();
    EXPECT_EQ(form->table.fieldByName(QStringLiteral("id"))->asInteger(), 274);
    form->close();
    EXPECT_TRUE(main.close());
}

// ExecProduct stands in for showing the dialog: the lambda sets its controls, and its result says
// whether the choice was accepted (true) or cancelled (false).
TEST_F(VmStgHistoryEndToEnd, TheCellFilterNarrowsOnlyItsOwnLines)
{
    TfmMain main(context);
    main.show();
    TfmVmStgHistory* form = open(QStringLiteral("31"));
    ASSERT_TRUE(form);
    set(*form, true, true, true, true);
    // Drink 4 changed nowhere: the containers stay.
    form->ExecProduct = [](TfmVmStgHistoryProduct& d) {
        d.chbSnack->setChecked(true);
        d.chbDrink->setChecked(true);
        // Ticking the drink box has to untick the snack box, since one filter holds one kind of
        // cell.
        EXPECT_FALSE(d.chbSnack->isChecked());
        d.edDrink->setValue(4);
        return true;
    };
    form->chooseProduct();
    EXPECT_EQ(form->edProduct->text(), QStringLiteral("Напиток 4"));
    EXPECT_EQ(vsheIds(form->table), (QList<int>{275}));
    // Container 2 changed nowhere: the cells are back, the containers gone.
    form->ExecProduct = [](TfmVmStgHistoryProduct& d) {
        d.chbContainer->setChecked(true);
        d.edContainer->setValue(2);
        return true;
    };
    form->chooseProduct();
    EXPECT_EQ(form->edProduct->text(), QStringLiteral("Контейнер 2"));
    EXPECT_EQ(vsheIds(form->table), (QList<int>{272, 273, 274}));
    // Cancel changes nothing.
    form->ExecProduct = [](TfmVmStgHistoryProduct& d) {
        // The box is changed before the refusal, so this proves that edits in a cancelled dialog
        // do not reach the form's options.
        d.chbContainer->setChecked(false);
        return false;
    };
    form->chooseProduct();
    EXPECT_TRUE(form->options().containerOn);
    form->clearProduct();
    EXPECT_TRUE(form->edProduct->text().isEmpty());
    EXPECT_EQ(vsheIds(form->table), (QList<int>{272, 273, 274, 275}));
    form->close();
    EXPECT_TRUE(main.close());
}

// The key starts with a valid number, so a parser that stopped at the first letter would open
// machine 31. The whole key must be numeric, and the refusal must not keep the main window from
// closing.
TEST_F(VmStgHistoryEndToEnd, AKeyThatIsNoMachineIdIsRefused)
{
    TfmMain main(context);
    main.show();
    const QString error = errorOf([&] { fi("fiVmStgHistory")->open({}, QStringLiteral("31a"), false); });
    EXPECT_EQ(error, QStringLiteral("Неверный код торгового автомата: \"31a\"."));
    EXPECT_TRUE(main.close());
}
