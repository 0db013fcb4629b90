/*
 * Pins down the byte format of the wire: how typed values, parameter counts and whole request
 * frames are written, and how the reader turns such bytes back into values. Expected bytes are
 * spelled out as hex strings, so writer and reader are each held to fixed tables before random
 * round trips join the two. Reading goes through a byte source, which may show its bytes in place
 * or hand them over through read(); a test source cuts the stream into pieces to drive both paths.
 * Values follow one another with no separator, so a value read at the wrong width spoils what
 * comes after it, and many tests therefore end by checking that no bytes remain.
 */
#include "core/text/CodePage.h"
#include "core/wire/Request.h"
#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRandomGenerator>
#include <QTime>

#include <limits>

using namespace zx;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text)); // blanks are skipped
}

QByteArray encode(const TJValue& v)
{
    // The writer appends to out, so a temporary writer is enough and the bytes stay behind in out
    // after it is gone.
    QByteArray out;
    TWireWriter(out).value(v);
    return out;
}

// Reads exactly one value and leaves what follows it in the source. The optional left receives the
// number of unread bytes; when reading throws, it keeps the value the caller gave it.
TJValue decode(const QByteArray& bytes, qsizetype* left = nullptr)
{
    TMemorySource src(bytes);
    TWireReader reader(src);
    TJValue v = reader.value();
    if (left)
        *left = src.remaining();
    return v;
}

QDateTime stampAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // QDateTime built this way is in local time, yet the table expects 1970-01-01 00:00 to give
    // zero milliseconds. The conversion must therefore count the clock fields as they stand, with
    // no shift to UTC, for the rows to hold in any time zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// ---- Writing: one row per tag and width ------------------------------------

struct WriteCase {
    // Becomes the suffix of the generated test name, so it must be unique within the table and
    // consist of letters and digits.
    const char* name;
    TJValue value;
    const char* bytes;
};

class WireWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WireWrite, WritesTagAndPayload)
{
    const WriteCase& c = GetParam();
    // Both sides are compared as spaced hex text, so a failure prints readable bytes. The expected
    // string goes through hex() and back to bring it to the same case and spacing.
    EXPECT_EQ(encode(c.value).toHex(' '), hex(c.bytes).toHex(' '));
}

// A plain int takes the narrowest of three tags: 127 fits one byte (04), 128 needs two (09 00 80)
// and 32768 needs four (07). Int8 and Int16 values are narrowed by the same rule, but UInt32 and
// Int64 take the eight-byte tag 08 even for 5. Dates are signed milliseconds from 1970: one second
// before it is -1000, or FC18 in the low bytes, and day 0 is -25569 * 86400000.
INSTANTIATE_TEST_SUITE_P(
    Table, WireWrite,
    ::testing::Values(
        WriteCase{"null", TJValue(), "00"},
        WriteCase{"zero", TJValue(0), "04 00"},
        WriteCase{"int127", TJValue(127), "04 7F"},
        WriteCase{"intMinus128", TJValue(-128), "04 80"},
        WriteCase{"int128", TJValue(128), "09 00 80"},
        WriteCase{"intMinus129", TJValue(-129), "09 FF 7F"},
        WriteCase{"int32767", TJValue(32767), "09 7F FF"},
        WriteCase{"intMinus32768", TJValue(-32768), "09 80 00"},
        WriteCase{"int32768", TJValue(32768), "07 00 00 80 00"},
        WriteCase{"intMinus32769", TJValue(-32769), "07 FF FF 7F FF"},
        WriteCase{"intMax", TJValue(std::numeric_limits<int>::max()), "07 7F FF FF FF"},
        WriteCase{"int8Narrow", TJValue::fromInt8(-5), "04 FB"},
        WriteCase{"int16Narrow", TJValue::fromInt16(5), "04 05"},
        WriteCase{"int16Wide", TJValue::fromInt16(-300), "09 FE D4"},
        WriteCase{"uint5", TJValue::fromUInt32(5), "08 00 00 00 00 00 00 00 05"},
        WriteCase{"uintMax", TJValue::fromUInt32(0xFFFFFFFFu), "08 00 00 00 00 FF FF FF FF"},
        WriteCase{"int64Small", TJValue(qint64(5)), "08 00 00 00 00 00 00 00 05"},
        WriteCase{"int64Minus1", TJValue(qint64(-1)), "08 FF FF FF FF FF FF FF FF"},
        WriteCase{"int64Big", TJValue(qint64(0x0102030405060708LL)), "08 01 02 03 04 05 06 07 08"},
        WriteCase{"true", TJValue(true), "0B"},
        WriteCase{"false", TJValue(false), "0A"},
        WriteCase{"single", TJValue::fromSingle(1.5f), "06 3F C0 00 00"},
        WriteCase{"double", TJValue(1.5), "05 3F F8 00 00 00 00 00 00"},
        WriteCase{"currency", TJValue::fromCurrency(2.5), "05 40 04 00 00 00 00 00 00"},
        WriteCase{"emptyText", TJValue(QString()), "01 00"},
        WriteCase{"cyrillicText", TJValue(QStringLiteral("AБя")), "01 03 41 C1 FF"},
        WriteCase{"epoch", TJValue::fromDateTime(stampAt(1970, 1, 1)), "03 00 00 00 00 00 00 00 00"},
        WriteCase{"epochPlus1500ms", TJValue::fromDateTime(stampAt(1970, 1, 1, 0, 0, 1, 500)),
                  "03 00 00 00 00 00 00 05 DC"},
        WriteCase{"beforeEpoch", TJValue::fromDateTime(stampAt(1969, 12, 31, 23, 59, 59)),
                  "03 FF FF FF FF FF FF FC 18"},
        WriteCase{"dayZero", TJValue::fromDays(0), "03 FF FF FD FD A3 B5 24 00"},
        WriteCase{"invalidDateIsNull", TJValue::fromDateTime(QDateTime()), "00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tag 01 has a single length byte and so ends at 255 (FF). One byte more switches to tag 02 with a
// four-byte big-endian length, where 256 is 00 00 01 00.
TEST(WireWriteText, LengthDecidesBetweenShortAndLongTag)
{
    const QByteArray t255(255, 'x');
    const QByteArray w255 = encode(TJValue::fromBytes(t255));
    EXPECT_EQ(w255.left(2), hex("01 FF"));
    EXPECT_EQ(w255.mid(2), t255);

    const QByteArray t256(256, 'y');
    const QByteArray w256 = encode(TJValue::fromBytes(t256));
    EXPECT_EQ(w256.left(5), hex("02 00 00 01 00"));
    EXPECT_EQ(w256.mid(5), t256);
}

// The case below the epoch tells rounding from truncation: -0.6 ms must become -1, all FF bytes,
// while cutting off the fraction would give 0. The offsets keep clear of one half because a day
// count near 25569 is only exact to about 0.0003 ms.
TEST(WireWriteDate, RoundsToTheNearestMillisecond)
{
    const double oneMs = 1.0 / 86400000.0;
    EXPECT_EQ(encode(TJValue::fromDays(kUnixEpochDays + 0.4 * oneMs)), hex("03 0000000000000000"));
    EXPECT_EQ(encode(TJValue::fromDays(kUnixEpochDays + 0.6 * oneMs)), hex("03 0000000000000001"));
    EXPECT_EQ(encode(TJValue::fromDays(kUnixEpochDays - 0.6 * oneMs)), hex("03 FFFFFFFFFFFFFFFF"));
}

// NaN has no integer counterpart, and 1e300 days is finite but far outside 64-bit milliseconds.
// Converting either to an integer is undefined in C++, so the writer has to throw before it does
// so.
TEST(WireWriteDate, NonFiniteDayCountIsRefused)
{
    EXPECT_THROW(encode(TJValue::fromDays(std::numeric_limits<double>::quiet_NaN())), Error);
    EXPECT_THROW(encode(TJValue::fromDays(1e300)), Error);
}

struct CountCase {
    uint32_t count;
    const char* bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CountCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << "count " << c.count;
}

class WireParamCount : public ::testing::TestWithParam<CountCase> {};

// FF FF in the two-byte count announces the long form, so 65535 cannot be written short itself: it
// becomes FF FF followed by the three-byte count 00 FF FF. The largest short count is thus 65534,
// and the last row, 16777215, fills all three bytes.
TEST_P(WireParamCount, ShortFormUpTo65534)
{
    QByteArray out;
    TWireWriter(out).paramCount(GetParam().count);
    EXPECT_EQ(out.toHex(' '), hex(GetParam().bytes).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Table, WireParamCount,
                         ::testing::Values(CountCase{0, "00 00"}, CountCase{1000, "03 E8"},
                                           CountCase{65534, "FF FE"}, CountCase{65535, "FF FF 00 FF FF"},
                                           CountCase{65536, "FF FF 01 00 00"},
                                           CountCase{16777215, "FF FF FF FF FF"}));

// ---- Batch frame -----------------------------------------------------------

TEST(WireBatchFrame, SmallBatchBytes)
{
    TRequestBatch batch;
    TRequest* first = batch.addRequest(nullptr, 5);
    first->addParam(TJValue(1));
    first->addParam(TJValue::fromBytes("ab"));
    first->addParam(TJValue());
    batch.addRequest(nullptr, 1001);

    // The header is 'Q' (51), the number passed as second argument (07) and a two-byte request
    // count. Each request then gives its two-byte code, its parameter count and its values: 0005
    // with 0003 values, which are 04 01 for 1, 01 02 61 62 for "ab" and 00 for null. Code 1001 is
    // 03E9, and its count of zero is still written.
    EXPECT_EQ(EncodeBatchFrame(batch, 7).toHex(' '),
              hex("51 07 0002"
                  " 0005 0003 04 01 01 02 61 62 00"
                  " 03E9 0000")
                  .toHex(' '));
}

TEST(WireBatchFrame, EmptyBatchIsJustTheHeader)
{
    TRequestBatch batch;
    // 255 is the largest number the single byte after 'Q' can hold, and a batch without requests
    // still carries its zero count.
    EXPECT_EQ(EncodeBatchFrame(batch, 255), hex("51 FF 00 00"));
}

// Parameters cross the 1000-value blocks in order and the long count form
// is followed by exactly that many values.
TEST(WireBatchFrame, LongParameterListKeepsOrder)
{
    // The smallest count that needs the long form.
    constexpr int kCount = 65535;
    TRequestBatch batch;
    TRequest* req = batch.addRequest(nullptr, 3);
    // Each value equals its index, so a lost, doubled or swapped parameter shows up at the
    // position where it happens.
    for (int i = 0; i < kCount; ++i)
        req->addParam(TJValue(i));

    const QByteArray frame = EncodeBatchFrame(batch, 1);
    TMemorySource src(frame);
    TWireReader r(src);
    EXPECT_EQ(r.u8(), 'Q');
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u16(), 3);
    // The marker of the long form, not the count; the real count follows in three bytes.
    EXPECT_EQ(r.u16(), 0xFFFF);
    EXPECT_EQ(r.u24(), uint32_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const TJValue v = r.value();
        if (v.toInt() != i) {
            ADD_FAILURE() << "parameter " << i << " reads " << v.toInt();
            // One slip would put all later values out of place, so the loop stops at the first
            // mismatch instead of reporting thousands.
            break;
        }
    }
    EXPECT_EQ(src.remaining(), 0);
}

// ---- Reading ---------------------------------------------------------------

struct ReadCase {
    const char* name;
    const char* bytes;
    TJValueType type;
    TJValue expected;
};

class WireRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WireRead, ReadsTagIntoValue)
{
    const ReadCase& c = GetParam();
    // Starts at -1, so the check for zero below passes only if decode() has really set it.
    qsizetype left = -1;
    const TJValue v = decode(hex(c.bytes), &left);
    // The type is checked on its own because == also holds across types: in the random round trip
    // a Single equals the Double it comes back as. The casts to int let a failure print a plain
    // number.
    EXPECT_EQ(int(v.type()), int(c.type));
    EXPECT_EQ(v, c.expected) << DescribeValue(v).toStdString();
    EXPECT_EQ(left, 0);
}

// Tag 0C is a further text tag with a four-byte length, laid out like 02; its row also holds a
// zero byte, which must not end the text. A single is widened to Double on reading. In the noon
// row 02932E00 is 43200000 ms, half a day, hence 25569.5.
INSTANTIATE_TEST_SUITE_P(
    Table, WireRead,
    ::testing::Values(
        ReadCase{"null", "00", TJValueType::Null, TJValue()},
        ReadCase{"shortText", "01 02 C1 E2", TJValueType::Text, TJValue(QStringLiteral("Бв"))},
        ReadCase{"emptyText", "01 00", TJValueType::Text, TJValue::fromBytes({})},
        ReadCase{"longText", "02 00 00 00 03 61 62 63", TJValueType::Text, TJValue::fromBytes("abc")},
        ReadCase{"tag12Text", "0C 00 00 00 02 00 FF", TJValueType::Text,
                 TJValue::fromBytes(QByteArray("\0\xFF", 2))},
        ReadCase{"epoch", "03 00 00 00 00 00 00 00 00", TJValueType::DateTime, TJValue::fromDays(25569)},
        ReadCase{"noonAfterEpoch", "03 00 00 00 00 02 93 2E 00", TJValueType::DateTime,
                 TJValue::fromDays(25569.5)},
        ReadCase{"int8", "04 FF", TJValueType::Int8, TJValue(-1)},
        ReadCase{"double", "05 BF F8 00 00 00 00 00 00", TJValueType::Double, TJValue(-1.5)},
        ReadCase{"singleWidened", "06 3F C0 00 00", TJValueType::Double, TJValue(1.5)},
        ReadCase{"int32", "07 80 00 00 00", TJValueType::Int32, TJValue(std::numeric_limits<int>::min())},
        ReadCase{"int64", "08 80 00 00 00 00 00 00 00", TJValueType::Int64,
                 TJValue(std::numeric_limits<qint64>::min())},
        ReadCase{"int16", "09 FF 7F", TJValueType::Int16, TJValue(-129)},
        ReadCase{"false", "0A", TJValueType::Bool, TJValue(false)},
        ReadCase{"true", "0B", TJValueType::Bool, TJValue(true)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireReadTag, UnknownTagNamesItself)
{
    for (const char* bytes : {"0D", "FF"}) {
        SCOPED_TRACE(bytes);
        // The TFormatError handler stands before the one for Error, so a format error is reported
        // as the wrong kind instead of being judged by its message.
        try {
            decode(hex(bytes));
            FAIL() << "no error";
        } catch (const TFormatError&) {
            FAIL() << "an unknown tag is the connection's own error, not a format error";
        } catch (const Error& e) {
            // char may be signed, in which case the byte FF would read as -1; the mask gives the
            // 255 that the message must name.
            const int tag = hex(bytes)[0] & 0xFF;
            EXPECT_EQ(e.message(), QStringLiteral("Unknown variant type %1(TJTransport.recvVariant).").arg(tag));
        }
    }
}

// Every proper prefix of a value is a response cut short.
TEST(WireReadTag, TruncatedValuesRaiseFormatError)
{
    for (const char* full : {"01 03 41 42 43", "02 00 00 00 02 41 42", "03 00 00 00 00 00 00 05 DC",
                             "05 3F F8 00 00 00 00 00 00", "06 3F C0 00 00", "07 00 01 00 00", "09 01 00"}) {
        const QByteArray bytes = hex(full);
        // Starts at 0, where even the tag is absent, and stops one short of the full size, since
        // the complete value would read without error.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(QByteArray(full + QByteArray(" cut at ") + QByteArray::number(n)).constData());
            EXPECT_THROW(decode(bytes.left(n)), TFormatError);
        }
    }
}

TEST(WireReadTag, HugeAnnouncedTextFailsWithoutReservingIt)
{
    // 4 GB announced, three bytes present: the reader must run out of data,
    // not out of memory.
    EXPECT_THROW(decode(hex("02 FF FF FF FF 41 42 43")), TFormatError);
    // Both lengths have their top bit set, so they also show that the length is taken as unsigned:
    // read as a signed 32-bit number, FFFFFFF0 would be -16.
    EXPECT_THROW(decode(hex("0C FF FF FF F0 41")), TFormatError);
}

// A source that shows its bytes a few at a time, as a receive buffer does
// when the socket brings them in pieces; pieces = 0 shows none and hands
// every byte through read().
class PieceSource : public TByteSource {
public:
    // The bytes are moved into the member before the first piece is shown, because the window set
    // by showNext() points into m_bytes. Those pointers stay good as long as m_bytes is left
    // unchanged.
    PieceSource(QByteArray bytes, qsizetype piece) : m_bytes(std::move(bytes)), m_piece(piece) { showNext(); }
    // Drains the shown window first, then shows further pieces until n bytes are delivered. With
    // pieces of 3 and one byte left in the window, a read of 8 takes 1, 3, 3 and 1 and leaves two
    // bytes ready. If the data runs out, it throws after the bytes that were there have been
    // consumed.
    void read(char* dst, qsizetype n, int) override
    {
        qsizetype got = takeReady(dst, n);
        while (got < n) {
            if (m_shownEnd >= m_bytes.size())
                throw TFormatError(QStringLiteral("cut short"));
            // With piece 0 there is no window to refill, so the bytes are copied straight from the
            // store.
            if (m_piece == 0) {
                const qsizetype k = std::min(n - got, m_bytes.size() - m_shownEnd);
                memcpy(dst + got, m_bytes.constData() + m_shownEnd, size_t(k));
                m_shownEnd += k;
                got += k;
                continue;
            }
            // At least one byte is still unshown here, so each pass makes progress and the loop
            // ends.
            showNext();
            got += takeReady(dst + got, n - got);
        }
    }
    // m_shownEnd runs ahead of what has been read, so the shown but unread bytes in the window
    // have to be added back.
    qsizetype remaining() const { return m_bytes.size() - m_shownEnd + ready().size(); }

private:
    // Replaces the window, so it may be called only when the old one is used up; unread bytes in
    // it would be lost. The last piece is cut to what is left.
    void showNext()
    {
        if (m_piece == 0)
            return;
        const qsizetype k = std::min(m_piece, m_bytes.size() - m_shownEnd);
        setReady(m_bytes.constData() + m_shownEnd, m_bytes.constData() + m_shownEnd + k);
        m_shownEnd += k;
    }
    QByteArray m_bytes;
    qsizetype m_piece;
    // End of the bytes already shown in a window or, with piece 0, copied out by read().
    qsizetype m_shownEnd = 0;
};

TEST(WireReadCell, TextsAreReadInPlaceOrIntoOneScratchBuffer)
{
    QByteArray bytes;
    TWireWriter w(bytes);
    w.value(TJValue::fromBytes("first text"));
    w.value(TJValue::fromBytes("second"));
    w.value(TJValue(42));

    // bytes the source holds are not copied
    {
        TMemorySource src(bytes);
        TWireReader reader(src);
        const TWireCell& first = reader.cell();
        EXPECT_EQ(first.text, QByteArrayView("first text"));
        // The text starts after its tag and its one length byte, hence the offset of 2 into the
        // original buffer.
        EXPECT_EQ(first.text.data(), bytes.constData() + 2);
    }
    // bytes that come through read() land in one buffer, reused
    PieceSource src(bytes, 0);
    TWireReader reader(src);
    // Only the pointer is kept, since the next cell() call overwrites the text behind it.
    const char* first = reader.cell().text.data();
    const TWireCell& second = reader.cell();
    EXPECT_EQ(second.text, QByteArrayView("second"));
    // The second text, 6 bytes, is shorter than the first, 10 bytes, so the buffer has no need to
    // grow and its address can be compared.
    EXPECT_EQ(second.text.data(), first);
    const TWireCell& number = reader.cell();
    EXPECT_EQ(number.type, TJValueType::Int8);
    EXPECT_EQ(number.i, 42);
    // The text of the cell before must not linger in a cell that holds a number.
    EXPECT_TRUE(number.text.isEmpty());
}

// Values read in place from what the source holds and values read through
// read() where one is cut by the end of what it holds must be the same, at
// every cut.
TEST(WireReadCell, ValuesCutAnywhereBetweenPiecesReadTheSame)
{
    const std::vector<TJValue> values = {
        TJValue(), TJValue::fromBytes({}), TJValue::fromBytes("x"), TJValue::fromBytes(QByteArray(255, 'a')),
        TJValue::fromBytes(QByteArray(256, 'b')), TJValue::fromBytes(QByteArray(1000, 'c')), TJValue(-128),
        TJValue(300), TJValue(-70000), TJValue(qint64(1) << 40), TJValue(-2.5), TJValue::fromSingle(0.5f),
        TJValue(true), TJValue(false), TJValue::fromDays(45000.75), TJValue::fromDays(-3.5),
        TJValue::fromUInt32(4000000000u)};
    QByteArray bytes;
    TWireWriter w(bytes);
    for (const TJValue& v : values)
        w.value(v);
    bytes += hex("0C 00 00 00 02 00 FF"); // the third text tag
    // Reads the whole stream in pieces of the given size and returns each cell's type with its
    // value encoded again, which makes two runs comparable byte for byte. A cell is converted
    // before the next one is read, because the reader may reuse it.
    const auto readAll = [&](qsizetype piece) {
        PieceSource src(bytes, piece);
        TWireReader reader(src);
        std::vector<std::pair<TJValueType, QByteArray>> cells;
        // Runs one step past the list for the text appended by hand.
        for (size_t i = 0; i <= values.size(); ++i) {
            const TWireCell& c = reader.cell();
            cells.emplace_back(c.type, encode(c.toValue()));
        }
        EXPECT_EQ(src.remaining(), 0);
        return cells;
    };
    // through read() alone, as before any bytes were read in place
    const auto expected = readAll(0);
    // Checks the reference run against the values written, so that the piecewise runs are not
    // merely equal to a wrong result.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].type() != TJValueType::Single) // it comes back widened
            EXPECT_EQ(expected[i].second, encode(values[i])) << DescribeValue(values[i]).toStdString();
    // The text came in under tag 0C but is written again under 01, so the comparison is with a
    // freshly encoded text.
    EXPECT_EQ(expected.back().second, encode(TJValue::fromBytes(QByteArray("\0\xFF", 2))));
    // A number or date with an eight-byte payload takes 9 bytes with its tag, so sizes 8, 9 and 10
    // fall just below, on and above that. The stream is about 1600 bytes long, so 4096 shows it in
    // one piece.
    for (const qsizetype piece : {1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 64, 257, 4096}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(readAll(piece), expected);
    }
}

TEST(WireReadCell, CutOrUnknownValuesFailTheSameInPieces)
{
    for (const qsizetype piece : {0, 1, 3, 64}) {
        SCOPED_TRACE(piece);
        {
            // The first value is complete and reads as 65536. The second announces nine text bytes
            // but brings one, so the error must come from the second read only.
            PieceSource src(hex("07 00 01 00 00 02 00 00 00 09 41"), piece);
            TWireReader reader(src);
            EXPECT_EQ(reader.cell().i, 65536);
            EXPECT_THROW(reader.cell(), TFormatError);
        }
        {
            // One byte follows the unknown tag 0D, so the failure cannot be put down to the data
            // running out.
            PieceSource src(hex("0A 0D 01"), piece);
            TWireReader reader(src);
            EXPECT_EQ(reader.cell().i, 0);
            try {
                reader.cell();
                ADD_FAILURE() << "no error";
            } catch (const TFormatError&) {
                ADD_FAILURE() << "an unknown tag is the connection's own error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Unknown variant type 13(TJTransport.recvVariant)."));
            }
        }
    }
}

TEST(WireReadCell, CellAndValueAgree)
{
    QByteArray bytes;
    TWireWriter w(bytes);
    const std::vector<TJValue> values = {TJValue(), TJValue(QStringLiteral("Ёж")), TJValue(-70000),
                                         TJValue(2.25), TJValue(true), TJValue::fromDays(45000.75)};
    for (const TJValue& v : values)
        w.value(v);
    TMemorySource src(bytes);
    TWireReader reader(src);
    for (const TJValue& v : values)
        EXPECT_EQ(reader.cell().toValue(), v) << DescribeValue(v).toStdString();
}

TEST(WireReadNumbers, BigEndianHelpers)
{
    const QByteArray bytes = hex("01 0203 040506 0708090A 0B0C0D0E0F101112");
    TMemorySource src(bytes);
    TWireReader r(src);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0203);
    EXPECT_EQ(r.u24(), 0x040506u);
    EXPECT_EQ(r.u32(), 0x0708090Au);
    EXPECT_EQ(r.u64(), 0x0B0C0D0E0F101112ull);
    // All 18 bytes are consumed by now, so even a single byte more must raise the error for short
    // data.
    EXPECT_THROW(r.u8(), TFormatError);
}

// ---- Random round trips ----------------------------------------------------

TJValue randomValue(QRandomGenerator& rng)
{
    switch (rng.bounded(11)) {
    case 0: return TJValue();
    // Shifting by 0 to 31 bits spreads the sizes; unshifted 32-bit numbers would hardly ever fit
    // the one-byte and two-byte forms.
    case 1: return TJValue(int(rng.generate()) >> rng.bounded(32));
    case 2: return TJValue(qint64(rng.generate64()));
    case 3: return TJValue::fromInt8(int8_t(rng.generate()));
    case 4: return TJValue::fromInt16(int16_t(rng.generate()));
    case 5: return TJValue::fromUInt32(rng.generate());
    case 6: return TJValue(rng.bounded(2) == 1);
    case 7: return TJValue((rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(30)));
    case 8: return TJValue::fromSingle(float(rng.generateDouble() * 1000));
    case 9: {
        // a whole number of milliseconds between 1900 and 2100
        const qint64 ms = qint64(rng.bounded(6311520000000.0)) - 2208988800000LL;
        // Turns the milliseconds into a day count. As they were whole, the writer's rounding gets
        // the same number back despite the small error of the division.
        return TJValue::fromDays(double(ms) / 86400000.0 + kUnixEpochDays);
    }
    default: {
        // About half of the texts may reach 299 bytes and so cross the 255 limit between the two
        // length forms; the others stay below 20. Length 0 can occur in both.
        QByteArray t(rng.bounded(rng.bounded(2) ? 300 : 20), Qt::Uninitialized);
        for (char& ch : t)
            ch = char(rng.bounded(256));
        return TJValue::fromBytes(t);
    }
    }
}

TEST(WireRoundTrip, RandomValuesSurviveWriterAndReader)
{
    // The fixed seed gives the same values on each run, so a failing index can be reproduced.
    QRandomGenerator rng(20240611);
    std::vector<TJValue> values;
    QByteArray bytes;
    TWireWriter w(bytes);
    for (int i = 0; i < 5000; ++i) {
        values.push_back(randomValue(rng));
        // All values go into one stream, so a value read with the wrong length also upsets those
        // after it.
        w.value(values.back());
    }
    TMemorySource src(bytes);
    TWireReader reader(src);
    for (size_t i = 0; i < values.size(); ++i) {
        const TJValue back = reader.value();
        const TJValue& sent = values[i];
        if (sent.type() == TJValueType::DateTime) {
            ASSERT_EQ(back.type(), TJValueType::DateTime);
            // the wire carries milliseconds: equal to well below a millisecond
            ASSERT_NEAR(back.toDays(), sent.toDays(), 1e-9) << i;
            // The tolerance above, 1e-9 days, is about 0.09 ms; encoding both sides again shows
            // that they stand for the same whole millisecond.
            ASSERT_EQ(encode(back), encode(sent)) << i;
        } else {
            // Compares by value, since the type may change on the way: an Int16 of 5 is sent in
            // the one-byte form, and a Single returns as a Double.
            ASSERT_EQ(back, sent) << i << ": " << DescribeValue(sent).toStdString() << " came back as "
                                  << DescribeValue(back).toStdString();
        }
    }
    EXPECT_EQ(src.remaining(), 0);
}

// ---- Hex dump --------------------------------------------------------------

TEST(WireHexDump, UpperCaseWithTrailingBlank)
{
    // Each byte gives two digits and a blank, the last one included, while empty input gives no
    // blank at all.
    EXPECT_EQ(HexDump(hex("00 7f ff 52")), QStringLiteral("00 7F FF 52 "));
    EXPECT_EQ(HexDump(QByteArray()), QString());
}

} // namespace
