#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zx {

// The rules the machine card's pages and the audit windows follow, apart
// from the widgets so that each can be tried alone.

// ---- Drawing the rows of the products and consumables pages

// Light red: a cell past its date, a container below its minimum.
QColor vmCardAlarmColor();
// Light yellow: a cell whose goods are no longer fresh.
QColor vmCardStaleColor();

// Whether a list of cell numbers written as "1, 12" names the cell; the
// numbers are matched whole, so "12" is not cell 2.
bool vmCellListHolds(const QString& list, const QString& cell);

struct TVmSnackCellLook {
    std::optional<QColor> background;
    bool redFont = false;
};
// A snack cell by the machine's three lists: expired light red, stale light
// yellow (stale wins when both), blocked in a red font.
TVmSnackCellLook vmSnackCellLook(const QString& cell, const QString& expiredCells, const QString& staleCells,
                                 const QString& blockedCells);

// A container whose rest is below its minimum is light red; an empty rest
// counts as 0, an empty minimum never colours, and a text that is no number
// leaves the row as it is.
std::optional<QColor> vmConsumableBackground(const QString& minVolume, const QString& rest);

// ---- Return receipts

// The refunded price: the standard price for cash; for an electronic refund
// the first card price above 0, else the standard price.
double vmRefundPrice(bool electronic, double normalPrice, double cardPrice, double card2Price);

// ---- Audits

// The protocol an audit is read by: the machine's, unless the program that
// made it says otherwise ("Payment Module" is the payment module's own, a
// list or a list behind the payment module is an EVA-DTS text).
int effectiveAuditProtocol(int vmProtocolId, const QString& prgName);
// Protocols whose audits are EVA-DTS texts.
bool isEvaDtsProtocol(int protocolId);
constexpr int kGpeAuditProtocol = 2;

// The kind of the service document made from an audit, by its reason.
int serviceKindOfAuditReason(int auditReasonId);

// The audit text a service document imports: a NUL cannot travel in a text
// field, so on the EVA-DTS protocols of the machine (3, 4) each becomes a
// blank.
QString auditTextForServiceDocument(const QString& auditFile, int vmProtocolId);

// ---- Opening rows of the history page

struct TVmHistoryTarget {
    QString cardInterface;
    QString key;
};
// "p15" is placing document 15, "r15" removal document 15; anything else
// opens nothing.
std::optional<TVmHistoryTarget> vmHistoryTarget(const QString& rowId);

// ---- The statements the pages are bound with on every refresh

QString vmProductsFrom();
QString vmConsumablesFrom();
QString vmHistoryFrom();
// The events of the machine's terminal that belong to no machine, and the
// machine's own, over the unique index named uniqueIndex.
QString vmEventsFrom(int terminalId, int vmId, const QString& uniqueIndex);
QString vmProductsWhere(int lastServiceId);
QString vmConsumablesWhere(int lastServiceId);
// What hides the terminal's own service events from those not allowed them.
QString vmEventsHiddenWhere();
// Where the machine stood when the audit was taken: the latest posted
// placing or removal before it (a removal: nowhere).
QString vmAuditListFrom();
QString vmAuditCardFrom();

// ---- The goods register of one machine

// What the register holds its movements to, for the key it was opened with;
// the key is written into the statement, so a key that is no number matches
// no machine.
QString vmGoodsRegisterCondition(const QString& key);

} // namespace zx
