#pragma once

#include <QString>

namespace zx {

// The texts a machine card and list compute from the machine's and its
// terminal's fields. Untranslated inputs, translated results.

// How the terminal installs software, by its preferred version: empty means
// updates are off, "0" the latest version automatically, anything else that
// version by force.
QString softwareUpdateModeText(const QString& preferredVersion);

// "Подключен к серверу …" while connected, else "Отключен от сервера …" when
// a disconnection time is known, else empty. The times come as shown.
QString terminalStatusText(bool connected, const QString& connectionTime, const QString& disconnectionTime);

// The error with the time of the state, or the working state with its time.
QString vmStatusText(const QString& errorText, const QString& stateTime);

// The terminal's software with its update mode; a machine without a terminal
// gets the mode of an empty preference behind an empty version.
QString terminalSoftwareVersionText(const QString& version, const QString& preferredVersion);

// The board's software with its update mode: a Bianchi Control board ("3.0")
// follows its own preference, any other board the payment module's; no board,
// no text.
QString bcPmSoftwareVersionText(const QString& bcHardwareVersion, const QString& bcFirmwareVersion,
                                const QString& preferredBcVersion, const QString& preferredPmVersion);

// The state picture of a machine in the list, 0 to 7.
int vmStateImageIndex(bool hasTerminal, bool connected, const QString& errorText, bool machineError);

// The list's columns of update modes are worked out by the server; the
// words they show go in as SQL literals.
QString sqlTextLiteral(const QString& text);
QString terminalUpdateExpression();
QString boardUpdateExpression();

// Changing the model of an EVA-DTS machine (protocols 3 and 4) from one
// model to another may change the codes its audits are read with.
bool evaDtsCodeCheckApplies(int protocolId, bool oldModelSet, bool newModelSet);
// The warning when the codes differ; empty when they agree.
QString evaDtsCodeWarning(const QString& newCode, const QString& oldCode);

} // namespace zx
