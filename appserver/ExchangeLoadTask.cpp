/*
 * Loads numbered XML messages from an exchange plan's folder into database tables, turning the
 * sender's identifiers into local keys. LoadExchangeMessages reads the plan and its elements in
 * one transaction, then hands each message not yet received to TLoader, which loads it in a
 * transaction of its own. Within a message, loadRecord writes the row and its identifier, while
 * references it cannot settle yet wait in m_pending until the last record is in. The identifier
 * cache, the pending list and the prepared statements are shared by these steps and start empty
 * with a new message. loadElements and readProhibition have to run before the first loadMessage.
 */
#include "appserver/ExchangeLoadTask.h"

#include "appserver/ExchangeMessage.h"
#include "appserver/ExchangeUnloadTask.h"
#include "appserver/ServerFiles.h"
#include "appserver/StepTask.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zx {

namespace {

// The settings of one tbExchangePlan row. The names are compared with the header of a message,
// mask holds the plan's share of the bits in sync_unload, and recvNumber is the number a new
// message has to exceed.
struct TLoadPlan {
    qint64 id = 0;
    QString name, thisNode, remoteNode, idNull, dateTimeFormat, inPath;
    qint64 mask = 0, recvNumber = 0;
    bool doublePass = false, oneTransaction = false, relaying = false, ignoreOldDocs = false;
};

// Turns a null into an empty string, so that callers need one isEmpty test for a column that is
// null and one that is blank.
QString loadText(const TJValue& v)
{
    return v.isNull() ? QString() : v.toString();
}

bool loadFlag(const TJValue& v)
{
    return !v.isNull() && v.toInt64() != 0;
}

TLoadPlan readLoadPlan(TFbDatabase& db, TFbTransaction& tr, qint64 planId)
{
    const std::vector<TFbRow> rows =
        db.select(tr,
                  "select name, thisNode, remoteNode, sync_id_null, dateTimeFormat, inPath, mask, recvNumber, "
                  "doublePass, oneTransaction, relaying, ignoreOldDocs from tbExchangePlan where id = ?",
                  {TJValue(planId)});
    if (rows.empty())
        throw Error(QStringLiteral("План обмена %1 не найден.").arg(planId));
    // The values are taken by position, so the indexes below must follow the order of the select
    // list; a column added in the middle shifts all that come after it.
    const TFbRow& r = rows.front();
    TLoadPlan p;
    p.id = planId;
    p.name = loadText(r[0]);
    p.thisNode = loadText(r[1]);
    p.remoteNode = loadText(r[2]);
    p.idNull = loadText(r[3]);
    // A plan without a format of its own gets one that reads "2024-03-05T10:30:00"; valueOf still
    // falls back to ISO dates when this format does not fit.
    p.dateTimeFormat = loadText(r[4]).isEmpty() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss") : loadText(r[4]);
    p.inPath = loadText(r[5]).trimmed();
    p.mask = r[6].isNull() ? 0 : r[6].toInt64();
    p.recvNumber = r[7].isNull() ? 0 : r[7].toInt64();
    p.doublePass = loadFlag(r[8]);
    p.oneTransaction = loadFlag(r[9]);
    p.relaying = loadFlag(r[10]);
    p.ignoreOldDocs = loadFlag(r[11]);
    return p;
}

// A loaded element: its table, the template's reading and the table's columns.
struct TLoadElement {
    qint64 tableId = 0;
    QString table, caption;
    TExchangeTemplate templ;
    QHash<QString, TFbColumn> columns; // by upper-case name
    QHash<QString, qint64> refs;       // referenced table of each *_id column
    // Whether the table has a SYNC_UNLOAD column; without one clearPlanBit leaves its records
    // alone.
    bool syncUnload = false;
    // Whether the table has a DOCDATE or DOCDT column, which makes its records subject to the
    // prohibition date.
    bool document = false;
};

// Columns of these types are parsed by valueOf with the plan's date format, and blank text becomes
// null.
bool isDateColumn(const TFbColumn& c)
{
    return c.typeNumber == 91 || c.typeNumber == 92 || c.typeNumber == 93;
}

bool isIntegerColumn(const TFbColumn& c)
{
    return (c.typeNumber == 4 || c.typeNumber == -5 || c.typeNumber == 5 || c.typeNumber == -6) && c.scale == 0;
}

// Types 4 and -5 count as numbers with or without a scale, but with one they are not integers:
// valueOf then reads "12,50" as the fraction 12.5 instead of refusing it.
bool isNumberColumn(const TFbColumn& c)
{
    return c.typeNumber == 2 || c.typeNumber == 3 || c.typeNumber == 6 || c.typeNumber == 7 || c.typeNumber == 8
           || c.typeNumber == 16 || isIntegerColumn(c) || ((c.typeNumber == 4 || c.typeNumber == -5) && c.scale != 0);
}

// A deferred reference of the second pass.
struct TPendingRef {
    // Points into m_elements, so that vector must not grow or shrink while references are pending;
    // it is filled by loadElements before any message is loaded.
    const TLoadElement* element;
    // Stays 0 while the record is being read, because a new record gets its key only from the
    // insert; loadRecord fills it in before the reference joins m_pending.
    qint64 recordId;
    QString column;
    qint64 refTable;
    QString syncId;
    QString where; // file and line, for the failure
};

// Keeps references to the run, the database and the plan, so these three must outlive the loader.
class TLoader {
public:
    TLoader(TStepRun& run, TFbDatabase& db, const TLoadPlan& plan) : m_run(run), m_db(db), m_plan(plan) {}

    void loadElements(TFbTransaction& tr)
    {
        for (const TFbRow& r : m_db.select(tr,
                                           "select e.table_id, t.name, e.caption, e.template from tbExchangePlanTable e "
                                           "join tbTable t on t.id = e.table_id where e.exchangePlan_id = ? and "
                                           "e.isLoaded = 1 order by e.unloadOrderNumber, e.id",
                                           {TJValue(m_plan.id)})) {
            // An element without a template has no root to match records by, so it is left out,
            // and its records are reported as not loaded by the plan.
            const QString templ = loadText(r[3]);
            if (templ.trimmed().isEmpty())
                continue;
            TLoadElement e;
            e.tableId = r[0].toInt64();
            e.table = loadText(r[1]);
            e.caption = loadText(r[2]).isEmpty() ? e.table : loadText(r[2]);
            // The name is pasted into the SQL text of later statements, where a parameter cannot
            // stand, so it is checked before the first of them is built.
            if (!TExchangeUnloadTask::plainTableName(e.table))
                throw Error(QStringLiteral("Имя таблицы \"%1\" недопустимо.").arg(e.table));
            try {
                e.templ = ReadExchangeTemplate(templ);
            } catch (const Error& error) {
                throw Error(QStringLiteral("Элемент \"%1\": %2").arg(e.caption, error.message()));
            }
            // Keyed by upper-case name because a template may write a field in any case: "docDate"
            // and "DOCDATE" both find the same column.
            for (const TFbColumn& c : m_db.describe(tr, toCp1251(QStringLiteral("select * from ") + e.table)))
                e.columns.insert(c.name.toUpper(), c);
            // A template field without a column stops the run here, before any message is touched.
            // loadRecord relies on this when it takes a column from the hash without testing that
            // it is there.
            for (const TExchangeTemplateField& f : e.templ.fields)
                if (!e.columns.contains(f.field.toUpper()))
                    throw Error(QStringLiteral("Элемент \"%1\": в таблице %2 нет поля %3.")
                                    .arg(e.caption, e.table, f.field));
            e.refs = TExchangeUnloadTask::referencedTables(m_db, tr, e.table);
            e.syncUnload = e.columns.contains(QStringLiteral("SYNC_UNLOAD"));
            e.document = e.columns.contains(QStringLiteral("DOCDATE")) || e.columns.contains(QStringLiteral("DOCDT"));
            m_elements.push_back(std::move(e));
        }
    }

    // The loading prohibition date: documents up to it stay as they are.
    void readProhibition(TFbTransaction& tr)
    {
        if (!m_plan.ignoreOldDocs)
            return;
        const QString stored =
            loadText(m_db.selectValue(tr, "select constValue from tbConst where constType = 5")).trimmed();
        // The format has to fit the whole text, so the order only saves attempts: "31.12.2023"
        // fails the two formats with a time and is read by the third as midnight of that day. Text
        // that fits none leaves the date null, and loadRecord then skips no documents.
        for (const char* format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy", "yyyy-MM-dd hh:mm:ss"}) {
            m_prohibition = QDateTime::fromString(stored, QLatin1String(format));
            if (m_prohibition.isValid())
                break;
        }
    }

    // One message in its transaction; its recvNumber with it.
    void loadMessage(const TExchangeMessage& m, const QString& file, qint64 previous)
    {
        TFbTransaction tr = m_db.startTransaction();
        m_file = file;
        // The identifiers are read anew inside this message's transaction, and the statements are
        // prepared in it, so neither may be carried over from the message before.
        m_pending.clear();
        m_ids.clear();
        m_statements.clear();
        QSet<QString> unknown;
        for (const TExchangeNode& record : m.records) {
            // Stands outside guarded, so an error raised here ends the message instead of being
            // logged as the failure of one record.
            m_run.checkStop();
            const TLoadElement* e = elementOf(record);
            if (!e) {
                // Told once per kind: a message may hold thousands of them.
                if (!unknown.contains(record.name)) {
                    unknown.insert(record.name);
                    m_run.log(where(record)
                              + QStringLiteral("элементы <%1> не загружаются планом обмена.").arg(record.name.left(100)));
                }
                continue;
            }
            guarded(tr, record, [&] { loadRecord(tr, *e, record); });
        }
        // By now the records of the message have their keys, so a reference forward can be
        // settled: if record 1 names "B" and record 5 is "B", record 1 waited here until record 5
        // had entered the cache. When failures are logged rather than fatal, one here undoes just
        // this reference; the record stays loaded with the column as it was.
        for (const TPendingRef& p : std::vector<TPendingRef>(m_pending)) {
            guardedAt(tr, p.where, [&] {
                const std::optional<qint64> id = lookUp(tr, p.refTable, p.syncId);
                if (!id)
                    throw Error(QStringLiteral("элемент \"%1\": объект с идентификатором \"%2\" не найден.")
                                    .arg(p.element->caption, p.syncId));
                run(tr, QStringLiteral("update %1 set %2 = ? where id = ?").arg(p.element->table, p.column),
                    {TJValue(*id), TJValue(p.recordId)});
                // The update above is a new save of the record, so the plan's bit may be set again
                // although loadRecord cleared it.
                clearPlanBit(tr, *p.element, p.recordId);
            });
        }
        // Another run that took the plan's messages meanwhile has loaded this one too.
        if (m_db.execute(tr, "update tbExchangePlan set recvNumber = ? where id = ? and recvNumber = ?",
                         {TJValue(m.number), TJValue(m_plan.id), TJValue(previous)})
            != 1)
            throw Error(QStringLiteral("План обмена \"%1\" загружается одновременно другим запуском.").arg(m_plan.name));
        tr.commit();
    }

private:
    // Every record runs the same few statements: each is prepared once a message.
    qint64 run(TFbTransaction& tr, const QString& sql, const std::vector<TJValue>& params = {},
               TFbRow* output = nullptr)
    {
        // The text is the key of the cache, so records of one table that carry different sets of
        // fields get a statement each, while the values travel as parameters and do not multiply
        // them.
        const QByteArray text = toCp1251(sql);
        auto it = m_statements.find(text);
        if (it == m_statements.end())
            it = m_statements.emplace(text, m_db.prepare(tr, text)).first;
        return it->second->execute(tr, params, output);
    }

    QString where(const TExchangeNode& record) const
    {
        return QStringLiteral("Файл \"%1\", строка %2: ").arg(m_file).arg(record.line);
    }

    // The name is compared exactly, prefix and case included. If two elements share a root, the
    // first in the order of loadElements takes the records and the other gets none.
    const TLoadElement* elementOf(const TExchangeNode& record) const
    {
        for (const TLoadElement& e : m_elements)
            if (e.templ.root == record.name)
                return &e;
        return nullptr;
    }

    void guarded(TFbTransaction& tr, const TExchangeNode& record, const std::function<void()>& work)
    {
        guardedAt(tr, where(record), work);
    }

    // With oneTransaction a failure ends the message (the caller's
    // transaction goes unused); else the record's work is undone to its
    // savepoint and the failure logged.
    void guardedAt(TFbTransaction& tr, const QString& place, const std::function<void()>& work)
    {
        if (m_plan.oneTransaction) {
            try {
                work();
            } catch (const Error& error) {
                throw Error(place + error.message());
            }
            return;
        }
        // The savepoint is set before the work, so a failure halfway, for example after the insert
        // but before its tbExchangeID row, leaves no trace of the record while earlier records
        // stay.
        run(tr, QStringLiteral("savepoint zx_exchange_record"));
        try {
            work();
        } catch (const Error& error) {
            // These errors are passed on instead of being logged as one record's failure, so they
            // end the message, and its transaction is not committed.
            if (FbErrorIsInterruption(error))
                throw;
            run(tr, QStringLiteral("rollback to savepoint zx_exchange_record"));
            m_run.logError(place + error.message());
            return;
        }
        // Success drops the savepoint but keeps the work, which becomes final only with the commit
        // of the whole message.
        run(tr, QStringLiteral("release savepoint zx_exchange_record only"));
    }

    // Reads all identifiers of a table at its first use in a message, so later lookups cost no
    // query. The reference is for immediate use: a call for another table inserts into m_ids and
    // may move the maps.
    QHash<QString, qint64>& known(TFbTransaction& tr, qint64 tableId)
    {
        auto it = m_ids.find(tableId);
        if (it != m_ids.end())
            return *it;
        QHash<QString, qint64>& map = m_ids[tableId];
        const std::unique_ptr<TFbStatement> st =
            m_db.prepare(tr, "select sync_id, rec_id from tbExchangeID where exchangePlan_id = ? and table_id = ?");
        const std::unique_ptr<TFbCursor> cursor = st->open(tr, {TJValue(m_plan.id), TJValue(tableId)});
        TFbRow row;
        while (cursor->fetch(row))
            map.insert(row[0].toString(), row[1].toInt64());
        return map;
    }

    // Finds records created earlier in the same message too, since loadRecord adds each new
    // identifier to the cache.
    std::optional<qint64> lookUp(TFbTransaction& tr, qint64 tableId, const QString& syncId)
    {
        const QHash<QString, qint64>& map = known(tr, tableId);
        const auto it = map.constFind(syncId);
        if (it == map.constEnd())
            return std::nullopt;
        return *it;
    }

    // An identifier counts as absent when it is empty or equals the text the plan uses for null;
    // such a reference clears the column, and such an own identifier means a record that cannot be
    // found again.
    bool isNullId(const QString& syncId) const
    {
        return syncId.isEmpty() || syncId == m_plan.idNull;
    }

    // Converts text by the type of its column. For dates and numbers blank text gives null and
    // unreadable text throws, which fails the record; other columns get the text untrimmed, so
    // blank text stays text there.
    TJValue valueOf(const TFbColumn& column, const QString& raw, const QString& field) const
    {
        const QString v = raw.trimmed();
        if (isDateColumn(column)) {
            if (v.isEmpty())
                return {};
            // The plan's format goes first and ISO second: with the default format "2024-03-05"
            // does not fit for want of a time, and the ISO reading takes it as midnight of that
            // day.
            QDateTime at = QDateTime::fromString(v, m_plan.dateTimeFormat);
            if (!at.isValid())
                at = QDateTime::fromString(v, Qt::ISODate);
            if (!at.isValid())
                throw Error(QStringLiteral("значение \"%1\" поля %2 не является датой в формате \"%3\".")
                                .arg(v.left(50), field, m_plan.dateTimeFormat));
            return TJValue::fromDateTime(at);
        }
        if (isNumberColumn(column)) {
            if (v.isEmpty())
                return {};
            bool ok = false;
            // Type 16 accepts a number or a word: "0" gives false, "5" gives true, "TRUE" gives
            // true. A true integer column takes whole numbers only, so "12.5" is refused rather
            // than rounded.
            if (isIntegerColumn(column) || column.typeNumber == 16) {
                const qint64 n = v.toLongLong(&ok);
                if (ok)
                    return column.typeNumber == 16 ? TJValue(n != 0) : TJValue(n);
                if (column.typeNumber == 16 && (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                                || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
                    return TJValue(v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            } else {
                // A decimal comma is accepted as well as a point, so "3,75" and "3.75" give the
                // same value.
                const double d = QString(v).replace(u',', u'.').toDouble(&ok);
                if (ok)
                    return TJValue(d);
            }
            throw Error(QStringLiteral("значение \"%1\" поля %2 не является числом.").arg(v.left(50), field));
        }
        return TJValue(raw);
    }

    // Writes one record in three stages: the fields are sorted into values, deferred references
    // and marks; the row is updated or inserted; then whatever needs its key is done. Nothing is
    // written before the fields are read and the prohibition date is checked.
    void loadRecord(TFbTransaction& tr, const TLoadElement& e, const TExchangeNode& record)
    {
        QString ownSyncId;
        bool hasOwnId = false;
        QStringList columns;
        std::vector<TJValue> values;
        std::vector<TPendingRef> deferred;
        bool selfDeleted = false;
        for (const TExchangeTemplateField& f : e.templ.fields) {
            // A field whose node the message lacks stays out of the column list, so an update
            // keeps its present value; this differs from an empty node, which is written.
            const TExchangeNode* node = ExchangeNodeAt(record, f.path);
            if (!node)
                continue;
            const TFbColumn& column = e.columns[f.field.toUpper()];
            const bool isId = f.field.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
            // The key is never written from a message. As an identifier it tells which record this
            // is; as a plain value it is ignored.
            if (isId) {
                if (f.identifier) {
                    ownSyncId = node->text.trimmed();
                    hasOwnId = !isNullId(ownSyncId);
                }
                continue;
            }
            if (!f.identifier) {
                columns << column.name;
                values.push_back(valueOf(column, node->text, f.field));
                continue;
            }
            const QString syncId = node->text.trimmed();
            // isDeleted holds a key of the same table instead of a flag, hence its own table as
            // the target and, for an empty identifier, 0 instead of null.
            const bool deletionMark = f.field.compare(QLatin1String("isDeleted"), Qt::CaseInsensitive) == 0;
            const qint64 refTable = deletionMark ? e.tableId : e.refs.value(f.field.toUpper(), e.tableId);
            if (isNullId(syncId)) {
                columns << column.name;
                values.push_back(deletionMark ? TJValue(0) : TJValue());
                continue;
            }
            // A record marked as deleted names itself, and a new one has no key yet, so the mark
            // is set after the insert. For this to be recognised the id field must stand before
            // isDeleted in the template.
            if (deletionMark && syncId == ownSyncId) {
                selfDeleted = true;
                continue;
            }
            if (const std::optional<qint64> id = lookUp(tr, refTable, syncId)) {
                columns << column.name;
                values.push_back(TJValue(*id));
                continue;
            }
            if (!m_plan.doublePass)
                throw Error(QStringLiteral("элемент \"%1\": объект с идентификатором \"%2\" (поле %3) не найден.")
                                .arg(e.caption, syncId, f.field));
            // With doublePass an unknown reference does not fail the record: the column is left
            // out of the write and set after the last record.
            deferred.push_back({&e, 0, column.name, refTable, syncId, where(record)});
        }

        if (e.document && !m_prohibition.isNull()) {
            // The document's date, or its moment when the message carries only that.
            int at = int(columns.indexOf(QStringLiteral("DOCDATE")));
            if (at < 0)
                at = int(columns.indexOf(QStringLiteral("DOCDT")));
            // The bound is inclusive: with a prohibition of 31.12.2023 00:00:00, a document of
            // that very moment is skipped and one of 01.01.2024 is loaded. A document without a
            // date is loaded.
            if (at >= 0 && !values[size_t(at)].isNull() && values[size_t(at)].toDateTime() <= m_prohibition) {
                m_run.log(where(record)
                          + QStringLiteral("документ от %1 не загружен: он не позже даты запрета загрузки %2.")
                                .arg(values[size_t(at)].toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                     m_prohibition.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
                return;
            }
        }

        // An empty id means that the record is new to this plan, or that it came without an
        // identifier; the latter is inserted anew each time it is received.
        std::optional<qint64> id;
        if (hasOwnId)
            id = lookUp(tr, e.tableId, ownSyncId);
        bool updated = false;
        // The key goes last among the parameters because "where id = ?" follows the set list: two
        // columns give three parameters. Zero updated rows mean that the identifier is known but
        // its row is gone, and the insert below then makes a new one.
        if (id && !columns.isEmpty()) {
            QStringList sets;
            for (const QString& c : columns)
                sets << c + QStringLiteral(" = ?");
            std::vector<TJValue> params = values;
            params.push_back(TJValue(*id));
            updated = run(tr, QStringLiteral("update %1 set %2 where id = ?").arg(e.table, sets.join(u',')), params) > 0;
        } else if (id) {
            // With no columns to write there is no update whose count would show that the row
            // exists, so it is asked for directly.
            updated = !m_db.selectValue(tr, toCp1251(QStringLiteral("select 1 from %1 where id = ?").arg(e.table)),
                                        {TJValue(*id)})
                           .isNull();
        }
        if (!updated) {
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            const QString sql = columns.isEmpty()
                                    ? QStringLiteral("insert into %1 default values returning id").arg(e.table)
                                    : QStringLiteral("insert into %1 (%2) values (%3) returning id")
                                          .arg(e.table, columns.join(u','), marks.join(u','));
            TFbRow output;
            run(tr, sql, values, &output);
            if (output.empty() || output[0].isNull())
                throw Error(QStringLiteral("таблица %1 не выдала ключ новой записи.").arg(e.table));
            const qint64 fresh = output[0].toInt64();
            // A known identifier whose row had gone is pointed at the new key; an unknown one gets
            // its first tbExchangeID row. Adding a second row in the former case would leave two
            // keys for one identifier.
            if (hasOwnId) {
                if (id)
                    m_db.execute(tr, "update tbExchangeID set rec_id = ? where exchangePlan_id = ? and table_id = ? "
                                     "and sync_id = ?",
                                 {TJValue(fresh), TJValue(m_plan.id), TJValue(e.tableId), TJValue(ownSyncId)});
                else
                    run(tr, QStringLiteral("insert into tbExchangeID (exchangePlan_id, table_id, rec_id, sync_id) "
                                           "values (?, ?, ?, ?)"),
                        {TJValue(m_plan.id), TJValue(e.tableId), TJValue(fresh), TJValue(ownSyncId)});
                // Without this, later records of the message and the deferred references would not
                // find the new record, since the table's map is not read again.
                known(tr, e.tableId).insert(ownSyncId, fresh);
            }
            id = fresh;
        }
        if (selfDeleted)
            run(tr, QStringLiteral("update %1 set isDeleted = id where id = ?").arg(e.table), {TJValue(*id)});
        for (TPendingRef& p : deferred) {
            p.recordId = *id;
            m_pending.push_back(p);
        }
        // Comes after the writes above, because each of them is a save that may set the bit again.
        clearPlanBit(tr, e, *id);
    }

    // What came from the plan is not owed back to it; the save trigger gave
    // the record every plan's bit, a relaying plan keeps its own.
    void clearPlanBit(TFbTransaction& tr, const TLoadElement& e, qint64 id)
    {
        // Worked on numbers: with mask 4, a sync_unload of 7 becomes 3, so the other plans still
        // get the record. A value of 3 lacks the bit, and the condition leaves that row untouched.
        if (!e.syncUnload || m_plan.relaying)
            return;
        run(tr,
            QStringLiteral("update %1 set sync_unload = bin_and(sync_unload, ?) where id = ? and "
                           "bin_and(sync_unload, ?) <> 0")
                .arg(e.table),
            {TJValue(~m_plan.mask), TJValue(id), TJValue(m_plan.mask)});
    }

    TStepRun& m_run;
    TFbDatabase& m_db;
    const TLoadPlan& m_plan;
    std::vector<TLoadElement> m_elements;
    QDateTime m_prohibition;
    QString m_file;
    std::vector<TPendingRef> m_pending;
    QHash<qint64, QHash<QString, qint64>> m_ids;
    std::map<QByteArray, std::unique_ptr<TFbStatement>> m_statements;
};

} // namespace

// Files are neither moved nor deleted here, so those of earlier runs are read and checked again
// and then passed over by number. An error in one file ends the run, but messages committed before
// it stay loaded.
void LoadExchangeMessages(TStepRun& run, qint64 planId)
{
    TFbDatabase& db = run.db();
    TLoadPlan plan;
    // The loader keeps a reference to the plan, which is still empty here. The plan must therefore
    // be assigned to this same variable below before loadElements uses its id.
    TLoader loader(run, db, plan);
    {
        TFbTransaction tr = db.startTransaction();
        plan = readLoadPlan(db, tr, planId);
        loader.loadElements(tr);
        loader.readProhibition(tr);
        tr.commit();
    }
    if (plan.inPath.isEmpty())
        throw Error(QStringLiteral("У плана обмена \"%1\" не указана папка входящих файлов.").arg(plan.name));
    QString folder;
    try {
        folder = TServerFiles(run.filesFolder()).resolve(plan.inPath);
    } catch (const Error&) {
        throw Error(QStringLiteral("Папка входящих файлов \"%1\" лежит вне папки данных сервера.").arg(plan.inPath));
    }
    // A folder that does not exist gives an empty list, so the run then ends without loading
    // anything and without an error.
    QStringList names = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable);
    // Names are compared as text, so their order has to follow the message numbers: "m10.xml"
    // sorts before "m9.xml", and message 9 would then be skipped as older than 10.
    std::sort(names.begin(), names.end());
    // Follows the plan's recvNumber through the run. From 7, files numbered 6, 7, 8 and 10 load 8
    // (previous 7) and then 10 (previous 8); gaps are accepted.
    qint64 received = plan.recvNumber;
    for (const QString& name : names) {
        run.checkStop();
        QFile file(QDir(folder).filePath(name));
        if (file.size() > kMaxExchangeMessageBytes)
            throw Error(QStringLiteral("Файл \"%1\", строка 0: файл больше %2 байт.").arg(name).arg(kMaxExchangeMessageBytes));
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Файл \"%1\" не открыт: %2").arg(name, file.errorString()));
        // One byte above the limit is asked for, so a file that grew after the size test is still
        // refused by ReadExchangeMessage instead of being cut off silently.
        const TExchangeMessage m = ReadExchangeMessage(file.read(kMaxExchangeMessageBytes + 1), name);
        file.close();
        if (m.exchangePlan != plan.name || m.to != plan.thisNode || m.from != plan.remoteNode)
            throw Error(QStringLiteral("Файл \"%1\": сообщение плана \"%2\" от узла \"%3\" узлу \"%4\" не относится к "
                                       "плану обмена \"%5\" (от узла \"%6\" узлу \"%7\").")
                            .arg(name, m.exchangePlan, m.from, m.to, plan.name, plan.remoteNode, plan.thisNode));
        // Received already (or older): what it held is in the database.
        if (m.number <= received)
            continue;
        loader.loadMessage(m, name, received);
        received = m.number;
    }
}

} // namespace zx
