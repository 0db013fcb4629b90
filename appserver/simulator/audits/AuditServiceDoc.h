#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zx {

// The server's own reading of a machine audit for the service document it
// makes of it: the money readings, coin tubes and decimal point of the
// header, each cell's new prices and counters. Read from the layouts of the
// four audit kinds (EVA-DTS text, protocol-1 parameter records, coffee
// machine counter records, payment-module blocks), the whole audit before
// anything is written.

// What the machine and its model say about reading its audits.
struct TServerAuditMachine {
    int protocol = 0; // no protocol counts as 0
    QString prgName;
    std::optional<int> decimalPoint;
    TJValue banknoteDecimalPoint;
    // the model's price lists as text: normal, price1, price2, card, free, test
    std::array<QString, 6> priceLists;
    bool ignoreLA1 = false;
    bool testAndFreeInNormal = false;
    int drinkCount = 0;
    QString drinkPrefix;
    int minDrinkCell = 0;
    int snackShelf = 0;
    int snackSpiral = 0;
    QString snackPrefix;
    int minSnackCell = 0;
};

struct TServerAuditWrite {
    enum Kind { Set, SetIfNull, Subtract };
    Kind kind = Set;
    QString field;
    TJValue value;
    std::vector<QString> minus;
};

struct TServerAuditLine {
    int cell = 0;
    int isSnack = 0;
    std::vector<TServerAuditWrite> writes;
};

struct TServerAuditReading {
    std::vector<TServerAuditWrite> header;
    std::vector<TServerAuditLine> lines;
    // An EVA-DTS report without G85, SE and DXE: cut in transfer, or by a
    // machine that never closes one; its counters may be short.
    bool unfinished = false;
};

// What the server says of a document made of such a report.
QString ServerAuditUnfinishedText();

// Raises zx::Error naming the element or byte offset when the audit cannot
// be read whole. A protocol the document is not filled from reads nothing.
TServerAuditReading ReadAuditForServiceDoc(const QByteArray& audit, const TServerAuditMachine& machine);

// The machine's settings and its model's numbering as the database holds them.
TServerAuditMachine ServerAuditMachine(TFbTransaction& tr, int vmId, const QString& prgName);

// Fills a new document of the machine from its previous one (the closing
// readings, prices and settings carried over) and then from the audit's
// reading, lines and header alike.
void FillServiceDocFromAudit(TFbTransaction& tr, int docId, const TServerAuditReading& reading);

} // namespace zx
