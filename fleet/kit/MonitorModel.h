#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace zx {

class TDataSet;

// What the monitor shows: the four machine states (a machine is shown when
// its icon belongs to a pressed state) and the two levels of the tree.
struct TMonitorFilter {
    bool ok = true;
    bool error = true;
    bool disconnected = true;
    bool lowProduct = true;
    bool points = true;
    bool subdivisions = false;

    bool allStates() const { return ok && error && disconnected && lowProduct; }
    bool operator==(const TMonitorFilter&) const = default;
};

// The machine icons of the tree (image_index) and of its point and
// subdivision rows.
namespace monitorIcon {
constexpr int Ok = 0;
constexpr int Disconnected = 1;
constexpr int Error = 2;
constexpr int DisconnectedError = 3;
constexpr int Point = 4;
constexpr int Subdivision = 5;
constexpr int LowProduct = 8;
constexpr int DisconnectedLowProduct = 9;
constexpr int NoTerminal = 10;
constexpr int NoTerminalError = 11;
constexpr int Count = 12;
} // namespace monitorIcon

// The "(...)" list of the icons the pressed states select; empty when all
// four are pressed, since the tree then needs no condition.
QString MonitorIconList(const TMonitorFilter& filter);
// The machines the user may see, one row each, with their icon; a login
// other than "admin" (in any case) sees only the firms and machines granted.
QString MonitorTreeSql(const QString& login, int userId, const TMonitorFilter& filter);
// One row counting the same machines by state, whatever the filter.
QString MonitorCountSql(const QString& login, int userId);

// The state buttons in the order the monitor passes one on to the next.
enum class TMonitorState { Ok = 0, Error = 1, Disconnected = 2, LowProduct = 3 };
using TMonitorStates = std::array<bool, 4>; // indexed by TMonitorState
// After a click on the state button `clicked` (already toggled): when no
// state is left pressed, the next one in the cycle is pressed, so the tree
// never asks for an empty set of icons.
TMonitorStates MonitorKeepOneState(TMonitorStates down, TMonitorState clicked);

// Gives the loaded machine rows the shape the filter asks for, in one pass
// over the rows: machine names prefixed with their point when points are not
// shown, parent links, and the point and subdivision rows appended. Machines
// without a point stay at the top.
void ShapeMonitorTree(TDataSet& table, bool points, bool subdivisions);

// Where the counter buttons of the bottom panel go. widths and the result
// are ordered ok, error, low product, disconnected, total.
struct TMonitorPanelLayout {
    int rows = 1;
    int height = 0;
    std::array<int, 5> left{};
    std::array<int, 5> top{};
};
// W: the panel's width, L: its left margin, H: a button's height, top: the
// first row's top.
TMonitorPanelLayout MonitorPanelLayout(int W, int L, int H, int top, const std::array<int, 5>& widths);

// The row under the context menu, as its items are chosen.
struct TMonitorMenuRow {
    QString id; // "v..." machine, "p..." point, "s..." subdivision
    bool hasPoint = false;
    bool hasOperator = false;
    bool hasSubdivision = false;
    bool hasCoordinator = false;
};
// The names of the items shown, in menu order.
QStringList MonitorMenuItems(const TMonitorMenuRow& row);
// The record id behind a tree key ("v31" -> 31); 0 when there is none.
int MonitorKeyId(const QString& key);
// A row's hint: name, location, error and disconnection time on lines of
// their own, the empty ones left out.
QString MonitorHint(const QString& name, const QString& location, const QString& error,
                    const QString& disconnectionTime);

} // namespace zx
