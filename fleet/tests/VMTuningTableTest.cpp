/*
 * Checks how a tuning table is built from a protocol text and how it talks to the machine. Loading
 * for one machine kind fixes the tree and the rows; posting a value marks a row to be written, and
 * scripts are then made block by block. A reply goes the other way, its records matched to rows to
 * fill in values. Rows are addressed by position, so the indexes used here depend on the protocol
 * text and the kind loaded.
 */
#include "audit/formats/AuditFormatsServices.h"
#include "core/text/Error.h"
#include "fleet/machine/VMTuningTable.h"
#include "testsupport/RaisedText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace zx;
using zx::test::RaisedText;

namespace {

// Blocks 1 and 2 in group A, 3 in group B; block 2 holds a coffee-only and
// a snack-only parameter, block 3 one that cannot be read.
const char* const kTtProtocol =
    "0 3 7 0 \r\n"
    "1 2 B1 0  1 A\r\n"
    "2 2 B2 0  1 A\r\n"
    "3 2 B3 0  1 B\r\n"
    "1 6 Number 0  1 11 1 0  1 0\r\n"
    "1 4 Code 0  2 0 4 0  6 0\r\n"
    "1 4 Time 0  5 15 3 0  5 0\r\n"
    "2 6 Coffee 0  1 21 1 0  1 1\r\n"
    "2 5 Snack 0  2 22 1 0  1 2\r\n"
    "3 5 Reset 0  0 31 0 0  1 0\r\n"
    "3 5 Weird 0  1 32 1 0  9 0\r\n";

TVMProtocol ttProtocol()
{
    TVMProtocol p;
    p.loadFromText(QString::fromLatin1(kTtProtocol));
    return p;
}

QByteArray ttReply(std::initializer_list<int> records)
{
    // The header is six bytes, five here and a zero appended by hand, so the first record starts
    // at position 7 counted from one. A record reads block, action, size, then that many bytes.
    QByteArray b("\x02VMPR", 5);
    b.append('\0');
    for (int v : records)
        b.append(char(v));
    return b;
}


} // namespace

TEST(VMTuningTable, TreeAndRowsFollowTheDescriptionAndTheMachineKind)
{
    const TVMProtocol p = ttProtocol();
    TVMTuningTable t;
    t.load(p, 1);
    ASSERT_EQ(t.tree().size(), 5u);
    EXPECT_EQ(t.tree()[0].id, QStringLiteral("g0"));
    EXPECT_EQ(t.tree()[2].id, QStringLiteral("p2"));
    EXPECT_EQ(t.tree()[2].parent_id, QStringLiteral("g0"));
    EXPECT_EQ(t.tree()[3].name, QStringLiteral("B"));
    EXPECT_EQ(t.tree()[4].par, 3);
    // Kind 1 leaves out the snack parameter, every kind the unreadable one.
    QStringList names;
    for (const TVMTuningRow& r : t.rows())
        names << r.name;
    EXPECT_EQ(names, (QStringList{"Number", "Code", "Time", "Coffee", "Weird"}));
    EXPECT_EQ(t.rows()[0].error, QStringLiteral("Параметр не считывался"));
    EXPECT_EQ(t.rows()[0].errorCode, 1);
    // Loading again replaces the rows: kind 2 gets Snack at the place Coffee had, and kind 3 gets
    // both, hence six rows.
    t.load(p, 2);
    EXPECT_EQ(t.rows()[3].name, QStringLiteral("Snack"));
    t.load(p, 3);
    EXPECT_EQ(t.rows().size(), 6u);
    EXPECT_TRUE(t.rowsOfBlock(4).empty());
}

TEST(VMTuningTable, ScriptsOfABlock)
{
    TVMTuningTable t;
    t.load(ttProtocol(), 1);
    EXPECT_EQ(t.readScript(1), QStringLiteral("R\r\n00101111010\r\n00102001040\r\n00105151030\r\n"));
    EXPECT_EQ(t.writeScript(1), QString());
    t.postValue(2, QStringLiteral("12:05 MtWtfsS"));
    EXPECT_TRUE(t.modified);
    // The write line differs from the read line of Time in the digit after 15, 2 for 1, and in the
    // bytes added: minute 05, hour 0C for 12, and 45 for the days, bits 0, 2 and 6 for the capital
    // M, W and S (1 + 4 + 64 = 69).
    EXPECT_EQ(t.writeScript(1), QStringLiteral("W\r\n00105152030050C45\r\n"));
    EXPECT_EQ(t.writeScript(2), QString());
}

TEST(VMTuningTable, ReplyFillsTheRowsItNames)
{
    TVMTuningTable t;
    t.load(ttProtocol(), 1);
    t.postValue(0, QStringLiteral("7"));
    // Number confirmed, 102 with a value for Code, 103 without one (nothing),
    // a record of no row.
    t.applyReply(ttReply({1, 1, 1, 9, 1, 102, 4, 0, 0x80, 0, 0x2A, 1, 103, 0, 7, 7, 1, 5}));
    const auto& r = t.rows();
    EXPECT_EQ(r[0].value, QStringLiteral("9"));
    EXPECT_EQ(r[0].action_id, 1);
    EXPECT_EQ(r[0].error, QString());
    EXPECT_EQ(r[0].errorCode, 0);
    EXPECT_EQ(r[1].value, QStringLiteral("42"));
    EXPECT_EQ(r[1].byteValue, QStringLiteral("0080002A"));
    EXPECT_EQ(r[2].errorCode, 1);
    EXPECT_EQ(r[2].value, QString());

    // A record past the end: those before it count, then the error.
    EXPECT_EQ(RaisedText([&] { t.applyReply(ttReply({1, 5, 3, 0x1E, 8, 0x1F, 1, 1, 2, 5})); }),
              QStringLiteral("Reply record at position 13 runs past the end of the reply (TfrVMTuning.applyReply)."));
    // The first record, six bytes after the six of the header, is applied: 1E is 30 minutes, 8 the
    // hour, 1F the five low bits, Monday to Friday. The next starts at 13 and promises two bytes
    // where one is left.
    EXPECT_EQ(r[2].value, QStringLiteral("08:30 MTWTFss"));
    EXPECT_EQ(r[0].value, QStringLiteral("9"));
    // A representation outside the list stops the rest.
    EXPECT_EQ(RaisedText([&] { t.applyReply(ttReply({3, 1, 1, 1, 1, 1, 1, 3})); }),
              QStringLiteral("Unknown data representation ()."));
    // Weird, with representation 9, comes first in that reply, so the record giving Number a 3 is
    // not reached.
    EXPECT_EQ(r[0].value, QStringLiteral("9"));
}

TEST(VMTuningTable, PostingRefusesReadOnlyRowsAndBadTexts)
{
    TVMTuningTable t;
    t.load(ttProtocol(), 1);
    EXPECT_EQ(RaisedText([&] { t.postValue(1, QStringLiteral("5")); }),
              QStringLiteral("Param \"Code\" can not be changed."));
    EXPECT_EQ(RaisedText([&] { t.postValue(2, QStringLiteral("12:05")); }),
              QStringLiteral("String \"12:05\" must contain 13 characters in HH:MM mtwtfss format."));
    EXPECT_FALSE(t.modified);
    EXPECT_EQ(t.rows()[2].action_id, 1);
    EXPECT_EQ(t.rows()[2].value, QString());
}
