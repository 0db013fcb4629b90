// zx-server seen through the client's own connection: the handshake and the
// system requests over a real database.

#include "appserver/tests/ServerTestKit.h"

#include "core/connection/AppServerInfo.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QDomDocument>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerProtocolTest, "e2e");
ZX_SUITE_LABELS(ServerHandshake, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr uint16_t kSelectRequest = 1;
constexpr uint16_t kExecSql = 2;
constexpr uint16_t kServerInfoRequest = 4;
constexpr uint16_t kPrepare = 12;
constexpr uint16_t kMaintenance = 36;
constexpr uint16_t kSchemaXml = 52;
constexpr uint16_t kGetConstsRequest = 53;
constexpr uint16_t kSetConsts = 54;
constexpr uint16_t kTableVersions = 56;
constexpr uint16_t kSelectByVersion = 64;

const QString kWrongLogin = QStringLiteral("Неверное имя пользователя или пароль");

class ServerProtocolTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }

    TJValue selectValue(TJClient& c, const QString& sql, const std::vector<TJValue>& params = {})
    {
        RecordingSink sink;
        Select(c, sink, sql, params);
        if (sink.rows.empty() || sink.rows[0].empty())
            return TJValue();
        return sink.rows[0][0];
    }

    qint64 tableVersion(TJClient& c, const QString& table)
    {
        auto batch = RunRequest(c, kTableVersions, {TJValue(table)});
        return batch->request(0)->resultParam(0).toInt64();
    }

    std::unique_ptr<TJClient> client;
};

// ---- Handshake ----------------------------------------------------------------

TEST_F(ServerProtocolTest, AcceptedLoginsGiveTheUsersIdAndName)
{
    const struct {
        const char* login;
        const char* password;
        const char* name;
    } cases[] = {
        {"Admin", "", "Администратор"},
        {"ADMIN", "", "Администратор"},
        {"ivanov", "123", "Иванов Иван Петрович"},
        {"IvAnOv", "123", "Иванов Иван Петрович"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        auto user = server().client(QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        ASSERT_NO_THROW(user->connect(30));
        EXPECT_TRUE(user->isAuthenticated());
        EXPECT_EQ(user->getUserName(), QString::fromUtf8(c.name));
        const TJValue id = selectValue(*client, QStringLiteral("select id from tbUser where lower(login) = lower(?)"),
                                       {TJValue(QString::fromUtf8(c.login))});
        EXPECT_EQ(user->getUserID(), id.toInt());
        EXPECT_EQ(user->serverID(), 1);
        EXPECT_EQ(user->appServerVersion(), QStringLiteral("1.0.0"));
        EXPECT_FALSE(user->isMultiServer());
        EXPECT_FALSE(user->isUpdateRequired());
    }
}

TEST_F(ServerProtocolTest, WrongLoginsAreRefusedWithTheServersText)
{
    ExecSql(*client, QStringLiteral("insert into tbUser (name, login, password, isDeleted) values "
                                    "('Удалён', 'gone', '%1', 1)")
                         .arg(StoredPassword(QStringLiteral("gone"), QStringLiteral("pw"))));
    const struct {
        const char* login;
        const char* password;
    } cases[] = {
        {"Admin", "x"},
        {"ivanov", "1234"},
        {"ivanov", "123 "},
        {"ivanov", ""},
        {"ivanov ", "123"},
        {"nobody", ""},
        {"gone", "pw"}, // marked as deleted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login + std::string("/") + c.password);
        auto user = server().client(QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        try {
            user->connect(30);
            ADD_FAILURE() << "the login was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), kWrongLogin);
        }
        EXPECT_FALSE(user->isConnected());
    }
}

TEST_F(ServerProtocolTest, CyrillicLoginsAreComparedWithoutRegardToCase)
{
    ExecSql(*client, QStringLiteral("insert into tbUser (name, login, password) values ('Петров П.', 'Петров', '%1')")
                         .arg(StoredPassword(QStringLiteral("Петров"), QStringLiteral("Пароль1"))));

    auto upper = server().client(QStringLiteral("ПЕТРОВ"), QStringLiteral("Пароль1"));
    ASSERT_NO_THROW(upper->connect(30));
    EXPECT_EQ(upper->getUserName(), QStringLiteral("Петров П."));

    // The password keeps its case.
    auto lowerPassword = server().client(QStringLiteral("петров"), QStringLiteral("пароль1"));
    EXPECT_THROW(lowerPassword->connect(30), Error);
}

TEST_F(ServerProtocolTest, ALockedUserIsRefused)
{
    ExecSql(*client, QStringLiteral("insert into tbUser (name, login, password, isLocked) values "
                                    "('Заблокирован', 'locked', '%1', 1)")
                         .arg(StoredPassword(QStringLiteral("locked"), QStringLiteral("pw"))));
    auto user = server().client(QStringLiteral("locked"), QStringLiteral("pw"));
    try {
        user->connect(30);
        ADD_FAILURE() << "a locked user got in";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Учётная запись пользователя заблокирована"));
    }
}

TEST(ServerHandshake, VersionIdAndSharedFlagAsConfigured)
{
    InProcessServer s([](TServerConfig& c) {
        c.version = QStringLiteral("3.2.1+");
        c.serverId = 77;
        c.minClientVersion = QStringLiteral("6.0");
    });
    auto old = s.client();
    old->connect(30);
    EXPECT_EQ(old->appServerVersion(), QStringLiteral("3.2.1"));
    EXPECT_TRUE(old->isMultiServer());
    EXPECT_EQ(old->serverID(), 77);
    // Status 2: told to update, yet logged in and served.
    EXPECT_TRUE(old->isUpdateRequired());
    EXPECT_EQ(old->getUserName(), QStringLiteral("Администратор"));
    auto batch = RunRequest(*old, kServerInfoRequest);
    TAppServerInfo info;
    info.read(*batch->request(0));
    EXPECT_TRUE(info.isSharedServer);

    const struct {
        const char* version;
        bool updateRequired;
    } cases[] = {{"6.0", false}, {"6.1", false}, {"10.0", false}, {"5.99", true}, {"", true}, {"six", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto user = s.client();
        user->setClientVersion(QString::fromUtf8(c.version));
        user->connect(30);
        EXPECT_EQ(user->isUpdateRequired(), c.updateRequired);
    }
}

// ---- Requests -----------------------------------------------------------------

TEST_F(ServerProtocolTest, ServerInfoNamesTheDataFolderWithItsSubfolders)
{
    auto batch = RunRequest(*client, kServerInfoRequest);
    TAppServerInfo info;
    ASSERT_EQ(batch->request(0)->resultParamCount(), TAppServerInfo::kValueCount);
    info.read(*batch->request(0));
    EXPECT_EQ(info.dataFolder, QDir(server().dataDir()).absoluteFilePath(QStringLiteral("files")));
    EXPECT_EQ(info.pathSeparator, QStringLiteral("/"));
    EXPECT_FALSE(info.isSharedServer);
    // The demo's desk has its requests under this customer, wherever the
    // demo's folder is.
    EXPECT_EQ(info.installationID, QStringLiteral("ZX-DEMO"));
    for (const char* sub : {"Attachments", "Firmware", "MmWallpaper"})
        EXPECT_TRUE(QDir(info.serverPath(QLatin1String(sub))).exists()) << sub;
}

TEST_F(ServerProtocolTest, EveryColumnTypeRoundTripsThroughASelect)
{
    ExecSql(*client, QStringLiteral(
                         "create table tbTypes (id integer not null primary key, fSmall smallint, fInt integer, "
                         "fBig bigint, fDouble double precision, fFloat float, fNum numeric(15,2), "
                         "fDec decimal(18,4), fText varchar(100), fChar char(5), fDate date, fTime time, "
                         "fStamp timestamp, fBool boolean, fMemo blob sub_type text, fBlob blob sub_type binary)"));

    QString memo;
    for (int i = 0; i < 40; ++i)
        memo += QStringLiteral("Съешь ещё этих мягких булок. ");
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 45, 30, 123));
    const double date = DateTimeToDays(QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    const double time = DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(13, 45, 30)));

    const std::vector<TJValue> values = {
        TJValue::fromInt16(-12345),
        TJValue(2000000000),
        TJValue(qint64(9007199254740993)), // beyond a double's integers
        TJValue(3.141592653589793),
        TJValue(1.5),
        TJValue(12345.67),
        TJValue(-1.2345),
        TJValue(QStringLiteral("Привет, мир! Ёё")),
        TJValue(QStringLiteral("абв")),
        TJValue::fromDays(date),
        TJValue::fromDays(time),
        TJValue::fromDateTime(stamp),
        TJValue(true),
        TJValue(memo),
        TJValue::fromBytes(binary),
    };
    RecordingSink inserted;
    Select(*client, inserted,
           QStringLiteral("insert into tbTypes values (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), values);
    ExecSql(*client, QStringLiteral("insert into tbTypes (id) values (2)"));

    // Another connection: the written case of the names comes from the database.
    auto reader = server().client();
    RecordingSink sink;
    Select(*reader, sink, QStringLiteral("select * from tbTypes order by id"));
    ASSERT_TRUE(sink.lastLoadOk);
    ASSERT_EQ(sink.rows.size(), 2u);

    const struct {
        const char* name;
        int typeNumber;
        int size;
    } columns[] = {
        {"id", 4, -1},        {"fSmall", 5, -1},     {"fInt", 4, -1},    {"fBig", -5, -1},
        {"fDouble", 8, -1},   {"fFloat", 6, -1},     {"fNum", 2, -1},    {"fDec", 3, -1},
        {"fText", 12, 100},   {"fChar", 1, 5},       {"fDate", 91, -1},  {"fTime", 92, -1},
        {"fStamp", 93, -1},   {"fBool", 16, -1},     {"fMemo", 2005, -1}, {"fBlob", 2004, -1},
    };
    ASSERT_EQ(sink.columns.size(), std::size(columns));
    for (size_t i = 0; i < std::size(columns); ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(sink.columns[i].name, QString::fromLatin1(columns[i].name));
        EXPECT_EQ(sink.columns[i].typeNumber, columns[i].typeNumber);
        if (columns[i].size >= 0) {
            EXPECT_EQ(sink.columns[i].size, columns[i].size);
        }
        // Every column must be one the client can load.
        EXPECT_NO_THROW(javaTypeToFieldType(sink.columns[i].typeNumber));
        if (i > 0) {
            EXPECT_TRUE(sink.rows[1][i].isNull());
        }
    }

    const std::vector<TJValue>& row = sink.rows[0];
    EXPECT_EQ(row[0].toInt(), 1);
    EXPECT_EQ(row[1].toInt(), -12345);
    EXPECT_EQ(row[2].toInt(), 2000000000);
    EXPECT_EQ(row[3].type(), TJValueType::Int64);
    EXPECT_EQ(row[3].toInt64(), qint64(9007199254740993));
    EXPECT_DOUBLE_EQ(row[4].toDouble(), 3.141592653589793);
    EXPECT_DOUBLE_EQ(row[5].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(row[6].toDouble(), 12345.67);
    EXPECT_DOUBLE_EQ(row[7].toDouble(), -1.2345);
    EXPECT_EQ(row[8].toString(), QStringLiteral("Привет, мир! Ёё"));
    EXPECT_EQ(row[9].toString(), QStringLiteral("абв  "));
    EXPECT_NEAR(row[10].toDays(), date, 1e-9);
    EXPECT_NEAR(row[11].toDays(), time, 1e-7);
    EXPECT_EQ(row[12].toDateTime(), stamp);
    EXPECT_EQ(row[13].type(), TJValueType::Bool);
    EXPECT_TRUE(row[13].toBool());
    EXPECT_EQ(row[14].toString(), memo);
    EXPECT_EQ(row[15].bytes(), binary);
}

TEST_F(ServerProtocolTest, DialectSectionsAndMarkersReachTheDatabaseAsFirebirdWantsThem)
{
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select {F first 1}{M top 1} login from tbUser order by id", "Admin"},
        {"select login from tbUser where id = (select min(id) from tbUser) {O and rownum = 1}", "Admin"},
        {"select 'a' {MO +}{F ||} 'b' from rdb$database", "ab"},
        {"select '{F not a section}' from rdb$database", "{F not a section}"},
        {"select login from tbUser where login = ? and '?x' = '?x'", "ivanov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::vector<TJValue> params =
            QByteArray(c.sql).contains("= ?") ? std::vector<TJValue>{TJValue(QStringLiteral("ivanov"))}
                                              : std::vector<TJValue>{};
        EXPECT_EQ(selectValue(*client, QString::fromUtf8(c.sql), params).toString(), QString::fromUtf8(c.expected));
    }
}

TEST_F(ServerProtocolTest, PrepareDescribesColumnsAndMarkersWithoutRows)
{
    auto batch = RunRequest(*client, kPrepare,
                            {TJValue(QStringLiteral("select id, name, isLocked from tbUser where id = ? and login = ?"))});
    TRequest* r = batch->request(0);
    ASSERT_EQ(r->resultParamCount(), 1 + 3 * 4 + 1 + 2);
    EXPECT_EQ(r->nextResultParam().toInt(), 3);
    const struct {
        const char* name;
        int type;
    } columns[] = {{"id", 4}, {"name", 12}, {"isLocked", 5}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r->nextResultParam().toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(r->nextResultParam().toInt(), c.type);
        const int size = r->nextResultParam().toInt();
        if (c.type == 12) {
            EXPECT_EQ(size, 100);
        }
        r->nextResultParam();
    }
    EXPECT_EQ(r->nextResultParam().toInt(), 2);
    EXPECT_EQ(r->nextResultParam().toInt(), 4);
    EXPECT_EQ(r->nextResultParam().toInt(), 12);
}

TEST_F(ServerProtocolTest, ExecuteChangesDataAndATableItCreatesGetsDataVersions)
{
    ExecSql(*client, QStringLiteral("create table tbExecProbe (id integer not null primary key, name varchar(20))"));
    const qint64 before = tableVersion(*client, QStringLiteral("tbExecProbe"));
    // The key is left to the server's generator.
    ExecSql(*client, QStringLiteral("insert into tbExecProbe (name) values ('первая')"));
    EXPECT_EQ(selectValue(*client, QStringLiteral("select name from tbExecProbe")).toString(), QStringLiteral("первая"));
    EXPECT_FALSE(selectValue(*client, QStringLiteral("select id from tbExecProbe")).isNull());
    EXPECT_GT(tableVersion(*client, QStringLiteral("tbExecProbe")), before);
}

TEST_F(ServerProtocolTest, AFailingStatementAnswersTheEnginesMessageAndTheConnectionGoesOn)
{
    client->connect(30);
    int handshakes = 0;
    client->AfterAuthentication = [&](TJClient&) { ++handshakes; };

    client->clearBatch();
    client->addRequest(kExecSql)->addParam(TJValue(QStringLiteral("select nothing from nowhere_at_all")));
    auto failed = client->executeBatch(30);
    EXPECT_EQ(failed->errorCode, 1);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("NOWHERE_AT_ALL"))) << failed->message.toStdString();
    EXPECT_TRUE(client->isConnected());

    EXPECT_EQ(selectValue(*client, QStringLiteral("select login from tbUser where login = 'Admin'")).toString(),
              QStringLiteral("Admin"));
    EXPECT_EQ(handshakes, 0);
}

TEST_F(ServerProtocolTest, ABatchIsAllOrNothing)
{
    ExecSql(*client, QStringLiteral("create table tbBatchProbe (id integer not null primary key)"));
    client->clearBatch();
    client->addRequest(kExecSql)->addParam(TJValue(QStringLiteral("insert into tbBatchProbe (id) values (1)")));
    client->addRequest(kExecSql)->addParam(TJValue(QStringLiteral("insert into tbBatchProbe (id) values (1)")));
    auto failed = client->executeBatch(30);
    EXPECT_NE(failed->errorCode, 0);
    EXPECT_EQ(failed->count(), 2);
    EXPECT_EQ(selectValue(*client, QStringLiteral("select count(*) from tbBatchProbe")).toInt(), 0);
}

TEST_F(ServerProtocolTest, RequestsTheServerCannotServeAreAnsweredWithAnError)
{
    const struct {
        uint16_t kind;
        std::vector<TJValue> params;
        int code;
    } cases[] = {
        {999, {}, 3},
        {kSelectRequest, {}, 4},
        {kSelectRequest, {TJValue(42)}, 4},
        {kSelectRequest, {TJValue(QStringLiteral("select 1 from rdb$database")), TJValue(3)}, 4},
        {kSetConsts, {TJValue(1005)}, 4},
        {kGetConstsRequest, {TJValue(QStringLiteral("not a number"))}, 4},
        {kSelectByVersion, {TJValue(QString())}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        client->clearBatch();
        TRequest* r = client->addRequest(c.kind);
        for (const TJValue& p : c.params)
            r->addParam(p);
        auto batch = client->executeBatch(30);
        EXPECT_EQ(batch->errorCode, c.code);
        EXPECT_FALSE(batch->message.isEmpty());
    }
    EXPECT_NO_THROW(RunRequest(*client, kServerInfoRequest));
}

TEST_F(ServerProtocolTest, SchemaDocumentDescribesTheTablesWithTheirCaptions)
{
    auto batch = RunRequest(*client, kSchemaXml);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(batch->request(0)->resultParam(0).toString()));
    QMap<QString, QString> captions;
    const QDomNodeList tables = doc.elementsByTagName(QStringLiteral("table"));
    for (int i = 0; i < tables.size(); ++i) {
        const QDomElement t = tables.at(i).toElement();
        captions[t.firstChildElement(QStringLiteral("name")).text()] =
            t.firstChildElement(QStringLiteral("caption")).text();
    }
    EXPECT_EQ(captions.value(QStringLiteral("tbUser")), QStringLiteral("Пользователи"));
    EXPECT_EQ(captions.value(QStringLiteral("tbRole")), QStringLiteral("Роли"));
}

TEST_F(ServerProtocolTest, SettingsAreStoredAndReadByNumber)
{
    RunRequest(*client, kSetConsts,
               {TJValue(2001), TJValue(QStringLiteral("Настройка №1")), TJValue(2002), TJValue(QStringLiteral("0.5"))});
    auto other = server().client();
    auto batch = RunRequest(*other, kGetConstsRequest, {TJValue(2002), TJValue(2001), TJValue(2999), TJValue(1016)});
    TRequest* r = batch->request(0);
    ASSERT_EQ(r->resultParamCount(), 4);
    EXPECT_EQ(r->resultParam(0).toString(), QStringLiteral("0.5"));
    EXPECT_EQ(r->resultParam(1).toString(), QStringLiteral("Настройка №1"));
    EXPECT_EQ(r->resultParam(2).toString(), QString());
    EXPECT_EQ(r->resultParam(3).toString(), QStringLiteral("1"));

    RunRequest(*client, kSetConsts, {TJValue(2001), TJValue(QStringLiteral("другое"))});
    EXPECT_EQ(RunRequest(*other, kGetConstsRequest, {TJValue(2001)})->request(0)->resultParam(0).toString(),
              QStringLiteral("другое"));
}

TEST_F(ServerProtocolTest, DataVersionsMoveOnlyWhenATableIsWritten)
{
    ExecSql(*client, QStringLiteral("create table tbVersionProbe (id integer not null primary key, v integer)"));
    ExecSql(*client, QStringLiteral("insert into tbVersionProbe (id, v) values (1, 10)"));
    const QString sql = QStringLiteral("select id, v from tbVersionProbe where v >= ? order by id");

    auto poll = [&](const QString& version, RecordingSink& sink) {
        client->clearBatch();
        TRequest* r = client->addRequest(kSelectByVersion);
        r->addParam(TJValue(version));
        r->addParam(TJValue(sql));
        r->addParam(TJValue(1));
        r->addParam(TJValue(4));
        r->addParam(TJValue(0));
        r->addDataset(&sink);
        auto batch = client->execute(30);
        return batch->request(0)->resultParam(0).toString();
    };

    RecordingSink first;
    const QString v1 = poll(QString(), first);
    EXPECT_FALSE(v1.isEmpty());
    ASSERT_EQ(first.loads, 1);
    EXPECT_EQ(first.rows.size(), 1u);

    const qint64 t1 = tableVersion(*client, QStringLiteral("tbVersionProbe"));
    EXPECT_EQ(tableVersion(*client, QStringLiteral("TBVERSIONPROBE")), t1);
    RunRequest(*client, kMaintenance); // folding the versions keeps them
    EXPECT_EQ(tableVersion(*client, QStringLiteral("tbVersionProbe")), t1);

    RecordingSink unchanged;
    EXPECT_EQ(poll(v1, unchanged), v1);
    EXPECT_EQ(unchanged.loads, 0);
    // A read of the table is no change; a write of another table neither.
    selectValue(*client, QStringLiteral("select count(*) from tbVersionProbe"));
    ExecSql(*client, QStringLiteral("update tbConst set constValue = constValue where constType = 1016"));
    EXPECT_EQ(poll(v1, unchanged), v1);
    EXPECT_EQ(unchanged.loads, 0);
    EXPECT_EQ(tableVersion(*client, QStringLiteral("tbVersionProbe")), t1);

    // A write from another connection.
    auto writer = server().client();
    ExecSql(*writer, QStringLiteral("insert into tbVersionProbe (id, v) values (2, 20)"));
    EXPECT_GT(tableVersion(*client, QStringLiteral("tbVersionProbe")), t1);
    RecordingSink changed;
    const QString v2 = poll(v1, changed);
    EXPECT_NE(v2, v1);
    ASSERT_EQ(changed.loads, 1);
    EXPECT_EQ(changed.rows.size(), 2u);

    // An unknown table stands at 0.
    EXPECT_EQ(tableVersion(*client, QStringLiteral("tbNoSuchTable")), 0);
}

TEST_F(ServerProtocolTest, SeveralRequestsOfABatchAreAnsweredInOrder)
{
    RecordingSink a;
    RecordingSink b;
    client->clearBatch();
    TRequest* r1 = client->addRequest(kSelectRequest);
    r1->addParam(TJValue(QStringLiteral("select login from tbUser where login = 'Admin'")));
    r1->addParam(TJValue(0));
    r1->addDataset(&a);
    client->addRequest(kTableVersions)->addParam(TJValue(QStringLiteral("tbUser")));
    TRequest* r3 = client->addRequest(kSelectRequest);
    r3->addParam(TJValue(QStringLiteral("select login from tbUser where login = 'ivanov'")));
    r3->addParam(TJValue(0));
    r3->addDataset(&b);
    auto batch = client->execute(30);
    ASSERT_EQ(a.rows.size(), 1u);
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(a.rows[0][0].toString(), QStringLiteral("Admin"));
    EXPECT_EQ(b.rows[0][0].toString(), QStringLiteral("ivanov"));
    EXPECT_EQ(batch->request(1)->resultParamCount(), 1);
}

} // namespace
