// The rows of a result set written straight from the engine's message buffer
// must be the very bytes the wire writer gives the values the engine's types
// map to: the client reads no other form.
#include "appserver/base/FbDatabase.h"
#include "appserver/base/FbRowWriter.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"

#include <firebird/Interface.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace zx {
namespace {

// One field of a hand-made message: its type, its raw bytes as the engine
// lays them out, and the value the cursor's conversion makes of them.
struct FieldCase {
    // Handed to SCOPED_TRACE by the tests that loop over cases, so a failed comparison says which
    // case it belongs to.
    const char* name;
    unsigned type;
    int subType;
    int scale;
    unsigned length; // declared length of a text
    QByteArray raw;  // empty: the field is null
    // Not looked at when raw is empty: expectedRow writes a null TJValue for such a case whatever
    // stands here.
    TJValue expected;
};

// Copies the value's bytes in the machine's own order and width. The calls that spell out the type
// do so to fix that width: rawOf<qint16>(-128) gives two bytes, where a bare -128 would give the
// four of an int.
template <class T>
QByteArray rawOf(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// A varying text is a two-byte length followed by the characters, so "abc" becomes five bytes. The
// cast keeps only 16 bits of the length, so a text here must stay within 65535 bytes.
QByteArray varying(const QByteArray& text)
{
    return rawOf<unsigned short>(static_cast<unsigned short>(text.size())) + text;
}

// The time counts ten-thousandths of a second, so the 864000000 - 1 used in the cases is the last
// tick of a day.
ISC_TIMESTAMP stamp(int date, unsigned time)
{
    ISC_TIMESTAMP ts;
    ts.timestamp_date = date;
    ts.timestamp_time = time;
    return ts;
}

// The message buffer of one row of the cases, each field at its own offset
// followed by its null flag, as the engine lays a message out.
struct Message {
    std::vector<TFbMessageField> fields;
    QByteArray buffer;

    // Lays the cases out in order and records in fields where each value and its null flag landed.
    // The gaps get filler bytes other than zero, so a read at a wrong offset shows up in the
    // output instead of passing for a zero.
    explicit Message(const std::vector<FieldCase>& cases)
    {
        for (const FieldCase& c : cases) {
            TFbMessageField f;
            f.type = c.type;
            f.subType = c.subType;
            f.scale = c.scale;
            f.length = c.length;
            // A varying cell takes its length word and the whole declared length, however short
            // the text is. The other cells take at least 8 bytes, which also gives a null field,
            // whose raw is empty, a cell of its own.
            const qsizetype size = c.type == SQL_VARYING ? 2 + c.length : std::max<qsizetype>(c.raw.size(), 8);
            // Moves the next cell to a multiple of 8. At size 13 this adds 3 bytes; the outer
            // remainder turns the 8 that an aligned size would give into 0.
            buffer.append(QByteArray((8 - buffer.size() % 8) % 8, '\xAA'));
            f.offset = unsigned(buffer.size());
            // A null cell holds junk, not zeros, so a writer that took the value without looking
            // at the flag would be caught.
            QByteArray cell = c.raw.isEmpty() ? QByteArray(size, '\xEE') : c.raw;
            // Fills what the value leaves of its cell: varying("abc") declared as 10 has 5 of 12
            // bytes, and 7 are added.
            cell.append(QByteArray(size - cell.size(), '\xCC'));
            buffer.append(cell);
            buffer.append(QByteArray((2 - buffer.size() % 2) % 2, '\xAA'));
            f.nullOffset = unsigned(buffer.size());
            // The flag is a two-byte integer, -1 for null and 0 for a value, and was aligned to 2
            // just above.
            buffer.append(rawOf<short>(c.raw.isEmpty() ? -1 : 0));
            fields.push_back(f);
        }
    }
    // The pointer is good only while this Message lives and its buffer is not changed.
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(buffer.constData()); }
};

// Builds the reference bytes with TWireWriter, one value after another and nothing between them,
// which is what the row writer's output is compared with.
QByteArray expectedRow(const std::vector<FieldCase>& cases)
{
    QByteArray out;
    TWireWriter w(out);
    for (const FieldCase& c : cases)
        w.value(c.raw.isEmpty() ? TJValue() : c.expected);
    return out;
}

// For rows in which each field has a direct form: being asked at all fails the test, even if the
// bytes would come out right.
const TFbRowWriter::TFallback kNoFallback = [](size_t field) -> TJValue {
    ADD_FAILURE() << "field " << field << " asked of the fallback";
    return TJValue();
};

// The integers sit on both sides of the widths a value may shrink to: -128 and 127 fit a byte, 128
// does not. Subtypes 1 and 2 are expected as doubles divided by the power of ten of their scale,
// 12345 at -2 giving 123.45, and even at scale 0, where 7 becomes 7.0; subtype 0 stays an integer.
std::vector<FieldCase> scalarCases()
{
    const int day = 45000 + 15018; // a day of 2023 as the engine counts it
    return {
        {"smallint in a byte", SQL_SHORT, 0, 0, 0, rawOf<qint16>(-128), TJValue::fromInt16(-128)},
        {"smallint past a byte", SQL_SHORT, 0, 0, 0, rawOf<qint16>(128), TJValue::fromInt16(128)},
        {"smallint at its end", SQL_SHORT, 0, 0, 0, rawOf<qint16>(-32768), TJValue::fromInt16(-32768)},
        {"integer in a byte", SQL_LONG, 0, 0, 0, rawOf<qint32>(127), TJValue(127)},
        {"integer in two bytes", SQL_LONG, 0, 0, 0, rawOf<qint32>(-32768), TJValue(-32768)},
        {"integer past two bytes", SQL_LONG, 0, 0, 0, rawOf<qint32>(32768), TJValue(32768)},
        {"integer at its end", SQL_LONG, 0, 0, 0, rawOf<qint32>(std::numeric_limits<qint32>::min()),
         TJValue(std::numeric_limits<int>::min())},
        {"bigint small", SQL_INT64, 0, 0, 0, rawOf<qint64>(5), TJValue(qint64(5))},
        {"bigint large", SQL_INT64, 0, 0, 0, rawOf<qint64>(-(qint64(1) << 50)), TJValue(-(qint64(1) << 50))},
        {"numeric(15,2)", SQL_INT64, 1, -2, 0, rawOf<qint64>(12345), TJValue(12345.0 / 100.0)},
        {"numeric(9,4) negative", SQL_LONG, 1, -4, 0, rawOf<qint32>(-1), TJValue(-1.0 / 10000.0)},
        {"numeric(4,1)", SQL_SHORT, 1, -1, 0, rawOf<qint16>(-999), TJValue(-999.0 / 10.0)},
        {"numeric(18,0)", SQL_INT64, 1, 0, 0, rawOf<qint64>(7), TJValue(7.0)},
        {"decimal(9,3)", SQL_LONG, 2, -3, 0, rawOf<qint32>(1000001), TJValue(1000001.0 / 1000.0)},
        {"float", SQL_FLOAT, 0, 0, 0, rawOf<float>(0.1f), TJValue(double(0.1f))},
        {"double", SQL_DOUBLE, 0, 0, 0, rawOf<double>(-2.5e-300), TJValue(-2.5e-300)},
        {"timestamp", SQL_TIMESTAMP, 0, 0, 0, rawOf(stamp(day, 123456789)),
         TJValue::fromDays(FbTimestampToDays(day, 123456789))},
        {"timestamp before 1899", SQL_TIMESTAMP, 0, 0, 0, rawOf(stamp(10000, 864000000 - 1)),
         TJValue::fromDays(FbTimestampToDays(10000, 864000000 - 1))},
        {"date", SQL_TYPE_DATE, 0, 0, 0, rawOf<ISC_DATE>(day), TJValue::fromDays(FbTimestampToDays(day, 0))},
        {"time", SQL_TYPE_TIME, 0, 0, 0, rawOf<ISC_TIME>(450000001),
         TJValue::fromDays(FbTimestampToDays(15018, 450000001))},
        {"true", SQL_BOOLEAN, 0, 0, 0, QByteArray("\x01", 1), TJValue(true)},
        {"false", SQL_BOOLEAN, 0, 0, 0, QByteArray("\x00", 1), TJValue(false)},
        {"null integer", SQL_LONG, 0, 0, 0, QByteArray(), TJValue()},
        {"null numeric", SQL_INT64, 1, -2, 0, QByteArray(), TJValue()},
        {"null date", SQL_TYPE_DATE, 0, 0, 0, QByteArray(), TJValue()},
    };
}

// Lengths 255 and 256 lie on either side of what one length byte can hold. A char is expected with
// its trailing spaces, untrimmed, and an empty varchar as an empty text, not as null.
std::vector<FieldCase> textCases()
{
    // In this code page each of the four letters is one byte, so two spaces fill the declared
    // length of 6.
    const QByteArray russian = toCp1251(QStringLiteral("Ёжик"));
    return {
        {"char padded", SQL_TEXT, 0, 0, 6, russian + "  ", TJValue::fromBytes(russian + "  ")},
        {"varchar empty", SQL_VARYING, 0, 0, 20, varying(QByteArray()), TJValue::fromBytes(QByteArray())},
        {"varchar russian", SQL_VARYING, 0, 0, 60, varying(russian), TJValue::fromBytes(russian)},
        {"varchar of 255", SQL_VARYING, 0, 0, 300, varying(QByteArray(255, 'a')),
         TJValue::fromBytes(QByteArray(255, 'a'))},
        {"varchar of 256", SQL_VARYING, 0, 0, 300, varying(QByteArray(256, 'b')),
         TJValue::fromBytes(QByteArray(256, 'b'))},
        {"varchar of 8191", SQL_VARYING, 0, 0, 8191, varying(QByteArray(8191, 'c')),
         TJValue::fromBytes(QByteArray(8191, 'c'))},
        {"char of 300", SQL_TEXT, 0, 0, 300, QByteArray(300, 'd'), TJValue::fromBytes(QByteArray(300, 'd'))},
        {"null varchar", SQL_VARYING, 0, 0, 40, QByteArray(), TJValue()},
    };
}

TEST(FbRowWriter, ScalarsAreWrittenAsTheWireWriterWritesTheirValues)
{
    for (const FieldCase& c : scalarCases()) {
        SCOPED_TRACE(c.name);
        const Message m({c});
        // Starts with bytes of its own to show that write appends to the buffer and leaves what is
        // already there.
        QByteArray out("prefix");
        TFbRowWriter(m.fields).write(out, m.data(), kNoFallback);
        EXPECT_EQ(out.toHex(' '), (QByteArray("prefix") + expectedRow({c})).toHex(' '));
    }
}

TEST(FbRowWriter, TextsAreWrittenWithTheTagTheirLengthTakes)
{
    for (const FieldCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        const Message m({c});
        QByteArray out;
        TFbRowWriter(m.fields).write(out, m.data(), kNoFallback);
        EXPECT_EQ(out, expectedRow({c}));
    }
}

// A varchar whose length word says more than its declared length would run
// past the bytes the row's bound allows for: the declared length caps it.
TEST(FbRowWriter, AVaryingLengthPastTheDeclaredOneIsCut)
{
    // The length word says 60000 while only the 4 declared bytes are there, so a writer that
    // believed it would read beyond the message.
    const FieldCase c{"lying varchar", SQL_VARYING, 0, 0, 4, rawOf<unsigned short>(60000) + "abcd", TJValue()};
    const Message m({c});
    QByteArray out;
    TFbRowWriter(m.fields).write(out, m.data(), kNoFallback);
    // The "x" is never written: it only makes raw non-empty, so that expectedRow takes the
    // expected value instead of null.
    EXPECT_EQ(out, expectedRow({{"", SQL_VARYING, 0, 0, 4, "x", TJValue::fromBytes("abcd")}}));
}

// Blobs and types without a direct form come from the fallback in their
// place among the others, however long, and rows follow one another.
TEST(FbRowWriter, FallbackFieldsTakeTheirPlaceInManyRows)
{
    std::vector<FieldCase> cases = {
        {"id", SQL_LONG, 0, 0, 0, rawOf<qint32>(70000), TJValue(70000)},
        {"memo", SQL_BLOB, 1, 0, 0, rawOf<qint64>(1), TJValue()},
        {"name", SQL_VARYING, 0, 0, 10, varying("abc"), TJValue::fromBytes("abc")},
        {"quad", SQL_QUAD, 0, 0, 0, rawOf<qint64>(2), TJValue()},
        {"null blob", SQL_BLOB, 0, 0, 0, QByteArray(), TJValue()},
    };
    const QByteArray memo(100000, 'm'); // far past the row's own bound
    cases[1].expected = TJValue::fromBytes(memo);
    cases[3].expected = TJValue(qint64(42));
    const Message m(cases);
    const TFbRowWriter writer(m.fields);
    std::vector<size_t> asked;
    // Notes each field it is asked for. Only fields 1 and 3 should get here, so anything but 1 is
    // answered with the 42 expected of field 3.
    const TFbRowWriter::TFallback fallback = [&](size_t field) {
        asked.push_back(field);
        return field == 1 ? TJValue::fromBytes(memo) : TJValue(qint64(42));
    };
    QByteArray out;
    QByteArray expected;
    for (int row = 0; row < 50; ++row) {
        writer.write(out, m.data(), fallback);
        expected += expectedRow(cases);
    }
    EXPECT_EQ(out.size(), expected.size());
    // Compared as a plain truth because the rows come to some 5 MB, which a failing EXPECT_EQ
    // would print.
    EXPECT_TRUE(out == expected);
    // Two fields, the memo and the quad, in each of 50 rows make 100; asking for the null blob as
    // well would make 150.
    EXPECT_EQ(asked.size(), 100u) << "a null blob is not read";
}

TEST(FbRowWriter, AWholeRowOfEveryKindReadsBackAsItsValues)
{
    std::vector<FieldCase> cases = scalarCases();
    for (const FieldCase& c : textCases())
        cases.push_back(c);
    const Message m(cases);
    const TFbRowWriter writer(m.fields);
    QByteArray out;
    writer.write(out, m.data(), kNoFallback);
    writer.write(out, m.data(), kNoFallback);
    // The bound must hold for a row with no fallback fields, the longest texts included.
    EXPECT_LE(out.size(), 2 * writer.maxRowBytes());
    TMemorySource source(out);
    TWireReader reader(source);
    for (int row = 0; row < 2; ++row)
        for (const FieldCase& c : cases) {
            SCOPED_TRACE(c.name);
            const TJValue back = reader.value();
            QByteArray again;
            // The value read back is encoded again and compared as bytes, so its type counts as
            // well as its number.
            TWireWriter(again).value(back);
            EXPECT_EQ(again, expectedRow({c}));
        }
    // Nothing may be left over: the two rows are exactly their values, with no padding or
    // separator.
    EXPECT_EQ(source.remaining(), 0);
}

} // namespace
} // namespace zx
