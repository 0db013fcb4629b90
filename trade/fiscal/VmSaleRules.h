#pragma once

#include <QColor>
#include <QString>

namespace zx {

// What the fiscal receipt windows work out without a window, named so tests
// reach them.

// A receipt's state, the first that holds.
enum class TVmSaleState {
    SentToOfd,        // sent_to_ofd set
    FiscalisedByKit,  // a fiscal document made by fiscal server type 2
    DocumentCreated,  // a fiscal document
    Impossible,       // creation impossible
    Waiting,          // not yet fiscalised
};

struct TVmSaleFacts {
    int sentToOfd = 0;
    bool hasFd = false;
    int fiscalServer = 0;
    int creationIsImpossible = 0;
};

// The lists count a receipt as sent when sent_to_ofd is 1; the card when it
// is anything but 0 (cardRule).
TVmSaleState VmSaleState(const TVmSaleFacts& f, bool cardRule = false);
// The row's background; invalid: the grid's own.
QColor VmSaleStateColor(TVmSaleState s);
// The card caption's suffix ("status").
QString VmSaleStateStatus(TVmSaleState s);

// A receipt made from a payment order takes the order's amount into its one
// line: the price is the amount divided by the quantity when that is exact to
// the kopeck, else the line becomes one of the whole amount.
struct TVmSaleLinePrice {
    double price = 0;
    double quantity = 1;
};
TVmSaleLinePrice VmSaleOrderLinePrice(double amount, double quantity);

// A product name a register prints in the OEM code page: raises naming the
// first character that page lacks (it would print as "?").
void RequireOemText(const QString& text, const QString& field);

} // namespace zx
