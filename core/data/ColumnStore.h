#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace zx {

// Memory for the chunks of columns. The first heapBytes come from the heap
// chunk by chunk; beyond that chunks are carved from 2 MB blocks that the
// kernel may back with huge pages: touching the memory of a large load for
// the first time then costs a few faults instead of hundreds of thousands
// (and a huge page is cleared in less than half the time of its 512 small
// ones), while a small table stays small. Everything is freed together.
class TChunkMemory {
public:
    static constexpr size_t kBlock = size_t(2) << 20;

    explicit TChunkMemory(size_t heapBytes = kBlock) : m_heapBytes(heapBytes) {}
    TChunkMemory(const TChunkMemory&) = delete;
    TChunkMemory& operator=(const TChunkMemory&) = delete;
    ~TChunkMemory() { clear(); }

    // Uninitialised memory, aligned for any column type.
    char* allocate(size_t bytes);
    void clear();
    size_t bytes() const { return m_bytes; }

private:
    size_t m_heapBytes;
    std::vector<void*> m_blocks;
    char* m_free = nullptr; // unused rest of the last 2 MB block
    size_t m_freeSize = 0;
    size_t m_bytes = 0;
};

// A growable array in fixed chunks: appending never copies what is already
// stored past the first chunk, so loading a large result set touches each
// byte about once. The first chunk starts small and doubles up to the full
// size (the few cells it holds are copied on the way): a table of a thousand
// columns and a few rows, such as a pivot's, then asks for a few hundred
// bytes a column instead of a whole chunk each. Chunks come from the array's
// own memory, or from memory it shares with the other columns of a table
// (setMemory), which frees them all at once.
template<typename T, int Shift = 12>
class TChunkedArray {
    // Cells are moved as bytes when the first chunk grows.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kChunk = size_t(1) << Shift;
    static constexpr size_t kFirstChunk = kChunk < 64 ? kChunk : 64;

    T& operator[](size_t i) { return m_chunks[i >> Shift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return m_chunks[i >> Shift][i & (kChunk - 1)]; }

    // memory must outlive the chunks taken from it; null: the array's own.
    void setMemory(TChunkMemory* memory) { m_shared = memory; }

    void push_back(const T& v)
    {
        if (m_size == m_capacity)
            grow();
        (*this)[m_size++] = v;
    }
    size_t size() const { return m_size; }
    // Shared memory keeps the chunks until its owner frees it.
    void clear()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_memory.clear();
        m_size = 0;
        m_capacity = 0;
    }
    // Later pushes reuse the chunks beyond n.
    void truncate(size_t n)
    {
        if (n < m_size)
            m_size = n;
    }
    size_t memoryBytes() const { return m_capacity * sizeof(T) + m_chunks.capacity() * sizeof(T*); }

private:
    T* allocate(size_t cells)
    {
        return reinterpret_cast<T*>((m_shared ? *m_shared : m_memory).allocate(cells * sizeof(T)));
    }
    void grow()
    {
        if (m_capacity >= kChunk) {
            m_chunks.push_back(allocate(kChunk));
            m_capacity += kChunk;
            return;
        }
        const size_t capacity = m_capacity == 0 ? kFirstChunk : m_capacity * 2;
        T* first = allocate(capacity);
        if (m_chunks.empty())
            m_chunks.push_back(first);
        else {
            std::memcpy(static_cast<void*>(first), static_cast<const void*>(m_chunks[0]), m_size * sizeof(T));
            // The smaller chunk stays with the memory until it is freed.
            m_chunks[0] = first;
        }
        m_capacity = capacity;
    }

    std::vector<T*> m_chunks;
    TChunkMemory* m_shared = nullptr;
    TChunkMemory m_memory;
    size_t m_size = 0;
    // Cells the chunks hold: the first chunk's size until it is full, then
    // whole chunks.
    size_t m_capacity = 0;
};

// Text bytes of one column in 64 KB chunks. A reference packs the chunk
// number and the offset in it into 32 bits; a text never spans two chunks, and
// one longer than a chunk gets a chunk of its own.
class TTextArena {
public:
    static constexpr uint32_t kChunk = 65536;
    static constexpr uint32_t kMaxChunks = 65536;

    // memory must outlive the texts; null: the arena's own.
    void setMemory(TChunkMemory* memory) { m_shared = memory; }

    // Raises when the column outgrows 4 GB.
    uint32_t add(const char* data, size_t n);
    const char* at(uint32_t ref) const { return m_chunks[ref >> 16] + (ref & 0xFFFF); }
    // Overwrites a text in its place; n must not exceed the text's length.
    void overwrite(uint32_t ref, const char* data, size_t n);
    void clear();
    size_t memoryBytes() const { return m_bytes + m_chunks.capacity() * sizeof(char*); }

private:
    std::vector<char*> m_chunks;
    TChunkMemory* m_shared = nullptr;
    TChunkMemory m_memory;
    size_t m_bytes = 0;       // of the chunks
    uint32_t m_used = kChunk; // bytes used in the last chunk
};

} // namespace zx
