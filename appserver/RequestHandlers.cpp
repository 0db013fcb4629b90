#include "appserver/RequestHandlers.h"

#include "appserver/Schema.h"
#include "appserver/SqlText.h"
#include "core/CodePage.h"
#include "core/Wire.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

namespace zx {

namespace {

enum TKind : uint16_t {
    kLogout = 0,
    kSelect = 1,
    kExecSql = 2,
    kServerInfo = 4,
    kPrepare = 12,
    kMaintenance = 36,
    kSchemaXml = 52,
    kGetConsts = 53,
    kSetConsts = 54,
    kTableVersions = 56,
    kCheckUpdate = 58,
    kSelectByVersion = 64,
};

constexpr int kMaxCount = 65535; // counts of the response are two bytes

[[noreturn]] void badParameters(const TServerRequest& r, const QString& what)
{
    throw TRequestFailure(kResponseBadParameters,
                          QStringLiteral("Неверные параметры запроса %1: %2").arg(r.kind).arg(what));
}

const TJValue& param(const TServerRequest& r, int index)
{
    if (index < 0 || index >= int(r.params.size()))
        badParameters(r, QStringLiteral("нет параметра %1").arg(index + 1));
    return r.params[size_t(index)];
}

QByteArray sqlParam(const TServerRequest& r, int index)
{
    const TJValue& v = param(r, index);
    if (!v.isText() || v.bytes().trimmed().isEmpty())
        badParameters(r, QStringLiteral("параметр %1 должен быть текстом запроса").arg(index + 1));
    return v.bytes();
}

QByteArray textBytes(const TJValue& v)
{
    return v.isText() ? v.bytes() : toCp1251(v.toString());
}

void writeColumns(TWireWriter& w, const std::vector<TFbColumn>& columns)
{
    for (const TFbColumn& c : columns) {
        w.value(TJValue(c.name));
        w.value(TJValue(c.typeNumber));
        w.value(TJValue(c.size));
        w.value(TJValue(c.scale));
    }
}

// The type numbers of a statement's parameter markers, which the engine
// layer does not report.
std::vector<int> markerTypes(TFbDatabase& db, TFbTransaction& tr, const QByteArray& sql)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IStatus* raw = master->getStatus();
    ThrowStatusWrapper st(raw);
    IStatement* stmt = nullptr;
    IMessageMetadata* in = nullptr;
    std::vector<int> types;
    QString failure;
    int failureCode = 0;
    try {
        stmt = db.handle()->prepare(&st, tr.handle(), unsigned(sql.size()), sql.constData(), 3,
                                    IStatement::PREPARE_PREFETCH_INPUT_PARAMETERS);
        in = stmt->getInputMetadata(&st);
        const unsigned n = in->getCount(&st);
        for (unsigned i = 0; i < n; ++i)
            types.push_back(FbSqlTypeToTypeNumber(in->getType(&st, i), in->getSubType(&st, i),
                                                  in->getScale(&st, i), in->getCharSet(&st, i)));
    } catch (const FbException& e) {
        char buffer[4096];
        master->getUtilInterface()->formatStatus(buffer, sizeof buffer, e.getStatus());
        const intptr_t* errors = e.getStatus()->getErrors();
        failureCode = errors[0] == isc_arg_gds ? int(errors[1]) : 0;
        failure = fromCp1251(QByteArray(buffer).trimmed());
    }
    if (in)
        in->release();
    if (stmt)
        stmt->release();
    raw->dispose();
    if (!failure.isEmpty() || failureCode != 0)
        throw Error(failure, failureCode);
    return types;
}

} // namespace

TRequestHandlers::TRequestHandlers(TFbDatabase& db, TServerIdentity identity)
    : m_db(db), m_identity(std::move(identity))
{
    TFbTransaction tr = m_db.startTransaction({TFbIsolation::ReadCommitted, true});
    m_names = TNameCase::load(m_db, tr);
}

QByteArray TRequestHandlers::emptyEntries(int count)
{
    QByteArray out;
    TWireWriter w(out);
    for (int i = 0; i < count; ++i) {
        w.u16(0);
        w.u16(0);
    }
    return out;
}

QStringList TRequestHandlers::tablesOfSql(const QByteArray& sql, const QSet<QString>& userTables)
{
    QStringList tables;
    auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '$'; };
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (isStart(sql[i]) && (i == 0 || !isPart(sql[i - 1]))) {
            qsizetype j = i;
            while (j < sql.size() && isPart(sql[j]))
                ++j;
            const QString name = QString::fromLatin1(sql.mid(i, j - i)).toUpper();
            if (userTables.contains(name) && !tables.contains(name))
                tables << name;
            i = j;
        } else {
            ++i;
        }
    }
    return tables;
}

QString TRequestHandlers::createdTable(const QByteArray& sql)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:re)?create\s+(?:global\s+temporary\s+)?table\s+("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = pattern.match(QString::fromLatin1(sql));
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    if (name.startsWith(QLatin1Char('"')))
        return fromCp1251(name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")).toLatin1());
    return name.toUpper();
}

bool TRequestHandlers::isDefinition(const QByteArray& sql)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(create|alter|drop|recreate|comment|grant|revoke|declare|set\s+generator)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(QString::fromLatin1(sql)).hasMatch();
}

static std::mutex& definitionMutex()
{
    static std::mutex m;
    return m;
}

TFbTransaction& TRequestHandlers::transaction()
{
    if (!m_tr)
        m_tr.emplace(m_db.startTransaction());
    return *m_tr;
}

TBatchAnswer TRequestHandlers::answer(const std::vector<TServerRequest>& batch)
{
    struct TUnlock {
        std::unique_lock<std::mutex>& lock;
        ~TUnlock()
        {
            if (lock.owns_lock())
                lock.unlock();
        }
    } unlock{m_ddlLock};
    TBatchAnswer a;
    a.entryCount = int(batch.size());
    std::vector<TEntry> entries(batch.size());
    auto fail = [&](uint16_t code, const QString& message) {
        m_tr.reset(); // rolls back
        m_createdTables.clear();
        m_createdSql.clear();
        a.errorCode = code;
        a.message = message.isEmpty() ? QStringLiteral("Ошибка сервера") : message;
        a.entries = emptyEntries(int(batch.size()));
        return a;
    };
    try {
        for (size_t i = 0; i < batch.size(); ++i)
            run(batch[i], entries[i]);
        if (m_tr) {
            m_tr->commit();
            m_tr.reset();
        }
        // A table made by the client takes part in data versions like the
        // tables of the scripts.
        const QStringList created = std::exchange(m_createdTables, {});
        for (const QString& table : created)
            InstallTableMachinery(m_db, table);
        rememberNames(std::exchange(m_createdSql, {}));
    } catch (const TRequestFailure& e) {
        return fail(e.responseCode(), e.message());
    } catch (const ConvertError& e) {
        return fail(kResponseBadParameters, e.message());
    } catch (const Error& e) {
        return fail(kResponseStatementFailed, e.message());
    }

    TWireWriter w(a.entries);
    for (const TEntry& e : entries) {
        w.u16(uint16_t(e.results.size()));
        for (const TJValue& v : e.results)
            w.value(v);
        w.u16(uint16_t(e.resultSetCount));
        w.raw(e.resultSets);
    }
    return a;
}

void TRequestHandlers::run(const TServerRequest& r, TEntry& e)
{
    switch (r.kind) {
    case kLogout:
        break;
    case kSelect:
        select(r, e);
        break;
    case kExecSql:
        execSql(r, e);
        break;
    case kServerInfo:
        serverInfo(e);
        break;
    case kPrepare:
        prepare(r, e);
        break;
    case kMaintenance:
        maintenance(e);
        break;
    case kSchemaXml:
        schemaXml(e);
        break;
    case kGetConsts:
        getConsts(r, e);
        break;
    case kSetConsts:
        setConsts(r, e);
        break;
    case kTableVersions:
        tableVersions(r, e);
        break;
    case kCheckUpdate:
        checkUpdate(e);
        break;
    case kSelectByVersion:
        selectByVersion(r, e);
        break;
    default:
        if (r.kind >= 1001 && m_kernel) {
            e.results = m_kernel->call(r.kind, r.params, transaction());
            break;
        }
        throw TRequestFailure(kResponseUnknownKind, QStringLiteral("Неизвестный тип запроса: %1").arg(r.kind));
    }
    if (e.results.size() > size_t(kMaxCount))
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Слишком много результатов запроса %1").arg(r.kind));
}

std::vector<TJValue> TRequestHandlers::typedParams(const TServerRequest& r, int from)
{
    if (from >= int(r.params.size()))
        return {};
    const qint64 count = param(r, from).toInt64();
    if (count < 0 || from + 1 + 2 * count > qint64(r.params.size()))
        badParameters(r, QStringLiteral("число параметров %1 не сходится со списком").arg(count));
    std::vector<TJValue> values;
    values.reserve(size_t(count));
    // The type number sent with each value only repeats what the value's
    // own kind says; the engine converts it to what its marker expects.
    for (qint64 i = 0; i < count; ++i)
        values.push_back(r.params[size_t(from + 2 + 2 * i)]);
    return values;
}

void TRequestHandlers::writeQuery(TFbTransaction& tr, const QByteArray& clientSql,
                                  const std::vector<TJValue>& params, TEntry& e)
{
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    auto st = m_db.prepare(tr, sql);
    std::vector<TFbColumn> columns = st->columns();
    ApplyNameCase(columns, clientSql, m_names);

    TWireWriter w(e.resultSets);
    if (st->isSelect()) {
        auto cursor = st->open(tr, params);
        w.value(TJValue(int(columns.size())));
        writeColumns(w, columns);
        TFbRow row;
        while (cursor->fetch(row)) {
            w.value(TJValue(0));
            for (const TJValue& v : row)
                w.value(v);
        }
    } else {
        // EXECUTE PROCEDURE and RETURNING give one row; other statements none.
        TFbRow output;
        st->execute(tr, params, columns.empty() ? nullptr : &output);
        w.value(TJValue(int(columns.size())));
        writeColumns(w, columns);
        if (!columns.empty() && output.size() == columns.size()) {
            w.value(TJValue(0));
            for (const TJValue& v : output)
                w.value(v);
        }
    }
    w.value(TJValue(1));
    ++e.resultSetCount;
}

void TRequestHandlers::select(const TServerRequest& r, TEntry& e)
{
    writeQuery(transaction(), sqlParam(r, 0), typedParams(r, 1), e);
}

void TRequestHandlers::execSql(const TServerRequest& r, TEntry&)
{
    const QByteArray clientSql = sqlParam(r, 0);
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    if (isDefinition(sql) && !m_ddlLock.owns_lock())
        m_ddlLock = std::unique_lock(definitionMutex());
    TFbTransaction& tr = transaction();
    auto st = m_db.prepare(tr, sql);
    if (st->isSelect())
        st->open(tr);
    else
        st->execute(tr);
    const QString created = createdTable(sql);
    if (!created.isEmpty()) {
        m_createdTables << created;
        m_createdSql << clientSql;
    }
}

void TRequestHandlers::rememberNames(const QList<QByteArray>& createStatements)
{
    TNameCase fresh;
    for (const QByteArray& sql : createStatements) {
        m_names.addFromSql(sql);
        fresh.addFromSql(sql);
    }
    if (fresh.size() == 0)
        return;
    // Only the written case of names is at stake: a connection storing the
    // same names at the same moment may win, and that is as good.
    try {
        TFbTransaction tr = m_db.startTransaction({TFbIsolation::ReadCommitted, false, 0});
        fresh.store(m_db, tr);
        tr.commit();
    } catch (const Error&) {
    }
}

void TRequestHandlers::serverInfo(TEntry& e)
{
    e.results = {TJValue(1),
                 TJValue(QStringLiteral("zx-server")),
                 TJValue(QStringLiteral("Сервер разработки")),
                 TJValue(m_identity.version),
                 TJValue(0),
                 TJValue(0),
                 TJValue(m_identity.dataFolder),
                 TJValue(QStringLiteral("/")),
                 TJValue(m_identity.version.endsWith(QLatin1Char('+'))),
                 TJValue(m_identity.dbPort),
                 TJValue(m_identity.installationID)};
}

void TRequestHandlers::prepare(const TServerRequest& r, TEntry& e)
{
    const QByteArray clientSql = sqlParam(r, 0);
    const QByteArray sql = ClientSqlToFirebird(clientSql);
    TFbTransaction& tr = transaction();
    std::vector<TFbColumn> columns = m_db.describe(tr, sql);
    ApplyNameCase(columns, clientSql, m_names);
    const std::vector<int> markers = markerTypes(m_db, tr, sql);
    e.results.push_back(TJValue(int(columns.size())));
    for (const TFbColumn& c : columns) {
        e.results.push_back(TJValue(c.name));
        e.results.push_back(TJValue(c.typeNumber));
        e.results.push_back(TJValue(c.size));
        e.results.push_back(TJValue(c.scale));
    }
    e.results.push_back(TJValue(int(markers.size())));
    for (int t : markers)
        e.results.push_back(TJValue(t));
}

void TRequestHandlers::maintenance(TEntry&)
{
    CompactDataVersions(m_db);
}

void TRequestHandlers::schemaXml(TEntry& e)
{
    e.results.push_back(TJValue(SchemaXml(m_db, transaction())));
}

void TRequestHandlers::getConsts(const TServerRequest& r, TEntry& e)
{
    TFbTransaction& tr = transaction();
    for (const TJValue& number : r.params)
        e.results.push_back(TJValue::fromBytes(ServerSetting(m_db, tr, number.toInt())));
}

void TRequestHandlers::setConsts(const TServerRequest& r, TEntry&)
{
    if (r.params.size() % 2 != 0)
        badParameters(r, QStringLiteral("нечётное число параметров"));
    TFbTransaction& tr = transaction();
    for (size_t i = 0; i < r.params.size(); i += 2)
        SetServerSetting(m_db, tr, r.params[i].toInt(), textBytes(r.params[i + 1]));
}

void TRequestHandlers::tableVersions(const TServerRequest& r, TEntry& e)
{
    TFbTransaction& tr = transaction();
    for (const TJValue& name : r.params)
        e.results.push_back(TJValue(DataVersion(m_db, tr, name.toString())));
}

void TRequestHandlers::checkUpdate(TEntry& e)
{
    e.results.push_back(TJValue(QString()));
}

QSet<QString> TRequestHandlers::userTables(TFbTransaction& tr)
{
    QSet<QString> tables;
    for (const TFbRow& row : m_db.select(tr, "select trim(rdb$relation_name) from rdb$relations "
                                             "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"))
        tables.insert(row[0].toString());
    return tables;
}

void TRequestHandlers::selectByVersion(const TServerRequest& r, TEntry& e)
{
    const QString sentVersion = param(r, 0).toString();
    const QByteArray clientSql = sqlParam(r, 1);
    const std::vector<TJValue> params = typedParams(r, 2);

    // Version and rows from one snapshot, so that they always agree.
    TFbTransaction tr = m_db.startTransaction({TFbIsolation::Snapshot, true});
    const QStringList tables = tablesOfSql(clientSql, userTables(tr));
    // Without a table of ours there is nothing to follow: no version, so the
    // client asks for the rows every time.
    QString version;
    if (!tables.isEmpty()) {
        qint64 sum = 0;
        for (const QString& t : tables)
            sum += DataVersion(m_db, tr, t);
        // Versions only grow, so the sum changes whenever one of them does.
        version = QString::number(sum);
    }
    e.results.push_back(TJValue(version));
    if (version.isEmpty() || sentVersion.trimmed() != version)
        writeQuery(tr, clientSql, params, e);
    tr.commit();
}

} // namespace zx
