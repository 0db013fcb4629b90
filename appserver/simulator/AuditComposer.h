#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace zx {

// What a simulated machine has counted since it was made; an audit reports
// these as an EVA-DTS text. Money is in kopecks, as the machines count it.
struct TAuditCounters {
    int vmId = 0;
    QString serialNumber;
    QString modelCode;
    QString softwareVersion;
    QDateTime at;
    // the how-many-th audit of the machine, so that two audits never match
    int auditNo = 1;
    struct Product {
        int cell = 0;
        qint64 price = 0;
        qint64 count = 0;
        qint64 amount = 0;
    };
    std::vector<Product> products;
    // cash the coin mechanism and the bill validator took
    qint64 cashIn = 0;
    // event codes the machine reports (EA1 lines)
    std::vector<QString> events;
};

// The audit text: header, machine, cash, sales, per product a price and
// sales line, events, trailer; CR LF after every line. Values that could
// break a line (asterisks, line breaks) are dropped from the texts.
QString ComposeEvaDtsAudit(const TAuditCounters& counters);

} // namespace zx
