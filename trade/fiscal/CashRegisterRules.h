#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zx {

// What the cash register and fiscal server windows work out without a
// window, named so tests reach them.

// The register's MAC address, made of the last six digits of its factory
// number: "C2:A9:EA:" and the number as six hexadecimal digits in pairs.
// Empty for a number of six characters or fewer, or one whose last six are
// not all digits.
QString CashRegisterMacAddress(const QString& worksNumber);

// Firmware whose fiscal document format has the known flaw: its archive is
// not closed until the firmware is updated. The prefix is compared as it
// stands.
bool IsFnClosingRefusedFirmware(const QString& configVersion);

// One register a fiscal server found on its ports.
struct TFoundCashRegister {
    // Its place in the answer, from 1.
    int id = 0;
    QString model;
    QString worksNumber;
    int comPort = 0;
    QString code;
    bool checked = true;

    // What the server is told to connect: "code:com:port".
    QString connection() const;
};

// The limits of the dialog's table the found registers go into.
constexpr int kFoundModelLength = 100;
constexpr int kFoundWorksNumberLength = 25;
constexpr int kFoundCodeLength = 30;

// The search's answer, one register a line as "code:unused:port:number"
// (lines end with CR; empty lines are passed by). The model shown is
// "Терминал-ФА" for the code terminal-fa, else the code. A line of fewer
// than four parts, a port that is not a number of 1 to 65535 or a part
// longer than the dialog takes raises, naming the line.
std::vector<TFoundCashRegister> ParseFoundCashRegisters(const QString& answer);
// The connections of the ticked registers, in their order.
QStringList CheckedCashRegisterConnections(const std::vector<TFoundCashRegister>& found);

// A registration number a test operator takes: the register's id padded to
// ten digits, then the CRC-16/CCITT-FALSE of those ten digits, the INN
// padded to twelve and the factory number padded to twenty, as six decimal
// digits. Longer values stay whole.
QString MakeCashRegistrationNumber(qint64 cashRegisterId, const QString& inn, const QString& worksNumber);

// ---- The rows of the registration dialog.
enum class TCashRegistrationRowKind { Text, Choice, Category, Check };

struct TCashRegistrationRow {
    const char* name;    // "c_" and the register's field; a category's own name
    const char* caption; // as the dialog shows it
    TCashRegistrationRowKind kind;
    int limit;           // text rows: the longest value
    const char* category; // the category row's caption; null at the top
    bool fallback;       // filled from the firm or the operator when the register has nothing
};

// Every row of the dialog in its order, categories included.
const std::vector<TCashRegistrationRow>& CashRegistrationRows();
// The row by name (compared without regard to case); null when none.
const TCashRegistrationRow* FindCashRegistrationRow(const QString& name);
// The caption a message names: "Category.Caption" under a category, else the caption.
QString CashRegistrationRowFullCaption(const TCashRegistrationRow& row);

// The first required row whose trimmed text is empty, tested in the order
// OK tests them (the reason only for the types "1" and "2"); empty when all
// are given.
QString FirstMissingCashRegistrationRow(const std::function<QString(const QString& rowName)>& textOf);

// A group's mask: 2^N for every ticked row "<prefix>N" ("true" without
// regard to case).
int CashRegistrationMask(const QString& prefix, const std::function<QString(const QString& rowName)>& textOf);

} // namespace zx
