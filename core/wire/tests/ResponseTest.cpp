/*
 * Builds response bytes with TWireWriter, reads them back through TMemorySource and TWireReader,
 * and checks what ReadResultSet and ReadResponse deliver or raise. A recording sink stands in for
 * a dataset and logs the calls it receives, so the tests can compare their order as well as the
 * data. In both fixtures the bytes are written first and then read; every read builds a new source
 * at the first byte, which lets one buffer be read several times. Many tests also check that no
 * bytes remain, since a reader that stops early or late would misread whatever follows.
 */
#include "core/text/CodePage.h"
#include "core/wire/Request.h"
#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace zx;

namespace {

// Writes the journal of every call it gets, and keeps the cells it was given.
class RecordingSink : public TResultSetSink {
public:
    // With a shared list, events are also appended there as "tag:event", which shows the order of
    // calls across several sinks. The list is not owned and has to outlive the sink's use.
    explicit RecordingSink(QString tag = {}, QStringList* shared = nullptr)
        : m_tag(std::move(tag)), m_shared(shared)
    {
    }

    void beginLoad() override { log(QStringLiteral("begin")); }
    // The kind is logged as its number, so "field id 4 3 0" means type number 4, kind 3 (Integer)
    // and size 0.
    void defineField(const QString& name, int typeNumber, TFieldType kind, int size) override
    {
        fields.append(name);
        kinds.push_back(kind);
        log(QStringLiteral("field %1 %2 %3 %4").arg(name).arg(typeNumber).arg(int(kind)).arg(size));
    }
    void beginRows() override { log(QStringLiteral("rows")); }
    // Logs nothing: "row" is written by endRow(), so a row that was begun but cut short appears in
    // rows and not in events.
    void beginRow() override { rows.emplace_back(); }
    void cell(int column, const TWireCell& value) override
    {
        // Cells must arrive from left to right without gaps, so the column index equals the number
        // of cells already stored in this row.
        EXPECT_EQ(column, int(rows.back().size()));
        // The cell's text points into memory that is valid only during this call, so it is turned
        // into a value of its own before it is kept.
        rows.back().push_back(value.toValue());
    }
    void endRow() override { log(QStringLiteral("row")); }
    void endLoad(bool ok) override { log(ok ? QStringLiteral("end ok") : QStringLiteral("end failed")); }
    void afterResponse() override { log(QStringLiteral("after")); }

    QStringList events;
    QStringList fields;
    std::vector<TFieldType> kinds;
    std::vector<std::vector<TJValue>> rows;

private:
    void log(const QString& e)
    {
        events.append(e);
        if (m_shared)
            m_shared->append(m_tag + QLatin1Char(':') + e);
    }

    QString m_tag;
    QStringList* m_shared;
};

// One column as the server describes it; type is the type number from the wire, not a TFieldType.
struct Col {
    QByteArray name;
    int type;
    int size;
};

using Rows = std::vector<std::vector<TJValue>>;

// Writes the column count and then four values for each column. The fourth is not passed to the
// sink, but the reader has to consume it or the next column would start one value too early.
void writeColumns(TWireWriter& w, const std::vector<Col>& cols)
{
    w.value(TJValue(int(cols.size())));
    for (const Col& c : cols) {
        w.value(TJValue::fromBytes(c.name));
        w.value(TJValue(c.type));
        w.value(TJValue(c.size));
        w.value(TJValue(QStringLiteral("ignored")));
    }
}

// Each row is preceded by status 0, which tells the reader that another row follows. The closing
// status is left to the caller, so a test can end the rows with an error instead.
void writeRows(TWireWriter& w, const Rows& rows)
{
    for (const auto& row : rows) {
        w.value(TJValue(0));
        for (const TJValue& v : row)
            w.value(v);
    }
}

void writeResultSet(TWireWriter& w, const std::vector<Col>& cols, const Rows& rows)
{
    writeColumns(w, cols);
    writeRows(w, rows);
    // Status 1 ends the rows normally.
    w.value(TJValue(1));
}

// Writes eight fixed bytes and then the message: "R", the echoed request number, two 16-bit codes
// and the message length. The length counts Windows-1251 bytes, so the text has to be converted
// before its size is taken.
void writeHeader(TWireWriter& w, uint8_t requestNo, uint16_t error = 0, uint16_t second = 0,
                 const QString& message = {})
{
    const QByteArray m = toCp1251(message);
    w.u8('R');
    w.u8(requestNo);
    w.u16(error);
    w.u16(second);
    w.u16(uint16_t(m.size()));
    w.raw(m);
}

const std::vector<Col> kTwoCols = {{"id", 4, 0}, {"name", 12, 40}};
// The null in the second row checks that a missing value still takes up its column.
const Rows kTwoRows = {{TJValue(1), TJValue(QStringLiteral("Первый"))}, {TJValue(2), TJValue()}};

// ---- Result sets -----------------------------------------------------------

class ResultSetRead : public ::testing::Test {
protected:
    void read(TResultSetSink* sink, int timeout = 30)
    {
        // The source refers to m_bytes without copying and is kept in a member, so that
        // remaining() can tell afterwards how far the reader got. m_bytes must not change between
        // the read and that check.
        m_source = std::make_unique<TMemorySource>(m_bytes);
        TWireReader reader(*m_source);
        ReadResultSet(reader, sink, timeout);
    }
    qsizetype remaining() const { return m_source->remaining(); }
    // Reads from the first byte again, so a test can call it once with a sink and once with
    // nullptr on the same bytes.
    QString failure(TResultSetSink* sink)
    {
        try {
            read(sink);
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    QByteArray m_bytes;
    // Holds a reference to m_bytes, so whatever a test writes is appended there, also after the
    // array was cleared or reassigned.
    TWireWriter w{m_bytes};
    std::unique_ptr<TMemorySource> m_source;
};

TEST_F(ResultSetRead, LoadsColumnsAndRowsInOrder)
{
    writeResultSet(w, kTwoCols, kTwoRows);
    RecordingSink sink;
    read(&sink);
    EXPECT_EQ(sink.events, QStringList({"begin", "field id 4 3 0", "field name 12 1 40", "rows", "row",
                                        "row", "end ok"}));
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[0][0], TJValue(1));
    EXPECT_EQ(sink.rows[0][1].toString(), QStringLiteral("Первый"));
    EXPECT_TRUE(sink.rows[1][1].isNull());
    EXPECT_EQ(remaining(), 0);
}

TEST_F(ResultSetRead, FieldKindsComeFromTypeNumbers)
{
    // Type numbers with the kind expected for each. The set declares these columns and no rows, so
    // only the defineField() calls matter.
    const std::vector<std::pair<int, TFieldType>> types = {
        {12, TFieldType::String},   {-9, TFieldType::String},     {8, TFieldType::Float},
        {3, TFieldType::Float},     {4, TFieldType::Integer},     {5, TFieldType::Smallint},
        {-7, TFieldType::Smallint}, {16, TFieldType::Boolean},    {91, TFieldType::DateTime},
        {93, TFieldType::DateTime}, {92, TFieldType::Time},       {-5, TFieldType::Largeint},
        {-3, TFieldType::Bytes},    {-4, TFieldType::Blob},       {2005, TFieldType::Memo},
        {-1, TFieldType::Memo},     {2003, TFieldType::Array},    {2006, TFieldType::Reference}};
    std::vector<Col> cols;
    for (const auto& [type, kind] : types)
        cols.push_back({"c" + QByteArray::number(type), type, 10});
    writeResultSet(w, cols, {});
    RecordingSink sink;
    read(&sink);
    ASSERT_EQ(sink.kinds.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(int(sink.kinds[i]), int(types[i].second)) << "type number " << types[i].first;
}

TEST_F(ResultSetRead, EmptyNameTakesColumnNumber)
{
    writeResultSet(w, {{"a", 4, 0}, {"b", 4, 0}, {"", 4, 0}}, {});
    RecordingSink sink;
    read(&sink);
    // The substitute name counts columns from 1, so the third column becomes fld_3.
    EXPECT_EQ(sink.fields, QStringList({"a", "b", "fld_3"}));
}

TEST_F(ResultSetRead, SizeLimitIs8191)
{
    writeResultSet(w, {{"big", 12, 8191}}, {{TJValue(QStringLiteral("x"))}});
    RecordingSink sink;
    read(&sink);
    EXPECT_EQ(sink.events.last(), QStringLiteral("end ok"));
}

TEST_F(ResultSetRead, SizeOverLimitFailsWithAndWithoutSink)
{
    // The column before the oversized one has already been defined when the check fails, so the
    // sink sees it, but the rows never begin. The limit also holds while a set is merely skipped.
    writeResultSet(w, {{"ok", 4, 0}, {"big", 12, 8192}}, {});
    const QString expected = QStringLiteral(
        "Field size (8192) is too big (maximum size is 8191). Cast column to BLOB data type.");
    RecordingSink sink;
    EXPECT_EQ(failure(&sink), expected);
    EXPECT_EQ(sink.events, QStringList({"begin", "field ok 4 3 0", "end failed"}));
    EXPECT_EQ(failure(nullptr), expected);
}

TEST_F(ResultSetRead, UnknownTypeNumberFails)
{
    writeResultSet(w, {{"odd", 1111, 0}}, {});
    RecordingSink sink;
    EXPECT_EQ(failure(&sink), QStringLiteral("Unknown Java SQL Type 1111 (TJTransport.javaTypeToFieldType)."));
    EXPECT_EQ(sink.events.last(), QStringLiteral("end failed"));
}

TEST_F(ResultSetRead, ErrorCountRaisesServerText)
{
    // A count of -1 marks an error result set: the next value is the server's text and no columns
    // or rows follow.
    w.value(TJValue(-1));
    w.value(TJValue(QStringLiteral("Таблица не найдена")));
    RecordingSink sink;
    try {
        read(&sink);
        // TFormatError derives from Error, so this handler has to stand first or the other one
        // would take both.
        FAIL() << "no error";
    } catch (const TFormatError&) {
        FAIL() << "a server error is not a malformed response";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Таблица не найдена"));
    }
    // "begin" is there although no column arrived: beginLoad() comes before the count is read, and
    // endLoad(false) has to balance it.
    EXPECT_EQ(sink.events, QStringList({"begin", "end failed"}));
    EXPECT_EQ(failure(nullptr), QStringLiteral("Таблица не найдена"));
}

TEST_F(ResultSetRead, ErrorStatusAfterRowsRaisesServerText)
{
    writeColumns(w, kTwoCols);
    writeRows(w, {kTwoRows[0]});
    // Status 2 in place of another row means that the server failed midway; its text follows. The
    // row that was already delivered stays with the sink, and endLoad(false) tells it that the
    // load is incomplete.
    w.value(TJValue(2));
    w.value(TJValue(QStringLiteral("deadlock")));
    RecordingSink sink;
    EXPECT_EQ(failure(&sink), QStringLiteral("deadlock"));
    EXPECT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.events.last(), QStringLiteral("end failed"));
    EXPECT_EQ(failure(nullptr), QStringLiteral("deadlock"));
}

TEST_F(ResultSetRead, WithoutSinkRowsAreSkippedInStep)
{
    writeResultSet(w, kTwoCols, kTwoRows);
    // A marker behind the set. It can be read correctly only if skipping consumed exactly the
    // bytes of the set.
    w.value(TJValue(QStringLiteral("after")));
    read(nullptr);
    // A second reader can carry on here because the position is kept in the source, not in the
    // reader.
    TWireReader reader(*m_source);
    EXPECT_EQ(reader.value().toString(), QStringLiteral("after"));
    EXPECT_EQ(remaining(), 0);
}

TEST_F(ResultSetRead, ZeroColumnsAndNoRows)
{
    // With no columns a row consists of its status alone, so the bytes after the count are just
    // the statuses 0, 0 and 1.
    writeResultSet(w, {}, {{}, {}});
    RecordingSink sink;
    read(&sink);
    EXPECT_EQ(sink.events, QStringList({"begin", "rows", "row", "row", "end ok"}));
    EXPECT_EQ(remaining(), 0);
}

TEST_F(ResultSetRead, MalformedCountsAreFormatErrors)
{
    // Only -1 has a meaning below zero. 2^40 does not fit an int, null would pass as 0 if merely
    // converted, and "many" would raise a ConvertError; all of them have to surface as a format
    // error instead.
    for (const TJValue& count : {TJValue(-2), TJValue(std::numeric_limits<int>::min()),
                                 TJValue(qint64(1) << 40), TJValue(), TJValue(QStringLiteral("many"))}) {
        SCOPED_TRACE(DescribeValue(count).toStdString());
        // The writer appends, so the previous round's count has to be removed first.
        m_bytes.clear();
        w.value(count);
        RecordingSink sink;
        EXPECT_THROW(read(&sink), TFormatError);
        EXPECT_EQ(sink.events, QStringList({"begin", "end failed"}));
        EXPECT_THROW(read(nullptr), TFormatError);
    }
}

TEST_F(ResultSetRead, NegativeSizeIsFormatError)
{
    writeResultSet(w, {{"a", 12, -1}}, {});
    RecordingSink sink;
    EXPECT_THROW(read(&sink), TFormatError);
}

TEST_F(ResultSetRead, CutShortFailsAndEndsTheLoad)
{
    writeResultSet(w, kTwoCols, kTwoRows);
    const QByteArray full = m_bytes;
    // Tries every proper prefix, from no bytes at all up to one byte short of the full set.
    // Wherever the cut falls, the load must be closed by exactly one endLoad(false).
    for (qsizetype n = 0; n < full.size(); ++n) {
        m_bytes = full.left(n);
        RecordingSink sink;
        EXPECT_THROW(read(&sink), TFormatError) << n;
        EXPECT_EQ(sink.events.last(), QStringLiteral("end failed")) << n;
        EXPECT_EQ(sink.events.count(QStringLiteral("end failed")), 1) << n;
    }
}

// A sink whose endLoad also fails must not hide the load's own error.
TEST_F(ResultSetRead, LoadFailureWinsOverEndLoadFailure)
{
    struct Throwing : RecordingSink {
        void endLoad(bool ok) override
        {
            RecordingSink::endLoad(ok);
            throw Error(QStringLiteral("endLoad"));
        }
    } sink;
    // The load fails with the server's text first, and then endLoad(false) throws as well while
    // that error is being handled.
    w.value(TJValue(-1));
    w.value(TJValue(QStringLiteral("server")));
    EXPECT_EQ(failure(&sink), QStringLiteral("server"));
}

// ---- Responses -------------------------------------------------------------

class ResponseRead : public ::testing::Test {
protected:
    // Adds a request with the given number of datasets. Each sink is tagged with the index of its
    // request and its own index, so "r0d1" is the second dataset of the first request.
    TRequest* add(int datasets = 0)
    {
        TRequest* r = batch.addRequest(nullptr, 1);
        for (int i = 0; i < datasets; ++i) {
            // The request keeps a plain pointer to the sink. Holding the sinks by unique_ptr keeps
            // their addresses fixed when the vector grows.
            sinks.push_back(std::make_unique<RecordingSink>(
                QStringLiteral("r%1d%2").arg(batch.count() - 1).arg(i), &journal));
            r->addDataset(sinks.back().get());
        }
        return r;
    }
    // The default 9 matches the number that most tests pass to writeHeader(). The batch and the
    // state are not reset here, so they carry over between reads in one test.
    void read(uint8_t requestNo = 9)
    {
        source = std::make_unique<TMemorySource>(bytes);
        TWireReader reader(*source);
        ReadResponse(reader, batch, requestNo, 30, state);
    }
    QString failure(uint8_t requestNo = 9)
    {
        try {
            // The prefix lets a test tell a malformed response from an error the server reported.
            // The derived type has to be caught before Error.
            read(requestNo);
        } catch (const TFormatError& e) {
            return QStringLiteral("format: ") + e.message();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    TRequestBatch batch;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    QStringList journal;
    QByteArray bytes;
    TWireWriter w{bytes};
    std::unique_ptr<TMemorySource> source;
    TResponseReadState state;
};

TEST_F(ResponseRead, HeaderCodesAndMessageAreStored)
{
    add();
    // 513 is 0x0201; its two bytes differ, so reading them in the wrong order would give 258.
    writeHeader(w, 9, 513, 77, QStringLiteral("Нет прав"));
    // One entry for the one request, with a value count of 0 and a result-set count of 0.
    w.u16(1);
    w.u16(0);
    w.u16(0);
    read();
    EXPECT_EQ(batch.errorCode, 513);
    EXPECT_EQ(batch.secondCode, 77);
    EXPECT_EQ(batch.message, QStringLiteral("Нет прав"));
    EXPECT_FALSE(state.datasetsFilling);
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, ValuesGoToEachRequestInOrder)
{
    TRequest* first = add();
    TRequest* second = add();
    TRequest* third = add();
    writeHeader(w, 9);
    w.u16(3);
    // An entry is a value count, that many values, a result-set count and then the sets. This one
    // has two values and no sets.
    w.u16(2);
    w.value(TJValue(7));
    w.value(TJValue(QStringLiteral("семь")));
    w.u16(0);
    w.u16(0); // V = 0, S = 0: a request with no results
    w.u16(0);
    w.u16(1);
    w.value(TJValue(true));
    w.u16(0);
    read();
    ASSERT_EQ(first->resultParamCount(), 2);
    EXPECT_EQ(first->resultParam(0), TJValue(7));
    // Reading by index just before did not advance the running position, so this is still the
    // first value.
    EXPECT_EQ(first->nextResultParam(), TJValue(7));
    EXPECT_EQ(first->nextResultParam().toString(), QStringLiteral("семь"));
    EXPECT_EQ(second->resultParamCount(), 0);
    ASSERT_EQ(third->resultParamCount(), 1);
    EXPECT_EQ(third->resultParam(0), TJValue(true));
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, ExtraResultSetIsSkippedAndStreamStaysInStep)
{
    TRequest* first = add(1);
    TRequest* second = add(1);
    writeHeader(w, 9);
    w.u16(2);
    w.u16(0);
    w.u16(2);
    writeResultSet(w, kTwoCols, kTwoRows);
    // The request has only one dataset, so this second set has no sink. It must still be read to
    // its end, or the next request's entry would be taken from the middle of it.
    writeResultSet(w, {{"other", 4, 0}}, {{TJValue(99)}});
    w.u16(1);
    w.value(TJValue(5));
    w.u16(1);
    writeResultSet(w, {{"x", 4, 0}}, {{TJValue(3)}});
    read();
    EXPECT_EQ(sinks[0]->rows.size(), 2u);
    EXPECT_EQ(sinks[0]->fields, QStringList({"id", "name"}));
    EXPECT_EQ(first->resultParamCount(), 0);
    ASSERT_EQ(second->resultParamCount(), 1);
    EXPECT_EQ(second->resultParam(0), TJValue(5));
    ASSERT_EQ(sinks[1]->rows.size(), 1u);
    EXPECT_EQ(sinks[1]->rows[0][0], TJValue(3));
    EXPECT_TRUE(state.datasetsFilling);
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, ResultSetsWithoutDatasetsDoNotMarkFilling)
{
    add();
    writeHeader(w, 9);
    w.u16(1);
    w.u16(0);
    w.u16(1);
    writeResultSet(w, kTwoCols, kTwoRows);
    read();
    // The flag stands for data that went into a dataset, and a set that is merely skipped does not
    // raise it.
    EXPECT_FALSE(state.datasetsFilling);
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, AfterResponseOnceForEachLoadedSinkAfterEverything)
{
    add(2); // r0d0, r0d1: only the first receives a result set
    add(1); // r1d0
    TRequest* third = batch.addRequest(nullptr, 1);
    // The first sink now loads twice, once for the first request and once for the third, but must
    // get a single afterResponse() call.
    third->addDataset(sinks[0].get()); // the same dataset attached twice
    writeHeader(w, 9);
    w.u16(3);
    w.u16(0);
    w.u16(1);
    writeResultSet(w, kTwoCols, {});
    w.u16(0);
    w.u16(1);
    writeResultSet(w, kTwoCols, {});
    w.u16(0);
    w.u16(1);
    writeResultSet(w, kTwoCols, {});
    read();
    QStringList after;
    for (const QString& e : journal)
        if (e.endsWith(QLatin1String(":after")))
            after.append(e);
    EXPECT_EQ(after, QStringList({"r0d0:after", "r1d0:after"}));
    // the handlers come only once every result set is in
    const qsizetype firstAfter = journal.indexOf(QStringLiteral("r0d0:after"));
    // Two sinks were loaded, so their two "after" events have to be the last two entries of the
    // journal.
    EXPECT_EQ(firstAfter, journal.size() - 2);
    EXPECT_EQ(journal.count(QStringLiteral("r0d0:end ok")), 2);
    // A dataset for which no result set arrived is left alone completely: no beginLoad() and no
    // afterResponse().
    EXPECT_TRUE(sinks[1]->events.isEmpty());
}

TEST_F(ResponseRead, FailedResponseCallsNoAfterHandler)
{
    add(1);
    writeHeader(w, 9);
    w.u16(1);
    w.u16(0);
    w.u16(1);
    w.value(TJValue(-1));
    w.value(TJValue(QStringLiteral("ошибка сервера")));
    EXPECT_EQ(failure(), QStringLiteral("ошибка сервера"));
    // The flag is raised when loading begins and stays up after a failure, because by then the
    // dataset has already been touched.
    EXPECT_TRUE(state.datasetsFilling);
    EXPECT_EQ(sinks[0]->events, QStringList({"begin", "end failed"}));
}

TEST_F(ResponseRead, EntryCountMustMatchRequestCount)
{
    // The batch holds two requests, so one entry is too few and three are too many. Zero is
    // refused as well, because the header carries error code 0.
    for (int entries : {0, 1, 3}) {
        SCOPED_TRACE(entries);
        // A new batch for every round, so that nothing from an earlier response is left in it.
        TRequestBatch fresh;
        fresh.addRequest(nullptr, 1);
        fresh.addRequest(nullptr, 1);
        bytes.clear();
        writeHeader(w, 9);
        w.u16(uint16_t(entries));
        for (int i = 0; i < entries; ++i) {
            w.u16(0);
            w.u16(0);
        }
        TMemorySource src(bytes);
        TWireReader reader(src);
        try {
            ReadResponse(reader, fresh, 9, 30, state);
            FAIL() << "no error";
        } catch (const TFormatError& e) {
            EXPECT_EQ(e.code(), 2);
            EXPECT_EQ(e.message(), QStringLiteral("Неверное число ответов на запросы: %1 вместо 2").arg(entries));
        }
    }
}

TEST_F(ResponseRead, FailedBatchMayLeaveEntriesOut)
{
    add();
    add();
    // The error code 1 makes the difference: a failed batch of two requests may come with zero
    // entries, while the same count under code 0 is a format error.
    writeHeader(w, 9, 1, 0, QStringLiteral("Таблица не найдена"));
    w.u16(0);
    read();
    EXPECT_EQ(batch.errorCode, 1);
    EXPECT_EQ(batch.message, QStringLiteral("Таблица не найдена"));
    EXPECT_EQ(batch.request(0)->resultParamCount(), 0);
}

TEST_F(ResponseRead, EmptyBatchTakesZeroEntries)
{
    writeHeader(w, 9);
    w.u16(0);
    read();
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, HeaderMustStartWithR)
{
    add();
    // The length is passed explicitly because the array contains zero bytes, which would otherwise
    // end the string after the second byte.
    bytes = QByteArray("Q\x09\0\0\0\0\0\0\0\0", 10);
    // The detail shows the eight header bytes twice, as hex and as Windows-1251 text, so a reply
    // that is really plain text can be recognised.
    EXPECT_EQ(failure(), QStringLiteral("format: 51 09 00 00 00 00 00 00  (") + fromCp1251(bytes.left(8))
                             + QStringLiteral(")."));
}

TEST_F(ResponseRead, HeaderMustEchoRequestNumber)
{
    add();
    writeHeader(w, 8);
    w.u16(1);
    w.u16(0);
    w.u16(0);
    // The header is well formed apart from its echo, 8 instead of 9. The detail shows the bytes
    // received together with the number that was expected.
    EXPECT_EQ(failure(9), QStringLiteral("format: 52 08 00 00 00 00 00 00 (fRequestNo = 9)"));
}

TEST_F(ResponseRead, RequestNumberZeroAfterWrap)
{
    add();
    writeHeader(w, 0);
    w.u16(1);
    w.u16(0);
    w.u16(0);
    // Request numbers are a single byte, so 0 follows 255 and has to be accepted like any other
    // number.
    read(0);
    EXPECT_EQ(source->remaining(), 0);
}

TEST_F(ResponseRead, CutShortResponseIsFormatError)
{
    add(1);
    writeHeader(w, 9, 0, 0, QStringLiteral("ok"));
    w.u16(1);
    w.u16(1);
    w.value(TJValue(1));
    w.u16(1);
    writeResultSet(w, kTwoCols, kTwoRows);
    const QByteArray full = bytes;
    // The cuts fall in the header, the message, the counts, the value and the result set in turn.
    // Each must give a format error; the "<no error>" marker would fail the prefix check.
    for (qsizetype n = 0; n < full.size(); ++n) {
        bytes = full.left(n);
        EXPECT_TRUE(failure().startsWith(QLatin1String("format: "))) << n;
    }
}

} // namespace
