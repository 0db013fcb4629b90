/*
 * Decides from the plan grid's focus which detail pages show and which comes to the front, and
 * computes the look and the column width of the log lines; nothing here keeps state between calls.
 */
#include "logistics/plan/ServiceShedulePages.h"

namespace zx {

bool TServiceShedulePages::logPinned(const TInput& in)
{
    if (!in.visible[spStepLog] || in.active != spStepLog || !in.taskStarted)
        return false;
    // A task first seen idle at 10000 keeps the log in front up to and including 13000.
    return in.taskFinishedMs == 0 || in.nowMs - in.taskFinishedMs <= kLogPinMs;
}

TServiceShedulePages::TChoice TServiceShedulePages::select(const TInput& in)
{
    TChoice c;
    c.visible = in.visible;
    if (!in.hasRow) {
        // An empty plan has nothing to detail but the task's log.
        c.visible[spSubdivision] = c.visible[spPoint] = c.visible[spDoc] = c.visible[spVM] = false;
        if (c.visible[spStepLog])
            c.front = spStepLog;
        return c;
    }
    c.visible[spSubdivision] = true;
    if (in.groupRow) {
        c.visible[spPoint] = c.visible[spDoc] = c.visible[spVM] = false;
    } else {
        c.visible[spPoint] = c.visible[spVM] = true;
        c.visible[spDoc] = in.dayColumn;
    }
    TInput after = in;
    after.visible = c.visible;
    // front stays -1 here, so moving through the grid changes the visible pages without taking the
    // log away.
    if (logPinned(after))
        return c;
    if (in.groupRow)
        c.front = spSubdivision;
    else if (in.dayColumn)
        c.front = spDoc;
    else if (in.vmColumn)
        c.front = spVM;
    else
        c.front = spPoint;
    return c;
}

TStepLogCellLook StepLogCellLook(const QString& text, int type, int packetNo, int latestPacket, bool selected)
{
    TStepLogCellLook look;
    look.text = text;
    for (QChar& ch : look.text)
        if (ch.unicode() == 8 || ch.unicode() == 11 || ch.unicode() == 12)
            ch = QLatin1Char(' ');
    look.red = type == 1 && !selected;
    look.bold = packetNo == latestPacket;
    return look;
}

int StepLogMessageWidth(int clientWidth, int pagerWidth, int dateWidth)
{
    // The pager's width is taken off twice: 800 wide with 20 and 120 gives 640.
    return clientWidth - 2 * pagerWidth - dateWidth;
}

} // namespace zx
