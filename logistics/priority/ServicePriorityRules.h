#pragma once

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zx {

// The service priority workspace's rules, without widgets or a connection:
// its statements, the stepping of the stock to the moment it runs out, the
// tree of points, machines and goods, its texts and colours.
//
// Moments are day numbers: the Julian day of the date plus the time of day
// as a fraction, so that a quarter of a day is exactly 0.25.

double ServicePriorityDayNumber(const QDateTime& dt);
QDateTime ServicePriorityDateTime(double day);

// ---- Statements

// The stored id list as it may be pasted into SQL: the entries that are whole
// numbers, in their order, joined by ","; anything else a hand-edited
// settings file may hold is dropped.
QString ServicePriorityIds(const QString& stored);

// The filter clauses (filter 0 all, 1 only the listed, 2 all but the listed).
// The snack clause extends the product's join condition, the container
// clause is its statement's where.
QString SnackFilterClause(int filter, const QString& ids);
QString ContainerFilterClause(int filter, const QString& ids);

struct TServicePriorityQueryOptions {
    // "admin" in any case sees everything; every other login only its firms'
    // points and its machines.
    QString login;
    int userId = 0;
    int snackFilter = 0;
    QString snackIds;
    int containerTypeFilter = 0;
    QString containerTypeIds;
};

struct TServicePriorityStatements {
    QString point, vm, rest, snack, filler;
    // Both take the window start: the snack rates once, the container rates
    // twice (the sales of a document, then the documents).
    QString snackHistory, fillerHistory;
    // Between two dates.
    QString holiday;
};

TServicePriorityStatements ServicePriorityStatements(const TServicePriorityQueryOptions& options);

// ---- Forecast

// Sale rates per hour by quarter of the day (1 00-06 ... 4 18-24): index
// 2 * (quarter - 1) for working days, + 1 for days off; unset without history.
using TServicePriorityRates = std::array<std::optional<double>, 8>;
const char* ServicePriorityRateField(int index); // "v1w", "v1h", ... "v4h"

struct TServicePriorityCalendar {
    QSet<qint64> daysOff; // Julian days
    bool isDayOff(double day) const;
};

// The rate at moment t: its quarter's, of the day type of t's date; a rate
// never measured counts as 0.
double ServicePrioritySaleRateAt(const TServicePriorityRates& rates, double t, const TServicePriorityCalendar& calendar);

// When the stock left at start (the last visit) runs out at the rates: start
// itself when there is none; the horizon when neither the working-day nor the
// day-off mean rate would use it up before the horizon; else the stock is
// used up quarter by quarter, the result possibly a step past the horizon.
double ServicePriorityForecast(double start, double rest, const TServicePriorityRates& rates, double horizon,
                               const TServicePriorityCalendar& calendar);

// "Товар закончится через 1 д. 5 ч.", "Товар закончился", or nothing when
// the forecast lies past the last shown day (today + maxDelay).
QString ServicePriorityRemainingText(double now, double forecast, double rest, int maxDelay);

// ---- Tree

enum TServicePriorityImage { spiPoint = 0, spiVM = 1, spiContainer = 2, spiSnack = 3 };

struct TServicePriorityRow {
    QString id, name, parent_id;
    int img = 0;
    std::optional<double> rest;
    TServicePriorityRates v;
    int containerType_id = 0;
    int container_no = 0;
    std::optional<double> deadline;
    QString delta;
    std::optional<double> last_audit;
    bool isGoods() const { return img == spiContainer || img == spiSnack; }
};

struct TServicePriorityInput {
    struct Point {
        int id = 0;
        QString name, operators;
    };
    struct VM {
        int id = 0;
        QString name;
        int point_id = 0;
        std::optional<double> last_docVmService_dt;
    };
    struct Rest {
        int vm_id = 0, cell_container = 0, productType_id = 0;
        double quantity = 0, weight = 0;
    };
    struct Snack {
        int vm_id = 0, cell = 0, nomenclature_id = 0;
        bool isSnack = true;
        QString nomenclature;
    };
    struct Filler {
        int vm_id = 0, container_no = 0, containerType_id = 0;
        QString containerType;
        bool gram_receipt = false;
    };
    struct SnackHistory {
        int vm_id = 0, nomenclature_id = 0;
        TServicePriorityRates v;
    };
    struct FillerHistory {
        int vm_id = 0, container_no = 0, containerType_id = 0;
        TServicePriorityRates v;
    };
    std::vector<Point> points;
    std::vector<VM> vms;
    std::vector<Rest> rests;
    std::vector<Snack> snacks;
    std::vector<Filler> fillers;
    std::vector<SnackHistory> snackHistory;
    std::vector<FillerHistory> fillerHistory;
    TServicePriorityCalendar calendar;
};

// The rows of the tree: points, their machines, and under each machine its
// snack products (the cells of one product as one row) and its containers,
// each with its forecast and text; machines and points take their earliest.
// A goods row whose machine or point was not loaded raises "VM % not found."
// or "Point % not found.".
std::vector<TServicePriorityRow> BuildServicePriorityTree(const TServicePriorityInput& input, double now,
                                                          int maxDelay);

// The horizon limit: midnight at the end of the last day of the horizon.
double ServicePriorityHorizon(double now, int maxDelay);

// ---- Colours

// The background of a row by its stock and forecast against today (a day
// number without time): light red for goods without stock and for today or
// earlier, yellow tomorrow, light green the day after; invalid otherwise.
QColor ServicePriorityRowColour(const TServicePriorityRow& row, double today);

struct TServicePriorityCellState {
    bool focusedCell = false;
    bool focusedRow = false;
    bool selected = false;
    bool searchHit = false; // the remembered search text is in the cell
};
// The cell's background from the row's: none on the focused cell, darker
// elsewhere on the focused row, green or lime for a search hit.
QColor ServicePriorityCellColour(const QColor& rowColour, const TServicePriorityCellState& state);

} // namespace zx
