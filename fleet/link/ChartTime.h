#pragma once

#include <unordered_map>

namespace zx {

// The local date-times of the log (days since 1899-12-30, as the client table
// keeps them) as the milliseconds since the epoch a chart's time axis takes.
// A QDateTime per reading asks the time-zone rules twice and cost a chart of a
// month of readings more than fetching them. The offset from UTC changes at
// most on the hour and on few days of a year: it is asked at the start of
// each local day the readings touch and of the next, and where the two agree
// it holds for the whole day; on a day the clocks change it is asked once per
// local hour. Each day is asked once however often the readings come back to
// it (a chart reads sensor after sensor over the same period). The result is
// the one QDateTime gives, to the millisecond; a time in the hour the clocks
// skip in spring, which QDateTime refuses, is counted as the clocks before the
// change would count it.
class TChartTime {
public:
    double msecs(double days);

private:
    // The offset from UTC at the local time localMs (milliseconds since the
    // epoch as the wall clock counts them); false where the clocks skip it.
    static bool offsetAt(double localMs, double& offsetMs);
    double hourOffset(double hour);

    // Per local day: its offset where one holds all day, else NaN.
    std::unordered_map<long long, double> m_days;
    long long m_day = -1;
    double m_dayOffsetMs = 0;
    double m_hour = -1e300;
    double m_offsetMs = 0;
};

} // namespace zx
