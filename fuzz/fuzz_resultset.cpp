// Result sets come straight off the socket: whatever the bytes, reading one
// must end in a result or a zx::Error, never in a crash or a leak. Values
// whole in the receive buffer are parsed in place, values cut by its end are
// read through the source: both ways must read the same cells and fail the
// same way, wherever the buffer ends.
#include "core/wire/Wire.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Shows the input a few bytes at a time, as a receive buffer that the socket
// fills in small reads.
class PieceSource : public zx::TByteSource {
public:
    PieceSource(QByteArrayView bytes, qsizetype piece) : m_bytes(bytes), m_piece(piece) { showNext(); }
    // Runs out as a buffer in memory does, with its words.
    void read(char* dst, qsizetype n, int) override
    {
        const qsizetype remaining = m_bytes.size() - m_shown + ready().size();
        if (n < 0 || n > remaining)
            throw zx::TFormatError(
                QStringLiteral("Ответ оборван: нужно %1 байт, осталось %2").arg(n).arg(remaining));
        qsizetype got = takeReady(dst, n);
        while (got < n) {
            showNext();
            got += takeReady(dst + got, n - got);
        }
    }

private:
    void showNext()
    {
        const qsizetype k = std::min(m_piece, m_bytes.size() - m_shown);
        setReady(m_bytes.data() + m_shown, m_bytes.data() + m_shown + k);
        m_shown += k;
    }
    QByteArrayView m_bytes;
    qsizetype m_piece;
    qsizetype m_shown = 0;
};

// Everything the reader handed over, in order, as bytes to compare.
class RecordingSink : public zx::TResultSetSink {
public:
    void beginLoad() override { log += 'L'; }
    void defineField(const QString& name, int type, zx::TFieldType, int size) override
    {
        log += 'F' + name.toUtf8() + ':' + QByteArray::number(type) + ':' + QByteArray::number(size);
    }
    void beginRows() override { log += 'B'; }
    void beginRow() override { log += 'R'; }
    void cell(int column, const zx::TWireCell& value) override
    {
        log += 'C' + QByteArray::number(column) + ':' + QByteArray::number(int(value.type)) + ':';
        zx::TWireWriter(log).value(value.toValue());
    }
    void endRow() override { log += 'E'; }
    void endLoad(bool ok) override { log += ok ? "OK" : "FAILED"; }

    QByteArray log;
};

QByteArray readLog(zx::TByteSource& source)
{
    RecordingSink sink;
    zx::TWireReader reader(source);
    try {
        zx::ReadResultSet(reader, &sink, 30);
    } catch (const zx::Error& e) {
        sink.log += "error:" + e.message().toUtf8();
    }
    return sink.log;
}

// Keeps every cell and checks the order of the calls it receives.
class CheckingSink : public zx::TResultSetSink {
public:
    void beginLoad() override { expect(state == Idle); state = Loading; }
    void defineField(const QString& name, int, zx::TFieldType, int size) override
    {
        expect(state == Loading && !name.isEmpty() && size >= 0 && size <= zx::kMaxFieldSize);
        ++fields;
    }
    void beginRows() override { expect(state == Loading); state = Rows; }
    void beginRow() override
    {
        expect(state == Rows);
        row.clear();
    }
    void cell(int column, const zx::TWireCell& value) override
    {
        expect(state == Rows && column == int(row.size()) && column < fields);
        row.push_back(value.toValue());
    }
    void endRow() override
    {
        expect(int(row.size()) == fields);
        cells += row.size();
    }
    void endLoad(bool) override { expect(state != Idle && state != Ended); state = Ended; }

    enum { Idle, Loading, Rows, Ended } state = Idle;
    int fields = 0;
    size_t cells = 0;
    std::vector<zx::TJValue> row;

private:
    static void expect(bool ok)
    {
        if (!ok)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        CheckingSink sink;
        zx::TMemorySource source(bytes);
        zx::TWireReader reader(source);
        try {
            zx::ReadResultSet(reader, &sink, 30);
        } catch (const zx::Error&) {
        }
        if (sink.state != CheckingSink::Ended)
            std::abort();
    }
    {
        zx::TMemorySource source(bytes);
        zx::TWireReader reader(source);
        try {
            zx::ReadResultSet(reader, nullptr, 30);
        } catch (const zx::Error&) {
        }
    }
    {
        zx::TMemorySource whole(bytes);
        const QByteArray expected = readLog(whole);
        for (const qsizetype piece : {qsizetype(1), qsizetype(1 + size % 13)}) {
            PieceSource pieces(bytes, piece);
            if (readLog(pieces) != expected)
                std::abort();
        }
    }
    return 0;
}
