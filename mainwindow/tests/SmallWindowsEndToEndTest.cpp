// The small windows of the Help and Administration menus on zx-server: the
// live database statistics, the user action log, the server's thread list
// behind the about window, the mobile application download and the licence.

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/UserActionLogInterfaces.h"
#include "mainwindow/fmAbout.h"
#include "mainwindow/fmDbStatistics.h"
#include "mainwindow/fmLicenseAgreement.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "testsupport/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QTimer>

#include <gtest/gtest.h>

// Runs the small windows against a live server that can be told to misbehave and that records the
// requests it gets. A test that checks traffic empties the record first, acts, then reads back
// lines that begin with the request's kind and a colon. Faults are set through the admin
// connection, while the statistics window polls from its own thread, so those tests wait on a
// count of readings instead of a fixed pause. The polling period is static and must be set before
// a window is built. Modal windows block their caller, so the code that inspects them is queued on
// a zero timer beforehand.
ZX_SUITE_LABELS(SmallWindowsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Looks at the active modal widget first and then at the visible top-level windows, so a dialog is
// found whether or not it was opened modally. Hidden windows are passed over in the second search,
// and nullptr means that no such dialog is open.
template <class Dialog>
Dialog* swOpenDialog()
{
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
        return d;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The fault switches and the call record are the suite's own.
class SmallWindowsEndToEnd : public MainWindowSuite {
protected:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }
    void TearDown() override
    {
        // The server serves the whole suite, so a drop or delay set by one test has to be lifted
        // before the next one starts. This comes before the base teardown, while the admin
        // connection is still there to carry the command.
        ControlServer(admin, {QStringLiteral("clear")});
        // The period is static and outlives the windows. Without this line a test that set 50 or
        // 60000 would pass its value on to the next one.
        TfmDbStatistics::refreshPeriodMs = 2000;
        MainWindowSuite::TearDown();
    }
    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    QString apkPath() const { return QDir(server().dataDir()).filePath(QStringLiteral("files/zxm.apk")); }
    // The server's requests since the last call, by kind, the windows'
    // workers' among them.
    QStringList callsOfKind(int kind)
    {
        // The colon is part of the prefix, so that kind 7 does not pick up a line starting with
        // "76:". Reading also empties the record, so lines of other kinds are lost to later calls.
        QStringList out;
        for (const QString& line : AllServerCalls(admin, true))
            if (line.startsWith(QString::number(kind) + QLatin1Char(':')))
                out << line;
        return out;
    }
};

// ---- Database information ------------------------------------------------------------

TEST_F(SmallWindowsEndToEnd, TheFirstReadingShowsAtOnceAndTheRateFollowsAnotherConnectionsCommit)
{
    // A period of 60 seconds is longer than the 20 second wait below, so the reading that arrives
    // must be the one made at the start, and the count cannot run past 1 before it is checked.
    TfmDbStatistics::refreshPeriodMs = 60000;
    TfmDbStatistics window(&admin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.readings() == 1; }, 20000));
    EXPECT_FALSE(window.lbNext->text().isEmpty());
    EXPECT_FALSE(window.lbFileSize->text().isEmpty());
    // No rate from one reading.
    EXPECT_TRUE(window.lbTransactionsPerSecond->text().isEmpty());
    // Ends the first window's polling before the shared period drops to 50 ms, which leaves only
    // the second window reading.
    window.stopRefresh();

    TfmDbStatistics::refreshPeriodMs = 50;
    TfmDbStatistics live(&admin);
    // At 50 ms several readings may arrive between two checks, so the condition is "at least one"
    // where the slow window could ask for exactly one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.readings() >= 1; }, 20000));
    TJClient other;
    ASSERT_TRUE(logIn(other));
    // Assigning the column to itself leaves the data as it was but still uses a transaction, and
    // the transaction counter is what the rate is worked out from.
    RunSQL(other, QStringLiteral("update tbConst set constValue = constValue where constType = -1"));
    // Taken after the update, so the wait below ends on a reading shown later than it.
    const int seen = live.readings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.readings() > seen; }, 20000));
    EXPECT_GT(live.lbTransactionsPerSecond->text().toLongLong(), 0) << live.lbTransactionsPerSecond->text().toStdString();
}

TEST_F(SmallWindowsEndToEnd, ADroppedConnectionEndsTheThreadAndTheValuesStay)
{
    TfmDbStatistics::refreshPeriodMs = 50;
    TfmDbStatistics window(&admin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.readings() >= 2; }, 20000));
    ControlServer(admin, {QStringLiteral("drop,kind=76")});
    // After a lost connection the thread object is still there and reports that it has finished.
    // Closing the window is different: refreshThread() then gives nullptr.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.refreshThread()->finished(); }, 20000));
    // The text and the count are taken before the pending events run, so a late delivery from the
    // ended thread that changed either of them would be noticed.
    const QString next = window.lbNext->text();
    const int readings = window.readings();
    QApplication::processEvents();
    EXPECT_FALSE(next.isEmpty());
    EXPECT_EQ(window.lbNext->text(), next);
    EXPECT_EQ(window.readings(), readings);
}

TEST_F(SmallWindowsEndToEnd, ClosingDuringAPollEndsTheThreadAtOnce)
{
    TfmDbStatistics::refreshPeriodMs = 50;
    auto* window = new TfmDbStatistics(&admin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->readings() >= 1; }, 20000));
    // Empties the record, so the wait below cannot be satisfied by the readings made while the
    // window was starting.
    ServerCalls(admin, true);
    // The server holds the next reading for far longer than any test runs.
    ControlServer(admin, {QStringLiteral("delay=600000,kind=76")});
    // Closing too early would only test an idle thread. A recorded request of this kind shows that
    // a poll has reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !callsOfKind(76).isEmpty(); }, 20000));
    window->show();
    window->reject();
    // Checked straight after reject(), with no events processed in between: the thread has to be
    // gone by the time the call returns, although the held answer would take 600000 ms, or ten
    // minutes.
    EXPECT_EQ(window->refreshThread(), nullptr);
    delete window;
}

// ---- The user action log ---------------------------------------------------------------

TEST_F(SmallWindowsEndToEnd, CommandsToAMachineAndToAnOfflineTerminalAppearInTheLog)
{
    // The fourth argument is a text of this test's own. It ends up in the logged description, and
    // that is how the row is found again below.
    RunRequest(admin, kernel::kAddVmCredit,
               {TJValue(31), TJValue(25.0), TJValue(0.0), TJValue(QStringLiteral("log-e2e"))}, 60);
    QString refusal;
    try {
        RunRequest(admin, kernel::kRebootTerminal, {TJValue(303)}, 60);
    } catch (const Error& e) {
        // The refusal is kept because the log must show the same text in its error column. If the
        // command were accepted, nothing would be thrown, the string would stay empty and the test
        // would stop at the assertion.
        refusal = e.message();
    }
    ASSERT_FALSE(refusal.isEmpty()) << "the off-line terminal took the command";

    TfmMain main(context);
    // Both commands have run by now, so their rows are there when the window first reads the log.
    main.mainMenu()->item(QStringLiteral("mnUserActionLog"))->trigger();
    auto* list = lastForm<TfmTable>(main.userActionLogInterfaces()->fiUserActionLog);
    ASSERT_TRUE(list);
    // Triggering the menu item does not guarantee loaded data, so the rows may be searched only
    // once the table is active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    EXPECT_FALSE(list->canInsert);
    EXPECT_FALSE(list->canEdit);
    EXPECT_FALSE(list->canDelete);
    TJTable& t = list->table;
    // Reads from the table's current row, so what it returns depends on the last locate() that
    // succeeded.
    const auto text = [&](const char* field) { return t.fieldByName(QLatin1String(field))->asString(); };

    // The description is the command with its arguments separated by semicolons: 25.0 is written
    // as 25, 0.0 as 0, and the text stands in single quotes.
    ASSERT_TRUE(t.locate(QStringLiteral("descr"), TJValue(QStringLiteral("addVmCredit(31; 25; 0; 'log-e2e')"))));
    EXPECT_EQ(text("userActionType"), QStringLiteral("Начисление кредита ТА"));
    EXPECT_EQ(text("sys_user"), QStringLiteral("Администратор"));
    EXPECT_EQ(text("userActionResult"), QStringLiteral("Выполнено"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("amount"))->asFloat(), 25.0);
    // The names are asked from the database for machine 31, so the test does not depend on how the
    // test data calls the point and the model.
    EXPECT_EQ(text("point"), value(QStringLiteral("select p.name from tbVM v join tbPoint p on p.id = v.point_id "
                                                  "where v.id = 31")));
    EXPECT_EQ(text("vmModel"), value(QStringLiteral("select m.name from tbVM v join tbVMModel m on m.id = v.vmModel_id "
                                                    "where v.id = 31")));

    // A refused command is logged too, with the error result and the very message that its caller
    // received.
    ASSERT_TRUE(t.locate(QStringLiteral("descr"), TJValue(QStringLiteral("rebootTerminal(303)"))));
    EXPECT_EQ(text("userActionResult"), QStringLiteral("Ошибка"));
    EXPECT_EQ(text("err"), refusal);
    EXPECT_EQ(text("terminal_id"), QStringLiteral("303"));
    EXPECT_EQ(text("hardware_version"), QStringLiteral("7.2"));
    EXPECT_EQ(text("sys_user"), QStringLiteral("Администратор"));
}

// ---- The about window's service keys -----------------------------------------------------

TEST_F(SmallWindowsEndToEnd, TheThreadListOfTheAboutWindowShowsOurOwnConnection)
{
    // Takes the place of the real message window while the scope lives, so the thread list is
    // recorded as a question and the test does not stop at a box.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // The database's own number for the admin connection. The thread list has to contain a line
    // that begins with it.
    const QString own = value(QStringLiteral("select current_connection from rdb$database"));
    TfmAbout about(&admin);
    EXPECT_EQ(about.lbLogin->text(), QStringLiteral("Admin"));
    EXPECT_EQ(about.lbUserName->text(), QStringLiteral("Администратор"));
    EXPECT_EQ(about.lbAppServerPort->text(), server().portText());
    // Discards whatever the steps above sent, so the single request expected at the end is the one
    // made by the key.
    ServerCalls(admin, true);
    ASSERT_TRUE(about.formKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_EQ(prompt.questions().size(), 1);
    const QStringList lines = prompt.lastQuestion().text.split(QLatin1Char('\n'));
    // The space after the number keeps connection 12 from matching a line that starts with 123.
    const auto mine = std::find_if(lines.begin(), lines.end(),
                                   [&](const QString& l) { return l.startsWith(own + QLatin1Char(' ')); });
    ASSERT_NE(mine, lines.end()) << prompt.lastQuestion().text.toStdString();
    EXPECT_TRUE(mine->endsWith(QLatin1Char('%')));
    // Every line has the same shape: no value of one entry spills into the next.
    for (const QString& line : lines)
        EXPECT_TRUE(line.section(QLatin1Char(' '), 0, 0).toInt() > 0) << line.toStdString();
    // The request went alone.
    const QStringList calls = ServerCalls(admin, true);
    EXPECT_EQ(calls.size(), 1) << calls.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmallWindowsEndToEnd, TheHistoryKeyOpensTheSqlConsoleAndClosesTheAboutWindow)
{
    TfmMain main(context);
    main.show();
    bool pressed = false;
    // Queued before the menu item is triggered, because the modal about window holds trigger()
    // until it closes. The timer fires inside that window's event loop.
    QTimer::singleShot(0, [&] {
        auto* about = swOpenDialog<TfmAbout>();
        if (!about)
            return;
        pressed = true;
        // The key goes to the button and not to the form, which shows that the form gets its
        // service keys even when a control receives them.
        QTest::keyClick(static_cast<QWidget*>(about->btClose), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    });
    main.mainMenu()->item(QStringLiteral("mnAbout"))->trigger();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(main.about(), nullptr);
    EXPECT_FALSE(main.fiSQLHistory()->openForms().empty());
}

// ---- The mobile application ---------------------------------------------------------------

TEST_F(SmallWindowsEndToEnd, WithoutAPackageTheUserIsToldAndNothingIsDownloaded)
{
    ASSERT_TRUE(QFile::exists(apkPath()));
    const QString aside = apkPath() + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(apkPath(), aside));
    // Puts the package back however the test is left, including an assertion that returns early.
    // The tests after this one need the file in the server's folder.
    const auto restore = qScopeGuard([&] { QFile::rename(aside, apkPath()); });
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    int asked = 0;
    // Returns a usable path, so if the window did ask, the download could go on and its request
    // would appear in the record.
    main.PromptSaveApk = [&](const QString&) {
        ++asked;
        return folder.filePath(QStringLiteral("never.apk"));
    };
    ServerCalls(admin, true);
    try {
        main.mnDownloadAndroidAppClick();
        ADD_FAILURE() << "no message";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Приложение для Android не найдено."));
    }
    // The failure leaves by an exception, and the wait cursor must not stay behind on that path.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(prompt.questions().isEmpty());
    const QStringList calls = ServerCalls(admin, true);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const QString& l) { return l.startsWith("73:"); }));
    EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const QString& l) { return l.startsWith("46:"); }))
        << calls.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmallWindowsEndToEnd, ThePackageReplacesTheChosenFileWithTheServersBytes)
{
    const QByteArray served = LoadStringFromFile(apkPath());
    ASSERT_FALSE(served.isEmpty());
    const QString target = folder.filePath(QStringLiteral("mine.apk"));
    // The target already holds other bytes, so the comparison at the end passes only if the file
    // was really replaced.
    SaveStringToFile(target, QByteArray("an older package"));
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    // A download left in the temporary folder before makes this one take a
    // numbered name (the window empties the folder when it starts).
    const QString temp = QDir(GetUserDataDir()).filePath(QStringLiteral("Temp"));
    QDir().mkpath(temp);
    SaveStringToFile(QDir(temp).filePath(QStringLiteral("zxm.apk")), QByteArray("left over"));
    QString offered;
    main.PromptSaveApk = [&](const QString& name) {
        offered = name;
        return target;
    };
    main.mnDownloadAndroidAppClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.lastQuestion().text.startsWith(QStringLiteral("Будет скачано приложение версии ")));
    EXPECT_TRUE(prompt.lastQuestion().text.endsWith(QStringLiteral(" для Android.")));
    // The user is offered the plain name even though the temporary file could not take it.
    EXPECT_EQ(offered, QStringLiteral("zxm.apk"));
    EXPECT_EQ(LoadStringFromFile(target), served);
    EXPECT_EQ(LoadStringFromFile(QDir(temp).filePath(QStringLiteral("zxm.apk"))), QByteArray("left over"));
}

TEST_F(SmallWindowsEndToEnd, AFailedMoveIsReportedAndTheDownloadStaysInTemp)
{
    const QByteArray served = LoadStringFromFile(apkPath());
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    // A folder that is not there cannot take the file.
    main.PromptSaveApk = [&](const QString&) { return folder.filePath(QStringLiteral("gone/zxm.apk")); };
    try {
        main.mnDownloadAndroidAppClick();
        ADD_FAILURE() << "the move did not fail";
    } catch (const Error& e) {
        // The message has to name the place chosen by the user, not the temporary file.
        EXPECT_TRUE(e.message().contains(QStringLiteral("gone/zxm.apk"))) << e.message().toStdString();
    }
    // The window empties the temporary folder when it starts, so the download keeps its plain name
    // here and can be looked for under it.
    const QString temp = QDir(GetUserDataDir()).filePath(QStringLiteral("Temp/zxm.apk"));
    ASSERT_TRUE(QFile::exists(temp));
    EXPECT_EQ(LoadStringFromFile(temp), served);
}

TEST_F(SmallWindowsEndToEnd, CancellingTheQuestionDownloadsNothing)
{
    TScriptedPrompt prompt{idCancel};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    int asked = 0;
    main.PromptSaveApk = [&](const QString&) {
        ++asked;
        return QString();
    };
    ServerCalls(admin, true);
    main.mnDownloadAndroidAppClick();
    // The question comes before the choice of a file, so a refusal must also keep the save prompt
    // from appearing.
    EXPECT_EQ(asked, 0);
    const QStringList calls = ServerCalls(admin, true);
    EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const QString& l) { return l.startsWith("46:"); }));
}

// ---- The licence ---------------------------------------------------------------------------

TEST_F(SmallWindowsEndToEnd, AMissingLicenceFileGivesTheErrorAndNoWindow)
{
    TfmMain main(context);
    bool shown = false;
    // If the window did open, it would block the click below. The timer closes it and notes that
    // it was there.
    QTimer::singleShot(0, [&] {
        if (auto* licence = swOpenDialog<TfmLicenseAgreement>()) {
            shown = true;
            licence->reject();
        }
    });
    try {
        main.mnLicenseAgreementClick();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("license_agreement.rtf"))) << e.message().toStdString();
    }
    // An error raised before any event loop runs leaves the timer still waiting. This lets it
    // fire, so that "not shown" is really checked.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(main.findChild<TfmLicenseAgreement*>(), nullptr);
}

TEST_F(SmallWindowsEndToEnd, TheLicenceBesideTheProgramOpensMaximised)
{
    // The licence is copied into the test's own folder, where the window finds it. The test above
    // makes no copy and gets the error.
    ASSERT_TRUE(QFile::copy(zx::test::SourceDir() + QStringLiteral("/app/main/license_agreement.rtf"),
                            folder.filePath(QStringLiteral("license_agreement.rtf"))));
    TfmMain main(context);
    QString text;
    bool maximised = false;
    QSize normal;
    // The text and sizes are copied out while the window is open, since the click returns only
    // after it has been closed.
    QTimer::singleShot(0, [&] {
        if (auto* licence = swOpenDialog<TfmLicenseAgreement>()) {
            text = licence->reText->toPlainText();
            maximised = licence->isMaximized();
            // Where nothing maximises it, it still comes up large.
            normal = licence->normalGeometry().size();
            licence->reject();
        }
    });
    main.mnLicenseAgreementClick();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ"))) << text.left(80).toStdString();
    EXPECT_TRUE(maximised);
    // The size of the window when not maximised must be at least half of the free screen area each
    // way: on an area of 1920 by 1040 that is 960 by 520.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_GE(normal.width(), screen.width() / 2);
    EXPECT_GE(normal.height(), screen.height() / 2);
}

} // namespace
