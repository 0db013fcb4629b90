#include "appserver/Schema.h"
#include "appserver/SchemaCache.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/CodePage.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zx {
namespace {

// The catalogue tables and nothing else: a database in a second.
QString coreSchemaIn(const QTemporaryDir& dir)
{
    const QString schema = dir.filePath(QStringLiteral("schema"));
    QDir().mkpath(schema);
    QFile::copy(zx::test::SourceDir() + QStringLiteral("/appserver/schema/core.sql"), schema + QStringLiteral("/core.sql"));
    return schema;
}

QString fresh(TFbDatabase& db, const std::function<QString(TFbDatabase&, TFbTransaction&)>& read)
{
    TFbTransaction tr = db.startTransaction();
    const QString xml = read(db, tr);
    tr.commit();
    return xml;
}

// sql in UTF-8, as this file is written.
void committed(TFbDatabase& db, const char* sql)
{
    TFbTransaction tr = db.startTransaction();
    db.execute(tr, toCp1251(QString::fromUtf8(sql)));
    tr.commit();
}

class SchemaCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        schema = coreSchemaIn(dir);
        target = dir.filePath(QStringLiteral("zx.fdb"));
        db = CreateDatabaseFromScripts(target, schema);
    }
    void TearDown() override
    {
        if (db)
            db->dropDatabase();
    }

    // The cached answer for a transaction that starts now, checked against
    // the document written afresh in another.
    QString answerAgreeingWithAFreshOne()
    {
        const QString cached = fresh(*db, CachedSchemaXml);
        EXPECT_TRUE(cached == fresh(*db, SchemaXml)) << "the cached answer is not the one written afresh";
        return cached;
    }

    QTemporaryDir dir;
    QString schema;
    QString target;
    std::unique_ptr<TFbDatabase> db;
};

TEST_F(SchemaCacheTest, EveryCommittedChangeOfWhatTheDocumentIsWrittenFromShowsInTheNextAnswer)
{
    const QString before = answerAgreeingWithAFreshOne();
    EXPECT_TRUE(fresh(*db, CachedSchemaXml) == before) << "asked twice without a change";

    const struct {
        const char* what;
        const char* sql;
        const char* shows;
    } changes[] = {
        {"a table made", "create table tbProbe (id integer not null primary key, name varchar(20))", "TBPROBE"},
        {"a field added", "alter table tbProbe add weight integer default 7", "WEIGHT"},
        {"a caption written", "insert into tbFieldCaption (table_name, field_name, caption, guiType) "
                              "values ('tbProbe', 'weight', 'Вес пробы', null)", "Вес пробы"},
        {"a caption changed", "update tbFieldCaption set caption = 'Масса пробы' where field_name = 'weight'",
         "Масса пробы"},
        {"a table's caption", "insert into tbTable (name, caption, tableType_id) values ('tbProbe', 'Пробы', 4)", "Пробы"},
        {"a name's written case", "insert into tbNameCase (upperName, name) values ('WEIGHT', 'weight')",
         "<name>weight<"},
        {"a default changed", "alter table tbProbe alter weight set default 9", "<defaultValue>9<"},
    };
    QString last = before;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        committed(*db, c.sql);
        const QString now = answerAgreeingWithAFreshOne();
        EXPECT_TRUE(now != last) << "the answer did not change";
        EXPECT_TRUE(now.contains(QString::fromUtf8(c.shows)));
        last = now;
    }
}

TEST_F(SchemaCacheTest, ATransactionThatChangedTheSchemaItselfSeesItsChangeAndNobodyElseDoes)
{
    const QString before = answerAgreeingWithAFreshOne();
    TFbTransaction own = db->startTransaction();
    db->execute(own, toCp1251(QStringLiteral("update tbTable set caption = 'Ещё не сохранено' where upper(name) = 'TBUSER'")));
    EXPECT_TRUE(CachedSchemaXml(*db, own).contains(QStringLiteral("Ещё не сохранено")));
    EXPECT_TRUE(fresh(*db, CachedSchemaXml) == before) << "another transaction saw the uncommitted caption";
    own.rollback();
    EXPECT_TRUE(fresh(*db, CachedSchemaXml) == before) << "the rolled back caption stayed";
}

TEST_F(SchemaCacheTest, ATransactionOlderThanACommittedChangeGetsItsOwnView)
{
    answerAgreeingWithAFreshOne();
    TFbTransaction old = db->startTransaction({TFbIsolation::Snapshot, false});
    const QString oldView = SchemaXml(*db, old);
    committed(*db, "create table tbLater (id integer not null primary key)");
    EXPECT_TRUE(CachedSchemaXml(*db, old) == oldView) << "the older transaction got the newer schema";
    old.commit();
    EXPECT_TRUE(answerAgreeingWithAFreshOne().contains(QStringLiteral("TBLATER")));
}

TEST_F(SchemaCacheTest, ADatabaseMadeAgainInTheSamePlaceIsNotAnsweredWithTheFormersDocument)
{
    committed(*db, "create table tbFirst (id integer not null primary key)");
    EXPECT_TRUE(answerAgreeingWithAFreshOne().contains(QStringLiteral("TBFIRST")));
    db->dropDatabase();
    db = CreateDatabaseFromScripts(target, schema);
    // As many changes as the former had: the same count.
    committed(*db, "create table tbSecond (id integer not null primary key)");
    const QString xml = answerAgreeingWithAFreshOne();
    EXPECT_TRUE(xml.contains(QStringLiteral("TBSECOND")));
    EXPECT_FALSE(xml.contains(QStringLiteral("TBFIRST")));
}

TEST_F(SchemaCacheTest, ADatabaseThatDoesNotCountItsChangesIsAnsweredAfreshEveryTime)
{
    answerAgreeingWithAFreshOne();
    committed(*db, "drop trigger ZX$SCHEMA_TBFIELDCAPTION");
    answerAgreeingWithAFreshOne();
    committed(*db, "update tbFieldCaption set caption = 'Не посчитано' where field_name = 'login'");
    EXPECT_TRUE(answerAgreeingWithAFreshOne().contains(QStringLiteral("Не посчитано")));
    // A server's start puts the counting back.
    InstallSchemaChangeMachinery(*db);
    committed(*db, "update tbFieldCaption set caption = 'Посчитано' where field_name = 'login'");
    EXPECT_TRUE(answerAgreeingWithAFreshOne().contains(QStringLiteral("Посчитано")));
}

TEST_F(SchemaCacheTest, CopiesOfAStoredDatabaseTakeItsStoredDocumentUntilTheyChange)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QByteArray before = qgetenv("ZX_DB_TEMPLATE_CACHE");
    qputenv("ZX_DB_TEMPLATE_CACHE", QFile::encodeName(cache.path()));
    struct TRestore {
        QByteArray value;
        ~TRestore() { qputenv("ZX_DB_TEMPLATE_CACHE", value); }
    } restore{before};

    // The first makes the stored database, the second its document.
    std::vector<std::unique_ptr<TFbDatabase>> copies;
    for (int i = 0; i < 2; ++i)
        copies.push_back(CreateDatabaseFromScripts(dir.filePath(QStringLiteral("copy%1.fdb").arg(i)), schema));
    const QStringList documents = QDir(cache.path()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_EQ(documents.size(), 1) << documents.join(u' ').toStdString();
    EXPECT_TRUE(fresh(*copies[1], CachedSchemaXml) == fresh(*copies[1], SchemaXml));

    // What the next copy answers comes from the stored document, not from
    // its tables: told apart by a document no table could give.
    const QString path = cache.filePath(documents.first());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<stored/>");
    }
    copies.push_back(CreateDatabaseFromScripts(dir.filePath(QStringLiteral("copy2.fdb")), schema));
    EXPECT_EQ(fresh(*copies[2], CachedSchemaXml), QStringLiteral("<stored/>"));
    // Once a copy counts a change, its own tables answer.
    committed(*copies[2], "create table tbAfterCopy (id integer not null primary key)");
    const QString changed = fresh(*copies[2], CachedSchemaXml);
    EXPECT_TRUE(changed == fresh(*copies[2], SchemaXml));
    EXPECT_TRUE(changed.contains(QStringLiteral("TBAFTERCOPY")));
    // A copy made before the document was stored never took it.
    EXPECT_TRUE(fresh(*copies[0], CachedSchemaXml) == fresh(*copies[0], SchemaXml));
    for (auto& copy : copies)
        copy->dropDatabase();
}

} // namespace
} // namespace zx
