// Data calls on zx-server. The SIM card +79001110301 sits in terminal 301
// (on line, machine 31 without error) and in the spare 313 (no machines);
// terminal 311 has no SIM card; smirnov's role has no right to call. The
// server's modem answers a call on the poll after it, then brings one audit
// file a machine and the event records the terminal kept, a few a poll.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/services/KernelAPI.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Prompt.h"
#include "fleet/link/CsdCall.h"
#include "fleet/link/fmCSDProgress.h"
#include "fleet/link/fmCsdDialog.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CsdCallEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kCsdPhone = QStringLiteral("+79001110301");

} // namespace

// Calls journal and write event records: a server of its own.
class CsdCallEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    void SetUp() override
    {
        FleetSuite::SetUp();
        TfmCSDProgress::pollStepMs = 2;
        setUpClient(other);
        csdRights.addRow(TRightsRow{kRightsObjectAction, QStringLiteral("CSD_CALL"), 1, 0, 0, 0});
        csdValidator.setTbAccess(&csdRights);
        csdValidator.setLogin(QStringLiteral("Admin"));
        csdKernel.setValidator(&csdValidator);
    }
    void TearDown() override
    {
        TfmCSDProgress::pollStepMs = 100;
        ControlServer(admin, {QStringLiteral("clear")});
        // A test that stopped half-way leaves the line free for the next.
        hangUpAll();
        FleetSuite::TearDown();
    }

    // Runs the card's action as its menu item does; the error it raises.
    static QString act(TfmCard& card, const QString& caption, const char* fiName)
    {
        return errorOf([&] {
            TFmActionArgs a{&card, QString(), caption};
            fi(fiName)->OnActionClick(a);
        });
    }
    // The kernel requests the server received since the last call, over
    // any connection: the suites act as other users too, and only what a
    // user does sends one.
    QStringList kernelCalls()
    {
        QStringList calls;
        for (const QString& line : AllServerCalls(admin, true))
            if (line.section(QLatin1Char(':'), 0, 0).toInt() >= 1001)
                calls << line;
        return calls;
    }
    // Answers the next call dialog: the box and the minutes, then OK.
    static void whenDialog(bool hold, double minutes = 5)
    {
        QTimer::singleShot(0, [hold, minutes] {
            auto* d = qobject_cast<TfmCsdDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->chbDelayBeforeDisconnect->setChecked(hold);
            d->edDelay->setValue(minutes);
            d->btOk->click();
        });
    }
    static TfmCSDProgress* progress() { return lastForm<TfmCSDProgress>(fi("fiCSDProgress")); }
    // The tree's rows as "id:img" in their order.
    static QStringList treeRows(TfmCSDProgress& w)
    {
        QStringList rows;
        if (!w.table.active())
            return rows;
        for (int i = 0; i < w.table.recordCount(); ++i) {
            const TBookmark rec = w.table.recordAt(i);
            rows << w.table.fieldByName(QStringLiteral("id"))->valueAt(rec).toString() + QLatin1Char(':')
                        + w.table.fieldByName(QStringLiteral("img"))->valueAt(rec).toString();
        }
        return rows;
    }
    // Makes the line free for the next test, whatever this one left: a
    // call that goes through shows the line free; a refused one means calls
    // since the last free line may still be up.
    void hangUpAll()
    {
        static int lastFree = 1;
        TKernelAPI& k = csdKernel;
        for (int attempt = 0; attempt < 2; ++attempt) {
            int id = 0;
            try {
                id = k.connectCsd(QStringLiteral("+70000000000"), 0);
            } catch (const Error&) {
                for (int n = lastFree; n < lastFree + 40; ++n) {
                    k.disconnectCsd(n);
                    try {
                        k.getCsdConnectionInfo(n);
                    } catch (const Error&) {
                    }
                }
                continue;
            }
            lastFree = id;
            k.disconnectCsd(id);
            k.getCsdConnectionInfo(id);
            return;
        }
    }
    TJClient other;
    TMemoryRightsTable csdRights;
    TAccessValidator csdValidator;
    // The server's kernel over the second connection, as a user with the right.
    TKernelAPI csdKernel{&other};
};

TEST_F(CsdCallEndToEnd, ACallFromTheTerminalCardCollectsHangsUpAndIsJournaled)
{
    const int before = value(QStringLiteral("select count(*) from tbCsdCall")).toInt();
    const QString logsBefore =
        value(QStringLiteral("select count(*) from tbTerminalLog where terminal_id = 301 and log_place = 'csd'"));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    kernelCalls();
    whenDialog(true, 2.5);
    ASSERT_EQ(act(*card, QStringLiteral("Установить CSD-соединение"), "fiTerminalCard"), QString());
    EXPECT_TRUE(kernelCalls().contains(QStringLiteral("1023: ") + kCsdPhone + QStringLiteral("; 150")));
    {
        // The choice is the user's from now on.
        TfmCsdDialog again;
        EXPECT_TRUE(again.chbDelayBeforeDisconnect->isChecked());
        EXPECT_TRUE(again.edDelay->isEnabled());
        EXPECT_DOUBLE_EQ(again.edDelay->value(), 2.5);
    }
    QPointer<TfmCSDProgress> w = progress();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("CSD-соединение"));
    EXPECT_EQ(w->phone(), kCsdPhone);
    EXPECT_TRUE(w->active());
    EXPECT_TRUE(w->parentWidget()) << "opened from an enveloped card: not modal";

    // The card, both its terminals, the machine of 301 drawn connected and sound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeRows(*w).size() == 4; }, 10000));
    EXPECT_EQ(treeRows(*w), QStringList({"s401:12", "t301:13", "t313:13", "v31:0"}));
    EXPECT_EQ(w->treeList->expandedKeys().size(), 2) << "the card and the terminal with a machine are open";

    // 301 held 4 + 301 % 5 records; one machine gives one file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lb_received_logs->text() == QLatin1String("5"); }, 10000));
    EXPECT_EQ(w->lb_received_audit_files->text(), QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->lb_idle_time->text().isEmpty(); }, 10000));
    EXPECT_EQ(w->lbStatus->text(), QStringLiteral("Ожидание запроса..."));
    EXPECT_FALSE(w->lb_duration->text().isEmpty());
    EXPECT_TRUE(w->btDisconnect->isVisibleTo(w) && !w->btConnect->isVisibleTo(w) && !w->btPause->isVisibleTo(w));

    w->btDisconnect->click();
    EXPECT_TRUE(w->btPause->isVisibleTo(w) && !w->btDisconnect->isVisibleTo(w) && !w->btConnect->isVisibleTo(w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->active(); }, 10000));
    EXPECT_EQ(w->lbStatus->text(), QStringLiteral("Соединение завершено. разъединено оператором"));
    EXPECT_TRUE(w->btConnect->isVisibleTo(w) && !w->btPause->isVisibleTo(w));
    EXPECT_EQ(w->lb_idle_time->text(), QString());
    EXPECT_EQ(w->lb_received_logs->text(), QStringLiteral("5")) << "what came in stays";

    // One row for the call, by the user who made it, as long as the line was up.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbCsdCall")).toInt(), before + 1);
    const QString row = value(QStringLiteral("select phone, user_id, duration from tbCsdCall "
                                             "where id = (select max(id) from tbCsdCall)"));
    EXPECT_TRUE(row.startsWith(kCsdPhone + QLatin1Char(' ') + QString::number(admin.getUserID()) + QLatin1Char(' ')))
        << row.toStdString();
    EXPECT_GT(row.section(QLatin1Char(' '), 2).toInt(), 0);
    // The records are in the terminal's own log and the audit with the machine's.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbTerminalLog where terminal_id = 301 and log_place = 'csd'"))
                  .toInt(),
              logsBefore.toInt() + 5);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVMAudit where vm_id = 31 and prgName = 'CSD'")), "1");

    // Calling again: the labels start empty, the line is held no more and the
    // window closes by itself at the end, without asking.
    const qsizetype asked = prompt.questions().size();
    w->edCloseOnDisconnect->setChecked(true);
    whenDialog(false);
    w->btConnect->click();
    EXPECT_TRUE(w->active());
    EXPECT_TRUE(w->btDisconnect->isVisibleTo(w) && !w->btConnect->isVisibleTo(w));
    for (QLabel* label : {w->lbStatus, w->lb_duration, w->lb_received_audit_files, w->lb_received_logs})
        EXPECT_EQ(label->text(), QString()) << label->objectName().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w; }, 20000)) << "closed at the end of the call";
    EXPECT_EQ(prompt.questions().size(), asked);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbCsdCall")).toInt(), before + 2);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CsdCallEndToEnd, ClosingWhileEndingAsksAndHangsUpAgainEvenDuringASlowPoll)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    whenDialog(true, 5);
    ASSERT_EQ(act(*card, QStringLiteral("Установить CSD-соединение"), "fiTerminalCard"), QString());
    QPointer<TfmCSDProgress> w = progress();
    ASSERT_TRUE(w);
    const int id = w->connectionId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->lbStatus->text().isEmpty(); }, 10000));
    // Every poll now hangs on the server: the hang-up's end does not come.
    ControlServer(admin, {QStringLiteral("delay=60000,kind=1024")});
    w->btDisconnect->click();
    kernelCalls();

    prompt.answer(idNo);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Завершить CSD-соединение?"));
    EXPECT_TRUE(w);
    prompt.answer(idYes);
    EXPECT_TRUE(w->close()) << "no wait for the poll under way";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(kernelCalls().filter(QStringLiteral("1025: ")), QStringList{QStringLiteral("1025: ") + QString::number(id)});
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CsdCallEndToEnd, NoRightNoPhoneOrABusyModemOpenNoWindow)
{
    // A user without the right: refused before the server hears of it.
    {
        auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
        ASSERT_TRUE(smirnov);
        TfmMain main(smirnov->context);
        main.show();
        TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
        ASSERT_TRUE(card);
        kernelCalls();
        whenDialog(false);
        EXPECT_EQ(act(*card, QStringLiteral("Установить CSD-соединение"), "fiTerminalCard"),
                  QStringLiteral("Привилегии пользователя не позволяют выполнить операцию."));
        EXPECT_EQ(kernelCalls().filter(QStringLiteral("1023:")), QStringList());
        EXPECT_FALSE(progress());
        card->close();
        EXPECT_TRUE(main.close());
    }
    TfmMain main(context);
    main.show();
    // A terminal without a SIM card: nothing asked, nothing sent.
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("311"));
    ASSERT_TRUE(card);
    kernelCalls();
    EXPECT_EQ(act(*card, QStringLiteral("Установить CSD-соединение"), "fiTerminalCard"),
              QStringLiteral("Номер SIM-карты терминала неизвестен."));
    EXPECT_EQ(kernelCalls(), QStringList());
    card->close();

    // One modem: a second call waits until the first has ended.
    TKernelAPI& k = csdKernel;
    const int first = k.connectCsd(QStringLiteral("+79001110303"), 300);
    card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    whenDialog(false);
    const QString refusal = act(*card, QStringLiteral("Установить CSD-соединение"), "fiVMCard");
    EXPECT_EQ(refusal, QStringLiteral("GSM-модем сервера занят: идёт CSD-соединение с номером +79001110303."));
    EXPECT_FALSE(progress());
    k.disconnectCsd(first);
    EXPECT_GT(k.getCsdConnectionInfo(first).endTime, 0);
    card->close();
    EXPECT_TRUE(main.close());
}

// The list calls the current terminal's SIM card.
TEST_F(CsdCallEndToEnd, TheTerminalListCallsItsCurrentTerminal)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiTerminal");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(303)));
    kernelCalls();
    whenDialog(false);
    EXPECT_EQ(errorOf([&] {
                  TFmActionArgs a{list, QString(), QStringLiteral("Установить CSD-соединение")};
                  fi("fiTerminal")->OnActionClick(a);
              }),
              QString());
    EXPECT_TRUE(kernelCalls().contains(QStringLiteral("1023: +79001110303; 0")));
    QPointer<TfmCSDProgress> w = progress();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->phone(), QStringLiteral("+79001110303"));
    // 303 is off line: its machine 33 is drawn as not connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeRows(*w).size() == 3; }, 10000));
    EXPECT_EQ(treeRows(*w), QStringList({"s403:12", "t303:13", "v33:1"}));
    // A node opens its record's card beside the window, by the id's letter.
    struct Node {
        const char* id;
        const char* card;
        const char* key;
    } const nodes[] = {{"v33", "fiVMCard", "33"}, {"t303", "fiTerminalCard", "303"}};
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.id);
        ASSERT_TRUE(w->table.locate(QStringLiteral("id"), TJValue(QString::fromUtf8(n.id))));
        EXPECT_TRUE(Guarded([&] { w->treeListDblClick(); }));
        QPointer<QWidget> opened = fi(n.card)->findForm(QString::fromUtf8(n.key));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->parentWidget()) << "not modal";
        if (auto* c = qobject_cast<TfmCard*>(opened.data()))
            loaded(c);
        if (opened)
            opened->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->active(); }, 20000)) << "the delay 0 call ends by itself";
    EXPECT_EQ(w->lbStatus->text(), QStringLiteral("Соединение завершено. Данные получены"));
    const qsizetype asked = prompt.questions().size();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompt.questions().size(), asked) << "an ended call is closed without a question";
    list->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CsdCallEndToEnd, ANumberNobodyAnswersEndsAtOnceWithNothingCounted)
{
    TKernelAPI& k = csdKernel;
    const int id = k.connectCsd(QStringLiteral("+70000000000"), 0);
    const TCsdConnectionInfo dialing = k.getCsdConnectionInfo(id);
    EXPECT_EQ(dialing.statusText, QStringLiteral("Вызов…"));
    EXPECT_EQ(dialing.endTime, 0);
    const TCsdConnectionInfo ended = k.getCsdConnectionInfo(id);
    EXPECT_GT(ended.endTime, 0);
    EXPECT_EQ(ended.endText, QStringLiteral("Абонент не отвечает"));
    EXPECT_EQ(ended.duration, 0);
    EXPECT_EQ(value(QStringLiteral("select duration from tbCsdCall where id = (select max(id) from tbCsdCall)")),
              "0");
}

TEST_F(CsdCallEndToEnd, TheMenuOpensTheReadOnlyJournalWithTheDurationsSummed)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnCsdCall"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiCsdCall"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("CSD-соединения"));
    EXPECT_FALSE(list->canInsert);
    EXPECT_FALSE(list->canDelete);
    EXPECT_FALSE(list->canEdit);
    EXPECT_GE(list->table.recordCount(), 2) << "the demo's recent calls";
    int sum = 0;
    for (int i = 0; i < list->table.recordCount(); ++i)
        sum += int(list->table.fieldByName(QStringLiteral("duration"))->intAt(list->table.recordAt(i)));
    const int column = list->grid->columnOf(QStringLiteral("duration"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(list->grid->footerText(column).remove(QRegularExpression(QStringLiteral("\\D"))), QString::number(sum));
    EXPECT_GE(list->grid->columnOf(QStringLiteral("userName")), 0);
    EXPECT_TRUE(main.close());
}

TEST_F(CsdCallEndToEnd, TheWindowWithoutAnOpenRequestIsRefused)
{
    TfmMain main(context);
    QString message;
    try {
        TfmCSDProgress w;
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral("Unknown TfmInterface."));
    EXPECT_TRUE(main.close());
}
