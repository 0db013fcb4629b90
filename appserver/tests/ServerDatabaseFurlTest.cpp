// Database roll-ups on zx-server: a saved posted roll-up is run as a
// background job away from the saving connection, and from status 2 on the
// roll-up and its lines are the server's alone.

#include "appserver/tests/ServerTestKit.h"

#include "appserver/BackgroundJobs.h"
#include "appserver/DatabaseFurl.h"
#include "appserver/base/FbDatabase.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerDatabaseFurlTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// What a roll-up of the sales of firm 1 up to this date touches: a few demo
// sales and their goods movements.
// The roll-up date of the tests, among the demo's sales of both firms.
QDateTime furlTestAt()
{
    return DemoAt(-55, QTime(0, 0));
}

QString furlTestDt()
{
    return furlTestAt().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString furlTestError(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// Every row of a query, fields joined by blanks, "null" for nulls.
QStringList RowsText(TJTransport& c, const QString& sql)
{
    TJTable t;
    t.JClient = &c;
    t.SQL = {sql};
    t.selectFromDB(30);
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
        QStringList fields;
        for (int i = 0; i < t.fieldCount(); ++i)
            fields << (t.field(i)->isNull() ? QStringLiteral("null") : t.field(i)->asString());
        out << fields.join(u' ');
    }
    return out;
}

// A roll-up as the card saves it: the header and its lines (document table,
// delete after rolling up) in one post array, every line rolled up.
qint64 SaveRollUp(TJClient& c, int firm, const QDateTime& furlDt, const std::vector<std::pair<QString, bool>>& tables,
                  bool posted = true)
{
    TJTable head, lines;
    head.JClient = &c;
    head.TableName = QStringLiteral("tbDocFurl");
    head.PostedFields = {QStringLiteral("isActual"), QStringLiteral("firm_id"), QStringLiteral("furlDt"),
                         QStringLiteral("note")};
    head.SQL = {QStringLiteral("select id, isActual, firm_id, furlDt, note from tbDocFurl where 1 = 0")};
    head.selectFromDB(30);
    lines.JClient = &c;
    lines.TableName = QStringLiteral("tbDocFurlDetail");
    lines.PostedFields = {QStringLiteral("docFurl_id"), QStringLiteral("table_id"), QStringLiteral("furlDocuments"),
                          QStringLiteral("deleteDocuments")};
    lines.SQL = {QStringLiteral("select id, docFurl_id, table_id, furlDocuments, deleteDocuments "
                                "from tbDocFurlDetail where 1 = 0")};
    lines.selectFromDB(30);
    lines.setMasterSource(&head, QStringLiteral("id"), QStringLiteral("docFurl_id"));
    head.append();
    head.fieldByName(QStringLiteral("isActual"))->setAsInteger(posted ? 1 : 0);
    head.fieldByName(QStringLiteral("firm_id"))->setAsInteger(firm);
    head.fieldByName(QStringLiteral("furlDt"))->setValue(TJValue::fromDateTime(furlDt));
    head.post();
    for (const auto& [table, deleting] : tables) {
        const QString id = FirstRowText(c, QStringLiteral("select id from tbTable where name = '%1'").arg(table));
        lines.append();
        lines.fieldByName(QStringLiteral("table_id"))->setAsInteger(id.toInt());
        lines.fieldByName(QStringLiteral("furlDocuments"))->setAsInteger(1);
        lines.fieldByName(QStringLiteral("deleteDocuments"))->setAsInteger(deleting ? 1 : 0);
        lines.post();
    }
    const int id = head.applyToDB();
    EXPECT_GT(id, 0);
    return id;
}

// The lines a new roll-up card starts with: every document table, rolled up
// and deleted.
std::vector<std::pair<QString, bool>> EveryDocumentTable(TJTransport& c)
{
    std::vector<std::pair<QString, bool>> tables;
    for (const QString& name : RowsText(c, QStringLiteral("select name from tbTable where tableType_id = 3 order by id")))
        tables.emplace_back(name, true);
    return tables;
}

QDateTime FirstDateTime(TJTransport& c, const QString& sql)
{
    TJTable t;
    t.JClient = &c;
    t.SQL = {sql};
    t.selectFromDB(30);
    return t.isEmpty() ? QDateTime() : t.field(0)->asDateTime();
}

// What the present of the fleet is: where each machine stands, its last
// visit and loading, its payment module's settings.
QStringList FleetState(TJTransport& c)
{
    return RowsText(c, QStringLiteral("select id, point_id, location, warehouse_id, last_docVMService_id, "
                                      "loading_docVmService_id, docPmTuning_id from tbVM order by id"));
}

// The balance of every register the documents move, by its dimensions.
QStringList Balances(TJTransport& c, TFbDatabase& db)
{
    QStringList out;
    TFbTransaction tr = db.startTransaction();
    for (const QString& name : RowsText(c, QStringLiteral("select distinct r.name from tbTableRegister x "
                                                          "join tbTable r on r.id = x.register_id order by 1"))) {
        const TRegisterShape shape = RegisterShape(db, tr, name.toUpper());
        QStringList nets, nonZero;
        for (const QString& r : shape.resources) {
            const QString net = QStringLiteral("sum(coalesce(%1_IN, 0) - coalesce(%1_OUT, 0))").arg(r);
            nets << net + QStringLiteral(" as NET_") + r;
            nonZero << net + QStringLiteral(" <> 0");
        }
        const QString dims = shape.dimensions.join(QStringLiteral(", "));
        for (const QString& row :
             RowsText(c, QStringLiteral("select %1, %2 from %3 group by %1 having %4 order by %1")
                             .arg(dims, nets.join(QStringLiteral(", ")), shape.relation,
                                  nonZero.join(QStringLiteral(" or ")))))
            out << name + u' ' + row;
    }
    return out;
}

} // namespace

class ServerDatabaseFurlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new InProcessServer([](TServerConfig& c) { c.stepJobs = true; });
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { client = s_server->client(); }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    void exec(const QString& sql) { RunSQL(*client, sql); }
    QString status(qint64 id) { return value(QStringLiteral("select furlStatus_id from tbDocFurl where id = %1").arg(id)); }
    int tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name))).toInt();
    }

    // A roll-up of firm 1's sales as a card saves it: the header and a line
    // per document table in one post array, the sales rolled up and kept.
    qint64 saveRollUp(TJClient& c, bool posted = true)
    {
        return SaveRollUp(c, 1, furlTestAt(),
                          {{QStringLiteral("tbDocSale"), false}}, posted);
    }

    // The header saved again with another note, as the card saves an edit.
    void resave(TJClient& c, qint64 id, const QString& note)
    {
        TJTable head;
        head.JClient = &c;
        head.TableName = QStringLiteral("tbDocFurl");
        head.PostedFields = {QStringLiteral("note")};
        head.SQL = {QStringLiteral("select id, note from tbDocFurl where id = %1").arg(id)};
        head.selectFromDB(30);
        head.edit();
        head.fieldByName(QStringLiteral("note"))->setAsString(note);
        head.post();
        head.applyToDB();
    }

    static inline InProcessServer* s_server = nullptr;
    std::unique_ptr<TJClient> client;
};

// Saved, the roll-up is "Выполняется" at once and the saving connection goes
// on; the run waits for the job, which runs it once.
TEST_F(ServerDatabaseFurlTest, ASavedRollUpRunsAsABackgroundJobOnlyOnce)
{
    const QString sales = value(QStringLiteral("select count(*) from tbDocSale where firm_id = 1 and docDt < '%1'")
                                    .arg(furlTestDt()));
    ASSERT_NE(sales, QStringLiteral("0"));
    const qint64 id = saveRollUp(*client);
    // The saving connection is answered and reads on before the run.
    EXPECT_EQ(status(id), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlReg where docFurl_id = %1").arg(id)),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where sys_furl = 2")), QStringLiteral("0"));
    // Another client sees it running too: the status is committed.
    const auto other = s_server->client();
    EXPECT_EQ(FirstRowText(*other, QStringLiteral("select furlStatus_id from tbDocFurl where id = %1").arg(id)),
              QStringLiteral("2"));

    // Neither a second save nor a status set back starts it again.
    EXPECT_TRUE(furlTestError([&] { resave(*other, id, QStringLiteral("again")); })
                    .contains(QStringLiteral("выполняется на сервере")));
    EXPECT_TRUE(furlTestError([&] {
        exec(QStringLiteral("update tbDocFurl set furlStatus_id = 0 where id = %1").arg(id));
    }).contains(QStringLiteral("выполняется на сервере")));
    EXPECT_EQ(status(id), QStringLiteral("2"));

    EXPECT_EQ(ControlServer(*other, {QStringLiteral("jobs")}).value(0), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id, coalesce(actError, 'null') from tbDocFurl where id = %1")
                        .arg(id)),
              QStringLiteral("3 null"));
    EXPECT_EQ(value(QStringLiteral("select furl_cnt, del_cnt from tbDocFurlDetail where docFurl_id = %1").arg(id)),
              sales + QStringLiteral(" 0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where sys_furl = 2")), sales);
    // One line per register the sales move, not two.
    const QString registers = value(QStringLiteral("select count(*) from tbTableRegister where table_id = %1")
                                        .arg(tableId("tbDocSale")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlReg where docFurl_id = %1").arg(id)), registers);
    EXPECT_EQ(ControlServer(*other, {QStringLiteral("jobs")}).value(0), QStringLiteral("0"));

    // A roll-up no longer running is not run again, whoever asks.
    {
        const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s_server->server().databaseTarget());
        TDatabaseFurl::run(*db, id, s_server->dataDir() + QStringLiteral("/files"));
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlReg where docFurl_id = %1").arg(id)), registers);
    EXPECT_EQ(value(QStringLiteral("select furl_cnt from tbDocFurlDetail where docFurl_id = %1").arg(id)), sales);
}

// From status 2 on every change a client sends is refused with the reason,
// by whatever request it comes; the attachments' counter still follows.
TEST_F(ServerDatabaseFurlTest, ARunningOrFinishedRollUpRefusesEveryChange)
{
    const qint64 id = saveRollUp(*client);
    const QString line = value(QStringLiteral("select id from tbDocFurlDetail where docFurl_id = %1").arg(id));
    const QString firm = QStringLiteral("select id from tbTable where name = 'tbFirm'");
    const QStringList edits{
        QStringLiteral("update tbDocFurl set note = 'x' where id = %1"),
        QStringLiteral("update tbDocFurl set isDeleted = 1 where id = %1"),
        QStringLiteral("update tbDocFurl set furlStatus_id = 1 where id = %1"),
        QStringLiteral("delete from tbDocFurl where id = %1"),
        QStringLiteral("update tbDocFurlDetail set deleteDocuments = 1 where docFurl_id = %1"),
        QStringLiteral("delete from tbDocFurlDetail where docFurl_id = %1"),
        QStringLiteral("insert into tbDocFurlDetail (docFurl_id, table_id) select %1, id from tbTable where name = "
                       "'tbDocFurl'"),
        QStringLiteral("insert into tbDocFurlReg (docFurl_id, table_id, del_cnt, ins_cnt) select %1, (") + firm
            + QStringLiteral("), 1000, 200 from rdb$database"),
    };
    // The run writes the register lines: they are there to change once it is done.
    const QStringList regEdits{
        QStringLiteral("update tbDocFurlReg set ins_cnt = 0 where docFurl_id = %1"),
        QStringLiteral("delete from tbDocFurlReg where docFurl_id = %1"),
    };
    const QString everything = QStringLiteral("select f.note, f.isDeleted, f.furlStatus_id, (select list(d.id || ':' "
                                              "|| d.deleteDocuments) from tbDocFurlDetail d where d.docFurl_id = "
                                              "f.id) as lines, (select list(r.ins_cnt) from tbDocFurlReg r where "
                                              "r.docFurl_id = f.id) as regs from tbDocFurl f where f.id = %1")
                                   .arg(id);
    for (const char* when : {"выполняется на сервере", "выполнена"}) {
        const bool done = QString::fromUtf8(when) == QStringLiteral("выполнена");
        if (done) {
            ASSERT_EQ(ControlServer(*client, {QStringLiteral("jobs")}).value(0), QStringLiteral("1"));
        }
        const QString before = value(everything);
        for (const QString& sql : done ? edits + regEdits : edits) {
            const QString error = furlTestError([&] { exec(sql.arg(id)); });
            EXPECT_TRUE(error.contains(QString::fromUtf8(when))) << sql.toStdString() << ": " << error.toStdString();
            EXPECT_TRUE(error.startsWith(QStringLiteral("Свёртка базы данных №"))) << error.toStdString();
        }
        EXPECT_EQ(value(everything), before) << when;
        // The card's deletion mark goes by its own request kind.
        const QString marked = furlTestError([&] {
            client->clearBatch();
            TRequest* r = client->addRequest(44);
            r->addParam(TJValue(1));
            r->addParam(TJValue(int(id)));
            r->addParam(TJValue(QStringLiteral("tbDocFurl")));
            client->execute(30);
        });
        EXPECT_TRUE(marked.contains(QString::fromUtf8(when))) << marked.toStdString();
    }
    EXPECT_FALSE(line.isEmpty());

    // An attachment added to the finished roll-up counts.
    exec(QStringLiteral("insert into tbAttachment (table_id, parent_id, name) values (%1, %2, 'протокол')")
             .arg(tableId("tbDocFurl"))
             .arg(id));
    EXPECT_EQ(value(QStringLiteral("select attachment_count from tbDocFurl where id = %1").arg(id)), QStringLiteral("1"));
}

// Only the server's run sets "Выполняется" and "Выполнена"; below 2 a roll-up
// is the client's to edit, a failed one included.
TEST_F(ServerDatabaseFurlTest, OnlyTheServerSetsTheRunningAndFinishedStatuses)
{
    const qint64 id = saveRollUp(*client, false);
    EXPECT_EQ(status(id), QStringLiteral("0"));
    for (const char* sql : {"update tbDocFurl set furlStatus_id = 2 where id = %1",
                            "update tbDocFurl set furlStatus_id = 3 where id = %1"}) {
        const QString error = furlTestError([&] { exec(QString::fromLatin1(sql).arg(id)); });
        EXPECT_TRUE(error.contains(QStringLiteral("ставит только сервер"))) << sql << ": " << error.toStdString();
    }
    EXPECT_TRUE(furlTestError([&] {
        exec(QStringLiteral("insert into tbDocFurl (firm_id, furlStatus_id) values (1, 3)"));
    }).contains(QStringLiteral("ставит только сервер")));
    exec(QStringLiteral("update tbDocFurl set furlStatus_id = 1, note = 'исправлена' where id = %1").arg(id));
    exec(QStringLiteral("update tbDocFurlDetail set deleteDocuments = 0 where docFurl_id = %1").arg(id));
    exec(QStringLiteral("delete from tbDocFurl where id = %1").arg(id));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlDetail where docFurl_id = %1").arg(id)),
              QStringLiteral("0"));
    EXPECT_EQ(ControlServer(*client, {QStringLiteral("jobs")}).value(0), QStringLiteral("0"));
}

// A server that goes down with a roll-up waiting leaves it "Выполняется";
// the next start runs it.
TEST_F(ServerDatabaseFurlTest, ARollUpLeftRunningIsTakenUpAtTheNextStart)
{
    const qint64 id = saveRollUp(*client);
    client.reset();
    s_server->server().stop();
    s_server->server().start();
    client = s_server->client();
    EXPECT_EQ(status(id), QStringLiteral("2"));
    EXPECT_EQ(s_server->server().stepJobs(), 1);
    EXPECT_EQ(status(id), QStringLiteral("3"));
}

// Not stepped, the server's own thread runs the job; waiting for the jobs
// waits for it.
TEST_F(ServerDatabaseFurlTest, TheJobThreadRunsASavedRollUp)
{
    InProcessServer server;
    const auto own = server.client();
    const QString sale = FirstRowText(*own, QStringLiteral("select id from tbTable where name = 'tbDocSale'"));
    RunSQL(*own, QStringLiteral("insert into tbDocFurl (isActual, firm_id, furlDt) values (0, 2, '%1')")
                     .arg(furlTestDt()));
    const QString id = FirstRowText(*own, QStringLiteral("select max(id) from tbDocFurl"));
    RunSQL(*own, QStringLiteral("insert into tbDocFurlDetail (docFurl_id, table_id, deleteDocuments) values (%1, %2, 1)")
                     .arg(id, sale));
    TJTable head;
    head.JClient = own.get();
    head.TableName = QStringLiteral("tbDocFurl");
    head.PostedFields = {QStringLiteral("isActual")};
    head.SQL = {QStringLiteral("select id, isActual from tbDocFurl where id = ") + id};
    head.selectFromDB(30);
    head.edit();
    head.fieldByName(QStringLiteral("isActual"))->setAsInteger(1);
    head.post();
    head.applyToDB();
    server.server().stepJobs();
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select furlStatus_id from tbDocFurl where id = ") + id),
              QStringLiteral("3"));
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select count(*) from tbDocSale where firm_id = 2 and docDt < '%1'")
                                     .arg(furlTestDt())),
              QStringLiteral("0"));
}

// A roll-up with every table ticked condenses the history of the fleet, never
// its present: each machine stands where it stood, with the same last visit,
// loading and payment-module settings, and every register keeps its balances.
// Documents the present rests on are rolled up and kept.
TEST_F(ServerDatabaseFurlTest, EveryTableTickedLeavesTheFleetAndTheBalancesAsTheyWere)
{
    InProcessServer server([](TServerConfig& c) { c.stepJobs = true; });
    const auto own = server.client();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
    // Up to the first sales counter act: the demo's placings, most visits
    // and the settings lie before it, the chain of acts after.
    const QDateTime furlDt = FirstDateTime(*own, QStringLiteral("select min(docDt) from tbDocCounterAct"));
    ASSERT_TRUE(furlDt.isValid());
    const QStringList fleet = FleetState(*own);
    const QStringList balances = Balances(*own, *db);
    ASSERT_FALSE(balances.isEmpty());

    const qint64 id = SaveRollUp(*own, 1, furlDt, EveryDocumentTable(*own));
    EXPECT_EQ(server.server().stepJobs(), 1);
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select furlStatus_id, coalesce(actError, 'null') from tbDocFurl "
                                                "where id = %1")
                                     .arg(id)),
              QStringLiteral("3 null"));
    EXPECT_EQ(FleetState(*own), fleet);
    EXPECT_EQ(Balances(*own, *db), balances);

    // The history did go: of the placings and visits only those the present
    // rests on are left, shown rolled up in the journal.
    for (const char* table : {"tbDocVMPlacing", "tbDocVmService"}) {
        SCOPED_TRACE(table);
        const QStringList counts =
            FirstRowText(*own, QStringLiteral("select d.furl_cnt, d.del_cnt, (select count(*) from tbDocJourn j "
                                              "where j.table_id = d.table_id and j.sys_furl = 2) from tbDocFurlDetail d "
                                              "join tbTable t on t.id = d.table_id where d.docFurl_id = %1 and t.name = "
                                              "'%2'")
                                   .arg(id)
                                   .arg(QLatin1String(table)))
                .split(u' ');
        ASSERT_EQ(counts.size(), 3);
        EXPECT_GT(counts[1].toInt(), 0);
        EXPECT_GT(counts[2].toInt(), 0);
        EXPECT_EQ(counts[0].toInt(), counts[1].toInt() + counts[2].toInt());
    }
}

// Sales counter acts form a chain, each naming the act before. Rolled up
// together they go, the later first; an act that is not rolled up keeps the
// one it names, and the roll-up refuses, naming both, with nothing changed.
TEST_F(ServerDatabaseFurlTest, ChainedCounterActsGoTogetherOrNotAtAll)
{
    InProcessServer server([](TServerConfig& c) { c.stepJobs = true; });
    const auto own = server.client();
    const QString chain = QStringLiteral("select list(a.docNo || '<' || coalesce(p.docNo, '-'), ' ') from "
                                         "(select * from tbDocCounterAct order by docNo) a "
                                         "left join tbDocCounterAct p on p.id = a.prev_docCounterAct_id");
    ASSERT_EQ(FirstRowText(*own, chain), QStringLiteral("АС-000001<- АС-000002<АС-000001"));
    const QDateTime second =
        FirstDateTime(*own, QStringLiteral("select docDt from tbDocCounterAct where docNo = 'АС-000002'"));
    const QStringList fleet = FleetState(*own);
    const QString status = QStringLiteral("select furlStatus_id, coalesce(actError, 'null') from tbDocFurl where id = %1");

    // The customer requests still holding goods stay: the reserve register's
    // rolled-up rows name them. So do the waybills, which the goods issues
    // the registers keep name, and the delivery orders and service requests
    // the waybills carry.
    std::vector<std::pair<QString, bool>> tables = EveryDocumentTable(*own);
    for (auto& [name, remove] : tables)
        if (name == QLatin1String("tbDocRequest") || name == QLatin1String("tbDocWaybill")
            || name == QLatin1String("tbDocDeliveryOrder") || name == QLatin1String("tbDocServiceRequest"))
            remove = false;

    // Up to the second act: the first would go from under it.
    const qint64 between = SaveRollUp(*own, 1, second, tables);
    server.server().stepJobs();
    const QString refusal = FirstRowText(*own, status.arg(between));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("1 Документ \"Акт фиксации счётчиков продаж\" № АС-000001 от ")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("ссылается документ \"Акт фиксации счётчиков продаж\" № АС-000002")))
        << refusal.toStdString();
    EXPECT_EQ(FirstRowText(*own, chain), QStringLiteral("АС-000001<- АС-000002<АС-000001"));
    EXPECT_EQ(FleetState(*own), fleet);
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select count(*) from tbDocJourn where sys_furl = 2")),
              QStringLiteral("0"));

    // Past the second act both go, with their machines and counters.
    const qint64 after = SaveRollUp(*own, 1, second.addSecs(1), tables);
    server.server().stepJobs();
    EXPECT_EQ(FirstRowText(*own, status.arg(after)), QStringLiteral("3 null"));
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select (select count(*) from tbDocCounterAct) as acts, (select count(*) "
                                                "from tbDocCounterActVM) as machines, (select count(*) from "
                                                "tbDocCounterActCnt) as counters from rdb$database")),
              QStringLiteral("0 0 0"));
    EXPECT_EQ(FleetState(*own), fleet);
}

// A deleted document takes its attachments along, those of its lines too,
// and the files of the data folder that held them; attachments of records
// that stay, and their files, are left alone.
TEST_F(ServerDatabaseFurlTest, AttachmentsGoWithTheRecordsTheRollUpDeletes)
{
    InProcessServer server([](TServerConfig& c) { c.stepJobs = true; });
    const auto own = server.client();
    const QString before = furlTestDt();
    const QString sale = FirstRowText(*own, QStringLiteral("select id from tbTable where name = 'tbDocSale'"));
    const QString detail = FirstRowText(*own, QStringLiteral("select id from tbTable where name = 'tbDocSaleDetail'"));
    const QString gone = FirstRowText(
        *own, QStringLiteral("select min(s.id) from tbDocSale s where s.firm_id = 1 and s.docDt < '%1' and exists "
                             "(select 1 from tbDocSaleDetail d where d.docSale_id = s.id)")
                  .arg(before));
    const QString line = FirstRowText(*own, QStringLiteral("select min(id) from tbDocSaleDetail where docSale_id = %1").arg(gone));
    const QString later =
        FirstRowText(*own, QStringLiteral("select min(id) from tbDocSale where firm_id = 1 and docDt >= '%1'").arg(before));
    const QString otherFirm =
        FirstRowText(*own, QStringLiteral("select min(id) from tbDocSale where firm_id = 2 and docDt < '%1'").arg(before));
    for (const QString& id : {gone, line, later, otherFirm})
        ASSERT_NE(id, QStringLiteral("null"));

    const QString folder = server.dataDir() + QStringLiteral("/files/Attachments/");
    for (const char* name : {"свёртка-удалён.bin", "свёртка-остался.bin"}) {
        QFile f(folder + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    const QString insert = QStringLiteral("insert into tbAttachment (table_id, parent_id, name, fileData, storageFileName) "
                                          "values (%1, %2, '%3', %4, %5)");
    RunSQL(*own, insert.arg(sale, gone, QStringLiteral("в записи"), QStringLiteral("'abc'"), QStringLiteral("null")));
    RunSQL(*own, insert.arg(sale, gone, QStringLiteral("в папке"), QStringLiteral("null"),
                            QStringLiteral("'свёртка-удалён.bin'")));
    RunSQL(*own, insert.arg(detail, line, QStringLiteral("у строки"), QStringLiteral("'abc'"), QStringLiteral("null")));
    RunSQL(*own, insert.arg(sale, later, QStringLiteral("позже"), QStringLiteral("null"),
                            QStringLiteral("'свёртка-остался.bin'")));
    RunSQL(*own, insert.arg(sale, otherFirm, QStringLiteral("другой организации"), QStringLiteral("'abc'"),
                            QStringLiteral("null")));

    const qint64 id = SaveRollUp(*own, 1, furlTestAt(), {{QStringLiteral("tbDocSale"), true}});
    server.server().stepJobs();
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select furlStatus_id, coalesce(actError, 'null') from tbDocFurl "
                                                "where id = %1")
                                     .arg(id)),
              QStringLiteral("3 null"));
    EXPECT_EQ(FirstRowText(*own, QStringLiteral("select count(*) from tbDocSale where id = %1").arg(gone)),
              QStringLiteral("0"));
    EXPECT_EQ(RowsText(*own, QStringLiteral("select name from tbAttachment where name in ('в записи', 'в папке', "
                                            "'у строки', 'позже', 'другой организации') order by name")),
              (QStringList{QStringLiteral("другой организации"), QStringLiteral("позже")}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("свёртка-удалён.bin")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("свёртка-остался.bin")));
}

// The queue itself: one job per key, held until stepped, bounded, and
// closed once stopped.
TEST_F(ServerDatabaseFurlTest, TheJobQueueTakesEachKeyOnceAndIsBounded)
{
    TBackgroundJobs jobs(s_server->server().databaseTarget(), true);
    jobs.start();
    std::vector<QString> ran;
    const auto job = [&ran](const QString& name) {
        return [&ran, name](TFbDatabase&, const std::atomic<bool>&) { ran.push_back(name); };
    };
    EXPECT_TRUE(jobs.add(QStringLiteral("a"), job(QStringLiteral("a1"))));
    EXPECT_FALSE(jobs.add(QStringLiteral("a"), job(QStringLiteral("a2"))));
    EXPECT_TRUE(jobs.add(QStringLiteral("b"), [&](TFbDatabase&, const std::atomic<bool>&) {
        ran.push_back(QStringLiteral("b"));
        // Running, its key is still taken; a failing job stops at itself.
        EXPECT_TRUE(jobs.has(QStringLiteral("b")));
        EXPECT_FALSE(jobs.add(QStringLiteral("b"), job(QStringLiteral("b2"))));
        throw Error(QStringLiteral("сбой"));
    }));
    EXPECT_TRUE(ran.empty()) << "held until stepped";
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s_server->server().databaseTarget());
    EXPECT_EQ(jobs.step(*db), 2);
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("a1"), QStringLiteral("b")}));
    EXPECT_FALSE(jobs.has(QStringLiteral("a")));
    EXPECT_TRUE(jobs.add(QStringLiteral("a"), job(QStringLiteral("a3"))));

    EXPECT_TRUE(jobs.canTake(TBackgroundJobs::kMaxQueued - 1));
    EXPECT_FALSE(jobs.canTake(TBackgroundJobs::kMaxQueued));
    for (size_t i = 1; i < TBackgroundJobs::kMaxQueued; ++i)
        ASSERT_TRUE(jobs.add(QString::number(i), job(QString())));
    EXPECT_FALSE(jobs.add(QStringLiteral("one too many"), job(QString())));

    jobs.stop();
    EXPECT_FALSE(jobs.has(QStringLiteral("a")));
    EXPECT_FALSE(jobs.add(QStringLiteral("c"), job(QStringLiteral("c"))));
    EXPECT_EQ(jobs.step(*db), 0);
    EXPECT_EQ(ran.size(), 2u);
}
