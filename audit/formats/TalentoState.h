#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace zx {

// One row of a Talento machine's state as the card shows it: a category
// (empty for a row of its own) and a caption with its value.
struct TTalentoStateRow {
    QString category;
    QString caption;
    QString value;
};

// The machine's state block: 13 bytes of mode, dispensing units, alarms,
// status, the drink in preparation, temperatures and cleaning. A shorter
// block shows what it has: a row whose byte is missing stays empty.
std::vector<TTalentoStateRow> DecodeTalentoState(const QByteArray& block);

constexpr int kTalentoStateSize = 13;

// The texts of the single-value bytes; empty for a value the machine does
// not define.
QString TalentoModeText(int mode);
QString TalentoDispensingDrinkText(int drink);
QString TalentoCleaningText(int cleaning);
// The alarms of bytes 2, 3 and 4 and the status of byte 5, one per line in
// bit order, trimmed.
QString TalentoAlarmsText(const QByteArray& block);
QString TalentoStatusText(const QByteArray& block);

} // namespace zx
