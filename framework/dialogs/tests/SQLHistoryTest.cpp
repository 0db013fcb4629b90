/*
 * Drives the SQL console form against a running server and checks what its query, history, thread
 * and translation pages then show. The fixture connects a logged client, builds the form on it and
 * routes the form's questions to a scripted prompt, so a test sets an answer, triggers a button,
 * key or menu action, and then reads widgets, recorded questions or server data. The client is
 * shared state: requests made through it outside the form also reach the history page. The form
 * must be gone before the client is destroyed. One further suite checks the error text clean-up
 * alone and needs no server.
 */
#include "framework/dialogs/fmSQLHistory.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translator.h"
#include "framework/grid/DataSetModel.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(SQLHistory, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Shared by the fixture's client and by the second client of the thread test. It must run before
// connect, since it supplies the port and the login.
void prepare(TJClient& c, const ServerProcess& p, const QString& login, const QString& password)
{
    PrepareClient(c, p.portText(), login, password);
    c.setExecFormDelay(0);
    c.setChangeScreenCursor(false);
}

// One zx-server for the suite; each test has its own console on a fresh main
// connection of the administrator.
class SQLHistory : public ServerSuite {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still call TearDown, so form may
        // be null there.
        ASSERT_TRUE(serverReady());
        prepare(client, server(), QStringLiteral("Admin"), QString());
        // Logging is switched on before any request of the test runs, because the history page and
        // the requestLog checks depend on it.
        client.setLogEnabled(true);
        client.connect(30);
        form = std::make_unique<TfmSQLHistory>(client);
    }

    // The form was built on a reference to client, so it goes first. Resetting an empty pointer
    // does nothing, which covers a failed SetUp and the history test, which closes the form
    // itself.
    void TearDown() override { form.reset(); }

    // sendEvent delivers the key straight to the form, whatever has the focus, and returns only
    // after it has been handled. Callers can therefore check the result on the next line.
    void pressKey(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &press);
    }

    // The page is selected first because F9 is ignored on the history page. The outcome is left in
    // table and grResult, or in meError.
    void runQuery(const QString& sql)
    {
        form->pcMain->setCurrentWidget(form->tsQueries);
        form->meSQL->setPlainText(sql);
        pressKey(Qt::Key_F9);
    }

    TScriptedPrompt prompt;
    // Declared after prompt because it takes its address; members are destroyed in reverse order,
    // so the scope ends while the prompt still exists.
    TPromptServiceScope promptScope{&prompt};
    TJClient client;
    std::unique_ptr<TfmSQLHistory> form;
};

// The same text and key are tried on two pages, so the current page is the only difference between
// the query being ignored and being run.
TEST_F(SQLHistory, F9RunsTheQueryIntoTheGridOnlyOnTheQueriesPage)
{
    form->meSQL->setPlainText(QStringLiteral("select id, login, name from tbUser order by id"));
    form->pcMain->setCurrentWidget(form->tsHistory);
    pressKey(Qt::Key_F9);
    EXPECT_FALSE(form->table.active());

    form->pcMain->setCurrentWidget(form->tsQueries);
    pressKey(Qt::Key_F9);
    ASSERT_TRUE(form->table.active()) << form->meError->toPlainText().toStdString();
    EXPECT_FALSE(form->grResult->isHidden());
    EXPECT_TRUE(form->meError->isHidden());
    DataSetModel* model = form->resultModel();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toLower(), "login");
    ASSERT_GE(model->rowCount(), 2);
    QStringList logins;
    for (int r = 0; r < model->rowCount(); ++r)
        logins << model->data(model->index(r, 1)).toString();
    EXPECT_TRUE(logins.contains("Admin"));
    EXPECT_TRUE(logins.contains("ivanov"));
    const int ivanov = int(logins.indexOf("ivanov"));
    EXPECT_EQ(model->data(model->index(ivanov, 2)).toString(), "Иванов Иван Петрович");

    // The request went through the logged main connection and the history
    // shows it.
    form->refreshHistory();
    EXPECT_TRUE(form->meHistory->toPlainText().contains("select id, login, name from tbUser order by id"));
}

TEST_F(SQLHistory, FailingQueryAndStatementShowTheServersTextWithoutThePrefix)
{
    // A good query first makes the grid visible and the table active, so the later check proves
    // that a failure hides the grid.
    runQuery(QStringLiteral("select id from tbUser"));
    ASSERT_TRUE(form->table.active());

    runQuery(QStringLiteral("select nothing from tbNoSuchTable"));
    EXPECT_TRUE(form->grResult->isHidden());
    EXPECT_FALSE(form->meError->isHidden());
    const QString shown = form->meError->toPlainText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains("APPLICATION SERVER ERROR"));
    EXPECT_TRUE(shown.contains("TBNOSUCHTABLE", Qt::CaseInsensitive)) << shown.toStdString();
    // Errors belong in the box on the page; an empty question list shows that no dialog was raised
    // as well.
    EXPECT_TRUE(prompt.questions().isEmpty());

    form->meSQL->setPlainText(QStringLiteral("update tbNoSuchTable set x = 1"));
    form->ToolButton2->trigger();
    EXPECT_FALSE(form->meError->isHidden());
    EXPECT_TRUE(form->meError->toPlainText().contains("TBNOSUCHTABLE", Qt::CaseInsensitive));
    EXPECT_TRUE(prompt.questions().isEmpty());

    // A statement that succeeds hides both.
    form->meSQL->setPlainText(QStringLiteral("update tbUser set name = name where id = -1"));
    // Setting name to itself keeps the data unchanged even if a row did match, so only the success
    // path is exercised.
    form->ToolButton2->trigger();
    EXPECT_TRUE(form->meError->isHidden()) << form->meError->toPlainText().toStdString();
    EXPECT_TRUE(form->grResult->isHidden());
}

// A plain TEST needs a suite name of its own, since gtest does not allow TEST and TEST_F to share
// one. The function is static, so neither form nor server is needed.
TEST(SQLHistoryErrorBox, EveryServerErrorPrefixIsRemoved)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    // The prefix goes together with the space after it, wherever it stands: the doubled one leaves
    // "nested", and the one after the carriage return leaves "Column unknown\rline 2". Matching is
    // case-sensitive, and text without the prefix, including empty text, comes back unchanged.
    const Case cases[] = {
        {"APPLICATION SERVER ERROR: Table unknown", "Table unknown"},
        {"APPLICATION SERVER ERROR: APPLICATION SERVER ERROR: nested", "nested"},
        {"Column unknown\rAPPLICATION SERVER ERROR: line 2", "Column unknown\rline 2"},
        {"application server error: other case stays", "application server error: other case stays"},
        {"Время ожидания истекло", "Время ожидания истекло"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(TfmSQLHistory::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
    }
}

TEST_F(SQLHistory, HistoryFollowsTheLogAndItsSelectionGoesToTheEditor)
{
    client.clearLog();
    form->refreshHistory();
    EXPECT_TRUE(form->meHistory->toPlainText().isEmpty());
    runQuery(QStringLiteral("select count(*) from tbUser"));
    // A request of the connection outside the console shows up by itself.
    TJTable other;
    other.setJClient(&client);
    other.setSQL({QStringLiteral("select login from tbUser where id = ?")});
    other.addParam(TJValue(1));
    other.selectFromDB(30);
    // No refreshHistory call here: qWaitFor keeps the event loop running for up to 15 seconds, and
    // the form has to pick up the new log entry within it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->meHistory->toPlainText().contains("select login from tbUser"); }, 15000));

    // find returns a cursor with the match selected, or a null cursor when there is none. Setting
    // it on the widget therefore makes exactly this statement the selection that mnCopy takes.
    QTextCursor cursor = form->meHistory->document()->find(QStringLiteral("select login from tbUser where id = ?"));
    ASSERT_FALSE(cursor.isNull());
    form->meHistory->setTextCursor(cursor);
    form->pcMain->setCurrentWidget(form->tsHistory);
    form->mnCopy->trigger();
    EXPECT_EQ(form->pcMain->currentWidget(), form->tsQueries);
    EXPECT_EQ(form->meSQL->toPlainText(), "select login from tbUser where id = ?");

    form->mnClear->trigger();
    EXPECT_TRUE(form->meHistory->toPlainText().isEmpty());
    EXPECT_TRUE(client.requestLog().isEmpty());

    // Closing the console leaves the log to the connection.
    runQuery(QStringLiteral("select 1 from rdb$database"));
    // Only the form is destroyed; client lives on, so its log can still be read afterwards.
    form.reset();
    EXPECT_TRUE(client.requestLog().join('\n').contains("select 1 from rdb$database"));
}

// Takes a snapshot of the thread list, starts a long statement on a second connection, finds its
// row by comparison and interrupts it, first answering Cancel and then OK.
TEST_F(SQLHistory, ThreadsPageListsTheServersThreadsAndEndsOne)
{
    form->ToolButton1->trigger();
    ASSERT_TRUE(form->tbThread.active());
    const int before = form->tbThread.recordCount();
    ASSERT_GE(before, 1);
    QList<qint64> known;
    for (form->tbThread.first(); !form->tbThread.eof(); form->tbThread.next())
        known << form->tbThread.fieldByName("id")->asLargeInt();

    DataSetModel* model = form->threadModel();
    QStringList captions;
    for (int c = 0; c < model->columnCount(); ++c)
        captions << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"ID", "Thread Class", "Thread Name", "Priority", "Current", "Loading, %"}));
    int current = 0;
    const int isCurrent = model->columnOf("isCurrent");
    // Each comparison adds 1 for a checked row and 0 otherwise, so the sum counts the rows marked
    // as current; exactly one is expected.
    for (int r = 0; r < model->rowCount(); ++r)
        current += model->data(model->index(r, isCurrent), Qt::CheckStateRole).toInt() == Qt::Checked;
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(form->lbThreadCount->text().endsWith(QString::number(before)));

    // Set last by the worker, after workerFailure is written. Once done reads true here, the text
    // can be read without a lock.
    std::atomic<bool> done{false};
    QString workerFailure;
    // A second connection, of its own thread, runs a statement that would go
    // on for minutes; its time-out bounds the test should the interrupt fail.
    std::thread running([&] {
        // An exception leaving a thread function would terminate the whole process, so it is
        // turned into text, which is also the evidence that the statement was broken off.
        try {
            TJClient worker;
            prepare(worker, server(), QStringLiteral("ivanov"), QStringLiteral("123"));
            worker.connect(30);
            TSystemRequests(worker).selectValue(QStringLiteral("select count(*) from rdb$types a, rdb$types b, rdb$types c, "
                                              "rdb$types d"),
                               60);
        } catch (const std::exception& e) {
            workerFailure = QString::fromUtf8(e.what());
        }
        done = true;
    });
    // A failed ASSERT returns from the test early, and destroying a std::thread that is still
    // joinable terminates the process. Being declared after running, done and workerFailure, this
    // joins before any of them is destroyed.
    struct Joiner {
        std::thread& t;
        ~Joiner()
        {
            if (t.joinable())
                t.join();
        }
    } joiner{running};
    // The worker's connection is the thread that was not there before.
    int row = -1;
    const int idColumn = model->columnOf("id");
    (void)QTest::qWaitFor([&] {
        // The list is fetched anew on every poll, while model and idColumn are kept from before,
        // so the form must go on using the same model across refreshes.
        form->ToolButton1->trigger();
        for (int r = 0; r < model->rowCount(); ++r)
            if (!known.contains(model->data(model->index(r, idColumn)).toLongLong()))
                row = r;
        return row >= 0;
    }, 15000);
    // This check stands in for the discarded result of the wait, as row stays -1 until an unknown
    // id appears.
    ASSERT_GE(row, 0);
    // The interrupt of an idle thread ends nothing: wait for the statement.
    const QString id = model->data(model->index(row, idColumn)).toString();
    // The id shown in the thread list is used as the database attachment id. The polling query
    // runs on the main connection, so the filter keeps it from counting itself.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return TSystemRequests(client).selectValue(QStringLiteral("select count(*) from mon$statements where mon$attachment_id = %1 "
                                                 "and mon$state = 1")
                                      .arg(id))
                   .toInt()
               > 0;
    }, 15000));
    form->grThreads->setCurrentIndex(model->index(row, 0));
    // Selecting a grid row moves the table's current record. Model rows count from 0 and recNo
    // from 1, so row 2 is record 3.
    EXPECT_EQ(form->tbThread.recNo(), row + 1);
    const QString name = form->tbThread.fieldByName("name")->asString();

    // Cancel leaves the thread running.
    prompt.answer(idCancel);
    form->mnInterruptThread->trigger();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::OkCancel);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Выполнение потока %1 будет прервано.").arg(name));
    EXPECT_FALSE(done.load());

    prompt.answer(idOk);
    form->mnInterruptThread->trigger();
    EXPECT_EQ(prompt.questions().size(), 2);
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(workerFailure.isEmpty());
    EXPECT_EQ(prompt.questions().size(), 2) << prompt.lastQuestion().text.toStdString();

    // The two waits above may take 30 seconds and the last one another 30, so the statement's own
    // 60-second limit could also end it. The text tells that case from a real interrupt.
    EXPECT_FALSE(workerFailure.startsWith(QStringLiteral("Превышено время"))) << workerFailure.toStdString();
}

TEST_F(SQLHistory, TranslationPageTranslatesReferenceNamesAndSkipsUnreadableTables)
{
    QTemporaryDir languages;
    {
        // The inner block closes and flushes the file before the translator reads it.
        QFile f(languages.filePath("en.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split after the byte order mark because E is a hex digit and would
        // otherwise be read as part of the last escape.
        f.write("\xEF\xBB\xBF" "English\r\n");
        f.write(QStringLiteral("Иванов Иван Петрович\tIvan Ivanov\r\n"
                               "Элементы справочников будут переведены на текущий язык интерфейса программы.\t"
                               "Reference items will be translated.\r\n")
                    .toUtf8());
    }
    TTranslator translator;
    translator.setLanguageFolder(languages.path());
    translator.setLanguage("en");
    TTranslator* previous = globalTranslator;
    globalTranslator = &translator;
    // Declared after translator, so the old pointer is back before the local object dies, on an
    // early return too.
    const auto restore = qScopeGuard([previous] { globalTranslator = previous; });

    // Registers a table that the test never creates, so reading it fails and the run has to carry
    // on past it.
    TSystemRequests(client).execSQL(QStringLiteral("insert into tbTable (name, caption, tableType_id) values ('tbGhost', 'Нет', 1)"));

    prompt.answer(idCancel);
    form->mnTranslate->trigger();
    ASSERT_EQ(prompt.questions().size(), 1);
    // The question itself appears in English, which shows that the replaced translator is in use
    // before any data is touched.
    EXPECT_EQ(prompt.lastQuestion().text, "Reference items will be translated.");
    EXPECT_TRUE(form->meTranslate->toPlainText().isEmpty());

    prompt.answer(idOk);
    form->mnTranslate->trigger();
    ASSERT_EQ(prompt.questions().size(), 2) << prompt.lastQuestion().text.toStdString();
    const QStringList lines = form->meTranslate->toPlainText().split('\n');
    EXPECT_TRUE(lines.contains("tbUser...")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("    Иванов Иван Петрович -> Ivan Ivanov")) << lines.join('\n').toStdString();
    bool ghost = false;
    // "tbGhost: " is 9 characters long, so a longer line carries an error text after it. A
    // carriage return would mean that a multi-line message was not flattened.
    for (const QString& line : lines)
        ghost = ghost || (line.startsWith("tbGhost: ") && line.size() > 9 && !line.contains('\r'));
    EXPECT_TRUE(ghost) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "Finished.");

    // Read back from the server, since the page's own report would not prove that the new name was
    // stored.
    EXPECT_EQ(TSystemRequests(client).selectValue(QStringLiteral("select name from tbUser where login = 'ivanov'")).toString(),
              "Ivan Ivanov");
}

TEST_F(SQLHistory, ServiceRequestsReachTheServer)
{
    form->Button2->click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    // Request kind 36 has no answer to show.
    form->Button1->click();
    // The count still includes the question from Button2, so staying at 1 means this click raised
    // neither an answer nor an error.
    EXPECT_EQ(prompt.questions().size(), 1) << prompt.lastQuestion().text.toStdString();
}

} // namespace
