#pragma once

#include "core/text/Error.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace zx {

class TRequestBatch;

// ---- Writing ---------------------------------------------------------------

// Appends big-endian wire data to a byte array. Used by the client's send path
// and by the development server alike.
class TWireWriter {
public:
    explicit TWireWriter(QByteArray& out) : m_out(out) {}

    void u8(uint8_t v);
    void u16(uint16_t v);
    void u24(uint32_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void raw(QByteArrayView bytes);

    // One tagged value; the integer width is chosen by value (tags 4, 9, 7),
    // 64-bit and unsigned 32-bit always take tag 8; texts of up to 255 bytes
    // take tag 1, longer ones tag 2.
    void value(const TJValue& v);
    // A parameter count in the short (2 bytes, up to 65534) or long form
    // (FF FF then 3 bytes).
    void paramCount(uint32_t count);

private:
    QByteArray& m_out;
};

// Request-batch frame: "Q", request number, R, then each request.
QByteArray EncodeBatchFrame(const TRequestBatch& batch, uint8_t requestNo);

// ---- Reading ---------------------------------------------------------------

// Where wire bytes come from. read() delivers exactly n bytes or raises
// (time-out, closed connection). timeoutSec is the caller's time-out for the
// first byte of this read (0 = none); the source applies its own stall rule
// between bytes.
//
// A source that holds bytes which have arrived (a receive buffer, a buffer in
// memory) shows them as ready(): a reader may parse them in place and take()
// what it used, so that the values of a large answer cost no call each. Its
// read() takes the ready bytes first. A source without such a buffer shows
// nothing ready and is read through read() alone.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual void read(char* dst, qsizetype n, int timeoutSec) = 0;

    QByteArrayView ready() const { return QByteArrayView(m_ready, m_readyEnd - m_ready); }
    // n must not exceed ready().size().
    void take(qsizetype n) { m_ready += n; }

protected:
    void setReady(const char* begin, const char* end)
    {
        m_ready = begin;
        m_readyEnd = end;
    }
    // Copies up to n ready bytes and returns how many.
    qsizetype takeReady(char* dst, qsizetype n);

    const char* m_ready = nullptr;
    const char* m_readyEnd = nullptr;
};

// A byte source over a buffer in memory; running out raises a format error.
class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(QByteArrayView data) { setReady(data.data(), data.data() + data.size()); }
    void read(char* dst, qsizetype n, int timeoutSec) override;
    qsizetype remaining() const { return m_readyEnd - m_ready; }
};

// A malformed response: the connection turns it into error 2 with this detail.
class TFormatError : public Error {
public:
    explicit TFormatError(const QString& detail) : Error(detail, 2) {}
};

// The read time-out inside an answer (stalls, message, counts, values).
constexpr int kInnerTimeoutSec = 30;

// One wire cell as read: a view valid only for the duration of the call that
// receives it (texts point into the reader's scratch buffer).
struct TWireCell {
    TJValueType type = TJValueType::Null;
    qint64 i = 0;     // integers and booleans
    double d = 0;     // Double, Single (widened), DateTime (days)
    QByteArrayView text;

    TJValue toValue() const;
};

// Reads tagged values. Raises "Unknown variant type N(TJTransport.recvVariant)."
// for a tag above 12.
class TWireReader {
public:
    explicit TWireReader(TByteSource& source) : m_source(source) {}

    uint8_t u8(int timeoutSec = kInnerTimeoutSec);
    uint16_t u16(int timeoutSec = kInnerTimeoutSec);
    uint32_t u24(int timeoutSec = kInnerTimeoutSec);
    uint32_t u32(int timeoutSec = kInnerTimeoutSec);
    uint64_t u64(int timeoutSec = kInnerTimeoutSec);
    QByteArray bytes(qsizetype n, int timeoutSec = kInnerTimeoutSec);

    TJValue value(int timeoutSec = kInnerTimeoutSec);
    // Same as value() without allocating for texts; the view lives until the next read.
    const TWireCell& cell(int timeoutSec = kInnerTimeoutSec);

    TByteSource& source() { return m_source; }

private:
    // A value whole among the source's ready bytes, read in place; false
    // (nothing taken) when it is not, or when its tag is unknown.
    bool readyCell(TWireCell& c);

    TByteSource& m_source;
    QByteArray m_scratch;
    TWireCell m_cell;
};

// Receives one result set. The reader calls, in order: beginLoad, defineField
// for each column, beginRows, then for each row beginRow / cell... / endRow,
// and always endLoad (ok = false when the load failed). A dataset keeps its
// own bookkeeping (handlers, key re-location, calculated fields) around these.
class TResultSetSink {
public:
    virtual ~TResultSetSink() = default;
    virtual void beginLoad() = 0;
    virtual void defineField(const QString& name, int typeNumber, TFieldType kind, int size) = 0;
    // The decimals of the field just defined, when the column is fixed-point
    // and the server tells them: a column of two is money.
    virtual void fieldScale(int scale) { (void)scale; }
    virtual void beginRows() = 0;
    virtual void beginRow() = 0;
    virtual void cell(int column, const TWireCell& value) = 0;
    virtual void endRow() = 0;
    virtual void endLoad(bool ok) = 0;
    // Called once per response after every result set of the batch is in
    // (only for sinks that received a result set).
    virtual void afterResponse() {}
    // The batch failed after rows began to arrive: the dataset must not keep a
    // half-loaded picture.
    virtual void closeDataset() {}
};

// Largest column size a result set may declare.
constexpr int kMaxFieldSize = 8191;
// More columns than any server can return: a larger count is a malformed response.
constexpr int kMaxResultColumns = 65535;

// Reads one result set into the sink, or skips it when the sink is null.
// An error result set (count -1, status 2) raises the server's text as it came.
// firstTimeoutSec applies to the first row status only: the server may think
// before its rows begin; every other read of the set allows 30 s.
void ReadResultSet(TWireReader& reader, TResultSetSink* sink, int firstTimeoutSec);

// State the connection needs from reading a response.
struct TResponseReadState {
    bool datasetsFilling = false; // a result set began loading into a dataset
};

// Reads a response frame into the batch: header (with timeoutSec), message,
// then one entry per request. A header not starting with "R", a wrong echo of
// the request number, or an entry count that differs from the batch's request
// count raise TFormatError. Server error codes are stored, not raised.
void ReadResponse(TWireReader& reader, TRequestBatch& batch, uint8_t requestNo,
                  int timeoutSec, TResponseReadState& state);

// Every byte as two upper-case hex digits followed by a blank.
QString HexDump(QByteArrayView bytes);

// ---- Stream scrambling -----------------------------------------------------

// Obfuscation of the byte stream, one instance per direction. The key may be
// replaced mid-stream (the handshake does it) without resetting the position.
class TStreamScrambler {
public:
    void setKey(const QByteArray& key);
    const QByteArray& key() const { return m_key; }
    void reset() { m_pos = 0; m_prev = 0; } // after every reconnect
    void clear() { setKey({}); reset(); }

    void encode(char* data, qsizetype n); // plain -> wire
    void decode(char* data, qsizetype n); // wire -> plain

private:
    // The key's bytes times 5, repeated past the key's length for one block
    // of decoding, so that a block reads its key bytes in one run.
    static constexpr qsizetype kDecodeBlock = 256;

    QByteArray m_key;
    std::vector<uint8_t> m_keyRun;
    int m_pos = 0;
    uint8_t m_prev = 0;
};

} // namespace zx
