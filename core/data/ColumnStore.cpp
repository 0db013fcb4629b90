/*
 * Hands out chunk memory for columns and packs text bytes into 64 KB chunks taken from it. A text
 * arena draws on its own memory or on one shared with other columns; single pieces are never
 * returned, only everything at once by clear.
 */
#include "core/data/ColumnStore.h"

#include "core/text/Error.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zx {

// ---- TChunkMemory -------------------------------------------------------------

char* TChunkMemory::allocate(size_t bytes)
{
    // Rounding up to 16 (100 becomes 112) keeps the next piece carved from a block aligned.
    bytes = (bytes + 15) & ~size_t(15);
    // Pieces above 512 KB always get their own allocation, so they cannot use up a block.
    if (m_bytes < m_heapBytes || bytes > kBlock / 4) {
        void* p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        m_blocks.push_back(p);
        m_bytes += bytes;
        return static_cast<char*>(p);
    }
    // The unused rest of the previous block is given up until clear.
    if (m_freeSize < bytes) {
        void* p = std::aligned_alloc(kBlock, kBlock);
        if (!p)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(p, kBlock, MADV_HUGEPAGE); // a hint: refused, the block simply stays in small pages
#endif
        m_blocks.push_back(p);
        m_bytes += kBlock;
        m_free = static_cast<char*>(p);
        m_freeSize = kBlock;
    }
    char* out = m_free;
    m_free += bytes;
    m_freeSize -= bytes;
    return out;
}

void TChunkMemory::clear()
{
    for (void* p : m_blocks)
        std::free(p);
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_free = nullptr;
    m_freeSize = 0;
    m_bytes = 0;
}

// ---- TTextArena -----------------------------------------------------------------

uint32_t TTextArena::add(const char* data, size_t n)
{
    // Reference 0 is also that of the first stored text, so the length must tell them apart.
    if (n == 0)
        return 0;
    if (n > kChunk || m_used + n > kChunk) {
        if (m_chunks.size() >= kMaxChunks)
            throw Error(QStringLiteral("Text column is too large (more than 4 GB)"));
        const size_t size = n > kChunk ? n : kChunk;
        m_chunks.push_back((m_shared ? *m_shared : m_memory).allocate(size));
        m_bytes += size;
        m_used = 0;
    }
    // Chunk 2 at offset 10 gives 0x2000A; the chunk limit keeps the number within the upper 16
    // bits.
    const uint32_t ref = uint32_t((m_chunks.size() - 1) << 16) | m_used;
    std::memcpy(m_chunks.back() + m_used, data, n);
    // An oversized text fills its chunk: the next text starts a new one.
    m_used = n > kChunk ? kChunk : m_used + uint32_t(n);
    return ref;
}

void TTextArena::overwrite(uint32_t ref, const char* data, size_t n)
{
    if (n)
        std::memcpy(m_chunks[ref >> 16] + (ref & 0xFFFF), data, n);
}

void TTextArena::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_memory.clear();
    m_bytes = 0;
    // Marks the last chunk as full, so the next add allocates one before touching the empty list.
    m_used = kChunk;
}

} // namespace zx
