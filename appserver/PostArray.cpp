/*
 * Turns a flat list of values into blocks and carries them out as delete, update and insert
 * statements. post() has read() parse the whole array first, runs the blocks in the order sent,
 * and last fills in the parent references that had to wait in m_pending. Temporary keys are
 * resolved through m_newKeys, which entry() extends with each insert that has one. The gathered
 * keys and triples are not reset between calls, so an object serves a single post.
 */
#include "appserver/PostArray.h"

#include "appserver/base/RequestFailure.h"

#include <QRegularExpression>

namespace zx {

namespace {

constexpr int kDeletedBlock = 2;
constexpr int kRecordBlock = 1;

[[noreturn]] void malformed(const QString& what)
{
    throw TRequestFailure(kResponseBadParameters, QStringLiteral("Неверный массив изменений: %1").arg(what));
}

QString keyText(const QString& table, qint64 key)
{
    // Upper case lets two spellings of a table meet on one key.
    return table.toUpper() + QLatin1Char('\n') + QString::number(key);
}

QByteArray joined(const QStringList& parts, const char* separator)
{
    // The names have passed name() and are plain ASCII, as is the fixed SQL around them, so
    // Latin-1 loses nothing.
    return parts.join(QLatin1String(separator)).toLatin1();
}

} // namespace

namespace {

// Walks the parameters of a post array.
class TReader {
public:
    explicit TReader(const std::vector<TJValue>& params) : m_params(params) {}

    bool atEnd() const { return m_at >= m_params.size(); }
    const TJValue& next()
    {
        if (m_at >= m_params.size())
            malformed(QStringLiteral("массив оборван на значении %1").arg(m_at + 1));
        return m_params[m_at++];
    }
    // A count of items that follow, each of at least perItem values: more
    // than the array holds is malformed before anything is reserved.
    int count(size_t perItem)
    {
        const TJValue& v = next();
        const qint64 n = v.toInt64();
        // Divides what is left instead of multiplying n, which could overflow: with 10 values left
        // and perItem 4, a count of 2 passes and 3 does not. The count itself has been consumed by
        // then and is not part of the rest.
        if (n < 0 || (n > 0 && size_t(n) > (m_params.size() - m_at) / perItem))
            malformed(QStringLiteral("число %1 не сходится с длиной массива").arg(n));
        return int(n);
    }
    QString name()
    {
        // Names go into the statement text, so only plain identifiers pass.
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
        // A null or empty name passes and comes back empty. Whether it may be missing is the
        // caller's decision: a record block needs its table, but can do without master table, link
        // field and self field.
        const TJValue& v = next();
        const QString name = v.isNull() ? QString() : v.toString().trimmed();
        if (!name.isEmpty() && !identifier.match(name).hasMatch())
            malformed(QStringLiteral("недопустимое имя \"%1\"").arg(name.left(100)));
        return name;
    }

private:
    // Held by reference, and next() returns references into it, so the vector must outlive the
    // reader.
    const std::vector<TJValue>& m_params;
    size_t m_at = 0;
};

} // namespace

qint64 TPostArray::newKeyOf(const QString& table, qint64 tempKey) const
{
    return m_newKeys.value(keyText(table, tempKey), 0);
}

std::vector<TPostArray::TBlock> TPostArray::read(const std::vector<TJValue>& params)
{
    std::vector<TBlock> blocks;
    TReader in(params);
    while (!in.atEnd()) {
        TBlock b;
        // After kind 2 come table, key column, key type, count and the keys. After kind 1 come
        // detail number, table, master table, link field, two unused values, self field, count and
        // the entries. The order of the reads below is the format itself.
        const qint64 kind = in.next().toInt64();
        if (kind == kDeletedBlock) {
            b.deleted = true;
            b.table = in.name();
            b.keyColumn = in.name();
            in.next(); // the key's type number: the engine converts the key itself
            if (b.table.isEmpty() || b.keyColumn.isEmpty())
                malformed(QStringLiteral("неполный блок удалённых записей"));
            const int count = in.count(1);
            b.keys.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                b.keys.push_back(in.next());
        } else if (kind == kRecordBlock) {
            b.detailNumber = in.next().toInt();
            b.table = in.name();
            b.masterTable = in.name();
            b.linkField = in.name();
            // Nothing here uses these two values, but they must be consumed, or every later read
            // would be off by two.
            in.next();
            in.next();
            b.selfField = in.name();
            if (b.table.isEmpty())
                malformed(QStringLiteral("неполный блок записей"));
            // The shortest entry has five values, its field count and the four of its key, so 11
            // values left allow at most 2 entries.
            const int count = in.count(5);
            b.entries.reserve(size_t(count));
            for (int i = 0; i < count; ++i) {
                TEntry e;
                // The key counts as the first field: a count of 3 means the key and two fields, 12
                // values. Each field is a name, a skipped value, the new value and another skipped
                // one.
                const int fieldCount = in.count(4);
                if (fieldCount < 1)
                    malformed(QStringLiteral("запись без ключа в таблице %1").arg(b.table));
                e.keyColumn = in.name();
                in.next();
                const TJValue keyValue = in.next();
                in.next();
                if (e.keyColumn.isEmpty())
                    malformed(QStringLiteral("запись без ключа в таблице %1").arg(b.table));
                // A null key becomes 0: the record is inserted, but no other record can refer to
                // it and the answer does not list it.
                e.key = keyValue.isNull() ? 0 : keyValue.toInt64();
                e.fields.reserve(size_t(fieldCount - 1));
                for (int f = 1; f < fieldCount; ++f) {
                    TField field;
                    field.name = in.name();
                    in.next();
                    field.value = in.next();
                    in.next(); // the old value: the last save wins
                    if (field.name.isEmpty())
                        malformed(QStringLiteral("поле без имени в таблице %1").arg(b.table));
                    e.fields.push_back(std::move(field));
                }
                b.entries.push_back(std::move(e));
            }
        } else {
            malformed(QStringLiteral("неизвестный блок %1").arg(kind));
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

std::vector<TJValue> TPostArray::post(const std::vector<TJValue>& params)
{
    for (const TBlock& b : read(params)) {
        if (b.deleted)
            deletedBlock(b);
        else
            recordBlock(b);
    }
    // Children inserted before their parents point at them now that every
    // record has its key.
    for (const TPending& p : m_pending) {
        // If record 12 went in while its parent -3 was still unknown, its field is null so far;
        // once -3 has become 15, this sets it to 15. All blocks have run by now, so a key still
        // missing is an error and not a matter of order.
        const qint64 parent = newKeyOf(p.table, p.tempParent);
        if (parent == 0)
            malformed(QStringLiteral("запись %1 таблицы %2 ссылается на неизвестную запись %3")
                          .arg(p.key)
                          .arg(p.table)
                          .arg(p.tempParent));
        m_db.execute(m_tr, joined({QStringLiteral("update"), p.table, QStringLiteral("set"), p.field,
                                   QStringLiteral("= ? where"), p.keyColumn, QStringLiteral("= ?")},
                                  " "),
                     {TJValue(parent), TJValue(p.key)});
    }
    std::vector<TJValue> answer;
    // Stays 0 when the post held no main record.
    answer.push_back(TJValue(m_mainKey));
    answer.insert(answer.end(), m_triples.begin(), m_triples.end());
    return answer;
}

void TPostArray::deletedBlock(const TBlock& b)
{
    // Prepared once for the block and executed for each key.
    auto st = m_db.prepare(m_tr, joined({QStringLiteral("delete from"), b.table, QStringLiteral("where"), b.keyColumn,
                                         QStringLiteral("= ?")},
                                        " "));
    // A cascade may have taken a record already: that is no failure.
    for (const TJValue& key : b.keys)
        st->execute(m_tr, {key});
}

void TPostArray::recordBlock(const TBlock& b)
{
    for (const TEntry& e : b.entries) {
        const qint64 key = entry(b, e);
        // Detail number 0 marks main records. All of them are collected, but only the first one's
        // key opens the answer.
        if (b.detailNumber == 0)
            m_mainRecords.emplace_back(b.table, key);
        if (b.detailNumber == 0 && !m_haveMain) {
            m_haveMain = true;
            m_mainKey = key;
        }
    }
}

// Writes one record and returns its stored key. The loop builds names and values side by side,
// with temporary references replaced, and their order must stay in step because the statements
// bind by position. A key above 0 then leads to an update, any other to an insert.
qint64 TPostArray::entry(const TBlock& b, const TEntry& e)
{
    const QString& table = b.table;
    const qint64 key = e.key;
    QStringList names;
    std::vector<TJValue> values;
    qint64 pendingParent = 0;
    int selfIndex = -1;
    for (const TField& f : e.fields) {
        const QString& name = f.name;
        TJValue value = f.value;
        // The key is no ordinary field: an update puts it into the where clause, an insert leaves
        // it to the generator.
        if (name.compare(e.keyColumn, Qt::CaseInsensitive) == 0)
            continue;
        const bool isLink = !b.linkField.isEmpty() && name.compare(b.linkField, Qt::CaseInsensitive) == 0;
        const bool isSelf = !b.selfField.isEmpty() && name.compare(b.selfField, Qt::CaseInsensitive) == 0;
        // Only a negative integer is a temporary key; null and existing keys go through unchanged.
        if ((isLink || isSelf) && value.isInteger() && value.toInt64() < 0) {
            const qint64 temp = value.toInt64();
            // A link points into the master table, a self-reference into this same table.
            const qint64 fresh = newKeyOf(isLink ? b.masterTable : table, temp);
            if (fresh != 0) {
                value = TJValue(fresh);
            } else if (isSelf) {
                // The parent has no key yet, so null is written for now and selfIndex remembers
                // which column to fill later.
                pendingParent = temp;
                selfIndex = int(names.size());
                value = TJValue();
            } else {
                // Only self-references can wait. A master record must therefore come in an earlier
                // block than the details that link to it.
                malformed(QStringLiteral("запись таблицы %1 ссылается на неизвестную запись %2 таблицы %3")
                              .arg(table)
                              .arg(temp)
                              .arg(b.masterTable));
            }
        }
        names << name;
        values.push_back(value);
    }
    const QString& keyColumn = e.keyColumn;

    if (key > 0) {
        // With no fields besides the key there is nothing to set, and an empty set list would be
        // no valid SQL.
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
            // Goes last to match the last mark: fields a and b with key 7 give "set a = ?, b = ?
            // where ... = ?" and the values a, b, 7.
            values.push_back(TJValue(key));
            const qint64 changed = m_db.execute(
                m_tr,
                joined({QStringLiteral("update"), table, QStringLiteral("set"), sets.join(QStringLiteral(", ")),
                        QStringLiteral("where"), keyColumn, QStringLiteral("= ?")},
                       " "),
                values);
            if (changed == 0)
                throw TRequestFailure(kResponseStatementFailed,
                                      QStringLiteral("Запись %1 таблицы %2 не найдена: её удалил другой пользователь.")
                                          .arg(key)
                                          .arg(table));
        }
        // Edits go before inserts, so a record moved under a new one gets its
        // parent with the inserted children's, or it would stay without one.
        if (selfIndex >= 0)
            m_pending.push_back({table, keyColumn, names[selfIndex], key, pendingParent});
        return key;
    }

    // The key is left out so that the table's generator gives it.
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // Fields a and b give "insert into T (a, b) values (?, ?) returning" and the key column.
    // Without fields Firebird wants "default values" in place of the two lists.
    const QByteArray sql =
        names.isEmpty()
            ? joined({QStringLiteral("insert into"), table, QStringLiteral("default values returning"), keyColumn}, " ")
            : joined({QStringLiteral("insert into"), table,
                      QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')'),
                      QStringLiteral("values (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") returning"),
                      keyColumn},
                     " ");
    TFbRow output;
    auto st = m_db.prepare(m_tr, sql);
    st->execute(m_tr, values, &output);
    if (output.empty() || output[0].isNull())
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Таблица %1 не выдала ключ новой записи.").arg(table));
    const qint64 fresh = output[0].toInt64();
    // Recorded only after the insert, so a record that names its own temporary key as parent finds
    // nothing above and is settled through m_pending as well.
    if (key < 0)
        m_newKeys.insert(keyText(table, key), fresh);
    if (selfIndex >= 0)
        m_pending.push_back({table, keyColumn, names[selfIndex], fresh, pendingParent});
    // Detail 2 with temporary key -3 stored as 15 adds 2, -3, 15. Main records are not listed this
    // way.
    if (b.detailNumber != 0 && key < 0) {
        m_triples.push_back(TJValue(b.detailNumber));
        m_triples.push_back(TJValue(key));
        m_triples.push_back(TJValue(fresh));
    }
    return fresh;
}

} // namespace zx
