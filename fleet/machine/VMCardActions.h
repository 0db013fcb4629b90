#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zx {

class TDataSet;

// What a machine card offers after a refresh: the commands its protocol,
// terminal and payment board support, rebuilt from the record each time.

// The fields the set depends on, as the card loaded them.
struct TVMActionProfile {
    bool hasCoordinates = false;
    bool isCarimali = false;
    int protocolId = 0;
    // The terminal is wired to a board of the machine.
    bool board = false;
    QString bcHardwareVersion;
    int vmKindId = 0;
    bool snackCellsBlocked = false;
    bool useEA101 = false;
    QString terminalHardwareVersion;
    bool hasPhone = false;
    bool extensionBoard = false;
    int saecoCode = 0;
    int chls1Type = 0;
    int chls2Type = 0;
};
TVMActionProfile vmActionProfileOf(const TDataSet& record);

struct TVMActionItem {
    QString caption;
    bool beginGroup = false;
    // Position in the main window's pictures; -1 for none.
    int image = -1;
};

// Every caption the set may hold, untranslated: the card removes them all
// before it adds the set anew.
const QStringList& vmRefreshActionCaptions();
// The ordered set for a machine; an action appears at most once.
QList<TVMActionItem> vmCardActionSet(const TVMActionProfile& profile);

// The cashless system a bank terminal's reconciliation goes to: 1 or 2 by
// the system types, 0 when neither is a bank terminal.
int reconciliationSystemNo(int chls1Type, int chls2Type);

// The action captions the card always has, in their order.
const QStringList& vmFixedActionCaptions();

} // namespace zx
