#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace zx {

// ---- Colours. The board's settings and its state colours are Windows colour
// values (0x00BBGGRR); they become QColor here and nowhere else.
QColor ColorFromWin(int value);
int WinFromColor(const QColor& color);

// The state colours of a container, as Windows values.
namespace pointStateColor {
constexpr int Red = 0x0000FF;
constexpr int Olive = 0x008080;
constexpr int Blue = 0xFF0000;
constexpr int Green = 0x008000;
constexpr int White = 0xFFFFFF;
constexpr int Board = 0x333333;
} // namespace pointStateColor

// Worst first: an error, a warning, a disconnected machine, else all well.
int PointStateColor(bool hasError, bool hasWarning, bool hasDisconnected);

// ---- The stored layout: one line per container, "id;..." The line of a
// container is the one that begins with its id and ";".

// The part of the container's line after "id;"; null when it has none.
QString MapLineRest(const QString& text, int id);
// The text with the container's line replaced by "id;rest", or that line
// appended; every other line stays as it was.
QString PutMapLine(const QString& text, int id, const QString& rest);

// Bounds in board units (pixels at zoom 100).
struct TBoxBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TBoxBounds&) const = default;
};
// The stored bounds of the container; false without a line, with a line
// that does not read as four numbers, or with a width or height below 1.
bool StoredBounds(const QString& map, int id, TBoxBounds& bounds);
QString BoundsText(const TBoxBounds& b);
// The place of the index-th of count containers without stored bounds: a
// cell of a grid that fills the client area, as many columns as rows or one
// more, the box a little inside its cell, on multiples of ten. Cells never
// shrink below a legible box: a board too large for the window scrolls.
TBoxBounds GridBounds(int index, int count, int clientWidth, int clientHeight);
inline constexpr int kGridMinBoxWidth = 160;
inline constexpr int kGridMinBoxHeight = 100;
// The stored colour of the container, or def.
int StoredColor(const QString& colors, int id, int def);

// The lines of a stored id list that are whole numbers: the list is pasted
// into a statement.
QStringList WholeNumberLines(const QString& text);

// ---- What the board shows (the user's settings).
struct TPointStateOptions {
    bool groupByPoint = true;
    bool showVmOk = true;
    bool showLastLoading = true;
    bool showLastSale = true;
    bool showTodaySale = true;
    bool showYesterdaySale = true;
    bool showOperator = false;
    bool showOperatorPhone = false;
    bool filterBySubdivision = false;
    QStringList filterSubdivisionIds;

    bool needSales() const { return showLastLoading || showLastSale || showTodaySale || showYesterdaySale; }
    bool needEmployees() const { return showOperator || showOperatorPhone; }
};

// ---- The statements, in the batch order.
QString PointStateSubdivisionSql();
QString PointStatePointSql();
QString PointStateVmSql(const TPointStateOptions& o, const QString& login, int userId);
// Empty when no shown line needs them.
QString PointStateSaleSql(const TPointStateOptions& o);
QString PointStateEmployeeSql(const TPointStateOptions& o);

// ---- Rows read from the statements.
struct TPsSubdivisionRow {
    int id = 0;
    QString name;
    QString currency;
};
struct TPsPointRow {
    int id = 0;
    QString name;
    int subdivisionId = 0;
    int operator1 = 0;
    int operator1Day[7] = {}; // Monday first
    int operator2 = 0;
    int operator2Day[7] = {};
};
struct TPsEmployeeRow {
    QString name;
    QString phone;
    bool onLeave = false;
};
struct TPsVmRow {
    int id = 0;
    int pointId = 0;
    QString point;
    int subdivisionId = 0;
    int hasVmError = 0;
    QString errDescr;
    double disconnectionTm = 0; // days since 1899-12-30; 0 when connected
    int imageIndex = 10;
    QString name;
    int powerSwitchedOff = 0;
};
struct TPsSaleRow {
    double lastLoadingDt = 0;
    double lastSaleDt = 0;
    qint64 todayQuantity = 0;
    double todayAmount = 0;
    qint64 yesterdayQuantity = 0;
    double yesterdayAmount = 0;
};

// The reference rows the model reads: subdivisions in statement order,
// points in statement order, employees by id.
struct TPsReference {
    QVector<TPsSubdivisionRow> subdivisions;
    QVector<TPsPointRow> points;
    QHash<int, TPsEmployeeRow> employees;

    const TPsSubdivisionRow* subdivision(int id) const;
    const TPsPointRow* point(int id) const;
    const TPsPointRow* firstPointOf(int subdivisionId) const;
};

struct TOperatorInfo {
    QString name;
    QString phone;
};
// Today's operator of the point on weekday (1 Monday ... 7 Sunday): the
// first operator of the day, else the first default one; a candidate not
// in employees or on leave is dropped, and then the second operator is
// tried the same way.
TOperatorInfo OperatorOfToday(const TPsPointRow& point, int weekday, const QHash<int, TPsEmployeeRow>& employees);

// ---- The model.
struct TVMInfo {
    int id = 0;
    QString name;
    int type = 10;
    double disconnectionTm = 0;
    bool powerOff = false;
    bool hasError = false;
    bool warning = false;
    QString errorText;
    QRect hit; // set by drawing
};

struct TContainerInfo {
    int id = 0;
    QString name;
    double lastLoading = 0;
    double lastSale = 0;
    qint64 todayQuantity = 0;
    double todayAmount = 0;
    qint64 yesterdayQuantity = 0;
    double yesterdayAmount = 0;
    QString operatorName;
    QString operatorPhone;
    QString currency;
    int machineCount = 0;
    QVector<TVMInfo> tiles;
    int longestNameLength = 0;
    int longestNameIndex = -1;
    int tilesTop = 0;
    int tilesBottom = 0;
    bool hasError = false;
    bool hasWarning = false;
    bool hasDisconnected = false;
    TBoxBounds bounds;
    int stateColor = pointStateColor::Green;
    int backgroundColor = pointStateColor::White;
};

// Fills containers from the machine rows in order. place is called once for
// each new container after its id, name, operator and currency are set, to
// give it its bounds and colour. sales may be null (statement not sent).
void BuildPointStateModel(QVector<TContainerInfo>& containers, const QVector<TPsVmRow>& vms,
                          const QHash<int, TPsSaleRow>* sales, const TPointStateOptions& o, const TPsReference& ref,
                          const QDate& today, const std::function<void(TContainerInfo&)>& place);

// ---- Texts.
// "-" for none, the short date before today, "hh:nn" today.
QString PointStateTimeText(double days, const QDate& today);
// "quantity (amount currency)", or "-" for no quantity.
QString PointStateSalesText(qint64 quantity, double amount, const QString& currency);
// The name cut to "..." until it is at most room wide (by width), never
// below 4 characters and the dots.
QString CutContainerName(const QString& name, int room, const std::function<int(const QString&)>& width);
// The text of a tile in the blink phase: the error text, a "." when
// disconnected, then "Отсоединён" and the time. Empty when the machine has
// neither an error text nor a disconnection time.
QString TileStateText(const TVMInfo& tile, const QDate& today);
// The colour of a tile's state text by type, as RGB.
QColor TileStateColor(int type);

// ---- Tiles. Metrics at a point size: the height of "1", the width of "1"
// and the width of the longest name.
struct TTileMetrics {
    std::function<int(int size)> height;
    std::function<int(int size)> oneWidth;
    std::function<int(int size)> longestWidth;
};
struct TTilesLayout {
    bool grey = false; // too small: the area is filled grey
    int columns = 0;
    int rows = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    int fontSize = 8;
    int s = 0;          // text height at fontSize
    QVector<QRect> icons; // per tile
    QVector<QRect> texts; // per tile (clip rectangle)
    QVector<QRect> hits;  // per tile
};
// The tiles of n machines between top and bottom of a picture W wide.
// Nothing (no columns) when top >= bottom or n is 0.
TTilesLayout LayoutTiles(int W, int top, int bottom, int n, const TTileMetrics& m);

// ---- Zoom.
// The zoom a box text asks for: "Вписать" the fitting zoom, else the number
// without "%", clamped to 10..400; current for a text that is no number.
int ZoomFromText(const QString& text, int current, int fitting);
// The largest zoom that shows every container with a margin of 10 units.
int FitZoom(const QVector<TBoxBounds>& bounds, int boardWidth, int boardHeight);

// ---- Mouse.
struct TEdgeFlags {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
};
// The edges a left press at (x, y) of a w × h picture grabs.
TEdgeFlags PressEdges(int x, int y, int w, int h);
// The cursor of a pointer at (x, y) of a w × h picture, not dragging.
Qt::CursorShape ZoneCursor(int x, int y, int w, int h);
// The bounds after dragging from q to p (board units) with edges; false when
// the pointer moved less than 5 units both ways.
bool DragBounds(TBoxBounds& b, const TEdgeFlags& edges, const QPoint& p, const QPoint& q);
// A left release is a double click: at most 500 ms after the last click and
// less than 10 units from the press both ways.
bool IsDoubleClick(qint64 msSinceLastClick, bool hadLastClick, const QPoint& release, const QPoint& press);

} // namespace zx
