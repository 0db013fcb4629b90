// The change history the server keeps of tables marked hasHistoryTable: the
// rows its triggers write, who they name, and how a restart follows the
// table's new fields.

#include "appserver/HistoryTables.h"
#include "appserver/Schema.h"
#include "appserver/ZxServer.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

ZX_SUITE_LABELS(ServerTableHistoryTest, "e2e");
ZX_SUITE_LABELS(TableHistoryInstallTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The tests share one server, so each makes a role under a name of its own and looks at the
// history of that role alone.
class ServerTableHistoryTest : public SharedServerTest {
protected:
    void SetUp() override { admin = server().client(); }

    // The columns of the first row joined by spaces, texts without quotes: a name of two words
    // reads like two columns, which the expected texts below have to allow for.
    QString value(const QString& sql) { return FirstRowText(*admin, sql); }
    // The name is pasted into the SQL text, so it must hold no apostrophe, and it must be unique
    // for the id to be certain.
    QString roleId(const QString& name) { return value(QStringLiteral("select id from tbRole where name = '%1'").arg(name)); }
    int historyRows(const QString& id)
    {
        // History rows point to their role by rec_id and stay when the role is deleted, so the
        // count still works afterwards.
        return value(QStringLiteral("select count(*) from htbRole where rec_id = %1").arg(id)).toInt();
    }
    // The latest history row of a role: action fields and the name and
    // description columns.
    QString lastChange(const QString& id, const char* columns)
    {
        // Ordered by id and not by time, because rows written in one transaction carry the same
        // tm. The column list is pasted in as it is and may hold several columns.
        return value(QStringLiteral("select first 1 %1 from htbRole where rec_id = %2 order by id desc")
                         .arg(QLatin1String(columns), id));
    }

    std::unique_ptr<TJClient> admin;
};

TEST_F(ServerTableHistoryTest, CreationIsTheRecordsOwnAndChangesAndDeletionsWriteRows)
{
    RunSQL(*admin, QStringLiteral("insert into tbRole (name, descr) values ('Ревизор', 'Проверки')"));
    const QString id = roleId(QStringLiteral("Ревизор"));
    const QString adminId = value(QStringLiteral("select id from tbUser where login = 'Admin'"));
    EXPECT_EQ(historyRows(id), 0) << "an insertion is no history row";
    // The role itself says who made it and when. The time is only checked to be within the last
    // minute, since its exact value can't be known.
    EXPECT_EQ(value(QStringLiteral("select sys_user_id, iif(sys_ins > dateadd(-1 minute to current_timestamp), 1, 0) "
                                   "from tbRole where id = %1")
                        .arg(id)),
              QStringLiteral("%1 1").arg(adminId));

    RunSQL(*admin, QStringLiteral("update tbRole set name = 'Ревизор ТА' where id = %1").arg(id));
    // A field that didn't change still gets its old and new value, here 'Проверки' twice, with its
    // flag at 0.
    EXPECT_EQ(lastChange(id, "isDeleted, old_name, new_name, ch_name, old_descr, new_descr, ch_descr"),
              QStringLiteral("0 Ревизор Ревизор ТА 1 Проверки Проверки 0"));
    // Read from the role after the update, then compared with the same two columns of the history
    // row.
    const QString created = value(QStringLiteral("select sys_ins, sys_user_id from tbRole where id = %1").arg(id));
    EXPECT_EQ(lastChange(id, "sys_ins, sys_user_id"), created) << "every row carries the creation";

    // Dating a record's creation back is no change of it.
    RunSQL(*admin, QStringLiteral("update tbRole set sys_ins = dateadd(-5 day to sys_ins) where id = %1").arg(id));
    // Still the one row of the renaming, so a change of sys_ins alone writes none.
    EXPECT_EQ(historyRows(id), 1);

    RunSQL(*admin, QStringLiteral("delete from tbRole where id = %1").arg(id));
    // A deletion has isDeleted 1, the last values in the old columns and null in the new ones; the
    // name's flag is 0, though its new value is null.
    EXPECT_EQ(lastChange(id, "isDeleted, old_name, new_name, ch_name, old_descr, new_descr"),
              QStringLiteral("1 Ревизор ТА null 0 Проверки null"));
    // One row for the renaming and one for the deletion; the insertion and the dating back added
    // none.
    EXPECT_EQ(historyRows(id), 2);
}

TEST_F(ServerTableHistoryTest, AGivenCreationIsKept)
{
    // The user is given as an explicit null, which is treated like a user not given at all.
    RunSQL(*admin, QStringLiteral("insert into tbRole (name, sys_ins, sys_user_id) values ('Архивариус', "
                                  "'2020-01-02 03:04:05', null)"));
    // The comparison is made in SQL, so the result doesn't depend on how a timestamp is turned
    // into text.
    EXPECT_EQ(value(QStringLiteral("select iif(sys_ins = timestamp '2020-01-02 03:04:05', 1, 0) as given, "
                                   "iif(sys_user_id is null, 0, 1) as filled from tbRole where name = 'Архивариус'")),
              QStringLiteral("1 1"))
        << "the time as given, the missing user filled";
}

TEST_F(ServerTableHistoryTest, OnlyFieldsWhoseValueChangedAreFlagged)
{
    RunSQL(*admin, QStringLiteral("insert into tbRole (name, descr) values ('Кассир', 'Смена')"));
    const QString id = roleId(QStringLiteral("Кассир"));
    EXPECT_EQ(historyRows(id), 0);
    // Written with the value it already had: no change of that field.
    RunSQL(*admin, QStringLiteral("update tbRole set name = 'Кассир', descr = 'Две смены' where id = %1").arg(id));
    // Flags follow the values and not the statement: name was written too, but with what it held,
    // so its flag is 0 and only descr has 1.
    EXPECT_EQ(lastChange(id, "ch_name, ch_descr, old_descr, new_descr"), QStringLiteral("0 1 Смена Две смены"));
    // A blob set to null and back is a change both times.
    RunSQL(*admin, QStringLiteral("update tbRole set descr = null where id = %1").arg(id));
    EXPECT_EQ(lastChange(id, "ch_descr, new_descr"), QStringLiteral("1 null"));

    // Counted just before the update, so the check doesn't depend on how many rows the steps above
    // wrote.
    const int before = historyRows(id);
    RunSQL(*admin, QStringLiteral("update tbRole set name = name, descr = descr where id = %1").arg(id));
    EXPECT_EQ(historyRows(id), before) << "an update that changes nothing is no change";
}

TEST_F(ServerTableHistoryTest, TheChangeNamesTheCallersUser)
{
    RunSQL(*admin, QStringLiteral("insert into tbRole (name) values ('Диспетчер')"));
    const QString id = roleId(QStringLiteral("Диспетчер"));
    // A second user, so that the user of the change differs from Admin, who made the role.
    auto ivanov = server().client(QStringLiteral("ivanov"), QStringLiteral("123"));
    RunSQL(*ivanov, QStringLiteral("update tbRole set name = 'Диспетчер смены' where id = %1").arg(id));
    // user_id names who made the change; sys_user_id in the same row names who made the role.
    EXPECT_EQ(lastChange(id, "user_id"), value(QStringLiteral("select id from tbUser where login = 'ivanov'")));
}

TEST_F(ServerTableHistoryTest, HistoryTablesHaveNoCatalogueRowAndSecretsAreNotKept)
{
    // Compared in capitals, so a row would be found however its name is written.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbTable where upper(name) in ('HTBUSER', 'HTBROLE', "
                                   "'HTBEMPLOYEE')")),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'HTBUSER' "
                                   "and rdb$field_name containing 'PASSWORD'")),
              QStringLiteral("0"));
    // A tracked field has three columns: old, new and changed. Finding them also shows that
    // HTBUSER exists, so the 0 for the password columns above doesn't come from a missing table.
    // Firebird keeps unquoted names in capitals, hence the spelling.
    EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'HTBUSER' "
                                   "and rdb$field_name in ('OLD_EMPLOYEE_ID', 'NEW_EMPLOYEE_ID', 'CH_EMPLOYEE_ID')")),
              QStringLiteral("3"));
    // The creation is a column of its own, not a field the history tracks.
    EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'HTBROLE' "
                                   "and rdb$field_name in ('OLD_SYS_INS', 'NEW_SYS_USER_ID')")),
              QStringLiteral("0"));
    // The kinds of change the viewer names.
    EXPECT_EQ(value(QStringLiteral("select list(name, ',') from (select name from tbDbAction where id in (2, 3) "
                                   "order by id)")),
              QStringLiteral("Изменение,Удаление"));
}

TEST_F(ServerTableHistoryTest, TheDemoSpreadsItsChangesOverDaysAndHasACleanedTable)
{
    // Older than the suite's own changes.
    EXPECT_EQ(value(QStringLiteral("select count(*) from htbRole where isDeleted = 1 "
                                   "and tm < dateadd(-1 day to current_timestamp)")),
              QStringLiteral("1"));
    // A lower bound, as changes made today by other tests can add a date.
    EXPECT_GE(value(QStringLiteral("select count(distinct cast(tm as date)) from htbUser")).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("select list(name, ',') from (select name from tbTable where historyCleaningTm "
                                   "is not null and hasHistoryTable = 1 order by name)")),
              QStringLiteral("tbRole,tbVMModel"));
    // The lines of a model came with it and changed with it: the same moments.
    EXPECT_EQ(value(QStringLiteral("select count(*) from htbVMModel m join htbVMModelEvaEvent e on e.tm = m.tm "
                                   "and e.user_id = m.user_id where m.rec_id = 13900")),
              QStringLiteral("1"));
    // The lines are compared with their model by creation time: both were made at the very moment
    // the model was.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVMModelEvaEvent e join tbVMModel m on m.id = e.vmModel_id "
                                   "and m.sys_ins = e.sys_ins where m.id = 13900")),
              QStringLiteral("2"));
}

// A restart extends the history of a table that got a field, and a history
// that would need a name past Firebird's limit is refused with the reason.
TEST(TableHistoryInstallTest, ARestartAddsNewFieldsAndRefusesOverlongNames)
{
    // A server of its own, since the test stops it and alters its tables.
    InProcessServer s;
    s.server().stop();
    {
        // Attached only while the server is stopped. The enclosing block ends this connection
        // before the server starts again.
        auto db = TFbDatabase::attach(TZxServer::databasePath(s.dataDir()));
        // As a script would add it, its written name remembered.
        db->executeCommitted("alter table tbRole add shortName varchar(30)");
        db->executeCommitted("update or insert into tbNameCase (upperName, name) values ('SHORTNAME', 'shortName') "
                             "matching (upperName)");
        // The field name has 28 characters; with "old_" it makes 32, one past the classic limit of
        // 31, while "ch_" would just fit.
        db->executeCommitted("create table tbHistoryLimitProbe (id integer not null primary key, "
                             "aFieldNameThatIsTwentyEightX varchar(10))");
        // The catalogue row with hasHistoryTable 1 is what asks for a history; the table alone
        // wouldn't.
        db->executeCommitted("insert into tbTable (id, name, caption, tableType_id, hasHistoryTable) "
                             "values (99001, 'tbHistoryLimitProbe', '', 4, 1)");
        const QStringList refusals = InstallHistoryMachinery(*db);
        // Exactly one refusal: the new field of tbRole is accepted in the same call. The assertion
        // also guards the index used below.
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_TRUE(refusals[0].contains(QStringLiteral("tbHistoryLimitProbe"))) << refusals[0].toStdString();
        EXPECT_TRUE(refusals[0].contains(QStringLiteral("old_AFIELDNAMETHATISTWENTYEIGHTX"))) << refusals[0].toStdString();
        TFbTransaction tr = db->startTransaction();
        // A refused table gets no history table at all, not one lacking the overlong column.
        EXPECT_TRUE(db->selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = 'HTBHISTORYLIMITPROBE'")
                        .isNull());
    }
    // The probe table is still in the catalogue, so the server has to come up although that
    // table's history is refused.
    s.server().start();
    auto admin = s.client();
    RunSQL(*admin, QStringLiteral("update tbRole set shortName = 'Опер' where name = 'Оператор'"));
    // The newest row of the whole table is the one of this update, since nobody else writes on
    // this server. It flags the new field and leaves the name at 0.
    EXPECT_EQ(FirstRowText(*admin, QStringLiteral("select first 1 ch_shortName, new_shortName, ch_name from htbRole "
                                                  "order by id desc")),
              QStringLiteral("1 Опер 0"));
    // The written case of the new columns comes back to the client.
    EXPECT_EQ(FirstRowText(*admin, QStringLiteral("select count(*) from tbNameCase where name = 'old_shortName'")),
              QStringLiteral("1"));
}

TEST(TableHistoryInstallTest, InstallingTwiceChangesNothing)
{
    InProcessServer s;
    s.server().stop();
    auto db = TFbDatabase::attach(TZxServer::databasePath(s.dataDir()));
    // Each call opens its own transaction, so the second reading sees what the installation
    // committed in between.
    auto triggerSource = [&] {
        TFbTransaction tr = db->startTransaction();
        return db->selectValue(tr, "select rdb$trigger_source from rdb$triggers where rdb$trigger_name = 'ZXHI$TBUSER'")
            .toString();
    };
    const QString before = triggerSource();
    // Without a source to begin with, the comparison below would find two empty texts equal and
    // prove nothing.
    ASSERT_FALSE(before.isEmpty());
    // An empty list means that no table was refused.
    EXPECT_TRUE(InstallHistoryMachinery(*db).isEmpty());
    EXPECT_EQ(triggerSource(), before);
    EXPECT_FALSE(before.contains(QStringLiteral("PASSWORD")));
}

// A card saved with its lines writes them in one transaction: one moment,
// however long its statements take; the next transaction is another.
TEST(TableHistoryInstallTest, OneTransactionIsOneMoment)
{
    // Works on the database directly with the server stopped, because the test has to decide
    // itself which statements share a transaction.
    InProcessServer s;
    s.server().stop();
    auto db = TFbDatabase::attach(TZxServer::databasePath(s.dataDir()));
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "insert into tbRole (name) values ('Момент')");
        db->execute(tr, "update tbRole set descr = 'первый' where name = 'Момент'");
        // Time passes between the statements of a save.
        db->execute(tr, "execute block as declare t timestamp; declare n integer = 0; "
                        "begin t = dateadd(50 millisecond to cast('now' as timestamp)); "
                        "while (cast('now' as timestamp) < t and n < 10000000) do n = n + 1; end");
        db->execute(tr, "update tbRole set descr = 'второй' where name = 'Момент'");
        tr.commit();
    }
    // Commits by itself, so this change belongs to a second transaction.
    db->executeCommitted("update tbRole set descr = 'третий' where name = 'Момент'");
    TFbTransaction tr = db->startTransaction();
    // Three updates wrote three rows with two moments: the first two share one, the third has its
    // own. The insertion wrote no row.
    EXPECT_EQ(db->selectValue(tr, "select count(distinct tm) from htbRole h join tbRole r on r.id = h.rec_id "
                                  "where r.name = 'Момент'")
                  .toInt(),
              2);
    // Counts rows and not moments: the two updates made in the transaction of the insertion match
    // the role's sys_ins, the later one doesn't.
    EXPECT_EQ(db->selectValue(tr, "select count(*) from htbRole h join tbRole r on r.id = h.rec_id "
                                  "where r.name = 'Момент' and h.tm = r.sys_ins")
                  .toInt(),
              2)
        << "the creation is the same moment as the changes of its transaction";
}

} // namespace
