#pragma once

#include <QString>

class QWidget;

namespace zx {

class TJTransport;
class TfmCsdDialog;

// Calling a terminal's SIM card over the server's GSM modem when the
// terminal cannot reach the server by itself. The SIM card, terminal and
// machine windows call csdCall with the card's phone number.

// The name the availability service knows the call by: the commands that
// start it grey out while it is not linked in.
extern const char* const kCsdCallDialog;

// Seconds the line stays open after the last exchange: 0 (hang up when the
// data is in) unless the box is checked, else the minutes rounded to whole
// seconds, an exact half to the even neighbour.
int csdDelaySeconds(bool holdLine, double minutes);
// The delay the dialog's choice gives.
int csdDelaySeconds(const TfmCsdDialog& dialog);

// A span in milliseconds as minutes and seconds, "05:07"; from an hour on
// the hours go in front, "1:05:07", rather than being lost.
QString csdTimeText(qint64 ms);

// Asks the options, starts the call and opens its progress window, modal
// when form was itself opened modally (it has no parent window). The
// phone's blanks are trimmed; no phone at all is an error. Errors of the
// server (the right, a busy modem) pass to the caller; no window opens then.
void csdCall(const QString& phone, QWidget* form);

// The phone of the SIM card in a terminal; empty when it has none.
QString terminalSimPhone(TJTransport* connection, int terminalId);
// The phone of the SIM card in the terminal of a machine; empty when none.
QString vmSimPhone(TJTransport* connection, int vmId);

} // namespace zx
