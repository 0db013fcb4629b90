// Decoding a large result set and encoding a long parameter list: the two
// places where the wire codec's cost grows with the data.
#include "core/wire/FieldType.h"
#include "core/wire/Request.h"
#include "core/wire/Wire.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdint>
#include <vector>

using namespace zx;

namespace {

constexpr int kRows = 100000;

struct ColumnDef {
    const char* name;
    int type;
    int size;
};

const ColumnDef kColumns[] = {
    {"id", 4, 0},           {"docDt", 93, 0},  {"price", 8, 15},  {"name", 12, 100}, {"code", 12, 20},
    {"comment", 12, 255},   {"city", 12, 40},  {"qty", 5, 0},     {"isActive", 16, 0}, {"bigId", -5, 0},
};

// A dataset's storage in miniature: one typed vector per column, texts in
// one byte arena, a null flag per cell.
class ColumnSink : public TResultSetSink {
public:
    struct Column {
        TFieldType kind = TFieldType::Unknown;
        std::vector<qint64> ints;
        std::vector<double> reals;
        std::vector<uint32_t> textEnd; // end offset of each text in the arena
        std::vector<uint8_t> isNull;
    };

    void beginLoad() override { columns.clear(); arena.clear(); }
    void defineField(const QString&, int, TFieldType kind, int) override
    {
        columns.emplace_back();
        columns.back().kind = kind;
    }
    void beginRows() override {}
    void beginRow() override {}
    void cell(int column, const TWireCell& v) override
    {
        Column& c = columns[size_t(column)];
        c.isNull.push_back(v.type == TJValueType::Null);
        switch (c.kind) {
        case TFieldType::String:
            arena.append(v.text.data(), v.text.size());
            c.textEnd.push_back(uint32_t(arena.size()));
            break;
        case TFieldType::Float:
        case TFieldType::DateTime:
            c.reals.push_back(v.d);
            break;
        default:
            c.ints.push_back(v.i);
            break;
        }
    }
    void endRow() override { ++rows; }
    void endLoad(bool) override {}

    std::vector<Column> columns;
    QByteArray arena;
    int rows = 0;
};

QByteArray makeResultSet()
{
    QRandomGenerator rng(42);
    QByteArray out;
    TWireWriter w(out);
    w.value(TJValue(int(std::size(kColumns))));
    for (const ColumnDef& c : kColumns) {
        w.value(TJValue::fromBytes(c.name));
        w.value(TJValue(c.type));
        w.value(TJValue(c.size));
        w.value(TJValue(0));
    }
    static const char* const cities[] = {"Москва", "Санкт-Петербург", "Казань", "Новосибирск"};
    for (int r = 0; r < kRows; ++r) {
        w.value(TJValue(0));
        w.value(TJValue(r + 1));
        w.value(TJValue::fromDays(45000 + r / 1000.0));
        w.value(TJValue(rng.bounded(100000) / 100.0));
        w.value(TJValue(QStringLiteral("Товар номер %1").arg(r)));
        w.value(r % 3 ? TJValue(QStringLiteral("A-%1").arg(rng.bounded(1000000))) : TJValue());
        w.value(r % 5 == 0 ? TJValue(QStringLiteral("Комментарий к строке, чуть длиннее остальных %1").arg(r))
                           : TJValue());
        w.value(TJValue(QString::fromUtf8(cities[r % 4])));
        w.value(TJValue::fromInt16(int16_t(rng.bounded(500))));
        w.value(TJValue(r % 2 == 0));
        w.value(TJValue(qint64(r) * 1000003LL));
    }
    w.value(TJValue(1));
    return out;
}

const QByteArray& resultSet()
{
    static const QByteArray bytes = makeResultSet();
    return bytes;
}

void BM_DecodeResultSet(benchmark::State& state)
{
    const QByteArray& bytes = resultSet();
    for (auto _ : state) {
        ColumnSink sink;
        TMemorySource source(bytes);
        TWireReader reader(source);
        ReadResultSet(reader, &sink, 30);
        benchmark::DoNotOptimize(sink.rows);
    }
    state.counters["rows"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_DecodeResultSet)->Unit(benchmark::kMillisecond);

// The same bytes skipped: a result set beyond the attached datasets.
void BM_SkipResultSet(benchmark::State& state)
{
    const QByteArray& bytes = resultSet();
    for (auto _ : state) {
        TMemorySource source(bytes);
        TWireReader reader(source);
        ReadResultSet(reader, nullptr, 30);
    }
    state.counters["rows"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_SkipResultSet)->Unit(benchmark::kMillisecond);

constexpr int kParams = 10000;

void fillRequest(TRequest* req)
{
    for (int i = 0; i < kParams; ++i) {
        switch (i % 5) {
        case 0: req->addParam(TJValue(i * 37)); break;
        case 1: req->addParam(TJValue(QStringLiteral("значение %1").arg(i))); break;
        case 2: req->addParam(TJValue(i * 0.25)); break;
        case 3: req->addParam(TJValue::fromDays(45000.5 + i)); break;
        default: req->addParam(TJValue()); break;
        }
    }
}

void BM_EncodeBatch(benchmark::State& state)
{
    TRequestBatch batch;
    fillRequest(batch.addRequest(nullptr, 8));
    int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray frame = EncodeBatchFrame(batch, 1);
        bytes += frame.size();
        benchmark::DoNotOptimize(frame.constData());
    }
    state.counters["params"] = benchmark::Counter(double(kParams) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeBatch)->Unit(benchmark::kMicrosecond);

// Building the request as callers do (addParam in blocks of 1000) and encoding it.
void BM_BuildAndEncodeBatch(benchmark::State& state)
{
    for (auto _ : state) {
        TRequestBatch batch;
        fillRequest(batch.addRequest(nullptr, 8));
        const QByteArray frame = EncodeBatchFrame(batch, 1);
        benchmark::DoNotOptimize(frame.constData());
    }
    state.counters["params"] = benchmark::Counter(double(kParams) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildAndEncodeBatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
