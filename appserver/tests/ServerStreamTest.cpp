// Large answers of zx-server: streamed in chunks past a threshold, held whole
// below it, late failures reported inside the stream.

#include "appserver/tests/ServerTestKit.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/QtPrinters.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

// The client's side of the wire written by hand, to see the answer's bytes.
struct WireRequest {
    uint16_t kind;
    std::vector<TJValue> params;
};

QByteArray batchFrame(uint8_t requestNo, const std::vector<WireRequest>& requests)
{
    QByteArray b;
    TWireWriter w(b);
    w.u8('Q');
    w.u8(requestNo);
    w.u16(uint16_t(requests.size()));
    for (const WireRequest& r : requests) {
        w.u16(r.kind);
        w.paramCount(uint32_t(r.params.size()));
        for (const TJValue& v : r.params)
            w.value(v);
    }
    return b;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// ---- Chunks ------------------------------------------------------------------------

namespace {

class RecordingChunkSink : public TChunkSink {
public:
    explicit RecordingChunkSink(int failAt = -1) : m_failAt(failAt) {}
    void send(QByteArray& plain) override
    {
        std::lock_guard lock(m_mutex);
        if (m_failAt >= 0 && int(m_chunks.size()) >= m_failAt)
            throw TConnectionEnded("closed by the client");
        // a copy of the bytes: the stream fills the buffer again
        m_chunks.push_back(QByteArray(plain.constData(), plain.size()));
    }
    std::vector<QByteArray> chunks()
    {
        std::lock_guard lock(m_mutex);
        return m_chunks;
    }

private:
    int m_failAt;
    std::mutex m_mutex;
    std::vector<QByteArray> m_chunks;
};

// A set of n rows of a number and a text, as the handlers write one.
void writeRows(TAnswerStream& out, int n)
{
    TWireWriter w(out.bytes());
    w.u16(0);
    w.u16(1);
    w.value(TJValue(2));
    for (const char* name : {"ID", "NAME"}) {
        w.value(TJValue(QString::fromLatin1(name)));
        w.value(TJValue(12));
        w.value(TJValue(40));
        w.value(TJValue(0));
    }
    out.flush();
    const QByteArray text(60, 'x');
    for (int i = 0; i < n; ++i) {
        w.value(TJValue(0));
        w.value(TJValue(i));
        w.value(TJValue::fromBytes(text + QByteArray::number(i)));
        out.rowDone();
    }
    w.value(TJValue(1));
}

QByteArray heldFrame(int rows)
{
    TAnswerStream held(7, 1, nullptr);
    held.setStreamable(true);
    writeRows(held, rows);
    held.finish();
    return held.takeFrame();
}

} // namespace

TEST(AnswerStream, ChunksJoinIntoTheFrameOfAHeldAnswer)
{
    const struct {
        int rows;
        qsizetype threshold;
        bool streamable;
        bool streams;
    } cases[] = {
        {30000, 1000, true, true},
        {30000, 0, true, true},
        {10000, TAnswerStream::kDefaultThreshold, true, false}, // about 700 KB
        {30000, 1000, false, false},                         // a batch that changes data
        {0, 0, true, false},                                  // nothing beyond the header
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " rows, threshold " << k.threshold);
        RecordingChunkSink sink;
        {
            TAnswerStream out(7, 1, &sink, k.threshold);
            out.setStreamable(k.streamable);
            writeRows(out, k.rows);
            EXPECT_EQ(out.streaming(), k.streams);
            out.finish();
        }
        const std::vector<QByteArray> chunks = sink.chunks();
        QByteArray joined;
        for (const QByteArray& c : chunks)
            joined += c;
        EXPECT_EQ(joined, heldFrame(k.rows));
        if (!k.streams) {
            EXPECT_EQ(chunks.size(), 1u);
            continue;
        }
        EXPECT_GT(chunks.size(), 5u);
        // after the held part, no chunk grows past its size and one row (a
        // status, a number and a text of 60 bytes and the row's digits)
        constexpr qsizetype kLongestRow = 2 + 5 + 2 + 60 + 5;
        for (size_t i = 1; i < chunks.size(); ++i)
            EXPECT_LE(chunks[i].size(), TAnswerStream::kChunkSize + kLongestRow) << i;
    }
}

TEST(AnswerStream, AFailedBatchBecomesTheErrorHeaderAndEmptyEntries)
{
    RecordingChunkSink sink;
    TAnswerStream out(9, 2, &sink);
    out.setStreamable(true);
    writeRows(out, 1000);
    out.fail(1, QStringLiteral("Ошибка"));
    out.finish();
    ASSERT_EQ(sink.chunks().size(), 1u);
    EXPECT_EQ(hex(sink.chunks()[0]), QStringLiteral("5209000100000006cef8e8e1eae00002") + QStringLiteral("00000000") + QStringLiteral("00000000"));
}

TEST(AnswerStream, AClientThatLeftIsRaisedAtTheNextChunk)
{
    RecordingChunkSink sink(2);
    TAnswerStream out(1, 1, &sink, 0);
    out.setStreamable(true);
    EXPECT_THROW(writeRows(out, 2000000), TConnectionEnded);
    EXPECT_LE(sink.chunks().size(), 2u);
}

// ---- Small answers keep their bytes ----------------------------------------------

// The bytes below were taken from the server before answers could stream: a
// small answer must not change by a single byte.
TEST(ServerStreamBytes, SmallAnswersKeepTheirBytes)
{
    InProcessServer server;
    RawClient c(server.portText());
    ASSERT_TRUE(c.isOk());
    ASSERT_EQ(c.login(QStringLiteral("Admin"), QString()), 0);
    const QString mixed = QStringLiteral(
        "select 1 as a, cast('Привет' as varchar(20)) as b, 2.5e0 as c, cast(null as integer) as d, "
        "cast(12.34 as numeric(9,2)) as e, timestamp '2025-01-02 03:04:05.678' as f, "
        "cast(123456789012 as bigint) as g, true as h, cast(-300 as smallint) as i, date '2024-02-29' as j "
        "from rdb$database");
    const struct {
        const char* name;
        std::vector<WireRequest> batch;
        const char* expected;
    } cases[] = {
        {"two queries and one by version",
         {{1, {TJValue(mixed)}},
          // A fixed smallint in place of the engine's relation counter,
          // which grows with every table the schema gains.
          {64, {TJValue(QString()), TJValue(QStringLiteral("select cast(155 as smallint) as id from rdb$database")),
                TJValue(0)}},
          {1, {TJValue(QStringLiteral("select rdb$relation_id from rdb$database where 1 = 0"))}}},
         "5201000000000000000300000001040a010161040404000400010162040c041404000101630408040f04000101640404"
         "04000400010165040204090402010166045d0400040001016704fb040004000101680410040004000101690405040004"
         "0001016a045b04000400040004010106cff0e8e2e5f205400400000000000000054028ae147ae147ae030000019424f8"
         "632e080000001cbe991a140b09fed4030000018df2292800040100010100000104010102696404050400040004000900"
         "9b0401000000010401010f7264622472656c6174696f6e5f69640405040004000401"},
        {"a failing statement",
         {{1, {TJValue(QStringLiteral("select nope from rdb$database"))}}},
         "520200010000005344796e616d69632053514c204572726f720a2d53514c206572726f7220636f6465203d202d323036"
         "0a2d436f6c756d6e20756e6b6e6f776e0a2d4e4f50450a2d4174206c696e6520312c20636f6c756d6e20380001000000"
         "00"},
        {"an empty batch", {}, "52030000000000000000"},
    };
    uint8_t no = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c.send(batchFrame(++no, k.batch));
        EXPECT_EQ(hex(c.readUntilQuiet()), QString::fromLatin1(k.expected));
    }
}

// ---- Streamed answers ----------------------------------------------------------------

namespace {

constexpr int kRows = 50000;
constexpr int kFailAt = 30000; // the row whose value the engine cannot compute

const QString kAllRows = QStringLiteral("select id, name, amount from tbStreamRows order by id");

// One streaming server (answers past a few KB go out in chunks of their own
// size) and one that holds answers of this size whole, over the same rows.
class StreamTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        s_streaming = new InProcessServer([](TServerConfig& c) { c.streamThreshold = 4096; });
        s_holding = new InProcessServer([](TServerConfig& c) { c.streamThreshold = qint64(64) << 20; });
        for (InProcessServer* s : {s_streaming, s_holding}) {
            auto c = s->client();
            ExecSql(*c, QStringLiteral("create table tbStreamRows (id integer not null primary key, "
                                       "name varchar(40), amount double precision)"));
            ExecSql(*c, QStringLiteral("execute block as declare n integer = 1; begin while (n <= %1) do begin "
                                       "insert into tbStreamRows values (:n, 'Строка ' || :n, :n * 0.5); "
                                       "n = n + 1; end end")
                            .arg(kRows));
            ExecSql(*c, QStringLiteral("create exception exFailedCommit 'Фиксация отклонена'"));
            // A commit fails when the transaction asked for it: the one way
            // to make a read-only batch fail at its very end.
            ExecSql(*c, QStringLiteral("create trigger trFailCommit on transaction commit as begin "
                                       "if (rdb$get_context('USER_TRANSACTION', 'failCommit') = '1') then "
                                       "exception exFailedCommit; end"));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_streaming;
        delete s_holding;
        s_streaming = s_holding = nullptr;
    }
    static InProcessServer& server() { return GetParam() ? *s_streaming : *s_holding; }

    void SetUp() override { client = server().client(); }

    // Runs one kind-1 request per query, each into its own sink.
    void runBatch(const QStringList& queries, std::vector<std::unique_ptr<RecordingSink>>& sinks)
    {
        client->clearBatch();
        for (const QString& sql : queries) {
            sinks.push_back(std::make_unique<RecordingSink>());
            TRequest* r = client->addRequest(1);
            r->addParam(TJValue(sql));
            r->addDataset(sinks.back().get());
        }
        client->execute(30);
    }

    static InProcessServer* s_streaming;
    static InProcessServer* s_holding;
    std::unique_ptr<TJClient> client;
};

InProcessServer* StreamTest::s_streaming = nullptr;
InProcessServer* StreamTest::s_holding = nullptr;

QString failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST_P(StreamTest, ALargeSetArrivesWholeAndInOrder)
{
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    runBatch({kAllRows, QStringLiteral("select id from tbStreamRows where id <= 3 order by id"), kAllRows}, sinks);
    for (size_t s : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(s);
        const RecordingSink& sink = *sinks[s];
        EXPECT_TRUE(sink.lastLoadOk);
        ASSERT_EQ(sink.rows.size(), size_t(kRows));
        for (int i = 0; i < kRows; ++i) {
            const std::vector<TJValue>& row = sink.rows[size_t(i)];
            ASSERT_EQ(row.size(), 3u);
            ASSERT_EQ(row[0].toInt(), i + 1);
            ASSERT_EQ(row[1].toString(), QStringLiteral("Строка %1").arg(i + 1));
            ASSERT_EQ(row[2].toDouble(), (i + 1) * 0.5);
        }
    }
    ASSERT_EQ(sinks[1]->rows.size(), 3u);
    EXPECT_EQ(sinks[1]->rows[2][0].toInt(), 3);
    // the connection stays in step for the next batch
    RecordingSink after;
    Select(*client, after, QStringLiteral("select count(*) from tbStreamRows"));
    EXPECT_EQ(after.rows.at(0).at(0).toInt(), kRows);
}

// Whether the failure comes before anything went out or in the middle of
// the rows, the client raises the engine's text and keeps no dataset of the
// batch open; the next batch works.
TEST_P(StreamTest, LateFailuresAreRaisedAndLeaveNoHalfTable)
{
    const struct {
        const char* name;
        QStringList queries;
        const char* text; // part of the message
    } cases[] = {
        {"an engine error in a row",
         {QStringLiteral("select id, 1 / (id - %1) from tbStreamRows").arg(kFailAt)},
         "divide by zero"},
        {"a query failing after a large set",
         {kAllRows, QStringLiteral("select nope from rdb$database")},
         "NOPE"},
        {"a query failing after a large set and before another",
         {kAllRows, QStringLiteral("select nope from rdb$database"), kAllRows},
         "NOPE"},
        {"a failing commit",
         {kAllRows, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'failCommit', '1') from rdb$database")},
         "Фиксация отклонена"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TJTable first;
        first.JClient = client.get();
        std::vector<std::unique_ptr<RecordingSink>> sinks;
        client->clearBatch();
        TRequest* r = client->addRequest(1);
        r->addParam(TJValue(k.queries[0]));
        r->addDataset(&first);
        for (qsizetype i = 1; i < k.queries.size(); ++i) {
            sinks.push_back(std::make_unique<RecordingSink>());
            TRequest* more = client->addRequest(1);
            more->addParam(TJValue(k.queries[i]));
            more->addDataset(sinks.back().get());
        }
        const QString failure = failureOf([&] { client->execute(30); });
        EXPECT_TRUE(failure.contains(QString::fromUtf8(k.text), Qt::CaseInsensitive)) << failure.toStdString();
        EXPECT_FALSE(first.active());
        for (const auto& sink : sinks)
            EXPECT_FALSE(sink->loads > 0 && sink->lastLoadOk);
        RecordingSink after;
        EXPECT_NO_THROW(Select(*client, after, QStringLiteral("select count(*) from tbStreamRows")));
    }
}

TEST_P(StreamTest, AFailedCommitKeepsNothingOfTheBatch)
{
    // A selectable procedure may write; the failing commit must undo it.
    ExecSql(*client, QStringLiteral("create table tbStreamMarks (id integer)"));
    ExecSql(*client, QStringLiteral("create procedure spStreamMark returns (id integer) as "
                                    "declare x integer; begin "
                                    "insert into tbStreamMarks values (1); "
                                    "x = rdb$set_context('USER_TRANSACTION', 'failCommit', '1'); "
                                    "for select id from tbStreamRows into :id do suspend; end"));
    std::vector<std::unique_ptr<RecordingSink>> sinks;
    EXPECT_TRUE(failureOf([&] { runBatch({QStringLiteral("select id from spStreamMark")}, sinks); })
                    .contains(QStringLiteral("Фиксация отклонена")));
    RecordingSink marks;
    Select(*client, marks, QStringLiteral("select count(*) from tbStreamMarks"));
    EXPECT_EQ(marks.rows.at(0).at(0).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, StreamTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Streamed" : "Held");
                         });

// One server that streams answers past a few KB.
class ServerStreamEdges : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new InProcessServer([](TServerConfig& c) { c.streamThreshold = 4096; }); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static InProcessServer* s_server;
};

InProcessServer* ServerStreamEdges::s_server = nullptr;

// With a small threshold the rows of a set go out before it ends: a failure
// in row N reaches the client after the rows before it.
TEST_F(ServerStreamEdges, AnEngineErrorInARowComesAfterTheRowsBeforeIt)
{
    auto client = s_server->client();
    RecordingSink sink;
    const QString failure = failureOf([&] {
        Select(*client, sink,
               QStringLiteral("with recursive n(i) as (select 1 from rdb$database union all "
                              "select i + 1 from n where i < 1000) select i, 'Строка ' || i, 1 / (i - 900) from n"));
    });
    EXPECT_TRUE(failure.contains(QLatin1String("divide by zero"), Qt::CaseInsensitive)) << failure.toStdString();
    EXPECT_EQ(sink.loads, 1);
    EXPECT_FALSE(sink.lastLoadOk);
    // the rows before the failing one, each whole
    ASSERT_GE(sink.rows.size(), 100u);
    EXPECT_LT(sink.rows.size(), 900u);
    EXPECT_EQ(sink.rows.back().at(0).toInt(), int(sink.rows.size()));
}

TEST_F(ServerStreamEdges, AClientLeavingMidStreamEndsTheServersCursor)
{
    InProcessServer& server = *s_server;
    auto admin = server.client();
    RecordingSink before;
    const QString attachments = QStringLiteral("select count(*) from mon$attachments where mon$system_flag = 0");
    Select(*admin, before, attachments);
    const int connections = server.server().activeConnections();
    {
        RawClient c(server.portText());
        ASSERT_TRUE(c.isOk());
        ASSERT_EQ(c.login(QStringLiteral("Admin"), QString()), 0);
        // far more rows than the socket's buffers hold
        c.send(batchFrame(1, {{1, {TJValue(QStringLiteral(
                                      "with recursive n(i) as (select 1 from rdb$database union all "
                                      "select i + 1 from n where i < 1000) "
                                      "select a.i, b.i, 'Строка номер ' || a.i || ' ' || b.i from n a, n b"))}}}));
        QByteArray head(64 * 1024, 0);
        c.read(head.data(), head.size(), 20);
        c.close();
    }
    EXPECT_TRUE(server.server().waitFor([&] { return server.server().activeConnections() == connections; }, 20000));
    RecordingSink after;
    Select(*admin, after, attachments);
    EXPECT_EQ(after.rows.at(0).at(0).toInt(), before.rows.at(0).at(0).toInt());
}
