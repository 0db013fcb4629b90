// Identification cards, acquiring contracts, QR-code orders and outside
// payment systems on zx-server, over the demo: the canteen's project 1
// (production day from 07:30) on ТА-32's terminal 302, its cards 7700000101
// (2450 on it), 7700000102 (disabled), 7700000103 (its two sales of the day
// made) and 7700000104 (40 on it); ТА-31's two acquiring contracts; the QR
// orders of ТА-31, one in each state; the outside system 101.

#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/text/Error.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeCardSuite.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Drives the main window, its lists and its cards against a running server, then compares what the
// forms show with what SQL reads from the same database. Tests build a TfmMain, open forms through
// the inherited helpers and close the window at the end. The server is started once for the suite,
// so a check on rows that the server adds first notes the highest id and then counts upward from
// it. Modal windows block their opener, so the code that works them is queued before the call that
// opens them.
ZX_SUITE_LABELS(CardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class CardEndToEnd : public TradeCardSuite {
public:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--fleet-activity"), QStringLiteral("--faults")});
    }

protected:
    // For step(40) the command sent is "fleet,ticks=40". Callers query the log right after, so
    // they rely on the ticks being done when the call returns.
    void step(int ticks) { ControlServer(admin, {QStringLiteral("fleet,ticks=%1").arg(ticks)}); }

    // Types text into the card row's editor and leaves the editor open, as a
    // user who saves at once does.
    static QLineEdit* typeInto(TfmCard& card, const char* field, const QString& text)
    {
        const TInspectorModel* rows = card.cardEdit->inspectorModel();
        const int row = rows->findRowByFieldName(QLatin1String(field));
        // ASSERT macros return void and can't be used in a function that returns a pointer.
        // Failures are noted with EXPECT, and callers assert on the result.
        EXPECT_GE(row, 0) << field;
        card.cardEdit->focusRow(row);
        card.cardEdit->edit(rows->indexOfRow(row));
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // The focus widget may be missing or of another kind, for example when the window isn't
        // active, so the editor is then looked up under the viewport.
        if (!edit)
            edit = card.cardEdit->viewport()->findChild<QLineEdit*>();
        EXPECT_TRUE(edit) << field;
        if (!edit)
            return nullptr;
        // The stored text is cleared first so that the keys don't mix with it. They are sent as
        // key events, so the editor's own input handling takes part: 0730 becomes 07:30.
        edit->clear();
        QTest::keyClicks(edit, text);
        return edit;
    }
    // The list's rows as "key value" of two fields.
    static QMap<QString, QString> rowsOf(TDataSet& t, const char* key, const char* value)
    {
        // The map is sorted by key and a repeated key keeps its last row. The walk moves the
        // list's cursor and leaves it at the end.
        QMap<QString, QString> out;
        for (t.first(); !t.eof(); t.next())
            out.insert(CellText(t, key), CellText(t, value));
        return out;
    }
    static void expectReadOnly(TfmTable* list)
    {
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->gridEditing());
        EXPECT_FALSE(list->mnNewElement->isVisible());
        EXPECT_FALSE(list->mnDelete->isVisible());
        EXPECT_FALSE(list->mnCopyRec->isVisible());
        EXPECT_FALSE(list->canEdit);
    }
};

// ---- Projects

TEST_F(CardEndToEnd, ATimeTypedAndSavedAtOnceIsStoredAsShownAndAnImpossibleOneIsRefused)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"mnCardProject", "mnCardReaderModel", "mnCard", "mnCardVerificationLog", "mnSbpPayments"}) {
        QAction* item = main.mainMenu()->item(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    // An empty key opens the card on a new record, so its id is read only after the first save.
    TfmCard* card = openCard("fiCardProjectCard", QString());
    ASSERT_TRUE(card);
    card->show();
    setField(card->table, "name", TJValue(QStringLiteral("Проект цеха")));
    ASSERT_TRUE(typeInto(*card, "beginningOfDay", QStringLiteral("0730")));
    // The editor is still open here. The save has to take its text itself, or the record would be
    // stored without the time.
    EXPECT_TRUE(card->apply(true));
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select beginningOfDay from tbCardProject where id = ") + id), QStringLiteral("07:30"));

    // 2500 fills the mask as 25:00, an hour past 23, while 99 and 7 leave the minutes untyped.
    for (const char* typed : {"2500", "99", "7"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto(*card, "beginningOfDay", QString::fromUtf8(typed)));
        EXPECT_EQ(errorOf([&] { card->apply(true); }), QStringLiteral("Укажите время в формате ЧЧ:ММ."));
        // Read from the database rather than the card: a refused save must leave the time of the
        // first save in place.
        EXPECT_EQ(value(QStringLiteral("select beginningOfDay from tbCardProject where id = ") + id),
                  QStringLiteral("07:30"));
    }
    // Cleared, the day starts at midnight.
    card->cardEdit->postEditor();
    SetFieldValue(card->table, "beginningOfDay", TJValue());
    EXPECT_TRUE(card->apply(true));
    // The helper returns an SQL null as the word null, which tells it from an empty string.
    EXPECT_EQ(value(QStringLiteral("select beginningOfDay from tbCardProject where id = ") + id), QStringLiteral("null"));
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// The outside services' secrets show as stars and are kept as typed; the
// limit type names its two choices.
TEST_F(CardEndToEnd, TheProjectCardMasksTheServicesSecretsAndNamesTheLimitTypes)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiCardProjectCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    const int token = rows->rowByFieldName(QStringLiteral("foodCard_authToken"));
    // One star stands for each character. Only the displayed value is masked: the field checked
    // next still holds the plain text, so a save doesn't write stars.
    EXPECT_EQ(rows->displayedValue(token), QString(QStringLiteral("fc-7f3a91d2c4b8e605").size(), u'*'));
    EXPECT_EQ(CellText(card->table, "foodCard_authToken"), QStringLiteral("fc-7f3a91d2c4b8e605"));
    // A secret that isn't set shows as empty, not as stars.
    EXPECT_EQ(rows->displayedValue(rows->rowByFieldName(QStringLiteral("cafeco_password"))), QString());
    EXPECT_EQ(rows->displayedValue(rows->rowByFieldName(QStringLiteral("beginningOfDay"))), QStringLiteral("07:30"));
    EXPECT_EQ(rows->row(rows->rowByFieldName(QStringLiteral("limit_type"))).hint,
              QStringLiteral("Ограничение по количеству или сумме продаж"));
    card->close();

    TfmCard* system = openCard("fiExtPaymentSystemCard", QStringLiteral("101"));
    ASSERT_TRUE(system);
    const TInspectorModel* systemRows = system->cardEdit->inspectorModel();
    EXPECT_EQ(systemRows->displayedValue(systemRows->rowByFieldName(QStringLiteral("password"))),
              QString(QStringLiteral("Vp-31-secret").size(), u'*'));
    // The login of the same card is the counterpart: it stays readable beside the masked password.
    EXPECT_EQ(systemRows->displayedValue(systemRows->rowByFieldName(QStringLiteral("login"))),
              QStringLiteral("operator-31"));
    system->close();
    EXPECT_TRUE(main.close());
}

// ---- The server's checks, as the log and the cards show them

TEST_F(CardEndToEnd, AFleetStepLogsPassedAndRefusedChecksAndMovesTheCardsBalances)
{
    TfmMain main(context);
    main.show();
    // Rows above this id belong to the step below. An empty log would give null, which toInt turns
    // into 0.
    const int lastLog = value(QStringLiteral("select max(id) from tbCardVerificationLog")).toInt();
    TfmTable* cards = openLoadedList("fiCard");
    ASSERT_TRUE(cards);
    const QMap<QString, QString> before = rowsOf(cards->table, "card_no", "balance");
    EXPECT_EQ(before.value(QStringLiteral("7700000101")), QStringLiteral("2450"));
    cards->close();

    step(40);
    // Every check of the step is logged at ТА-32, refused for the disabled
    // card, the card that has made its day's sales and numbers the project
    // does not know.
    const QString newRows = QStringLiteral(" from tbCardVerificationLog where id > %1").arg(lastLog);
    // Without new rows the zero counts below would pass with nothing tested, so the test stops
    // here.
    ASSERT_GT(value(QStringLiteral("select count(*)") + newRows).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("select count(*)") + newRows + QStringLiteral(" and (vm_id <> 32 or cardProject_id <> 1)")),
              QStringLiteral("0"));
    EXPECT_GT(value(QStringLiteral("select count(*)") + newRows + QStringLiteral(" and isVerified = 1")).toInt(), 0);
    EXPECT_GT(value(QStringLiteral("select count(*)") + newRows + QStringLiteral(" and isVerified = 0")).toInt(), 0);
    // AND binds tighter than OR, so the id limit inside newRows covers only the two named cards.
    // The half after OR, for numbers missing from tbCard, has to repeat it.
    EXPECT_EQ(value(QStringLiteral("select count(*)") + newRows
                    + QStringLiteral(" and isVerified = 1 and card_no in ('7700000102', '7700000103') or card_no not "
                                     "in (select card_no from tbCard) and isVerified = 1 and id > %1")
                          .arg(lastLog)),
              QStringLiteral("0"));

    // The cards list shows each balance lowered by what its passed checks
    // credited.
    TfmTable* after = openLoadedList("fiCard");
    ASSERT_TRUE(after);
    const QMap<QString, QString> now = rowsOf(after->table, "card_no", "balance");
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Coalesce gives 0 for a card without passed checks, whose balance must then be unchanged.
        // With passed checks of 100 and 50, a card that had 2450 would have to show 2300.
        const double spent = value(QStringLiteral("select coalesce(sum(credit_amount), 0)") + newRows
                                   + QStringLiteral(" and isVerified = 1 and card_no = '%1'").arg(it.key()))
                                 .toDouble();
        EXPECT_DOUBLE_EQ(now.value(it.key()).toDouble(), it.value().toDouble() - spent);
    }
    after->close();

    TfmTable* log = openLoadedList("fiCardVerificationLog");
    expectReadOnly(log);
    showLastDays(log, 2);
    int shown = 0;
    // The period shown can also hold older rows, so only ids above the noted one are counted.
    for (log->table.first(); !log->table.eof(); log->table.next())
        if (CellText(log->table, "id").toInt() > lastLog)
            ++shown;
    EXPECT_EQ(QString::number(shown), value(QStringLiteral("select count(*)") + newRows));
    log->close();
    expectReadOnly(openLoadedList("fiPeriod"));
    EXPECT_TRUE(main.close());
}

// ---- Acquiring contracts from the machine card

TEST_F(CardEndToEnd, TheMachinesAcquiringContractsShowItsRowsAndANewRowIsItsOwn)
{
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(vm);
    QStringList shown;
    QString newVm;
    bool seen = false;
    // The button's handler runs the list modally and returns when it closes. The zero timer is
    // queued first and fires inside that modal loop.
    QTimer::singleShot(0, [&] {
        // Waiting runs the event loop, in which the list may be destroyed. The guarded pointer
        // then turns null and is tested again after the wait.
        QPointer<TfmTable> list = qobject_cast<TfmTable*>(QApplication::activeModalWidget());
        if (!list)
            return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list || !list->firstLoad; }, 20000));
        if (!list)
            return;
        seen = true;
        EXPECT_TRUE(list->gridEditing());
        for (list->table.first(); !list->table.eof(); list->table.next())
            shown << CellText(list->table, "vm_id") + u' ' + CellText(list->table, "contract");
        // A new row must get the machine's id without being typed. It is cancelled after the
        // reading, so nothing is stored.
        list->table.append();
        newVm = CellText(list->table, "vm_id");
        list->table.cancel();
        list->close();
    });
    TFmButtonColumnArgs a{vm, &vm->table, QStringLiteral("bankAcquiringContract"), 0};
    fi("fiVMCard")->OnButtonColumnClick(a);
    // If the timer found no list, the values below were never collected.
    ASSERT_TRUE(seen);
    // The order of the rows isn't part of the check.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("31 Эквайринг 17/Э"), QStringLiteral("31 Эквайринг 45/Э")}));
    EXPECT_EQ(newVm, QStringLiteral("31"));
    vm->close();

    TfmCard* fresh = openCard("fiVMCard", QString());
    ASSERT_TRUE(fresh);
    TFmButtonColumnArgs b{fresh, &fresh->table, QStringLiteral("bankAcquiringContract"), 0};
    // A machine that was never saved has no stored record for contracts to belong to, so the
    // button refuses before opening a list.
    EXPECT_EQ(errorOf([&] { fi("fiVMCard")->OnButtonColumnClick(b); }),
              QStringLiteral("Необходимо сохранить изменения в карточке торгового автомата."));
    prompt.answer(idNo);
    fresh->close();
    EXPECT_TRUE(main.close());
}

// ---- Outside payment systems and their orders

TEST_F(CardEndToEnd, TheBuiltInSystemsAreNotListedAndTheOrdersListIsReadOnlyWithTheRefundsError)
{
    // Gives the list a row to hide: 100 must be left out while 101 is shown.
    exec(QStringLiteral("insert into tbExtPaymentSystem (id, name) values (100, 'Встроенная 100')"));
    TfmMain main(context);
    main.show();
    TfmTable* systems = openLoadedList("fiExtPaymentSystem");
    ASSERT_TRUE(systems);
    const QMap<QString, QString> listed = rowsOf(systems->table, "id", "name");
    EXPECT_EQ(listed.keys(), QStringList{QStringLiteral("101")});
    systems->close();

    QAction* item = main.mainMenu()->item(QStringLiteral("mnSbpPayments"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    TfmTable* orders = openLoadedList("fiSbpPayments");
    expectReadOnly(orders);
    showLastDays(orders, 3);
    QStringList refunded;
    for (orders->table.first(); !orders->table.eof(); orders->table.next())
        if (CellText(orders->table, "sbpPaymentStatus") == QStringLiteral("Оплата возвращена"))
            refunded << CellText(orders->table, "dispense_error");
    // Other refunded orders may be listed too, so only the presence of this error is required, and
    // a failure prints those found.
    EXPECT_TRUE(refunded.contains(QStringLiteral("Товар не выдан: застрял стакан"))) << refunded.join(u'|').toStdString();
    orders->close();
    EXPECT_TRUE(main.close());
}
