// The machine card's merge on zx-server. The demo's 40 (registered by hand)
// and 41 (made by terminal 308) are one machine; further duplicates are made
// by the tests themselves, each of its own machines.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/fmVMMerge.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/ButtonEdit.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

// Merges duplicate machines through the card's modal dialog and checks the dialog's rows, the
// questions asked and the rows left on the server. A test opens a card and hands mergeFromCard a
// function that works the dialog: it chooses the second machine, may tick other values, and
// presses OK or Cancel. The action returns once the dialog has closed, and the results are read
// after that. The tests cover both outcomes for the card, which closes in favour of the other
// machine's or stays with the merged values, as well as refusals and cancelling.
ZX_SUITE_LABELS(VMMergeEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Turns a UTF-8 literal into a QString; used for Cyrillic text in expected messages as well as in
// SQL.
QString mergeE2eU(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Merging deletes machines: a server of its own.
class VMMergeEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    // Runs the card's action "Объединить ТА..."; work gets the dialog while
    // it is shown modally. A dialog work leaves open is cancelled.
    void mergeFromCard(TfmCard& card, const std::function<void(TfmVMMerge&)>& work)
    {
        bool ran = false;
        // The action blocks while the dialog is open, so the work is queued beforehand. The zero
        // timer fires when the dialog's own event loop runs, and finds the dialog as the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmVMMerge*>(QApplication::activeModalWidget());
            // Runs however the work ends. A failed ASSERT leaves only the work function, and
            // without this click the dialog would stay open and the action would never return. The
            // guard is set before the null check, hence its own test of the pointer.
            const auto cancel = qScopeGuard([&] {
                if (dialog && dialog->isVisible())
                    dialog->btCancel->click();
            });
            if (!dialog)
                return;
            ran = true;
            work(*dialog);
        });
        TFmActionArgs a{&card, QString(), QStringLiteral("Объединить ТА...")};
        fi("fiVMCard")->OnActionClick(a);
        // If another widget or none was modal, the work was skipped and its checks never ran; this
        // keeps such a test from passing silently.
        EXPECT_TRUE(ran) << "the merge dialog came up";
    }
    // The user picks the machine with the edit's first button.
    static void choose(TfmVMMerge& dialog, int id, const QString& name)
    {
        // Replaces the picking of a machine with a fixed answer. The id and name are captured by
        // copy because the dialog keeps the function beyond this call; true reports that a choice
        // was made.
        dialog.Choose = [id, name](int& chosen, QString& chosenName) {
            chosen = id;
            chosenName = name;
            return true;
        };
        dialog.edSecondVM->clickButton(0);
    }
    // The grid as "fld:value1|value2:ticked" lines, ticked 1 or 2.
    static QStringList rowsOf(TfmVMMerge& dialog)
    {
        // Walks the grid with its own cursor and leaves it at the end, so code that needs a
        // certain row has to locate it again. A machine without a service time beside one with 20
        // gives "maintenance_time:|20:2".
        QStringList out;
        TJTable& g = dialog.tbGrid;
        for (g.first(); !g.eof(); g.next())
            out << CellText(g, "fld") + QLatin1Char(':') + g.fieldByName(QStringLiteral("value1"))->asString() +
                       QLatin1Char('|') + g.fieldByName(QStringLiteral("value2"))->asString() + QLatin1Char(':') +
                       (CellText(g, "checked1") == QLatin1String("1") ? QLatin1Char('1') : QLatin1Char('2'));
        return out;
    }
    // Ticks the second machine's value of the attribute, as a click does.
    static void tickSecond(TfmVMMerge& dialog, const char* fld)
    {
        TJTable& g = dialog.tbGrid;
        ASSERT_TRUE(g.locate(QStringLiteral("fld"), TJValue(QString::fromLatin1(fld)))) << fld;
        // The tick goes through edit and post like a user's change. Only checked2 is set here;
        // that checked1 then reads 0 shows the grid keeping the two ticks exclusive.
        g.edit();
        g.fieldByName(QStringLiteral("checked2"))->setAsInteger(1);
        g.post();
        EXPECT_EQ(CellText(g, "checked1"), QStringLiteral("0"));
    }
    QString vmRow(int id)
    {
        return value(QStringLiteral("select coalesce(vmModel_id, 0) || '/' || coalesce(serialNumber, '-') || '/' || "
                                    "coalesce(protocolSerialNumber, '-') || '/' || coalesce(vmProtocol_id, -1) || '/' "
                                    "|| coalesce(maintenance_time, -1) || '/' || hasRecycler from tbVM where id = ") +
                     QString::number(id));
    }
};

// Starts from the card of 41 and chooses 40, yet 40 is the machine that remains. The card the user
// began with therefore loses its machine, and the other one's card has to take its place.
TEST_F(VMMergeEndToEnd, FromTheTerminalsRecordTheHandMadeOneRemainsAndItsCardOpens)
{
    TfmMain main(context);
    main.show();
    QPointer<TfmCard> card = openCard("fiVMCard", QStringLiteral("41"));
    ASSERT_TRUE(card);
    mergeFromCard(*card, [&](TfmVMMerge& d) {
        EXPECT_EQ(d.firstVmId, 41);
        choose(d, 40, mergeE2eU("ТА-40 Кофе, офис 4 этажа"));
        EXPECT_EQ(d.secondVmId, 40);
        EXPECT_EQ(d.edSecondVM->lineEdit()->text(), mergeE2eU("ТА-40 Кофе, офис 4 этажа"));
        // The same serial number makes no row; an empty value is never offered.
        EXPECT_EQ(rowsOf(d), (QStringList{mergeE2eU("vmModel:|Talento Classic:2"),
                                          mergeE2eU("protocolSerialNumber:KM-2110-0440|:1"),
                                          mergeE2eU("vmProtocol:Talento|EVA-DTS (DEX/UCS):1"),
                                          mergeE2eU("maintenance_time:|20:2")}));
        // vmProtocol is the one row with a value on both sides, ticked for the first machine by
        // default. Choosing the second makes the result differ from what the defaults would give.
        tickSecond(d, "vmProtocol");
        // OK asks for confirmation before it merges, so the answer must be ready before the click.
        prompt.answer(idYes);
        d.btOk->click();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_EQ(d.resultVmId, 40);
    });
    // The confirmation is the last question but one and the closing message the last; with fewer
    // than two the index below would fall outside the list.
    ASSERT_GE(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.questions()[prompt.questions().size() - 2].text,
              mergeE2eU("Внимание! Выполняемая операция не может быть отменена. Продолжить?"));
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    EXPECT_EQ(prompt.lastQuestion().text, mergeE2eU("Автомат «ТА терминала 308» объединён с «ТА-40 Кофе, офис 4 этажа»."));

    // The values ticked, the terminal's record and its collection gone over.
    EXPECT_EQ(vmRow(40), mergeE2eU("10/SN-0440/KM-2110-0440/3/20/0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVM where id = 41")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select vm_id from tbDocVmService where docNo = 'ОБ-000108'")), QStringLiteral("40"));
    EXPECT_EQ(value(QStringLiteral("select terminal_id from tbVM where id = 40")), QStringLiteral("308"));

    // The old card may close a little after the action returns. It is waited for first, so that
    // the form looked up next is the card of 40.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card || !card->isVisible(); }, 5000)) << "the card of 41 closes";
    TfmCard* remaining = loaded(lastForm<TfmCard>(fi("fiVMCard")));
    ASSERT_TRUE(remaining);
    EXPECT_EQ(CellText(remaining->table, "id"), QStringLiteral("40"));
    EXPECT_EQ(CellText(remaining->table, "protocolSerialNumber"), QStringLiteral("KM-2110-0440"));
    remaining->close();
    EXPECT_TRUE(main.close());
}

// The opposite case: the card's own machine 37 remains and the copy 50 is deleted, so the card
// stays open and must show merged values it did not enter itself.
TEST_F(VMMergeEndToEnd, FromTheOlderRecordItsOwnCardShowsTheResult)
{
    // The warehouse machine 37 entered again by mistake with another service
    // time and a recycler, and a loading posted on the copy.
    exec(mergeE2eU("insert into tbVM (id, name, firm_id, vmModel_id, serialNumber, vmProtocol_id, maintenance_time, "
                   "hasRecycler) values (50, 'ТА-37 (повтор)', 1, 7, 'SN-0037', 3, 45, 1)"));
    exec(mergeE2eU("insert into tbDocVmService (vm_id, docNo, docDt, isActual, vmServiceKind_id) "
                   "values (50, 'ОБ-009150', current_timestamp, 1, 1)"));
    TfmMain main(context);
    main.show();
    QPointer<TfmCard> card = openCard("fiVMCard", QStringLiteral("37"));
    ASSERT_TRUE(card);
    mergeFromCard(*card, [&](TfmVMMerge& d) {
        choose(d, 50, mergeE2eU("ТА-37 (повтор)"));
        // Model, serial number and protocol agree and make no row. The service times 20 and 45
        // differ, with the first ticked; the recycler exists only on the copy, so the second is
        // ticked.
        EXPECT_EQ(rowsOf(d), (QStringList{QStringLiteral("maintenance_time:20|45:1"), QStringLiteral("recycler:|v:2")}));
        tickSecond(d, "maintenance_time");
        prompt.answer(idYes);
        d.btOk->click();
        EXPECT_EQ(d.resultVmId, 37);
    });
    // 45 was ticked by hand and the recycler's 1 by default; the rest is what both records shared.
    EXPECT_EQ(vmRow(37), QStringLiteral("7/SN-0037/-/3/45/1"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVM where id = 50")), QStringLiteral("0"));
    EXPECT_EQ(value(mergeE2eU("select vm_id from tbDocVmService where docNo = 'ОБ-009150'")), QStringLiteral("37"));
    // The card stays and shows what the server made of its machine.
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(CellText(card->table, "id"), QStringLiteral("37"));
    EXPECT_EQ(CellText(card->table, "maintenance_time"), QStringLiteral("45"));
    // The merged values were read from the server and are no edit of the user's, so the card has
    // nothing to save.
    EXPECT_FALSE(card->hasChanges());
    card->close();
    EXPECT_TRUE(main.close());
}

// Goes through four refusals in one dialog: nothing chosen, the same machine chosen, a machine
// gone before its rows are read, and one gone between reading and merging.
TEST_F(VMMergeEndToEnd, RefusalsAndServerErrorsKeepTheDialogOpen)
{
    exec(mergeE2eU("insert into tbVM (id, name, firm_id, vmProtocol_id) values (52, 'ТА-52 удаляется', 1, 3)"));
    exec(mergeE2eU("insert into tbVM (id, name, firm_id, vmProtocol_id) values (53, 'ТА-53 удаляется', 1, 3)"));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    const QString before = vmRow(31);
    // The conditions each refusal must meet: a warning with the given text, the dialog still open
    // for another choice, and a result id of 0, meaning nothing was merged.
    const auto warned = [&](TfmVMMerge& d, const char* text) {
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
        EXPECT_EQ(prompt.lastQuestion().text, mergeE2eU(text));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.resultVmId, 0);
    };
    mergeFromCard(*card, [&](TfmVMMerge& d) {
        d.btOk->click();
        warned(d, "Выберите торговый автомат.");

        // The card's own machine: nothing differs, and OK refuses it.
        choose(d, 31, mergeE2eU("ТА-31 Кофе"));
        EXPECT_EQ(d.tbGrid.recordCount(), 0);
        d.btOk->click();
        warned(d, "Второй торговый автомат не должен совпадать с первым автоматом. Выберите другой ТА.");

        // Gone before its rows were read.
        exec(QStringLiteral("delete from tbVM where id = 52"));
        choose(d, 52, mergeE2eU("ТА-52 удаляется"));
        warned(d, "Один из торговых автоматов был удалён.");
        EXPECT_EQ(d.tbGrid.recordCount(), 0);

        // Gone after: the server's refusal, and nothing merged.
        choose(d, 53, mergeE2eU("ТА-53 удаляется"));
        // The rows were read while 53 still existed, which leaves its absence for the server to
        // discover during the merge.
        EXPECT_GT(d.tbGrid.recordCount(), 0);
        exec(QStringLiteral("delete from tbVM where id = 53"));
        // The confirmation has to be accepted for the request to reach the server; the last prompt
        // is then the server's refusal and not the question.
        prompt.answer(idYes);
        d.btOk->click();
        warned(d, "Автомат 53 не найден.");
    });
    EXPECT_EQ(vmRow(31), before);
    EXPECT_TRUE(card->isVisible());
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMMergeEndToEnd, CancelSendsNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("33"));
    ASSERT_TRUE(card);
    // The inner query orders the ids, so the text can be compared with the same query after the
    // dialog and with the literal 33,34.
    const QString rows = value(QStringLiteral("select list(id) from (select id from tbVM where id in (33, 34) order by id)"));
    mergeFromCard(*card, [&](TfmVMMerge& d) {
        choose(d, 34, mergeE2eU("ТА-34 Снеки"));
        // With rows on offer a merge was possible, so cancelling gives up a real choice and not an
        // empty dialog.
        ASSERT_GT(d.tbGrid.recordCount(), 0);
        d.btCancel->click();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
    });
    // The confirmation belongs to OK: neither choosing a machine nor cancelling may bring up a
    // prompt.
    EXPECT_TRUE(prompt.questions().isEmpty()) << "nothing asked, nothing shown";
    EXPECT_EQ(value(QStringLiteral("select list(id) from (select id from tbVM where id in (33, 34) order by id)")), rows);
    EXPECT_EQ(rows, QStringLiteral("33,34"));
    EXPECT_TRUE(card->isVisible());
    card->close();
    EXPECT_TRUE(main.close());
}
