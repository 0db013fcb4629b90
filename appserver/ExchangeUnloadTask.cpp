/*
 * Writes the next outgoing message of an exchange plan to a file, after loading incoming ones when
 * asked. Within one snapshot transaction it reads the plan and its elements, turns each element's
 * records into text through a template split into parts, and clears the plan's bit on what it has
 * covered. Identifiers of records are looked up or made on the way and stored in the same
 * transaction. The file is put in place just before the database commits and is removed if that
 * commit fails, so that the message and the marks change together.
 */
#include "appserver/ExchangeUnloadTask.h"

#include "appserver/ExchangeLoadTask.h"
#include "appserver/ServerFiles.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <optional>

namespace zx {

namespace {

// The plan's row as the snapshot shows it, with nulls already replaced. The mask is the plan's
// single bit in sync_unload; the new message takes the number after messNumber.
struct TPlan {
    qint64 id = 0;
    QString name, thisNode, remoteNode, idTemplate, idNull, dateTimeFormat, outPath, fileTemplate;
    qint64 mask = 0;
    qint64 messNumber = 0, recvNumber = 0;
};

struct TElement {
    qint64 tableId = 0;
    QString tableName, caption, templ, deletionTemplate, filter;
    bool synchronized = false;
};

QString text(const TJValue& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Decides what may be put into SQL text as a table name and what counts as a field mark: 1 to 63
// Latin letters, digits and underscores, not beginning with a digit. "tbClient" passes, "1st" and
// "a b" do not.
bool plainIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 63 || name.at(0).isDigit())
        return false;
    for (const QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// Identifiers of one plan's records: those kept in tbExchangeID, read a
// table at a time, and those made now, kept there too.
class TIdentifiers {
public:
    TIdentifiers(TFbDatabase& db, TFbTransaction& tr, const TPlan& plan) : m_db(db), m_tr(tr), m_plan(plan) {}

    // Gives the identifier of a record, the same one in each message of the plan: a stored
    // identifier is preferred, and the template is used just for a record that has none yet. Null,
    // blank text and a numeric zero mean a reference to nothing and give the plan's idNull.
    QString of(qint64 tableId, const TJValue& record)
    {
        if (record.isNull() || (record.isText() ? record.toString().trimmed().isEmpty() : record.toInt64() == 0))
            return m_plan.idNull;
        bool ok = true;
        const qint64 recordId = record.isText() ? record.toString().trimmed().toLongLong(&ok) : record.toInt64();
        if (!ok)
            throw Error(QStringLiteral("Значение \"%1\" не является идентификатором записи.").arg(record.toString()));
        QHash<qint64, QString>& known = table(tableId);
        if (const auto it = known.constFind(recordId); it != known.constEnd())
            return *it;
        const QString made = TExchangeUnloadTask::identifierFromTemplate(m_plan.idTemplate, tableId, recordId);
        if (!m_insert)
            m_insert = m_db.prepare(m_tr, "insert into tbExchangeID (exchangePlan_id, table_id, rec_id, sync_id) "
                                          "values (?, ?, ?, ?)");
        // The insert and the cache entry go together; without the entry, a second mention of the
        // record in this message would insert it twice.
        m_insert->execute(m_tr, {TJValue(m_plan.id), TJValue(tableId), TJValue(recordId), TJValue(made)});
        known.insert(recordId, made);
        return made;
    }

private:
    QHash<qint64, QString>& table(qint64 tableId)
    {
        auto it = m_tables.find(tableId);
        if (it != m_tables.end())
            return *it;
        // Makes the entry even when the table has no identifiers yet, so the query runs once per
        // table.
        QHash<qint64, QString>& known = m_tables[tableId];
        const std::unique_ptr<TFbStatement> st =
            m_db.prepare(m_tr, "select rec_id, sync_id from tbExchangeID where exchangePlan_id = ? and table_id = ?");
        const std::unique_ptr<TFbCursor> cursor = st->open(m_tr, {TJValue(m_plan.id), TJValue(tableId)});
        TFbRow row;
        while (cursor->fetch(row))
            known.insert(row[0].toInt64(), row[1].toString());
        return known;
    }

    TFbDatabase& m_db;
    TFbTransaction& m_tr;
    const TPlan& m_plan;
    QHash<qint64, QHash<qint64, QString>> m_tables;
    std::unique_ptr<TFbStatement> m_insert;
};

TPlan readPlan(TFbDatabase& db, TFbTransaction& tr, qint64 planId)
{
    const std::vector<TFbRow> rows =
        db.select(tr,
                  "select id, name, thisNode, remoteNode, sync_id_template, sync_id_null, dateTimeFormat, outPath, "
                  "fileTemplate, mask, messNumber, recvNumber from tbExchangePlan where id = ?",
                  {TJValue(planId)});
    if (rows.empty())
        throw Error(QStringLiteral("План обмена %1 не найден.").arg(planId));
    const TFbRow& r = rows.front();
    TPlan p;
    p.id = planId;
    p.name = text(r[1]);
    p.thisNode = text(r[2]);
    p.remoteNode = text(r[3]);
    p.idTemplate = text(r[4]);
    p.idNull = text(r[5]);
    p.dateTimeFormat = text(r[6]).isEmpty() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss") : text(r[6]);
    p.outPath = text(r[7]).trimmed();
    p.fileTemplate = text(r[8]);
    p.mask = r[9].isNull() ? 0 : r[9].toInt64();
    p.messNumber = r[10].isNull() ? 0 : r[10].toInt64();
    p.recvNumber = r[11].isNull() ? 0 : r[11].toInt64();
    // Exactly one bit may be set: 4 & 3 is 0 and passes, 6 & 5 is 4 and is refused. With two bits,
    // clearing this plan's marks could clear another plan's as well.
    if (p.mask <= 0 || (p.mask & (p.mask - 1)) != 0)
        throw Error(QStringLiteral("У плана обмена \"%1\" нет своего бита изменений: сохраните его карточку.").arg(p.name));
    return p;
}

// The table each *_id field of a table refers to, by its foreign key.
QHash<QString, qint64> referencedTables(TFbDatabase& db, TFbTransaction& tr, const QString& table)
{
    // Goes from the foreign key to the key it refers to and on to that key's table, taking the
    // field names from the foreign key's index. The names are stored in upper case, and bind looks
    // them up the same way. References to tables not registered in tbTable are left out.
    QHash<QString, qint64> refs;
    const std::vector<TFbRow> rows = db.select(
        tr,
        "select trim(s.rdb$field_name), t.id from rdb$relation_constraints fk "
        "join rdb$ref_constraints rc on rc.rdb$constraint_name = fk.rdb$constraint_name "
        "join rdb$relation_constraints pk on pk.rdb$constraint_name = rc.rdb$const_name_uq "
        "join rdb$index_segments s on s.rdb$index_name = fk.rdb$index_name "
        "join tbTable t on upper(t.name) = trim(pk.rdb$relation_name) "
        "where fk.rdb$constraint_type = 'FOREIGN KEY' and fk.rdb$relation_name = ?",
        {TJValue(table.toUpper())});
    for (const TFbRow& r : rows)
        refs.insert(r[0].toString().toUpper(), r[1].toInt64());
    return refs;
}

class TMessageWriter {
public:
    TMessageWriter(const TPlan& plan, TIdentifiers& ids) : m_plan(plan), m_ids(ids) {}

    // Formats by type: dates by the plan's format, booleans as 1 or 0, null as nothing. Dates are
    // escaped too, since the format may hold literal characters that mean something in XML.
    QString value(const TJValue& v) const
    {
        switch (v.type()) {
        case TJValueType::Null:
            return {};
        case TJValueType::DateTime:
            return TExchangeUnloadTask::escaped(v.toDateTime().toString(m_plan.dateTimeFormat));
        case TJValueType::Text:
            return TExchangeUnloadTask::escaped(v.toString());
        case TJValueType::Bool:
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return v.toString();
        }
    }

    // The parts bound to the cursor's columns: the column of each field mark.
    struct TBound {
        // Points into the vector of parts, which must therefore outlive the bound list.
        const TExchangeUnloadTask::TPart* part;
        int column = -1;
        qint64 refTable = 0;
    };
    std::vector<TBound> bind(const std::vector<TExchangeUnloadTask::TPart>& parts, const std::vector<TFbColumn>& columns,
                             const TElement& element, const QHash<QString, qint64>& refs) const
    {
        std::vector<TBound> bound;
        for (const auto& part : parts) {
            TBound b{&part};
            if (part.field) {
                for (size_t c = 0; c < columns.size(); ++c)
                    if (columns[c].name.compare(part.text, Qt::CaseInsensitive) == 0)
                        b.column = int(c);
                if (b.column < 0)
                    throw Error(QStringLiteral("Элемент \"%1\": в таблице %2 нет поля %3.")
                                    .arg(element.caption, element.tableName, part.text));
                // Tells whose identifier a "#@...#" mark asks for: with a foreign key from
                // client_id to table 12 it is a record of table 12, without one a record of the
                // element's own table.
                b.refTable = refs.value(part.text.toUpper(), element.tableId);
                if (part.text.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
                    || part.text.compare(QLatin1String("isDeleted"), Qt::CaseInsensitive) == 0)
                    b.refTable = element.tableId;
            }
            bound.push_back(b);
        }
        return bound;
    }

    // Template text goes out as written, being XML already; escaping it would break the message's
    // elements. Each record ends with CR LF.
    void row(QString& out, const std::vector<TBound>& bound, const TFbRow& row)
    {
        for (const TBound& b : bound) {
            if (!b.part->field)
                out += b.part->text;
            else if (b.part->identifier)
                out += TExchangeUnloadTask::escaped(m_ids.of(b.refTable, row[size_t(b.column)]));
            else
                out += value(row[size_t(b.column)]);
        }
        out += QStringLiteral("\r\n");
    }

private:
    const TPlan& m_plan;
    TIdentifiers& m_ids;
};

// The brackets keep an "or" inside the filter from undoing the conditions before it: "a = 1 or b =
// 2" becomes " and (a = 1 or b = 2)".
QString condition(const QString& filter)
{
    const QString f = filter.trimmed();
    return f.isEmpty() ? QString() : QStringLiteral(" and (") + f + QLatin1Char(')');
}

} // namespace

bool TExchangeUnloadTask::plainTableName(const QString& name)
{
    return plainIdentifier(name);
}

QHash<QString, qint64> TExchangeUnloadTask::referencedTables(TFbDatabase& db, TFbTransaction& tr, const QString& table)
{
    // The zx:: is needed: inside the class the bare name finds this method, which would then call
    // itself without end.
    return zx::referencedTables(db, tr, table);
}

// Splits a template into literal runs and field marks: "Code: #@id#;" gives the literal "Code: ",
// the field id as an identifier, and the literal ";". Neighbouring literal characters are gathered
// into one part, and an empty text gives no parts.
std::vector<TExchangeUnloadTask::TPart> TExchangeUnloadTask::parseTemplate(const QString& text)
{
    std::vector<TPart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'#') {
            const qsizetype close = text.indexOf(u'#', i + 1);
            if (close > i + 1) {
                QString name = text.mid(i + 1, close - i - 1);
                const bool identifier = name.startsWith(u'@');
                if (identifier)
                    name.remove(0, 1);
                if (plainIdentifier(name)) {
                    if (!literal.isEmpty())
                        parts.push_back({literal, false, false});
                    literal.clear();
                    parts.push_back({name, true, identifier});
                    i = close + 1;
                    continue;
                }
            }
        }
        // A "#" that opens no valid mark is plain text, and the scan moves on by one character, so
        // the "#" that ended the failed try may still open a mark: in "# #id#" the field id is
        // found.
        literal += text.at(i);
        ++i;
    }
    if (!literal.isEmpty())
        parts.push_back({literal, false, false});
    return parts;
}

QString TExchangeUnloadTask::identifierFromTemplate(const QString& pattern, qint64 tableId, qint64 recordId)
{
    QString result = pattern;
    const auto fill = [&](QChar letter, qint64 number, const char* what) {
        std::vector<qsizetype> places;
        for (qsizetype i = 0; i < result.size(); ++i)
            if (result.at(i) == letter)
                places.push_back(i);
        if (places.empty())
            return;
        const QString digits = QString::number(number < 0 ? -number : number);
        if (digits.size() > qsizetype(places.size()))
            throw Error(QStringLiteral("Номер %1 %2 не помещается в шаблон идентификаторов \"%3\".")
                            .arg(number)
                            .arg(QLatin1String(what), pattern));
        const QString padded = digits.rightJustified(qsizetype(places.size()), u'0');
        for (size_t k = 0; k < places.size(); ++k)
            result[places[k]] = padded.at(qsizetype(k));
    };
    fill(u'T', tableId, "таблицы");
    fill(u'I', recordId, "записи");
    return result;
}

QString TExchangeUnloadTask::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default:
            // Control characters have no place in XML 1.0 text.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                out += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out;
}

// Both node codes are reduced to letters, digits, "-" and "_" and to 50 characters, so they bring
// no path separators into the name: "A/1" and "B" with message 7 give "Message_A_1_B_7.xml".
QString TExchangeUnloadTask::fileName(const QString& fromNode, const QString& toNode, qint64 messageNo)
{
    const auto clean = [](const QString& code) {
        QString out;
        for (const QChar c : code)
            out += (c.isLetterOrNumber() || c == u'-' || c == u'_') ? c : QChar(u'_');
        return out.isEmpty() ? QStringLiteral("_") : out.left(50);
    };
    return QStringLiteral("Message_%1_%2_%3.xml").arg(clean(fromNode), clean(toNode)).arg(messageNo);
}

void TExchangeUnloadTask::run(TStepRun& run)
{
    const qint64 planId = run.integer(QStringLiteral("exchangePlan"), 0);
    const qint64 unloading = run.integer(QStringLiteral("unloading"), 0);
    const qint64 loading = run.integer(QStringLiteral("loading"), 0);
    if (planId <= 0)
        throw Error(QStringLiteral("Не указан план обмена."));
    // Comes before the unloading's snapshot is taken, so that what the loading has committed is
    // visible to it.
    if (loading != 0)
        LoadExchangeMessages(run, planId);
    // 1 unloads the changes alone, 2 the full contents; another value ends the run after the
    // loading.
    if (unloading != 1 && unloading != 2)
        return;
    const bool full = unloading == 2;

    TFbDatabase& db = run.db();
    TFbTransactionOptions options;
    // One state of the data serves the whole message. A record changed by another transaction
    // meanwhile does not silently lose its mark: the update that clears it meets a conflict, and
    // the run fails.
    options.isolation = TFbIsolation::Snapshot;
    TFbTransaction tr = db.startTransaction(options);
    const TPlan plan = readPlan(db, tr, planId);
    if (plan.outPath.isEmpty())
        throw Error(QStringLiteral("У плана обмена \"%1\" не указана папка исходящих файлов.").arg(plan.name));
    QString folder;
    try {
        folder = TServerFiles(run.filesFolder()).resolve(plan.outPath);
    } catch (const Error&) {
        throw Error(QStringLiteral("Папка исходящих файлов \"%1\" лежит вне папки данных сервера.").arg(plan.outPath));
    }
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Папка исходящих файлов \"%1\" не создана.").arg(plan.outPath));

    const QString envelope = plan.fileTemplate.trimmed().isEmpty() ? QStringLiteral("#Message#") : plan.fileTemplate;
    const qsizetype at = envelope.indexOf(QStringLiteral("#Message#"));
    if (at < 0)
        throw Error(QStringLiteral("В шаблоне файла плана обмена \"%1\" нет метки #Message#.").arg(plan.name));
    const qint64 messageNo = plan.messNumber + 1;
    // Fills the marks of the envelope's two halves and never sees the records, so a value that
    // happens to contain "#ToNode#" is not replaced.
    const auto header = [&](QString part) {
        part.replace(QStringLiteral("#ExchangePlan#"), escaped(plan.name));
        part.replace(QStringLiteral("#ToNode#"), escaped(plan.remoteNode));
        part.replace(QStringLiteral("#FromNode#"), escaped(plan.thisNode));
        part.replace(QStringLiteral("#MessageNo#"), QString::number(messageNo));
        part.replace(QStringLiteral("#ReceivedNo#"), QString::number(plan.recvNumber));
        return part;
    };

    const QString path = QDir(folder).absoluteFilePath(fileName(plan.thisNode, plan.remoteNode, messageNo));
    // Writes to a temporary file that takes the real name at commit(); an exception before that
    // leaves no half-written message behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Файл сообщения \"%1\" не создан: %2").arg(QDir(folder).dirName(), file.errorString()));
    QString chunk = header(envelope.left(at));
    // Text is gathered and written in pieces of at least 65536 characters, so a large table is not
    // held in memory as a whole; force writes the remainder.
    const auto flush = [&](bool force) {
        if (!force && chunk.size() < (1 << 16))
            return;
        const QByteArray bytes = chunk.toUtf8();
        if (file.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Файл сообщения не записан: %1").arg(file.errorString()));
        chunk.clear();
    };

    std::vector<TElement> elements;
    for (const TFbRow& r : db.select(tr,
                                     "select e.table_id, t.name, e.caption, e.template, e.deletionTemplate, "
                                     "e.sqlFilter, t.isSynchronized from tbExchangePlanTable e "
                                     "join tbTable t on t.id = e.table_id "
                                     "where e.exchangePlan_id = ? and e.isUnloaded = 1 "
                                     "order by e.unloadOrderNumber, e.id",
                                     {TJValue(planId)})) {
        TElement e;
        e.tableId = r[0].toInt64();
        e.tableName = text(r[1]);
        e.caption = text(r[2]).isEmpty() ? e.tableName : text(r[2]);
        e.templ = text(r[3]);
        e.deletionTemplate = text(r[4]);
        e.filter = text(r[5]);
        e.synchronized = !r[6].isNull() && r[6].toInt() != 0;
        elements.push_back(e);
    }

    TIdentifiers ids(db, tr, plan);
    TMessageWriter writer(plan, ids);
    const TJValue bit(plan.mask);
    // Has each bit set but the plan's: with a mask of 4, a mark of 7 and-ed with it becomes 3.
    const TJValue keep(~plan.mask);
    for (const TElement& e : elements) {
        run.checkStop();
        if (!plainIdentifier(e.tableName))
            throw Error(QStringLiteral("Имя таблицы \"%1\" недопустимо.").arg(e.tableName));
        if (!full && !e.synchronized)
            throw Error(QStringLiteral("Элемент \"%1\": таблица %2 не синхронизируется, её изменения не отмечаются.")
                            .arg(e.caption, e.tableName));
        const QString changed = e.synchronized && !full ? QStringLiteral(" and bin_and(sync_unload, ?) <> 0") : QString();
        const QString where = QStringLiteral(" where 1 = 1") + changed + condition(e.filter);
        const QHash<QString, qint64> refs = referencedTables(db, tr, e.tableName);
        if (!e.templ.trimmed().isEmpty()) {
            const std::vector<TPart> parts = parseTemplate(e.templ);
            std::unique_ptr<TFbStatement> st;
            try {
                st = db.prepare(tr, toCp1251(QStringLiteral("select * from ") + e.tableName + where));
            } catch (const Error& error) {
                throw Error(QStringLiteral("Элемент \"%1\": выборка не выполнена: %2").arg(e.caption, error.message()));
            }
            // The parameters must match the text: the bit is passed just when the condition on
            // sync_unload was added.
            const std::unique_ptr<TFbCursor> cursor = st->open(tr, changed.isEmpty() ? std::vector<TJValue>{} : std::vector<TJValue>{bit});
            const auto bound = writer.bind(parts, cursor->columns(), e, refs);
            TFbRow row;
            qint64 count = 0;
            while (cursor->fetch(row)) {
                writer.row(chunk, bound, row);
                flush(false);
                if (++count % 10000 == 0)
                    run.checkStop();
            }
        }
        // The update uses the same filter as the select, so records the filter held back keep
        // their marks. As it touches just records with the bit set, sync_unload always changes,
        // and the trigger from InstallSyncMachinery keeps the new value instead of setting the
        // bits again.
        if (e.synchronized) {
            // What went out is no longer owed to the other side.
            db.execute(tr,
                       toCp1251(QStringLiteral("update ") + e.tableName
                                + QStringLiteral(" set sync_unload = bin_and(sync_unload, ?) where "
                                                 "bin_and(sync_unload, ?) <> 0")
                                + condition(e.filter)),
                       {keep, bit});
            // Deletions go out with changes alone; a full unloading sends none.
            if (!full && !e.deletionTemplate.trimmed().isEmpty()) {
                const std::vector<TPart> parts = parseTemplate(e.deletionTemplate);
                const std::unique_ptr<TFbStatement> st =
                    db.prepare(tr, "select rec_id as id from tbSyncDeletion where table_id = ? and "
                                   "bin_and(sync_unload, ?) <> 0 order by id");
                const std::unique_ptr<TFbCursor> cursor = st->open(tr, {TJValue(e.tableId), bit});
                std::vector<TMessageWriter::TBound> bound;
                // The cursor has one column, the deleted record's id, so a mark for id is bound to
                // column 0 and a mark for another field is refused.
                for (const TPart& part : parts) {
                    if (part.field && part.text.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
                        throw Error(QStringLiteral("Элемент \"%1\": шаблон удаления называет поле %2; у удалённой "
                                                   "записи есть только id.")
                                        .arg(e.caption, part.text));
                    bound.push_back({&part, part.field ? 0 : -1, e.tableId});
                }
                TFbRow row;
                while (cursor->fetch(row)) {
                    writer.row(chunk, bound, row);
                    flush(false);
                }
            }
            // Runs also when there is no deletion template or the unloading is full: this plan
            // will not hear of these deletions later.
            db.execute(tr, "update tbSyncDeletion set sync_unload = bin_and(sync_unload, ?) where table_id = ?",
                       {keep, TJValue(e.tableId)});
        }
    }
    // Removes the rows that no plan waits for any more, of whatever table.
    db.execute(tr, "delete from tbSyncDeletion where sync_unload = 0");
    // 9 is the length of "#Message#".
    chunk += header(envelope.mid(at + 9));
    flush(true);
    // Compares with the number read at the start, so if another run has already moved it, no row
    // is updated.
    const qint64 moved = db.execute(tr, "update tbExchangePlan set messNumber = ? where id = ? and messNumber = ?",
                                    {TJValue(messageNo), TJValue(planId), TJValue(plan.messNumber)});
    if (moved != 1)
        throw Error(QStringLiteral("План обмена \"%1\" выгружается одновременно другим запуском.").arg(plan.name));
    // The file comes first: if it fails, the exception leaves before the database commits, and the
    // marks and the number stay as they were. In the other order, a failed file would lose changes
    // already cleared as sent.
    if (!file.commit())
        throw Error(QStringLiteral("Файл сообщения \"%1\" не записан: %2").arg(path, file.errorString()));
    try {
        tr.commit();
    } catch (const Error&) {
        // The commit failed, so the next run would write a message of the same number; this one
        // must not stay to be taken for it.
        QFile::remove(path);
        throw;
    }
}

} // namespace zx
