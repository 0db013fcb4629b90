#pragma once

#include "core/wire/JValue.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zx {

class TJTransport;
class TResultSetSink;

constexpr int kMaxRequestsInBatch = 65535;
constexpr int kMaxParamsInRequest = 16777215;

// One request of a batch: kind, parameters in wire order, the datasets that
// receive its result sets, and the result values of the response.
class TRequest {
public:
    TRequest(TJTransport* connection, uint16_t kind);

    TJTransport* connection() const { return m_connection; }
    uint16_t kind() const { return m_kind; }

    // Parameters grow in blocks of 1000 values, so long lists never copy.
    // Raises "Number of params in the requests exceeds maximal value (16777215)."
    void addParam(const TJValue& value);
    int paramCount() const { return m_paramCount; }
    const TJValue& param(int index) const;

    // Attaches the dataset that receives the request's next result set (not owned).
    void addDataset(TResultSetSink* dataset);
    const QList<TResultSetSink*>& datasets() const { return m_datasets; }

    // Results. "Index is out of bounds (TRequest.resultParam)."
    const TJValue& resultParam(int index) const;
    // "Index is out of bounds (N, TRequest.nextResultParam)."
    const TJValue& nextResultParam();
    int resultParamCount() const { return int(m_results.size()); }

    // Filled by the response reader.
    std::vector<TJValue>& results() { return m_results; }

private:
    static constexpr int kBlock = 1000;
    TJTransport* m_connection = nullptr;
    uint16_t m_kind = 0;
    int m_paramCount = 0;
    std::vector<std::unique_ptr<std::array<TJValue, kBlock>>> m_blocks;
    QList<TResultSetSink*> m_datasets;
    std::vector<TJValue> m_results;
    int m_nextResult = 0;
};

// A batch of requests sent in one frame and answered by one response.
// The batch owns its requests.
class TRequestBatch {
public:
    TRequestBatch() = default;
    TRequestBatch(const TRequestBatch&) = delete;
    TRequestBatch& operator=(const TRequestBatch&) = delete;

    // Raises "Number of requests in the batch exceeds maximal value (65535)."
    TRequest* addRequest(TJTransport* connection, uint16_t kind);
    int count() const { return int(m_requests.size()); }
    TRequest* request(int index) const { return m_requests[size_t(index)].get(); }

    uint16_t errorCode = 0;
    uint16_t secondCode = 0;
    QString message; // the server's message, decoded from 1251

private:
    std::vector<std::unique_ptr<TRequest>> m_requests;
};

} // namespace zx
