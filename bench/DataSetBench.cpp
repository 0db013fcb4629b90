// Loading a result set from memory into a client table: the path every list
// and card takes, measured apart from the network.
#include "core/data/JTable.h"
#include "core/wire/Wire.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <map>

using namespace zx;

namespace {

struct ColumnDef {
    const char* name;
    int type;
    int size;
};

// integer, date-time, numeric, four texts (two with nulls), small integer, double, boolean
const ColumnDef kColumns[] = {
    {"id", 4, 0},        {"docDt", 93, 0},   {"price", 3, 15}, {"name", 12, 100}, {"code", 12, 20},
    {"comment", 12, 255}, {"city", 12, 40},  {"qty", 5, 0},    {"weight", 8, 15}, {"isActive", 16, 0},
};

QByteArray makeResultSet(int rows)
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
    for (int r = 0; r < rows; ++r) {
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
        w.value(TJValue(rng.bounded(1000000) / 1000.0));
        w.value(TJValue(r % 2 == 0));
    }
    w.value(TJValue(1));
    return out;
}

const QByteArray& resultSet(int rows)
{
    static std::map<int, QByteArray> cache;
    auto it = cache.find(rows);
    if (it == cache.end())
        it = cache.emplace(rows, makeResultSet(rows)).first;
    return it->second;
}

void BM_LoadJTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QByteArray& bytes = resultSet(rows);
    TJTable table;
    size_t memory = 0;
    for (auto _ : state) {
        TMemorySource source(bytes);
        TWireReader reader(source);
        ReadResultSet(reader, &table, 30);
        benchmark::DoNotOptimize(table.recordCount());
        state.PauseTiming();
        memory = table.memoryBytes();
        table.close(); // freeing the columns is not part of decoding
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["bytes/row"] = double(memory) / rows;
    state.counters["wire bytes/row"] = double(bytes.size()) / rows;
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_LoadJTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading every cell of a loaded table the way a grid model does.
void BM_ReadCells(benchmark::State& state)
{
    const int rows = 100000;
    const QByteArray& bytes = resultSet(rows);
    TJTable table;
    TMemorySource source(bytes);
    TWireReader reader(source);
    ReadResultSet(reader, &table, 30);
    for (auto _ : state) {
        double sum = 0;
        qsizetype textBytes = 0;
        for (int row = 0; row < table.recordCount(); ++row) {
            const TBookmark rec = table.recordAt(row);
            for (int c = 0; c < table.fieldCount(); ++c) {
                const TField* f = table.field(c);
                if (f->isNullAt(rec))
                    continue;
                if (f->storageClass() == TStorageClass::Text)
                    textBytes += f->textAt(rec).size();
                else
                    sum += f->floatAt(rec);
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["cells/s"] = benchmark::Counter(double(rows) * std::size(kColumns) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
