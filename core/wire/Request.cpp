/*
 * Collects what a request sends and hands back what its response brought, checking limits and
 * indexes in the accessors defined here. Parameters go into blocks that stay in place once
 * allocated; results are a plain vector, filled through results() and then read by index or by a
 * forward cursor.
 */
#include "core/wire/Request.h"

#include "core/text/Error.h"

#include <new>

namespace zx {

TRequest::TRequest(TJTransport* connection, uint16_t kind) : m_connection(connection), m_kind(kind) {}

void TRequest::addParam(const TJValue& value)
{
    if (m_paramCount >= kMaxParamsInRequest)
        throw Error(QStringLiteral("Number of params in the requests exceeds maximal value (%1).")
                        .arg(kMaxParamsInRequest));
    // A new block is due when the count is a multiple of kBlock: the value with index 1000 opens
    // block 1 and takes its slot 0.
    if (m_paramCount % kBlock == 0) {
        try {
            m_blocks.push_back(std::make_unique<std::array<TJValue, kBlock>>());
        } catch (const std::bad_alloc&) {
            throw Error(QStringLiteral("!Out of memory fParamCount = %1").arg(m_paramCount));
        }
    }
    (*m_blocks[size_t(m_paramCount / kBlock)])[size_t(m_paramCount % kBlock)] = value;
    // Raised last, so a failed allocation leaves the count as it was.
    ++m_paramCount;
}

const TJValue& TRequest::param(int index) const
{
    if (index < 0 || index >= m_paramCount)
        throw Error(QStringLiteral("Index is out of bounds (%1, TRequest.param).").arg(index));
    return (*m_blocks[size_t(index / kBlock)])[size_t(index % kBlock)];
}

void TRequest::addDataset(TResultSetSink* dataset)
{
    m_datasets.append(dataset);
}

const TJValue& TRequest::resultParam(int index) const
{
    if (index < 0 || size_t(index) >= m_results.size())
        throw Error(QStringLiteral("Index is out of bounds (TRequest.resultParam)."));
    return m_results[size_t(index)];
}

// Moves the cursor past the value it returns; at the end it raises and the cursor stays.
const TJValue& TRequest::nextResultParam()
{
    if (m_nextResult < 0 || size_t(m_nextResult) >= m_results.size())
        throw Error(QStringLiteral("Index is out of bounds (%1, TRequest.nextResultParam).").arg(m_nextResult));
    return m_results[size_t(m_nextResult++)];
}

TRequest* TRequestBatch::addRequest(TJTransport* connection, uint16_t kind)
{
    if (m_requests.size() >= size_t(kMaxRequestsInBatch))
        throw Error(QStringLiteral("Number of requests in the batch exceeds maximal value (%1).")
                        .arg(kMaxRequestsInBatch));
    // Each request has its own allocation, so the pointer handed out survives growth of the
    // vector.
    m_requests.push_back(std::make_unique<TRequest>(connection, kind));
    return m_requests.back().get();
}

} // namespace zx
