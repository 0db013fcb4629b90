/*
 * Turns a batch of requests into one big-endian byte frame, and the answering bytes back into
 * result values and dataset rows. EncodeBatchFrame drives TWireWriter, which puts a tag byte
 * before each value. ReadResponse drives TWireReader, which takes bytes from a TByteSource and
 * decodes one cell at a time into a single reused TWireCell, so a cell must be used up before the
 * next is read. Rows pass cell by cell to a TResultSetSink. TStreamScrambler works in place on raw
 * bytes and carries its key position and previous wire byte from call to call.
 */
#include "core/wire/Wire.h"

#include "core/text/CodePage.h"
#include "core/wire/Request.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zx {

// ---- Writing ---------------------------------------------------------------

void TWireWriter::u8(uint8_t v)
{
    m_out.append(char(v));
}

void TWireWriter::u16(uint16_t v)
{
    const char b[2] = {char(v >> 8), char(v)};
    m_out.append(b, 2);
}

void TWireWriter::u24(uint32_t v)
{
    const char b[3] = {char(v >> 16), char(v >> 8), char(v)};
    m_out.append(b, 3);
}

void TWireWriter::u32(uint32_t v)
{
    char b[4];
    qToBigEndian(v, b);
    m_out.append(b, 4);
}

void TWireWriter::u64(uint64_t v)
{
    char b[8];
    qToBigEndian(v, b);
    m_out.append(b, 8);
}

void TWireWriter::raw(QByteArrayView bytes)
{
    m_out.append(bytes.data(), bytes.size());
}

// Writes the tag, then the payload in the shape that tag implies. The range of an integer and the
// length of a text decide the tag, so the reader may get a narrower kind than was sent: an Int32
// of 5 arrives as Int8.
void TWireWriter::value(const TJValue& v)
{
    switch (v.type()) {
    case TJValueType::Null:
        u8(0);
        return;
    case TJValueType::Text: {
        const QByteArray& t = v.bytes();
        // Up to 255 bytes the length fits in one byte; a text of 256 needs tag 2 and the four
        // length bytes 00 00 01 00.
        if (t.size() <= 255) {
            u8(1);
            u8(uint8_t(t.size()));
        } else {
            if (t.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
                throw Error(QStringLiteral("Text of %1 bytes is too long to send (TJTransport.sendVariant).")
                                .arg(t.size()));
            u8(2);
            u32(uint32_t(t.size()));
        }
        raw(t);
        return;
    }
    case TJValueType::Int8:
    case TJValueType::Int16:
    case TJValueType::Int32: {
        // The smallest form that holds the number is chosen: 100 goes as tag 4 and one byte, 300
        // as tag 9 and two, 40000 as tag 7 and four.
        const int32_t i = int32_t(v.toInt64());
        if (i >= -128 && i <= 127) {
            u8(4);
            u8(uint8_t(i));
        } else if (i >= -32768 && i <= 32767) {
            u8(9);
            u16(uint16_t(i));
        } else {
            u8(7);
            u32(uint32_t(i));
        }
        return;
    }
    case TJValueType::Int64:
    case TJValueType::UInt32:
        // An unsigned 32-bit value takes the 64-bit form because tag 7 is read back as signed:
        // 3000000000 would arrive negative.
        u8(8);
        u64(uint64_t(v.toInt64()));
        return;
    case TJValueType::Bool:
        u8(v.toBool() ? 11 : 10);
        return;
    case TJValueType::Single:
        u8(6);
        u32(std::bit_cast<uint32_t>(float(v.toDouble())));
        return;
    case TJValueType::Double:
    case TJValueType::Currency:
        u8(5);
        u64(std::bit_cast<uint64_t>(v.toDouble()));
        return;
    case TJValueType::DateTime: {
        // Days become milliseconds since 1970: 25570.5 less 25569 is 1.5 days, sent as 129600000.
        // An earlier date gives a negative count, whose sign survives the unsigned cast and is
        // restored by the reader.
        const double ms = (v.toDays() - kUnixEpochDays) * 86400.0 * 1000.0;
        // Beyond ±2^63 ms no date exists; refuse rather than send garbage.
        if (!std::isfinite(ms) || std::fabs(ms) >= 9.2e18)
            throw Error(QStringLiteral("Invalid date-time value (TJTransport.sendVariant)."));
        u8(3);
        u64(uint64_t(std::llround(ms)));
        return;
    }
    }
    throw Error(QStringLiteral("Unknown varType %1(TJTransport.sendVariant).").arg(int(v.type())));
}

// 65535 marks the long form, so the short form ends at 65534. A count of 70000 goes out as FF FF
// and then 01 11 70.
void TWireWriter::paramCount(uint32_t count)
{
    if (count <= 65534) {
        u16(uint16_t(count));
        return;
    }
    if (count > 0xFFFFFFu)
        throw Error(QStringLiteral("Number of params in the requests exceeds maximal value (%1).")
                        .arg(kMaxParamsInRequest));
    u16(0xFFFF);
    u24(count);
}

// The frame is 'Q', the request number, the request count in two bytes, then for each request its
// kind, parameter count and tagged values. The request count fits because addRequest stops at
// 65535. No total length is written: the end follows from the counts and tags alone.
QByteArray EncodeBatchFrame(const TRequestBatch& batch, uint8_t requestNo)
{
    QByteArray out;
    TWireWriter w(out);
    w.u8('Q');
    w.u8(requestNo);
    w.u16(uint16_t(batch.count()));
    for (int r = 0; r < batch.count(); ++r) {
        const TRequest* req = batch.request(r);
        w.u16(req->kind());
        w.paramCount(uint32_t(req->paramCount()));
        for (int i = 0; i < req->paramCount(); ++i)
            w.value(req->param(i));
    }
    return out;
}

// ---- Reading ---------------------------------------------------------------

qsizetype TByteSource::takeReady(char* dst, qsizetype n)
{
    const qsizetype k = std::min(n, qsizetype(m_readyEnd - m_ready));
    if (k > 0) {
        memcpy(dst, m_ready, size_t(k));
        m_ready += k;
    }
    return k;
}

void TMemorySource::read(char* dst, qsizetype n, int)
{
    // Checked before a byte is taken, so a refused read leaves the position unchanged. The bytes
    // are already in memory, so the timeout goes unused.
    if (n < 0 || n > remaining())
        throw TFormatError(QStringLiteral("Ответ оборван: нужно %1 байт, осталось %2").arg(n).arg(remaining()));
    takeReady(dst, n);
}

namespace {

// Reads n bytes into buf, reusing its capacity. A length announced by the
// other side is not trusted with one allocation: past what the buffer holds,
// it grows only as the bytes actually arrive.
void readInto(TByteSource& src, QByteArray& buf, qsizetype n, int timeoutSec)
{
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    if (n < 0)
        throw TFormatError(QStringLiteral("Неверная длина: %1").arg(n));
    if (n <= std::max(buf.capacity(), kChunk)) {
        buf.resize(n);
        if (n > 0)
            src.read(buf.data(), n, timeoutSec);
        return;
    }
    qsizetype done = 0;
    buf.resize(0);
    while (done < n) {
        // Each step at most doubles what has arrived, once the first 1 MiB is in: 5 MiB into an
        // empty buffer come in steps of 1, 1, 2 and 1 MiB.
        const qsizetype step = std::min(n - done, std::max(kChunk, done));
        buf.resize(done + step);
        src.read(buf.data() + done, step, timeoutSec);
        done += step;
    }
}

bool isIntegerCell(const TWireCell& c)
{
    switch (c.type) {
    case TJValueType::Int8:
    case TJValueType::Int16:
    case TJValueType::Int32:
    case TJValueType::Int64:
    case TJValueType::UInt32:
    case TJValueType::Bool:
        return true;
    default:
        return false;
    }
}

// Counts, type numbers, sizes and row statuses are integers; a server that
// sends them as another kind is tolerated as long as the value converts.
qint64 readInteger(TWireReader& reader, int timeoutSec, const char* what)
{
    const TWireCell& c = reader.cell(timeoutSec);
    if (isIntegerCell(c))
        return c.i;
    // Null is kept out because it would convert to 0 and pass for a real count or status. A text
    // such as "7" is parsed; one that does not parse falls through to the error below.
    if (c.type != TJValueType::Null) {
        try {
            return c.toValue().toInt64();
        } catch (const ConvertError&) {
        }
    }
    throw TFormatError(QStringLiteral("%1: ожидалось целое, получено %2")
                           .arg(QLatin1String(what), DescribeValue(c.toValue())));
}

QString readText(TWireReader& reader, int timeoutSec)
{
    const TWireCell& c = reader.cell(timeoutSec);
    if (c.type == TJValueType::Text)
        return fromCp1251(c.text);
    return c.toValue().toString();
}

} // namespace

// Makes a value that owns its data: text bytes are copied, because the cell's view points into a
// buffer that later reads may overwrite. The narrowing casts lose nothing for cells filled by
// TWireReader, which puts into i only what fits the kind.
TJValue TWireCell::toValue() const
{
    switch (type) {
    case TJValueType::Null:
        return TJValue();
    case TJValueType::Text:
        return TJValue::fromBytes(QByteArray(text.data(), text.size()));
    case TJValueType::Int8:
        return TJValue::fromInt8(int8_t(i));
    case TJValueType::Int16:
        return TJValue::fromInt16(int16_t(i));
    case TJValueType::Int32:
        return TJValue(int(i));
    case TJValueType::Int64:
        return TJValue(qint64(i));
    case TJValueType::UInt32:
        return TJValue::fromUInt32(uint32_t(i));
    case TJValueType::Bool:
        return TJValue(i != 0);
    case TJValueType::Single:
        return TJValue::fromSingle(float(d));
    case TJValueType::Double:
        return TJValue(d);
    case TJValueType::Currency:
        return TJValue::fromCurrency(d);
    case TJValueType::DateTime:
        return TJValue::fromDays(d);
    }
    return TJValue();
}

uint8_t TWireReader::u8(int timeoutSec)
{
    if (const QByteArrayView r = m_source.ready(); !r.isEmpty()) {
        m_source.take(1);
        return uint8_t(r[0]);
    }
    char b;
    m_source.read(&b, 1, timeoutSec);
    return uint8_t(b);
}

uint16_t TWireReader::u16(int timeoutSec)
{
    // With a single byte ready the number is split, so read() fetches both bytes; nothing has been
    // taken yet at that point. The wider readers below work the same way.
    if (const QByteArrayView r = m_source.ready(); r.size() >= 2) {
        m_source.take(2);
        return qFromBigEndian<uint16_t>(r.data());
    }
    char b[2];
    m_source.read(b, 2, timeoutSec);
    return qFromBigEndian<uint16_t>(b);
}

uint32_t TWireReader::u24(int timeoutSec)
{
    char b[3];
    m_source.read(b, 3, timeoutSec);
    // Each byte goes through uint8_t before widening: where char is signed, FF would otherwise
    // spread ones over the higher bits.
    return (uint32_t(uint8_t(b[0])) << 16) | (uint32_t(uint8_t(b[1])) << 8) | uint32_t(uint8_t(b[2]));
}

uint32_t TWireReader::u32(int timeoutSec)
{
    if (const QByteArrayView r = m_source.ready(); r.size() >= 4) {
        m_source.take(4);
        return qFromBigEndian<uint32_t>(r.data());
    }
    char b[4];
    m_source.read(b, 4, timeoutSec);
    return qFromBigEndian<uint32_t>(b);
}

uint64_t TWireReader::u64(int timeoutSec)
{
    if (const QByteArrayView r = m_source.ready(); r.size() >= 8) {
        m_source.take(8);
        return qFromBigEndian<uint64_t>(r.data());
    }
    char b[8];
    m_source.read(b, 8, timeoutSec);
    return qFromBigEndian<uint64_t>(b);
}

QByteArray TWireReader::bytes(qsizetype n, int timeoutSec)
{
    QByteArray out;
    readInto(m_source, out, n, timeoutSec);
    return out;
}

TJValue TWireReader::value(int timeoutSec)
{
    return cell(timeoutSec).toValue();
}

// Decodes a value that lies whole in the ready bytes, without calling read(). Nothing is taken
// until the end, so returning false leaves the tag in place and cell() can start over from it. A
// text is not copied: its view points into the source's buffer.
bool TWireReader::readyCell(TWireCell& c)
{
    const QByteArrayView r = m_source.ready();
    if (r.isEmpty())
        return false;
    const char* p = r.data() + 1;
    const qsizetype have = r.size() - 1; // bytes after the tag
    qsizetype used = 0;
    switch (uint8_t(r[0])) {
    case 0:
        c.type = TJValueType::Null;
        break;
    case 1:
    case 2:
    case 12: {
        const bool shortForm = uint8_t(r[0]) == 1;
        const qsizetype head = shortForm ? 1 : 4;
        if (have < head)
            return false;
        const qsizetype n = shortForm ? qsizetype(uint8_t(p[0])) : qsizetype(qFromBigEndian<uint32_t>(p));
        // The announced length is compared with what is there before a view is made; a partly
        // arrived text is left to cell(), which collects it in m_scratch.
        if (have - head < n)
            return false;
        c.type = TJValueType::Text;
        c.text = QByteArrayView(p + head, n);
        used = head + n;
        break;
    }
    case 3:
        if (have < 8)
            return false;
        c.type = TJValueType::DateTime;
        c.d = double(qint64(qFromBigEndian<uint64_t>(p))) / 1000.0 / 86400.0 + kUnixEpochDays;
        used = 8;
        break;
    case 4:
        if (have < 1)
            return false;
        c.type = TJValueType::Int8;
        c.i = int8_t(p[0]);
        used = 1;
        break;
    case 5:
        if (have < 8)
            return false;
        c.type = TJValueType::Double;
        c.d = std::bit_cast<double>(qFromBigEndian<uint64_t>(p));
        used = 8;
        break;
    case 6:
        if (have < 4)
            return false;
        c.type = TJValueType::Double;
        c.d = double(std::bit_cast<float>(qFromBigEndian<uint32_t>(p)));
        used = 4;
        break;
    case 7:
        if (have < 4)
            return false;
        c.type = TJValueType::Int32;
        c.i = int32_t(qFromBigEndian<uint32_t>(p));
        used = 4;
        break;
    case 8:
        if (have < 8)
            return false;
        c.type = TJValueType::Int64;
        c.i = qint64(qFromBigEndian<uint64_t>(p));
        used = 8;
        break;
    case 9:
        if (have < 2)
            return false;
        c.type = TJValueType::Int16;
        c.i = int16_t(qFromBigEndian<uint16_t>(p));
        used = 2;
        break;
    case 10:
    case 11:
        c.type = TJValueType::Bool;
        c.i = uint8_t(r[0]) == 11;
        break;
    default:
        return false; // read() raises it
    }
    m_source.take(1 + used);
    return true;
}

// Returns the next value in a cell that the following call overwrites, its text view included. A
// value not wholly ready is read piece by piece, each piece with the timeout given. Both paths
// must decode a tag alike, or a value would change with the place where the buffer happened to
// end.
const TWireCell& TWireReader::cell(int timeoutSec)
{
    TWireCell& c = m_cell;
    c.i = 0;
    c.d = 0;
    c.text = QByteArrayView();
    if (readyCell(c))
        return c;
    const uint8_t tag = u8(timeoutSec);
    switch (tag) {
    case 0:
        c.type = TJValueType::Null;
        break;
    case 1:
    case 2:
    case 12: {
        const qsizetype n = tag == 1 ? qsizetype(u8(timeoutSec)) : qsizetype(u32(timeoutSec));
        c.type = TJValueType::Text; // before the read: a failed read leaves no stale kind
        readInto(m_source, m_scratch, n, timeoutSec);
        c.text = QByteArrayView(m_scratch.constData(), n);
        break;
    }
    case 3: {
        const auto ms = qint64(u64(timeoutSec));
        c.type = TJValueType::DateTime;
        c.d = double(ms) / 1000.0 / 86400.0 + kUnixEpochDays;
        break;
    }
    case 4:
        c.type = TJValueType::Int8;
        c.i = int8_t(u8(timeoutSec));
        break;
    case 5:
        c.type = TJValueType::Double;
        c.d = std::bit_cast<double>(u64(timeoutSec));
        break;
    case 6:
        c.type = TJValueType::Double;
        c.d = double(std::bit_cast<float>(u32(timeoutSec)));
        break;
    case 7:
        c.type = TJValueType::Int32;
        c.i = int32_t(u32(timeoutSec));
        break;
    case 8:
        c.type = TJValueType::Int64;
        c.i = qint64(u64(timeoutSec));
        break;
    case 9:
        c.type = TJValueType::Int16;
        c.i = int16_t(u16(timeoutSec));
        break;
    case 10:
        c.type = TJValueType::Bool;
        c.i = 0;
        break;
    case 11:
        c.type = TJValueType::Bool;
        c.i = 1;
        break;
    default:
        c.type = TJValueType::Null;
        throw Error(QStringLiteral("Unknown variant type %1(TJTransport.recvVariant).").arg(tag));
    }
    return c;
}

// Reads one result set: the column count, four values per column, then rows, each led by a status.
// With a null sink everything is still read and dropped, so that the stream stands at whatever
// follows the set. With a sink, beginLoad comes first, fields are defined before beginRows, and
// endLoad comes last, told whether the load succeeded.
void ReadResultSet(TWireReader& reader, TResultSetSink* sink, int firstTimeoutSec)
{
    auto readBody = [&] {
        const qint64 count = readInteger(reader, kInnerTimeoutSec, "число колонок");
        // A count of -1 announces an error, and its text follows in place of the columns.
        if (count == -1)
            throw Error(readText(reader, kInnerTimeoutSec));
        if (count < 0 || count > kMaxResultColumns)
            throw TFormatError(QStringLiteral("Неверное число колонок: %1").arg(count));
        const int columns = int(count);

        for (int col = 0; col < columns; ++col) {
            QString name = readText(reader, kInnerTimeoutSec);
            const qint64 typeNumber = readInteger(reader, kInnerTimeoutSec, "тип колонки");
            const qint64 size = readInteger(reader, kInnerTimeoutSec, "размер колонки");
            // The fourth value is the scale of a fixed-point column; a server
            // that does not know it sends something else.
            const TWireCell& scaleCell = reader.cell(kInnerTimeoutSec);
            const bool hasScale = scaleCell.type == TJValueType::Int8 || scaleCell.type == TJValueType::Int16
                                  || scaleCell.type == TJValueType::Int32;
            const int scale = hasScale ? int(scaleCell.i) : 0;
            if (size > kMaxFieldSize)
                throw Error(QStringLiteral("Field size (%1) is too big (maximum size is %2). "
                                           "Cast column to BLOB data type.")
                                .arg(size)
                                .arg(kMaxFieldSize));
            if (size < 0)
                throw TFormatError(QStringLiteral("Неверный размер колонки %1: %2").arg(col + 1).arg(size));
            // The column's four values are read by now, so skipping the rest keeps the stream in
            // step.
            if (!sink)
                continue;
            if (typeNumber < std::numeric_limits<int>::min() || typeNumber > std::numeric_limits<int>::max())
                throw Error(QStringLiteral("Unknown Java SQL Type %1 (TJTransport.javaTypeToFieldType).")
                                .arg(typeNumber));
            const TFieldType kind = javaTypeToFieldType(int(typeNumber));
            if (name.isEmpty())
                name = QStringLiteral("fld_%1").arg(col + 1);
            sink->defineField(name, int(typeNumber), kind, int(size));
            // Comes right after defineField because the call carries no column index; a scale
            // outside 1 to 18 is not passed on.
            if (scale > 0 && scale <= 18)
                sink->fieldScale(scale);
        }
        if (sink)
            sink->beginRows();

        // The caller's timeout covers the first row status only; later reads use the inner one.
        int timeout = firstTimeoutSec;
        for (;;) {
            const qint64 status = readInteger(reader, timeout, "состояние строки");
            timeout = kInnerTimeoutSec;
            if (status == 1)
                return;
            // An error can come after rows were delivered; the throw then leads to endLoad(false).
            // A status other than 1 or 2 introduces a row.
            if (status == 2)
                throw Error(readText(reader, kInnerTimeoutSec));
            if (sink) {
                sink->beginRow();
                for (int col = 0; col < columns; ++col)
                    sink->cell(col, reader.cell(kInnerTimeoutSec));
                sink->endRow();
            } else {
                for (int col = 0; col < columns; ++col)
                    reader.cell(kInnerTimeoutSec);
            }
        }
    };

    if (!sink) {
        readBody();
        return;
    }
    // beginLoad is inside the try, so a failure there is also answered with endLoad(false). The
    // final endLoad(true) is outside: if it throws, no second endLoad follows.
    try {
        sink->beginLoad();
        readBody();
    } catch (...) {
        try {
            sink->endLoad(false);
        } catch (...) {
            // the load's own failure is the one worth reporting
        }
        throw;
    }
    sink->endLoad(true);
}

// Reads a whole response into the batch. The 8-byte header holds 'R', the request number, the
// error code, the second code and the message length, the last three in two bytes each. A server's
// batch error is left in errorCode and message instead of being thrown, so the caller has to look
// at them; a header or entry count that does not match raises TFormatError.
void ReadResponse(TWireReader& reader, TRequestBatch& batch, uint8_t requestNo, int timeoutSec,
                  TResponseReadState& state)
{
    const QByteArray header = reader.bytes(8, timeoutSec);
    if (header[0] != 'R')
        throw TFormatError(HexDump(header) + QStringLiteral(" (") + fromCp1251(header) + QStringLiteral(")."));
    if (uint8_t(header[1]) != requestNo)
        throw TFormatError(HexDump(header) + QStringLiteral("(fRequestNo = %1)").arg(requestNo));

    const auto at16 = [&](int pos) { return qFromBigEndian<uint16_t>(header.constData() + pos); };
    batch.errorCode = at16(2);
    batch.secondCode = at16(4);
    batch.message = fromCp1251(reader.bytes(at16(6), kInnerTimeoutSec));

    const int entries = reader.u16(kInnerTimeoutSec);
    // Entries are matched to requests by position only; any other count would
    // hand one request's results to another. A server that failed the batch
    // may leave the entries out: its error code and message are what counts.
    if (entries == 0 && batch.errorCode != 0)
        return;
    if (entries != batch.count())
        throw TFormatError(QStringLiteral("Неверное число ответов на запросы: %1 вместо %2")
                               .arg(entries)
                               .arg(batch.count()));

    std::vector<TResultSetSink*> loaded;
    for (int r = 0; r < entries; ++r) {
        TRequest* request = batch.request(r);
        const int values = reader.u16(kInnerTimeoutSec);
        std::vector<TJValue>& results = request->results();
        results.clear();
        results.reserve(size_t(values));
        for (int v = 0; v < values; ++v)
            results.push_back(reader.value(kInnerTimeoutSec));

        const int sets = reader.u16(kInnerTimeoutSec);
        const QList<TResultSetSink*>& datasets = request->datasets();
        for (int j = 0; j < sets; ++j) {
            // Sets are paired with datasets by position. With two sets and one dataset, the second
            // set is read with a null sink and dropped.
            TResultSetSink* sink = j < datasets.size() ? datasets[j] : nullptr;
            if (sink) {
                // Set before the first call on the sink, so it holds even when ReadResultSet
                // throws.
                state.datasetsFilling = true;
                if (std::find(loaded.begin(), loaded.end(), sink) == loaded.end())
                    loaded.push_back(sink);
            }
            ReadResultSet(reader, sink, timeoutSec);
        }
    }

    if (loaded.empty())
        return;
    // Sinks are told only once the entire response is in, so an earlier failure notifies none.
    // Each loaded sink is told once, in request order, even if attached twice; one that received
    // no set is left out.
    std::vector<TResultSetSink*> notified;
    for (int r = 0; r < batch.count(); ++r) {
        for (TResultSetSink* sink : batch.request(r)->datasets()) {
            if (!sink || std::find(loaded.begin(), loaded.end(), sink) == loaded.end()
                || std::find(notified.begin(), notified.end(), sink) != notified.end())
                continue;
            notified.push_back(sink);
            sink->afterResponse();
        }
    }
}

QString HexDump(QByteArrayView bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // A negative char would index in front of the digits. The bytes 'R' and 5 give "52 05 ",
        // trailing space included.
        const auto b = uint8_t(ch);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
        out += QLatin1Char(' ');
    }
    return out;
}

// ---- Stream scrambling -----------------------------------------------------

// The position and the previous wire byte live in locals, and the bytes go
// in runs up to the key's end: through the char pointer of the data the
// compiler would otherwise store and reload both for every byte, which made
// the scrambling of a large answer cost more than its encoding. m_pos is the
// 1-based key index of the last byte done, so the next byte takes key[m_pos]
// (0-based) or key[0] after the key's end.
void TStreamScrambler::encode(char* data, qsizetype n)
{
    const qsizetype k = m_key.size();
    if (k == 0)
        return;
    const auto* key = reinterpret_cast<const uint8_t*>(m_key.constData());
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    qsizetype next = m_pos >= k ? 0 : m_pos;
    uint8_t prev = m_prev;
    for (qsizetype i = 0; i < n;) {
        const qsizetype run = std::min(k - next, n - i);
        for (qsizetype j = 0; j < run; ++j) {
            // Each wire byte depends on the one before it, modulo 256. From m_pos 0 and m_prev 0,
            // key bytes 1 and 2 turn hex 10 20 into 15 BD: 10 xor 05, then 20 xor 9D, where 9D is
            // 2*5 + 21*7 = 157.
            prev = uint8_t(bytes[i + j] ^ uint8_t(key[next + j] * 5 + prev * 7));
            bytes[i + j] = prev;
        }
        i += run;
        next += run;
        if (next == k)
            next = 0;
    }
    // At the key's end m_pos holds the key length, not 0: from the start of a three-byte key,
    // three bytes leave 3 and four leave 1.
    if (n > 0)
        m_pos = int(next == 0 ? k : next);
    m_prev = prev;
}

// Lays out the key bytes times 5, repeated over one key length plus one block, so that decode()
// can start at any key byte and run a whole block without wrapping. m_pos and m_prev are left as
// they are. With an empty key, encode() and decode() return without touching the data.
void TStreamScrambler::setKey(const QByteArray& key)
{
    m_key = key;
    m_keyRun.clear();
    if (key.isEmpty())
        return;
    m_keyRun.resize(size_t(key.size() + kDecodeBlock));
    for (size_t i = 0; i < m_keyRun.size(); ++i)
        m_keyRun[i] = uint8_t(uint8_t(key[qsizetype(i % size_t(key.size()))]) * 5);
}

// A plain byte depends on wire bytes alone, and every wire byte is there:
// going from the end backwards, each byte reads its predecessor before that
// one is decoded, so no byte waits for another and the compiler decodes a
// block many bytes at a time. This runs over every byte of a large answer.
void TStreamScrambler::decode(char* data, qsizetype n)
{
    const qsizetype k = m_key.size();
    if (k == 0 || n <= 0)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    const uint8_t* run = m_keyRun.data();
    const qsizetype first = m_pos >= k ? 0 : m_pos; // key index of byte 0
    // Saved now because the loop overwrites it first; the next call needs the wire byte, not the
    // plain one.
    const uint8_t lastWire = bytes[n - 1];
    for (qsizetype end = n; end > 1;) {
        const qsizetype begin = std::max<qsizetype>(1, end - kDecodeBlock);
        // The start is at most k - 1 and a block at most kDecodeBlock long, so the key reads stay
        // inside m_keyRun.
        const uint8_t* key = run + (first + begin) % k; // key byte of byte begin
        uint8_t* b = bytes + begin;
        for (qsizetype i = end - begin - 1; i >= 0; --i)
            b[i] = uint8_t(b[i] ^ uint8_t(key[i] + b[i - 1] * 7));
        end = begin;
    }
    // Byte 0 depends on the last wire byte of the previous call. A stream may therefore be cut
    // anywhere between calls, as long as the pieces come in order.
    bytes[0] = uint8_t(bytes[0] ^ uint8_t(run[first] + m_prev * 7));
    m_pos = int((first + n - 1) % k + 1);
    m_prev = lastWire;
}

} // namespace zx
