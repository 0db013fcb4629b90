/*
 * Checks the payment module audit on its way from text to binary blocks, to a parsed audit, to a
 * sheet. textToBinary turns "PM*type*value" lines into blocks, parse fills products and money
 * fields from blocks, and showPaymentModuleAudit lays them out in a TAuditSheet below the record's
 * texts. A block is a type byte, a length of two bytes with the low one first, the data and a line
 * break. The helpers build blocks by hand, so parse can be tested without the text step and with
 * lengths that do not match the data.
 */
#include "audit/formats/AuditFormatsServices.h"

#include "core/text/Error.h"
#include "testsupport/RaisedText.h"

#include <gtest/gtest.h>

using namespace zx;
using zx::test::RaisedText;

namespace {

// A length given by the caller goes into the header in place of the real size, which lets a test
// claim 400 bytes over 8. The closing line break is not counted in the length.
QByteArray pmBlock(int type, const QByteArray& data, int length = -1)
{
    const int l = length < 0 ? int(data.size()) : length;
    QByteArray b;
    b.append(char(type));
    b.append(char(l & 0xFF));
    b.append(char(l >> 8));
    return b + data + QByteArray("\r\n");
}

// Low byte first: 0x0102ABCD becomes CD AB 02 01.
QByteArray pmValues(std::initializer_list<quint32> values)
{
    QByteArray b;
    for (const quint32 v : values)
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// A type-6 block: the twelve totals 1..12, then what the length carries.
QByteArray pmMoney(int length)
{
    QByteArray d;
    // Value n is 1000 + n and lies at byte 4 * n, so a field read from the wrong place shows in
    // its number. For length 50 the loop makes 13 values, 52 bytes, and truncate cuts the last one
    // in half.
    for (quint32 i = 0; d.size() < length; ++i)
        d += pmValues({1000 + i});
    d.truncate(length);
    // The four device records fill bytes 80 to 207. Shorter blocks keep plain counter bytes there.
    if (length >= 216) {
        const auto device = [&](int at, const char* maker, const char* serial, const char* model, quint32 version) {
            // The maker lies at 0, the serial number at 4, the model at 16 and the version at 28,
            // with spaces in the unused room. Each replace swaps equal lengths, so the fields
            // after it do not move.
            QByteArray dev(32, ' ');
            dev.replace(0, 3, maker);
            dev[3] = '\0';
            dev.replace(4, int(qstrlen(serial)), serial);
            dev.replace(16, int(qstrlen(model)), model);
            dev.replace(28, 4, pmValues({version}));
            d.replace(at, 32, dev);
        };
        device(80, "NRI", "  123456", "G-13", 0x0102ABCD);
        device(112, "JCM", "0007788", "DBV-300", 0x00000001);
        device(144, "   ", "", "", 0);
        device(176, "VND", "77", "Pay", 0xFFFFFFFF);
    }
    return d;
}

// Gives the first matching row of the column, or -1, so a test can find a section without counting
// the optional rows above it.
int pmRowOf(const TAuditSheet& sheet, int col, const QString& text)
{
    for (int r = 0; r < sheet.usedRows(); ++r)
        if (sheet.text(col, r) == text)
            return r;
    return -1;
}

} // namespace

TEST(PaymentModuleText, FirstLineOfEachTypeBecomesABlock)
{
    // A "*" starts a value, so "PM*0*" holds one empty value and gives a block, while "PM*0" holds
    // none and gives nothing. An empty or unreadable value becomes FFFFFFFF, which keeps the
    // values after it in their positions. In the type-5 case 258 is 0x0102 and goes out as 02 01.
    const struct {
        const char* text;
        QByteArray blocks;
    } cases[] = {
        {"PM*1*10*20", pmBlock(1, pmValues({10, 20}))},
        // "PM*1*" never takes "PM*10*"; blocks go by type, not by line order
        {"PM*10*7\r\nPM*1*3", pmBlock(1, pmValues({3})) + pmBlock(10, pmValues({7}))},
        // only the first line of a type
        {"PM*1*1*2\nPM*1*9", pmBlock(1, pmValues({1, 2}))},
        // empty, non-number, and a last empty value after a trailing "*"
        {"PM*7*5**x*", pmBlock(7, pmValues({5, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}))},
        // past 32 bits is no number; a negative one is kept as its bits
        {"PM*7*4294967295*4294967296*-2", pmBlock(7, pmValues({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}))},
        // type 5 takes two bytes a value
        {"PM*5*258*-1", pmBlock(5, QByteArray("\x02\x01\xFF\xFF", 4))},
        // case counts, and types beyond 11 are not read
        {"pm*1*5\rPM*12*5\rPM*0", QByteArray()},
        {"PM*0*", pmBlock(0, pmValues({0xFFFFFFFF}))},
        {"", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPaymentModuleAudit::textToBinary(QString::fromUtf8(c.text)).toHex(), c.blocks.toHex()) << c.text;
}

TEST(PaymentModuleText, ALineTooLongForItsBlockIsRefusedByType)
{
    // 20000 values of four bytes make 80000 bytes, more than the 65535 that two length bytes can
    // state. As type 5 they take 40000 and fit.
    QString line = QStringLiteral("PM*7");
    for (int i = 0; i < 20000; ++i)
        line += QStringLiteral("*1");
    const QString error = RaisedText([&] { TPaymentModuleAudit::textToBinary(line); });
    EXPECT_TRUE(error.contains(QStringLiteral("типа 7"))) << error.toStdString();
    // The same count of two-byte values still fits.
    line.replace(0, 4, QStringLiteral("PM*5"));
    EXPECT_EQ(TPaymentModuleAudit::textToBinary(line).size(), 3 + 40000 + 2);
}

TEST(PaymentModuleParse, ProductsGrowByPosition)
{
    // Text lines for types 1 and 7 only: as many products as the longer line.
    {
        TPaymentModuleAudit a;
        a.parse(TPaymentModuleAudit::textToBinary(QStringLiteral("PM*1*100*200\r\nPM*7*1*2*3")));
        ASSERT_EQ(a.products.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.products[size_t(k)].number, k);
            EXPECT_TRUE(a.products[size_t(k)].name.isEmpty());
            EXPECT_EQ(a.products[size_t(k)].standardCounter, quint32(k + 1));
        }
        EXPECT_EQ(a.products[1].standardPrice, 200u);
        // The price line ended after two values, so the third product, which comes from the
        // counters, has the price 0.
        EXPECT_EQ(a.products[2].standardPrice, 0u);
    }
    // Type 0 names the products; their numbers stay their positions.
    {
        TPaymentModuleAudit a;
        a.parse(pmBlock(0, pmValues({5, 9, 0xFFFFFFFF})) + pmBlock(11, pmValues({4})));
        ASSERT_EQ(a.products.size(), 3u);
        EXPECT_EQ(a.products[0].name, QStringLiteral("Продукт № 5"));
        EXPECT_EQ(a.products[1].name, QStringLiteral("Продукт № 9"));
        // The number in the name is signed, so FFFFFFFF reads as -1 and still makes a product.
        EXPECT_EQ(a.products[2].name, QStringLiteral("Продукт № -1"));
        EXPECT_EQ(a.products[1].number, 1);
        EXPECT_EQ(a.products[0].testCounter, 4u);
    }
}

TEST(PaymentModuleParse, MoneyBlockCarriesWhatItsLengthHolds)
{
    // More fields are filled as the block grows. Among these lengths the coin acceptor amount, at
    // bytes 48 to 51, first appears at 52, the recycler amount, unrecognised coins and devices at
    // 206, and the recognised coins at 216. A field that is not there stays -1, as at 50 bytes,
    // where half a value is not read.
    const struct {
        int length;
        bool coinAcceptor;
        bool extended;
        bool recognised;
    } cases[] = {
        {48, false, false, false}, {50, false, false, false}, {52, true, false, false},
        {206, true, true, false},  {212, true, true, false},  {216, true, true, true},
    };
    for (const auto& c : cases) {
        TPaymentModuleAudit a;
        a.parse(pmBlock(6, pmMoney(c.length)));
        // The first and the last of the twelve totals, at bytes 0 and 44, must be read at each of
        // these lengths.
        EXPECT_EQ(a.billsReceived, 1000u) << c.length;
        EXPECT_EQ(a.remoteCredit, 1011u) << c.length;
        EXPECT_EQ(a.coinAcceptorAmount != -1, c.coinAcceptor) << c.length;
        EXPECT_EQ(a.recyclerAmount != -1, c.extended) << c.length;
        EXPECT_EQ(a.unrecognisedCoins != -1, c.extended) << c.length;
        EXPECT_EQ(a.recognisedCoins != -1, c.recognised) << c.length;
        // At 206 and 212 pmMoney writes no device records, so the device is filled from counter
        // bytes. Here it matters just that it is not empty.
        EXPECT_EQ(a.devices[0].isEmpty(), !c.extended) << c.length;
    }
    TPaymentModuleAudit a;
    a.parse(pmBlock(6, pmMoney(216)));
    EXPECT_EQ(a.devices[0].manufacturerCode, QStringLiteral("NRI"));
    // The serial number was written with two spaces before it and more behind, and parse trims
    // both.
    EXPECT_EQ(a.devices[0].serialNumber, QStringLiteral("123456"));
    EXPECT_EQ(a.devices[0].model, QStringLiteral("G-13"));
    // The version is a number shown as eight hex digits, so CD AB 02 01 reads 0102ABCD, and the 1
    // below keeps its leading zeros.
    EXPECT_EQ(a.devices[0].softwareVersion, QStringLiteral("0102ABCD"));
    EXPECT_EQ(a.devices[1].softwareVersion, QStringLiteral("00000001"));
    // As a version, FFFFFFFF is a value to show and not a sign of a missing one.
    EXPECT_EQ(a.devices[3].softwareVersion, QStringLiteral("FFFFFFFF"));
    EXPECT_TRUE(a.devices[2].manufacturerCode.isEmpty());
}

TEST(PaymentModuleParse, HostileBlocksEndWithoutReadingPastTheData)
{
    // In the first case the header says 400 but 8 data bytes follow. Both values are read, and the
    // line break after them is half a value and adds no product. The third case leaves 6 data
    // bytes, which hold one whole value.
    const struct {
        QByteArray blocks;
        size_t products;
        quint32 standardPrice0;
    } cases[] = {
        // a length past the end: read as far as the data goes
        {pmBlock(1, pmValues({7, 8}), 400).left(3 + 8 + 2), 2, 7},
        // the header cut after its type and one length byte
        {pmBlock(1, pmValues({7})) + QByteArray("\x07\x10", 2), 1, 7},
        // a value cut in half is not read
        {pmBlock(1, pmValues({7, 8})).left(3 + 6), 1, 7},
        // unknown types are skipped by their length
        {pmBlock(5, QByteArray(4, '\1')) + pmBlock(12, pmValues({1})) + pmBlock(1, pmValues({3})), 1, 3},
        {QByteArray("\x01", 1), 0, 0},
    };
    for (const auto& c : cases) {
        TPaymentModuleAudit a;
        a.parse(c.blocks);
        EXPECT_EQ(a.products.size(), c.products) << c.blocks.toHex().constData();
        // The last case gives no products, so there is no element 0 to look at.
        if (!a.products.empty())
            EXPECT_EQ(a.products[0].standardPrice, c.standardPrice0) << c.blocks.toHex().constData();
    }
    // A megabyte of garbage: some sheet, bounded, no crash.
    QByteArray garbage(1 << 20, '\0');
    quint32 x = 99;
    for (char& ch : garbage) {
        x = x * 1664525u + 1013904223u;
        ch = char(x >> 24);
    }
    TAuditSheet sheet;
    showPaymentModuleAudit(sheet, garbage, {});
    // The sheet must have left its update mode whatever the blocks held.
    EXPECT_FALSE(sheet.isUpdating());
    // Two length bytes allow 65535 bytes, or 16383 whole values of four bytes, so 16384 bounds the
    // products of a block. The 60 leaves room for the rows around them.
    EXPECT_LE(sheet.usedRows(), 16384 + 60);
}

TEST(PaymentModuleSheet, MoneyRowsDevicesAndProducts)
{
    TAuditRecordTexts record;
    record.vmModel = QStringLiteral("Necta Snakky");
    record.serialNumber = QStringLiteral("PM-0051");
    record.auditDt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    // the money totals pass 32 bits together
    QByteArray money = pmMoney(48);
    // Bytes 0 and 8 are the first and third totals. Together with the fourth, still 1003, they
    // make a cash sum of 4563403755. Added in 32 bits it would wrap to 268436459.
    money.replace(0, 4, pmValues({0xF0000000}));
    money.replace(8, 4, pmValues({0x20000000}));
    // The second product has FFFFFFFF both as price and as counter, because the sheet shows the
    // two differently.
    const QByteArray blocks = pmBlock(6, money) + pmBlock(1, pmValues({150, 0xFFFFFFFF}))
                              + pmBlock(7, pmValues({3, 0xFFFFFFFF}));
    TAuditSheet sheet;
    showPaymentModuleAudit(sheet, blocks, record);
    EXPECT_EQ(sheet.text(0, 1), QStringLiteral("Код ТА"));
    EXPECT_EQ(sheet.text(2, 1), QStringLiteral("PM-0051"));
    EXPECT_EQ(sheet.text(2, 2), QStringLiteral("07.03.2026 09:05"));
    // no point and no reason: the decimal point follows the date
    EXPECT_EQ(sheet.text(0, 3), QStringLiteral("Положение десятичной точки"));
    EXPECT_EQ(sheet.text(2, 3), QStringLiteral("2"));
    EXPECT_EQ(sheet.cell(2, 3)->style.align, TAuditAlign::Left);
    EXPECT_EQ(sheet.text(0, 5), QStringLiteral("ФИНАНСОВЫЙ АУДИТ"));
    EXPECT_EQ(sheet.text(0, 7), QStringLiteral("Сумма поступившей наличности"));
    EXPECT_EQ(sheet.text(4, 7), QString::number(0xF0000000LL + 0x20000000LL + 1003));
    // twelve rows and the remote credit: nothing optional, no device
    EXPECT_EQ(sheet.text(0, 7 + 12), QStringLiteral("Удалённо начисленный кредит"));
    EXPECT_EQ(sheet.text(0, 7 + 14), QStringLiteral("СЧЕТЧИКИ ПРОДАЖ"));
    // The money rows start at row 7, the sales heading stands 14 rows on, and the products begin 3
    // below it, at row 24. A new row in the money part moves these numbers.
    const int first = 7 + 14 + 3;
    EXPECT_EQ(sheet.text(0, first), QStringLiteral("0"));
    EXPECT_EQ(sheet.text(4, first), QStringLiteral("150"));
    EXPECT_EQ(sheet.text(4, first + 1), QString()) << "no price";
    EXPECT_EQ(sheet.text(5, first + 1), QStringLiteral("4294967295")) << "a counter shows all bits";
    EXPECT_EQ(sheet.usedRows(), first + 2);
}

TEST(PaymentModuleSheet, DeviceSectionsOnlyWithATextAndCountsAtTheirEnds)
{
    TAuditRecordTexts record;
    // With a point and a reason set, rows 3 and 4 hold these two texts, where the test above found
    // the decimal point row.
    record.point = QStringLiteral("ТЦ Мега");
    record.auditReason = QStringLiteral("Инкассация");
    TAuditSheet sheet;
    showPaymentModuleAudit(sheet, pmBlock(6, pmMoney(216)), record);
    EXPECT_EQ(sheet.text(0, 3), QStringLiteral("Торговая точка"));
    EXPECT_EQ(sheet.text(0, 4), QStringLiteral("Причина аудита"));
    for (const char* caption : {"Сумма в монетоприёмнике", "Сумма в ресайклере", "Загружено банкнот в ресайклер"})
        EXPECT_GE(pmRowOf(sheet, 0, QString::fromUtf8(caption)), 0) << caption;
    const int coins = pmRowOf(sheet, 0, QStringLiteral("МОНЕТОПРИЁМНИК"));
    // The row is used below to fetch cells through a pointer, so the test has to stop here if the
    // heading is absent.
    ASSERT_GE(coins, 0);
    EXPECT_TRUE(sheet.cell(0, coins)->style.bold);
    EXPECT_EQ(sheet.text(0, coins + 1), QStringLiteral("   Код производителя"));
    EXPECT_EQ(sheet.text(4, coins + 1), QStringLiteral("NRI"));
    EXPECT_EQ(sheet.text(0, coins + 3), QStringLiteral("   Серийный номер"));
    EXPECT_TRUE(sheet.cell(4, coins + 3)->style.wholeNumber);
    EXPECT_EQ(sheet.text(4, coins + 4), QStringLiteral("0102ABCD"));
    EXPECT_EQ(sheet.text(0, coins + 5), QStringLiteral("   Количество нераспознанных монет"));
    EXPECT_EQ(sheet.text(0, coins + 6), QStringLiteral("   Количество распознанных монет"));
    EXPECT_EQ(sheet.text(0, coins + 7), QStringLiteral("КУПЮРОПРИЁМНИК"));
    // cashless system 1 has only its version; system 2 has no count rows
    const int cashless1 = pmRowOf(sheet, 0, QStringLiteral("СИСТЕМА БЕЗНАЛИЧНОЙ ОПЛАТЫ 1"));
    ASSERT_GE(cashless1, 0);
    EXPECT_EQ(sheet.text(0, cashless1 + 1), QStringLiteral("   Версия ПО"));
    EXPECT_EQ(sheet.text(4, cashless1 + 1), QStringLiteral("00000000"));
    const int cashless2 = pmRowOf(sheet, 0, QStringLiteral("СИСТЕМА БЕЗНАЛИЧНОЙ ОПЛАТЫ 2"));
    // The maker, serial number and model of system 1 are blank and give no rows. Its version of 0
    // still prints as eight zeros, so the section is a heading and one row.
    EXPECT_EQ(cashless2, cashless1 + 2);
    EXPECT_EQ(sheet.text(0, cashless2 + 4), QStringLiteral("   Версия ПО"));
    // The version is the fourth row and the next heading comes at 6. Count rows like those of the
    // coin acceptor would push that heading down.
    EXPECT_EQ(sheet.text(0, cashless2 + 6), QStringLiteral("СЧЕТЧИКИ ПРОДАЖ"));
    // FFFFFFFF stands for no value and gives an empty text, while one less is a real count.
    EXPECT_EQ(OptionalCounterText(0xFFFFFFFF), QString());
    EXPECT_EQ(OptionalCounterText(0xFFFFFFFE), QStringLiteral("4294967294"));
}
