#pragma once

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zx {

class TDataSet;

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
    // The rates' rows, each taking the window start once: the intervals
    // ending in the window (a visit and the one before it), and the sale and
    // container lines of the window's visits, ungrouped; and, without a
    // parameter, the days off of the calendar. The rates are worked out from
    // them here (ServicePrioritySnackRates and ServicePriorityContainerRates):
    // weighed by the engine, quarter by quarter, they cost eight times the
    // reading of the lines.
    QString intervals, saleLines, fillerLines, daysOff;
    // Between two dates.
    QString holiday;
};

TServicePriorityStatements ServicePriorityStatements(const TServicePriorityQueryOptions& options);

// ---- Forecast

// Sale rates per hour by quarter of the day (1 00-06 ... 4 18-24): index
// 2 * (quarter - 1) for working days, + 1 for days off; unset without history.
using TServicePriorityRates = std::array<std::optional<double>, 8>;
const char* ServicePriorityRateField(int index); // "v1w", "v1h", ... "v4h"

// ---- Sale rates

// An interval of sales: a visit of the window (doc) and the visit before it,
// with the columns the server works out from their moments and the days off.
struct TServicePriorityInterval {
    int doc = 0;
    int vm_id = 0;
    bool h1 = false, h2 = false;   // the earlier, the later visit's date is a day off
    std::optional<qint64> b;       // the minute of the day of the earlier visit
    qint64 d = 1;                  // the minutes between the visits, at least 1
    qint64 wholeDays = 0;          // the whole calendar days between them
    qint64 holidays = 0;           // the days off among those
};

struct TServicePrioritySaleLine {
    int doc = 0;
    std::optional<int> nomenclature_id;
    bool isSnack = false;
    std::optional<double> quantity;

    // What a unit takes of containers 1..17 (index 0..16), unset for null.
    // Kept flat: a refresh holds a line for each of the window's sale lines.
    std::optional<double> container(size_t n) const
    {
        return (m_containerSet >> n) & 1u ? std::optional<double>(m_container[n]) : std::nullopt;
    }
    void setContainer(size_t n, std::optional<double> value)
    {
        m_container[n] = value.value_or(0.0);
        m_containerSet = value ? m_containerSet | (1u << n) : m_containerSet & ~(1u << n);
    }

private:
    std::array<double, 17> m_container{};
    quint32 m_containerSet = 0;
};

struct TServicePriorityFillerLine {
    int doc = 0, container_no = 0, containerType_id = 0;
};

struct TServicePrioritySnackRate {
    int vm_id = 0, nomenclature_id = 0;
    TServicePriorityRates v;
};
struct TServicePriorityContainerRate {
    int vm_id = 0, container_no = 0, containerType_id = 0;
    TServicePriorityRates v;
};

// The time-weighted mean sales per hour of each quarter of a working day and
// of a day off, per machine and snack product (the quantities of a visit's
// snack lines of a product summed) and per machine, container and ingredient
// type (a container's use in a visit: its share of each unit sold, summed);
// a visit that sold nothing of a container weighs in at 0. Intervals whose
// visit has no lines of a product give it no weight; a group whose every
// weighed sum is 0 or less is left out. Sorted by their keys.
std::vector<TServicePrioritySnackRate> ServicePrioritySnackRates(const std::vector<TServicePriorityInterval>& intervals,
                                                               const std::vector<TServicePrioritySaleLine>& sales);
std::vector<TServicePriorityContainerRate>
ServicePriorityContainerRates(const std::vector<TServicePriorityInterval>& intervals,
                              const std::vector<TServicePrioritySaleLine>& sales,
                              const std::vector<TServicePriorityFillerLine>& fillers);

// The rows of the statements intervals (with the days off of daysOff),
// saleLines and fillerLines as loaded.
std::vector<TServicePriorityInterval> ServicePriorityIntervalsOf(const TDataSet& rows, const TDataSet& daysOff);
std::vector<TServicePrioritySaleLine> ServicePrioritySaleLinesOf(const TDataSet& rows);
std::vector<TServicePriorityFillerLine> ServicePriorityFillerLinesOf(const TDataSet& rows);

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
    std::vector<Point> points;
    std::vector<VM> vms;
    std::vector<Rest> rests;
    std::vector<Snack> snacks;
    std::vector<Filler> fillers;
    std::vector<TServicePrioritySnackRate> snackHistory;
    std::vector<TServicePriorityContainerRate> fillerHistory;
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
