#include "fleet/link/ChartTime.h"

#include "core/wire/JValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Sets the process's time zone for the scope of a test.
class ChartTimeZone {
public:
    explicit ChartTimeZone(const char* zone)
    {
        if (const char* was = std::getenv("TZ")) {
            m_had = true;
            m_was = was;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ChartTimeZone()
    {
        if (m_had)
            setenv("TZ", m_was.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_was;
};

// Every 17 minutes and a few milliseconds over days around both of the
// zone's changes of the clock in 2010, and times of day that round.
std::vector<double> ctDays()
{
    std::vector<double> out;
    for (const QDate& day : {QDate(2010, 3, 27), QDate(2010, 10, 30)}) {
        const double first = DateTimeToDays(QDateTime(day, QTime(0, 0)));
        for (int step = 0; step < 2 * 24 * 60 / 17; ++step)
            out.push_back(first + (step * 17 * 60000.0 + step % 7) / 86400000.0);
    }
    const double noon = DateTimeToDays(QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
    for (double frac : {0.0, 0.4 / 86400000.0, 0.6 / 86400000.0, 0.9999999999})
        out.push_back(noon + frac);
    return out;
}

} // namespace

TEST(ChartTime, GivesWhatADateTimeOfTheSameDayGivesAcrossTheClockChanges)
{
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const ChartTimeZone set(zone);
        TChartTime time;
        int skipped = 0;
        // Twice over the same days, as a chart reads one sensor after another
        // over its period: the days it knows give what they gave.
        std::vector<double> readings = ctDays();
        const std::vector<double> again = readings;
        readings.insert(readings.end(), again.begin(), again.end());
        for (double days : readings) {
            const QDateTime at = DaysToDateTime(days);
            if (at.isValid()) {
                EXPECT_EQ(qint64(time.msecs(days)), at.toMSecsSinceEpoch()) << qPrintable(at.toString(Qt::ISODateWithMs));
                continue;
            }
            // In the skipped hour: an hour after the same time an hour earlier.
            ++skipped;
            const double whole = std::trunc(days);
            const QDateTime before(QDate(1899, 12, 30).addDays(qint64(whole)),
                                   QTime::fromMSecsSinceStartOfDay(int(std::llround((days - whole) * 86400000.0)) - 3600000));
            EXPECT_EQ(qint64(time.msecs(days)), before.toMSecsSinceEpoch() + 3600000)
                << qPrintable(before.toString(Qt::ISODateWithMs));
        }
        // Berlin's clocks skipped 02:00-03:00 on 28 March 2010; New York's
        // changed on other days.
        EXPECT_EQ(skipped, zone == std::string("Europe/Berlin") ? 2 * 4 : 0);
    }
}

// São Paulo's clocks went from 00:00 to 01:00 on 17 October 2010 and from
// 00:00 back to 23:00 on 20 February 2011: a change at the very start of a
// day, which the day's own start or the next day's shows.
TEST(ChartTime, GivesWhatADateTimeGivesWhereTheClocksChangeAtMidnight)
{
    const ChartTimeZone set("America/Sao_Paulo");
    TChartTime time;
    int skipped = 0;
    for (const QDate& day : {QDate(2010, 10, 16), QDate(2011, 2, 19)}) {
        const double first = DateTimeToDays(QDateTime(day, QTime(0, 0)));
        for (int step = 0; step < 3 * 24 * 60 / 13; ++step) {
            const double days = first + step * 13 * 60000.0 / 86400000.0;
            const QDateTime at = DaysToDateTime(days);
            if (!at.isValid()) {
                ++skipped;
                continue;
            }
            EXPECT_EQ(qint64(time.msecs(days)), at.toMSecsSinceEpoch()) << qPrintable(at.toString(Qt::ISODateWithMs));
        }
    }
    EXPECT_GT(skipped, 0);
}
