#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QString>

#include <vector>

class QPainter;

namespace zx {

class TDataSet;

// The colour of an action's state (planned 1 + overdue 2 + not done 4 +
// done 8); black for a state that never occurs.
QColor GetPlanStateColor(int state);

// One horizontal line of a day cell's picture: from `from` up to, but not
// including, `to`.
struct TPlanLine {
    QPoint from;
    QPoint to;
    QColor color;
    bool operator==(const TPlanLine&) const = default;
};

// One pixel of the request's cog wheel.
struct TPlanPixel {
    QPoint at;
    QColor color;
    bool operator==(const TPlanPixel&) const = default;
};

// What a day cell with these bits shows around its centre: the service
// square, the placing arrow, the removal arrow (lines, in drawing order),
// then the request's cog (pixels), drawn last.
struct TPlanCellPicture {
    std::vector<TPlanLine> lines;
    std::vector<TPlanPixel> pixels;
};
TPlanCellPicture PlanCellPicture(int cell, QPoint centre);
void DrawPlanCellPicture(QPainter& painter, const TPlanCellPicture& picture);

// The machine-state cell: four slots (working, error, low product,
// disconnected) from the left edge, each with its picture and "-" + count,
// shown only where the count is not empty or "0" and the slot's picture
// fits (x + 20 < right).
struct TPlanStateSlot {
    int kind = 0; // 0 ok, 1 error, 2 low product, 3 disconnected
    QPoint picture;
    QPoint text;
    QString caption;
    bool operator==(const TPlanStateSlot&) const = default;
};
std::vector<TPlanStateSlot> PlanStateSlots(const QRect& cell, int slotWidth, int textHeight,
                                           const QStringList& counts);
// The 16 x 16 pictures of the four slots.
QPixmap PlanStatePicture(int kind);

// The footer counters of the days: rows with something planned by a trip
// and rows with something done.
struct TPlanDayCounters {
    std::vector<int> planned;
    std::vector<int> done;
};
TPlanDayCounters PlanDayCounters(TDataSet& plan, int firstDay, int lastDay);
// "2/3", "3", "1/0", or empty when nothing is planned or done.
QString PlanFooterText(int done, int planned);

// The caption of a day column: the day, a line break, the weekday ("Пн").
QString PlanDayCaption(int dayNumber);
// "Январь 2024".
QString PlanMonthCaption(int dayNumber);

// The month bands of a period: caption and number of days, in order.
struct TPlanMonthBand {
    QString caption;
    int days = 0;
    bool operator==(const TPlanMonthBand&) const = default;
};
QList<TPlanMonthBand> PlanMonthBands(int firstDay, int lastDay);

// The plan as text: a header line of the day captions ("5, Пн") after an
// empty cell, then per row its name and per day "+" (services done), "-"
// (services planned by a trip) or nothing, TAB-separated.
QString PlanClipboardText(TDataSet& plan, int firstDay, int lastDay);

} // namespace zx
