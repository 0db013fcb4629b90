#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// What the device families share: the values their statements bind, the
// refusal a device answers with, and the rows of the machines and terminals
// a command meets and notes itself on. A family's own helpers stay in its
// source; these are the ones several families use.
namespace zx::sim {

inline TJValue I(int v) { return TJValue(v); }
inline TJValue L(qint64 v) { return TJValue(v); }
inline TJValue B(bool v) { return TJValue(v); }
inline TJValue D(double v) { return TJValue(v); }
inline TJValue T(double days) { return TJValue::fromDays(days); }
inline TJValue S(const QString& v) { return TJValue(v); }

QString number2(double v);
double nowDays();
[[noreturn]] void refuse(const QString& text);
void requirePositive(double amount);

// The key under which a device's event waits in the simulator's queue.
QString deviceKey(const char* what, int id);

// ---- The model's rows -------------------------------------------------------------

struct TVmRow {
    int id = 0;
    QString name;
    int terminalId = 0;
    bool terminalOnline = false;
    int pointId = 0;
    QString pointName;
    QString lastTransaction;
};

// A written-off machine is gone for the kernel as for the operators.
TVmRow loadVm(TFbTransaction& tr, int id);
// A command reaches a machine only through its terminal.
TVmRow reachableVm(TFbTransaction& tr, int id);

struct TTerminalRow {
    int id = 0;
    QString name;
    bool online = false;
    // the SIM card's profile can ask the balance, by USSD or by SMS
    bool hasBalanceQuery = false;
    int simCardId = 0;
    TJValue simBalance;
    // the payment board's wiring; null: no board is wired to the machine
    bool board = false;
    int cashless1Type = 0;
    int cashless2Type = 0;
    // the Nuova Simonelli controller's port and the QR display's bus address
    bool nuovaSimonelli = false;
    bool qrDisplay = false;
};

TTerminalRow loadTerminal(TFbTransaction& tr, int id);
TTerminalRow reachableTerminal(TFbTransaction& tr, int id);

// The simulator's row of a machine or terminal (table tbSimVm or
// tbSimTerminal), made on first use.
void ensureSimRow(TFbTransaction& tr, const char* table, int id);

// Notes the command on the simulator's row of the machine or terminal (the
// monitor shows it) and applies set with its values.
void touchVm(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set = {}, std::vector<TJValue> values = {});
void touchTerminal(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set = {},
                   std::vector<TJValue> values = {});

} // namespace zx::sim
