// The audits of machines that do not speak EVA-DTS, as the simulator writes
// them: each walked by its own framing, so a record that would not parse or a
// length that lies shows here.

#include "appserver/simulator/audits/AuditComposer.h"

#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace zx;

namespace {

// Fixed counters go into the composers for the GPE, payment module and coffee machine audits, and
// the bytes or text that come back are checked; the parameter audit is given literal records
// instead. Each of the six products counts 10 plus its cell number, so an expected count can be
// traced back to its cell. The record walker serves the GPE test, while the parameter and payment
// tests step through their bytes inline.
TAuditCounters machineComposerCounters(int auditNo)
{
    TAuditCounters c;
    c.vmId = 38;
    c.auditNo = auditNo;
    c.cashIn = 250000;
    for (const int cell : {11, 19, 21, 89, 90, 5}) {
        TAuditCounters::Product p;
        p.cell = cell;
        p.price = 6500;
        p.count = 10 + cell;
        p.amount = p.price * p.count;
        c.products.push_back(p);
    }
    return c;
}

// id -> value of the id/length/value records; false when one runs past the end.
bool machineComposerRecords(const QByteArray& b, std::map<int, std::pair<int, quint32>>& out)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b.constData());
    qsizetype p = 0;
    while (p < b.size()) {
        // The three header bytes must be there before the length byte is read, and then the value
        // must fit in what is left. A tail of one or two bytes also gives false.
        if (b.size() - p < 3 || b.size() - p - 3 < u[p + 2])
            return false;
        const int id = u[p] | u[p + 1] << 8, n = u[p + 2];
        quint32 v = 0;
        // Values are little-endian, so the loop runs from the high byte down. At most the four
        // lowest bytes are taken, and an empty value reads as 0.
        for (int i = std::min(n, 4) - 1; i >= 0; --i)
            v = v << 8 | u[p + 3 + i];
        // The first record of an id is kept and a repeat is ignored, so a count of 1 means
        // present.
        if (!out.count(id))
            out[id] = {n, v};
        p += 3 + n;
    }
    return true;
}

} // namespace

TEST(MachineAuditComposer, GpeAuditCarriesMoneyBillsCoinsAndSelections)
{
    std::map<int, std::pair<int, quint32>> r;
    ASSERT_TRUE(machineComposerRecords(ComposeGpeAudit(machineComposerCounters(3)), r));
    for (const int id : {10000, 74, 20144, 20143, 20011, 82, 85, 20006, 20009, 76, 81, 20000, 20005, 999})
        EXPECT_EQ(r.count(id), 1u) << id;
    EXPECT_EQ(r[74].second, 2u);
    // selections 11, 19, 21 and 89 are k 0, 8, 9 and 71; 90 and 5 are no cell
    for (const int k : {0, 8, 9, 71}) {
        // The price 6500 is expected as 65 in two bytes. A missing id would read as {0, 0} and
        // fail.
        EXPECT_EQ(r[k], std::make_pair(2, 65u)) << k;
        EXPECT_EQ(r.count(20012 + k), 1u) << k;
        EXPECT_EQ(r[179 + k].first, 1) << k;
    }
    // Cell 11 is k 0, and its count is 10 + 11 = 21.
    EXPECT_EQ(r[20012].second, 21u);
    EXPECT_EQ(r.count(1), 0u);
    EXPECT_EQ(r.count(20012 + 72), 0u);
}

TEST(MachineAuditComposer, ParameterAuditSkipsItsTagAndKeepsEveryRecord)
{
    const QByteArray a = ComposeVmpAudit(0x10, 3, 0x012345, 4,
                                         {{101, 30, QByteArray(1, '\x20')}, {4, 103, QByteArray()},
                                          {4, 102, QByteArray(1, 'Z')}, {1, 2, QByteArray(300, 'x')}});
    ASSERT_GE(a.size(), 6);
    EXPECT_EQ(a.left(6), QByteArray::fromHex("100301234504"));
    // The search starts at the last header byte, 04, and the zero it finds ends the tag; records
    // begin right after.
    const qsizetype zero = a.indexOf('\0', 5);
    ASSERT_GT(zero, 5);
    QByteArray records = a.mid(zero + 1);
    std::vector<std::tuple<int, int, int>> seen;
    while (records.size() >= 3) {
        const int n = static_cast<unsigned char>(records[2]);
        ASSERT_GE(records.size(), 3 + n);
        seen.emplace_back(static_cast<unsigned char>(records[0]), static_cast<unsigned char>(records[1]), n);
        records.remove(0, 3 + n);
    }
    // One or two leftover bytes end the loop and fail here.
    EXPECT_TRUE(records.isEmpty());
    // The length is one byte, so the 300-byte value is expected cut to 255.
    const std::vector<std::tuple<int, int, int>> expected = {{101, 30, 1}, {4, 103, 0}, {4, 102, 1}, {1, 2, 255}};
    EXPECT_EQ(seen, expected);
}

TEST(MachineAuditComposer, PaymentModuleBlocksAndTextAndCoffeeRecords)
{
    for (const bool devices : {true, false}) {
        const QByteArray a = ComposePaymentModuleAudit(machineComposerCounters(1), devices);
        const auto* u = reinterpret_cast<const unsigned char*>(a.constData());
        QSet<int> types;
        int moneyLength = -1;
        qsizetype p = 0;
        while (p + 3 <= a.size()) {
            const int length = u[p + 1] | u[p + 2] << 8;
            // The length covers neither the three header bytes nor the closing line break, hence
            // the extra 2.
            ASSERT_LE(p + 3 + length + 2, a.size());
            EXPECT_EQ(a.mid(p + 3 + length, 2), QByteArray("\r\n"));
            types.insert(u[p]);
            if (u[p] == 6)
                moneyLength = length;
            else if (u[p] != 5)
                EXPECT_EQ(length, 6 * 4) << u[p];
            p += 3 + length + 2;
        }
        EXPECT_EQ(p, a.size());
        EXPECT_EQ(moneyLength, devices ? 216 : 48);
        EXPECT_EQ(types, (QSet<int>{0, 1, 2, 5, 6, 7, 9, 11}));
    }
    const QStringList lines = ComposePaymentModuleText(machineComposerCounters(1)).split(QStringLiteral("\r\n"));
    // Five stars after the prefix delimit six empty fields, one for each of the six products.
    EXPECT_TRUE(lines.contains(QStringLiteral("PM*2*" "*****"))) << "an empty discount price for each product";
    bool endsInStar = false;
    for (const QString& l : lines)
        endsInStar = endsInStar || (l.startsWith(QLatin1String("PM*7*")) && l.endsWith(QLatin1Char('*')));
    EXPECT_TRUE(endsInStar);

    const QByteArray coffee = ComposeCoffeeMachineAudit(machineComposerCounters(2));
    EXPECT_EQ(coffee.size() % 18, 7);
    EXPECT_EQ(coffee[0], '\x02');
    EXPECT_EQ(coffee[4 * 18 + 1], '\x04') << "sub-index 4 counts drink 5";
    // Cell 5 counts 10 + 5 = 15.
    EXPECT_EQ(static_cast<unsigned char>(coffee[4 * 18 + 2]), 15u);
}
