// The server reads every audit that arrives for a document of its own: from
// a machine, a terminal or a file loaded by hand. Whatever the bytes, a
// reading or a message, never a reading larger than the audit can describe.
#include "appserver/simulator/audits/AuditServiceDoc.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the machine's protocol and settings, as the
    // client's reader's fuzz target does, so that one corpus seeds both.
    const int pick = data[0];
    const QByteArray audit(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    zx::TServerAuditMachine m;
    if (pick & 0x10)
        m.decimalPoint = (pick >> 5) - 2;
    m.ignoreLA1 = pick & 0x04;
    m.testAndFreeInNormal = pick & 0x08;
    m.priceLists = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                    QString(), QStringLiteral("9"), QStringLiteral("1")};
    if (pick & 0x80) {
        m.drinkCount = 20;
        m.minDrinkCell = 1;
        m.snackShelf = 6;
        m.snackSpiral = 8;
        m.minSnackCell = 11;
    }
    switch (pick & 3) {
    case 0: m.protocol = 3; break;
    case 1: m.protocol = 1; break;
    case 2:
        m.protocol = 5;
        m.prgName = QStringLiteral("Talento");
        break;
    default:
        m.protocol = 5;
        m.prgName = pick & 0x20 ? QStringLiteral("Payment Module + 2.1") : QStringLiteral("Payment Module");
        break;
    }
    zx::TServerAuditReading reading;
    try {
        reading = zx::ReadAuditForServiceDoc(audit, m);
    } catch (const zx::Error&) {
        return 0;
    }
    size_t writes = 0;
    for (const zx::TServerAuditLine& line : reading.lines)
        writes += line.writes.size();
    // A header of fixed fields; at most one line a byte, or forty drinks,
    // each of a bounded number of fields.
    if (reading.header.size() > 96 || reading.lines.size() > size_t(audit.size()) + 40
        || writes > 16 * (size_t(audit.size()) + 40))
        __builtin_trap();
    return 0;
}
