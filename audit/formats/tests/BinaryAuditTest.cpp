/*
 * Feeds hand-built byte records to the two binary audit readers and checks the values and sheet
 * cells that come out. The first part covers audits made of an id, a length and a value, where the
 * first record of an id counts; the last test covers fixed-size coffee machine records, where a
 * later one replaces an earlier one. Rows are checked by number, since the layout depends on what
 * the audit carries.
 */
#include "audit/formats/AuditFormatsServices.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Builds one record: id in two bytes, low byte first, one length byte, then the value bytes. Id
// 20144 is 0x4EB0 and is stored as B0 4E. The single length byte limits a value to 255 bytes.
QByteArray binaryRecord(int id, std::initializer_list<int> value)
{
    QByteArray b;
    b.append(char(id & 0xFF));
    b.append(char(id >> 8));
    b.append(char(value.size()));
    for (const int v : value)
        b.append(char(v));
    return b;
}

// Row of the first exact match in a column, or -1, which callers must rule out before using it as
// a row.
int binaryRowOf(const TAuditSheet& sheet, int col, const QString& text)
{
    for (int r = 0; r < sheet.usedRows(); ++r)
        if (sheet.text(col, r) == text)
            return r;
    return -1;
}

} // namespace

TEST(BinaryAudit, FirstRecordOfAnIdCountsAndValuesAreUnsigned)
{
    const struct {
        QByteArray audit;
        int id;
        bool has;
        quint32 value;
    } cases[] = {
        {binaryRecord(20144, {0x10, 0x27}) + binaryRecord(20144, {0x01}), 20144, true, 10000},
        {binaryRecord(5, {0xFF, 0xFF, 0xFF, 0xFF}), 5, true, 4294967295u},
        {binaryRecord(5, {1, 2, 3, 4, 5}), 5, true, 0x04030201},
        {binaryRecord(5, {}), 5, true, 0},
        {binaryRecord(5, {1}), 6, false, 0},
        // cut inside the value, and inside the header: not read
        {binaryRecord(5, {1, 2}).chopped(1), 5, false, 0},
        {binaryRecord(7, {1}) + QByteArray("\x05", 1), 7, true, 1},
    };
    for (const auto& c : cases) {
        const TBinaryAudit a(c.audit);
        EXPECT_EQ(a.has(c.id), c.has) << c.audit.toHex().constData();
        EXPECT_EQ(a.value(c.id), c.value) << c.audit.toHex().constData();
    }
}

TEST(BinaryAudit, ProductsOnlyForSelectionsTheAuditCarries)
{
    TAuditSheet sheet;
    TAuditRecordTexts record;
    record.vmModel = QStringLiteral("GPE Snack");
    // Id 0 holds the price of the first product and 20012 its count; other products use the ids
    // that follow both.
    showBinaryAudit(sheet, binaryRecord(0, {0x32, 0x00}) + binaryRecord(20012, {7, 0, 0, 0}), record);
    // No id 10000: the labels start at row 1.
    EXPECT_EQ(sheet.text(0, 1), QStringLiteral("Торговая точка"));
    EXPECT_EQ(sheet.text(0, 0), QStringLiteral("GPE Snack"));
    const int header = binaryRowOf(sheet, 0, QStringLiteral("Продукт"));
    // The heading stands 28 rows below the first label, which is row 1 here.
    ASSERT_EQ(header, 1 + 28);
    EXPECT_EQ(sheet.text(0, header + 1), QStringLiteral("11"));
    EXPECT_EQ(sheet.text(1, header + 1), QStringLiteral("50"));
    EXPECT_EQ(sheet.text(2, header + 1), QStringLiteral("7"));
    EXPECT_EQ(sheet.usedRows(), header + 2) << "one product row";
    EXPECT_EQ(sheet.cell(0, header)->style.fill, 36);
    EXPECT_TRUE(sheet.cell(0, header)->style.bold);
}

TEST(BinaryAudit, MachineCodeMovesTheHeaderAndTablesDown)
{
    TAuditSheet sheet;
    // 39 30 is 0x3039, or 12345. Ids 71 and 20083 belong to the same product, as 20083 is 20012 +
    // 71.
    const QByteArray audit = binaryRecord(10000, {0x39, 0x30}) + binaryRecord(74, {2})
                             + binaryRecord(20144, {0xE8, 0x03}) + binaryRecord(82, {0x64})
                             + binaryRecord(20009, {3}) + binaryRecord(81, {5}) + binaryRecord(71, {9})
                             + binaryRecord(20083, {4});
    showBinaryAudit(sheet, audit, {});
    EXPECT_EQ(sheet.text(0, 1), QStringLiteral("Код ТА"));
    EXPECT_EQ(sheet.text(2, 1), QStringLiteral("12345"));
    EXPECT_EQ(sheet.text(0, 5), QStringLiteral("Положение десятичной точки"));
    EXPECT_EQ(sheet.text(2, 5), QStringLiteral("2"));
    // With the machine code in row 1 the rest starts at row 2, and the rows below are counted from
    // there.
    const int b = 2;
    EXPECT_EQ(sheet.text(0, b + 7), QStringLiteral("Сумма поступлений на карты"));
    EXPECT_EQ(sheet.text(3, b + 7), QStringLiteral("1000"));
    EXPECT_EQ(sheet.text(3, b + 8), QStringLiteral("0")) << "an absent id is 0";
    EXPECT_EQ(sheet.text(0, b + 13), QStringLiteral("100"));
    EXPECT_EQ(sheet.text(1, b + 16), QStringLiteral("3")) << "bill 4's count";
    EXPECT_EQ(sheet.text(0, b + 25), QStringLiteral("5")) << "coin 6's value";
    EXPECT_EQ(sheet.text(0, b + 29), QStringLiteral("89"));
    EXPECT_EQ(sheet.text(1, b + 29), QStringLiteral("9"));
    EXPECT_EQ(sheet.text(2, b + 29), QStringLiteral("4"));
    for (int k : {0, 8, 9, 71})
        EXPECT_EQ(BinaryAuditProductNumber(k), k == 0 ? 11 : k == 8 ? 19 : k == 9 ? 21 : 89);
}

TEST(BinaryAudit, OneAuditTwoViewsAgreeOnTheCashlessRevalue)
{
    // 40 E2 01 00 is 0x0001E240, or 123456. The sheet and the text listing decode the same bytes
    // by separate routes, so a change to one of them shows up here.
    const QByteArray audit = binaryRecord(179, {5}) + binaryRecord(20144, {0x40, 0xE2, 0x01, 0x00})
                             + binaryRecord(999, {1, 0});
    TAuditSheet sheet;
    showBinaryAudit(sheet, audit, {});
    const QString listing = TGpeProtocol().decodeAudit(audit);
    const int row = binaryRowOf(sheet, 0, QStringLiteral("Сумма поступлений на карты"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(sheet.text(3, row), QStringLiteral("123456"));
    EXPECT_TRUE(listing.contains(QStringLiteral("4     20144 123456      MDB total cashless revalue\r\n"))) << listing.toStdString();
}

TEST(CoffeeMachineAudit, LaterRecordsWinAndShortRestsAreIgnored)
{
    // A record is 18 bytes: type, sub-number and four 32-bit numbers, low byte first.
    const auto record = [](int type, int sub, quint32 a, quint32 b, quint32 c, quint32 d) {
        QByteArray r;
        r.append(char(type));
        r.append(char(sub));
        for (const quint32 v : {a, b, c, d})
            for (int i = 0; i < 4; ++i)
                r.append(char((v >> (8 * i)) & 0xFF));
        return r;
    };
    // 35 bytes: one record, the 17 after it ignored.
    {
        // The 17 spare bytes are all 2, the type of a drinks record, so reading them by mistake
        // would overwrite the counts.
        const TCoffeeMachineAudit a(record(2, 0, 1, 2, 3, 4) + QByteArray(17, '\x02'));
        EXPECT_EQ(a.records.size(), 1u);
        EXPECT_EQ(a.drinks[0], 1u);
        // The four numbers of a drinks record lie ten places apart: sub-number 0 fills 0, 10, 20
        // and 30.
        EXPECT_EQ(a.drinks[10], 2u);
        EXPECT_EQ(a.drinks[20], 3u);
        EXPECT_EQ(a.drinks[30], 4u);
    }
    // Sub-number 3 comes twice to test replacement. Sub-number 10 would reach place 40, one past
    // the last of the 40 drinks.
    const QByteArray audit = record(2, 3, 10, 20, 30, 40) + record(2, 3, 11, 21, 31, 41) + record(2, 10, 9, 9, 9, 9)
                             + record(4, 1, 100, 200, 0, 0) + record(4, 0, 5, 6, 0, 0) + record(9, 0, 1, 1, 1, 1)
                             + record(7, 0, 0xFFFFFFFF, 3, 0, 0);
    TAuditSheet sheet;
    TAuditRecordTexts texts;
    texts.vmModel = QStringLiteral("Talento");
    texts.serialNumber = QStringLiteral("SN-7");
    showCoffeeMachineAudit(sheet, audit, texts);
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral("SN-7"));
    // Drinks start at row 8 and are numbered from 1, so place 3 is in row 11 under number 4.
    EXPECT_EQ(sheet.text(0, 8 + 3), QStringLiteral("4"));
    EXPECT_EQ(sheet.text(1, 8 + 3), QStringLiteral("11")) << "the later record wins";
    EXPECT_EQ(sheet.text(1, 8 + 33), QStringLiteral("41"));
    EXPECT_EQ(sheet.text(0, 47), QStringLiteral("40"));
    EXPECT_EQ(sheet.text(0, 51), QStringLiteral("Время работы левой кофемолки, с."));
    EXPECT_EQ(sheet.text(2, 51), QStringLiteral("100"));
    EXPECT_EQ(sheet.text(0, 52), QStringLiteral("Время работы правой кофемолки, с."));
    EXPECT_EQ(sheet.text(0, 53), QStringLiteral("Использованная вода, 0,1 л.")) << "type 9 gives no row";
    // 0xFFFFFFFF is read as a signed 32-bit number, unlike the values in the id-based audits.
    EXPECT_EQ(sheet.text(2, 53), QStringLiteral("-1")) << "signed";
    EXPECT_EQ(sheet.usedRows(), 54);
    // the box around the drinks
    const auto edges = [&](int col, int row) {
        const TAuditStyle& s = sheet.cell(col, row)->style;
        const auto e = [](TAuditEdge x) {
            return x == TAuditEdge::Thin ? 't' : x == TAuditEdge::Medium ? 'm' : x == TAuditEdge::None ? 'n' : 'd';
        };
        return QString() + QLatin1Char(e(s.left)) + QLatin1Char(e(s.top)) + QLatin1Char(e(s.right))
               + QLatin1Char(e(s.bottom));
    };
    // Medium lines run round the outside of the two columns and thin ones inside: the top left
    // cell has them left and top, a middle one just on the left, the bottom right one right and
    // below.
    EXPECT_EQ(edges(0, 8), QStringLiteral("mmtt"));
    EXPECT_EQ(edges(1, 8), QStringLiteral("tmmt"));
    EXPECT_EQ(edges(0, 20), QStringLiteral("mttt"));
    EXPECT_EQ(edges(1, 47), QStringLiteral("ttmm"));
}
