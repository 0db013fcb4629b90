#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TFbDatabase;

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


// A machine's whole EVA-DTS report as a controller writes it: every counter
// it keeps, resettable (since the last reset) beside non-resettable (since it
// was made). Money in the machine's units (kopecks with decimal point 2).
struct TEvaDtsMachineReport {
    QString serialNumber;    // ID101
    QString modelCode;       // ID102
    QString softwareVersion; // ID103
    QString location;        // ID104
    QString assetNumber;     // ID106
    int decimalPoint = 2;    // ID401
    QString currency = QStringLiteral("643");
    QDateTime at;
    int auditNo = 1;

    struct ListSale {
        int list = 0;
        qint64 price = 0;
        qint64 vendsReset = 0;
        qint64 vends = 0;
    };
    struct Product {
        QString id;
        QString name;
        qint64 price = 0;
        qint64 vends = 0;      // paid, all time
        qint64 vendsReset = 0; // paid, since the reset
        qint64 cashlessVends = 0;
        qint64 tests = 0;
        qint64 free = 0;
        bool disabled = false;
        std::vector<ListSale> lists;
    };
    std::vector<Product> products;

    struct Coin {
        qint64 value = 0;
        qint64 toCashBox = 0; // coins, all time
        qint64 toTubes = 0;
    };
    std::vector<Coin> coins;
    struct Bill {
        qint64 value = 0;
        qint64 checked = 0; // all time
        qint64 accepted = 0;
    };
    std::vector<Bill> bills;
    struct Tube {
        qint64 value = 0;
        qint64 count = 0;
        bool full = false;
    };
    std::vector<Tube> tubes;
    // The coin-type counts of CA15 as the controller wrote them; empty: from
    // the tubes.
    std::vector<QString> tubeTypeCounts;

    struct Event {
        QString code;
        QDateTime at;
        bool active = false;
    };
    std::vector<Event> events;
    // Manufacturer lines (MA5): the cabinet temperature every so often.
    int temperatureReadings = 0;

    // Only the identification, the cash sales and the paid vends.
    bool bare = false;
    // Segment names in lower case, as some controllers write them.
    bool lowerCaseSegments = false;
};

// The report text with CR LF after every line, from DXS to DXE; ST to SE
// counted in SE and covered by the CRC in G85.
QString ComposeEvaDtsMachineReport(const TEvaDtsMachineReport& report);

// The counters of a demo machine at its auditNo-th audit: they only grow
// from one audit to the next. seed picks the machine's own figures.
TEvaDtsMachineReport DemoEvaDtsMachineReport(quint32 seed, int auditNo, const QStringList& productIds,
                                             const std::vector<int>& lists);

// The fixed CRC of an EVA-DTS transmission over bytes (CRC-16, polynomial
// 0x8005 reflected, start 0), four upper-case hex digits.
QString EvaDtsCrc16(const QByteArray& bytes);

// The demo's EVA-DTS audits of its machines, composed as the database is
// made: full reports of drink, snack and combined machines with several price
// lists, a model whose price-list lines are ignored, a program "list 2" on a
// machine of protocol 2, a bare report, lower-case segments, a report with a
// broken coin-type count and one of 20,000 lines.
void InsertDemoEvaDtsAudits(TFbDatabase& db);

} // namespace zx

namespace zx {

// ---- The audits of machines that do not speak EVA-DTS, as their boards and
// payment modules send them: bytes, kept in the audit file one byte a
// Windows-1251 character.

// One record of a protocol-1 parameter audit: block, read index (an index of
// 100 and more: the machine could not read the value), value.
struct TVmpAuditRecord {
    int par = 0;
    int index = 0;
    QByteArray value;
};
// Manufacturer, model, a 24-bit number, the reason code, a skipped tail ended
// by a zero, then the records.
QByteArray ComposeVmpAudit(int manufacturer, int model, quint32 number, int reason,
                           const std::vector<TVmpAuditRecord>& records);

// A GPE snack machine's audit from its counters: the machine code, decimals,
// cashless and overpay totals, bills and coins with their counts, the price,
// vends and stock of every product on a selection 11-89, and one command the
// table does not know.
QByteArray ComposeGpeAudit(const TAuditCounters& counters);

// A payment module's audit in blocks: money (216 bytes with devices and
// recycler, else the 48 bytes of an older module), prices and vend counters.
QByteArray ComposePaymentModuleAudit(const TAuditCounters& counters, bool withDevices);
// The same as "PM*type*..." lines; a discount price left empty and a line
// ended by "*", as modules write them.
QString ComposePaymentModuleText(const TAuditCounters& counters);

// A coffee machine's counter records (drinks by type 2, grinders, water,
// cleanings), 18 bytes each, and a 7-byte tail the machine adds.
QByteArray ComposeCoffeeMachineAudit(const TAuditCounters& counters);

// The demo's history of these kinds: parameter audits of ТА-31 and ТА-61,
// GPE audits of ТА-38, payment-module audits in both forms and coffee
// counters of ТА-35.
void InsertDemoMachineAudits(TFbDatabase& db);

} // namespace zx
