// The help that follows the server, the update notes and the program update
// check, against a zx-server holding the demo's help archive and an update.

#include "MainWindowSuite.h"

#include "core/query/DatabaseStructure.h"
#include "core/text/Prompt.h"
#include "framework/base/HtmlHelpRouter.h"
#include "mainwindow/HelpUpdateThread.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmSoftwareUpdateDialog.h"
#include "mainwindow/fmUpdateDescr.h"
#include "testsupport/ConnectionKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace zx::test {
namespace {

// One server runs for the whole suite, while faults and the call record are reset around each
// test. The tests show a main window through showMain(), wait for its help thread, and then judge
// the outcome by files, widgets and the number of recorded calls of a kind.
class HelpUpdateEndToEnd : public MainWindowSuite {
protected:
    static void SetUpTestSuite()
    {
        // The server is given a path inside this folder, so the folder is made before the start
        // and dropped only after the stop.
        s_updateDir = std::make_unique<QTemporaryDir>();
        QFile setup(s_updateDir->filePath("zx-setup.run"));
        setup.open(QIODevice::WriteOnly);
        setup.write("#!/bin/sh\n");
        setup.close();
        // Faults let a test stall a request and the record lets it count calls. The offered
        // version, 50.1, is the one the update tests expect to see.
        startServerWith({"--faults", "--record", "--update", s_updateDir->filePath("zx-setup.run"), "--update-version",
                         "50.1"});
    }
    static void TearDownTestSuite()
    {
        stopServer();
        s_updateDir.reset();
    }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        // Has to be set before a test constructs its main window from this context.
        context.updateHelp = true;
        ControlServer(admin, {"clear"});
        // Passing true empties the record, so counts start with the test's own calls.
        AllServerCalls(admin, true);
    }
    void TearDown() override
    {
        // Faults go first, so that a stall left by the test cannot hold up the teardown of the
        // base class.
        ControlServer(admin, {"clear"});
        MainWindowSuite::TearDown();
    }

    QString serverHelp() const { return QDir(server().dataDir()).filePath("files/zx/zx_ru.zip"); }
    QString localHelp() const { return folder.filePath("zx_ru.zip"); }
    int callsOfKind(int kind)
    {
        int n = 0;
        // The colon ends the number: without it, asking for kind 4 would also count lines of kind
        // 46. The record is read without emptying it, so one test can ask for several kinds in
        // turn.
        for (const QString& line : AllServerCalls(admin, false))
            n += line.startsWith(QString::number(kind) + QLatin1Char(':'));
        return n;
    }
    // A main window whose help lives in the test's folder, shown.
    std::unique_ptr<TfmMain> showMain()
    {
        auto main = std::make_unique<TfmMain>(context);
        // The path is set before show(), so the update that starts with the window already works
        // in the test's folder.
        main->setHelpFile(localHelp());
        // Pages are noted in shownHelp instead of being opened.
        main->helpRouter()->Viewer = [this](const QString& path) { shownHelp << path; };
        main->show();
        return main;
    }
    static bool waitFinished(TfmMain& main)
    {
        // The thread may not exist yet right after show(), hence the null check on every poll.
        return QTest::qWaitFor([&] { return main.helpUpdateThread() && main.helpUpdateThread()->finished(); }, 30000);
    }

    // Collects over all the windows of one test, so after a second window only last() tells what
    // that one showed.
    QStringList shownHelp;
    static inline std::unique_ptr<QTemporaryDir> s_updateDir;
};

TEST_F(HelpUpdateEndToEnd, MissingHelpIsFetchedAndTheManualShowsIt)
{
    ASSERT_TRUE(QFileInfo(serverHelp()).isFile()) << "the demo start puts its help into files/zx";
    // Emptied first, so that a structure found loaded below was loaded by this start.
    DatabaseStructureOf(admin).clear();
    auto main = showMain();
    ASSERT_TRUE(waitFinished(*main));
    EXPECT_EQ(main->helpUpdateThread()->errorText(), "");
    EXPECT_EQ(QFileInfo(localHelp()).size(), QFileInfo(serverHelp()).size());
    EXPECT_TRUE(QFileInfo(folder.filePath("zx_ru/index.html")).isFile());
    EXPECT_FALSE(main->pnHelpDownload()->isVisibleTo(main.get()));
    // Exactly one download, however many other calls the start needed.
    EXPECT_EQ(callsOfKind(46), 1);
    // The schema came along and the main connection holds it.
    EXPECT_GE(callsOfKind(52), 1);
    EXPECT_TRUE(DatabaseStructureOf(admin).isLoaded());
    EXPECT_NE(DatabaseStructureOf(admin).findTable("tbBank"), nullptr);

    main->mainMenu()->item("mnUserManual")->trigger();
    EXPECT_EQ(shownHelp, QStringList{folder.filePath("zx_ru/index.html")});
    main->close();
    main.reset();

    // Equal sizes: nothing is fetched, whatever the bytes are.
    QFile local(localHelp());
    ASSERT_TRUE(local.open(QIODevice::ReadWrite));
    // Opening for reading and writing keeps the contents, and as many bytes as the file holds are
    // written from its beginning, so the size stays while the archive becomes junk.
    local.write(QByteArray(int(local.size()), 'x'));
    local.close();
    // Drops the calls of the first start; the counts below belong to the second window alone.
    AllServerCalls(admin, true);
    auto again = showMain();
    ASSERT_TRUE(waitFinished(*again));
    // One request of kind 6 still goes out, but no download of kind 46 follows it.
    EXPECT_EQ(callsOfKind(6), 1);
    EXPECT_EQ(callsOfKind(46), 0);
    again->mainMenu()->item("mnUserManual")->trigger();
    // The manual comes from the folder unpacked earlier, so the junk in the archive does not
    // matter.
    EXPECT_EQ(shownHelp.last(), folder.filePath("zx_ru/index.html"));
}

TEST_F(HelpUpdateEndToEnd, CancellingShowsTheRedTextAndTheCloseButtonHidesThePanel)
{
    // Holds the download request, so the panel is still there to be clicked; an undisturbed
    // download could end first.
    ControlServer(admin, {"stall=0,kind=46"});
    // The yes is scripted in advance because the question is asked and answered inside click().
    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    auto main = showMain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->pnHelpDownload()->isVisibleTo(main.get()); }, 30000));
    EXPECT_TRUE(main->pnHelpDownloadTimer()->isActive());
    main->pnHelpDownloadClose()->click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Отменить загрузку файла справки?");
    ASSERT_TRUE(waitFinished(*main));
    // waitFinished() only looks at the thread; what it posted to the window may still be queued.
    QApplication::processEvents();
    EXPECT_TRUE(main->pnHelpDownloadError()->isVisibleTo(main.get()));
    EXPECT_EQ(main->pnHelpDownloadError()->text(), "Загрузка не завершена.");
    EXPECT_TRUE(main->pnHelpDownloadError()->styleSheet().contains("red"));
    EXPECT_FALSE(main->pnHelpDownloadProgress()->isVisibleTo(main.get()));
    EXPECT_FALSE(main->pnHelpDownloadTimer()->isActive());
    // A cancelled download leaves no partial file under the final name, which a later start could
    // take for the help.
    EXPECT_FALSE(QFileInfo::exists(localHelp()));

    // Finished: the button only hides the panel, without asking.
    main->pnHelpDownloadClose()->click();
    // Still the one question from before, so the second click asked nothing.
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(main->pnHelpDownload()->isVisibleTo(main.get()));
}

TEST_F(HelpUpdateEndToEnd, ClosingDuringAStalledDownloadIsPrompt)
{
    ControlServer(admin, {"stall=0,kind=46"});
    auto main = showMain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->pnHelpDownload()->isVisibleTo(main.get()); }, 30000));
    // The window waits for the thread at closing; a stalled request that
    // kept it would hang the test here.
    EXPECT_TRUE(main->close());
    main.reset();
    EXPECT_FALSE(QFileInfo::exists(localHelp()));
}

TEST_F(HelpUpdateEndToEnd, AFolderSquattingOnTheNameSendsTheHelpToTheNextNumber)
{
    // Makes a folder named zx_ru.zip, so no file can be written under that name.
    ASSERT_TRUE(QDir().mkpath(localHelp()));
    auto main = showMain();
    ASSERT_TRUE(waitFinished(*main));
    EXPECT_EQ(main->helpUpdateThread()->errorText(), "");
    // The window takes over the new name, and the router's folder follows it: zx_ru_1.zip gives
    // zx_ru_1.
    EXPECT_EQ(main->helpFile, folder.filePath("zx_ru_1.zip"));
    EXPECT_TRUE(QFileInfo(folder.filePath("zx_ru_1.zip")).isFile());
    EXPECT_EQ(main->helpRouter()->folder(), folder.filePath("zx_ru_1"));
    main->mainMenu()->item("mnUserManual")->trigger();
    EXPECT_EQ(shownHelp, QStringList{folder.filePath("zx_ru_1/index.html")});
}

// ---- The program update check

TEST_F(HelpUpdateEndToEnd, AnOfferWithoutAModalWindowInstallsNowOrAtExit)
{
    auto main = showMain();
    ASSERT_TRUE(waitFinished(*main));
    int installs = 0;
    // Replaced so that no setup is run; it counts the calls and clears the pending mark.
    main->installUpdate = [&] {
        ++installs;
        main->updatePending = false;
    };
    bool immediateEnabled = false;
    QString heading;
    // Takes the place of showing the dialog: it receives the prepared dialog, reads it, makes the
    // user's choice and returns the result.
    main->ExecSoftwareUpdateDialog = [&](TfmSoftwareUpdateDialog& dialog) {
        immediateEnabled = dialog.rbImmediate()->isEnabled();
        heading = dialog.lbTop()->text();
        EXPECT_TRUE(dialog.rbImmediate()->isChecked());
        dialog.rbSuspended()->setChecked(true);
        return int(QDialog::Accepted);
    };
    main->mainMenu()->item("mnCheckUpdate")->trigger();
    EXPECT_TRUE(immediateEnabled);
    EXPECT_EQ(heading, "Обновление приложения до версии 50.1");
    EXPECT_TRUE(main->updatePending);
    // Choosing to install later only sets the pending mark; the window is not scheduled to close,
    // and the install waits for close() below.
    EXPECT_FALSE(main->tmClose()->isActive());
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(installs, 1);
    main.reset();

    // "Now": the window closes by its timer, outside the dialog.
    auto now = showMain();
    ASSERT_TRUE(waitFinished(*now));
    int nowInstalls = 0;
    now->installUpdate = [&] { ++nowInstalls; };
    // Accepts without touching the radio buttons, so the preselected "immediate" checked above
    // applies.
    now->ExecSoftwareUpdateDialog = [](TfmSoftwareUpdateDialog&) { return int(QDialog::Accepted); };
    now->offerSoftwareUpdate("50.1");
    EXPECT_TRUE(now->tmClose()->isActive());
    // The timer needs a running event loop, which qWaitFor provides; the window disappears without
    // a call to close().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !now->isVisible(); }, 10000));
    EXPECT_EQ(nowInstalls, 1);
    now.reset();

    // Cancel leaves everything as it was.
    auto cancelled = showMain();
    // Other than the two windows above, this one does not wait for the help thread, as the offer
    // does not depend on it.
    cancelled->ExecSoftwareUpdateDialog = [](TfmSoftwareUpdateDialog&) { return int(QDialog::Rejected); };
    cancelled->offerSoftwareUpdate("50.1");
    EXPECT_FALSE(cancelled->updatePending);
    EXPECT_FALSE(cancelled->tmClose()->isActive());
}

TEST_F(HelpUpdateEndToEnd, WithAModalWindowOpenOnlyInstallingAfterExitIsLeft)
{
    auto main = showMain();
    ASSERT_TRUE(waitFinished(*main));
    main->installUpdate = [&] { main->updatePending = false; };
    QDialog modal(main.get());
    // Both flags start as the opposite of what is expected, so the test fails if the dialog is
    // never offered.
    bool immediateEnabled = true;
    bool suspendedChecked = false;
    main->ExecSoftwareUpdateDialog = [&](TfmSoftwareUpdateDialog& dialog) {
        immediateEnabled = dialog.rbImmediate()->isEnabled();
        suspendedChecked = dialog.rbSuspended()->isChecked();
        return int(QDialog::Accepted);
    };
    // A zero timer fires once exec() below runs its event loop, so the offer arrives while the
    // modal window is open.
    QTimer::singleShot(0, &modal, [&] {
        EXPECT_TRUE(main->modalOpen);
        main->offerSoftwareUpdate("50.1");
        // Ends exec(); without it the test would never get past the modal window.
        modal.accept();
    });
    modal.exec();
    EXPECT_FALSE(immediateEnabled);
    EXPECT_TRUE(suspendedChecked);
    EXPECT_TRUE(main->updatePending);
    EXPECT_FALSE(main->tmClose()->isActive());
}

TEST_F(HelpUpdateEndToEnd, NoNewerClientTellsSoAndChecksTheHelpAgain)
{
    // Logged in as the newest client.
    TJClient current;
    ASSERT_TRUE(setUpClient(current));
    // Equal to the version the server offers, so there is nothing newer. It is set before
    // connect(), because the login carries it.
    current.setClientVersion("50.1");
    current.setExecFormDelay(0);
    current.setChangeScreenCursor(false);
    current.connect(30);
    // The window is built from the context, so the client is exchanged first. It is declared
    // before the window and therefore outlives it.
    context.client = &current;
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    auto main = showMain();
    ASSERT_TRUE(waitFinished(*main));
    // Taken after the first run has finished, so the check can tell one further start from the
    // initial one.
    const int starts = main->helpUpdateStarts();
    ASSERT_TRUE(QFileInfo(localHelp()).isFile());
    // Gives the second run something to fetch; with the file in place it would find equal sizes
    // and download nothing.
    QFile::remove(localHelp());
    AllServerCalls(admin, true);
    main->ExecSoftwareUpdateDialog = [](TfmSoftwareUpdateDialog&) -> int {
        ADD_FAILURE() << "no update was to be offered";
        return QDialog::Rejected;
    };
    main->mainMenu()->item("mnCheckUpdate")->trigger();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Обновлений ПО не обнаружено.");
    EXPECT_EQ(main->helpUpdateStarts(), starts + 1);
    ASSERT_TRUE(waitFinished(*main));
    EXPECT_EQ(callsOfKind(46), 1);
    EXPECT_TRUE(QFileInfo(localHelp()).isFile());
    main->close();
}

// ---- Update notes

TEST_F(HelpUpdateEndToEnd, TheNotesOpenOnTheFirstStartOfANewVersionOnly)
{
    QFile notes(folder.filePath("updates.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("***** 1.1 *****\n<p>new</p>\n***** 1.0 *****\n<p>old</p>\n");
    notes.close();
    // What the first tick compares; the login's version is the kit's own.
    admin.setClientVersion("1.1");
    // Calls the timer's handler directly instead of waiting for its tick, then lets queued events
    // run. True means that at least one notes window is open.
    const auto notesShown = [](TfmMain& main) {
        main.tmUpdateDescrTimer();
        QApplication::processEvents();
        return !main.fiUpdateDescr()->openForms().empty();
    };
    {
        auto main = showMain();
        EXPECT_TRUE(notesShown(*main));
        auto* window = lastForm<TfmUpdateDescr>(main->fiUpdateDescr());
        ASSERT_NE(window, nullptr);
        // The text is filled in after the window opens, so its colours can be checked only once it
        // has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->html().isEmpty(); }, 5000));
        // This colour marks a block that is new to the user; the second window below checks that
        // it is gone.
        EXPECT_TRUE(window->html().contains("#ff8040"));
        EXPECT_EQ(window->windowTitle(), "Комментарии к обновлениям ПО");
        EXPECT_TRUE(main->close());
    }
    {
        auto main = showMain();
        // A new window over the same context keeps the notes shut, so what was shown is remembered
        // beyond the first window.
        EXPECT_FALSE(notesShown(*main));
        // The menu still opens them, the old block now blue.
        main->mainMenu()->item("mnUpdateDescr")->trigger();
        auto* window = lastForm<TfmUpdateDescr>(main->fiUpdateDescr());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->html().isEmpty(); }, 5000));
        EXPECT_FALSE(window->html().contains("#ff8040"));
        EXPECT_TRUE(main->close());
    }
    // A newer client with no newer notes shows nothing either.
    admin.setClientVersion("1.2");
    auto main = showMain();
    // The client is at 1.2 but the newest block is 1.1, already seen: a higher version alone does
    // not open the notes.
    EXPECT_FALSE(notesShown(*main));
    EXPECT_TRUE(main->close());
}

} // namespace
} // namespace zx::test
