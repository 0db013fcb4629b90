// What cards need of zx-server besides their own rows: attachments and their
// counts, picture versions, merging two records, the links between
// documents, record ids of the exchange, and the shared-server flag.

#include "appserver/ServerJobs.h"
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Drives an in-process server through the client's request classes and checks the replies as well
// as what is left in the database and on disk. SetUpTestSuite starts the server and adds tables,
// documents and links to the demo data; SetUp gives a test its own client and the server's info.
// Rows outlive a test within a suite, so tests use record numbers of their own or delete what they
// added. Refusals are compared as texts through messageOf, query results through value and
// rowText. The parameterized fixtures derive from the main one, and each such suite runs on a new
// server.
ZX_SUITE_LABELS(ServerCardServicesTest, "e2e");
ZX_SUITE_LABELS(ServerMergeStartRefused, "e2e");
ZX_SUITE_LABELS(ServerDocKeyRefused, "e2e");
ZX_SUITE_LABELS(ServerPictureVersion, "e2e");
ZX_SUITE_LABELS(ServerSharedFlag, "e2e");
ZX_SUITE_LABELS(ServerDemoStatements, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Values of the first row as one text: texts quoted, nulls as null.
QString rowText(const std::vector<TJValue>& row)
{
    QStringList out;
    // The quotes keep a text "null" or "1" apart from a null or a number. Null is asked first, so
    // a null is written bare whatever the type of its column.
    for (const TJValue& v : row) {
        if (v.isNull())
            out << QStringLiteral("null");
        else if (v.isText())
            out << QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
        else
            out << v.toString();
    }
    return out.join(QLatin1Char(' '));
}

// Catches Error only: any other exception passes through and fails the test. A call that succeeds
// gives "<no error>", which no expected message equals, so a missing refusal shows up in the
// comparison.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// One test builds on nothing another left behind, but all tests of a suite see the same database.
// That is why the merge tests take elements 11 and 12, 21 and 22, 31 and 32, 41 and 42.
class ServerCardServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new InProcessServer();
        auto c = s_server->client();
        // A reference table whose elements are merged and a table referring
        // to it, with a rule that makes some merges fail.
        ExecSql(*c, "create table tdElement (id integer not null primary key, isFolder smallint default 0 not null, "
                    "attachment_count integer default 0 not null, name varchar(50))");
        // The foreign key makes the order of a merge matter: an element can only be deleted once
        // no row of tdUse refers to it any more.
        ExecSql(*c, "create table tdUse (id integer not null primary key, element_id integer, tag varchar(10), "
                    "constraint fk_tdUse_element foreign key (element_id) references tdElement (id))");
        // Makes a merge fail when both elements are used with the same tag: moving the second
        // one's row would repeat the pair of element and tag.
        ExecSql(*c, "create unique index un_tdUse on tdUse (element_id, tag)");
        // Documents for the links.
        ExecSql(*c, "create table tdDoc (id integer not null primary key, docNo varchar(20), docDt timestamp, "
                    "isActual smallint, amount numeric(15, 2), client_id integer)");
        // Requests name a table by its id in tbTable, so the new tables have to be entered there
        // before tableIdOf can find them.
        ExecSql(*c, "insert into tbTable (name, caption, tableType_id) values ('tdElement', 'Элементы', 1)");
        ExecSql(*c, "insert into tbTable (name, caption, tableType_id) values ('tdUse', '', 4)");
        ExecSql(*c, "insert into tbTable (name, caption, tableType_id) values ('tdDoc', 'Документ', 3)");
        // Number 6 is left out, and 9 is used below as a document without a row. Only the first
        // document's fields are compared one by one.
        ExecSql(*c, "insert into tdDoc values (1, 'Д-1', '2025-04-01 10:00:00', 1, 100.5, 2)");
        ExecSql(*c, "insert into tdDoc values (2, 'Д-2', '2025-04-02 10:00:00', 0, 20, null)");
        ExecSql(*c, "insert into tdDoc values (3, 'Д-3', '2025-04-03 10:00:00', 1, 30, 5)");
        ExecSql(*c, "insert into tdDoc values (4, 'Д-4', '2025-04-04 10:00:00', 1, 40, 6)");
        ExecSql(*c, "insert into tdDoc values (5, 'Д-5', '2025-04-05 10:00:00', 1, 50, null)");
        ExecSql(*c, "insert into tdDoc values (7, 'Д-7', null, null, null, null)");
        ExecSql(*c, "insert into tdDoc values (8, 'Д-8', null, null, null, null)");
        // Read after the inserts into tbTable and before the links, whose SQL needs it. In that
        // SQL %1 stands twice and one arg fills both, so document and parent come from the same
        // table. A pair lists the document first, then its parent: {2, 1} makes 2 a child of 1.
        s_docTable = tableIdOf(*c, "tdDoc");
        // 1 -> 2, 1 -> 3 <- 5, 3 -> 4; 7 and 8 made from each other.
        for (const auto& [doc, parent] : std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {3, 5}, {4, 3}, {8, 7}, {7, 8}})
            ExecSql(*c, QStringLiteral("insert into tbDocLink (table_id, doc_id, parent_table_id, parent_doc_id) "
                                       "values (%1, %2, %1, %3)")
                            .arg(s_docTable)
                            .arg(doc)
                            .arg(parent));
    }
    static void TearDownTestSuite()
    {
        // The pointer is shared with the derived fixtures, whose suites run one after another.
        // Each suite sets it anew, so it must be freed and cleared here before the next one
        // starts.
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        client = s_server->client();
        // The paths for uploads and downloads are built from this info, with the data folder as
        // the server names it.
        TSystemRequests(*client).getAppServerInfo(info, 30);
    }

    // Compares in lower case on both sides, so the spelling in tbTable does not matter. An unknown
    // name gives 0, which a caller has to tell from a real id itself.
    static int tableIdOf(TJClient& c, const QString& name)
    {
        RecordingSink sink;
        Select(c, sink, QStringLiteral("select id from tbTable where lower(name) = '%1'").arg(name.toLower()));
        return sink.rows.empty() ? 0 : sink.rows[0][0].toInt();
    }
    int tableId(const QString& name) const { return tableIdOf(*client, name); }
    // The first row of a query as text; "<none>" without one.
    QString value(const QString& sql) const
    {
        // Works on the first row only; further rows are ignored. A text comes back inside single
        // quotes, a number without them, so a number can go straight into another statement.
        RecordingSink sink;
        Select(*client, sink, sql);
        return sink.rows.empty() ? QStringLiteral("<none>") : rowText(sink.rows[0]);
    }
    qint64 attach(int table, qint64 owner, const QString& name, const QByteArray& data = "x")
    {
        // Eleven columns but ten values: id stands first in the list and gets none, and the number
        // returned is the id of the new row. The file size is taken from the data, so the two
        // agree unless a test changes one of them later.
        return TSystemRequests(*client).insertRec(
            "tbAttachment", "id,table_id,parent_id,ins_user_id,name,folder,fileName,fileExt,fileSize,fileDt,fileData",
            {TJValue(table), TJValue(owner), TJValue(1), TJValue(name), TJValue(QString()), TJValue(name + ".bin"),
             TJValue(QStringLiteral("bin")), TJValue(qint64(data.size())),
             TJValue::fromDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))), TJValue::fromBytes(data)});
    }
    QString attachmentCount(const QString& table, qint64 id) const
    {
        return value(QStringLiteral("select attachment_count from %1 where id = %2").arg(table).arg(id));
    }
    // Polls a merge until it finishes, at most ten times; the counts of
    // replaced references seen on the way.
    std::vector<int> pollMerge(int processId, TMergeInfo& m)
    {
        std::vector<int> replaced;
        // The same m is asked and filled, so it must come in fresh: one that is already finished
        // ends the loop before the first request and yields an empty list. The limit keeps a merge
        // that never ends from hanging the test.
        for (int i = 0; i < 10 && !m.isFinished(); ++i) {
            TSystemRequests(*client).getMergeInfo(processId, 30, m);
            // The reply that finishes the merge is recorded too, so the last entry is the final
            // count.
            replaced.push_back(m.refsReplaced);
        }
        return replaced;
    }
    // The subordination tree: "id<parent>" per row, in the order sent.
    QStringList tree(const QString& key, int depth = 5, TJTable* into = nullptr)
    {
        TJTable own;
        // A caller that wants to look at the fields afterwards passes its own table; otherwise a
        // local one is filled and dropped.
        TJTable& t = into ? *into : own;
        TSystemRequests(*client).getDocSubordination(
            t, key, {QStringLiteral("tbDocVmService.docVmPlacing_id"), QStringLiteral("tbDocVmService.prev_docVMService_id")},
            depth);
        QStringList rows;
        // Leaves the table behind its last row, so a caller has to locate a row before reading
        // fields. A first document has no parent and appears with empty brackets, as in "1<>" with
        // its full key in front.
        for (t.first(); !t.eof(); t.next())
            rows << t.fieldByName("id")->asString() + "<" + t.fieldByName("parent_id")->asString() + ">";
        return rows;
    }
    // A document key is the table id and the record id joined by a dash, the form in which the
    // tree's id and parent_id come back as well.
    QString doc(int id) const { return QStringLiteral("%1-%2").arg(s_docTable).arg(id); }

    static inline InProcessServer* s_server = nullptr;
    static inline int s_docTable = 0;
    std::unique_ptr<TJClient> client;
    TAppServerInfo info;
};

// ---- Attachments -----------------------------------------------------------------

TEST_F(ServerCardServicesTest, AttachmentCountFollowsInsertsMovesAndDeletes)
{
    const int sale = tableId("tbDocSale");
    // With 0 for a missing table the attachments would belong to no known owner and the counts
    // below would fail without a clear reason.
    ASSERT_GT(sale, 0);
    EXPECT_EQ(attachmentCount("tbDocSale", 4), "0");
    const qint64 a = attach(sale, 4, "Счёт");
    const qint64 b = attach(sale, 4, "Акт");
    EXPECT_EQ(attachmentCount("tbDocSale", 4), "2");
    EXPECT_EQ(attachmentCount("tbDocSale", 3), "0");

    // Moved to another owner: both counts follow.
    TSystemRequests(*client).updateRec("tbAttachment", "id;parent_id", {TJValue(b), TJValue(3)});
    // The update named only the new owner, so the server has to find the old one from the stored
    // row in order to lower its count.
    EXPECT_EQ(attachmentCount("tbDocSale", 4), "1");
    EXPECT_EQ(attachmentCount("tbDocSale", 3), "1");

    // The result is the number of rows deleted. Attachment a is still on sale 4 while b has moved
    // to 3, so each delete empties one of the two counts.
    EXPECT_EQ(TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(a)), 1);
    EXPECT_EQ(attachmentCount("tbDocSale", 4), "0");
    EXPECT_EQ(TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(b)), 1);
    EXPECT_EQ(attachmentCount("tbDocSale", 3), "0");
    // The same record number in another table is another owner.
    EXPECT_EQ(attachmentCount("tbClient", 4), "0");
}

TEST_F(ServerCardServicesTest, OwnersWithoutACountOrUnknownTablesTakeAttachmentsToo)
{
    // The first owner's table keeps no count, and the second table id is not entered in tbTable.
    // Neither may stop the insert, which has to succeed with nothing to count up.
    const qint64 onUnits = attach(tableId("tbOKEI"), 1, "Без счётчика");
    const qint64 nowhere = attach(987654, 1, "Неизвестная таблица");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbAttachment where id in (%1, %2)").arg(onUnits).arg(nowhere)),
              "2");
    // Both rows go again, so that tests after this one find no attachments they did not add.
    TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(onUnits));
    TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(nowhere));
}

TEST_F(ServerCardServicesTest, TheServerStampsAttachingAndRenamingButNotOtherChanges)
{
    const qint64 id = attach(tableId("tbDocSale"), 2, "Письмо");
    // The insert sent neither of the two times, so a filled ins_dt can only come from the server.
    // The three values read: attached stamp present, change stamp absent, user 1.
    EXPECT_EQ(value(QStringLiteral("select ins_dt is not null, upd_dt is null, ins_user_id from tbAttachment "
                                   "where id = %1")
                        .arg(id)),
              "True True 1");
    // The size is no name or folder.
    TSystemRequests(*client).updateRec("tbAttachment", "id;fileSize", {TJValue(id), TJValue(qint64(2))});
    // Changing fileSize alone must leave upd_dt null; otherwise the check for a new folder below
    // would prove nothing.
    EXPECT_EQ(value(QStringLiteral("select upd_dt is null from tbAttachment where id = %1").arg(id)), "True");
    // The stamp of attaching cannot be rewritten; a new folder is a change.
    TSystemRequests(*client).updateRec("tbAttachment", "id;folder;upd_user_id;ins_user_id",
                                       {TJValue(id), TJValue(QStringLiteral("Письма")), TJValue(2), TJValue(2)});
    // The update sent 2 for both users. Only upd_user_id takes it, and ins_user_id keeps the 1
    // from the insert.
    EXPECT_EQ(value(QStringLiteral("select upd_dt is not null, upd_user_id, ins_user_id from tbAttachment "
                                   "where id = %1")
                        .arg(id)),
              "True 2 1");
    TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(id));
}

TEST_F(ServerCardServicesTest, FilesOverTenMegabytesAreRefusedInsideTheRow)
{
    const int sale = tableId("tbDocSale");
    // 10 * 1024 * 1024 = 10485760 bytes, the largest size still accepted; the refused one below is
    // longer by a single byte.
    const QByteArray limit(10485760, 'a');
    const qint64 id = attach(sale, 2, "Ровно 10 МБ", limit);
    EXPECT_EQ(value(QStringLiteral("select octet_length(fileData) from tbAttachment where id = %1").arg(id)),
              "10485760");
    // Without this the count of sale 2 would still be 1, and the last check, that the refused
    // insert counted nothing, could not expect 0.
    TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(id));

    const QString message = messageOf([&] { attach(sale, 2, "Больше 10 МБ", limit + "b"); });
    EXPECT_TRUE(message.contains("Файл больше 10 МБ хранится в папке Attachments сервера")) << message.toStdString();
    // The refusal must undo or forestall the counting as well as the row.
    EXPECT_EQ(attachmentCount("tbDocSale", 2), "0");
}

TEST_F(ServerCardServicesTest, AStoredFileTravelsThroughTheAttachmentsFolder)
{
    QTemporaryDir local;
    const QString source = local.filePath("отчёт.bin");
    QByteArray bytes;
    // Since 7 and 256 have no common factor, the low bytes run through all 256 values, zero and
    // line ends included, so any treatment of the content as text would change it.
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString target = JoinServerPath(info, {info.dataFolder, "Attachments", "отчёт.bin"});
    TFileTransfer files(*client);
    // Both uploads ask for the same target. The first gets it, the second must not overwrite it
    // and comes back under another name, so the returned path is the one to use, not the requested
    // one.
    const QString first = files.uploadFile(source, target, 30, nullptr, true);
    const QString second = files.uploadFile(source, target, 30, nullptr, true);
    EXPECT_EQ(first, target);
    EXPECT_EQ(QFileInfo(second).fileName(), "отчёт_1.bin");

    // The row carries storageFileName in place of fileData: the content stays in the folder.
    // fileName keeps the name the user knows, отчёт.bin, while the stored name is отчёт_1.bin.
    const qint64 id = TSystemRequests(*client).insertRec(
        "tbAttachment", "id,table_id,parent_id,ins_user_id,name,folder,fileName,fileExt,fileSize,fileDt,storageFileName",
        {TJValue(tableId("tbDocSale")), TJValue(2), TJValue(1), TJValue(QStringLiteral("Отчёт")), TJValue(QString()),
         TJValue(QStringLiteral("отчёт.bin")), TJValue(QStringLiteral("bin")), TJValue(qint64(bytes.size())),
         TJValue::fromDateTime(QDateTime::currentDateTime()), TJValue(QFileInfo(second).fileName())});
    EXPECT_EQ(attachmentCount("tbDocSale", 2), "1");

    const QString stored = value(QStringLiteral("select storageFileName from tbAttachment where id = %1").arg(id));
    // Drops the quotes that value puts around a text; with them the path would name no file.
    const QString path = JoinServerPath(info, {info.dataFolder, "Attachments", stored.mid(1, stored.size() - 2)});
    const QString copy = files.downloadFile(path, local.filePath("copy.bin"), 30);
    QFile got(copy);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), bytes);

    // Deleting the row leaves the file in place: if it went along, the request to delete the file
    // would fail with the message that it was not found, as the second attempt further down does.
    TSystemRequests(*client).deleteRec("tbAttachment", "id", TJValue(id));
    TSystemRequests(*client).deleteServerFile(path);
    EXPECT_EQ(attachmentCount("tbDocSale", 2), "0");
    EXPECT_FALSE(QFileInfo::exists(s_server->dataDir() + "/files/Attachments/отчёт_1.bin"));
    // The file of the first upload shares the beginning of the name but not the row, and must
    // survive.
    EXPECT_TRUE(QFileInfo::exists(s_server->dataDir() + "/files/Attachments/отчёт.bin"));
    EXPECT_EQ(messageOf([&] { files.downloadFile(path, local.filePath("again.bin"), 30); }),
              "Файл \"" + path + "\" не найден на сервере.");
    EXPECT_EQ(messageOf([&] { TSystemRequests(*client).deleteServerFile(path); }),
              "Файл \"" + path + "\" не найден на сервере.");
    // The stored name never leads out of the folder.
    EXPECT_TRUE(messageOf([&] {
                    // Two steps up from Attachments is the data directory, where the database file
                    // zx.fdb lies. The path therefore leads to a real file, and the refusal cannot
                    // be mistaken for a missing one.
                    TSystemRequests(*client).deleteServerFile(
                        JoinServerPath(info, {info.dataFolder, "Attachments", "..", "..", "zx.fdb"}));
                }).startsWith("Доступ запрещён"));
    EXPECT_TRUE(QFileInfo::exists(s_server->dataDir() + "/zx.fdb"));
}

// ---- Merging ---------------------------------------------------------------------

TEST_F(ServerCardServicesTest, AMergeAdvancesThenMovesTheReferencesAndDeletesTheSecond)
{
    ExecSql(*client, "insert into tdElement (id, name) values (11, 'Первый')");
    ExecSql(*client, "insert into tdElement (id, name) values (12, 'Второй')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (1, 12, 'a')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (2, 12, 'b')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (3, 11, 'c')");
    const int table = tableId("tdElement");
    attach(table, 12, "Паспорт");

    // The first element, 11, stays and the second, 12, goes. The call only starts the process and
    // returns its number; the work is done as the polls come in.
    const int id = TSystemRequests(*client).startMerge(table, 11, 12);
    const auto calls = s_server->faults().callsOfKind(65);
    ASSERT_FALSE(calls.empty());
    // calls.back() is the latest request of kind 65, so the parameters checked are those of the
    // merge just started: table, first, second.
    EXPECT_EQ(rowText(calls.back().params), QStringLiteral("%1 11 12").arg(table));

    TMergeInfo m;
    // Four polls for three references: the first reports 0, each later one adds a reference, and
    // the fourth finds the merge finished, which ends the loop.
    EXPECT_EQ(pollMerge(id, m), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(m.refsToReplace, 3); // two uses and the attachment
    EXPECT_EQ(m.status, "Объединение завершено");
    EXPECT_EQ(m.tableId, table);
    EXPECT_EQ(m.objectName, "Второй");
    EXPECT_TRUE(m.errorText.isEmpty());

    EXPECT_EQ(value("select count(*) from tdElement where id = 12"), "0");
    // The row with tag c was on 11 from the start, and a and b were moved to it from 12.
    EXPECT_EQ(value("select count(*) from tdUse where element_id = 11"), "3");
    // The attachment refers to its owner by table and record number, without a foreign key from
    // tdElement, yet it has to move and be counted on the element that stays.
    EXPECT_EQ(attachmentCount("tdElement", 11), "1");
    // Finished stays finished.
    TSystemRequests(*client).getMergeInfo(id, 30, m);
    EXPECT_EQ(m.refsReplaced, 3);
    EXPECT_TRUE(m.isFinished());
}

TEST_F(ServerCardServicesTest, AMergeTheDatabaseRefusesFailsAndChangesNothing)
{
    ExecSql(*client, "insert into tdElement (id, name) values (21, 'А')");
    ExecSql(*client, "insert into tdElement (id, name) values (22, 'Б')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (21, 21, 'x')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (22, 22, 'x')");
    // Both elements have a use with tag x. Moving the row of 22 would make a second pair of 21 and
    // x, which un_tdUse forbids. The start succeeds all the same; the failure only comes out in
    // the polls.
    const int id = TSystemRequests(*client).startMerge(tableId("tdElement"), 21, 22);
    TMergeInfo m;
    pollMerge(id, m);
    // A failed merge counts as finished too, so success has to be read from errorText and not from
    // isFinished alone.
    EXPECT_TRUE(m.isFinished());
    EXPECT_TRUE(m.errorText.startsWith("Не удалось объединить элементы: ")) << m.errorText.toStdString();
    EXPECT_EQ(m.status, "Ошибка объединения");
    // Element and reference are both looked at, because a merge that was only half undone could
    // leave one of them changed.
    EXPECT_EQ(value("select count(*) from tdElement where id = 22"), "1");
    EXPECT_EQ(value("select element_id from tdUse where id = 22"), "22");
}

TEST_F(ServerCardServicesTest, AMergeWhoseSecondVanishedFails)
{
    ExecSql(*client, "insert into tdElement (id, name) values (31, 'В')");
    ExecSql(*client, "insert into tdElement (id, name) values (32, 'Г')");
    // Both elements exist at this moment, so the start is accepted. The row is deleted before the
    // first poll, which forces the merge to look for it again.
    const int id = TSystemRequests(*client).startMerge(tableId("tdElement"), 31, 32);
    ExecSql(*client, "delete from tdElement where id = 32");
    TMergeInfo m;
    pollMerge(id, m);
    // Differs from the refusal at the start, which says only that the element was not found: here
    // the text adds that another user deleted it. The table name comes in capitals.
    EXPECT_EQ(m.errorText, "Элемент 32 не найден в таблице TDELEMENT: он удалён другим пользователем.");
    EXPECT_EQ(value("select count(*) from tdElement where id = 31"), "1");
}

TEST_F(ServerCardServicesTest, ACancelledMergeEndsAtOnceAndChangesNothing)
{
    ExecSql(*client, "insert into tdElement (id, name) values (41, 'Д')");
    ExecSql(*client, "insert into tdElement (id, name) values (42, 'Е')");
    ExecSql(*client, "insert into tdUse (id, element_id, tag) values (42, 42, 'y')");
    const int id = TSystemRequests(*client).startMerge(tableId("tdElement"), 41, 42);
    TMergeInfo m;
    // One poll first, so that the cancel meets a merge already under way and not merely a started
    // one.
    TSystemRequests(*client).getMergeInfo(id, 30, m);
    EXPECT_FALSE(m.isFinished());
    // cancelMerge fills m like a poll does, so the end and its reason are known without asking
    // again.
    TSystemRequests(*client).cancelMerge(id, 30, m);
    EXPECT_TRUE(m.isFinished());
    EXPECT_EQ(m.errorText, "Объединение прервано пользователем.");
    // Later polls neither go on nor merge.
    for (int i = 0; i < 5; ++i)
        TSystemRequests(*client).getMergeInfo(id, 30, m);
    // The loop asks directly because pollMerge stops at a finished merge. For a single reference
    // five polls would be enough to complete the work if it still went on.
    EXPECT_EQ(m.refsReplaced, 0);
    EXPECT_EQ(value("select count(*) from tdElement where id = 42"), "1");
    EXPECT_EQ(value("select element_id from tdUse where id = 42"), "42");
}

TEST_F(ServerCardServicesTest, PollingAProcessThatIsNoMergeOrNoneFails)
{
    EXPECT_EQ(messageOf([&] {
                  TMergeInfo m;
                  TSystemRequests(*client).getMergeInfo(987654, 30, m);
              }),
              "Процесс 987654 не найден на сервере.");
    // Gives a real process number of another kind. Its message has to differ from that of an
    // unknown number, so the kind is checked and not just the existence.
    const int reposting = TSystemRequests(*client).startReactualization(1, 1, 30, QString(), 2, QDateTime(), QDateTime());
    EXPECT_EQ(messageOf([&] {
                  TMergeInfo m;
                  TSystemRequests(*client).cancelMerge(reposting, 30, m);
              }),
              QStringLiteral("Процесс %1 не является объединением элементов.").arg(reposting));
}

// The table id of tdElement is known only once the server runs, while the cases are built before
// that; 0 stands in for it and is replaced in the test body. The name becomes part of the test's
// name and may hold letters and digits only.
struct MergeStartCase {
    const char* name;
    int table; // 0: tdElement
    qint64 first;
    qint64 second;
    const char* message;
};

class ServerMergeStartRefused : public ServerCardServicesTest, public ::testing::WithParamInterface<MergeStartCase> {
protected:
    // Hides the function of the base, so it has to call it first: that creates the server and
    // tdElement. The base's TearDownTestSuite is inherited and cleans up.
    static void SetUpTestSuite()
    {
        ServerCardServicesTest::SetUpTestSuite();
        auto c = s_server->client();
        ExecSql(*c, "insert into tdElement (id, name) values (51, 'Ж')");
        ExecSql(*c, "insert into tdElement (id, name, isFolder) values (52, 'Папка', 1)");
    }
};

TEST_P(ServerMergeStartRefused, WithAClearMessage)
{
    const MergeStartCase& c = GetParam();
    const int table = c.table == 0 ? tableId("tdElement") : c.table;
    // The refusal comes from the start itself, so no process number is handed out and nothing
    // needs polling.
    EXPECT_EQ(messageOf([&] { TSystemRequests(*client).startMerge(table, c.first, c.second); }),
              QString::fromUtf8(c.message));
}

// Zero and negative numbers both count as no choice made. Element 51 is a valid one, so in each
// case that uses it only the other value is at fault; 52 differs from it by its folder mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerMergeStartRefused,
    ::testing::Values(MergeStartCase{"NoFirst", 0, 0, 51, "Выберите первый элемент."},
                      MergeStartCase{"NoSecond", 0, 51, -3, "Выберите второй элемент."},
                      MergeStartCase{"Same", 0, 51, 51, "Второй элемент совпадает с первым элементом."},
                      MergeStartCase{"UnknownTable", 987654, 1, 2, "Таблица с кодом 987654 не найдена."},
                      MergeStartCase{"UnknownElement", 0, 51, 999, "Элемент 999 не найден в таблице TDELEMENT."},
                      MergeStartCase{"Folder", 0, 51, 52, "Папки нельзя объединять."}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on TServerJobs directly, without a server or database; table T and its records are never
// looked up.
TEST(ServerJobsRuns, FinishedRunsMakeRoomOnceTheCapIsReached)
{
    TServerJobs& jobs = TServerJobs::instance();
    // instance() gives an object that is not built fresh for this test, so the number of runs
    // already in it is unknown. That is why the number of starts is checked against an upper
    // bound.
    const int oldest = jobs.startMerge({1, QStringLiteral("T"), 1, 2}, 0, QStringLiteral("x"));
    jobs.advanceMerge(oldest, true); // cancelled: finished
    // Never advanced, so it stays unfinished through the whole loop although it is nearly as old
    // as the one that has to go.
    const int running = jobs.startMerge({1, QStringLiteral("T"), 3, 4}, 0, QStringLiteral("y"));
    auto known = [&](int id) {
        try {
            // mergeInfo throws for a number it no longer holds, and that is the only sign that a
            // run was dropped.
            jobs.mergeInfo(id);
            return true;
        } catch (const Error&) {
            return false;
        }
    };
    int started = 0;
    // Asks before each start, so started is the number of runs it took to push the oldest out.
    // Twice the cap ends the loop if nothing is ever dropped. Runs of both kinds share the one
    // limit.
    for (; started < 2 * TServerJobs::kMaxRuns && known(oldest); ++started)
        jobs.startReposting({});
    EXPECT_FALSE(known(oldest));
    EXPECT_LE(started, TServerJobs::kMaxRuns);
    // A run still going is kept while finished ones can go.
    EXPECT_TRUE(known(running));
}

// ---- Document subordination ------------------------------------------------------

TEST_F(ServerCardServicesTest, SubordinationTreeRunsFromTheFirstDocumentsDown)
{
    TJTable t;
    // Starting at 4 the tree goes up to 3 and on to its parents 1 and 5, then takes in 2, the
    // other child of 1. Document 3 has two parents but appears once, under 1, and 5 stands without
    // a child.
    const QStringList rows = tree(doc(4), 5, &t);
    EXPECT_EQ(rows, (QStringList{doc(1) + "<>", doc(5) + "<>", doc(2) + "<" + doc(1) + ">",
                                 doc(3) + "<" + doc(1) + ">", doc(4) + "<" + doc(3) + ">"}));
    // Reading the rows in tree left no current row, so the first document has to be found again
    // before its fields are read.
    ASSERT_TRUE(t.locate("id", TJValue(doc(1))));
    EXPECT_EQ(t.fieldByName("tableCaption")->asString(), "Документ");
    EXPECT_EQ(t.fieldByName("docNo")->asString(), "Д-1");
    EXPECT_EQ(t.fieldByName("docDt")->value().toDateTime(), QDateTime(QDate(2025, 4, 1), QTime(10, 0)));
    EXPECT_EQ(t.fieldByName("isActual")->asInteger(), 1);
    EXPECT_DOUBLE_EQ(t.fieldByName("amount")->value().toDouble(), 100.5);
    // tdDoc holds only the number 2 in client_id; the reply carries the client's name in its
    // place.
    EXPECT_EQ(t.fieldByName("client")->asString(), "ООО \"Ромашка\"");
    // The requested document stays current.
    ASSERT_TRUE(t.locate("id", TJValue(doc(2))));
    // Loads the same table again while the row of document 2 is current. The cursor has to return
    // to that row, although the key asked for is that of document 4.
    TSystemRequests(*client).getDocSubordination(t, doc(4), {}, 5);
    EXPECT_EQ(t.fieldByName("id")->asString(), doc(2));
}

TEST_F(ServerCardServicesTest, SubordinationWithoutLinksCirclesAndDepth)
{
    EXPECT_EQ(tree(doc(9)), QStringList{doc(9) + "<>"}); // no row, no links: the key alone
    // 7 and 8 are each other's parent. The one asked for becomes the top, the other goes below it,
    // and the walk ends there instead of circling.
    EXPECT_EQ(tree(doc(7)), (QStringList{doc(7) + "<>", doc(8) + "<" + doc(7) + ">"}));
    // Depth 1 reaches one step from document 4: its parent 3 is shown as the top with no parent of
    // its own, and 1, 5 and 2 stay out.
    EXPECT_EQ(tree(doc(4), 1), (QStringList{doc(3) + "<>", doc(4) + "<" + doc(3) + ">"}));
    // The demo's second sale was made from its first.
    const int sale = tableId("tbDocSale");
    EXPECT_EQ(tree(QStringLiteral("%1-1").arg(sale)),
              (QStringList{QStringLiteral("%1-1<>").arg(sale), QStringLiteral("%1-3<%1-1>").arg(sale)}));
}

TEST_F(ServerCardServicesTest, SubordinationOfAHugeFamilyIsCut)
{
    // One statement adds 1500 children, numbered 100000 to 101499, to document 99999. None has a
    // row in tdDoc; the links alone make the family.
    ExecSql(*client, QStringLiteral("execute block as declare i integer = 0; begin "
                                    "while (i < 1500) do begin "
                                    "insert into tbDocLink (table_id, doc_id, parent_table_id, parent_doc_id) "
                                    "values (%1, 100000 + :i, %1, 99999); i = i + 1; end end")
                        .arg(s_docTable));
    const QStringList rows = tree(doc(99999));
    // The top document is part of the limited number, so children are cut, not the document asked
    // for.
    EXPECT_EQ(rows.size(), TRequestHandlers::kMaxLinkedDocuments);
    EXPECT_EQ(rows.first(), doc(99999) + "<>");
    ExecSql(*client, "delete from tbDocLink where parent_doc_id = 99999");
}

class ServerDocKeyRefused : public ServerCardServicesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerDocKeyRefused, WithAClearMessage)
{
    const QString key = QString::fromUtf8(GetParam());
    // tree throws before it returns, so its result is of no interest; only the message is kept.
    const QString message = messageOf([&] { tree(key); });
    EXPECT_TRUE(message.startsWith("Неверные параметры запроса 70: неверный ключ документа")) << message.toStdString();
}

// Both parts must be plain numbers with exactly one dash between them. 99999999999 is too large
// for a 32-bit table id, and 9999999999999999999 exceeds the largest signed 64-bit number,
// 9223372036854775807, so neither may wrap round to a valid id.
INSTANTIATE_TEST_SUITE_P(Keys, ServerDocKeyRefused,
                         ::testing::Values("15", "", "abc", "1-", "-5", "1-2-3", "1-2; drop table tbDocLink",
                                           "99999999999-1", "1-9999999999999999999"));

TEST_F(ServerCardServicesTest, SubordinationOfAnUnknownTableOrAHugeKeyIsRefused)
{
    // This key is well formed, so it passes the check of its form and fails only at the lookup of
    // the table, with another message.
    EXPECT_EQ(messageOf([&] { tree("987654-1"); }), "Таблица с кодом 987654 не найдена.");
    const QString huge(100000, QLatin1Char('1'));
    EXPECT_TRUE(messageOf([&] { tree(huge); }).startsWith("Неверные параметры запроса 70"));
}

// ---- Record ids of the exchange --------------------------------------------------

TEST_F(ServerCardServicesTest, RecordIdsOfTheExchangeAnswerTheIdWindowsQuery)
{
    // The id comes back as a bare number, which is why it can be joined into the next statement as
    // it is.
    const QString table = value("select id from tbTable where lower(name) = 'tbnomenclature'");
    RecordingSink sink;
    Select(*client, sink,
           "select Main.id, Main.exchangePlan_id, EP.name as exchangePlan, Main.sync_id from tbExchangeID Main "
           "inner join tbExchangePlan EP on EP.id = Main.exchangePlan_id where Main.table_id = "
               + table + " and rec_id = 10 order by EP.name");
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.column("exchangePlan"), 2);
    // The first column, the row's own id, is left out of the comparison.
    EXPECT_EQ(rowText({sink.rows[0][1], sink.rows[0][2], sink.rows[0][3]}),
              "1 'Бухгалтерия' '00000001-0000-0000-0000-000000000010'");
}

// ---- Pictures --------------------------------------------------------------------

struct PictureChange {
    const char* name;
    const char* set; // the update's set list
    int version;     // img_version afterwards, from 1
};

class ServerPictureVersion : public ServerCardServicesTest, public ::testing::WithParamInterface<PictureChange> {};

TEST_P(ServerPictureVersion, RisesWithEveryChangeOfThePicture)
{
    const PictureChange& c = GetParam();
    // A new picture for every case, so the version starts from 1 each time and the cases do not
    // influence one another.
    const qint64 id = TSystemRequests(*client).insertRec("tbPicture", "id,name,img",
                                                         {TJValue(QStringLiteral("Новая")), TJValue::fromBytes("abc")});
    EXPECT_EQ(value(QStringLiteral("select img_version, isFolder, isDeleted from tbPicture where id = %1").arg(id)),
              "1 0 0");
    // Plain SQL that in most cases does not mention img_version, so the database side has to raise
    // it.
    ExecSql(*client, QStringLiteral("update tbPicture set %1 where id = %2").arg(QString::fromUtf8(c.set)).arg(id));
    EXPECT_EQ(value(QStringLiteral("select img_version from tbPicture where id = %1").arg(id)),
              QString::number(c.version));
}

// Writing the same values again is no change and leaves 1. A higher version given in the update is
// taken as it is, 5 and not 6, while a lower one or null is ignored.
INSTANTIATE_TEST_SUITE_P(
    Changes, ServerPictureVersion,
    ::testing::Values(PictureChange{"Image", "img = x'00FF'", 2}, PictureChange{"ImageCleared", "img = null", 2},
                      PictureChange{"Name", "name = 'Другая'", 2}, PictureChange{"Folder", "parent_id = 3", 2},
                      PictureChange{"DeletionMark", "isDeleted = 1", 2},
                      PictureChange{"Unchanged", "name = 'Новая', img = 'abc'", 1},
                      PictureChange{"OwnRaiseKept", "img_version = 5, img = x'01'", 5},
                      PictureChange{"LowerVersionRefused", "img_version = 0", 1},
                      PictureChange{"NullVersionRefused", "img_version = null", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerCardServicesTest, PicturesFormAFolderTree)
{
    EXPECT_EQ(value("select P.name, F.name, F.isFolder from tbPicture P join tbPicture F on F.id = P.parent_id "
                    "where P.id = 1"),
              "'Красный квадрат' 'Фигуры' 1");
    // A parent that does not exist is refused, so the tree has no pictures hanging from nothing.
    EXPECT_THROW(ExecSql(*client, "update tbPicture set parent_id = 424242 where id = 2"), Error);
}

// ---- The shared-server flag ------------------------------------------------------

TEST_F(ServerCardServicesTest, TheSharedFlagFollowsTheTestSwitch)
{
    // Takes a new info object for each question, so a true from an earlier reply cannot linger.
    auto shared = [&] {
        TAppServerInfo i;
        TSystemRequests(*client).getAppServerInfo(i, 30);
        return i.isSharedServer;
    };
    EXPECT_FALSE(shared());
    s_server->faults().apply("shared");
    EXPECT_TRUE(shared());
    s_server->faults().apply("shared=0");
    EXPECT_FALSE(shared());
    // Turned on once more so that clear has something to reset. The test ends with the switch off,
    // as the other tests of the suite share the server.
    s_server->faults().apply("shared=1");
    s_server->faults().apply("clear");
    EXPECT_FALSE(shared());
}

TEST(ServerSharedFlag, AServerStartedSharedSaysSo)
{
    // The flag comes from the configuration here, before the server starts, and not from the
    // switch of a running one.
    InProcessServer server([](TServerConfig& c) { c.sharedServer = true; });
    TAppServerInfo i;
    TSystemRequests(*server.client()).getAppServerInfo(i, 30);
    EXPECT_TRUE(i.isSharedServer);
    EXPECT_EQ(i.dataFolder, server.dataDir() + "/files");
}

// ---- What other screens send against the demo ----------------------------------

TEST(ServerDemoStatements, PricesRatesAndMachinesAnswerTheClientsQueries)
{
    // A server of its own with nothing but the demo data, because the counts and rates below would
    // shift with rows added by other tests.
    InProcessServer server;
    auto c = server.client();
    auto first = [&](const QString& sql, const std::vector<TJValue>& params = {}) {
        RecordingSink sink;
        Select(*c, sink, sql, params);
        return sink.rows.empty() ? QStringLiteral("<none>") : rowText(sink.rows[0]);
    };
    // The rate of a currency at a date, as the main window builds it.
    const QString rate = "select first 1 rate from tbCurrencyRate where currency_id = 2 and dt <= ? order by dt desc";
    // The newest rate not later than the date wins. Day -118 and day -90 therefore give different
    // rates, and day -515 lies before the first one and gives no row at all.
    EXPECT_EQ(first(rate, {TJValue::fromDateTime(DemoAt(-118, QTime(0, 0)))}), "101.68");
    EXPECT_EQ(first(rate, {TJValue::fromDateTime(DemoAt(-90, QTime(0, 0)))}), "88.3");
    EXPECT_EQ(first(rate, {TJValue::fromDateTime(DemoAt(-515, QTime(0, 0)))}), "<none>");
    // The last retail price on or before a date, converted by its currency's rate.
    EXPECT_EQ(first("select first 1 N_P.price * coalesce((select first 1 rate from tbCurrencyRate "
                    "where currency_id = N_P.currency_id and dt <= ? order by dt desc), 1) "
                    "from tbNomenclaturePrice N_P where nomenclature_id = 10 and N_P.priceType_id = 2 "
                    "and N_P.dt <= ? order by N_P.dt desc",
                    {TJValue::fromDateTime(DemoAt(-118, QTime(0, 0))),
                     TJValue::fromDateTime(DemoAt(-118, QTime(0, 0)))}),
              "40.672");
    // The register's valuation joins.
    EXPECT_EQ(first("select count(*) from tbNomenclature Main "
                    "left join (select nomenclature_id, max(dt) as max_dt from tbNomenclaturePrice "
                    "where priceType_id = 1 and dt <= ? group by 1) NP_MAX on NP_MAX.nomenclature_id = Main.id "
                    "left join tbNomenclaturePrice NP on NP.nomenclature_id = NP_MAX.nomenclature_id "
                    "and NP.priceType_id = 1 and NP.dt = NP_MAX.max_dt "
                    "left join (select currency_id, max(dt) as max_dt from tbCurrencyRate where dt <= ? group by 1) "
                    "CURRENCY_MAX on CURRENCY_MAX.currency_id = NP.currency_id "
                    "left join tbCurrencyRate CurrencyRate on CurrencyRate.dt = CURRENCY_MAX.max_dt "
                    "and CurrencyRate.currency_id = CURRENCY_MAX.currency_id where NP.price is not null",
                    {TJValue::fromDateTime(DemoAt(215, QTime(0, 0))),
                     TJValue::fromDateTime(DemoAt(215, QTime(0, 0)))}),
              "10"); // four drinks and snacks, the milk powder, three sweets and two spare parts with retail prices

    // The user card's machine tree: points, then their machines; deleted ones left out.
    RecordingSink tree;
    Select(*c, tree,
           "select 'p' || cast(coalesce(P.id,0) as VarChar(10)) as id, P.name, cast(null as varChar(200)) as location,  "
           "cast(null as varChar(11)) as parent_id, 0 as checked, 0 as img_ind from tbVM Main left join tbPoint P On "
           "P.id = Main.point_id where Main.isDeleted = 0 group by P.id, P.name union all select 'v' || "
           "cast(Main.id as VarChar(10)) as id, Main.name, Main.location, 'p' || cast(coalesce(Main.point_id,0) as "
           "VarChar(10)) as parent_id, 0 as checked, 1 as img_ind from tbVM Main left join tbPoint P On P.id = "
           "Main.point_id where Main.isDeleted = 0 order by 2");
    QStringList ids;
    // Column 3 is parent_id. Points have null there and come out with empty brackets, machines
    // name their point, as in "v31<p72>".
    for (const auto& row : tree.rows)
        ids << row[0].toString() + "<" + row[3].toString() + ">";
    // The statement orders by name, the comparison goes by id, so both lists are sorted the same
    // way first.
    ids.sort();
    // Every machine not written off once, under its point or the warehouse's 0.
    RecordingSink fleet;
    // Builds the same texts by a simpler route without the join. The plain union drops repeated
    // points, as the grouping does in the client's statement; coalesce puts machines without a
    // point under 0.
    Select(*c, fleet,
           "select 'v' || id || '<p' || coalesce(point_id, 0) || '>' from tbVM where isDeleted = 0 union "
           "select distinct 'p' || coalesce(point_id, 0) || '<>' from tbVM where isDeleted = 0");
    QStringList expected;
    for (const auto& row : fleet.rows)
        expected << row[0].toString();
    expected.sort();
    // Comparing whole lists also catches a machine that appears twice, which a search for single
    // entries would miss.
    EXPECT_EQ(ids, expected);
    // Fixed entries beside the computed list: two statements that both returned nothing would
    // otherwise agree.
    for (const char* known : {"p0<>", "p72<>", "p73<>", "p74<>", "v31<p72>", "v32<p72>", "v33<p73>", "v34<p72>",
                              "v35<p73>", "v36<p73>", "v37<p0>", "v39<p74>", "v40<p0>", "v41<p0>", "v61<p73>"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(known))) << known;
    // Checks the full text, so it says that this machine is not under point 72.
    EXPECT_FALSE(ids.contains(QStringLiteral("v38<p72>"))) << "written off";
    // The demo attachment is counted on its sale.
    EXPECT_EQ(first("select attachment_count from tbDocSale where id = 1"), "1");
}

} // namespace
