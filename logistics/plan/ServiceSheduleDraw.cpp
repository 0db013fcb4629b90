/*
 * Turns plan data into what the grid shows and copies: cell pictures, state slots, footer
 * counters, captions and clipboard text. A day cell's bits first become plain lists of coloured
 * lines and pixels, and a second function paints those lists in order. The counters and the
 * clipboard text read the same dataset, in which a day's field is named by its day number.
 */
#include "logistics/plan/ServiceSheduleDraw.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "logistics/plan/ServiceSheduleCells.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStringList>

namespace zx {

QColor GetPlanStateColor(int state)
{
    // The state is a sum of bits: 13 is planned 1 + not done 4 + done 8 and gives yellow, 15 adds
    // overdue 2 and gives dark red. Sums without a case, 0 among them, come out black.
    switch (state) {
    case 1:
    case 3:
    case 9:
    case 11:
        return QColor(0, 119, 0);
    case 5:
        return QColor(166, 202, 240);
    case 13:
        return QColor(221, 221, 0);
    case 7:
        return QColor(255, 0, 0);
    case 15:
        return QColor(119, 0, 0);
    case 8:
        return QColor(0, 221, 0);
    default:
        return QColor(0, 0, 0);
    }
}

TPlanCellPicture PlanCellPicture(int cell, QPoint centre)
{
    TPlanCellPicture picture;
    const int cx = centre.x();
    const int cy = centre.y();
    // Stores the line before darkening the pen, so a shape's first line has the state's own colour
    // and each later one is a step darker.
    const auto line = [&](int y, int x1, int x2, QColor& pen, int darken) {
        picture.lines.push_back({QPoint(x1, y), QPoint(x2, y), pen});
        pen = AdjustColor(pen, -darken);
    };
    if (const int state = PlanActionState(cell, pakService)) {
        QColor pen = GetPlanStateColor(state);
        for (int y = cy - 6; y <= cy + 6; ++y)
            line(y, cx - 6, cx + 7, pen, 7);
    }
    if (const int state = PlanActionState(cell, pakPlacing)) {
        QColor pen = GetPlanStateColor(state);
        // An arrow pointing down: a shaft three pixels wide, then a head narrowing from seven
        // pixels to one at cx - 11, with the shading running on between them.
        for (int y = cy; y <= cy + 2; ++y)
            line(y, cx - 12, cx - 9, pen, 14);
        for (int i = 0; i <= 3; ++i)
            line(cy + 3 + i, cx - 14 + i, cx - 7 - i, pen, 14);
    }
    if (const int state = PlanActionState(cell, pakRemoval)) {
        QColor pen = GetPlanStateColor(state);
        for (int n = 3; n >= 0; --n)
            line(cy - 3 - n, cx + 8 + n, cx + 15 - n, pen, 14);
        // Drawn from right to left: with the end left out this covers cx + 10 to cx + 12, centred
        // under the tip at cx + 11. Left to right it would sit one pixel off.
        for (int i = 0; i <= 2; ++i)
            line(cy - 2 + i, cx + 12, cx + 9, pen, 14);
    }
    if (const int state = PlanActionState(cell, pakRequest)) {
        // K is black, C takes the state's colour and a dot draws nothing, so the hole in the
        // middle shows whatever was drawn below it.
        static const char* const kCog[9] = {"...KKK...", ".KKKCKKK.", ".KCCCCCK.", "KKCCKCCKK", "KCCK.KCCK",
                                            "KKCCKCCKK", ".KCCCCCK.", ".KKKCKKK.", "...KKK..."};
        const QColor ring = GetPlanStateColor(state);
        const QColor lower = AdjustColor(ring, -14);
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 9; ++col) {
                const char c = kCog[row][col];
                if (c == '.')
                    continue;
                const QColor colour = c == 'K' ? QColor(0, 0, 0) : (row > 4 ? lower : ring);
                picture.pixels.push_back({QPoint(cx - 4 + col, cy - 4 + row), colour});
            }
    }
    return picture;
}

void DrawPlanCellPicture(QPainter& painter, const TPlanCellPicture& picture)
{
    for (const TPlanLine& l : picture.lines) {
        // A line with equal ends covers no pixel; without this test the step of -1 would paint
        // two.
        if (l.from.x() == l.to.x())
            continue;
        // The end is left out, so the line stops one pixel short of it.
        const int step = l.to.x() > l.from.x() ? 1 : -1;
        painter.setPen(l.color);
        painter.drawLine(l.from, QPoint(l.to.x() - step, l.to.y()));
    }
    for (const TPlanPixel& p : picture.pixels) {
        painter.setPen(p.color);
        painter.drawPoint(p.at);
    }
}

std::vector<TPlanStateSlot> PlanStateSlots(const QRect& cell, int slotWidth, int textHeight,
                                           const QStringList& counts)
{
    std::vector<TPlanStateSlot> placed;
    for (int k = 0; k < 4 && k < counts.size(); ++k) {
        const QString& count = counts[k];
        const int x = cell.left() + k * slotWidth;
        // A skipped slot leaves its place empty, as x comes from k alone. With left 0, right 99
        // and a slot width of 40, the third slot has x = 80, and 80 + 20 >= 99 drops it.
        if (count.isEmpty() || count == QLatin1String("0") || x + 20 >= cell.right())
            continue;
        placed.push_back({k, QPoint(x + 4, (cell.top() + cell.bottom() - 16) / 2),
                         QPoint(x + 22, (cell.top() + cell.bottom() - textHeight) / 2), QLatin1Char('-') + count});
    }
    return placed;
}

QPixmap PlanStatePicture(int kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // kind must be 0 to 3, as it indexes this array before the switch; the default branch is thus
    // kind 3.
    const QColor colours[4] = {QColor(0, 160, 0), QColor(210, 0, 0), QColor(230, 150, 0), QColor(140, 140, 140)};
    p.setPen(colours[kind].darker(130));
    p.setBrush(colours[kind]);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2));
    switch (kind) {
    case 0: // a tick
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
        break;
    case 1: // an exclamation mark
        p.drawLine(QPointF(8, 4), QPointF(8, 9));
        p.drawPoint(QPointF(8, 12));
        break;
    case 2: // a level running low
        p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 8));
        break;
    default: // a broken link
        p.drawLine(QPointF(4.5, 8), QPointF(7, 8));
        p.drawLine(QPointF(9, 8), QPointF(11.5, 8));
        break;
    }
    return pixmap;
}

TPlanDayCounters PlanDayCounters(TDataSet& plan, int firstDay, int lastDay)
{
    TPlanDayCounters counters;
    const size_t days = size_t(std::max(0, lastDay - firstDay + 1));
    counters.planned.assign(days, 0);
    counters.done.assign(days, 0);
    if (!plan.active())
        return counters;
    // One entry per day, null where the dataset has no such field, so that index i stays the day
    // firstDay + i.
    std::vector<const TField*> fields;
    for (int d = firstDay; d <= lastDay; ++d)
        fields.push_back(plan.findField(QString::number(d)));
    for (int row = 0; row < plan.recordCount(); ++row) {
        const TBookmark rec = plan.recordAt(row);
        for (size_t i = 0; i < days; ++i) {
            const TField* f = fields[i];
            if (!f || f->isNullAt(rec))
                continue;
            const int v = int(f->intAt(rec));
            if (v & (pcServicePlanned | pcPlacingPlanned | pcRemovalPlanned))
                ++counters.planned[i];
            // A planned placing or removal counts as done as soon as its not-done bit is missing,
            // even without a done bit.
            const bool placingDelivered = (v & pcPlacingPlanned) && !(v & pcPlacingNotDone);
            const bool removalDelivered = (v & pcRemovalPlanned) && !(v & pcRemovalNotDone);
            if ((v & (pcServiceDone | pcPlacingDone | pcRemovalDone)) || placingDelivered || removalDelivered)
                ++counters.done[i];
        }
    }
    return counters;
}

QString PlanFooterText(int done, int planned)
{
    if (done == 0 && planned == 0)
        return QString();
    if (done > 0)
        return QString::number(done) + QLatin1Char('/') + QString::number(planned);
    return QString::number(planned);
}

QString PlanDayCaption(int dayNumber)
{
    static const char* const kWeekDays[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    const QDate date = DayDate(dayNumber);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the - 1; an invalid date would give
    // 0, so the day number must yield a valid one.
    return QString::number(date.day()) + QLatin1Char('\n')
           + Translate(QString::fromUtf8(kWeekDays[date.dayOfWeek() - 1]));
}

QString PlanMonthCaption(int dayNumber)
{
    const QDate date = DayDate(dayNumber);
    QString caption = MonthText(date.month()) + QLatin1Char(' ') + QString::number(date.year());
    if (!caption.isEmpty())
        caption[0] = caption[0].toUpper();
    return caption;
}

QList<TPlanMonthBand> PlanMonthBands(int firstDay, int lastDay)
{
    QList<TPlanMonthBand> bands;
    int month = -1;
    for (int d = firstDay; d <= lastDay; ++d) {
        const QDate date = DayDate(d);
        // December 2023 gives 24288 and January 2024 gives 24289, so equal months of two years
        // never share a band. The starting -1 matches no key, so the first day opens a band before
        // last() is used.
        const int key = date.year() * 12 + date.month();
        if (key != month) {
            bands.append({PlanMonthCaption(d), 0});
            month = key;
        }
        ++bands.last().days;
    }
    return bands;
}

QString PlanClipboardText(TDataSet& plan, int firstDay, int lastDay)
{
    QStringList lines;
    QString header;
    // The caption's line break would split the row when pasted, so it becomes a comma; the leading
    // TAB leaves the cell above the names empty.
    for (int d = firstDay; d <= lastDay; ++d)
        header += QLatin1Char('\t') + PlanDayCaption(d).replace(QLatin1Char('\n'), QStringLiteral(", "));
    lines << header;
    if (plan.active()) {
        const TField* name = plan.findField(QStringLiteral("name"));
        std::vector<const TField*> fields;
        for (int d = firstDay; d <= lastDay; ++d)
            fields.push_back(plan.findField(QString::number(d)));
        for (int row = 0; row < plan.recordCount(); ++row) {
            const TBookmark rec = plan.recordAt(row);
            QString line = name && !name->isNullAt(rec) ? name->valueAt(rec).toString() : QString();
            for (const TField* f : fields) {
                line += QLatin1Char('\t');
                // A missing field or a null counts as 0, and the TAB is already written, so the
                // columns stay in line.
                const int v = f && !f->isNullAt(rec) ? int(f->intAt(rec)) : 0;
                if (v & pcServiceDone)
                    line += QLatin1Char('+');
                else if (v & pcServicePlanned)
                    line += QLatin1Char('-');
            }
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zx
