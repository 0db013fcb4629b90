#include "appserver/simulator/fleet/ProfileTimetable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ProfileTimetable, "unit");

using namespace zx;

namespace {

QString RunsText(const QString& xml)
{
    QStringList out;
    for (const TProfileRun& r : TProfileTimetable::evaRuns(xml))
        out << QStringLiteral("%1@%2").arg(r.prgName).arg(r.minute);
    return out.join(QLatin1Char(' '));
}

QDateTime At(int day, int h, int m)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m));
}

} // namespace

// The terminal reads what the profile card writes, and reads past what it
// does not know as the card does.
TEST(ProfileTimetable, ReadsTheEvaProgramsAndTheirTimesAsTheCardWritesThem)
{
    const struct {
        const char* xml;
        const char* runs;
    } cases[] = {
        {"", ""},
        {"<root/>", ""},
        {"<root><eva><startup_prg>1</startup_prg><prg><name>1</name><hhmm>0600</hhmm></prg></eva></root>",
         "List 1@360"},
        // Both lists, periodic and fixed; the Saeco section is not the terminal's EVA-DTS timetable.
        {"<root><eva><prg><name>1</name><hhmm>000012001800</hhmm></prg><prg><name>2</name><hhmm>07301930</hhmm>"
         "</prg></eva><saeco><prg><name>Стандартная</name><hhmm>0500</hhmm></prg></saeco></root>",
         "List 1@0 List 1@720 List 1@1080 List 2@450 List 2@1170"},
        // Groups that are no time of day are skipped, a short tail too; a repeated time runs once.
        {"<root><eva><prg><name>1</name><hhmm>2599aa1206000600061</hhmm></prg></eva></root>", "List 1@360"},
        // Foreign elements and the tag's case, as the card reads them; only the first eva counts.
        {"<root><x a='1'><eva><prg><name>2</name><hhmm>0100</hhmm></prg></eva></x><eva><PRG><name>2</name>"
         "<hhmm>0200</hhmm><note/></PRG><other/></eva><eva><prg><name>1</name><hhmm>0300</hhmm></prg></eva></root>",
         "List 2@120"},
        // A program number the card would not offer is still what the terminal runs.
        {"<root><eva><prg><name>3</name><hhmm>2359</hhmm></prg></eva></root>", "List 3@1439"},
        {"<root><eva><prg><hhmm>0000</hhmm></prg><prg><name>1</name></prg></eva></root>", "List @0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(RunsText(QString::fromUtf8(c.xml)), QString::fromUtf8(c.runs));
    }
}

TEST(ProfileTimetable, TextThatIsNoTimetableIsAClearErrorNeverACrash)
{
    for (const char* bad : {"not xml", "<root><eva>", "<root></eva>", "<root/><second/>", "<root>&undefined;</root>"}) {
        SCOPED_TRACE(bad);
        try {
            TProfileTimetable::evaRuns(QString::fromLatin1(bad));
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка чтения расписания: "))) << e.message().toStdString();
        }
    }
    const QString huge = QStringLiteral("<root>") + QString(TProfileTimetable::kMaxText, QLatin1Char(' '))
                         + QStringLiteral("</root>");
    EXPECT_THROW(TProfileTimetable::evaRuns(huge), Error);
}

// The time a program last came round: today's when it has passed, else
// yesterday's; the moment itself counts as passed.
TEST(ProfileTimetable, TheLatestRunIsTodaysOnceItsTimeHasComeElseYesterdays)
{
    EXPECT_EQ(TProfileTimetable::latestRun(360, At(5, 6, 0)), At(5, 6, 0));
    EXPECT_EQ(TProfileTimetable::latestRun(360, At(5, 5, 59)), At(4, 6, 0));
    EXPECT_EQ(TProfileTimetable::latestRun(0, At(5, 0, 0)), At(5, 0, 0));
    EXPECT_EQ(TProfileTimetable::latestRun(1439, At(5, 23, 58)), At(4, 23, 59));
    EXPECT_EQ(TProfileTimetable::latestRun(1439, At(1, 0, 5)), QDateTime(QDate(2026, 2, 28), QTime(23, 59)));
}

TEST(ProfileTimetable, WindowEndsAreHoursAndMinutesOfTheDay)
{
    const struct {
        const char* text;
        int minute;
    } cases[] = {{"00:00", 0}, {"07:30", 450}, {"23:59", 1439}, {"24:00", -1}, {"7:30", -1},
                 {"07-30", -1}, {"", -1},      {"0a:00", -1},   {"07:60", -1}, {"07:300", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TProfileTimetable::windowMinute(QString::fromLatin1(c.text)), c.minute);
    }
}

// Downtime counts only inside the daily window; a window may cross
// midnight, equal ends are the whole day, and counting stops at the cap.
TEST(ProfileTimetable, DowntimeCountsOnlyInsideTheWindow)
{
    const struct {
        const char* name;
        QDateTime from;
        QDateTime to;
        int begin;
        int end;
        qint64 cap;
        qint64 minutes;
    } cases[] = {
        {"whole day", At(5, 10, 0), At(5, 14, 0), 0, 0, 10000, 240},
        {"inside", At(5, 10, 0), At(5, 14, 0), 7 * 60, 23 * 60, 10000, 240},
        {"before the window opens", At(5, 2, 0), At(5, 8, 0), 7 * 60, 23 * 60, 10000, 60},
        {"the night is not counted", At(5, 22, 0), At(6, 8, 0), 7 * 60, 23 * 60, 10000, 120},
        {"a night window", At(5, 21, 0), At(6, 3, 0), 22 * 60, 2 * 60, 10000, 240},
        {"a night window reached from its second half", At(6, 1, 0), At(6, 5, 0), 22 * 60, 2 * 60, 10000, 60},
        {"three days", At(5, 0, 0), At(8, 0, 0), 9 * 60, 10 * 60, 10000, 180},
        {"capped", At(1, 0, 0), At(8, 0, 0), 0, 0, 500, 500},
        {"ages ago", QDateTime(QDate(1900, 1, 1), QTime(0, 0)), At(8, 0, 0), 9 * 60, 9 * 60 + 1, 10000, 10000},
        {"no time passed", At(5, 10, 0), At(5, 10, 0), 0, 0, 10000, 0},
        {"a sale in the future", At(6, 10, 0), At(5, 10, 0), 0, 0, 10000, 0},
        {"no sale", QDateTime(), At(5, 10, 0), 0, 0, 10000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TProfileTimetable::minutesInWindow(c.from, c.to, c.begin, c.end, c.cap), c.minutes);
    }
}
