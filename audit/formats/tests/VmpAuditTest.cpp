/*
 * Follows a machine audit from raw bytes to the sheet shown to the user. VmpAuditToText turns the
 * bytes into a header line and one text line per record, and showVmpAudit lays such text out with
 * names and types from a TVMProtocol. The helpers build a small description and ready-made audit
 * texts, so the sheet tests do not depend on the byte parser. Value formatting and decimal scaling
 * are checked on their own first. Tests that expect a decimal comma must set the default locale
 * for their duration.
 */
#include "audit/formats/AuditFormatsServices.h"

#include "core/text/Error.h"
#include "testsupport/RaisedText.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace zx;
using zx::test::RaisedText;

namespace {

// Changes the process-wide default locale for one scope. The destructor puts the old one back even
// when a failed ASSERT or an exception leaves the test early, so later tests are not affected.
class VmpLocaleScope {
public:
    // The old default is copied in the initializer list, before the body replaces it; saved any
    // later, it would be the new locale.
    explicit VmpLocaleScope(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~VmpLocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Takes int because values such as 0xAB do not fit a signed char and would be rejected as
// narrowing in a braced list of char.
QByteArray vmpBytes(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (const int v : bytes)
        b.append(char(v));
    return b;
}

// A description with one model (1/67), the groups 30, 99, 101, 125 and 40,
// and their parameters.
const TVMProtocol& vmpProtocol()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid
    // and the tests share one description.
    static const TVMProtocol protocol = [] {
        const QString s = QStringLiteral("x");
        QStringList lines;
        // The counts of models, groups and parameters must match the lines added below: a count
        // too high makes the load fail, and lines beyond the counts are not read.
        lines << ValuesToStr({1, 5, 8, QStringLiteral("Test")});
        // The blanks inside both names are deliberate input: the sheet must show "Saeco Rubino"
        // with a single one.
        lines << ValuesToStr({1, 67, QStringLiteral("Saeco "), QStringLiteral(" Rubino"), 1});
        for (const auto& [par, name] : std::initializer_list<std::pair<int, const char*>>{
                 {30, " Prices "}, {99, "Coin"}, {101, "Setup"}, {125, "Money"}, {40, "Clock"}})
            lines << ValuesToStr({par, QString::fromLatin1(name), s, s});
        // par, name, nameLoc, read, write, bytes, note, editor type, vm type
        lines << ValuesToStr({30, QStringLiteral(" Price"), s, 0, 0, 2, s, 1, 1});
        lines << ValuesToStr({30, QStringLiteral("Price 57"), s, 57, 0, 2, s, 1, 1});
        lines << ValuesToStr({99, QStringLiteral("Coin value"), s, 0, 0, 2, s, 1, 1});
        lines << ValuesToStr({125, QStringLiteral("Max credit"), s, 1, 0, 2, s, 1, 1});
        lines << ValuesToStr({125, QStringLiteral("Name"), s, 2, 0, 3, s, 2, 1});
        // Editor type 9 is not in the table of types, so its name comes out empty. That gives the
        // message "Unknown data representation ()." in the last test.
        lines << ValuesToStr({125, QStringLiteral("Odd"), s, 3, 0, 1, s, 9, 1});
        lines << ValuesToStr({40, QStringLiteral("Hours"), s, 5, 0, 3, s, 5, 1});
        lines << ValuesToStr({40, QStringLiteral("Wide"), s, 6, 0, 8, s, 1, 1});
        TVMProtocol p;
        p.loadFromText(lines.join(QStringLiteral("\r\n")));
        return p;
    }();
    return protocol;
}

// Lays out the header as time, an empty field, manufacturer, model, a number, another empty field
// and the kind of request, then one line per record. The tests below read these fields by
// position, so their order matters.
QString vmpText(int manufacturer, int model, const QStringList& records)
{
    return ValuesToStr({QStringLiteral("01.02.2026 10:00"), QString(), manufacturer, model, 0x123456, QString(),
                        QStringLiteral("Запрос пользователя")})
           + QStringLiteral("\r\n") + records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

TEST(VmValueFormat, ByEditorType)
{
    // Bit 23 of a VMCode is dropped, so 00800001 shows as 1. MHD holds minute, hour and day mask:
    // 1E, 0A, 7F is 10:30 with all seven days in capitals. The bytes 4D4150 are Latin MAP but show
    // as Cyrillic letters, while 44 has no Cyrillic twin and stays D.
    const struct {
        const char* hex;
        const char* type;
        const char* text;
    } cases[] = {
        {"0102", "Number", "258"},
        {"0102", "Number x 2", "516"},
        {"00800001", "VMCode", "1"},
        {"A5", "Binary", "10100101"},
        {"1238", "Bev. Seq.", "123c"},
        {"12F8", "Bev. Seq.", "12?c"},
        {"1E0A7F", "MHD", "10:30 MTWTFSS"},
        {"050D01", "MHD", "13:05 Mtwtfss"},
        {"4D4150", "String", "МАР"},
        {"44", "String", "D"},
        {"102", " number ", "258"}, // an odd length gets a leading 0; blanks and case do not count
        {"", "Number", ""},
        {"FFFFFFFF", "Number", "-1"}, // a signed 32-bit value
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVmValue(QString::fromLatin1(c.hex), QString::fromLatin1(c.type)), QString::fromUtf8(c.text))
            << c.hex << " " << c.type;
    EXPECT_EQ(RaisedText([] { FormatVmValue(QStringLiteral("01"), QStringLiteral("Float")); }),
              QStringLiteral("Unknown data representation (Float)."));
    // Three kinds of byte meet here: 80 and 92 come from the device's own letter map, 44 stays
    // Latin, and C0 is read as Windows-1251.
    EXPECT_EQ(DecodeVmText(vmpBytes({0x80, 0x92, 0x44, 0xC0})), QStringLiteral("БбDА"));
}

TEST(VmpAuditText, RecordsAfterTheFirstZeroFromByteFive)
{
    // A record line is par in three hexadecimal digits, then read index, second index and error in
    // two each, then the value: 07D056900AB is 07D, 05, 69, 00, AB. cutAt is the zero-based offset
    // where an incomplete record starts, or -1 if none does.
    const struct {
        QByteArray audit;
        const char* records;
        int cutAt;
    } cases[] = {
        // the zero at byte 6 ends the skipped part
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x1E, 0x00, 0x02, 0x01, 0x02}), "01E0000000102\r\n", -1},
        // index 105 with a value: read index 5, second index 105; without: read index 0
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x7D, 105, 1, 0xAB}), "07D056900AB\r\n", -1},
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x7D, 105, 0}), "07D006900\r\n", -1},
        // no zero at or after byte 5: records from byte 0
        {vmpBytes({0x1E, 3, 1, 9, 2, 2}), "01E03000009\r\n", 4},
        // a record cut inside its value, and one cut inside its header
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x1E, 1, 1, 7, 0x1E, 2, 3, 1}), "01E01000007\r\n", 11},
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x1E, 1, 1, 7, 0x1E, 2}), "01E01000007\r\n", 11},
        // one byte left is no record
        {vmpBytes({1, 67, 0, 0, 1, 2, 0, 0x1E, 1, 1, 7, 0x1E}), "01E01000007\r\n", -1},
        {QByteArray(), "", -1},
    };
    for (const auto& c : cases) {
        // Starts at 0, a value no case expects, so the call has to write -1 itself when nothing is
        // cut.
        int cut = 0;
        const QString text = VmpAuditToText(c.audit, QDateTime(QDate(2026, 2, 1), QTime(10, 0)), &cut);
        const qsizetype eol = text.indexOf(QStringLiteral("\r\n"));
        // The header line is skipped here and checked separately below.
        EXPECT_EQ(text.mid(eol + 2), QString::fromLatin1(c.records)) << c.audit.toHex().constData();
        EXPECT_EQ(cut, c.cutAt) << c.audit.toHex().constData();
    }
    // The header in the description's field encoding.
    TStringStorage header(VmpAuditToText(vmpBytes({1, 67, 0x12, 0x34, 0x56, 2, 0}), QDateTime()).section(
        QStringLiteral("\r\n"), 0, 0));
    // Fields can only be read in sequence, so the time is read and dropped; it was made from an
    // invalid QDateTime and its text does not matter here.
    header.readString();
    EXPECT_EQ(header.readString(), QString());
    EXPECT_EQ(header.readInteger(), 1);
    EXPECT_EQ(header.readInteger(), 67);
    // Bytes 2 to 4 of the audit, highest first, form one number.
    EXPECT_EQ(header.readInteger(), 0x123456);
    EXPECT_EQ(header.readString(), QString());
    EXPECT_EQ(header.readString(), QStringLiteral("Запрос пользователя"));
}

TEST(VmpAuditText, DecimalPointAndScaling)
{
    const VmpLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    // The position is the high digit minus the low one, with a low digit above 0 first reduced by
    // one: 13 gives 1 - 2 = -1, 0F gives 0 - 14 = -14, and 21 and 20 both give 2. The value is
    // multiplied by ten to that power and written out in full, without exponent or digit grouping.
    const struct {
        const char* dpValue;
        int position;
        const char* scaled;
    } cases[] = {
        {"21", 2, "123400"},
        {"20", 2, "123400"},
        {"13", -1, "123,4"},
        {"0F", -14, "0,00000000001234"},
        {"F0", 15, "1234000000000000000"},
    };
    for (const auto& c : cases) {
        // Group 065 with read index 1E is the line that carries the decimal point. It is found in
        // the text alone, with no description passed in.
        const QString text = vmpText(2, 1, {QStringLiteral("0651E0000") + QString::fromLatin1(c.dpValue)});
        EXPECT_EQ(VmpDecimalPoint(text), c.position) << c.dpValue;
        EXPECT_EQ(VmpScaledValue(QStringLiteral("1234"), c.position), QString::fromUtf8(c.scaled)) << c.dpValue;
    }
    // A decimal-point line read with an error, or of four digits, gives none.
    EXPECT_EQ(VmpDecimalPoint(vmpText(2, 1, {QStringLiteral("0651E0001") + QStringLiteral("21")})), 0);
    EXPECT_EQ(VmpDecimalPoint(vmpText(2, 1, {QStringLiteral("0651E00000021")})), 0);
    EXPECT_EQ(VmpScaledValue(QStringLiteral("-5"), -2), QStringLiteral("-0,05"));
    // Trailing zeros after the decimal point go, together with the comma.
    EXPECT_EQ(VmpScaledValue(QStringLiteral("1200"), -2), QStringLiteral("12"));
    // Requires some error and leaves its wording open.
    EXPECT_NE(RaisedText([] { VmpScaledValue(QStringLiteral("12a"), 1); }), QStringLiteral("(no error)"));
}

TEST(VmpAuditSheet, GroupsParametersAndScaledValues)
{
    const VmpLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    TAuditRecordTexts record;
    record.serialNumber = QStringLiteral("SN-1");
    record.prgName = QStringLiteral("AUDIT1");
    // Blank lines before the header and after the records must be skipped, including one made of
    // spaces.
    const QString text = QStringLiteral("\r\n  \r\n")
                         + vmpText(1, 67,
                                   {QStringLiteral("0651E000013"), QStringLiteral("01E0000000096"),
                                    QStringLiteral("01E39000000FF"), // price 57 of a model without it
                                    QStringLiteral("07D01000004D2"), QStringLiteral("07D0200004D4150"),
                                    QStringLiteral("063000000000A"), QStringLiteral("0280500001E0A7F")})
                         + QStringLiteral("\r\n\r\n");
    TAuditSheet sheet;
    showVmpAudit(sheet, text, vmpProtocol(), record);
    EXPECT_EQ(sheet.text(0, 0), QStringLiteral("Saeco Rubino"));
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral("SN-1"));
    EXPECT_EQ(sheet.text(1, 4), QStringLiteral("01.02.2026 10:00"));
    EXPECT_EQ(sheet.text(1, 5), QStringLiteral("AUDIT1"));
    EXPECT_EQ(sheet.text(1, 6), QStringLiteral("Запрос пользователя"));
    EXPECT_EQ(sheet.text(0, 7), QStringLiteral("Decimal Point Position"));
    EXPECT_EQ(sheet.text(1, 7), QStringLiteral("-1"));
    // Each group opens with a heading row that has no value. Position -1 turns 04D2, which is
    // 1234, into 123,4 and the coin value 10 into 1, while the price 0096 stays 150 unscaled. The
    // decimal-point record appears in row 7 and gets no row here, and neither does price 57.
    const QStringList expected = {
        QStringLiteral("Prices|"),   QStringLiteral("Price|150"),   QStringLiteral("Money|"),
        QStringLiteral("Max credit|123,4"), QStringLiteral("Name|МАР"),  QStringLiteral("Coin|"),
        QStringLiteral("Coin value|1"),     QStringLiteral("Clock|"),    QStringLiteral("Hours|10:30 MTWTFSS"),
    };
    QStringList rows;
    // Rows 0 to 7 hold the audit's own data, so the records start at row 8. The column is the
    // first argument of text.
    for (int r = 8; r < sheet.usedRows(); ++r)
        rows << sheet.text(0, r) + QLatin1Char('|') + sheet.text(1, r);
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(sheet.cell(0, 8)->style.underline);
    EXPECT_EQ(sheet.cell(0, 8)->style.fontColor, 4);

    // Another manufacturer keeps the selection the model lacks.
    TAuditSheet other;
    // The same record as above, now for manufacturer 2. This model is not in the description,
    // which costs only its name: the parameter is still looked up and shown.
    showVmpAudit(other, vmpText(2, 67, {QStringLiteral("01E39000000FF")}), vmpProtocol(), record);
    EXPECT_EQ(other.text(0, 9), QStringLiteral("Price 57"));
    EXPECT_EQ(other.text(0, 0), QStringLiteral("Неизвестная модель ТА"));
}

TEST(VmpAuditSheet, StopsAtTheFirstLineItCannotShowKeepingTheRowsBefore)
{
    // An error code of 05 stops the display even though a value follows. The two messages for
    // unknown parameters differ in the full stop: with it for an unknown group (050), without it
    // for an unknown read index (07) in a known group.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"01E00000500", "Параметр считан с ошибкой"},
        {"0500000000001", "Неизвестный параметр."},
        {"01E07000001", "Неизвестный параметр"},
        {"07D03000001", "Unknown data representation ()."},
        {"01E000000GG", "'GG' is not a valid hexadecimal value"},
        {"0X", "'X' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        TAuditSheet sheet;
        const QString error = RaisedText([&] {
            // The valid record goes first, filling the heading row 8 and the parameter row 9, so
            // the check below can tell that the failure did not clear them.
            showVmpAudit(sheet, vmpText(2, 1, {QStringLiteral("01E0000000001"), QString::fromLatin1(c.line)}),
                         vmpProtocol(), {});
        });
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.line;
        EXPECT_EQ(sheet.text(0, 9), QStringLiteral("Price")) << "the rows before stay: " << c.line;
        // An update begun on the sheet must also be ended when the display stops with an error, or
        // the sheet would stay in its updating state.
        EXPECT_FALSE(sheet.isUpdating());
    }
}
