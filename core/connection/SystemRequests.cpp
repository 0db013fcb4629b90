/*
 * Builds numbered requests, sends them over a shared connection and turns the answers into plain
 * values, records or table contents. A typical call clears the connection's pending batch, adds
 * one request, appends its parameters in a fixed order and executes; the answer is then read by
 * position from the returned batch, or lands in a result set sink attached to the request. The
 * pending batch is state shared by these calls, so a batch half built on the same connection is
 * lost when one of them starts. Dataset queries also carry change tracking and data versions
 * across the call, and restore the tracking even on failure. Tables filled from plain answer
 * values go through a rebuild that imitates a result set load.
 */
#include "core/connection/SystemRequests.h"
#include "core/text/SqlText.h"
#include "core/wire/TypeNumbers.h"

#include "core/text/TextHelpers.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/connection/JTransport.h"
#include "core/connection/QueryDataset.h"
#include "core/wire/Clock.h"
#include "core/wire/Request.h"

#include <limits>

namespace zx {

// ---- Progress records ----------------------------------------------------------

void TReactulizationInfo::read(TRequest& r)
{
    // The values carry no names, so the order of these statements is the format: each call takes
    // the next one, and swapping two lines shifts data between fields. processId is not in the
    // answer; the caller sets it.
    docsToPost = r.nextResultParam().toInt();
    docsPosted = r.nextResultParam().toInt();
    tableId = r.nextResultParam().toInt();
    value5 = r.nextResultParam().toInt();
    docNo = r.nextResultParam().toString();
    docDate = r.nextResultParam().toDays();
    date2 = r.nextResultParam().toDays();
    finishTime = r.nextResultParam().toDays();
    errorText = r.nextResultParam().toString();
}

// Reads nine values in wire order. As with the re-posting record, processId is left alone here and
// comes from the caller.
void TMergeInfo::read(TRequest& r)
{
    status = r.nextResultParam().toString();
    refsToReplace = r.nextResultParam().toInt();
    refsReplaced = r.nextResultParam().toInt();
    tableId = r.nextResultParam().toInt();
    objectName = r.nextResultParam().toString();
    objectDate = r.nextResultParam().toDays();
    date2 = r.nextResultParam().toDays();
    finishTime = r.nextResultParam().toDays();
    errorText = r.nextResultParam().toString();
}

// Reads six values in wire order; the transaction numbers, the size and the counter are taken as
// 64-bit, since they can outgrow an int.
void TDbStatistics::read(TRequest& r)
{
    sweepInterval = r.nextResultParam().toInt();
    oldestTransaction = r.nextResultParam().toInt64();
    nextTransaction = r.nextResultParam().toInt64();
    attributes = r.nextResultParam().toString();
    sizeBytes = r.nextResultParam().toInt64();
    counter = r.nextResultParam().toInt64();
}

// Reads three values in wire order.
void TAndroidApkInfo::read(TRequest& r)
{
    version = r.nextResultParam().toString();
    filePath = r.nextResultParam().toString();
    value3 = r.nextResultParam().toInt();
}

// Meant to be called repeatedly with the same position variable. For "a;bc" and position 1 it
// returns "a" and sets position to 3, then returns "bc" and sets position to 5, which is size + 1
// and marks the end.
QString TSystemRequests::NextToken(const QString& text, int& position, QChar separator)
{
    // Positions below 1 are treated as 1; the subtraction gives the 0-based index that QString
    // uses.
    const qsizetype from = qMax(position, 1) - 1;
    // Past the end the result is an empty string and position stays at size + 1, so further calls
    // are harmless. An empty token between two separators looks the same, so a loop has to test
    // position, not the text.
    if (from >= text.size()) {
        position = int(text.size()) + 1;
        return QString();
    }
    const qsizetype at = text.indexOf(separator, from);
    if (at < 0) {
        position = int(text.size()) + 1;
        return text.mid(from);
    }
    // One step skips the separator and one converts back to 1-based: a separator at index 1 makes
    // the next token start at position 3.
    position = int(at) + 2;
    return text.mid(from, at - from);
}

// ---- Datasets ------------------------------------------------------------------------

namespace {

// Seconds, for the requests whose methods take no timeout parameter.
constexpr int kFixedTimeoutSec = 30;

// Picks the narrower wire type when the number fits: 2147483647 goes as an int, 2147483648 as a
// 64-bit value.
TJValue intValue(qint64 v)
{
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return TJValue(int(v));
    return TJValue(v);
}

// Sends a batch of exactly one request with the parameters in list order. The returned batch owns
// the answer, so it has to stay alive while a request pointer taken from it is in use.
std::unique_ptr<TRequestBatch> run(TJTransport& t, uint16_t kind, std::initializer_list<TJValue> params,
                                   int timeoutSec, TCustomAccessValidator* validator = nullptr)
{
    // Drops requests left from earlier work, so that the answer to this one is at index 0.
    t.clearBatch();
    TRequest* r = t.addRequest(kind);
    for (const TJValue& p : params)
        r->addParam(p);
    return t.execute(timeoutSec, validator);
}

// The current record's value of a field the table may not have.
TJValue currentValueOrNull(const TMemoryTable& table, const QString& fieldName)
{
    // The open check comes first, so a closed table is not asked about its fields. Callers use
    // this before a rebuild, while the old current record still exists.
    if (!table.isOpen() || table.fieldKind(fieldName) == TFieldType::Unknown)
        return TJValue();
    return table.fieldValue(fieldName);
}

// For requests whose answer is a single value. The TJValue is returned by value, made before the
// temporary batch is destroyed at the end of the statement.
TJValue result0(TJTransport& t, uint16_t kind, std::initializer_list<TJValue> params, int timeoutSec)
{
    return run(t, kind, params, timeoutSec)->request(0)->resultParam(0);
}

// Keeps the first field of the first row of a result set.
class TFirstCellSink : public TResultSetSink {
public:
    // Stays null when the result set has no rows.
    TJValue value;

    void beginLoad() override
    {
        // Resets both members, so a sink loaded twice does not keep the value of the first load.
        value = TJValue();
        m_row = 0;
    }
    void defineField(const QString&, int, TFieldType, int) override {}
    void beginRows() override {}
    // Counts from 1, because the increment happens before the row's cells arrive.
    void beginRow() override { ++m_row; }
    void cell(int column, const TWireCell& v) override
    {
        // Later rows and columns are still delivered by the load; they are just ignored here.
        if (m_row == 1 && column == 0)
            value = v.toValue();
    }
    void endRow() override {}
    void endLoad(bool ok) override
    {
        // A load that broke off may already have delivered the first cell; it is dropped so that a
        // partial result is not taken for an answer.
        if (!ok)
            value = TJValue();
    }

private:
    int m_row = 0;
};

// A cell view of a value; valid while the value lives.
TWireCell cellOf(const TJValue& v)
{
    // Only the member that matches the type is filled: text, d for fractional numbers and day
    // counts, or i for the rest. A null sets the type alone.
    TWireCell c;
    c.type = v.type();
    switch (v.type()) {
    case TJValueType::Null:
        break;
    case TJValueType::Text:
        c.text = v.bytes();
        break;
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
        c.d = v.toDouble();
        break;
    case TJValueType::DateTime:
        c.d = v.toDays();
        break;
    default:
        c.i = v.toInt64();
        break;
    }
    return c;
}

// Describes one column for rebuildTable. The type number selects both the field type and the
// conversion in coerce; size is given for the text columns and is 0 for the others.
struct TColumnDef {
    const char* name;
    int typeNumber;
    int size;
};

// Brings an answer value to the type its column declares, since the server may send another one.
// An integer for a column of type 12 becomes text, for instance; type numbers without a case pass
// unchanged.
TJValue coerce(const TJValue& v, int typeNumber)
{
    // A null stays null in a column of any type instead of being turned into a number, date or
    // text.
    if (v.isNull())
        return v;
    switch (typeNumber) {
    case 12:
        return v.isText() ? v : TJValue(v.toString());
    case 4:
        return TJValue(v.toInt());
    case 6:
        return TJValue(v.toDouble());
    case 93:
        return TJValue::fromDays(v.toDays());
    default:
        return v;
    }
}

// Replaces the table's columns and rows, as a result set would.
void rebuildTable(TMemoryTable& table, const std::vector<TColumnDef>& columns,
                  const std::vector<std::vector<TJValue>>& rows)
{
    // Follows the order of calls a sink expects: beginLoad, the fields, beginRows, the rows with
    // their cells, endLoad. Each row needs at least as many values as there are columns, because
    // row[i] is not range-checked.
    table.beginLoad();
    try {
        for (const TColumnDef& c : columns)
            table.defineField(QString::fromLatin1(c.name), c.typeNumber, javaTypeToFieldType(c.typeNumber), c.size);
        table.beginRows();
        for (const std::vector<TJValue>& row : rows) {
            table.beginRow();
            for (size_t i = 0; i < columns.size(); ++i) {
                // The converted value needs a name: cellOf returns a view into it, which must
                // still be valid while table.cell runs.
                const TJValue v = coerce(row[i], columns[i].typeNumber);
                table.cell(int(i), cellOf(v));
            }
            table.endRow();
        }
    } catch (...) {
        // Closes the load as failed before passing the exception on, so the table is not left in
        // the middle of loading.
        table.endLoad(false);
        throw;
    }
    table.endLoad(true);
}

// Shared body of selectTables and selectTablesByVersion. It works in stages: prepare all texts and
// values, log them, switch change tracking off, send one batch, store the new versions, restore
// tracking. With no datasets nothing is sent.
void runDatasetQueries(TJTransport& t, const std::vector<TQueryDataset*>& datasets, int timeoutSec,
                       TCustomAccessValidator* validator, bool byVersion)
{
    if (datasets.empty())
        return;
    // Snapshot of one dataset's query, taken once, so the log and the request are built from the
    // same text and values.
    struct TPrepared {
        QString sql;
        std::vector<TQueryParam> params;
        QString version;
        TJValue sqlValue;
        TJValue versionValue;
    };
    std::vector<TPrepared> prepared;
    prepared.reserve(datasets.size());
    for (TQueryDataset* ds : datasets) {
        TPrepared p;
        p.sql = ds->sqlText();
        p.params = ds->queryParams();
        if (byVersion) {
            QStringList values;
            for (const TQueryParam& q : p.params)
                values << q.value.toString();
            // The values joined by spaces serve as a fingerprint of the last query: 5 and A give
            // "5 A". If the first value becomes 6, the text differs and the held version is
            // cleared.
            const QString joined = values.join(u' ');
            // A different statement or different values make other rows: the
            // version held no longer describes them.
            if (p.sql != ds->lastSentSql() || joined != ds->lastSentParams()) {
                ds->setDataVersion(QString());
                // Recorded before sending. If the batch then fails, the version has already been
                // cleared, so a retry with the same values still goes out without one.
                ds->setLastSent(p.sql, joined);
            }
            p.version = ds->dataVersion();
        }
        // A text the wire cannot carry is refused here, before the log, the
        // batch and the tables' change tracking are touched.
        p.sqlValue = TJValue(p.sql);
        if (byVersion)
            p.versionValue = TJValue(p.version);
        prepared.push_back(std::move(p));
    }

    // The copies of texts and values are made only when the log is on.
    if (t.logEnabled()) {
        std::vector<TLoggedQuery> logged;
        for (const TPrepared& p : prepared) {
            TLoggedQuery q;
            q.sql = p.sql;
            q.byVersion = byVersion;
            q.dataVersion = p.version;
            for (const TQueryParam& qp : p.params)
                q.params.push_back(qp.value);
            logged.push_back(std::move(q));
        }
        t.logBatch(logged);
    }

    // Each dataset's own setting is remembered, because some may have had tracking off before the
    // call.
    std::vector<bool> tracking;
    tracking.reserve(datasets.size());
    for (TQueryDataset* ds : datasets) {
        tracking.push_back(ds->trackChanges());
        // Otherwise the rows arriving from the server would be recorded as if they were edits.
        ds->setTrackChanges(false);
    }
    // Runs after success and after failure alike. The records are dropped first, then tracking
    // goes back to what it was for that dataset.
    const auto restoreTracking = [&] {
        for (size_t i = 0; i < datasets.size(); ++i) {
            datasets[i]->resetChanges();
            datasets[i]->setTrackChanges(tracking[i]);
        }
    };

    try {
        t.clearBatch();
        for (size_t i = 0; i < datasets.size(); ++i) {
            const TPrepared& p = prepared[i];
            // Parameter order: the version (kind 64 only), the SQL text, the number of query
            // parameters, then a type number and a value for each. A plain query with two
            // parameters thus carries 1 + 1 + 4 = 6 values.
            TRequest* r = t.addRequest(byVersion ? 64 : 1);
            r->addDataset(datasets[i]);
            if (byVersion)
                r->addParam(p.versionValue);
            r->addParam(p.sqlValue);
            r->addParam(TJValue(int(p.params.size())));
            for (const TQueryParam& q : p.params) {
                // A query parameter without a declared field type has its value adapted by
                // ValueForWire; one with a declared type is sent as it is.
                const bool bare = q.fieldType == TFieldType::Unknown;
                r->addParam(TJValue(TypeNumberOf(q.value, q.fieldType)));
                r->addParam(bare ? ValueForWire(q.value) : q.value);
            }
        }
        const qint64 started = t.clock().msecs();
        // The datasets are filled during this call, as they are attached to the requests. The time
        // is logged only when it returns normally.
        std::unique_ptr<TRequestBatch> batch = t.execute(timeoutSec, validator);
        t.logExecutionTime(t.clock().msecs() - started);
        if (byVersion) {
            for (size_t i = 0; i < datasets.size(); ++i) {
                // Answers are matched by index: request i was added for dataset i in the loop
                // above.
                const TRequest* r = batch->request(int(i));
                // Without a returned value, or with an empty one, the dataset keeps the version it
                // holds.
                if (r->resultParamCount() == 0)
                    continue;
                const QString version = r->resultParam(0).toString();
                if (!version.isEmpty())
                    datasets[i]->setDataVersion(version);
            }
        }
    } catch (...) {
        // Removes the requests that still point to the caller's datasets, then restores tracking
        // before the exception leaves.
        t.clearBatch();
        restoreTracking();
        throw;
    }
    restoreTracking();
}

// Turns all separators into line breaks, then splits once. "id; name\r\ncode;" becomes id, name
// and code. An empty name between two separators is kept, so it counts when callers compare the
// number of names with the number of values.
QStringList splitFieldNames(const QString& text)
{
    QString t = text;
    // Has to come before the loop below: there a "\r\n" pair would turn into two line breaks and
    // produce an empty name.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : t)
        if (c == u'\r' || c == u';' || c == u',')
            c = u'\n';
    // Splitting an empty text would give one empty name instead of none.
    if (t.isEmpty())
        return {};
    QStringList names = t.split(u'\n');
    // A separator at the end closes the last name rather than opening another.
    if (t.endsWith(u'\n'))
        names.removeLast();
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

} // namespace

// ---- TJTransport -----------------------------------------------------------------

TJValue TSystemRequests::selectValue(const QString& sql, int timeoutSec)
{
    // The request holds the address of this local sink, which execute fills before the value is
    // returned.
    TFirstCellSink sink;
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(1);
    r->addDataset(&sink);
    r->addParam(TJValue(sql));
    // The number of query parameters, none here; it is part of the kind 1 format and has to be
    // sent all the same.
    r->addParam(TJValue(0));
    m_connection.execute(timeoutSec);
    return sink.value;
}

TJValue TSystemRequests::selectValueWithParams(const QString& sql, const std::vector<TJValue>& values, int timeoutSec)
{
    TFirstCellSink sink;
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(1);
    r->addDataset(&sink);
    r->addParam(TJValue(sql));
    // The count precedes the pairs of type number and value. A single value gives four parameters
    // in total: SQL, 1, type, value.
    r->addParam(TJValue(int(values.size())));
    for (const TJValue& v : values) {
        r->addParam(TJValue(ValueTypeNumber(v)));
        r->addParam(ValueForWire(v));
    }
    m_connection.execute(timeoutSec);
    return sink.value;
}

// Accepts any sink and leaves change tracking as it is, unlike selectTables. The sink must stay
// alive until the call returns.
void TSystemRequests::selectIntoTable(TResultSetSink& table, const QString& sql, int timeoutSec)
{
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(1);
    r->addDataset(&table);
    r->addParam(TJValue(sql));
    r->addParam(TJValue(0));
    m_connection.execute(timeoutSec);
}

void TSystemRequests::selectTables(const std::vector<TQueryDataset*>& datasets, int timeoutSec,
                               TCustomAccessValidator* validator)
{
    runDatasetQueries(m_connection, datasets, timeoutSec, validator, false);
}

void TSystemRequests::selectTablesByVersion(const std::vector<TQueryDataset*>& datasets, int timeoutSec,
                                        TCustomAccessValidator* validator)
{
    runDatasetQueries(m_connection, datasets, timeoutSec, validator, true);
}

// Nothing is read from the answer.
void TSystemRequests::execSQL(const QString& sql, int timeoutSec)
{
    run(m_connection, 2, {TJValue(sql)}, timeoutSec);
}

void TSystemRequests::getAppServerInfo(TAppServerInfo& info, int timeoutSec)
{
    // The temporary batch lives until the end of this statement, so info is read completely before
    // the answer is freed.
    info.read(*run(m_connection, 4, {}, timeoutSec)->request(0));
}

int TSystemRequests::deleteRecord(const TMemoryTable& dataset, const QString& tableName,
                              TCustomAccessValidator* validator, int timeoutSec, const QString& keyField,
                              const QString& keyColumn)
{
    const TJValue key = dataset.fieldValue(keyField);
    // Both a null and an empty text count as no key, and the method returns before touching the
    // connection.
    if (key.isNull() || (key.isText() && key.bytes().isEmpty()))
        return 1;
    const TJValue typeNumber(TypeNumberOf(key, dataset.fieldKind(keyField)));
    const std::unique_ptr<TRequestBatch> batch =
        run(m_connection, 13, {TJValue(tableName), TJValue(keyColumn), typeNumber, intValue(key.toInt64())}, timeoutSec,
            validator);
    const TRequest* answer = batch->request(0);
    // An answer without values is reported as 0 records.
    return answer->resultParamCount() > 0 ? answer->resultParam(0).toInt() : 0;
}

QString TSystemRequests::getStepLastMessage(int taskId)
{
    const QString text = TrimBlanks(result0(m_connection, 37, {TJValue(taskId), TJValue(QString()), TJValue(0)},
                                              kFixedTimeoutSec)
                                          .toString());
    // The message is what follows the last tab: from "a\tb\tDone" only "Done" is unescaped and
    // returned. A text without a tab is returned as it is, not unescaped.
    const qsizetype tab = text.lastIndexOf(u'\t');
    if (tab < 0)
        return text;
    return UnescapeLogText(text.mid(tab + 1));
}

QString TSystemRequests::getStepParamValues(int taskId, int timeoutSec)
{
    return result0(m_connection, 41, {TJValue(taskId)}, timeoutSec).toString();
}

TJValue TSystemRequests::evaluateExpression(const QString& expression, int timeoutSec)
{
    return result0(m_connection, 42, {TJValue(expression)}, timeoutSec);
}

void TSystemRequests::getServerThreads(TMemoryTable& table, int timeoutSec)
{
    // Read before the rebuild, which replaces the rows and with them the current record.
    const TJValue current = currentValueOrNull(table, QStringLiteral("id"));
    std::unique_ptr<TRequestBatch> batch = run(m_connection, 47, {}, timeoutSec);
    TRequest& r = *batch->request(0);
    // The answer starts with the number of threads, followed by six values for each; two threads
    // make 1 + 2 * 6 = 13 values.
    const int count = r.nextResultParam().toInt();
    std::vector<std::vector<TJValue>> rows;
    for (int i = 0; i < count; ++i) {
        std::vector<TJValue> row;
        // Values are consumed in wire order, which is also the order of the columns passed to
        // rebuildTable. A change to one needs the same change in the other.
        row.push_back(r.nextResultParam());
        row.push_back(r.nextResultParam());
        row.push_back(r.nextResultParam());
        row.push_back(r.nextResultParam());
        // The flag is stored as 1 or 0 because its column has the integer type 4.
        row.push_back(TJValue(r.nextResultParam().toBool() ? 1 : 0));
        row.push_back(r.nextResultParam());
        rows.push_back(std::move(row));
    }
    rebuildTable(table,
                 {{"id", 4, 0}, {"class", 12, 100}, {"name", 12, 100}, {"priority", 4, 0}, {"isCurrent", 4, 0},
                  {"loading", 4, 0}},
                 rows);
    // With no previous selection the rebuilt table is left at the position the load gave it.
    if (!current.isNull())
        table.locate(QStringLiteral("id"), current);
}

QString TSystemRequests::getExchangePlanXML(int planId, int timeoutSec)
{
    return result0(m_connection, 48, {TJValue(planId)}, timeoutSec).toString();
}

void TSystemRequests::setExchangePlanXML(int planId, const QString& xml, int timeoutSec)
{
    run(m_connection, 49, {TJValue(planId), TJValue(xml)}, timeoutSec);
}

QString TSystemRequests::getDatabaseStructureXML(int timeoutSec)
{
    return result0(m_connection, 52, {}, timeoutSec).toString();
}

QString TSystemRequests::getConst(int number, int timeoutSec)
{
    return result0(m_connection, 53, {TJValue(number)}, timeoutSec).toString();
}

// One request carries all the numbers, and value i of its answer belongs to numbers[i]. Repeated
// numbers simply give repeated texts, provided the server answers each of them.
QStringList TSystemRequests::getConsts(const std::vector<int>& numbers, int timeoutSec)
{
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(53);
    for (const int n : numbers)
        r->addParam(TJValue(n));
    std::unique_ptr<TRequestBatch> batch = m_connection.execute(timeoutSec);
    QStringList texts;
    for (size_t i = 0; i < numbers.size(); ++i)
        texts << batch->request(0)->resultParam(int(i)).toString();
    return texts;
}

void TSystemRequests::setConst(int number, const QString& value, int timeoutSec)
{
    run(m_connection, 54, {TJValue(number), TJValue(value)}, timeoutSec);
}

void TSystemRequests::setConsts(const std::vector<int>& numbers, const QStringList& values, int timeoutSec)
{
    // Checked before the batch is cleared, so a mismatch sends nothing and leaves pending requests
    // intact.
    if (qsizetype(numbers.size()) != values.size())
        throw Error(QStringLiteral("length(constTypes) <> length(values) (TJTransport.setConsts)."));
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(54);
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Number and value alternate: numbers 3 and 7 with texts a and b go out as 3, a, 7, b.
        r->addParam(TJValue(numbers[i]));
        r->addParam(TJValue(values[qsizetype(i)]));
    }
    m_connection.execute(timeoutSec);
}

int TSystemRequests::sendSMS(const QString& phone, const QString& text, TCustomAccessValidator* validator,
                         int timeoutSec, bool flag1, bool flag2, bool flag3)
{
    return run(m_connection, 55, {TJValue(phone), TJValue(text), TJValue(flag1), TJValue(flag2), TJValue(flag3)},
               timeoutSec, validator)
        ->request(0)
        ->resultParam(0)
        .toInt();
}

qint64 TSystemRequests::getTableVersion(const QString& tableName, int timeoutSec)
{
    // front() is valid because the result has exactly one entry per name, and one name is passed.
    return getTableVersions({tableName}, timeoutSec).front();
}

// The versions come back in the order of the names, one for each. An empty list still sends a
// request and returns an empty vector.
std::vector<qint64> TSystemRequests::getTableVersions(const QStringList& tableNames, int timeoutSec)
{
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(56);
    for (const QString& name : tableNames)
        r->addParam(TJValue(name));
    std::unique_ptr<TRequestBatch> batch = m_connection.execute(timeoutSec);
    std::vector<qint64> versions;
    for (qsizetype i = 0; i < tableNames.size(); ++i)
        versions.push_back(batch->request(0)->resultParam(int(i)).toInt64());
    return versions;
}

// Lines are in the order of the names, with no line break after the last: versions 5 and 12 give
// "5\n12".
QString TSystemRequests::getTableVersionsText(const QStringList& tableNames, int timeoutSec)
{
    QStringList lines;
    for (const qint64 v : getTableVersions(tableNames, timeoutSec))
        lines << QString::number(v);
    return lines.join(u'\n');
}

QString TSystemRequests::checkUpdate(int timeoutSec)
{
    return result0(m_connection, 58, {}, timeoutSec).toString();
}

// The wire order differs from the argument order: each mode is followed by its date, start before
// end, then come the selection and the condition. Note that the signature takes endDate before
// startDate.
int TSystemRequests::startReactualization(int startMode, int endMode, int timeoutSec, const QString& condition,
                                      int selection, const QDateTime& endDate, const QDateTime& startDate)
{
    return result0(m_connection, 59,
                   {TJValue(startMode), TJValue::fromDateTime(startDate), TJValue(endMode),
                    TJValue::fromDateTime(endDate), TJValue(selection), TJValue(condition)},
                   timeoutSec)
        .toInt();
}

// The answer has the same layout as that of getReactualizationInfo, so the caller gets the state
// of the run along with the cancellation. If the request throws, info is left unchanged.
void TSystemRequests::cancelReactualization(int processId, TReactulizationInfo& info)
{
    std::unique_ptr<TRequestBatch> batch = run(m_connection, 60, {TJValue(processId)}, kFixedTimeoutSec);
    info.processId = processId;
    info.read(*batch->request(0));
}

void TSystemRequests::getReactualizationInfo(int processId, TReactulizationInfo& info)
{
    std::unique_ptr<TRequestBatch> batch = run(m_connection, 61, {TJValue(processId)}, kFixedTimeoutSec);
    info.processId = processId;
    info.read(*batch->request(0));
}

QString TSystemRequests::sendUSSD(const QString& command, int timeoutSec)
{
    return result0(m_connection, 62, {TJValue(command)}, timeoutSec).toString();
}

void TSystemRequests::restoreDatabase(const QString& folder, const QString& file, int timeoutSec)
{
    run(m_connection, 63, {TJValue(folder), TJValue(file)}, timeoutSec);
}

// The record ids are sent as int when they fit and as 64-bit values otherwise.
int TSystemRequests::startMerge(int tableId, qint64 firstId, qint64 secondId, int timeoutSec)
{
    return result0(m_connection, 65, {TJValue(tableId), intValue(firstId), intValue(secondId)}, timeoutSec).toInt();
}

void TSystemRequests::getMergeInfo(int processId, int timeoutSec, TMergeInfo& info)
{
    std::unique_ptr<TRequestBatch> batch = run(m_connection, 66, {TJValue(processId)}, timeoutSec);
    info.processId = processId;
    info.read(*batch->request(0));
}

// Returns the state through the same record as getMergeInfo; info changes only once the request
// has succeeded.
void TSystemRequests::cancelMerge(int processId, int timeoutSec, TMergeInfo& info)
{
    std::unique_ptr<TRequestBatch> batch = run(m_connection, 67, {TJValue(processId)}, timeoutSec);
    info.processId = processId;
    info.read(*batch->request(0));
}

void TSystemRequests::getDocSubordination(TMemoryTable& table, const QString& documentId, const QStringList& texts,
                                      int value, int timeoutSec)
{
    // Kept as text, so that a missing selection becomes an empty string, which is tested at the
    // end. It has to be read before the rebuild.
    const QString current = currentValueOrNull(table, QStringLiteral("id")).toString();
    m_connection.clearBatch();
    TRequest* request = m_connection.addRequest(70);
    request->addParam(TJValue(documentId));
    request->addParam(TJValue(value));
    // The texts come last, one parameter each and without a count, so a further parameter could
    // not simply be appended after them.
    for (const QString& t : texts)
        request->addParam(TJValue(t));
    std::unique_ptr<TRequestBatch> batch = m_connection.execute(timeoutSec);
    TRequest& r = *batch->request(0);
    // Values per row; it must agree with the number of columns listed below, because rebuildTable
    // reads one value for each column.
    constexpr int kGroup = 8;
    std::vector<std::vector<TJValue>> rows;
    // This answer has no row count, so it follows from the number of values. The division rounds
    // down: 17 values make 2 rows and the leftover one is ignored.
    const int count = r.resultParamCount() / kGroup;
    for (int i = 0; i < count; ++i) {
        std::vector<TJValue> row;
        // Row 1, column 2 is value 1 * 8 + 2 = 10 of the answer.
        for (int k = 0; k < kGroup; ++k)
            row.push_back(r.resultParam(i * kGroup + k));
        rows.push_back(std::move(row));
    }
    rebuildTable(table,
                 {{"id", 12, 15},
                  {"parent_id", 12, 15},
                  {"tableCaption", 12, 150},
                  {"docNo", 12, 15},
                  {"docDt", 93, 0},
                  {"isActual", 4, 0},
                  {"amount", 6, 0},
                  {"client", 12, 300}},
                 rows);
    // Without an earlier selection the document that was asked about is looked up instead.
    table.locate(QStringLiteral("id"), TJValue(current.isEmpty() ? documentId : current));
}

void TSystemRequests::interruptServerThread(qint64 threadId, const QString& threadName, int timeoutSec)
{
    run(m_connection, 71, {intValue(threadId), TJValue(threadName)}, timeoutSec);
}

void TSystemRequests::deleteServerFile(const QString& serverPath, int timeoutSec)
{
    run(m_connection, 72, {TJValue(serverPath)}, timeoutSec);
}

QDateTime TSystemRequests::getReactualizationBadDate(int timeoutSec)
{
    const TJValue v = result0(m_connection, 74, {}, timeoutSec);
    // Day 0 would convert to 1899-12-30, a valid date, so it is treated like null.
    if (v.isNull() || v.toDays() == 0)
        return QDateTime();
    return DaysToDateTime(v.toDays());
}

void TSystemRequests::sendTestEmail(const QString& host, int port, bool sslRequired, const QString& login,
                                const QString& password, const QString& senderAddress, const QString& senderName,
                                const QString& recipient, const QString& subject, const QString& text,
                                int timeoutSec)
{
    // Twelve values, identified by position alone. The two empty texts between the recipient and
    // the subject hold places of the format; leaving them out would shift the subject and the
    // text.
    run(m_connection, 75,
        {TJValue(host), TJValue(port), TJValue(sslRequired), TJValue(login), TJValue(password),
         TJValue(senderAddress), TJValue(senderName), TJValue(recipient), TJValue(QString()), TJValue(QString()),
         TJValue(subject), TJValue(text)},
        timeoutSec);
}

void TSystemRequests::getDbStatistics(int timeoutSec, TDbStatistics& statistics)
{
    statistics.read(*run(m_connection, 76, {}, timeoutSec)->request(0));
}

QString TSystemRequests::getDbQueries(int timeoutSec)
{
    return result0(m_connection, 77, {}, timeoutSec).toString();
}

QString TSystemRequests::getURL(const QString& address, int timeoutSec)
{
    return result0(m_connection, 79, {TJValue(address)}, timeoutSec).toString();
}

// ---- TJClient ------------------------------------------------------------------------

void TSystemRequests::startStep(int taskId, const QString& paramXml, bool flag, int timeoutSec)
{
    // Kind 5 serves both ways of starting a step. Here the task id is given, and the type, name
    // and definitions that startStepByType sends are filled with 0 and nulls.
    run(m_connection, 5, {TJValue(taskId), TJValue(0), TJValue(), TJValue(), TJValue(paramXml), TJValue(flag)}, timeoutSec);
}

int TSystemRequests::startStepByType(int taskTypeId, const QString& name, const QString& definitionsXml,
                              const QString& valuesXml, bool flag, int timeoutSec)
{
    // The counterpart of startStep: 0 stands in place of the task id, and the type, name and
    // definitions describe the task to start.
    return result0(m_connection, 5,
                   {TJValue(0), TJValue(taskTypeId), TJValue(name), TJValue(definitionsXml), TJValue(valuesXml),
                    TJValue(flag)},
                   timeoutSec)
        .toInt();
}

QString TSystemRequests::getFileList(const QString& serverFolder, const QString& fileMask, int timeoutSec)
{
    return result0(m_connection, 6, {TJValue(serverFolder), TJValue(fileMask)}, timeoutSec).toString();
}

qint64 TSystemRequests::insertRec(const QString& tableName, const QString& fieldNames, const TJValue& value,
                           int timeoutSec)
{
    // Naming the vector type selects the other overload, with a list of one value.
    return insertRec(tableName, fieldNames, std::vector<TJValue>{value}, timeoutSec);
}

qint64 TSystemRequests::insertRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                           int timeoutSec)
{
    const QStringList names = splitFieldNames(fieldNames);
    // One name more than values, as the key field has no value. The check also guarantees that
    // names[0] exists.
    if (names.size() != qsizetype(values.size()) + 1)
        throw Error(QStringLiteral(
            "Incorrect fields number in \"fieldNames\" or \"fieldValues\" param (TJClient.insertRec)."));
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(7);
    r->addParam(TJValue(tableName));
    r->addParam(TJValue(names[0]));
    // The key field takes a type number and a value like the others, but its value is null, since
    // the new id comes back in the answer. "id;name" with one value is sent as table, id, 4, null,
    // name, type, value.
    r->addParam(TJValue(4));
    r->addParam(TJValue());
    for (qsizetype i = 1; i < names.size(); ++i) {
        // Shifted by one: names[1] takes values[0], because names[0] is the key.
        const TJValue& v = values[size_t(i - 1)];
        r->addParam(TJValue(names[i]));
        r->addParam(TJValue(ValueTypeNumber(v)));
        r->addParam(ValueForWire(v));
    }
    std::unique_ptr<TRequestBatch> batch = m_connection.execute(timeoutSec);
    TRequest& result = *batch->request(0);
    // The first answer value must be 1 for a record inserted; only then is the second one used as
    // its id.
    if (result.resultParam(0).toInt() != 1)
        throw Error(QStringLiteral("Record was not inserted (TJClient.insertRec)."));
    return result.resultParam(1).toInt64();
}

// Uses the same request kind as insertRec. The difference is in the key: here it carries the value
// of an existing record instead of null.
int TSystemRequests::updateRec(const QString& tableName, const QString& fieldNames, const std::vector<TJValue>& values,
                        int timeoutSec)
{
    const QStringList names = splitFieldNames(fieldNames);
    // The empty case is tested separately: an empty name list and no values would have equal
    // sizes, and names[0] and values[0] below would then be out of range.
    if (values.empty() || names.size() != qsizetype(values.size()))
        throw Error(QStringLiteral(
            "Incorrect fields number inside \"fieldNames\" or \"fieldValues\" param (TJClient.updateRec)."));
    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(7);
    r->addParam(TJValue(tableName));
    r->addParam(TJValue(names[0]));
    r->addParam(TJValue(4));
    r->addParam(ValueForWire(values[0]));
    for (qsizetype i = 1; i < names.size(); ++i) {
        // No shift here, unlike insertRec: values[i] belongs to names[i], with index 0 taken by
        // the key.
        const TJValue& v = values[size_t(i)];
        r->addParam(TJValue(names[i]));
        r->addParam(TJValue(ValueTypeNumber(v)));
        r->addParam(ValueForWire(v));
    }
    return m_connection.execute(timeoutSec)->request(0)->resultParam(0).toInt();
}

void TSystemRequests::changePassword(const QString& login, const QString& newPassword, int timeoutSec)
{
    run(m_connection, 10, {TJValue(login), TJValue(newPassword)}, timeoutSec);
}

// Sends the same kind of request as deleteRecord, but with the key given directly. There is no
// shortcut for an empty id, and no validator takes part.
int TSystemRequests::deleteRec(const QString& tableName, const QString& keyColumn, const TJValue& id, int timeoutSec)
{
    return result0(m_connection, 13,
                   {TJValue(tableName), TJValue(keyColumn), TJValue(ValueTypeNumber(id)), ValueForWire(id)},
                   timeoutSec)
        .toInt();
}

void TSystemRequests::stopStep(int taskId, int timeoutSec)
{
    run(m_connection, 16, {TJValue(taskId)}, timeoutSec);
}

void TSystemRequests::getAndroidApkInfo(const QString& packageName, int timeoutSec, TAndroidApkInfo& info)
{
    // As in getAppServerInfo, the record is filled before the temporary batch is destroyed.
    info.read(*run(m_connection, 73, {TJValue(packageName)}, timeoutSec)->request(0));
}

// A free function that needs only the connection. The request has no parameters and its answer is
// not read.
void ExecRequest36(TJTransport& connection, int timeoutSec)
{
    connection.clearBatch();
    connection.addRequest(36);
    connection.execute(timeoutSec);
}

} // namespace zx
