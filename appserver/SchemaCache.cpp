#include "appserver/SchemaCache.h"

#include "appserver/Schema.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

namespace zx {

namespace {

// The tables the schema document reads besides the system tables, which
// change only by DDL.
const char* const kCatalogueTables[] = {"TBTABLE", "TBTABLEREGISTER", "TBFIELDCAPTION", "TBNAMECASE"};
constexpr int kTriggers = 1 + int(std::size(kCatalogueTables));
constexpr const char* kCount = "insert into tbSchemaChange (id) values (gen_id(ZX$SCHEMA_CHANGE, 1));";

// A document takes about two megabytes; a process holds a handful of
// databases at a time (a test program's servers, one after the other).
constexpr size_t kKept = 4;

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

std::deque<std::pair<QString, QString>>& cache()
{
    static std::deque<std::pair<QString, QString>> c;
    return c;
}

bool exists(TFbDatabase& db, TFbTransaction& tr, const char* sql, const QString& name)
{
    return !db.selectValue(tr, sql, {TJValue(name)}).isNull();
}

// The file itself rather than its name: a database deleted and made again at
// the same place, or copied over it, is another database with its own count.
QString fileIdentity(const QString& target)
{
    const QFileInfo info(target);
    if (!info.isAbsolute() || !info.isFile())
        return QString(); // a server's database: other processes may change it
    struct stat st {};
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    if (::stat(path.constData(), &st) != 0)
        return QString();
    const QDateTime born = info.birthTime();
    if (!born.isValid())
        return QString();
    return QStringLiteral("%1|%2|%3|%4")
        .arg(info.absoluteFilePath())
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(born.toMSecsSinceEpoch());
}

// The committed changes tr sees, or -1 when the database does not count
// them all or tr made some itself.
qint64 changesSeen(TFbDatabase& db, TFbTransaction& tr)
{
    try {
        const TFbRow row = db.select(tr, "select (select count(*) from rdb$triggers where rdb$trigger_name "
                                         "starting with 'ZX$SCHEMA_' and coalesce(rdb$trigger_inactive, 0) = 0), "
                                         "(select count(*) from tbSchemaChange), "
                                         "(select count(*) from tbSchemaChange "
                                         "where rdb$record_version = current_transaction) from rdb$database")
                               .at(0);
        return row[0].toInt() == kTriggers && row[2].toInt64() == 0 ? row[1].toInt64() : -1;
    } catch (const Error&) {
        return -1; // no tbSchemaChange: a database of an older server
    }
}

} // namespace

void InstallSchemaChangeMachinery(TFbDatabase& db)
{
    QStringList statements;
    {
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, true});
        const char* relation = "select 1 from rdb$relations where rdb$relation_name = ?";
        const char* trigger = "select 1 from rdb$triggers where rdb$trigger_name = ?";
        if (!exists(db, tr, "select 1 from rdb$generators where rdb$generator_name = ?",
                    QStringLiteral("ZX$SCHEMA_CHANGE")))
            statements << QStringLiteral("create sequence ZX$SCHEMA_CHANGE");
        if (!exists(db, tr, relation, QStringLiteral("TBSCHEMACHANGE")))
            statements << QStringLiteral("create table tbSchemaChange (id bigint not null)");
        if (!exists(db, tr, trigger, QStringLiteral("ZX$SCHEMA_DDL")))
            statements << QStringLiteral("create trigger ZX$SCHEMA_DDL active after any ddl statement position 0 as "
                                         "begin %1 end")
                              .arg(QLatin1String(kCount));
        for (const char* table : kCatalogueTables) {
            const QString name = QStringLiteral("ZX$SCHEMA_") + QLatin1String(table);
            if (exists(db, tr, relation, QLatin1String(table)) && !exists(db, tr, trigger, name))
                statements << QStringLiteral("create trigger %1 for %2 active after insert or update or delete "
                                             "position 32000 as begin %3 end")
                                  .arg(name, QLatin1String(table), QLatin1String(kCount));
        }
    }
    for (const QString& sql : statements)
        db.executeCommitted(sql.toLatin1());
}

void ClearSchemaChanges(TFbDatabase& db)
{
    db.executeCommitted("delete from tbSchemaChange");
}

namespace {

void keep(const QString& key, const QString& xml)
{
    std::lock_guard lock(cacheMutex());
    for (const auto& entry : cache())
        if (entry.first == key)
            return;
    cache().emplace_back(key, xml);
    while (cache().size() > kKept)
        cache().pop_front();
}

} // namespace

QString PristineSchemaXml(TFbDatabase& db)
{
    TFbTransaction snapshot = db.startTransaction({TFbIsolation::Snapshot, true});
    if (changesSeen(db, snapshot) != 0)
        return QString();
    QString xml = SchemaXml(db, snapshot);
    snapshot.commit();
    return xml;
}

void SeedSchemaXml(TFbDatabase& db, const QString& xml)
{
    const QString file = fileIdentity(db.target());
    if (file.isEmpty() || xml.isEmpty())
        return;
    TFbTransaction snapshot = db.startTransaction({TFbIsolation::Snapshot, true});
    const qint64 seen = changesSeen(db, snapshot);
    snapshot.commit();
    if (seen == 0)
        keep(file + QStringLiteral("#0"), xml);
}

QString CachedSchemaXml(TFbDatabase& db, TFbTransaction& tr)
{
    const QString file = fileIdentity(db.target());
    const qint64 seen = file.isEmpty() ? -1 : changesSeen(db, tr);
    if (seen < 0)
        return SchemaXml(db, tr);
    TFbTransaction snapshot = db.startTransaction({TFbIsolation::Snapshot, true});
    // Equal counts, none of them tr's own: tr sees what was committed when
    // the snapshot began, so the snapshot's document is tr's.
    if (changesSeen(db, snapshot) != seen)
        return SchemaXml(db, tr);
    const QString key = file + QStringLiteral("#") + QString::number(seen);
    {
        std::lock_guard lock(cacheMutex());
        for (const auto& [k, xml] : cache())
            if (k == key)
                return xml;
    }
    QString xml = SchemaXml(db, snapshot);
    snapshot.commit();
    keep(key, xml);
    return xml;
}

} // namespace zx
