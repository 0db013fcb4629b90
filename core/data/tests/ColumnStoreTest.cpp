#include "core/data/ColumnStore.h"
#include "core/data/DataSet.h"
#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace zx;

TEST(ColumnStore, ChunkedArrayAcrossChunkBoundaries)
{
    TChunkedArray<int32_t, 3> a; // chunks of 8
    for (int i = 0; i < 30; ++i)
        a.push_back(i * 7);
    ASSERT_EQ(a.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(a[size_t(i)], i * 7);
    a.truncate(8);
    EXPECT_EQ(a.size(), 8u);
    a.push_back(-1);
    EXPECT_EQ(a[8], -1);
    EXPECT_EQ(a[7], 49);
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.memoryBytes(), 0u);
}

// The first chunk starts small and grows to a whole one, keeping its cells,
// while a truncated array reuses what it holds: a column of a few cells
// takes a few hundred bytes, not a chunk.
TEST(ColumnStore, TheFirstChunkGrowsKeepingItsCells)
{
    TChunkMemory shared(size_t(64) << 10);
    TChunkedArray<double> a;
    a.setMemory(&shared);
    a.push_back(0.5);
    EXPECT_LE(a.memoryBytes(), TChunkedArray<double>::kFirstChunk * sizeof(double) + 64);
    EXPECT_LE(shared.bytes(), size_t(1024));
    const size_t count = TChunkedArray<double>::kChunk * 2 + 7;
    for (size_t i = 1; i < count; ++i)
        a.push_back(double(i) + 0.5);
    ASSERT_EQ(a.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(a[i], double(i) + 0.5) << i;
    EXPECT_GE(a.memoryBytes(), count * sizeof(double));
    a.truncate(10);
    for (size_t i = 10; i < 300; ++i)
        a.push_back(-double(i));
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(a[i], i < 10 ? double(i) + 0.5 : -double(i)) << i;

    // Truncated while the first chunk is still small, then grown past it.
    TChunkedArray<int64_t> b;
    for (int i = 0; i < 40; ++i)
        b.push_back(i);
    b.truncate(5);
    for (int i = 5; i < 5000; ++i)
        b.push_back(i * 3);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(b[size_t(i)], i < 5 ? i : i * 3) << i;
    b.clear();
    EXPECT_EQ(b.memoryBytes(), 0u);
    b.push_back(42);
    EXPECT_EQ(b[0], 42);
}

// Columns of one table take their chunks from one memory: past its heap
// share they fill 2 MB blocks together, each keeping its own cells, and the
// memory is freed by its owner, not by a column that empties itself.
TEST(ColumnStore, ColumnsSharingMemoryKeepTheirCellsApart)
{
    TChunkMemory shared(size_t(64) << 10);
    TChunkedArray<int32_t> ints;
    TChunkedArray<double> reals;
    TTextArena texts;
    ints.setMemory(&shared);
    reals.setMemory(&shared);
    texts.setMemory(&shared);
    std::vector<uint32_t> refs;
    constexpr int kCount = 100000; // some 1.8 MB in all
    for (int i = 0; i < kCount; ++i) {
        ints.push_back(i);
        reals.push_back(i / 8.0);
        const QByteArray t = QByteArray::number(i);
        refs.push_back(texts.add(t.constData(), size_t(t.size())));
    }
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(ints[size_t(i)], i);
        ASSERT_EQ(reals[size_t(i)], i / 8.0);
        ASSERT_EQ(QByteArray(texts.at(refs[size_t(i)]), QByteArray::number(i).size()), QByteArray::number(i));
    }
    const size_t used = ints.memoryBytes() + reals.memoryBytes() + texts.memoryBytes();
    EXPECT_GE(shared.bytes(), size_t(kCount) * 12);
    EXPECT_LE(shared.bytes(), used + TChunkMemory::kBlock) << "at most one block partly unused";
    ints.clear();
    EXPECT_EQ(ints.memoryBytes(), 0u);
    EXPECT_GT(shared.bytes(), 0u);
    reals.clear();
    texts.clear();
    shared.clear();
    EXPECT_EQ(shared.bytes(), 0u);
}

TEST(ColumnStore, TextArenaKeepsTextsWhole)
{
    TTextArena arena;
    const QByteArray small(100, 'a');
    const QByteArray exact(int(TTextArena::kChunk), 'b');
    const QByteArray huge(int(TTextArena::kChunk) * 3 + 5, 'c');
    std::vector<std::pair<uint32_t, QByteArray>> stored;
    for (int i = 0; i < 700; ++i) // several chunks of small texts
        stored.emplace_back(arena.add(small.constData(), size_t(small.size())), small);
    stored.emplace_back(arena.add(exact.constData(), size_t(exact.size())), exact);
    stored.emplace_back(arena.add(huge.constData(), size_t(huge.size())), huge);
    stored.emplace_back(arena.add("tail", 4), QByteArray("tail"));
    for (const auto& [ref, text] : stored)
        ASSERT_EQ(QByteArray(arena.at(ref), text.size()), text);

    arena.overwrite(stored.back().first, "TA", 2);
    EXPECT_EQ(QByteArray(arena.at(stored.back().first), 4), QByteArray("TAil"));
    EXPECT_EQ(arena.add("", 0), 0u);
}

TEST(ColumnStore, LoadedColumnsReadBackEveryCell)
{
    // enough records to cross the chunk sizes of every column kind
    constexpr int kRows = 20000;
    TDataSet ds;
    TField* id = ds.addField("id", TFieldType::Integer);
    TField* big = ds.addField("big", TFieldType::Largeint);
    TField* amount = ds.addField("amount", TFieldType::Float);
    TField* name = ds.addField("name", TFieldType::String);
    ds.beginBulkLoad();
    for (int r = 0; r < kRows; ++r) {
        TWireCell i;
        i.type = TJValueType::Int32;
        i.i = r;
        TWireCell l;
        l.type = TJValueType::Int64;
        l.i = qint64(r) << 33;
        TWireCell d;
        d.type = r % 7 == 0 ? TJValueType::Null : TJValueType::Double;
        d.d = r / 4.0;
        const QByteArray text = QByteArray::number(r).repeated(r % 50);
        TWireCell t;
        t.type = r % 11 == 0 ? TJValueType::Null : TJValueType::Text;
        t.text = text;
        ds.bulkAppendCell(0, i);
        ds.bulkAppendCell(1, l);
        ds.bulkAppendCell(2, d);
        ds.bulkAppendCell(3, t);
        ds.bulkEndRecord();
    }
    ds.endBulkLoad();
    ASSERT_EQ(ds.recordCount(), kRows);
    for (int r = 0; r < kRows; ++r) {
        const TBookmark rec = ds.recordAt(r);
        ASSERT_EQ(id->intAt(rec), r);
        ASSERT_EQ(big->intAt(rec), qint64(r) << 33);
        ASSERT_EQ(amount->isNullAt(rec), r % 7 == 0);
        if (r % 7) {
            ASSERT_EQ(amount->floatAt(rec), r / 4.0);
        }
        ASSERT_EQ(name->isNullAt(rec), r % 11 == 0);
        if (r % 11) {
            ASSERT_EQ(name->textAt(rec), QByteArray::number(r).repeated(r % 50)) << r;
        }
    }
}
