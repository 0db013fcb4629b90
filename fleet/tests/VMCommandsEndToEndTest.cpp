// The machine card's remote commands on zx-server. 31 is a protocol 1
// coffee machine with the extension board behind terminal 301 (a Bianchi
// Control board, on line, SIM profile with a balance query); 32 speaks
// protocol 3 behind terminal 302 (a payment module, a SIM profile without
// balance query); 36's terminal has no board wired; 33 stands behind terminal
// 303, which is off line. smirnov's role may not put credit into machines.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/VMInterfaces.h"
#include "fleet/machine/fmBcCredit.h"
#include "fleet/machine/fmExecProgram.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/Notification.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTabWidget>

#include <gtest/gtest.h>

// Drives card actions by caption against a running server and checks each from several sides: the
// boxes shown, the kernel requests received, the simulator's tables and the notification queue. A
// test scripts its answers first, since the action blocks on its boxes and dialogs:
// prompt.answer() for message boxes, whenDialog() for input dialogs. It then runs the action
// through act(), or directly for a point card, and reads the results back by SQL or kernelCalls().
// The tests share one server, so many compare with a value read beforehand, and some rely on what
// earlier steps left behind.
ZX_SUITE_LABELS(VMCommandsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// Commands change the machines: a server of its own.
class VMCommandsEndToEnd : public FleetSuite {
public:
    // Runs once for the suite, so changes can outlast a test. The offline test needs terminal 303
    // still disconnected, while the SIM balance test ends with it connected; running them in
    // another order could break the first.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The card's actions as its menu shows them, separators as "-".
    static QStringList menuOf(TfmCard& card)
    {
        QStringList texts;
        for (QAction* a : card.pmAction->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // Runs the action as its menu item does; the error it raises, if any.
    static QString act(TfmCard& card, const QString& caption)
    {
        // The action is found by its caption, so the text must match the menu item exactly. This
        // does not look whether the menu offers the item; menuOf() is there for that. An action
        // that raises nothing gives an empty string.
        return errorOf([&] {
            TFmActionArgs a{&card, QString(), caption};
            fi("fiVMCard")->OnActionClick(a);
        });
    }
    // What the kernel last did to a machine (or, with terminal, to a terminal).
    QString lastCommand(int id, bool terminal = false)
    {
        // The time is part of the result, so repeating the same command still shows as a change.
        // Nulls become "-", which gives a row without commands the comparable text "- -". The id
        // must suit the table: 31 for the machine, but 301 for its terminal.
        return value(QStringLiteral("select coalesce(lastCommand, '-') || ' ' || "
                                    "coalesce(cast(lastCommandTime as varchar(30)), '-') from %1 where id = %2")
                         .arg(terminal ? QStringLiteral("tbSimTerminal") : QStringLiteral("tbSimVm"))
                         .arg(id));
    }
    // The kernel requests the server received since the last call, over
    // any connection: the suites act as other users too, and only what a
    // user does sends one.
    QStringList kernelCalls()
    {
        // A recorded line starts with the request number and a colon, so "1009: 31" yields 1009
        // and is kept. Numbers below 1001 are dropped, as is a line without a leading number,
        // which converts to 0. Because reading also starts a new period, tests call this once and
        // ignore the result just before the step they measure.
        QStringList calls;
        for (const QString& line : AllServerCalls(admin, true))
            if (line.section(QLatin1Char(':'), 0, 0).toInt() >= 1001)
                calls << line;
        return calls;
    }
    // Fills the next modal command dialog of type D and presses OK (or Cancel).
    template <typename D>
    static void whenDialog(std::function<void(D&)> fill, bool ok = true)
    {
        // Must be called before the action that opens the dialog. The action then blocks in the
        // dialog's own event loop, where the zero timer fires and finds it as the active modal
        // widget. fill is captured by copy because the timer fires after this function has
        // returned. A dialog of another type fails the assertion.
        QTimer::singleShot(0, [fill, ok] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            fill(*d);
            if (ok)
                d->accept();
            else
                d->reject();
        });
    }
};

// ---- The commands asked about first

TEST_F(VMCommandsEndToEnd, ACommandIsSentOnlyAfterOkAndChangesItsMachine)
{
    TfmMain main(context);
    main.show();
    // A null question marks a command the menu must not offer; the fields after it are then
    // unused.
    struct Case {
        const char* key;
        const char* caption;
        const char* question;
        const char* done;
        const char* operation; // what the simulator notes on its row
        const char* call;      // the request the server received
        bool onTerminal;
        const char* effectSql; // over the machine or terminal id
        const char* effect;
    };
    // The order of the rows matters, as the effects build on each other: power goes off (1) and on
    // again (0), the block is set and lifted, and rebootCount of machine 31 is 1 after the reboot
    // and 2 after the software restart. The board's reboot is sent with terminal id 301 and
    // counted on the terminal's row, so it does not add to the machine's count.
    const Case cases[] = {
        {"31", "Перезагрузить ТА", "Торговый автомат будет перезагружен.", "Торговый автомат был перезагружен.",
         "rebootVm", "1009: 31", false, "select rebootCount from tbSimVm where id = %1", "1"},
        {"31", "Отключить питание платёжных систем", "Внимание! Питание платёжных систем торгового автомата будет отключено!",
         "Питание платёжных систем торгового автомата отключено.", "switchOffVmPaymentPower", "1010: 31", false,
         "select power_switched_off from tbVM where id = %1", "1"},
        {"31", "Включить питание платёжных систем", "Питание платёжных систем торгового автомата будет включено.",
         "Питание платёжных систем торгового автомата включено.", "switchOnVmPaymentPower", "1011: 31", false,
         "select power_switched_off from tbVM where id = %1", "0"},
        {"31", "Блокировать ТА", "Торговый автомат будет заблокирован.", "Торговый автомат заблокирован.", "blockVm",
         "1074: 31", false, "select isBlocked from tbSimVm where id = %1", "1"},
        {"31", "Разблокировать ТА", "Торговый автомат будет разблокирован.", "Торговый автомат разблокирован.",
         "unblockVm", "1075: 31", false, "select isBlocked from tbSimVm where id = %1", "0"},
        {"31", "Программный перезапуск ТА", "Торговый автомат будет перезагружен.",
         "Терминал отправил торговому автомату команду перезагрузки.", "restartVmSoftware", "1003: 31", false,
         "select rebootCount from tbSimVm where id = %1", "2"},
        {"31", "Перезагрузить Bianchi Control", "Bianchi Control будет перезагружен.", "Bianchi Control перезагружается.",
         "rebootPaymentModule", "1029: 301", true, "select rebootCount from tbSimTerminal where id = %1", "1"},
        {"32", "Перезагрузить платёжные системы", "Платёжные системы торгового автомата будут перезагружены.",
         "Платёжные системы торгового автомата перезагружаются.", "rebootVmPaymentSystems", "1083: 32", false,
         "select rebootCount from tbSimVm where id = %1", "1"},
        {"36", "Сбросить кредит", nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        SCOPED_TRACE((QLatin1String(c.key) + QLatin1Char(' ') + caption).toStdString());
        TfmCard* card = openCard("fiVMCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        if (!c.question) {
            // Offered only where the board is wired.
            EXPECT_FALSE(menuOf(*card).contains(caption));
            card->close();
            continue;
        }
        EXPECT_TRUE(menuOf(*card).contains(caption)) << menuOf(*card).join(QLatin1Char('|')).toStdString();
        // Commands to the terminal are noted under the terminal's id, which is taken from the open
        // card: 301 for machine 31.
        const int id = c.onTerminal ? CellText(card->table, "terminal_id").toInt() : QString::fromLatin1(c.key).toInt();
        const QString before = lastCommand(id, c.onTerminal);
        // Discards what opening the card may have sent, so the lists below hold only the action's
        // own requests.
        kernelCalls();

        // The cancelled run comes first, while the state read into before is still current; the
        // confirmed run changes it.
        prompt.answer(idCancel);
        EXPECT_EQ(act(*card, caption), QString());
        EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.question));
        EXPECT_EQ(lastCommand(id, c.onTerminal), before);
        EXPECT_EQ(kernelCalls(), QStringList()) << "Cancel sends nothing";

        const int asked = int(prompt.questions().size());
        // Two boxes need two answers: OK to the question, then OK to the message that the command
        // was carried out.
        prompt.answer({idOk, idOk});
        EXPECT_EQ(act(*card, caption), QString());
        ASSERT_EQ(int(prompt.questions().size()), asked + 2);
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
        EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.done));
        // Comparing the whole list also proves that the command is sent once and nothing else goes
        // with it.
        EXPECT_EQ(kernelCalls(), QStringList{QString::fromLatin1(c.call)});
        // lastCommand() puts a space and the time after the operation, so only the start can be
        // known here. The space makes the name match as a whole word.
        EXPECT_TRUE(lastCommand(id, c.onTerminal).startsWith(QLatin1String(c.operation) + QLatin1Char(' ')));
        EXPECT_EQ(value(QString::fromLatin1(c.effectSql).arg(id)), QLatin1String(c.effect));
        card->close();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(VMCommandsEndToEnd, AnOfflineTerminalGivesTheServersTextAndNoDoneBox)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("33"));
    ASSERT_TRUE(card);
    const QString before = lastCommand(33);
    // One answer is enough, because the server's refusal comes back as the action's error and not
    // as a second box.
    prompt.answer(idOk);
    const QString error = act(*card, QStringLiteral("Перезагрузить ТА"));
    EXPECT_TRUE(error.contains(QStringLiteral("не на связи"))) << error.toStdString();
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::OkCancel) << "the question is the last box";
    // The time is compared too, so an unchanged text means that no command, not even a repeated
    // one, was noted on the machine.
    EXPECT_EQ(lastCommand(33), before);
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- Amounts

TEST_F(VMCommandsEndToEnd, TheCreditIsSentAsTypedAndReportedWithTwoDecimals)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    // A null credit counts as 0, so the difference taken after the payment has a number to start
    // from.
    const QString credit = value(QStringLiteral("select coalesce(max(credit), 0) from tbSimVm where id = 31"));
    kernelCalls();

    // The cancelled amount differs from the one sent later, so a 7 that slipped through would show
    // up in the credit.
    whenDialog<TfmBcCredit>([](TfmBcCredit& d) { d.edAmount->setValue(7); }, false);
    EXPECT_EQ(act(*card, QStringLiteral("Внести кредит")), QString());
    EXPECT_EQ(value(QStringLiteral("select coalesce(max(credit), 0) from tbSimVm where id = 31")), credit)
        << "Cancel sends nothing";
    EXPECT_EQ(kernelCalls(), QStringList());

    whenDialog<TfmBcCredit>([](TfmBcCredit& d) { d.edAmount->setValue(12.5); });
    EXPECT_EQ(act(*card, QStringLiteral("Внести кредит")), QString());
    const QStringList calls = kernelCalls();
    ASSERT_EQ(calls.size(), 1);
    // The request carries the amount with a decimal point and no padding, 12.5, while the box
    // below shows it with two decimals in the user's locale. Only the start of the line is
    // compared.
    EXPECT_TRUE(calls.front().startsWith(QStringLiteral("1032: 31; 12.5; 0; tst"))) << calls.front().toStdString();
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Кредит в размере %1 был внесён.").arg(QLocale().toString(12.5, 'f', 2)));
    // Checks the increase and not the total, so credit already in the machine does not matter.
    EXPECT_EQ(value(QStringLiteral("select credit - %1 from tbSimVm where id = 31").arg(credit)),
              QStringLiteral("12.5"));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMCommandsEndToEnd, CashIsPaidOutUpToWhatTheMachineHolds)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    // The sum over no rows is null, which coalesce turns into 0 for a machine that has paid
    // nothing out yet.
    const QString paidOut = QStringLiteral("select coalesce(sum(amount_out), 0) from tbRegVMCash where vm_id = 31");
    const double before = value(paidOut).toDouble();
    const int asked = int(prompt.questions().size());
    // The amount is meant to exceed what the machine holds. The refusal must arrive as an error,
    // with no box and no payout registered.
    whenDialog<TfmBcCredit>([](TfmBcCredit& d) { d.edAmount->setValue(900000); });
    const QString refusal = act(*card, QStringLiteral("Выдать сумму наличными"));
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(int(prompt.questions().size()), asked) << "no done box after a refusal";
    EXPECT_DOUBLE_EQ(value(paidOut).toDouble(), before);

    whenDialog<TfmBcCredit>([](TfmBcCredit& d) { d.edAmount->setValue(10); });
    EXPECT_EQ(act(*card, QStringLiteral("Выдать сумму наличными")), QString());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Сумма в размере %1 была выдана наличными.").arg(QLocale().toString(10.0, 'f', 2)));
    // Earlier payouts are part of the sum, so the amount just paid is the difference: before + 10
    // - before = 10.
    EXPECT_DOUBLE_EQ(value(paidOut).toDouble() - before, 10.0);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMCommandsEndToEnd, AUserRefusedTheCreditRightSendsNothing)
{
    // The login is declared before the main window that uses its context, so it is destroyed after
    // it.
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    const QString before = lastCommand(31);
    kernelCalls();
    whenDialog<TfmBcCredit>([](TfmBcCredit& d) { d.edAmount->setValue(5); });
    EXPECT_EQ(act(*card, QStringLiteral("Внести кредит")),
              QStringLiteral("Привилегии пользователя не позволяют выполнить операцию."));
    EXPECT_EQ(lastCommand(31), before);
    // The list covers the connections of other users as well, so an empty one means the refusal
    // came before any kernel request was sent.
    EXPECT_EQ(kernelCalls(), QStringList());
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- Answers

TEST_F(VMCommandsEndToEnd, TheSimBalanceIsShownRefusedOrPromisedForLater)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* key;
        const char* shown; // the info box; empty: an error
        const char* error;
    };
    // Three outcomes: machine 31 gets its balance at once; 33 is off line, so its request is
    // accepted with a notice and no error; 32 has no balance query in its profile and raises an
    // error without a box. The request left waiting by 33 is what the end of the test picks up.
    for (const Case& c : {Case{"31", "Баланс 154.20 р.", ""},
                          Case{"33", "Баланс запрошен терминалом; результат запроса баланса будет доставлен позже.", ""},
                          Case{"32", "", "Профиль соединения не содержит параметров запроса баланса."}}) {
        SCOPED_TRACE(c.key);
        TfmCard* card = openCard("fiVMCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        const int asked = int(prompt.questions().size());
        EXPECT_EQ(act(*card, QStringLiteral("Запрос баланса SIM-карты")), QString::fromUtf8(c.error));
        if (*c.shown) {
            ASSERT_EQ(int(prompt.questions().size()), asked + 1);
            EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.shown));
        } else {
            EXPECT_EQ(int(prompt.questions().size()), asked);
        }
        // The balance query must not leave the card with changes to save.
        EXPECT_FALSE(card->hasChanges());
        card->close();
    }
    // The late answer arrives once the terminal is back.
    EXPECT_EQ(value(QStringLiteral("select isConnected from tbTerminal where id = 303")), QStringLiteral("0"));
    // One step of the simulated devices brings terminal 303 back on line and delivers the waiting
    // reply, which is then read from the SIM card's row.
    EXPECT_GE(StepServerDevices(admin), 1);
    EXPECT_EQ(value(QStringLiteral("select t.isConnected, s.balance_reply from tbTerminal t join tbSimCard s "
                                   "on s.id = t.simCard_id where t.id = 303")),
              QStringLiteral("1 Баланс 12.00 р."));
    EXPECT_TRUE(main.close());
}

TEST_F(VMCommandsEndToEnd, ADeferredAuditIsQueuedForTheScreenOnlyWithTheSettingOn)
{
    TfmMain main(context);
    main.show();
    ASSERT_TRUE(main.notification());
    TfmManager* manager = TFmInterface::fmManager();
    // Off has to come before on: both passes use machine 32, and once the second has queued it, a
    // pass with the setting off could no longer show that nothing was added.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        manager->putValue(QString(), QString(), QStringLiteral("screen_notification_vm_audit"), on);
        TfmCard* card = openCard("fiVMCard", QStringLiteral("32"));
        ASSERT_TRUE(card);
        // The checked box makes the run a deferred one; the foreground test below clears it.
        whenDialog<TfmExecProgram>([](TfmExecProgram& d) {
            d.edProgramName->setCurrentText(QStringLiteral("List 2"));
            d.edExecType->setChecked(true);
        });
        EXPECT_EQ(act(*card, QStringLiteral("Выполнить программу аудита...")), QString());
        // The setting governs the screen queue alone: the audit request itself is noted on the
        // machine in both passes.
        EXPECT_EQ(main.notification()->isQueued(TNotificationKind::VmAudit, 32), on);
        EXPECT_NE(value(QStringLiteral("select auditRequestTime from tbSimVm where id = 32")), QStringLiteral("null"));
        card->close();
    }
    manager->putValue(QString(), QString(), QStringLiteral("screen_notification_vm_audit"), true);
    EXPECT_TRUE(main.close());
}

// A program run in the foreground brings its audit with the reply: the
// card's audit page shows it without a refresh.
TEST_F(VMCommandsEndToEnd, AnAuditProgramRunInTheForegroundShowsItsAuditOnTheAuditPage)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("32"));
    ASSERT_TRUE(card);
    card->PageControl->setCurrentIndex(card->getPageIndex(QStringLiteral("Аудит")));
    TJTable* audits = card->getTableByPage(QStringLiteral("Аудит"));
    ASSERT_TRUE(audits);
    // The page opens on the current month.
    const QString shown = QStringLiteral("select count(*) from tbVMAudit where vm_id = 32 "
                                         "and audit_dt >= dateadd(1 - extract(day from current_date) day to current_date)");
    ASSERT_EQ(QString::number(audits->recordCount()), value(shown));
    const int before = audits->recordCount();
    whenDialog<TfmExecProgram>([](TfmExecProgram& d) {
        d.edProgramName->setCurrentText(QStringLiteral("List 2"));
        d.edExecType->setChecked(false);
    });
    EXPECT_EQ(act(*card, QStringLiteral("Выполнить программу аудита...")), QString());
    EXPECT_EQ(QString::number(audits->recordCount()), value(shown));
    // Equal counts alone would also pass if no audit had been made; the extra row proves that one
    // arrived.
    EXPECT_EQ(audits->recordCount(), before + 1);
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The menu

TEST_F(VMCommandsEndToEnd, RefreshingTheCardAgainLeavesItsMenuAsItWas)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    const QStringList first = menuOf(*card);
    EXPECT_TRUE(first.contains(QStringLiteral("Программный перезапуск ТА")));
    EXPECT_EQ(first.count(QStringLiteral("Объединить ТА...")), 1);
    // Several refreshes, so that items added on each pass would pile up. The comparison after the
    // loop covers order and separators as well as captions.
    for (int i = 0; i < 3; ++i)
        card->refreshCard();
    EXPECT_EQ(menuOf(*card), first);
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The point forms

TEST_F(VMCommandsEndToEnd, APointCardRequestsTheAuditsOfItsMachinesAfterItsQuestion)
{
    TfmMain main(context);
    main.show();
    ASSERT_TRUE(main.notification());
    const QString caption = QStringLiteral("Запросить аудит со всех автоматов торговой точки");
    struct Case {
        const char* key;
        bool ok;
        const char* call;    // null: nothing sent
        const char* refusal; // the start of the server's text
        bool queued;
    };
    // The cancelled case for point 72 goes first, because the confirmed one leaves that point
    // queued. For point 74 the request does reach the server, but it is refused, so nothing may be
    // queued.
    for (const Case& c : {Case{"72", false, nullptr, "", false}, Case{"72", true, "1030: 72", "", true},
                          Case{"74", true, "1030: 74", "На точке 74", false}}) {
        SCOPED_TRACE(std::string(c.key) + (c.ok ? " OK" : " Cancel"));
        TfmCard* card = openCard("fiPointCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        kernelCalls();
        prompt.answer(c.ok ? idOk : idCancel);
        // act() is tied to the machine card's interface, so the point card's action is called
        // directly here.
        const QString error = errorOf([&] { fi("fiPointCard")->doActionClick(card, QString(), caption); });
        EXPECT_TRUE(prompt.lastQuestion().text.startsWith(
            QStringLiteral("Будут запрошены файлы аудита со всех автоматов торговой точки \"")));
        EXPECT_EQ(kernelCalls(), c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList());
        if (*c.refusal) {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.refusal))) << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
        }
        // The queue is asked by kind and id together, here the point's id and not that of a
        // machine.
        EXPECT_EQ(main.notification()->isQueued(TNotificationKind::PointAudit, QString::fromLatin1(c.key).toInt()),
                  c.queued);
        card->close();
    }
    EXPECT_TRUE(main.close());
}
