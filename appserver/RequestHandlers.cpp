#include "appserver/RequestHandlers.h"

#include "appserver/PostArray.h"
#include "appserver/Schema.h"
#include "appserver/ServerConnection.h"
#include "appserver/ServerJobs.h"
#include "appserver/SqlText.h"
#include "core/text/CodePage.h"
#include "core/wire/Wire.h"

#include <firebird/Interface.h>

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <climits>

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
    kStartStep = 5,
    kFileList = 6,
    kRecordOperation = 7,
    kPostArray = 8,
    kChangePassword = 10,
    kDeleteRecord = 13,
    kStopStep = 16,
    kUploadFile = 30,
    kLogRefresh = 37,
    kLogOlder = 38,
    kLogNewer = 39,
    kLogOldest = 40,
    kStepParamValues = 41,
    kEvaluate = 42,
    kDeletedMark = 44,
    kMoveToFolder = 45,
    kDownloadFile = 46,
    kServerThreads = 47,
    kGetExchangePlan = 48,
    kSetExchangePlan = 49,
    kSendSms = 55,
    kDownloadUpdate = 57,
    kStartReposting = 59,
    kCancelReposting = 60,
    kRepostingInfo = 61,
    kSendUssd = 62,
    kRestoreDatabase = 63,
    kStartMerge = 65,
    kMergeInfo = 66,
    kCancelMerge = 67,
    kDocSubordination = 70,
    kInterruptThread = 71,
    kDeleteServerFile = 72,
    kApkInfo = 73,
    kRepostingBadDate = 74,
    kSendTestEmail = 75,
    kDbStatistics = 76,
    kDbQueries = 77,
    kGetUrl = 79,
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

QString callerText(const QString& login)
{
    return login.trimmed().toLower();
}

// A table or field name that goes into a statement's text: plain
// identifiers only, so a name can never carry SQL of its own.
QString identifier(const TServerRequest& r, int index)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    const TJValue& v = param(r, index);
    const QString name = v.isNull() ? QString() : v.toString().trimmed();
    if (!pattern.match(name).hasMatch())
        badParameters(r, QStringLiteral("недопустимое имя \"%1\"").arg(name));
    return name;
}

QByteArray sqlOf(const QString& text)
{
    return text.toLatin1();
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

[[noreturn]] void refuseStatement(const QString& message)
{
    throw TRequestFailure(kResponseStatementFailed, message);
}

QString quotedRelation(const QString& relation)
{
    return QStringLiteral("\"") + QString(relation).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\"");
}

// The user table whose tbTable id this is, as the engine names it; empty
// when there is none.
QString relationOfTable(TFbDatabase& db, TFbTransaction& tr, int tableId)
{
    const auto rows = db.select(tr,
                                "select first 1 trim(r.rdb$relation_name) from tbTable t "
                                "join rdb$relations r on r.rdb$relation_name = t.name "
                                " or r.rdb$relation_name = upper(t.name) "
                                "where t.id = ? and coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null",
                                {TJValue(tableId)});
    return rows.empty() ? QString() : rows[0][0].toString();
}

// The engine names of a table's columns.
QSet<QString> columnsOf(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    QSet<QString> columns;
    for (const TFbRow& row :
         db.select(tr, "select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = ?",
                   {TJValue(relation)}))
        columns.insert(row[0].toString());
    return columns;
}

bool hasRelation(TFbDatabase& db, TFbTransaction& tr, const char* relation)
{
    return !db.selectValue(tr, "select 1 from rdb$relations where rdb$relation_name = ?",
                           {TJValue(QString::fromLatin1(relation))})
                .isNull();
}

// A column of another table that refers to a table's key by a foreign key
// of one field.
struct TReference {
    QString table;
    QString column;
};

std::vector<TReference> referencesTo(TFbDatabase& db, TFbTransaction& tr, const QString& relation)
{
    std::vector<TReference> refs;
    const auto rows = db.select(tr,
                                "select trim(fk.rdb$relation_name), trim(s.rdb$field_name) "
                                "from rdb$relation_constraints fk "
                                "join rdb$ref_constraints rc on rc.rdb$constraint_name = fk.rdb$constraint_name "
                                "join rdb$relation_constraints pk on pk.rdb$constraint_name = rc.rdb$const_name_uq "
                                "join rdb$index_segments s on s.rdb$index_name = fk.rdb$index_name "
                                "where fk.rdb$constraint_type = 'FOREIGN KEY' and pk.rdb$relation_name = ? "
                                "and (select count(*) from rdb$index_segments s2 "
                                "     where s2.rdb$index_name = fk.rdb$index_name) = 1 "
                                "order by 1, 2",
                                {TJValue(relation)});
    for (const TFbRow& row : rows)
        refs.push_back({row[0].toString(), row[1].toString()});
    return refs;
}

using TDocKey = QPair<int, qint64>; // table id, record id

QString docKeyText(const TDocKey& key)
{
    return QStringLiteral("%1-%2").arg(key.first).arg(key.second);
}

} // namespace

TRequestHandlers::TRequestHandlers(TFbDatabase& db, TServerIdentity identity)
    : m_db(db), m_identity(std::move(identity)), m_files(m_identity.dataFolder)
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

void TRequestHandlers::checkStatement(const QByteArray& sql, const TStatementLimits& limits)
{
    if (sql.size() > limits.maxLength)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Текст запроса слишком длинный: %1 байт, допустимо не более %2.")
                                  .arg(sql.size())
                                  .arg(limits.maxLength));
    // What the engine gets, long IN lists split among others.
    const int depth = SqlNestingDepth(ClientSqlToFirebird(sql));
    if (depth > limits.maxDepth)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Запрос слишком сложный: вложенность выражений %1, допустимо не более %2.")
                                  .arg(depth)
                                  .arg(limits.maxDepth));
}

QByteArray TRequestHandlers::sqlParam(const TServerRequest& r, int index) const
{
    const TJValue& v = param(r, index);
    if (!v.isText() || v.bytes().trimmed().isEmpty())
        badParameters(r, QStringLiteral("параметр %1 должен быть текстом запроса").arg(index + 1));
    checkStatement(v.bytes(), m_limits);
    return v.bytes();
}

TFbTransaction& TRequestHandlers::transaction()
{
    if (!m_tr)
        m_tr.emplace(m_db.startTransaction());
    return *m_tr;
}

void TRequestHandlers::answer(const std::vector<TServerRequest>& batch, TAnswerStream& out, TRawStream* raw)
{
    m_raw = raw;
    m_out = &out;
    m_setOpen = false;
    struct TUnlock {
        std::unique_lock<std::mutex>& lock;
        ~TUnlock()
        {
            if (lock.owns_lock())
                lock.unlock();
        }
    } unlock{m_ddlLock};
    const bool queriesOnly = !batch.empty() && std::all_of(batch.begin(), batch.end(), [](const TServerRequest& r) {
        return r.kind == kSelect || r.kind == kSelectByVersion;
    });
    out.setStreamable(queriesOnly);
    // The batch transaction serves the plain queries only; queries by version
    // read in snapshots of their own.
    qsizetype lastPlainQuery = -1;
    for (qsizetype i = 0; queriesOnly && i < qsizetype(batch.size()); ++i)
        if (batch[size_t(i)].kind == kSelect)
            lastPlainQuery = i;

    auto fail = [&](uint16_t code, const QString& message) {
        m_tr.reset(); // rolls back
        m_createdTables.clear();
        m_createdSql.clear();
        QString text = message.isEmpty() ? QStringLiteral("Ошибка сервера") : message;
        if (const QString why = m_interruption ? m_interruption() : QString(); !why.isEmpty()) {
            code = kResponseStatementFailed;
            text = why;
        }
        if (out.streaming())
            writeLateError(text);
        else
            out.fail(code, text);
        m_setOpen = false;
        out.finish();
    };
    try {
        for (size_t i = 0; i < batch.size(); ++i) {
            TEntry e;
            m_headWritten = false;
            run(batch[i], e);
            if (!m_headWritten)
                writeEntryHead(e, 0);
            if (qsizetype(i) == lastPlainQuery && m_tr) {
                m_tr->commit();
                m_tr.reset();
            }
            closeSet();
        }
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
    } catch (...) {
        // The client left, or worse: nothing more is written.
        m_tr.reset();
        m_createdTables.clear();
        m_createdSql.clear();
        m_setOpen = false;
        throw;
    }
    out.finish();
}

void TRequestHandlers::writeEntryHead(const TEntry& e, int sets)
{
    if (e.results.size() > size_t(kMaxCount))
        throw TRequestFailure(kResponseBadParameters, QStringLiteral("Слишком много результатов запроса"));
    TWireWriter w(m_out->bytes());
    w.u16(uint16_t(e.results.size()));
    for (const TJValue& v : e.results)
        w.value(v);
    w.u16(uint16_t(sets));
    m_headWritten = true;
}

void TRequestHandlers::closeSet()
{
    if (!m_setOpen)
        return;
    TWireWriter(m_out->bytes()).value(TJValue(1));
    m_setOpen = false;
}

void TRequestHandlers::writeLateError(const QString& message)
{
    TWireWriter w(m_out->bytes());
    if (m_setOpen) {
        w.value(TJValue(2));
    } else {
        // Between sets: the entry being run gets the one set that carries
        // the error.
        if (!m_headWritten) {
            w.u16(0);
            w.u16(1);
        }
        w.value(TJValue(-1));
    }
    w.value(TJValue(message));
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
    case kStartStep:
        startStep(r, e);
        break;
    case kFileList:
        fileList(r, e);
        break;
    case kRecordOperation:
        recordOperation(r, e);
        break;
    case kPostArray:
        postArray(r, e);
        break;
    case kChangePassword:
        changePassword(r);
        break;
    case kDeleteRecord:
        deleteRecord(r, e);
        break;
    case kUploadFile:
        uploadFile(r, e);
        break;
    case kEvaluate:
        evaluate(r, e);
        break;
    case kDeletedMark:
        deletedMark(r);
        break;
    case kMoveToFolder:
        moveToFolder(r);
        break;
    case kDownloadFile:
        downloadFile(r);
        break;
    case kServerThreads:
        serverThreads(e);
        break;
    case kInterruptThread:
        interruptThread(r);
        break;
    case kDownloadUpdate:
        downloadUpdate(r);
        break;
    case kApkInfo:
        apkInfo(r, e);
        break;
    case kDbStatistics:
        dbStatistics(e);
        break;
    case kDbQueries:
        dbQueries(e);
        break;
    case kDeleteServerFile:
        m_files.remove(param(r, 0).toString());
        break;
    case kStartMerge:
        startMerge(r, e);
        break;
    case kMergeInfo:
    case kCancelMerge:
        mergeProgress(r, e);
        break;
    case kDocSubordination:
        docSubordination(r, e);
        break;
    case kLogRefresh:
        logRefresh(r, e);
        break;
    case kLogOlder:
        logOlder(r, e);
        break;
    case kLogNewer:
        logNewer(r, e);
        break;
    case kLogOldest:
        logOldest(r, e);
        break;
    case kStopStep:
    case kStepParamValues:
    case kGetExchangePlan:
    case kSetExchangePlan:
    case kSendSms:
    case kStartReposting:
    case kCancelReposting:
    case kRepostingInfo:
    case kSendUssd:
    case kRestoreDatabase:
    case kRepostingBadDate:
    case kSendTestEmail:
    case kGetUrl:
        simulated(r, e);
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

    writeEntryHead(e, 1);
    TAnswerStream& out = *m_out;
    TWireWriter w(out.bytes());
    w.value(TJValue(int(columns.size())));
    writeColumns(w, columns);
    // From here on a failure is told inside this set.
    m_setOpen = true;
    // A streaming answer shows the client the columns before the engine
    // starts on the rows, which may take it a while.
    out.flush();
    if (st->isSelect()) {
        auto cursor = st->open(tr, params);
        while (cursor->next()) {
            w.value(TJValue(0));
            cursor->writeRow(w);
            out.rowDone();
            // A held answer lives whole in memory until it is sent.
            if (!out.streaming() && out.bytes().size() > m_limits.maxAnswerBytes)
                throw TRequestFailure(kResponseStatementFailed,
                                      QStringLiteral("Ответ на запрос больше %1 МБ: уточните условия отбора.")
                                          .arg(m_limits.maxAnswerBytes >> 20));
        }
    } else {
        // EXECUTE PROCEDURE and RETURNING give one row; other statements none.
        TFbRow output;
        st->execute(tr, params, columns.empty() ? nullptr : &output);
        if (!columns.empty() && output.size() == columns.size()) {
            w.value(TJValue(0));
            for (const TJValue& v : output)
                w.value(v);
        }
    }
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
                 TJValue(m_identity.version.endsWith(QLatin1Char('+')) || m_identity.sharedServer
                         || (m_sharedSwitch && m_sharedSwitch())),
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
    const QFileInfo update(m_identity.updateFile);
    e.results.push_back(TJValue(m_identity.updateFile.isEmpty() || !update.isFile()
                                    ? QString()
                                    : QStringLiteral("%1, %2 байт").arg(update.fileName()).arg(update.size())));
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

// ---- Records -------------------------------------------------------------------

void TRequestHandlers::recordOperation(const TServerRequest& r, TEntry& e)
{
    const QString table = identifier(r, 0);
    const QString keyColumn = identifier(r, 1);
    const TJValue key = param(r, 3);
    if ((r.params.size() - 4) % 3 != 0)
        badParameters(r, QStringLiteral("поля должны идти тройками: имя, тип, значение"));
    QStringList names;
    std::vector<TJValue> values;
    for (int i = 4; i + 2 < int(r.params.size()); i += 3) {
        names << identifier(r, i);
        values.push_back(r.params[size_t(i + 2)]);
    }
    TFbTransaction& tr = transaction();
    if (key.isNull()) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql = names.isEmpty()
                                ? QStringLiteral("insert into %1 default values returning %2").arg(table, keyColumn)
                                : QStringLiteral("insert into %1 (%2) values (%3) returning %4")
                                      .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                           keyColumn);
        TFbRow output;
        m_db.prepare(tr, sqlOf(sql))->execute(tr, values, &output);
        const bool inserted = !output.empty() && !output[0].isNull();
        e.results = {TJValue(inserted ? 1 : 0), inserted ? output[0] : TJValue()};
        return;
    }
    if (names.isEmpty()) {
        e.results = {TJValue(0)};
        return;
    }
    QStringList sets;
    for (const QString& n : names)
        sets << n + QStringLiteral(" = ?");
    values.push_back(key);
    const qint64 changed = m_db.execute(
        tr,
        sqlOf(QStringLiteral("update %1 set %2 where %3 = ?").arg(table, sets.join(QStringLiteral(", ")), keyColumn)),
        values);
    e.results = {TJValue(int(changed))};
}

void TRequestHandlers::postArray(const TServerRequest& r, TEntry& e)
{
    e.results = TPostArray(m_db, transaction()).post(r.params);
}

void TRequestHandlers::deleteRecord(const TServerRequest& r, TEntry& e)
{
    const QString table = identifier(r, 0);
    const QString keyColumn = identifier(r, 1);
    const qint64 count = m_db.execute(transaction(),
                                      sqlOf(QStringLiteral("delete from %1 where %2 = ?").arg(table, keyColumn)),
                                      {param(r, 3)});
    e.results = {TJValue(int(count))};
}

void TRequestHandlers::deletedMark(const TServerRequest& r)
{
    const int mark = param(r, 0).toInt() != 0 ? 1 : 0;
    const TJValue key = param(r, 1);
    const QString table = identifier(r, 2);
    if (m_db.execute(transaction(), sqlOf(QStringLiteral("update %1 set isDeleted = ? where id = ?").arg(table)),
                     {TJValue(mark), key})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Запись %1 не найдена в таблице %2.").arg(key.toString(), table));
    // A folder's mark covers everything inside it, in the same transaction.
    const auto hasParent =
        m_db.select(transaction(),
                    "select 1 from rdb$relation_fields where rdb$relation_name = upper(?) "
                    "and rdb$field_name = 'PARENT_ID'",
                    {TJValue(table)});
    if (hasParent.empty())
        return;
    const QByteArray children = sqlOf(QStringLiteral("select id from %1 where parent_id = ?").arg(table));
    const QByteArray markChildren =
        sqlOf(QStringLiteral("update %1 set isDeleted = ? where parent_id = ?").arg(table));
    // A table that holds a loop ends the walk where it comes round; the
    // rows walked are bounded.
    constexpr qsizetype kMaxRows = 1000000;
    QSet<qint64> seen{key.toInt64()};
    QList<qint64> pending{key.toInt64()};
    while (!pending.isEmpty() && seen.size() < kMaxRows) {
        const qint64 folder = pending.takeLast();
        const auto rows = m_db.select(transaction(), children, {TJValue(folder)});
        if (rows.empty())
            continue;
        m_db.execute(transaction(), markChildren, {TJValue(mark), TJValue(folder)});
        for (const auto& row : rows) {
            if (row.empty() || row[0].isNull())
                continue;
            const qint64 child = row[0].toInt64();
            if (!seen.contains(child)) {
                seen.insert(child);
                pending.push_back(child);
            }
        }
    }
}

// The target must be a folder of the table, and not one that lies below the
// moved row: a folder put under its own descendant would leave the whole
// branch hanging in a loop that no tree can show.
void TRequestHandlers::checkMoveTarget(const QString& table, qint64 key, qint64 folder)
{
    const QByteArray sql = sqlOf(QStringLiteral("select parent_id, isFolder from %1 where id = ?").arg(table));
    const auto target = m_db.select(transaction(), sql, {TJValue(folder)});
    if (target.empty() || target.front().size() < 2 || target.front()[1].toInt() == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Папка %1 не найдена в таблице %2.").arg(folder).arg(table));
    // A table that already holds a loop ends the walk when it comes round.
    constexpr int kMaxDepth = 10000;
    QSet<qint64> seen{folder};
    TJValue up = target.front()[0];
    for (int depth = 0; !up.isNull() && depth < kMaxDepth; ++depth) {
        if (seen.contains(up.toInt64()))
            break;
        seen.insert(up.toInt64());
        if (up.toInt64() == key)
            throw TRequestFailure(kResponseStatementFailed,
                                  QStringLiteral("Папку нельзя переместить во вложенную в неё папку."));
        const auto rows = m_db.select(transaction(), sql, {up});
        up = rows.empty() || rows.front().empty() ? TJValue() : rows.front()[0];
    }
}

void TRequestHandlers::moveToFolder(const TServerRequest& r)
{
    const QString table = identifier(r, 0);
    const TJValue key = param(r, 1);
    const qint64 folder = param(r, 2).toInt64();
    if (folder != 0 && folder == key.toInt64())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Папку нельзя переместить в саму себя."));
    if (folder != 0)
        checkMoveTarget(table, key.toInt64(), folder);
    if (m_db.execute(transaction(), sqlOf(QStringLiteral("update %1 set parent_id = ? where id = ?").arg(table)),
                     {folder == 0 ? TJValue() : TJValue(folder), key})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Запись %1 не найдена в таблице %2.").arg(key.toString(), table));
}

void TRequestHandlers::changePassword(const TServerRequest& r)
{
    const QByteArray login = textBytes(param(r, 0));
    const QByteArray password = textBytes(param(r, 1));
    // Administrators set other users' passwords through the user card; the
    // request itself is for the caller's own.
    const QString caller = callerText(m_caller);
    if (caller != QLatin1String("admin") && callerText(fromCp1251(login)) != caller)
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Можно сменить только свой пароль."));
    const QString hash = TServerConnection::passwordHash(login, password);
    if (m_db.execute(transaction(), "update tbUser set password = ? where lower(login) = lower(?)",
                     {TJValue(hash), TJValue::fromBytes(login)})
        == 0)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Пользователь \"%1\" не найден.").arg(fromCp1251(login)));
}

void TRequestHandlers::evaluate(const TServerRequest& r, TEntry& e)
{
    const QByteArray expression = sqlParam(r, 0);
    e.results = {m_db.selectValue(transaction(), "select " + ClientSqlToFirebird(expression) + " from rdb$database")};
}

// ---- Files ---------------------------------------------------------------------

TRawStream& TRequestHandlers::rawStream(const TServerRequest& r)
{
    if (!m_raw)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Запрос %1 передаёт файл и не может идти без соединения.").arg(r.kind));
    return *m_raw;
}

void TRequestHandlers::fileList(const TServerRequest& r, TEntry& e)
{
    const QString mask = r.params.size() > 1 ? r.params[1].toString() : QString();
    e.results = {TJValue(m_files.list(param(r, 0).toString(), mask))};
}

void TRequestHandlers::uploadFile(const TServerRequest& r, TEntry& e)
{
    TRawStream& raw = rawStream(r);
    const QString name = param(r, 0).toString();
    const qint64 size = param(r, 1).toInt64();
    const bool keepExisting = r.params.size() > 2 && r.params[2].toBool();
    e.results = {TJValue(m_files.upload(name, size, keepExisting, raw))};
}

void TRequestHandlers::downloadFile(const TServerRequest& r)
{
    TRawStream& raw = rawStream(r);
    m_files.download(param(r, 0).toString(), r.params.size() > 1 ? r.params[1].toInt64() : 0, raw);
}

void TRequestHandlers::downloadUpdate(const TServerRequest& r)
{
    TServerFiles::sendUpdate(m_identity.updateFile, r.params.empty() ? 0 : r.params[0].toInt64(), rawStream(r));
}

void TRequestHandlers::apkInfo(const TServerRequest& r, TEntry& e)
{
    const QString package = identifier(r, 0);
    const QFileInfo apk(m_files.root() + QLatin1Char('/') + package + QStringLiteral(".apk"));
    if (!apk.isFile()) {
        e.results = {TJValue(QString()), TJValue(QString()), TJValue(0)};
        return;
    }
    e.results = {TJValue(apk.lastModified().toString(QStringLiteral("yyyy.MM.dd.hhmm"))),
                 TJValue(apk.absoluteFilePath()), TJValue(int(std::min<qint64>(apk.size(), kMaxCount * 1024LL)))};
}

// ---- Monitoring ----------------------------------------------------------------

void TRequestHandlers::serverThreads(TEntry& e)
{
    const auto rows = m_db.select(transaction(),
                                  "select mon$attachment_id, trim(coalesce(mon$remote_process, '')), "
                                  "trim(coalesce(mon$user, '')) || ' ' || trim(coalesce(mon$remote_address, '')), "
                                  "iif(mon$attachment_id = current_connection, 1, 0), "
                                  "(select count(*) from mon$statements s where s.mon$attachment_id = "
                                  "a.mon$attachment_id and s.mon$state = 1) "
                                  "from mon$attachments a where coalesce(mon$system_flag, 0) = 0 "
                                  "order by mon$attachment_id");
    e.results.push_back(TJValue(int(rows.size())));
    for (const TFbRow& row : rows) {
        e.results.push_back(TJValue(int(row[0].toInt64())));
        e.results.push_back(TJValue(row[1].toString().isEmpty() ? QStringLiteral("Соединение") : row[1].toString()));
        e.results.push_back(TJValue(row[2].toString().trimmed()));
        e.results.push_back(TJValue(0));
        e.results.push_back(TJValue(row[3].toInt() != 0));
        e.results.push_back(TJValue(row[4].toInt() > 1 ? 100 : 0));
    }
}

void TRequestHandlers::interruptThread(const TServerRequest& r)
{
    // Deleting a monitoring row cancels the statement it shows; our own
    // connection is never the one to stop.
    m_db.execute(transaction(),
                 "delete from mon$statements where mon$attachment_id = ? and mon$attachment_id <> current_connection "
                 "and mon$state = 1",
                 {TJValue(param(r, 0).toInt64())});
}

void TRequestHandlers::dbStatistics(TEntry& e)
{
    const auto rows = m_db.select(transaction(),
                                  "select d.mon$sweep_interval, d.mon$oldest_transaction, d.mon$next_transaction, "
                                  "d.mon$sql_dialect, d.mon$forced_writes, d.mon$read_only, d.mon$page_size, "
                                  "cast(d.mon$pages as bigint) * d.mon$page_size, "
                                  "coalesce(io.mon$page_fetches, 0) "
                                  "from mon$database d left join mon$io_stats io on io.mon$stat_id = d.mon$stat_id");
    if (rows.empty())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Статистика базы данных недоступна."));
    const TFbRow& d = rows[0];
    QStringList attributes{QStringLiteral("dialect %1").arg(d[3].toInt()),
                           QStringLiteral("page size %1").arg(d[6].toInt())};
    if (d[4].toInt() != 0)
        attributes << QStringLiteral("forced writes");
    if (d[5].toInt() != 0)
        attributes << QStringLiteral("read only");
    e.results = {TJValue(d[0].toInt()),
                 TJValue(d[1].toInt64()),
                 TJValue(d[2].toInt64()),
                 TJValue(attributes.join(QStringLiteral(", "))),
                 TJValue(d[7].toInt64()),
                 TJValue(d[8].toInt64())};
}

void TRequestHandlers::dbQueries(TEntry& e)
{
    const auto rows = m_db.select(transaction(),
                                  "select s.mon$attachment_id, s.mon$sql_text from mon$statements s "
                                  "where s.mon$state = 1 and s.mon$attachment_id <> current_connection "
                                  "order by s.mon$attachment_id");
    QStringList texts;
    for (const TFbRow& row : rows)
        texts << QStringLiteral("-- %1\n%2").arg(row[0].toInt64()).arg(row[1].toString().trimmed());
    e.results = {TJValue(texts.join(QStringLiteral("\n\n")))};
}

// ---- Long jobs -----------------------------------------------------------------

void TRequestHandlers::startStep(const TServerRequest& r, TEntry& e)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int taskId = param(r, 0).toInt();
    if (taskId != 0) {
        jobs.startTask(taskId, param(r, 4).toString());
        return;
    }
    e.results = {TJValue(jobs.startTaskByType(param(r, 1).toInt(), param(r, 2).toString(), param(r, 4).toString()))};
}

void TRequestHandlers::logRefresh(const TServerRequest& r, TEntry& e)
{
    e.results = {TJValue(TServerJobs::instance().refreshLog(param(r, 0).toInt(), param(r, 1).toString(),
                                                            param(r, 2).toInt64()))};
}

void TRequestHandlers::logOlder(const TServerRequest& r, TEntry& e)
{
    e.results = {TJValue(TServerJobs::instance().olderLog(param(r, 0).toInt(), param(r, 1).toString(),
                                                          param(r, 2).toInt64()))};
}

void TRequestHandlers::logNewer(const TServerRequest& r, TEntry& e)
{
    e.results = {TJValue(TServerJobs::instance().newerLog(param(r, 0).toInt(), param(r, 1).toString(),
                                                          param(r, 2).toInt64()))};
}

void TRequestHandlers::logOldest(const TServerRequest& r, TEntry& e)
{
    e.results = {TJValue(TServerJobs::instance().oldestLog(param(r, 0).toInt()))};
}

void TRequestHandlers::simulated(const TServerRequest& r, TEntry& e)
{
    TServerJobs& jobs = TServerJobs::instance();
    switch (r.kind) {
    case kStopStep:
        jobs.stopTask(param(r, 0).toInt());
        break;
    case kStepParamValues:
        e.results = {TJValue(jobs.paramValues(param(r, 0).toInt()))};
        break;
    case kGetExchangePlan:
        e.results = {TJValue(jobs.exchangePlan(param(r, 0).toInt()))};
        break;
    case kSetExchangePlan:
        jobs.setExchangePlan(param(r, 0).toInt(), param(r, 1).toString());
        break;
    case kSendSms:
        param(r, 0);
        e.results = {TJValue(jobs.queueMessage())};
        break;
    case kStartReposting:
        e.results = {TJValue(jobs.startReposting(param(r, 5).toString()))};
        break;
    case kCancelReposting:
    case kRepostingInfo:
        e.results = jobs.repostingInfo(param(r, 0).toInt(), r.kind == kCancelReposting);
        break;
    case kSendUssd:
        e.results = {TJValue(QStringLiteral("Запрос %1 принят.").arg(param(r, 0).toString()))};
        break;
    case kRepostingBadDate:
        e.results = {TJValue::fromDays(0)};
        break;
    case kGetUrl:
        // The development server reaches nothing outside: the call is recorded
        // and answered empty.
        param(r, 0);
        e.results = {TJValue(QString())};
        break;
    default:
        // Restoring a backup, test mail: recorded, nothing to carry out here.
        break;
    }
}

// ---- Merging records -----------------------------------------------------------

void TRequestHandlers::startMerge(const TServerRequest& r, TEntry& e)
{
    const int tableId = param(r, 0).toInt();
    const qint64 firstId = param(r, 1).toInt64();
    const qint64 secondId = param(r, 2).toInt64();
    if (firstId <= 0)
        refuseStatement(QStringLiteral("Выберите первый элемент."));
    if (secondId <= 0)
        refuseStatement(QStringLiteral("Выберите второй элемент."));
    if (firstId == secondId)
        refuseStatement(QStringLiteral("Второй элемент совпадает с первым элементом."));
    TFbTransaction& tr = transaction();
    const QString table = relationOfTable(m_db, tr, tableId);
    if (table.isEmpty())
        refuseStatement(QStringLiteral("Таблица с кодом %1 не найдена.").arg(tableId));
    const QSet<QString> columns = columnsOf(m_db, tr, table);
    if (!columns.contains(QStringLiteral("ID")))
        refuseStatement(QStringLiteral("Записи таблицы %1 нельзя объединять: у неё нет поля id.").arg(table));
    const QString nameExpr = columns.contains(QStringLiteral("NAME")) ? QStringLiteral("cast(name as varchar(250))")
                                                                      : QStringLiteral("cast(id as varchar(20))");
    const QString folderExpr = columns.contains(QStringLiteral("ISFOLDER")) ? QStringLiteral("isFolder")
                                                                            : QStringLiteral("0");
    QString subject;
    for (const qint64 id : {firstId, secondId}) {
        const auto rows = m_db.select(tr,
                                      toCp1251(QStringLiteral("select %1, %2 from %3 where id = ?")
                                                   .arg(nameExpr, folderExpr, quotedRelation(table))),
                                      {TJValue(id)});
        if (rows.empty())
            refuseStatement(QStringLiteral("Элемент %1 не найден в таблице %2.").arg(id).arg(table));
        if (rows[0][1].toInt() != 0)
            refuseStatement(QStringLiteral("Папки нельзя объединять."));
        subject = rows[0][0].toString();
    }
    qint64 refCount = 0;
    for (const TReference& ref : referencesTo(m_db, tr, table))
        refCount += m_db.selectValue(tr,
                                     toCp1251(QStringLiteral("select count(*) from %1 where %2 = ?")
                                                  .arg(quotedRelation(ref.table), quotedRelation(ref.column))),
                                     {TJValue(secondId)})
                        .toInt64();
    if (hasRelation(m_db, tr, "TBATTACHMENT"))
        refCount += m_db.selectValue(tr, "select count(*) from tbAttachment where table_id = ? and parent_id = ?",
                                     {TJValue(tableId), TJValue(secondId)})
                        .toInt64();
    const int processId = TServerJobs::instance().startMerge({tableId, table, firstId, secondId},
                                                             int(std::min<qint64>(refCount, INT_MAX)), subject);
    e.results = {TJValue(processId)};
}

void TRequestHandlers::mergeProgress(const TServerRequest& r, TEntry& e)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int processId = param(r, 0).toInt();
    if (const auto job = jobs.advanceMerge(processId, r.kind == kCancelMerge)) {
        // Whatever happens the run must not stay half done.
        QString error = QStringLiteral("Объединение прервано: соединение с клиентом закрыто.");
        struct TFinish {
            TServerJobs& jobs;
            int id;
            QString& error;
            ~TFinish() { jobs.finishMerge(id, error); }
        } finish{jobs, processId, error};
        error = carryOutMerge(job->tableId, job->table, job->firstId, job->secondId);
    }
    e.results = jobs.mergeInfo(processId);
}

QString TRequestHandlers::carryOutMerge(int tableId, const QString& table, qint64 firstId, qint64 secondId)
{
    try {
        TFbTransaction tr = m_db.startTransaction();
        const QString relation = quotedRelation(table);
        for (const qint64 id : {firstId, secondId}) {
            if (m_db.selectValue(tr, toCp1251(QStringLiteral("select 1 from %1 where id = ?").arg(relation)),
                                 {TJValue(id)})
                    .isNull())
                return QStringLiteral("Элемент %1 не найден в таблице %2: он удалён другим пользователем.")
                    .arg(id)
                    .arg(table);
        }
        for (const TReference& ref : referencesTo(m_db, tr, table))
            m_db.execute(tr,
                         toCp1251(QStringLiteral("update %1 set %2 = ? where %2 = ?")
                                      .arg(quotedRelation(ref.table), quotedRelation(ref.column))),
                         {TJValue(firstId), TJValue(secondId)});
        if (hasRelation(m_db, tr, "TBATTACHMENT"))
            m_db.execute(tr, "update tbAttachment set parent_id = ? where table_id = ? and parent_id = ?",
                         {TJValue(firstId), TJValue(tableId), TJValue(secondId)});
        m_db.execute(tr, toCp1251(QStringLiteral("delete from %1 where id = ?").arg(relation)), {TJValue(secondId)});
        tr.commit();
        return QString();
    } catch (const Error& e) {
        return QStringLiteral("Не удалось объединить элементы: %1").arg(e.message());
    }
}

// ---- Document subordination ------------------------------------------------------

void TRequestHandlers::docSubordination(const TServerRequest& r, TEntry& e)
{
    static const QRegularExpression keyPattern(QStringLiteral("^\\s*(\\d{1,9})-(\\d{1,18})\\s*$"));
    const TJValue& keyValue = param(r, 0);
    const QString key = keyValue.isNull() ? QString() : keyValue.toString();
    const auto m = key.size() <= 64 ? keyPattern.match(key) : QRegularExpressionMatch();
    if (!m.hasMatch())
        badParameters(r, QStringLiteral("неверный ключ документа \"%1\"").arg(key.left(64)));
    const TDocKey start{m.captured(1).toInt(), m.captured(2).toLongLong()};
    const int depth = std::clamp(r.params.size() > 1 ? param(r, 1).toInt() : 5, 1, kMaxLinkDepth);

    TFbTransaction& tr = transaction();
    if (relationOfTable(m_db, tr, start.first).isEmpty())
        refuseStatement(QStringLiteral("Таблица с кодом %1 не найдена.").arg(start.first));
    auto linked = [&](const char* sql, const TDocKey& doc) {
        std::vector<TDocKey> keys;
        for (const TFbRow& row : m_db.select(tr, sql, {TJValue(doc.first), TJValue(doc.second)}))
            keys.emplace_back(row[0].toInt(), row[1].toInt64());
        return keys;
    };
    // No document shows more than the whole tree may hold.
    const char* parentsSql = "select first 1000 parent_table_id, parent_doc_id from tbDocLink "
                             "where table_id = ? and doc_id = ? order by 1, 2";
    const char* childrenSql = "select first 1000 table_id, doc_id from tbDocLink "
                              "where parent_table_id = ? and parent_doc_id = ? order by 1, 2";
    static_assert(kMaxLinkedDocuments <= 1000);

    // Up to the documents the start was made from, directly or not: those
    // made from nothing, or as far as the depth goes, are the roots.
    std::vector<TDocKey> roots;
    QSet<TDocKey> seen{start};
    std::vector<TDocKey> level{start};
    int upLevels = 0;
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<TDocKey> next;
        for (const TDocKey& doc : level) {
            const std::vector<TDocKey> parents = linked(parentsSql, doc);
            if (parents.empty())
                roots.push_back(doc);
            for (const TDocKey& p : parents) {
                if (!seen.contains(p) && seen.size() < kMaxLinkedDocuments) {
                    seen.insert(p);
                    next.push_back(p);
                }
            }
        }
        if (!next.empty())
            upLevels = d + 1;
        level = std::move(next);
    }
    roots.insert(roots.end(), level.begin(), level.end());
    if (roots.empty()) // the links go round in a circle
        roots.push_back(start);

    // Down from the roots; a document made from several is shown once.
    struct TRow {
        TDocKey doc;
        std::optional<TDocKey> parent;
    };
    std::vector<TRow> rows;
    QSet<TDocKey> listed;
    std::vector<TDocKey> frontier;
    for (const TDocKey& root : roots) {
        if (!listed.contains(root) && listed.size() < kMaxLinkedDocuments) {
            listed.insert(root);
            rows.push_back({root, std::nullopt});
            frontier.push_back(root);
        }
    }
    for (int d = 0; d < upLevels + depth && !frontier.empty(); ++d) {
        std::vector<TDocKey> next;
        for (const TDocKey& doc : frontier) {
            for (const TDocKey& child : linked(childrenSql, doc)) {
                if (!listed.contains(child) && listed.size() < kMaxLinkedDocuments) {
                    listed.insert(child);
                    rows.push_back({child, doc});
                    next.push_back(child);
                }
            }
        }
        frontier = std::move(next);
    }
    if (!listed.contains(start))
        rows.push_back({start, std::nullopt});

    // What each document shows, read from its own table as far as it has
    // the columns.
    struct TShown {
        TJValue docNo, docDt, isActual, amount, client;
    };
    QHash<TDocKey, TShown> shown;
    QHash<int, QString> captions;
    QHash<int, std::vector<qint64>> idsOfTable;
    for (const TRow& row : rows)
        idsOfTable[row.doc.first].push_back(row.doc.second);
    const bool haveClients = hasRelation(m_db, tr, "TBCLIENT");
    for (auto it = idsOfTable.cbegin(); it != idsOfTable.cend(); ++it) {
        const int tableId = it.key();
        const auto names = m_db.select(tr, "select caption, name from tbTable where id = ?", {TJValue(tableId)});
        if (!names.empty())
            captions[tableId] = names[0][0].toString().trimmed().isEmpty() ? names[0][1].toString()
                                                                           : names[0][0].toString();
        const QString table = relationOfTable(m_db, tr, tableId);
        if (table.isEmpty())
            continue;
        const QSet<QString> columns = columnsOf(m_db, tr, table);
        if (!columns.contains(QStringLiteral("ID")))
            continue;
        auto column = [&](const char* name, const QString& expr, const QString& none) {
            return columns.contains(QString::fromLatin1(name)) ? expr : none;
        };
        const QString dtColumn = columns.contains(QStringLiteral("DOCDT")) ? QStringLiteral("Main.docDt")
                                 : columns.contains(QStringLiteral("DOCDATE")) ? QStringLiteral("Main.docDate")
                                                                               : QString();
        const bool withClient = haveClients && columns.contains(QStringLiteral("CLIENT_ID"));
        const QString select =
            QStringLiteral("select Main.id, %1, %2, %3, %4, %5 from %6 Main%7 where Main.id in (")
                .arg(column("DOCNO", QStringLiteral("cast(Main.docNo as varchar(50))"),
                            QStringLiteral("cast(null as varchar(50))")),
                     dtColumn.isEmpty() ? QStringLiteral("cast(null as timestamp)")
                                        : QStringLiteral("cast(%1 as timestamp)").arg(dtColumn),
                     column("ISACTUAL", QStringLiteral("cast(Main.isActual as integer)"),
                            QStringLiteral("cast(null as integer)")),
                     column("AMOUNT", QStringLiteral("cast(Main.amount as double precision)"),
                            QStringLiteral("cast(null as double precision)")),
                     withClient ? QStringLiteral("cast(C.name as varchar(300))")
                                : QStringLiteral("cast(null as varchar(300))"),
                     quotedRelation(table),
                     withClient ? QStringLiteral(" left join tbClient C on C.id = Main.client_id") : QString());
        const std::vector<qint64>& ids = it.value();
        constexpr size_t kChunk = 500;
        for (size_t from = 0; from < ids.size(); from += kChunk) {
            QStringList list;
            for (size_t i = from; i < std::min(ids.size(), from + kChunk); ++i)
                list << QString::number(ids[i]);
            for (const TFbRow& row : m_db.select(tr, toCp1251(select + list.join(QLatin1Char(',')) + QLatin1Char(')'))))
                shown.insert({tableId, row[0].toInt64()}, {row[1], row[2], row[3], row[4], row[5]});
        }
    }

    for (const TRow& row : rows) {
        const TShown s = shown.value(row.doc);
        e.results.push_back(TJValue(docKeyText(row.doc)));
        e.results.push_back(row.parent ? TJValue(docKeyText(*row.parent)) : TJValue());
        e.results.push_back(TJValue(captions.value(row.doc.first)));
        e.results.push_back(s.docNo);
        e.results.push_back(s.docDt);
        e.results.push_back(s.isActual);
        e.results.push_back(s.amount);
        e.results.push_back(s.client);
    }
}

} // namespace zx
