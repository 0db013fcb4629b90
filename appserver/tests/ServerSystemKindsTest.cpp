// The system requests of the connection against zx-server, each through the
// client's own operation: what arrived is read from the server's call record,
// what it did from the database or the files.

#include "appserver/tests/ServerTestKit.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerSystemKindsTest, "e2e");
ZX_SUITE_LABELS(ServerSystemCalls, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Values as one text: texts quoted, nulls as null.
QString describeValues(const std::vector<TJValue>& values)
{
    QStringList out;
    for (const TJValue& v : values) {
        // Null is tested before the type, so a value without content reads as null and can't be
        // mistaken for the empty text ''. Quoting does the same for digits: the text 5 reads '5',
        // the integer reads 5.
        if (v.isNull())
            out << QStringLiteral("null");
        else if (v.isText())
            out << QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
        else if (v.type() == TJValueType::Bool)
            out << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            out << v.toString();
    }
    return out.join(QLatin1Char(' '));
}

// One server and one database serve all the tests of a suite, while each test gets a connection of
// its own. Rows and files a test leaves behind are seen by the tests after it, so a test that
// removes a shared row has to put it back.
class ServerSystemKindsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // ServerSystemCalls inherits this set-up and runs it again for itself, so the two suites
        // don't see each other's data.
        s_server = new InProcessServer();
        auto c = s_server->client();
        // The columns the record requests work on: isDeleted takes the deletion mark, parent_id
        // the folder. The table is made by plain SQL, outside the demo's own tables.
        ExecSql(*c, "create table tdItem (id integer not null primary key, isDeleted integer default 0 not null, "
                    "isFolder smallint default 0 not null, parent_id integer, name varchar(30), code integer)");
        // Ids 1 (the folder) and 2 (the item) are fixed, and tests name them directly.
        // InsertAndUpdateRecordOfKind7 also expects a new id above 2.
        ExecSql(*c, "insert into tdItem (id, isFolder, name) values (1, 1, 'Папка')");
        ExecSql(*c, "insert into tdItem (id, name, code) values (2, 'Элемент', 7)");
        // The password goes in the form StoredPassword builds from login and password, so that
        // "old" is a working password until ChangePasswordStoresTheHashTheLoginChecks replaces it.
        ExecSql(*c, QStringLiteral("insert into tbUser (id, name, login, password) "
                                   "values (900, 'Тест', 'tester', '%1')")
                        .arg(StoredPassword("tester", "old")));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        // The pointer is shared with the derived suite, whose set-up assigns it anew.
        s_server = nullptr;
    }
    void SetUp() override
    {
        client = s_server->client();
        // The file tests need the server's data folder and its way of joining paths, both taken
        // from this answer.
        TSystemRequests(*client).getAppServerInfo(info, 30);
        // Cleared after the info request, so the record a test reads starts with the test's own
        // requests.
        s_server->faults().clearCalls();
    }

    static InProcessServer& server() { return *s_server; }
    // The parameters of the last request of a kind, as they arrived.
    QString lastCall(uint16_t kind) const
    {
        // Only the latest request of the kind counts. A test that sends the same kind twice must
        // read the record between the two, as the insertion and the update of kind 7 do.
        const auto calls = s_server->faults().callsOfKind(kind);
        return calls.empty() ? QStringLiteral("<none>") : describeValues(calls.back().params);
    }
    QString value(const QString& sql)
    {
        // Reads over the test's own connection and describes the first row alone, its columns
        // separated by spaces: name 'Новый' and code 5 give "'Новый' 5". A missing row gives "<no
        // row>", which differs from a row holding null.
        RecordingSink sink;
        Select(*client, sink, sql);
        if (sink.rows.empty())
            return QStringLiteral("<no row>");
        return describeValues(sink.rows[0]);
    }
    // The folder as this process opens it on disk. Requests name the same place through
    // info.dataFolder, the server's own name for it.
    QString filesDir() const { return TZxServer::filesDir(s_server->dataDir()); }

    std::unique_ptr<TJClient> client;
    TAppServerInfo info;

private:
    // Inline, so the class needs no separate definition of it; private, so derived tests reach the
    // server through server().
    static inline InProcessServer* s_server = nullptr;
};

// ---- Operations whose parameters only the call record shows ------------------------

struct CallCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // The number the call record is searched by. Two cases may share one, as both ways of starting
    // a step do with 5.
    uint16_t kind;
    // Runs on the fixture's connection. Where a refusal is the expected answer, the function has
    // to catch the Error itself and return its message; one that escapes fails the test.
    std::function<QString(TJClient&)> run; // what the client got, as text
    QString sent;                          // the parameters as they arrived
    // Compared with the text that run returns, so an id that differs from run to run is reduced to
    // a fixed word such as "id".
    QString got;
};

// Takes the server, the connection and the call record from the fixture and adds one CallCase per
// test.
class ServerSystemCalls : public ServerSystemKindsTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ServerSystemCalls, ArriveInWireOrderAndAnswer)
{
    const CallCase& c = GetParam();
    // The operation runs first, since it fills the record the next check reads. It may send other
    // kinds too: StartStepByType also fetches the parameter values, and only the last request of
    // the case's own kind is compared.
    EXPECT_EQ(c.run(*client), c.got);
    EXPECT_EQ(lastCall(c.kind), c.sent);
}

// At namespace scope, so the captureless lambda of StartReactualization can use both dates.
const QDateTime kStart(QDate(2026, 1, 1), QTime(0, 0));
const QDateTime kEnd(QDate(2026, 2, 1), QTime(0, 0));

INSTANTIATE_TEST_SUITE_P(
    Kinds, ServerSystemCalls,
    ::testing::Values(
        CallCase{"StartStep", 5,
                 [](TJClient& c) {
                     try {
                         // Both ways of starting share kind 5 and one parameter list. Starting by
                         // id fills the first place and leaves the type 0 and the next two null:
                         // "7 0 null null"; starting by type sends 0 first and then the type: "0 5
                         // 'Очистка'".
                         TSystemRequests(c).startStep(7, "<params><p name=\"a\">1</p></params>", true);
                     } catch (const Error& e) {
                         return e.message();
                     }
                     // Reached only when the server accepts the start; the text then differs from
                     // the expected message and the case fails.
                     return QString("started");
                 },
                 // The demo has no task 7.
                 "7 0 null null '<params><p name=\"a\">1</p></params>' true", "Задача 7 не найдена."},
        CallCase{"StartStepByType", 5,
                 [](TJClient& c) {
                     // The id isn't known beforehand, so only its range is checked. Reading the
                     // definitions back under that id shows that the run was really stored; they
                     // return with a line break added.
                     const int id = TSystemRequests(c).startStepByType(5, "Очистка", "<parameters/>", "<params/>", true);
                     return QString(id > 100000 ? "new id" : "bad id") + " " + TSystemRequests(c).getStepParamValues(id);
                 },
                 "0 5 'Очистка' '<parameters/>' '<params/>' true", "new id <parameters/>\r\n"},
        CallCase{"EvaluateExpression", 42, [](TJClient& c) { return TSystemRequests(c).evaluateExpression("2 * 21").toString(); },
                 "'2 * 21'", "42"},
        // A description of another layout is refused, and says why.
        CallCase{"ExchangePlan", 49,
                 [](TJClient& c) {
                     try {
                         TSystemRequests(c).setExchangePlanXML(4, "<plan id=\"4\"/>");
                     } catch (const Error& e) {
                         return e.message();
                     }
                     return QString("accepted");
                 },
                 "4 '<plan id=\"4\"/>'",
                 "Файл не является описанием плана обмена: корневой элемент \"plan\" вместо \"exchangePlan\" (строка 1)."},
        CallCase{"SendSms", 55,
                 [](TJClient& c) {
                     // The nullptr and the 30 don't arrive: the record holds the number, the text
                     // and the three flags.
                     return QString(TSystemRequests(c).sendSMS("+70000000000", "Проверка", nullptr, 30, true, true, false) > 0 ? "id"
                                                                                                          : "no id");
                 },
                 "'+70000000000' 'Проверка' true true false", "id"},
        // The operator knows only the balance codes of the profiles.
        CallCase{"SendUssd", 62,
                 [](TJClient& c) {
                     // Matching on the id makes this work whether or not profile 1 exists already;
                     // its balance code then equals the one sent below.
                     ExecSql(c, "update or insert into tbSimProfile (id, name, balance_ussd) values (1, 'МТС', '*100#') "
                                "matching (id)");
                     // Whatever the demo's card held and the SMS before spent.
                     ExecSql(c, "update tbSimServerModem set balance = 0");
                     // The answer is built from the balance just set: 0 comes back as "0,00 р.".
                     return TSystemRequests(c).sendUSSD("*100#");
                 },
                 "'*100#'", "Баланс: 0,00 р."},
        CallCase{"RestoreDatabase", 63,
                 [](TJClient& c) {
                     try {
                         // Folder and file name travel as two parameters, and the refusal comes
                         // back as an Error with the reason.
                         TSystemRequests(c).restoreDatabase("/backup", "zx.fbk");
                     } catch (const Error& e) {
                         return e.message();
                     }
                     return QString("restored");
                 },
                 "'/backup' 'zx.fbk'", "Резервная копия должна лежать в папке данных сервера."},
        CallCase{"InterruptThread", 71,
                 [](TJClient& c) {
                     // The operation returns nothing, so the case rests on the record and on no
                     // Error being thrown for thread 99999.
                     TSystemRequests(c).interruptServerThread(99999, "поток");
                     return QString();
                 },
                 "99999 'поток'", ""},
        CallCase{"ApkInfo", 73,
                 [](TJClient& c) {
                     TAndroidApkInfo apk;
                     // The two fields are joined with a bar, so the expected "|" means that both
                     // the version and the path stayed empty.
                     TSystemRequests(c).getAndroidApkInfo("zxm", 30, apk);
                     return apk.version + "|" + apk.filePath;
                 },
                 "'zxm'", "|"},
        CallCase{"BadDate", 74,
                 [](TJClient& c) { return QString(TSystemRequests(c).getReactualizationBadDate().isValid() ? "date" : "none"); }, "",
                 "date"},
        CallCase{"TestEmail", 75,
                 [](TJClient& c) {
                     try {
                         // The password given here shows as '***' in the record. Two empty texts
                         // arrive between the recipient and the subject, though the call doesn't
                         // name them.
                         TSystemRequests(c).sendTestEmail("mail.local", 465, true, "user", "secret", "a@b.c", "Zorvix",
                                                          "d@e.f", "Тема", "Текст");
                     } catch (const Error& e) {
                         return e.message();
                     }
                     return QString("sent");
                 },
                 "'mail.local' 465 true 'user' '***' 'a@b.c' 'Zorvix' 'd@e.f' '' '' 'Тема' 'Текст'",
                 "Почтовый сервер \"mail.local\" не найден."},
        CallCase{"GetUrl", 79,
                 [](TJClient& c) { return TSystemRequests(c).getURL("https://api.vendista.test/token?login=a&password=b"); },
                 "'https://api.vendista.test/token?login=a&password=b'",
                 "{\"error\":\"Неверный логин или пароль.\",\"success\":false}"},
        CallCase{"StartReactualization", 59,
                 [](TJClient& c) {
                     // The call takes the end before the start, but they arrive the other way
                     // round: 01.01.2026 in second place, 01.02.2026 in fourth. Swapping the two
                     // arguments would show in the record.
                     return QString(TSystemRequests(c).startReactualization(1, 0, 30, "Main.isActual = 1", 2, kEnd, kStart) > 0
                                        ? "id"
                                        : "no id");
                 },
                 "1 01.01.2026 0 01.02.2026 2 'Main.isActual = 1'", "id"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Records ---------------------------------------------------------------------

TEST_F(ServerSystemKindsTest, InsertAndUpdateRecordOfKind7)
{
    // The field before the semicolon is the key, those after it are separated by commas. An
    // insertion gives values for the latter only; the key arrives as null and its new value is the
    // result.
    const qint64 id = TSystemRequests(*client).insertRec("tdItem", "id;name,code", {TJValue(QStringLiteral("Новый")), TJValue(5)});
    EXPECT_GT(id, 2);
    // After the table, each field arrives as three parameters: its name, a number and its value.
    EXPECT_EQ(lastCall(7), "'tdItem' 'id' 4 null 'name' 12 'Новый' 'code' 4 5");
    EXPECT_EQ(value(QStringLiteral("select name, code from tdItem where id = %1").arg(id)), "'Новый' 5");

    // An update has the same kind and layout, but its values begin with the key's: id 5 and code 6
    // would arrive as 'id' 4 5 'code' 4 6. The result is the number of records changed.
    EXPECT_EQ(TSystemRequests(*client).updateRec("tdItem", "id;code", {TJValue(id), TJValue(6)}), 1);
    EXPECT_EQ(lastCall(7), QStringLiteral("'tdItem' 'id' 4 %1 'code' 4 6").arg(id));
    // The name wasn't in the field list and keeps its value.
    EXPECT_EQ(value(QStringLiteral("select name, code from tdItem where id = %1").arg(id)), "'Новый' 6");
    // A key that matches nothing is no error: the result is 0, as it is for the second deletion
    // below.
    EXPECT_EQ(TSystemRequests(*client).updateRec("tdItem", "id;code", {TJValue(99999), TJValue(6)}), 0);

    EXPECT_EQ(TSystemRequests(*client).deleteRec("tdItem", "id", TJValue(int(id))), 1);
    EXPECT_EQ(lastCall(13), QStringLiteral("'tdItem' 'id' 4 %1").arg(id));
    EXPECT_EQ(TSystemRequests(*client).deleteRec("tdItem", "id", TJValue(int(id))), 0);
}

TEST_F(ServerSystemKindsTest, NamesThatAreNoIdentifiersAreRefused)
{
    // Table and field names can't be bound as SQL parameters, so they have to be checked as names.
    // The refusal is an Error, unlike the 0 for a record that isn't found.
    EXPECT_THROW(TSystemRequests(*client).insertRec("tdItem; drop table tdItem", "id;name", TJValue(QStringLiteral("x"))), Error);
    EXPECT_THROW(TSystemRequests(*client).deleteRec("tdItem", "id or 1=1", TJValue(2)), Error);
    // The count needs both the table and record 2, so it shows that neither request took effect.
    EXPECT_EQ(value("select count(*) from tdItem where id = 2"), "1");
}

TEST_F(ServerSystemKindsTest, DeletionMarkAndFolderMoveOfTheCurrentRecord)
{
    TJTable items;
    // The table borrows the connection; the fixture keeps owning it and outlives this object.
    items.JClient = client.get();
    items.TableName = "tdItem";
    items.SQL = {"select id, name from tdItem where id = 2"};
    // The mark and the move take the id from the current record, so the selection has to come
    // first.
    items.selectFromDB(30);
    items.setDeletedMark(true, 30);
    // The two kinds order their parameters differently: here mark, id, table; in the move below
    // table, id, folder.
    EXPECT_EQ(lastCall(44), "1 2 'tdItem'");
    items.moveToFolder(1, 30);
    EXPECT_EQ(lastCall(45), "'tdItem' 2 1");
    EXPECT_EQ(value("select isDeleted, parent_id from tdItem where id = 2"), "1 1");
    items.setDeletedMark(false, 30);
    // Folder 0 means no folder and is stored as null, not as 0.
    items.moveToFolder(0, 30);
    EXPECT_EQ(value("select isDeleted, parent_id from tdItem where id = 2"), "0 null");
    EXPECT_EQ(items.deleteFromDB(), 1);
    EXPECT_EQ(value("select count(*) from tdItem where id = 2"), "0");
    // Record 2 belongs to the whole suite, and NamesThatAreNoIdentifiersAreRefused counts on it,
    // so it is put back as the set-up made it.
    ExecSql(*client, "insert into tdItem (id, name, code) values (2, 'Элемент', 7)");
}

TEST_F(ServerSystemKindsTest, ChangePasswordStoresTheHashTheLoginChecks)
{
    // The login is stored as "tester", so the user is found regardless of case. The stored text
    // checked below is built from the lower-case login.
    TSystemRequests(*client).changePassword("Tester", "новый");
    EXPECT_EQ(lastCall(10), "'Tester' '***'"); // the record keeps no password
    EXPECT_EQ(value("select password from tbUser where id = 900"), "'" + StoredPassword("tester", "новый") + "'");
    auto fresh = server().client("tester", "новый");
    // A request is made so that the login is really used. In the check of the old password,
    // creating the client and the request share one expression, so a refusal at either point
    // counts.
    EXPECT_NO_THROW(TSystemRequests(*fresh).getConst(1, 30));
    EXPECT_THROW(TSystemRequests(*server().client("tester", "old")).getConst(1, 30), Error);
    try {
        TSystemRequests(*client).changePassword("nobody", "x");
        // Without this, a change for an unknown user that passed silently would let the test pass.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Пользователь \"nobody\" не найден.");
    }
}

// ---- Files -----------------------------------------------------------------------

TEST_F(ServerSystemKindsTest, FileListAndDelete)
{
    // Written straight to disk, b before a, so that finding a.txt first in the answer shows the
    // list's own order. Each file is closed when f goes out of scope, before the list is
    // requested.
    for (const char* name : {"b.txt", "a.txt", "c.pdf"}) {
        QFile f(filesDir() + "/Attachments/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The request needs the path as the server names it, built from its info, and not the local
    // one of filesDir().
    const QString folder = JoinServerPath(info, {info.dataFolder, "Attachments"});
    const QString xml = TSystemRequests(*client).getFileList(folder, "*.txt");
    EXPECT_EQ(lastCall(6), "'" + folder + "' '*.txt'");
    EXPECT_TRUE(xml.startsWith("<files><file name=\"a.txt\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("name=\"b.txt\""));
    EXPECT_FALSE(xml.contains("c.pdf"));

    TSystemRequests(*client).deleteServerFile(JoinServerPath(info, {folder, "a.txt"}));
    EXPECT_FALSE(QFileInfo::exists(filesDir() + "/Attachments/a.txt"));
    // Deleting a file that is gone throws, whereas deleteRec answers 0 for a record that is gone.
    EXPECT_THROW(TSystemRequests(*client).deleteServerFile(JoinServerPath(info, {folder, "a.txt"})), Error);
    EXPECT_THROW(TSystemRequests(*client).getFileList(JoinServerPath(info, {info.dataFolder, "Nowhere"}), "*"), Error);
}

// ---- Monitoring ------------------------------------------------------------------

TEST_F(ServerSystemKindsTest, ThreadListShowsTheConnectionsWithOursCurrent)
{
    // A second connection that has made a request and stays open until the end of the test, so the
    // list has at least two entries.
    auto other = server().client();
    TSystemRequests(*other).getConst(1, 30);
    TJTable threads;
    TSystemRequests(*client).getServerThreads(threads);
    EXPECT_GE(threads.recordCount(), 2);
    int current = 0;
    // The flags are added up: 1 means that exactly one connection is marked as current, however
    // many are listed.
    for (threads.first(); !threads.eof(); threads.next())
        current += threads.fieldByName("isCurrent")->asInteger();
    EXPECT_EQ(current, 1);
}

TEST_F(ServerSystemKindsTest, DatabaseStatisticsComeFromTheMonitoringTables)
{
    TDbStatistics first;
    TSystemRequests(*client).getDbStatistics(30, first);
    EXPECT_GT(first.sizeBytes, 0);
    EXPECT_GE(first.nextTransaction, first.oldestTransaction);
    EXPECT_TRUE(first.attributes.contains("dialect 3")) << first.attributes.toStdString();
    // A request between the two readings; the counter of the next transaction must have grown by
    // the second.
    TSystemRequests(*client).getConst(1, 30);
    TDbStatistics second;
    TSystemRequests(*client).getDbStatistics(30, second);
    EXPECT_GT(second.nextTransaction, first.nextTransaction);
    EXPECT_NO_THROW(TSystemRequests(*client).getDbQueries());
}

// ---- Long jobs -------------------------------------------------------------------

TEST_F(ServerSystemKindsTest, RepostingAdvancesWithEveryPollAndFinishes)
{
    // A month of the demo's posted documents: sales and the requests they
    // made, the first goods receipt and service visits; a poll posts five of
    // them.
    const QDateTime from = DemoAt(-59, QTime(0, 0));
    // The last day counts in full: the run ends with day -30, and the query below takes everything
    // before day -29.
    const QDateTime to = DemoAt(-30, QTime(0, 0));
    const int expected = value(QStringLiteral("select count(*) from tbDocJourn where isActual = 1 and isDeleted = 0 "
                                              "and docDt >= zxDemoDay(-59) and docDt < zxDemoDay(-29)"))
                             .toInt();
    // More than five documents need at least two polls, which the cancellation below relies on:
    // after one poll its run must still be unfinished. At most 95 take 19 polls, within the 20 the
    // loop allows.
    ASSERT_GT(expected, 5);
    ASSERT_LE(expected, 95);
    const int id = TSystemRequests(*client).startReactualization(0, 0, 30, QString(), 0, to, from);
    std::vector<int> posted;
    TReactulizationInfo r;
    // The limit keeps a run that never finishes from hanging the test; the check of isFinished()
    // then reports it.
    for (int i = 0; i < 20 && !r.isFinished(); ++i) {
        TSystemRequests(*client).getReactualizationInfo(id, r);
        posted.push_back(r.docsPosted);
    }
    std::vector<int> steps;
    // The expected counts after each poll: 12 documents give 5, 10, 12. The loop stops below the
    // total, so 10 documents give 5, 10 and not 10 twice.
    for (int n = 5; n < expected; n += 5)
        steps.push_back(n);
    steps.push_back(expected);
    EXPECT_TRUE(r.isFinished());
    EXPECT_EQ(posted, steps);
    EXPECT_EQ(r.docsToPost, expected);
    EXPECT_TRUE(r.errorText.isEmpty());
    EXPECT_EQ(lastCall(61), QString::number(id));

    const int cancelled = TSystemRequests(*client).startReactualization(0, 0, 30, QString(), 0, to, from);
    // One poll posts five documents and the cancellation posts no more, so docsPosted stays 5
    // while the run counts as finished, with the reason in errorText.
    TSystemRequests(*client).getReactualizationInfo(cancelled, r);
    TSystemRequests(*client).cancelReactualization(cancelled, r);
    EXPECT_TRUE(r.isFinished());
    EXPECT_EQ(r.docsPosted, 5);
    EXPECT_EQ(r.errorText, "Перепроведение прервано пользователем.");
    EXPECT_THROW(TSystemRequests(*client).getReactualizationInfo(-5, r), Error);
}

TEST_F(ServerSystemKindsTest, AStartThatWaitsIsAnsweredWithTheRunsError)
{
    const QString definitions = QStringLiteral(
        "<parameters><parameter><name>Folder</name><type>folder</type><value>/mnt/share/zx</value></parameter>"
        "</parameters>");
    try {
        // The last argument false makes the call wait for the run, so the run's own failure
        // reaches the caller as an Error. The StartStepByType case passes true and gets an id
        // back.
        TSystemRequests(*client).startStepByType(1, QStringLiteral("Копия"), definitions, QStringLiteral("<params/>"),
                                                 false);
        FAIL() << "the run did not fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Папка \"/mnt/share/zx\" лежит вне папки данных сервера."));
    }
}

TEST_F(ServerSystemKindsTest, AStopOfATaskNotRunningIsRefused)
{
    EXPECT_THROW(TSystemRequests(*client).stopStep(4242), Error);
    // A refused request is in the record too, with the id it named.
    EXPECT_EQ(lastCall(16), "4242");
}

} // namespace
