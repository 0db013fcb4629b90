#pragma once

#include <QString>

namespace zx {

class TKernelAPI;
class TfmCard;
class TfmTable;

// What the operator does to a terminal from its card and from the terminal
// list: commands the server carries out on the device, and the dialogs
// behind the card's button rows.

// The name the availability service knows these commands by.
extern const char* const kTerminalCommandsDialog;

// The window a command of the card or list leads to, by its caption: the
// windows other units bring (CSD call, parcel locker, temperature chart)
// have names of their own, every other command is this unit's.
QString terminalCommandDialog(const QString& caption);

// Reads the SIM card's balance, its time and the operator's answer again
// into the card's record without the card counting it as a change of its
// own: a record only browsed stays unmodified, one being edited simply
// takes the values.
void refreshSimBalance(TfmCard& card);

// The card's command of that caption; false when the caption is none of
// them. Errors (the server's text among them) pass to the caller, and no
// success message follows them.
bool runTerminalCardCommand(TfmCard& card, const QString& caption, TKernelAPI& kernel);

// The list's command of that caption; false when it is none of them.
bool runTerminalListCommand(TfmTable& list, const QString& caption);

// A button of a row of the card's own record.
void terminalCardButtonClick(TfmCard& card, const QString& fieldName);

} // namespace zx
