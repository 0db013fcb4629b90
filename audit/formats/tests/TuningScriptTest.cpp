/*
 * Pins down the read and write scripts built from tuning rows and the way a binary reply is cut
 * into records. tsRow supplies rows to the two builders and tsBytes supplies raw replies to
 * ParseTuningReply. Scripts are compared as whole texts, so a shifted column fails the test. A
 * number out of range must raise an Error, while a cut reply returns the records before the cut
 * together with an error text.
 */
#include "audit/formats/TuningScript.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// With the default action 1 a row stays out of the write script; action 2 makes it pending. The
// name is built from par and read in decimal, so 0x1A and 1 give P26.1.
TTuningScriptRow tsRow(int par, int read, std::optional<int> write, int bytes, int vmType, int action = 1,
                       const char* value = "")
{
    TTuningScriptRow r;
    r.name = QStringLiteral("P%1.%2").arg(par).arg(read);
    r.par = par;
    r.read = read;
    r.write = write;
    r.bytes = bytes;
    r.vmType_id = vmType;
    r.action_id = action;
    r.byteValue = QString::fromLatin1(value);
    return r;
}

// Zeros stay in the array as data, where building it from a plain C string would stop at the first
// one.
QByteArray tsBytes(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

} // namespace

TEST(TuningScript, ReadScriptNamesEveryRowReadOnlyOnesWithWrite00)
{
    const std::vector<TTuningScriptRow> rows = {tsRow(0x1A, 1, 0x21, 4, 0), tsRow(0x1A, 0x0B, std::nullopt, 2, 1),
                                                tsRow(0x1A, 3, 0xF3, 0x10, 2, 2, "AB")};
    // The first row reads as par 01A, read 01, write 21, action 1, bytes 04 and machine type 0.
    // The third row has action 2 and a value, yet its line carries action 1 and no value.
    EXPECT_EQ(BuildTuningReadScript(rows), QStringLiteral("R\r\n"
                                                          "01A0121104" "0\r\n"
                                                          "01A0B00102" "1\r\n"
                                                          "01A03F3110" "2\r\n"));
}

TEST(TuningScript, WriteScriptCarriesOnlyPendingRowsWithTheirBytes)
{
    const std::vector<TTuningScriptRow> rows = {tsRow(3, 1, 0x41, 2, 0, 2, "0ABC"), tsRow(3, 2, 0x42, 2, 0),
                                                tsRow(3, 3, 0x43, 0, 1, 2, "")};
    // Here the action digit is 2 and the value follows the machine type. The third row has zero
    // bytes and no value but still gets a line: being pending decides, not having data.
    EXPECT_EQ(BuildTuningWriteScript(rows), QStringLiteral("W\r\n"
                                                           "0030141202" "0" "0ABC\r\n"
                                                           "0030343200" "1\r\n"));
    EXPECT_EQ(BuildTuningWriteScript({tsRow(3, 2, 0x42, 2, 0)}), QString());
}

TEST(TuningScript, NumbersWiderThanTheirColumnAreRefusedByName)
{
    // The limits are tighter than the digits suggest: par 256 would fit three hexadecimal digits
    // and machine type 10 would fit one, yet both are refused.
    const TTuningScriptRow bad[] = {tsRow(256, 1, 1, 1, 0), tsRow(1, 300, 1, 1, 0), tsRow(1, 1, 256, 1, 0),
                                    tsRow(1, 1, 1, 256, 0), tsRow(1, 1, 1, 1, 10), tsRow(-1, 1, 1, 1, 0)};
    for (const TTuningScriptRow& row : bad) {
        SCOPED_TRACE(row.name.toStdString());
        std::vector<TTuningScriptRow> rows = {tsRow(1, 1, 1, 1, 0), row};
        // The write builder skips rows of action 1, so without this the bad row would not reach
        // its checks.
        rows[1].action_id = 2;
        for (auto build : {&BuildTuningReadScript, &BuildTuningWriteScript}) {
            try {
                build(rows);
                ADD_FAILURE() << "built";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QLatin1Char('"') + row.name + QLatin1Char('"'))) << e.message().toStdString();
            }
        }
    }
}

TEST(TuningReply, RecordsStartAfterTheHeaderZero)
{
    // A record is par, code, length and that many value bytes: 3, 2, 2, 0xFF, 0xFE is par 3, code
    // 2 and a two-byte value. Code 105 becomes 5 when a value follows and 0 when the length is
    // zero.
    const struct {
        const char* what;
        QByteArray reply;
        std::vector<std::tuple<int, int, QByteArray>> records;
        bool truncated;
    } cases[] = {
        {"zero at position 6", tsBytes({1, 2, 3, 4, 5, 0, 3, 1, 1, 0x2A, 3, 2, 2, 0xFF, 0xFE}),
         {{3, 1, tsBytes({0x2A})}, {3, 2, tsBytes({0xFF, 0xFE})}}, false},
        // A zero inside the header is no end of it: the first one from position 6 counts.
        {"zero at 3 and 7", tsBytes({1, 2, 0, 4, 5, 6, 0, 4, 1, 0, 4, 2, 1, 7}),
         {{4, 1, QByteArray()}, {4, 2, tsBytes({7})}}, false},
        {"zero only at 3", tsBytes({1, 2, 0, 4, 5, 2, 6, 7}), {{1, 2, QByteArray()}, {4, 5, tsBytes({6, 7})}}, false},
        {"no zero", tsBytes({5, 1, 1, 9}), {{5, 1, tsBytes({9})}}, false},
        {"code 105 with value", tsBytes({9, 9, 9, 9, 9, 0, 2, 105, 1, 0x10}), {{2, 5, tsBytes({0x10})}}, false},
        {"code 105 without value", tsBytes({9, 9, 9, 9, 9, 0, 2, 105, 0, 0}), {{2, 0, QByteArray()}}, false},
        {"empty", QByteArray(), {}, false},
        {"lone trailing byte", tsBytes({9, 9, 9, 9, 9, 0, 2}), {}, false},
        {"value past the end", tsBytes({9, 9, 9, 9, 9, 0, 2, 1, 1, 5, 2, 2, 4, 1, 2}), {{2, 1, tsBytes({5})}},
         true},
        {"header past the end", tsBytes({9, 9, 9, 9, 9, 0, 2, 1, 1, 5, 2, 2}), {{2, 1, tsBytes({5})}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TTuningReply reply = ParseTuningReply(c.reply);
        ASSERT_EQ(reply.records.size(), c.records.size());
        for (size_t n = 0; n < c.records.size(); ++n) {
            EXPECT_EQ(reply.records[n].par, std::get<0>(c.records[n]));
            EXPECT_EQ(reply.records[n].code, std::get<1>(c.records[n]));
            EXPECT_EQ(reply.records[n].value, std::get<2>(c.records[n]));
        }
        EXPECT_EQ(!reply.error.isEmpty(), c.truncated) << reply.error.toStdString();
    }
    // Index 8 is the case "value past the end", so the table order matters. Its second record
    // starts at offset 10, which the message counts from one.
    EXPECT_EQ(ParseTuningReply(cases[8].reply).error,
              QStringLiteral("Reply record at position 11 runs past the end of the reply (TfrVMTuning.applyReply)."));
}
