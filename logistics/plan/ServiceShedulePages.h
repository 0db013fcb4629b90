#pragma once

#include <QString>

#include <array>

namespace zx {

// The detail pages under the service plan, in their tab order.
enum TServiceShedulePage : int { spSubdivision, spPoint, spDoc, spVM, spStepLog, spPageCount };

// Which detail pages show and which one comes to the front, from what the
// plan grid has focused. Kept apart from the widgets so that the whole
// matrix is checked without a window.
class TServiceShedulePages {
public:
    // A started task's log stays in front this long after the task was
    // first seen idle, so that its last lines can be read.
    static constexpr qint64 kLogPinMs = 3000;

    struct TInput {
        bool hasRow = false;     // the plan has a focused row
        bool groupRow = false;   // it is a subdivision's group row
        bool dayColumn = false;  // a day column is focused
        bool vmColumn = false;   // vm_ok or vm_cnt is focused
        std::array<bool, spPageCount> visible{};
        int active = -1;         // the page in front
        bool taskStarted = false;
        qint64 taskFinishedMs = 0; // 0: not seen idle yet
        qint64 nowMs = 0;
    };
    struct TChoice {
        std::array<bool, spPageCount> visible{};
        int front = -1; // -1: the page in front stays
    };

    static TChoice select(const TInput& in);
    // The started task's log keeps the front: it is shown, in front, and the
    // task has not been idle for more than kLogPinMs.
    static bool logPinned(const TInput& in);
};

// How one line of a task's log is drawn under the plan.
struct TStepLogCellLook {
    QString text;
    bool red = false;
    bool bold = false;
};

// type 1 is an error, red unless the cell is selected; the lines of the
// latest refresh (packetNo == latestPacket) are bold; bytes 8, 11 and 12,
// which stand for TAB, LF and CR in a log line, show as blanks.
TStepLogCellLook StepLogCellLook(const QString& text, int type, int packetNo, int latestPacket, bool selected);

// The message column's width on a log page of clientWidth beside a pager of
// pagerWidth and a date column of dateWidth.
int StepLogMessageWidth(int clientWidth, int pagerWidth, int dateWidth);

} // namespace zx
