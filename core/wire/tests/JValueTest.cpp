/*
 * Checks how single values convert, compare and refuse bad input, how column type numbers map to
 * field kinds and back, and how requests and batches store what is put into them. Nothing here
 * reads or writes wire bytes: the tests build a TJValue, TRequest or TRequestBatch in memory and
 * query it directly. The expected texts, including the error messages, are compared in full, so
 * rewording a message breaks a test. The type-number part works from tables, and a new kind or
 * number belongs in the tables for both directions.
 */
#include "core/text/Error.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"
#include "core/wire/Request.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

using namespace zx;

namespace {

// The result is in local time, the default of this QDateTime constructor, so equality between two
// such values compares local fields in the zone of the machine.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// ---- Date-times ------------------------------------------------------------

TEST(JValueDays, KnownDayCounts)
{
    // Day zero is 30 December 1899 and the fraction is the part of the day gone by: noon adds 0.5,
    // 06:00 adds 0.25. On a negative day the fraction is subtracted instead, so 29 December 06:00
    // is -1 - 0.25 = -1.25, not -0.75.
    EXPECT_EQ(DateTimeToDays(at(1899, 12, 30)), 0.0);
    EXPECT_EQ(DateTimeToDays(at(1970, 1, 1)), kUnixEpochDays);
    EXPECT_EQ(DateTimeToDays(at(1970, 1, 1, 12)), 25569.5);
    EXPECT_EQ(DateTimeToDays(at(2000, 1, 1, 6)), 36526.25);
    // before day zero the time is counted backwards from the day
    EXPECT_EQ(DateTimeToDays(at(1899, 12, 29, 6)), -1.25);
}

TEST(JValueDays, BackToDateTimeToTheMillisecond)
{
    // One millisecond is about 1.2e-8 of a day, far coarser than the steps of a double at these
    // sizes, so rounding to the nearest millisecond gives back the exact start value. The last two
    // dates lie before day zero and go through the backwards-counted fraction.
    for (const QDateTime& dt : {at(1970, 1, 1), at(2024, 2, 29, 23, 59, 59, 999), at(1900, 3, 1, 0, 0, 0, 1),
                                at(2099, 12, 31, 12, 30, 15, 500), at(1899, 12, 29, 6),
                                at(1800, 6, 15, 18, 45, 1, 250)}) {
        SCOPED_TRACE(dt.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(DaysToDateTime(DateTimeToDays(dt)), dt);
    }
}

TEST(JValueDays, HalfMillisecondBeforeMidnightRoundsIntoNextDay)
{
    // The moment is 0.4 ms before the end of day 45000. Rounded to whole milliseconds it is
    // 86400000, one more than a QTime can hold, so the carry has to go into the date and give day
    // 45001 at 00:00.
    const double almost = 45000.0 + (86400000.0 - 0.4) / 86400000.0;
    EXPECT_EQ(DaysToDateTime(almost), QDateTime(QDate(1899, 12, 30).addDays(45001), QTime(0, 0)));
}

TEST(JValueDays, NonFiniteIsInvalid)
{
    EXPECT_FALSE(DaysToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DaysToDateTime(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(TJValue().toDateTime().isValid());
}

TEST(JValueDays, ValueKeepsLocalFieldsAsTheyStand)
{
    const QDateTime dt = at(2023, 3, 26, 2, 30); // inside a summer-time gap in many zones
    const TJValue v = TJValue::fromDateTime(dt);
    // The day number is worked out from the date and clock fields alone: 26 March 2023 is day
    // 45011 and 02:30 is 2.5 / 24. Going through UTC would shift the result in zones where the
    // clock jumps that night.
    EXPECT_EQ(v.toDays(), 45011.0 + 2.5 / 24.0);
    // Only the date is compared on the way back, because in a zone with the gap 02:30 does not
    // exist on that day and the time cannot be relied on.
    EXPECT_EQ(v.toDateTime().date(), dt.date());
}

// ---- Conversions -----------------------------------------------------------

TEST(JValueConvert, TextIsWindows1251)
{
    const TJValue v(QStringLiteral("Привет №1"));
    // One byte per character. The final "1" is written as \x31 because a hex escape swallows every
    // hex digit after it, so "\xB91" would be read as a single escape.
    EXPECT_EQ(v.bytes(), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9\x31"));
    EXPECT_EQ(v.toString(), QStringLiteral("Привет №1"));
}

// A character the code page lacks would travel as "?" and be lost: the text
// is refused, naming the first such character, surrogate pairs as one.
TEST(JValueConvert, TextOutsideWindows1251IsRefused)
{
    // The second case holds three candidates in a row: é, ✓ and Ω are all missing from the code
    // page, and the first of them must be named. The last case needs two UTF-16 units for its
    // character, which must be reported as the one code point U+1F600.
    const struct {
        QString text;
        char32_t character;
        const char* named;
    } cases[] = {
        {QStringLiteral("日本"), U'日', "«日» (U+65E5)"},
        {QStringLiteral("Café ✓ Ω ж"), U'é', "«é» (U+00E9)"},
        {QStringLiteral("a? b ✓"), U'✓', "«✓» (U+2713)"},
        {QStringLiteral("x😀y"), U'😀', "«😀» (U+1F600)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        try {
            TJValue v(c.text);
            // Reached only when the constructor did not throw. ADD_FAILURE lets the loop go on, so
            // one accepted text does not hide the results of the other cases.
            ADD_FAILURE() << "taken as " << v.bytes().toStdString();
        } catch (const TEncodingError& e) {
            EXPECT_EQ(e.character(), c.character);
            EXPECT_EQ(e.message(), QStringLiteral("Символ %1 нельзя передать на сервер: его нет в кодировке Windows-1251.")
                                       .arg(QString::fromUtf8(c.named)));
            // forField() puts the field's name in front and continues the sentence with a small
            // first letter, so the expected text differs from message() in more than the prefix.
            EXPECT_EQ(e.forField(QStringLiteral("Примечание")).message(),
                      QStringLiteral("Поле «Примечание»: символ %1 нельзя передать на сервер: его нет в кодировке "
                                     "Windows-1251.")
                          .arg(QString::fromUtf8(c.named)));
        }
    }
    // Question marks the text holds are its own, and every 1251 character goes.
    EXPECT_EQ(TJValue(QStringLiteral("?? №5 «€» ЁёЖ")).toString(), QStringLiteral("?? №5 «€» ЁёЖ"));
    // Bytes 1 to 255 are decoded and encoded again and must come back unchanged. That includes
    // 0x98, to which Windows-1251 assigns no character, so the two directions have to agree on it
    // as well.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(TJValue(TJValue::fromBytes(all).toString()).bytes(), all);
}

TEST(JValueConvert, NumbersToTextUsePoint)
{
    EXPECT_EQ(TJValue(1.5).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(TJValue(0.1).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(TJValue(-3.0).toString(), QStringLiteral("-3"));
    // A single has to be formatted with single precision: 1.1f widened to double is about
    // 1.10000002384, and formatting that value would show the extra digits.
    EXPECT_EQ(TJValue::fromSingle(1.1f).toString(), QStringLiteral("1.1"));
    EXPECT_EQ(TJValue::fromCurrency(12.34).toString(), QStringLiteral("12.34"));
    // Both this number and the next lie outside the signed 32-bit range, so a detour through int
    // would change them.
    EXPECT_EQ(TJValue(qint64(-9000000000LL)).toString(), QStringLiteral("-9000000000"));
    EXPECT_EQ(TJValue::fromUInt32(4000000000u).toString(), QStringLiteral("4000000000"));
    EXPECT_EQ(TJValue(true).toString(), QStringLiteral("True"));
    EXPECT_EQ(TJValue().toString(), QString());
}

TEST(JValueConvert, DateTimeToText)
{
    // Midnight leaves the time out of the text altogether; with any other time, hours, minutes and
    // seconds follow.
    EXPECT_EQ(TJValue::fromDateTime(at(2024, 5, 1)).toString(), QStringLiteral("01.05.2024"));
    EXPECT_EQ(TJValue::fromDateTime(at(2024, 5, 1, 13, 5, 9)).toString(), QStringLiteral("01.05.2024 13:05:09"));
}

TEST(JValueConvert, TextToNumbers)
{
    // Blanks around a number are ignored, and text in exponent form is accepted even for an
    // integer, so "1e3" gives 1000.
    EXPECT_EQ(TJValue(QStringLiteral(" 42 ")).toInt(), 42);
    EXPECT_EQ(TJValue(QStringLiteral("-7")).toInt64(), -7);
    EXPECT_EQ(TJValue(QStringLiteral("2.5")).toDouble(), 2.5);
    EXPECT_EQ(TJValue(QStringLiteral("1e3")).toInt(), 1000);
    EXPECT_TRUE(TJValue(QStringLiteral("TRUE")).toBool());
    EXPECT_FALSE(TJValue(QStringLiteral("0")).toBool());
    // Text is read as a date in both the day.month.year form that toString() writes and the ISO
    // form; without a time it means midnight.
    EXPECT_EQ(TJValue(QStringLiteral("01.05.2024 13:05:09")).toDateTime(), at(2024, 5, 1, 13, 5, 9));
    EXPECT_EQ(TJValue(QStringLiteral("2024-05-01")).toDateTime(), at(2024, 5, 1));
}

TEST(JValueConvert, BadTextRaisesConvertError)
{
    const TJValue bad(QStringLiteral("abc"));
    EXPECT_THROW(bad.toInt(), ConvertError);
    EXPECT_THROW(bad.toDouble(), ConvertError);
    EXPECT_THROW(bad.toBool(), ConvertError);
    EXPECT_THROW(bad.toDays(), ConvertError);
    // Empty text is an error here, while a null value reads as 0: the two must stay
    // distinguishable.
    EXPECT_THROW(TJValue(QString()).toInt(), ConvertError);
    // Numbers that do not fit raise instead of wrapping: 2^40 is too large for int, and NaN and
    // 1e300 have no 64-bit integer.
    EXPECT_THROW(TJValue(qint64(1) << 40).toInt(), ConvertError);
    EXPECT_THROW(TJValue(std::nan("")).toInt64(), ConvertError);
    EXPECT_THROW(TJValue(1e300).toInt64(), ConvertError);
}

TEST(JValueConvert, NullReadsAsZeroFalseEmpty)
{
    const TJValue n;
    EXPECT_EQ(n.toInt(), 0);
    EXPECT_EQ(n.toDouble(), 0.0);
    EXPECT_FALSE(n.toBool());
    EXPECT_TRUE(n.toString().isEmpty());
    EXPECT_TRUE(n.bytes().isEmpty());
}

TEST(JValueConvert, FloatsRoundToEvenIntoIntegers)
{
    // A tie goes to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4. Other fractions go
    // to the nearest integer, which takes -1.6 to -2 and not to -1 as truncation would.
    EXPECT_EQ(TJValue(2.5).toInt(), 2);
    EXPECT_EQ(TJValue(3.5).toInt(), 4);
    EXPECT_EQ(TJValue(-1.6).toInt(), -2);
}

TEST(JValueEquality, WidthsOfOneKindCompareByValue)
{
    // Storage width does not matter inside a kind, but the kind does: integer, boolean, floating
    // point and date-time are unequal even when the number inside is the same. 1.5 is exact in
    // single precision, so widening it loses nothing.
    EXPECT_EQ(TJValue(5), TJValue::fromInt8(5));
    EXPECT_EQ(TJValue(5), TJValue(qint64(5)));
    EXPECT_EQ(TJValue(1.5), TJValue::fromSingle(1.5f));
    EXPECT_NE(TJValue(1), TJValue(true));
    EXPECT_NE(TJValue(1), TJValue(1.0));
    // Null and empty text both read as an empty string, yet they are different values.
    EXPECT_NE(TJValue(), TJValue(QString()));
    EXPECT_NE(TJValue::fromDays(1), TJValue(1.0));
    EXPECT_EQ(TJValue(QStringLiteral("a")), TJValue::fromBytes("a"));
}

// ---- Type numbers ----------------------------------------------------------

struct TypeCase {
    int number;
    TFieldType kind;
    const char* fieldClass;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter of a
// failed case, so it must stay in the same namespace as TypeCase.
void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << "type number " << c.number << " (" << c.fieldClass << ")";
}

class FieldTypeNumbers : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FieldTypeNumbers, ReadMapping)
{
    const TypeCase& c = GetParam();
    // The kinds are cast to int so that a failure prints readable numbers.
    EXPECT_EQ(int(javaTypeToFieldType(c.number)), int(c.kind));
    EXPECT_EQ(javaTypeToFieldClass(c.number), QString::fromLatin1(c.fieldClass));
    // The class name must be the same whether it is looked up from the type number or from the
    // kind that the number maps to.
    EXPECT_EQ(fieldTypeToFieldClass(c.kind), QString::fromLatin1(c.fieldClass));
}

// Several numbers share a kind, for example 2, 3, 6, 7 and 8 all read as Float, so the original
// number cannot be recovered from the kind.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldTypeNumbers,
    ::testing::Values(
        TypeCase{1, TFieldType::String, "TStringField"}, TypeCase{12, TFieldType::String, "TStringField"},
        TypeCase{-15, TFieldType::String, "TStringField"}, TypeCase{-9, TFieldType::String, "TStringField"},
        TypeCase{2, TFieldType::Float, "TFloatField"}, TypeCase{3, TFieldType::Float, "TFloatField"},
        TypeCase{6, TFieldType::Float, "TFloatField"}, TypeCase{7, TFieldType::Float, "TFloatField"},
        TypeCase{8, TFieldType::Float, "TFloatField"}, TypeCase{4, TFieldType::Integer, "TIntegerField"},
        TypeCase{5, TFieldType::Smallint, "TSmallintField"}, TypeCase{-7, TFieldType::Smallint, "TSmallintField"},
        TypeCase{-6, TFieldType::Smallint, "TSmallintField"}, TypeCase{16, TFieldType::Boolean, "TBooleanField"},
        TypeCase{91, TFieldType::DateTime, "TDateTimeField"}, TypeCase{93, TFieldType::DateTime, "TDateTimeField"},
        TypeCase{92, TFieldType::Time, "TTimeField"}, TypeCase{2003, TFieldType::Array, "TArrayField"},
        TypeCase{2004, TFieldType::Blob, "TBlobField"}, TypeCase{-4, TFieldType::Blob, "TBlobField"},
        TypeCase{2005, TFieldType::Memo, "TMemoField"}, TypeCase{2011, TFieldType::Memo, "TMemoField"},
        TypeCase{-16, TFieldType::Memo, "TMemoField"}, TypeCase{-1, TFieldType::Memo, "TMemoField"},
        TypeCase{2006, TFieldType::Reference, "TReferenceField"},
        TypeCase{-5, TFieldType::Largeint, "TLargeintField"}, TypeCase{-3, TFieldType::Bytes, "TBytesField"},
        TypeCase{-2, TFieldType::Bytes, "TBytesField"}));

TEST(FieldTypeNumbersWrite, NumbersWrittenForKinds)
{
    const std::vector<std::pair<TFieldType, int>> table = {
        {TFieldType::String, 12},    {TFieldType::Float, 6},      {TFieldType::Integer, 4},
        {TFieldType::Smallint, 5},   {TFieldType::Boolean, 16},   {TFieldType::DateTime, 93},
        {TFieldType::Time, 92},      {TFieldType::Array, 2003},   {TFieldType::Blob, 2004},
        {TFieldType::Memo, 2005},    {TFieldType::Reference, 2006}, {TFieldType::Largeint, -5},
        {TFieldType::Bytes, -3},     {TFieldType::Unknown, 1111}, {TFieldType::Date, 91}};
    for (const auto& [kind, number] : table) {
        EXPECT_EQ(fieldTypeToJavaType(kind), number) << int(kind);
        // These two do not survive the way back: 1111 is refused when read, and 91 reads as
        // DateTime, not Date.
        if (kind != TFieldType::Unknown && kind != TFieldType::Date) {
            EXPECT_EQ(int(javaTypeToFieldType(number)), int(kind)) << number;
        }
    }
}

TEST(FieldTypeNumbersWrite, Failures)
{
    // Runs the callable and returns the error's text, or a marker when nothing was thrown, so that
    // a missing error shows up as a plain text mismatch.
    auto message = [](auto f) {
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(message([] { javaTypeToFieldType(1111); }),
              QStringLiteral("Unknown Java SQL Type 1111 (TJTransport.javaTypeToFieldType)."));
    // The class lookup reports the name of the kind lookup, since an unknown number fails there
    // first.
    EXPECT_EQ(message([] { javaTypeToFieldClass(0); }),
              QStringLiteral("Unknown Java SQL Type 0 (TJTransport.javaTypeToFieldType)."));
    // These kinds have no number to be written as and must raise, although the first five of them
    // do have a field class.
    for (TFieldType k : {TFieldType::Word, TFieldType::Currency, TFieldType::BCD, TFieldType::AutoInc,
                         TFieldType::WideString, TFieldType::VarBytes})
        EXPECT_EQ(message([k] { fieldTypeToJavaType(k); }),
                  QStringLiteral("Unknown Field Type %1 (TJTransport.fieldTypeToJavaType).").arg(int(k)));
    EXPECT_EQ(message([] { fieldTypeToFieldClass(TFieldType::Cursor); }),
              QStringLiteral("Unknown field type 22 (TJTransport.fieldTypeToFieldClass)."));
}

TEST(FieldTypeNumbersWrite, ClassesOfOtherKinds)
{
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::Word), QStringLiteral("TWordField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::Currency), QStringLiteral("TCurrencyField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::BCD), QStringLiteral("TBCDField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::Date), QStringLiteral("TDateField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::AutoInc), QStringLiteral("TAutoIncField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::WideString), QStringLiteral("TWideStringField"));
    EXPECT_EQ(fieldTypeToFieldClass(TFieldType::Guid), QStringLiteral("TGuidField"));
    EXPECT_TRUE(isNumericField(TFieldType::Currency));
    EXPECT_FALSE(isNumericField(TFieldType::String));
    EXPECT_TRUE(isTextField(TFieldType::String));
    EXPECT_FALSE(isTextField(TFieldType::Memo));
}

// ---- Requests and batches --------------------------------------------------

TEST(RequestParams, BlocksOfThousandKeepOrder)
{
    // The value is three times the index, so a lookup that lands on a wrong slot is noticed. The
    // indices checked sit on both sides of the block borders at 1000 and 2000, and 2500 is the
    // only entry of the third block.
    TRequest r(nullptr, 2);
    for (int i = 0; i < 2501; ++i)
        r.addParam(TJValue(i * 3));
    ASSERT_EQ(r.paramCount(), 2501);
    for (int i : {0, 999, 1000, 1999, 2000, 2500})
        EXPECT_EQ(r.param(i).toInt(), i * 3) << i;
    EXPECT_THROW(r.param(2501), Error);
    EXPECT_THROW(r.param(-1), Error);
}

TEST(RequestResults, IndexedAndRunningAccess)
{
    TRequest r(nullptr, 2);
    r.results() = {TJValue(1), TJValue(2)};
    EXPECT_EQ(r.resultParamCount(), 2);
    EXPECT_EQ(r.resultParam(1), TJValue(2));
    for (int bad : {-1, 2}) {
        try {
            r.resultParam(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Index is out of bounds (TRequest.resultParam)."));
        }
    }
    // The running position starts at the first result even though resultParam(1) was read before:
    // indexed access does not move it.
    EXPECT_EQ(r.nextResultParam(), TJValue(1));
    EXPECT_EQ(r.nextResultParam(), TJValue(2));
    try {
        r.nextResultParam();
        ADD_FAILURE();
    } catch (const Error& e) {
        // The number in the message is the running position, here 2 because both results have been
        // consumed.
        EXPECT_EQ(e.message(), QStringLiteral("Index is out of bounds (2, TRequest.nextResultParam)."));
    }
}

TEST(RequestBatch, AtMost65535Requests)
{
    TRequestBatch batch;
    for (int i = 0; i < kMaxRequestsInBatch; ++i)
        batch.addRequest(nullptr, uint16_t(i));
    EXPECT_EQ(batch.count(), 65535);
    // The kind equals the index, which shows that order is kept and that kinds use the full
    // unsigned 16-bit range.
    EXPECT_EQ(batch.request(65534)->kind(), 65534);
    try {
        batch.addRequest(nullptr, 1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Number of requests in the batch exceeds maximal value (65535)."));
    }
    // A refused request must leave the batch as it was.
    EXPECT_EQ(batch.count(), 65535);
}

} // namespace
