/*
 * Checks the GPE command table and the listing made from it. A record is a command number of two
 * bytes, low byte first, then a length byte and a value of that many bytes. The table gives a
 * command its size and name, and decodeAudit walks the records and turns them into text lines with
 * the table's help. Each test builds its own table, so an added command does not reach the others.
 */
#include "audit/formats/AuditFormatsServices.h"

#include "core/text/Error.h"
#include "testsupport/RaisedText.h"

#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace zx;
using zx::test::RaisedText;

namespace {

// Takes int so that bytes above 127, such as 0xB3, can stand in a braced list without a cast.
QByteArray gpeBytes(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (const int v : bytes)
        b.append(char(v));
    return b;
}

} // namespace

TEST(GpeCommandTable, HoldsEveryCommandOnceWithItsSize)
{
    const TGpeProtocol table;
    ASSERT_EQ(table.commands().size(), 902u);
    std::map<int, int> bySize;
    QSet<int> numbers;
    for (const TProtocolRec& r : table.commands()) {
        ++bySize[r.size];
        numbers.insert(r.command);
    }
    // 528 + 238 + 136 = 902, so the three sizes account for the whole table.
    EXPECT_EQ(bySize[1], 528);
    EXPECT_EQ(bySize[2], 238);
    EXPECT_EQ(bySize[4], 136);
    EXPECT_EQ(numbers.size(), 902) << "command numbers are unique";

    // Many picks sit at the ends of runs, where a shifted number shows. Selections skip the
    // numbers ending in 0: 187 is selection 19 and 188 is 21, so 72 selections fill 179 to 250. An
    // alarm takes eight numbers, which puts the last one of alarm 16 at 404 + 15 * 8 + 7 = 531.
    const struct {
        int command;
        int size;
        const char* name;
    } cases[] = {
        {179, 1, "Products stock of selection 11"},
        {187, 1, "Products stock of selection 19"},
        {188, 1, "Products stock of selection 21"},
        {250, 1, "Products stock of selection 89"},
        {0, 2, "Price of selection 11"},
        {71, 2, "Price of selection 89"},
        {20083, 4, "Partial vends of selection 89"},
        {20000, 4, "Partial takings from coin 1"},
        {20095, 4, "MDB partial takings from coin 0"},
        {20142, 4, "MDB partial takings from bill 15"},
        {323, 1, "Rotation of spiral 11 (x0.1s)"},
        {402, 1, "Quote of lift for tray 8"},
        {404, 1, "alarm 1: day of week"},
        {411, 1, "alarm 1: on/off state"},
        {531, 1, "alarm 16: on/off state"},
        {178, 1, "Display time of spot 8 (x1s)"},
        {30016, 1, "No vend if product stock is zero"},
        {10000, 4, "Identification number of machine"},
    };
    for (const auto& c : cases) {
        const TProtocolRec& r = table.findCommand(c.command);
        EXPECT_EQ(r.size, c.size) << c.command;
        EXPECT_EQ(r.name, QString::fromLatin1(c.name)) << c.command;
    }
    // The lookup raises for an unknown number, while the listing prints such a record as an
    // unknown command and goes on.
    EXPECT_EQ(RaisedText([&] { table.findCommand(999); }), QStringLiteral("Command 999 not found."));
}

TEST(GpeCommandTable, AddedCommandsAreFoundAndBadNumbersRefused)
{
    TGpeProtocol table;
    table.addCommand(QStringLiteral("2"), QStringLiteral("999"), QStringLiteral("Spare"));
    EXPECT_EQ(table.findCommand(999).name, QStringLiteral("Spare"));
    EXPECT_EQ(table.findCommand(999).size, 2);
    // RaisedText gives "(no error)" when nothing was raised. The count of 903 below shows that the
    // refused command left no record behind.
    EXPECT_NE(RaisedText([&] { table.addCommand(QStringLiteral("x"), QStringLiteral("1000"), QString()); }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(table.commands().size(), 903u);
}

TEST(GpeListing, OneFixedColumnLineForEveryRecord)
{
    const TGpeProtocol table;
    // Size, number and value are padded to 6, 6 and 12 characters, and the name follows. The size
    // comes from the table and is "?" for an unknown command. In the first case B3 00 is 179, 01
    // the length and 05 the value.
    const struct {
        QByteArray audit;
        const char* listing;
    } cases[] = {
        {gpeBytes({0xB3, 0x00, 0x01, 0x05}), "1     179   5           Products stock of selection 11\r\n"},
        {gpeBytes({0xE7, 0x03, 0x02, 0x10, 0x00}), "?     999   16          Unknown command 999\r\n"},
        {gpeBytes({0xB0, 0x4E, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}),
         "4     20144 4294967295  MDB total cashless revalue\r\n"},
        // only the first four bytes of a longer value count
        {gpeBytes({0x10, 0x27, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}),
         "4     10000 67305985    Identification number of machine\r\n"},
        // length 0: value 0, the next record right after the length byte
        {gpeBytes({0x4A, 0x00, 0x00, 0x4A, 0x00, 0x01, 0x02}),
         "1     74    0           Number of currency decimals\r\n"
         "1     74    2           Number of currency decimals\r\n"},
        {QByteArray(), ""},
        // the value is as long as the record says, not as the table's size
        {gpeBytes({0x00, 0x00, 0x01, 0x07}), "2     0     7           Price of selection 11\r\n"},
        // a number wider than its column is not cut
        {gpeBytes({0xFF, 0xFF, 0x04, 0x00, 0xCA, 0x9A, 0x3B}),
         "?     65535 1000000000  Unknown command 65535\r\n"},
        // cut inside the header, and inside the value
        {gpeBytes({0xB3, 0x00, 0x01, 0x05, 0xB3}),
         "1     179   5           Products stock of selection 11\r\nRecord at byte 4 is cut short\r\n"},
        {gpeBytes({0xB3, 0x00, 0x04, 0x05, 0x06}), "Record at byte 0 is cut short\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.decodeAudit(c.audit), QString::fromLatin1(c.listing)) << c.audit.toHex().constData();
}

TEST(GpeListing, GarbageEndsWithoutReadingPastTheData)
{
    const TGpeProtocol table;
    QByteArray garbage(1 << 20, '\0');
    // A fixed seed gives the same bytes on each run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    quint32 x = 12345;
    for (char& c : garbage) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    const QString listing = table.decodeAudit(garbage);
    EXPECT_FALSE(listing.isEmpty());
    // Holds whether the data ends on a whole record or with the cut-short note, since both lines
    // close with a line break.
    EXPECT_TRUE(listing.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(TGpeProtocol::padRight(7, 3), QStringLiteral("7  "));
    EXPECT_EQ(TGpeProtocol::padRight(12345, 3), QStringLiteral("12345"));
}
