#pragma once

// A fleet of machines generated beside the demo's for the benchmarks of the
// machine windows (the register, the monitor, the park-state report): points
// of both firms, machines of the demo's models standing at them or in a
// warehouse, terminals with SIM cards, and the spread of states an operator
// sees in a working fleet. Everything is made by a few execute blocks on the
// server, not a round trip per row, so that 5,000 machines take seconds.

#include <QString>

#include <functional>

namespace zx {
class TJClient;
}

namespace zx::bench {

// Keys of the generated rows start above these, clear of the demo's (points
// 72-76 and 13000-13002, machines 31-39, terminals 301-307, SIM cards
// 401-406).
constexpr int kFleetPointBase = 100000;
constexpr int kFleetVmBase = 100000;
constexpr int kFleetTerminalBase = 100000;
constexpr int kFleetSimCardBase = 100000;

// One point for this many machines.
constexpr int kFleetMachinesPerPoint = 10;

// What the generated fleet holds, counted back from the database: a later
// benchmark checks its own figures against these, and prints them.
struct FleetCounts {
    int machines = 0;
    int points = 0;
    int secondFirm = 0;
    int inWarehouse = 0;
    int withTerminal = 0;
    int connected = 0;
    int withSimCard = 0;
    // an error of the machine itself (has_vm_error 1), and any other fault
    int machineError = 0;
    int otherError = 0;
    int poweredOff = 0;
};

// Makes machines kFleetVmBase + 1 ... kFleetVmBase + machines with their
// points, terminals and SIM cards on the server the client is logged in to
// (as Admin, with the demo database). Made once per database: the keys are
// fixed. Returns the counts read back; fails the benchmark when they are not
// those the shape below gives.
//
// The shape, by the machine's number n:
//  - a point for every kFleetMachinesPerPoint machines, in the demo's three
//    subdivisions in turn, so that a third of the points are the second
//    firm's; the machine's firm is its point's;
//  - one machine in 25 stands in one of the two warehouses, with no point;
//  - four machines in five have a terminal; two terminals in three are
//    connected; 19 terminals in 20 carry a SIM card of one of the four
//    profiles, with a balance except for the profile that is never asked;
//  - one machine in six reports an error, five in eight of them the
//    machine's own (has_vm_error 1), the rest a fault around it;
//  - one machine in 40 has its power switched off.
FleetCounts createFleet(TJClient& c, int machines);

// The counts of the generated rows as they stand now.
FleetCounts countFleet(TJClient& c);

// One line for a benchmark's header: "5000 machines at 500 points (...)".
QString describeFleet(const FleetCounts& f);

// The service documents and cash movements of the generated machines, the
// park-state report's load. Their keys start above these, clear of the
// demo's (a few dozen documents and movements).
constexpr int kFleetDocBase = 1000000;
constexpr int kFleetCashBase = 1000000;
// Per machine: documents a day apart, the newest today; movements.
constexpr int kFleetDocsPerMachine = 20;
constexpr int kFleetCashPerMachine = 40;

struct FleetSalesCounts {
    int documents = 0;
    int notActual = 0;
    int loadings = 0;
    // machines whose loading document is set
    int loaded = 0;
    int yesterday = 0;
    int today = 0;
    int movements = 0;
    int withoutCash = 0;
};

// Gives machines kFleetVmBase + 1 ... kFleetVmBase + machines (made by
// createFleet) their visits and money, by a few execute blocks on the server;
// once per database. Returns the counts read back and fails the benchmark
// when they are not those the shape below gives. The documents are saved
// without the journal's rows, which the server writes when it starts next
// (Server::restart); a benchmark restarts it before it measures.
//
// The shape, by the machine's number n and the document's number k (0 to
// kFleetDocsPerMachine - 1, k days before today counted down, so the last is
// of today and the one before of yesterday):
//  - documents k = 3, 10, 17 are loadings, 6, 13 collections, the rest
//    audits with sales; one machine in ten is never loaded (its loadings are
//    audits too); one document in 25 is not posted;
//  - the machine's loading document is its newest posted loading, its last
//    document its newest posted one; one machine in three sold after its
//    last audit (last_vmSale_dt within the last hour and a half);
//  - one machine in 50 holds no money; the others have kFleetCashPerMachine
//    movements over the same days in their four storages, one side filled.
FleetSalesCounts createFleetSales(TJClient& c, int machines);

FleetSalesCounts countFleetSales(TJClient& c);

QString describeFleetSales(const FleetSalesCounts& f);

// A year of weekly service documents of the generated machines with their
// cells and containers, the visit list's load. Keys start above these, clear
// of the demo's and of createFleetSales's.
constexpr int kFleetYearDocBase = 3000000;
constexpr int kFleetYearLineBase = 3000000;
constexpr int kFleetYearWeeks = 52;
// Per document: snack cells, drink cells, containers.
constexpr int kFleetYearSnackLines = 2;
constexpr int kFleetYearDrinkLines = 1;
constexpr int kFleetYearFillerLines = 1;

struct FleetYearCounts {
    int documents = 0;
    int notActual = 0;
    int collections = 0;
    int saleLines = 0;
    int fillerLines = 0;
};

// Gives machines kFleetVmBase + 1 ... kFleetVmBase + machines (made by
// createFleet) weeks visits a week apart (a year unless given), the newest
// this week, by a few execute blocks on the server; once per database.
// Returns the counts read back and fails the benchmark when they are not
// those the shape below gives. As with createFleetSales, the journal's rows
// come with the server's next start. By the machine's number n and the week
// k (0 the oldest):
//  - the document is of the machine's firm, linked to the machine's previous
//    one; every other week a collection (kind 4, the money collected and the
//    coin mechanism's balance given), else a loading (kind 2); one document
//    in 25 is not posted;
//  - two snack cells loaded and sold, a drink cell taking from container 1,
//    and that container loaded in grams.
FleetYearCounts createFleetServiceYear(TJClient& c, int machines, int weeks = kFleetYearWeeks);
// Runs fill with the visits' journal and last-visit triggers switched off
// (each saved or updated visit otherwise reads a range of the journal that
// grows with the fleet); the server's next start writes the journal rows.
void withoutVisitBookkeeping(TJClient& c, const std::function<void()>& fill);

FleetYearCounts countFleetServiceYear(TJClient& c);

QString describeFleetServiceYear(const FleetYearCounts& f);

// Goods of the year's snack cells, for the reports by product: cell 1 holds
// kFleetSnackChips, cell 2 kFleetSnackWafers at their own standard prices,
// and the documents of the weeks k with k mod 13 = 11 (four a year, the last
// of them the week before this one) put the chips into cell 2 in the wafers'
// place (with fewer weeks than a year, the same rule counted from the oldest).
// Updates the cell lines createFleetServiceYear made with as many weeks, by a few
// statements on the server; returns the snack lines given goods and fails the
// benchmark unless that is all of them.
constexpr int kFleetSnackChips = 14;
constexpr int kFleetSnackWafers = 15;
int giveFleetSnackGoods(TJClient& c, int machines, int weeks = kFleetYearWeeks);

} // namespace zx::bench
