#include "appserver/PostArray.h"

#include "appserver/RequestHandlers.h"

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
    return table.toUpper() + QLatin1Char('\n') + QString::number(key);
}

QByteArray joined(const QStringList& parts, const char* separator)
{
    return parts.join(QLatin1String(separator)).toLatin1();
}

} // namespace

const TJValue& TPostArray::next()
{
    if (m_at >= m_params->size())
        malformed(QStringLiteral("массив оборван на значении %1").arg(m_at + 1));
    return (*m_params)[m_at++];
}

QString TPostArray::nextName()
{
    // Names go into the statement text, so only plain identifiers pass.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    const TJValue& v = next();
    const QString name = v.isNull() ? QString() : v.toString().trimmed();
    if (!name.isEmpty() && !identifier.match(name).hasMatch())
        malformed(QStringLiteral("недопустимое имя \"%1\"").arg(name));
    return name;
}

qint64 TPostArray::newKeyOf(const QString& table, qint64 tempKey) const
{
    return m_newKeys.value(keyText(table, tempKey), 0);
}

std::vector<TJValue> TPostArray::post(const std::vector<TJValue>& params)
{
    m_params = &params;
    m_at = 0;
    while (m_at < params.size()) {
        const int block = next().toInt();
        if (block == kDeletedBlock)
            deletedBlock();
        else if (block == kRecordBlock)
            recordBlock();
        else
            malformed(QStringLiteral("неизвестный блок %1").arg(block));
    }
    // Children inserted before their parents point at them now that every
    // record has its key.
    for (const TPending& p : m_pending) {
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
    answer.push_back(TJValue(m_mainKey));
    answer.insert(answer.end(), m_triples.begin(), m_triples.end());
    return answer;
}

void TPostArray::deletedBlock()
{
    const QString table = nextName();
    const QString keyColumn = nextName();
    next(); // the key's type number: the engine converts the key itself
    const int count = next().toInt();
    if (table.isEmpty() || keyColumn.isEmpty() || count < 0)
        malformed(QStringLiteral("неполный блок удалённых записей"));
    auto st = m_db.prepare(m_tr, joined({QStringLiteral("delete from"), table, QStringLiteral("where"), keyColumn,
                                         QStringLiteral("= ?")},
                                        " "));
    for (int i = 0; i < count; ++i) {
        const TJValue key = next();
        // A cascade may have taken the record already: that is no failure.
        st->execute(m_tr, {key});
    }
}

void TPostArray::recordBlock()
{
    const int detailNumber = next().toInt();
    const QString table = nextName();
    const QString masterTable = nextName();
    const QString linkField = nextName();
    next();
    next();
    const QString selfField = nextName();
    const int count = next().toInt();
    if (table.isEmpty() || count < 0)
        malformed(QStringLiteral("неполный блок записей"));
    for (int i = 0; i < count; ++i) {
        const qint64 key = entry(detailNumber, table, masterTable, linkField, selfField);
        if (detailNumber == 0 && !m_haveMain) {
            m_haveMain = true;
            m_mainKey = key;
        }
    }
}

qint64 TPostArray::entry(int detailNumber, const QString& table, const QString& masterTable,
                         const QString& linkField, const QString& selfField)
{
    const int fieldCount = next().toInt();
    if (fieldCount < 1)
        malformed(QStringLiteral("запись без ключа в таблице %1").arg(table));
    const QString keyColumn = nextName();
    next();
    const TJValue keyValue = next();
    next();
    if (keyColumn.isEmpty())
        malformed(QStringLiteral("запись без ключа в таблице %1").arg(table));
    const qint64 key = keyValue.isNull() ? 0 : keyValue.toInt64();

    QStringList names;
    std::vector<TJValue> values;
    qint64 pendingParent = 0;
    int selfIndex = -1;
    for (int i = 1; i < fieldCount; ++i) {
        const QString name = nextName();
        next();
        TJValue value = next();
        next(); // the old value: the last save wins
        if (name.isEmpty())
            malformed(QStringLiteral("поле без имени в таблице %1").arg(table));
        if (name.compare(keyColumn, Qt::CaseInsensitive) == 0)
            continue;
        const bool isLink = !linkField.isEmpty() && name.compare(linkField, Qt::CaseInsensitive) == 0;
        const bool isSelf = !selfField.isEmpty() && name.compare(selfField, Qt::CaseInsensitive) == 0;
        if ((isLink || isSelf) && value.isInteger() && value.toInt64() < 0) {
            const qint64 temp = value.toInt64();
            const qint64 fresh = newKeyOf(isLink ? masterTable : table, temp);
            if (fresh != 0) {
                value = TJValue(fresh);
            } else if (isSelf) {
                pendingParent = temp;
                selfIndex = int(names.size());
                value = TJValue();
            } else {
                malformed(QStringLiteral("запись таблицы %1 ссылается на неизвестную запись %2 таблицы %3")
                              .arg(table)
                              .arg(temp)
                              .arg(masterTable));
            }
        }
        names << name;
        values.push_back(value);
    }

    if (key > 0) {
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets << n + QStringLiteral(" = ?");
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
        return key;
    }

    // The key is left out so that the table's generator gives it.
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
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
    if (key < 0)
        m_newKeys.insert(keyText(table, key), fresh);
    if (selfIndex >= 0)
        m_pending.push_back({table, keyColumn, names[selfIndex], fresh, pendingParent});
    if (detailNumber != 0 && key < 0) {
        m_triples.push_back(TJValue(detailNumber));
        m_triples.push_back(TJValue(key));
        m_triples.push_back(TJValue(fresh));
    }
    return fresh;
}

} // namespace zx
