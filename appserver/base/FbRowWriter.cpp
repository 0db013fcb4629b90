/*
 * Turns rows of the engine's message buffer into tagged, big-endian wire values appended to a byte
 * array. The constructor settles once per column which conversion applies, where the value and its
 * null mark lie, and how many bytes it can take at most. For each row, write grows the output by
 * the sum of those maxima, lets the put helpers advance a raw pointer through it, and cuts off
 * what was not used. The helpers check no bounds, so the sizes counted in the constructor must
 * cover whatever they write.
 */
#include "appserver/base/FbRowWriter.h"

#include "appserver/base/FbDatabase.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"

#include <firebird/Interface.h>

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zx {

namespace {

// ISC_DATE counts days from 1858-11-17; 1899-12-30, the day count's zero,
// is its day 15018.
constexpr int kDayCountZero = 15018;

// Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing matters;
// T must be trivially copyable.
template <class T>
T fieldValue(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same loop as the cursor's own conversion of an exact numeric, so that
// the division gives the same double to the last bit.
double powerOfTen(int n)
{
    double r = 1;
    // A scale of -2 arrives as n = 2 and gives 100. With n at zero or below the loop is skipped
    // and the divisor stays 1.
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

char* put64(char* p, uint64_t v)
{
    qToBigEndian(v, p);
    return p + 8;
}

// TWireWriter::value of an Int16 or Int32: the narrowest of three widths.
char* putInteger(char* p, int32_t i)
{
    // 127 becomes the bytes 04 7F, 128 becomes 09 00 80, and 40000 becomes 07 00 00 9C 40.
    if (i >= -128 && i <= 127) {
        *p++ = 4;
        *p++ = char(i);
    } else if (i >= -32768 && i <= 32767) {
        *p++ = 9;
        qToBigEndian(uint16_t(i), p);
        p += 2;
    } else {
        *p++ = 7;
        qToBigEndian(uint32_t(i), p);
        p += 4;
    }
    return p;
}

char* putDouble(char* p, double d)
{
    *p++ = 5;
    return put64(p, std::bit_cast<uint64_t>(d));
}

// TWireWriter::value of a DateTime.
char* putDays(char* p, double days)
{
    // With 1970-01-01 as day 25569, day 25570.5 gives 129600000 ms. The check must come before
    // llround, whose result is unspecified for NaN, infinity or a value outside 64 bits; 9.2e18
    // lies just below 2^63.
    const double ms = (days - kUnixEpochDays) * 86400.0 * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) >= 9.2e18)
        throw Error(QStringLiteral("Invalid date-time value (TJTransport.sendVariant)."));
    *p++ = 3;
    return put64(p, uint64_t(std::llround(ms)));
}

// A text of n bytes as TWireWriter::value writes one (tag 1 up to 255 bytes).
char* putText(char* p, const unsigned char* text, unsigned n)
{
    // The header takes two bytes up to 255 and five above: 300 is written as 02 00 00 01 2C.
    if (n <= 255) {
        *p++ = 1;
        *p++ = char(uint8_t(n));
    } else {
        *p++ = 2;
        qToBigEndian(uint32_t(n), p);
        p += 4;
    }
    std::memcpy(p, text, n);
    return p + n;
}

} // namespace

TFbRowWriter::TFbRowWriter(const std::vector<TFbMessageField>& fields)
{
    m_fields.reserve(fields.size());
    for (const TFbMessageField& f : fields) {
        TField w;
        w.length = f.length;
        w.offset = f.offset;
        w.nullOffset = f.nullOffset;
        // A NUMERIC or DECIMAL without decimals has scale 0 but subtype 1 or 2, so it still goes
        // out as a double, divided by 1. A plain integer column keeps its integer form.
        const bool exact = (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64)
                           && (f.scale < 0 || f.subType == 1 || f.subType == 2);
        if (exact)
            w.divisor = powerOfTen(-f.scale);
        qsizetype bytes = 9; // tag and the widest number
        switch (f.type) {
        case SQL_TEXT:
            w.kind = TKind::Text;
            // Five bytes cover the longer header, a tag and a four-byte length.
            bytes = 5 + qsizetype(f.length);
            break;
        case SQL_VARYING:
            w.kind = TKind::Varying;
            bytes = 5 + qsizetype(f.length);
            break;
        case SQL_SHORT:
            w.kind = exact ? TKind::Scaled16 : TKind::Int16;
            break;
        case SQL_LONG:
            w.kind = exact ? TKind::Scaled32 : TKind::Int32;
            break;
        case SQL_INT64:
            w.kind = exact ? TKind::Scaled64 : TKind::Int64;
            break;
        case SQL_FLOAT:
            w.kind = TKind::Float;
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            w.kind = TKind::Double;
            break;
        case SQL_TIMESTAMP:
            w.kind = TKind::Timestamp;
            break;
        case SQL_TYPE_DATE:
            w.kind = TKind::Date;
            break;
        case SQL_TYPE_TIME:
            w.kind = TKind::Time;
            break;
        case SQL_BOOLEAN:
            w.kind = TKind::Boolean;
            break;
        case SQL_NULL:
            w.kind = TKind::Null;
            break;
        default:
            w.kind = TKind::Fallback;
            bytes = 1; // the null tag; a value is written by the fallback
            break;
        }
        m_maxBytes += bytes;
        m_fields.push_back(w);
    }
}

void TFbRowWriter::write(QByteArray& out, const unsigned char* message, const TFallback& fallback) const
{
    // One resize covers the whole row, so p stays valid until the fallback branch resizes out
    // again.
    qsizetype start = out.size();
    out.resize(start + m_maxBytes);
    char* p = out.data() + start;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const TField& f = m_fields[i];
        // The null mark is read first; the value bytes of a null field are not looked at.
        if (fieldValue<short>(message + f.nullOffset) != 0) {
            *p++ = 0;
            continue;
        }
        const unsigned char* v = message + f.offset;
        switch (f.kind) {
        case TKind::Null:
            *p++ = 0;
            break;
        case TKind::Text:
            p = putText(p, v, f.length);
            break;
        // A varying text begins with its own two-byte length, so the characters start at v + 2.
        case TKind::Varying:
            // the engine never gives more than the declared length; the bound
            // of the row's bytes rests on it all the same
            p = putText(p, v + 2, std::min<unsigned>(fieldValue<unsigned short>(v), f.length));
            break;
        case TKind::Int16:
            p = putInteger(p, fieldValue<qint16>(v));
            break;
        case TKind::Int32:
            p = putInteger(p, fieldValue<qint32>(v));
            break;
        // Unlike the narrower integers, this one takes its full eight bytes even when the value is
        // small.
        case TKind::Int64:
            *p++ = 8;
            p = put64(p, uint64_t(fieldValue<qint64>(v)));
            break;
        case TKind::Scaled16:
            p = putDouble(p, double(fieldValue<qint16>(v)) / f.divisor);
            break;
        case TKind::Scaled32:
            p = putDouble(p, double(fieldValue<qint32>(v)) / f.divisor);
            break;
        case TKind::Scaled64:
            p = putDouble(p, double(fieldValue<qint64>(v)) / f.divisor);
            break;
        case TKind::Float:
            p = putDouble(p, double(fieldValue<float>(v)));
            break;
        case TKind::Double:
            p = putDouble(p, fieldValue<double>(v));
            break;
        case TKind::Timestamp: {
            const auto ts = fieldValue<ISC_TIMESTAMP>(v);
            p = putDays(p, FbTimestampToDays(ts.timestamp_date, ts.timestamp_time));
            break;
        }
        case TKind::Date:
            p = putDays(p, FbTimestampToDays(fieldValue<ISC_DATE>(v), 0));
            break;
        // A time alone is set on day zero, so 18:00 becomes day count 0.75.
        case TKind::Time:
            p = putDays(p, FbTimestampToDays(kDayCountZero, fieldValue<ISC_TIME>(v)));
            break;
        case TKind::Boolean:
            *p++ = *v != 0 ? 11 : 10;
            break;
        case TKind::Fallback: {
            // TWireWriter appends at the end of out, so the unused reserve must go first. Its
            // value may be of any length and may move the buffer, so the reserve is made anew and
            // p taken again. The full maximum is more than the remaining fields need, which does
            // no harm as the end is trimmed.
            out.resize(p - out.constData());
            TWireWriter(out).value(fallback(i));
            start = out.size();
            out.resize(start + m_maxBytes);
            p = out.data() + start;
            break;
        }
        }
    }
    out.resize(p - out.constData());
}

} // namespace zx
