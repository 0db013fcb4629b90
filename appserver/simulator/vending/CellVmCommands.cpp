/*
 * Plays a parcel locker behind a terminal: a call either reboots it, which may change its firmware
 * version, or loads goods into free cells. The active cells come from the terminal's row and the
 * occupied ones from the simulator's row, both as hexadecimal masks that are unpacked into bits of
 * equal layout, compared, and packed again for storing. Both branches work in the caller's
 * transaction, make their checks before they change the locker's state, and end by touching the
 * terminal and writing an event to its log.
 */
#include "appserver/simulator/vending/CellVmCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "core/services/KernelKinds.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace zx {

using namespace kernel;
using namespace sim;

namespace {

// A parcel locker's cells as bits: 25 a controller (22 cells, 3 spare),
// packed from bit 0 of each byte, two hexadecimal digits a byte; the bits of
// the first count controllers. What does not read as a number is empty.
std::vector<bool> cellVmBits(const QString& mask, int controllers)
{
    // The size depends on the controllers alone, so two masks read with the same count can be
    // compared index by index, however long their texts are.
    std::vector<bool> bits(size_t(controllers) * 25, false);
    // An odd number of digits gets a leading zero to make whole bytes: "F" is read as "0F", bits 0
    // to 3.
    const QString digits = mask.size() % 2 ? QLatin1Char('0') + mask : mask;
    for (qsizetype at = 0; at + 1 < digits.size() && size_t(at / 2 * 8) < bits.size(); at += 2) {
        bool ok = false;
        const uint byte = digits.mid(at, 2).toUInt(&ok, 16);
        // A pair that is not hexadecimal leaves its eight bits false and the rest is still read:
        // "ZZ01" sets just bit 8. The bound matters in the last byte: 25 bits take four bytes and
        // use one bit of the fourth.
        for (int b = 0; ok && b < 8 && size_t(at / 2 * 8 + b) < bits.size(); ++b)
            bits[size_t(at / 2 * 8 + b)] = (byte >> b) & 1u;
    }
    return bits;
}

// The reverse of cellVmBits. Zero bytes are written too, so every byte keeps its place: with one
// controller, bits 0 and 9 give "01020000".
QString cellVmMaskText(const std::vector<bool>& bits)
{
    QString text;
    for (size_t at = 0; at < bits.size(); at += 8) {
        uint byte = 0;
        for (size_t b = 0; b < 8 && at + b < bits.size(); ++b)
            if (bits[at + b])
                byte |= 1u << b;
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// The lockers' firmware versions the folder holds ("10_0.a_b" files), oldest first.
QStringList cellVmFirmwareOnDisk(const QString& folder)
{
    // The numbers are kept beside the text so that sorting goes by value: 1.10 comes after 1.9,
    // while as text it would come before.
    std::vector<std::pair<std::pair<int, int>, QString>> found;
    // Without this check an empty folder name would make QDir list the current directory.
    if (!folder.isEmpty())
        for (const QString& name : QDir(folder).entryList({QStringLiteral("10_0.*_*")}, QDir::Files)) {
            // mid(5) drops "10_0.", so "10_0.2_7" gives the parts 2 and 7. A name with more parts,
            // or with an extension after the number, fails the conversion and is passed over.
            const QStringList parts = name.mid(5).split(QLatin1Char('_'));
            bool okA = false, okB = false;
            const int a = parts.size() == 2 ? parts[0].toInt(&okA) : 0;
            const int b = parts.size() == 2 ? parts[1].toInt(&okB) : 0;
            if (okA && okB)
                found.push_back({{a, b}, QStringLiteral("%1.%2").arg(a).arg(b)});
        }
    std::sort(found.begin(), found.end());
    QStringList versions;
    for (const auto& f : found)
        versions << f.second;
    return versions;
}

// An event of the terminal's with its text, numbered after its last one.
void logTerminalText(TFbTransaction& tr, int terminalId, int eventId, const QString& text)
{
    // The number is taken inside the insert, and a terminal's first event gets 1. Selecting from
    // tbTerminal means that an unknown id adds no row.
    tr.database().execute(
        tr,
        "insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, terminal_id) "
        "select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = t.id), 0) + 1, "
        "current_timestamp, ?, current_timestamp, 'kernel', t.id from tbTerminal t where t.id = ?",
        {I(eventId), S(text), I(terminalId)});
}

} // namespace

// Any kind other than kRebootCellVm is treated as loading, with the quantity in the second
// argument.
std::vector<TJValue> TCellVmCommands::cellVmCommand(const TKernelCall& c)
{
    const TTerminalRow t = reachableTerminal(c.tr, c.i(0));
    const std::vector<TFbRow> rows = c.tr.database().select(
        c.tr,
        "select cellvm_gpio_no, coalesce(cellvm_channel_cnt, 0), coalesce(cellvm_channel_mask, ''), "
        "preffered_cellvm_sw_version, coalesce(cellvm_firmware_version, '') from tbTerminal where id = ?",
        {I(t.id)});
    // A null cellvm_gpio_no means that the terminal has no locker. The code below relies on refuse
    // not returning, since it reads the first row straight away.
    if (rows.empty() || rows.front()[0].isNull())
        refuse(QStringLiteral("К терминалу %1 не подключён постамат.").arg(t.id));
    const TFbRow& r = rows.front();
    // The occupied cells are kept in tbSimTerminal, so the row must be there before it is read or
    // updated.
    ensureSimRow(c.tr, "tbSimTerminal", t.id);
    if (c.kind == kRebootCellVm) {
        // The locker comes back with the firmware the server prefers for it.
        QString firmware = r[4].toString();
        if (!r[3].isNull()) {
            // The preference "0" takes the newest version on disk, any other value must match a
            // file exactly. With no preference, or no such file, the locker keeps the version it
            // had.
            const QStringList versions = cellVmFirmwareOnDisk(m_firmwareFolder);
            const QString preferred = r[3].toString().trimmed();
            if (preferred == QLatin1String("0") && !versions.isEmpty())
                firmware = versions.back();
            else if (versions.contains(preferred))
                firmware = preferred;
        }
        c.tr.database().execute(c.tr,
                                "update tbTerminal set cellvm_connection_tm = current_timestamp, "
                                "cellvm_firmware_version = ? where id = ?",
                                {S(firmware), I(t.id)});
        touchTerminal(c.tr, t.id, c.kind, "rebootCount = rebootCount + 1");
        logTerminalText(c.tr, t.id, 1, QStringLiteral("Постамат перезагружен, версия прошивки %1").arg(firmware));
        return {};
    }
    const int quantity = c.i(1);
    if (quantity <= 0)
        refuse(QStringLiteral("Неверное количество: %1").arg(quantity));
    // No controllers means no cells, so any load is refused below; ten give at most 220 cells.
    const int controllers = std::clamp(r[1].toInt(), 0, 10);
    const std::vector<bool> active = cellVmBits(r[2].toString(), controllers);
    const std::vector<TFbRow> held =
        c.tr.database().select(c.tr, "select coalesce(cellvm_occupied, '') from tbSimTerminal where id = ?", {I(t.id)});
    std::vector<bool> occupied = cellVmBits(held.empty() ? QString() : held.front()[0].toString(), controllers);
    std::vector<int> free;
    // Bits 22 to 24 of each controller are spare and are skipped even if the mask sets them.
    for (size_t bit = 0; bit < active.size(); ++bit)
        if (active[bit] && !occupied[bit] && bit % 25 < 22)
            free.push_back(int(bit));
    // All or nothing: a load that does not fit takes no cell.
    if (int(free.size()) < quantity)
        refuse(QStringLiteral("В постамате свободно активных ячеек: %1; загрузить %2 товаров нельзя.")
                   .arg(free.size())
                   .arg(quantity));
    QStringList cells;
    for (int n = 0; n < quantity; ++n) {
        const int bit = free[size_t(n)];
        occupied[size_t(bit)] = true;
        // Cells are numbered from 1 without the spare bits: bit 21 is cell 22, and bit 25, the
        // first of the second controller, is 1 * 22 + 0 + 1 = 23.
        cells << QString::number(bit / 25 * 22 + bit % 25 + 1);
    }
    touchTerminal(c.tr, t.id, c.kind, "cellvm_occupied = ?", {S(cellVmMaskText(occupied))});
    logTerminalText(c.tr, t.id, 73,
                    QStringLiteral("Постамат: загружено товаров %1, ячейки %2").arg(quantity).arg(cells.join(", ")));
    return {};
}

} // namespace zx
