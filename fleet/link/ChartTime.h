#pragma once

namespace zx {

// The local date-times of the log (days since 1899-12-30, as the client table
// keeps them) as the milliseconds since the epoch a chart's time axis takes.
// A QDateTime per reading asks the time-zone rules twice and cost a chart of a
// month of readings more than fetching them; the offset from UTC changes at
// most on the hour, so it is asked once per local hour the readings touch and
// the rest is arithmetic. The result is the one QDateTime gives, to the
// millisecond; a time in the hour the clocks skip in spring, which QDateTime
// refuses, is counted as the clocks before the change would count it.
class TChartTime {
public:
    double msecs(double days);

private:
    double m_hour = -1e300;
    double m_offsetMs = 0;
};

} // namespace zx
