/*
 * Turns a binary GPE audit into a fixed-column text listing, using a table of command numbers,
 * value sizes and names. The constructor expands a compact list of groups into one entry per
 * command, kept in a vector with a hash from number to position beside it; addCommand extends
 * both. decodeAudit walks the bytes record by record, looks up each number through tryFindCommand
 * and lays out the line with padRight. The hash holds positions in the vector, so the two must
 * change together and entries must keep their places.
 */
#include "audit/formats/GpeProtocol.h"

#include "core/text/Error.h"

#include <QStringList>

#include <algorithm>

namespace zx {

namespace {

// The 72 selections of a GPE cabinet: eight trays of nine spirals, 11 ... 89.
int gpeSelection(int k)
{
    // Tray and spiral both count from 1, hence the two additions: k = 0 gives 11, k = 8 gives 19,
    // k = 9 gives 21 and k = 71 gives 89.
    return (k / 9 + 1) * 10 + k % 9 + 1;
}

// A run of commands that share a size and a name pattern. Their numbers step by one from first,
// whatever the size in bytes.
struct GpeGroup {
    int first;
    int size;
    const char* name; // %1: the member's number, absent for a single command
    enum Kind { One, Selections, Numbered } kind;
    int from = 0;  // first member's number for Numbered
    int count = 0; // members for Numbered
};

} // namespace

TGpeProtocol::TGpeProtocol()
{
    // The number ranges must not overlap, or add would point the index at the later entry and
    // leave the earlier one unreachable by number. Prices, for example, take 0 to 71 and the next
    // command is 72.
    static const GpeGroup groups[] = {
        {10003, 4, "Machine operator code", GpeGroup::One},
        {179, 1, "Products stock of selection %1", GpeGroup::Selections},
        {251, 1, "Products reload of selection %1", GpeGroup::Selections},
        {30016, 1, "No vend if product stock is zero", GpeGroup::One},
        {539, 2, "Expiry days of selection %1", GpeGroup::Selections},
        {611, 2, "Expiry reload of selection %1", GpeGroup::Selections},
        {20012, 4, "Partial vends of selection %1", GpeGroup::Selections},
        {20000, 4, "Partial takings from coin %1", GpeGroup::Numbered, 1, 6},
        {20006, 4, "Partial takings from bill %1", GpeGroup::Numbered, 1, 4},
        {20010, 4, "Partial takings from Executive", GpeGroup::One},
        {20095, 4, "MDB partial takings from coin %1", GpeGroup::Numbered, 0, 16},
        {20111, 4, "MDB partial payout using coin %1", GpeGroup::Numbered, 0, 16},
        {20127, 4, "MDB partial takings from bill %1", GpeGroup::Numbered, 0, 16},
        {20143, 4, "MDB partial taking from cashless", GpeGroup::One},
        {20144, 4, "MDB total cashless revalue", GpeGroup::One},
        {20011, 4, "Total of credit deleted", GpeGroup::One},
        {20084, 2, "Total temperature sensor error", GpeGroup::One},
        {20085, 2, "Total temperature over limit", GpeGroup::One},
        {20086, 2, "Total payment request error", GpeGroup::One},
        {20087, 2, "Total zero lift error", GpeGroup::One},
        {20088, 2, "Total up lift error", GpeGroup::One},
        {20089, 2, "Total down lift error", GpeGroup::One},
        {20090, 2, "Total spiral error", GpeGroup::One},
        {20091, 2, "Total disk error", GpeGroup::One},
        {0, 2, "Price of selection %1", GpeGroup::Selections},
        {323, 1, "Rotation of spiral %1 (x0.1s)", GpeGroup::Selections},
        {395, 1, "Quote of lift for tray %1", GpeGroup::Numbered, 1, 8},
        {753, 1, "Age verify for tray %1", GpeGroup::Numbered, 1, 8},
        {403, 1, "Disk double pulse enable", GpeGroup::One},
        {72, 1, "Free vend enable", GpeGroup::One},
        {73, 2, "Value of coin unit", GpeGroup::One},
        {74, 1, "Number of currency decimals", GpeGroup::One},
        {75, 1, "Number of currency symbol", GpeGroup::One},
        {86, 1, "Credit delete enable", GpeGroup::One},
        {87, 1, "Timeout for credit delete (x1s)", GpeGroup::One},
        {683, 1, "Type of payment serial protocol", GpeGroup::One},
        {76, 2, "Coin units of validator coin %1", GpeGroup::Numbered, 1, 6},
        {82, 2, "Coin units of validator bill %1", GpeGroup::Numbered, 1, 4},
        {761, 1, "Executive refund enable", GpeGroup::One},
        {88, 1, "Price Holding enable", GpeGroup::One},
        {89, 1, "Price Line of selection %1", GpeGroup::Selections},
        {684, 1, "MDB coin %1 enable", GpeGroup::Numbered, 0, 16},
        {700, 1, "MDB coin %1 payout enable", GpeGroup::Numbered, 0, 16},
        {716, 1, "MDB coin payout mode", GpeGroup::One},
        {717, 1, "MDB coin payout timeout (x1s)", GpeGroup::One},
        {718, 2, "MDB maximum changer payout", GpeGroup::One},
        {719, 1, "MDB coin exact change level", GpeGroup::One},
        {720, 1, "MDB bill %1 enable", GpeGroup::Numbered, 0, 16},
        {736, 1, "MDB bill %1 security level", GpeGroup::Numbered, 0, 16},
        {752, 2, "MDB maximum cashless revalue", GpeGroup::One},
        {161, 1, "Cooler handle enable", GpeGroup::One},
        {162, 2, "Cooler temperature set (x0.1 C)", GpeGroup::One},
        {163, 1, "Over temperature disable vend", GpeGroup::One},
        {164, 1, "Number of primary language", GpeGroup::One},
        {165, 1, "Secondary language enable", GpeGroup::One},
        {166, 1, "Number of secondary language", GpeGroup::One},
        {167, 1, "Credit view enable", GpeGroup::One},
        {168, 1, "Cooler temperature view enable", GpeGroup::One},
        {169, 1, "Date and time view enable", GpeGroup::One},
        {170, 1, "Display time of vend status(x1s)", GpeGroup::One},
        {171, 1, "Display time of spot %1 (x1s)", GpeGroup::Numbered, 1, 8},
        {10000, 4, "Identification number of machine", GpeGroup::One},
        {10001, 1, "Communication address of machine", GpeGroup::One},
        {10002, 1, "Model of machine", GpeGroup::One},
    };
    // 42 single commands, 8 selection groups of 72 (576), 156 numbered members and 128 alarm
    // fields.
    m_commands.reserve(902);
    m_index.reserve(902);
    const auto add = [this](int size, int command, const QString& name) {
        // The size before the push is the position the new entry is about to get, so this line has
        // to come first.
        m_index.insert(command, int(m_commands.size()));
        m_commands.push_back({size, command, name});
    };
    for (const GpeGroup& g : groups) {
        const QString name = QString::fromLatin1(g.name);
        switch (g.kind) {
        case GpeGroup::One: add(g.size, g.first, name); break;
        // Spiral rotation starts at 323, so k = 9 adds command 332 for spiral 21.
        case GpeGroup::Selections:
            for (int k = 0; k < 72; ++k)
                add(g.size, g.first + k, name.arg(gpeSelection(k)));
            break;
        // The number in the name starts at from, not always at 1: 20097 is MDB coin 2 (from 0),
        // while 78 is validator coin 3 (from 1).
        case GpeGroup::Numbered:
            for (int k = 0; k < g.count; ++k)
                add(g.size, g.first + k, name.arg(g.from + k));
            break;
        }
    }
    static const char* const alarmFields[] = {"day of week", "date of month", "month",  "year",
                                              "hours",       "minutes",       "seconds", "on/off state"};
    // Sixteen alarms of eight one-byte fields fill 404 to 531; the hours of alarm 2 are 404 + 8 +
    // 4 = 416.
    for (int n = 1; n <= 16; ++n)
        for (int f = 0; f < 8; ++f)
            add(1, 404 + 8 * (n - 1) + f, QStringLiteral("alarm %1: %2").arg(n).arg(QLatin1String(alarmFields[f])));
}

void TGpeProtocol::addCommand(const QString& size, const QString& command, const QString& name)
{
    // Both texts are converted and checked before the table is touched, so a failure leaves it
    // unchanged. When both are wrong, the size is the one reported.
    bool sizeOk = false, commandOk = false;
    const int s = size.trimmed().toInt(&sizeOk);
    const int c = command.trimmed().toInt(&commandOk);
    if (!sizeOk)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(size));
    if (!commandOk)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(command));
    // A number added twice keeps its first entry, as a first-match search would.
    if (!m_index.contains(c))
        m_index.insert(c, int(m_commands.size()));
    // A repeated number is still appended, so it shows in commands() although lookups go on
    // finding the first entry.
    m_commands.push_back({s, c, name});
}

// Returns null for an unknown number. The pointer leads into the vector, so a later addCommand may
// invalidate it.
const TProtocolRec* TGpeProtocol::tryFindCommand(int command) const
{
    const auto it = m_index.constFind(command);
    return it == m_index.constEnd() ? nullptr : &m_commands[size_t(*it)];
}

const TProtocolRec& TGpeProtocol::findCommand(int command) const
{
    if (const TProtocolRec* r = tryFindCommand(command))
        return *r;
    throw Error(QStringLiteral("Command %1 not found.").arg(command));
}

QString TGpeProtocol::padRight(quint32 number, int width)
{
    // A number wider than the column is kept whole and pushes the rest of the line to the right;
    // nothing is cut off.
    QString s = QString::number(number);
    if (s.size() < width)
        s += QString(width - s.size(), QLatin1Char(' '));
    return s;
}

QString TGpeProtocol::decodeAudit(const QByteArray& audit) const
{
    static const QString crlf = QStringLiteral("\r\n");
    const auto* b = reinterpret_cast<const unsigned char*>(audit.constData());
    const qsizetype size = audit.size();
    QString out;
    qsizetype p = 0;
    while (p < size) {
        // A record is a two-byte command, a length byte and that many data bytes. The first test
        // must come before the second, which already reads the length byte.
        if (size - p < 3 || size - p - 3 < b[p + 2]) {
            out += QStringLiteral("Record at byte %1 is cut short").arg(p) + crlf;
            break;
        }
        // The low byte comes first. The bytes 00 00 02 2C 01 are command 0 with two data bytes and
        // the value 300, listed as the price of selection 11.
        const int command = b[p] + 256 * b[p + 1];
        const int d = b[p + 2];
        quint32 value = 0;
        // Runs from the highest byte down to build a little-endian value. No data gives 0; of more
        // than four bytes only the lowest four count, as value has 32 bits.
        for (int i = std::min(d, 4) - 1; i >= 0; --i)
            value = (value << 8) | b[p + 3 + i];
        // Skips the full declared length, including data bytes beyond the fourth, to land on the
        // next record.
        p += d + 3;
        // The first column is the size from the table, not the length found in the record.
        if (const TProtocolRec* r = tryFindCommand(command))
            out += padRight(quint32(r->size), 6) + padRight(quint32(command), 6) + padRight(value, 12) + r->name;
        else
            out += QStringLiteral("?     ") + padRight(quint32(command), 6) + padRight(value, 12)
                   + QStringLiteral("Unknown command ") + QString::number(command);
        out += crlf;
    }
    return out;
}

} // namespace zx
