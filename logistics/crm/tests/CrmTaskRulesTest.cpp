// The time model and cascades of a task over a record in memory that calls
// the rules back on every assignment, nested, as the card's dataset does.

#include "logistics/crm/CrmTaskRules.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace zx;

namespace {

class MapRecord : public TCrmTaskRecordPort {
public:
    // While this is null an assignment is only stored; Task points it at its own rules.
    TCrmTaskRules* rules = nullptr;
    QHash<QString, QVariant> values;
    // Holds what each field had just before its latest assignment. Assigning an equal value makes
    // previous and current the same, which is how a repeated client can be told from another one.
    QHash<QString, QVariant> previous;
    QStringList assigned;

    QVariant value(const QString& field) const override { return values.value(field); }
    QVariant prevValue(const QString& field) const override { return previous.value(field); }
    // The old value is saved first, then the new one stored, and only then are the rules called,
    // so inside fieldChanged both value and prevValue are already right. A rule that assigns a
    // field comes back in here before the outer call returns.
    void setValue(const QString& field, const QVariant& value) override
    {
        assigned << field;
        previous.insert(field, values.value(field));
        values.insert(field, value);
        if (rules)
            rules->fieldChanged(field);
    }
    QString text(const QString& field) const { return values.value(field).toString(); }
    QDate date(const QString& field) const { return dateOfValue(values.value(field)); }
};

// Every "now" in the tests is this fixed moment, so expected times can be written out: an hour
// later is 15:07, two hours earlier 12:07.
const QDateTime kNow(QDate(2026, 3, 12), QTime(14, 7));

// A record with its rules, the clock standing at kNow.
struct Task {
    // Must stay declared before rules: members are built in declaration order and the rules are
    // given this record when they are built.
    MapRecord record;
    TCrmTaskRules rules{record, [] { return kNow; }};
    // The record points into the same Task, so a copied Task would still call the rules of the one
    // it came from. The tests build each Task in place.
    Task() { record.rules = &rules; }
    // Goes the way of a user's edit: the assignment is logged, the previous value kept and the
    // rules run. load does none of the three, so it suits the starting state of a test.
    void set(const QString& field, const QVariant& value) { record.setValue(field, value); }
    // A value put in place as loaded, without running the rules.
    void load(const QString& field, const QVariant& value) { record.values.insert(field, value); }
};

} // namespace

// ---- the time text

struct TimeCase {
    const char* in;
    const char* out; // nullptr: empty
};

class NormalizeTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(NormalizeTime, GivesHoursAndMinutesOrNothing)
{
    const TimeCase c = GetParam();
    const QVariant result = TCrmTaskRules::normalizeTime(QString::fromUtf8(c.in));
    if (c.out)
        EXPECT_EQ(result.toString(), QString::fromUtf8(c.out)) << c.in;
    else
        EXPECT_TRUE(result.isNull()) << c.in << " gave " << result.toString().toStdString();
}

// Too large parts are cut separately, 25 to 23 and 70 to 59, while a negative hour gives nothing
// instead of 00. Digits without a colon are not guessed at, so "123" gives nothing, and seconds
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTime,
    ::testing::Values(TimeCase{"9:30", "09:30"}, TimeCase{"25:70", "23:59"}, TimeCase{"12", nullptr},
                      TimeCase{"123", nullptr}, TimeCase{" 08:05 ", "08:05"}, TimeCase{"10:30:00", "10:30"},
                      TimeCase{"ab:cd", nullptr}, TimeCase{"-1:30", nullptr}, TimeCase{"", nullptr},
                      TimeCase{"00:00", "00:00"}));

// An invalid QVariant is a different input from the empty string among the cases above; both must
// end up null.
TEST(NormalizeTime, NullStaysEmpty)
{
    EXPECT_TRUE(TCrmTaskRules::normalizeTime(QVariant()).isNull());
}

// ---- duration from start and end

struct DurationCase {
    QDate start;
    // An empty text here and in endTime means that the period has dates only.
    const char* startTime;
    QDate end;
    const char* endTime;
    double duration;
    int unit;
};

class NormalizeDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(NormalizeDuration, PicksTheLargestUnitThatFitsExactly)
{
    const DurationCase c = GetParam();
    Task task;
    task.load("planned_start_dt", c.start);
    task.load("planned_start_tm", QString::fromUtf8(c.startTime));
    task.load("planned_end_dt", c.end);
    task.load("planned_end_tm", QString::fromUtf8(c.endTime));
    // The argument is the prefix of the field names, so "planned" works on planned_start_dt and
    // its siblings. The four inputs were loaded, not set, so no rule has worked out a duration
    // before this call.
    ASSERT_TRUE(task.rules.normalizeDuration("planned"));
    EXPECT_DOUBLE_EQ(task.record.values.value("planned_duration").toDouble(), c.duration);
    EXPECT_EQ(task.record.values.value("planned_period_id").toInt(), c.unit);
    // The unit is stored twice, as an id and as its wording, and the two have to agree.
    EXPECT_EQ(task.record.text("planned_period"), TCrmTaskRules::periodName(c.unit));
}

// Months are tried before weeks: 31 January to 28 February is 28 days, yet counts as one month,
// because a month added to the 31st stops at the end of February. From 1 to 29 March is also 28
// days but no month, so it gives 4 weeks, and 30 days fit neither. With times, hours are taken in
// halves: 90 minutes are 1.5 hours, while 45 and 100 stay minutes. Equal ends give 0 minutes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeDuration,
    ::testing::Values(DurationCase{{2026, 3, 1}, "", {2026, 4, 1}, "", 1, CrmMonths},
                      DurationCase{{2026, 3, 1}, "", {2026, 3, 29}, "", 4, CrmWeeks},
                      DurationCase{{2026, 3, 1}, "", {2026, 3, 31}, "", 30, CrmDays},
                      DurationCase{{2026, 3, 1}, "", {2026, 3, 15}, "", 2, CrmWeeks},
                      DurationCase{{2026, 1, 31}, "", {2026, 2, 28}, "", 1, CrmMonths},
                      DurationCase{{2026, 3, 1}, "", {2026, 5, 1}, "", 2, CrmMonths},
                      DurationCase{{2026, 3, 1}, "", {2026, 3, 2}, "", 1, CrmDays},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "10:30", 1.5, CrmHours},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "09:30", 0.5, CrmHours},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "10:40", 100, CrmMinutes},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "09:45", 45, CrmMinutes},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "09:20", 20, CrmMinutes},
                      DurationCase{{2026, 5, 5}, "09:00", {2026, 5, 5}, "09:00", 0, CrmMinutes}));

// A negative span is refused as a whole: the result is false and not one field is assigned, so the
// old duration and unit stay as they were.
TEST(NormalizeDuration, EndBeforeStartOnTheSameDayChangesNothing)
{
    Task task;
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    task.load("planned_end_dt", QDate(2026, 5, 5));
    task.load("planned_end_tm", "09:00");
    EXPECT_FALSE(task.rules.normalizeDuration("planned"));
    EXPECT_TRUE(task.record.assigned.isEmpty());
}

// ---- the three rules

TEST(TimeRules, AMonthFromTheLastOfJanuaryEndsOnTheLastOfFebruaryKeepingTheEndTime)
{
    // The duration is set last, when the start and the unit are already there to count from.
    // Months move the date only, so the end keeps its own 17:00 and does not take over 10:00 from
    // the start.
    Task task;
    task.load("planned_end_tm", "17:00");
    task.set("planned_start_dt", QDate(2026, 1, 31));
    task.set("planned_start_tm", "10:00");
    task.set("planned_period_id", int(CrmMonths));
    task.set("planned_duration", 1);
    EXPECT_EQ(task.record.date("planned_end_dt"), QDate(2026, 2, 28));
    EXPECT_EQ(task.record.text("planned_end_tm"), "17:00");
}

// Unlike months, minutes move the clock: 10:00 plus 90 minutes is 11:30, and the end time, empty
// until now, is filled along with the date.
TEST(TimeRules, NinetyMinutesFromTenEndAtHalfPastEleven)
{
    Task task;
    task.set("planned_start_dt", QDate(2026, 5, 5));
    task.set("planned_start_tm", "10:00");
    task.set("planned_period_id", int(CrmMinutes));
    task.set("planned_duration", 90);
    EXPECT_EQ(task.record.date("planned_end_dt"), QDate(2026, 5, 5));
    EXPECT_EQ(task.record.text("planned_end_tm"), "11:30");
}

// Here the duration is in place first and the start arrives in two steps. The expected end counts
// from the complete start: 22:30 plus 150 minutes is 01:00 on the next day.
TEST(TimeRules, HoursCrossingMidnightMoveTheEndDate)
{
    Task task;
    task.load("planned_period_id", int(CrmHours));
    task.load("planned_duration", 2.5);
    task.set("planned_start_dt", QDate(2026, 5, 5));
    task.set("planned_start_tm", "22:30");
    EXPECT_EQ(task.record.date("planned_end_dt"), QDate(2026, 5, 6));
    EXPECT_EQ(task.record.text("planned_end_tm"), "01:00");
}

// The end just given wins and the duration is kept, so the start gives way: 09:00 less 30 minutes
// is 08:30. Working out the duration instead would have given minus one hour.
TEST(TimeRules, AnEndBeforeTheStartMovesTheStartBack)
{
    Task task;
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    task.load("planned_duration", 30);
    task.load("planned_period_id", int(CrmMinutes));
    task.load("planned_end_dt", QDate(2026, 5, 5));
    task.set("planned_end_tm", "09:00");
    EXPECT_EQ(task.record.date("planned_start_dt"), QDate(2026, 5, 5));
    EXPECT_EQ(task.record.text("planned_start_tm"), "08:30");
    EXPECT_DOUBLE_EQ(task.record.values.value("planned_duration").toDouble(), 30);
}

// The start rule in reverse: 20 May less 14 days is 6 May.
TEST(TimeRules, AnEndWithoutStartGivesTheStartFromTheDuration)
{
    Task task;
    task.load("planned_duration", 2);
    task.load("planned_period_id", int(CrmWeeks));
    task.set("planned_end_dt", QDate(2026, 5, 20));
    EXPECT_EQ(task.record.date("planned_start_dt"), QDate(2026, 5, 6));
}

// When the end is set there is neither a start nor a duration to work with. The later start
// completes the pair, and 28 days come out as 4 weeks.
TEST(TimeRules, StartThenEndInAnyOrderGiveTheDuration)
{
    Task task;
    task.set("planned_end_dt", QDate(2026, 3, 29));
    task.set("planned_start_dt", QDate(2026, 3, 1));
    EXPECT_DOUBLE_EQ(task.record.values.value("planned_duration").toDouble(), 4);
    EXPECT_EQ(task.record.values.value("planned_period_id").toInt(), int(CrmWeeks));
}

// The end date stays empty and no run is counted even after the guard is released, so rules
// skipped under it are not made up for later. Whoever uses the guard has to start the rules again
// with an unguarded assignment.
TEST(TimeRules, StayStillUnderTheGuard)
{
    Task task;
    task.load("planned_duration", 1);
    task.load("planned_period_id", int(CrmDays));
    task.rules.beginUpdate();
    task.set("planned_start_dt", QDate(2026, 5, 5));
    task.rules.endUpdate();
    task.rules.endUpdate(); // never below 0
    // The second endUpdate had nothing to close. A count of -1 would let the next beginUpdate
    // reach only 0, which reads as unguarded.
    EXPECT_EQ(task.rules.guard(), 0);
    EXPECT_TRUE(task.record.values.value("planned_end_dt").isNull());
    EXPECT_EQ(task.rules.ruleRuns(), 0);
}

// The duration is planned but the start is real, so neither period has enough to give an end.
TEST(TimeRules, EachPeriodKeepsToItsOwnFields)
{
    Task task;
    task.load("planned_duration", 1);
    task.load("planned_period_id", int(CrmDays));
    task.set("real_start_dt", QDate(2026, 5, 5));
    EXPECT_TRUE(task.record.values.value("planned_end_dt").isNull());
    EXPECT_TRUE(task.record.values.value("real_end_dt").isNull());
}

// ---- the other steps of a field change

TEST(FieldChange, EmptyingADateEmptiesItsTime)
{
    Task task;
    task.load("real_start_dt", QDate(2026, 5, 5));
    task.load("real_start_tm", "10:00");
    task.set("real_start_dt", QVariant());
    EXPECT_TRUE(task.record.values.value("real_start_tm").isNull());
}

// The rule writes the corrected text back over the one typed. A text that cannot be read empties
// the field and does not bring back the earlier 09:30.
TEST(FieldChange, ATimeTextIsNormalised)
{
    Task task;
    task.set("planned_end_tm", "9:30");
    EXPECT_EQ(task.record.text("planned_end_tm"), "09:30");
    task.set("planned_end_tm", "12");
    EXPECT_TRUE(task.record.values.value("planned_end_tm").isNull());
}

// Out of range values are replaced by the nearer limit, 140 by 100 and -5 by 0, not refused.
TEST(FieldChange, PercentIsClamped)
{
    Task task;
    task.set("exec_percent", 140);
    EXPECT_EQ(task.record.values.value("exec_percent").toInt(), 100);
    task.set("exec_percent", -5);
    EXPECT_EQ(task.record.values.value("exec_percent").toInt(), 0);
}

TEST(FieldChange, AnotherClientDropsTheContactPersonTheSameKeepsIt)
{
    Task task;
    int followed = 0;
    task.rules.onClientChanged = [&] { ++followed; };
    task.load("client_id", 2);
    task.load("contactPerson_id", 1);
    task.load("contactPerson", "Смирнова");
    // Previous and current client are now both 2, so this counts as no change although an
    // assignment took place.
    task.set("client_id", 2);
    EXPECT_EQ(task.record.values.value("contactPerson_id").toInt(), 1);
    EXPECT_EQ(followed, 0);

    // The person belongs to the old client, so both the id and the name go, and the callback is
    // run once.
    task.set("client_id", 3);
    EXPECT_TRUE(task.record.values.value("contactPerson_id").isNull());
    EXPECT_TRUE(task.record.values.value("contactPerson").isNull());
    EXPECT_EQ(followed, 1);

    // A contact person given after the client stays.
    task.set("contactPerson_id", 3);
    EXPECT_EQ(task.record.values.value("contactPerson_id").toInt(), 3);
}

// One assignment sets off a chain: the status gives the real start, the start and the loaded hour
// give the real end, and that end changes the status again.
TEST(StatusCascade, RunningStartsTheRealPeriodNowAndItsEndFollows)
{
    Task task;
    task.load("real_duration", 1);
    task.load("real_period_id", int(CrmHours));
    task.set("crmTaskStatus_id", int(CrmStatusRunning));
    EXPECT_EQ(task.record.date("real_start_dt"), kNow.date());
    EXPECT_EQ(task.record.text("real_start_tm"), "14:07");
    // The end computed by the start rule marks the task done through the
    // nested change of the real end.
    EXPECT_EQ(task.record.text("real_end_tm"), "15:07");
    EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusDone));
}

// There is no real duration here, so no end is computed and the status stays as running, unlike in
// the test above.
TEST(StatusCascade, RunningKeepsARealStartAlreadyGiven)
{
    Task task;
    task.load("real_start_dt", QDate(2026, 3, 10));
    task.load("real_start_tm", "09:00");
    task.set("crmTaskStatus_id", int(CrmStatusRunning));
    EXPECT_EQ(task.record.date("real_start_dt"), QDate(2026, 3, 10));
    EXPECT_EQ(task.record.text("real_start_tm"), "09:00");
    EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusRunning));
}

// With a real start present the duration is measured, 12:37 to 14:07 being 1.5 hours. The planned
// 3 hours are loaded to show that they are not taken over.
TEST(StatusCascade, DoneEndsTheRealPeriodNowAndWorksOutItsDuration)
{
    Task task;
    task.load("planned_duration", 3);
    task.load("planned_period_id", int(CrmHours));
    task.load("planned_period", "ч.");
    task.load("real_start_dt", kNow.date());
    task.load("real_start_tm", "12:37");
    task.set("crmTaskStatus_id", int(CrmStatusDone));
    EXPECT_EQ(task.record.values.value("exec_percent").toInt(), 100);
    EXPECT_EQ(task.record.date("real_end_dt"), kNow.date());
    EXPECT_EQ(task.record.text("real_end_tm"), "14:07");
    EXPECT_DOUBLE_EQ(task.record.values.value("real_duration").toDouble(), 1.5);
    EXPECT_EQ(task.record.values.value("real_period_id").toInt(), int(CrmHours));
}

// Nothing can be measured without a start, so the planned 2 hours stand in for the real duration
// and the start is counted back from now: 14:07 less 2 hours is 12:07.
TEST(StatusCascade, DoneWithoutRealStartTakesThePlannedDurationAndStartsBack)
{
    Task task;
    task.load("planned_duration", 2);
    task.load("planned_period_id", int(CrmHours));
    task.set("crmTaskStatus_id", int(CrmStatusDone));
    EXPECT_DOUBLE_EQ(task.record.values.value("real_duration").toDouble(), 2);
    EXPECT_EQ(task.record.date("real_start_dt"), kNow.date());
    EXPECT_EQ(task.record.text("real_start_tm"), "12:07");
}

// The cascade runs the other way round here, from the end to the status. The done status then
// fills only what is empty, so the date stays 11 March while the time comes from the clock.
TEST(StatusCascade, ARealEndMarksTheTaskDone)
{
    Task task;
    task.load("crmTaskStatus_id", int(CrmStatusPlanned));
    task.set("real_end_dt", QDate(2026, 3, 11));
    EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusDone));
    EXPECT_EQ(task.record.values.value("exec_percent").toInt(), 100);
    // The real end given stays; its time is filled, being empty.
    EXPECT_EQ(task.record.date("real_end_dt"), QDate(2026, 3, 11));
    EXPECT_EQ(task.record.text("real_end_tm"), "14:07");
}

// ---- the card's commands run the rules once

struct CommandCase {
    const char* name;
    // A pointer to a member function, so that one test body can run each of the commands.
    void (TCrmTaskRules::*command)();
    const char* lastField;
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

// Each command assigns several fields, and every assignment calls the rules back. A count of one
// shows that the guard held the others off, so no duration or end was computed from a half copied
// period.
TEST_P(Commands, RunTheTimeRulesOnceOnTheLastAssignment)
{
    const CommandCase c = GetParam();
    Task task;
    // A complete planned period gives the copy commands something to copy. Being loaded, it adds
    // nothing to the count of runs, and the status is already the one a real end would give.
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    task.load("planned_duration", 90);
    task.load("planned_period_id", int(CrmMinutes));
    task.load("planned_period", "мин.");
    task.load("planned_end_dt", QDate(2026, 5, 5));
    task.load("planned_end_tm", "11:30");
    task.load("crmTaskStatus_id", int(CrmStatusDone));
    (task.rules.*c.command)();
    EXPECT_EQ(task.rules.ruleRuns(), 1) << c.name;
    // A guard left open would silence the time rules for every later edit.
    EXPECT_EQ(task.rules.guard(), 0) << c.name;
    EXPECT_TRUE(task.record.assigned.contains(QString::fromUtf8(c.lastField))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Commands,
                         ::testing::Values(CommandCase{"copyStart", &TCrmTaskRules::copyStart, "real_start_tm"},
                                           CommandCase{"copyEnd", &TCrmTaskRules::copyEnd, "real_end_tm"},
                                           CommandCase{"copyDuration", &TCrmTaskRules::copyDuration,
                                                       "real_period_id"},
                                           CommandCase{"setCurrentStart", &TCrmTaskRules::setCurrentStart,
                                                       "real_start_tm"},
                                           CommandCase{"setCurrentEnd", &TCrmTaskRules::setCurrentEnd,
                                                       "real_end_tm"}));

// The single run still has its full effect: 10:00 plus the loaded hour gives the end at 11:00, and
// that end marks the task done as if it had been typed.
TEST(Commands, CopyingTheStartWithADurationGivesTheRealEnd)
{
    Task task;
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    task.load("real_duration", 1);
    task.load("real_period_id", int(CrmHours));
    task.rules.copyStart();
    EXPECT_EQ(task.record.date("real_start_dt"), QDate(2026, 5, 5));
    EXPECT_EQ(task.record.text("real_end_tm"), "11:00");
    EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusDone));
}

// ---- before saving

TEST(BeforePost, AMomentTaskGetsItsEndAsStartAndNoDuration)
{
    Task task;
    // Zero makes this a moment task, whose start and end must be the same point in time.
    task.load("hasDuration", 0);
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    task.load("planned_duration", 1);
    task.load("planned_period_id", int(CrmHours));
    task.load("planned_end_dt", QDate(2026, 5, 6));
    task.load("planned_end_tm", "12:00");
    int asked = 0;
    EXPECT_TRUE(task.rules.beforePost([&] {
        ++asked;
        return true;
    }));
    // The planned dates are a time frame already, so the question is not put.
    EXPECT_EQ(asked, 0);
    // When both ends are given the end decides: 6 May 12:00 replaces the start of 5 May 10:00, and
    // the loaded hour becomes 0.
    EXPECT_EQ(task.record.date("planned_start_dt"), QDate(2026, 5, 6));
    EXPECT_EQ(task.record.text("planned_start_tm"), "12:00");
    EXPECT_EQ(task.record.values.value("planned_duration").toInt(), 0);
    EXPECT_EQ(task.record.values.value("real_duration").toInt(), 0);
    EXPECT_EQ(task.rules.guard(), 0);
}

TEST(BeforePost, AMomentTaskGivenOnlyAStartKeepsIt)
{
    Task task;
    task.load("hasDuration", 0);
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_start_tm", "10:00");
    // The answer would be no, so a true result also proves that nothing was asked.
    ASSERT_TRUE(task.rules.beforePost([] { return false; }));
    EXPECT_EQ(task.record.date("planned_start_dt"), QDate(2026, 5, 5));
    EXPECT_EQ(task.record.text("planned_start_tm"), "10:00");
    // With no end to copy from, the start is copied forward, date and time alike.
    EXPECT_EQ(task.record.date("planned_end_dt"), QDate(2026, 5, 5));
    EXPECT_EQ(task.record.text("planned_end_tm"), "10:00");
}

// A moment task under way, paused or cancelled has begun and not ended: the
// save keeps the status the user chose and its real start, and makes up no
// real end (which would mark it done at 100 %). A done one gets its start
// from its end as any moment.
TEST(BeforePost, AMomentTaskNotDoneKeepsItsStatusAndGetsNoRealEnd)
{
    for (const int status : {int(CrmStatusRunning), int(CrmStatusPaused), int(CrmStatusCancelled)}) {
        // Names the status in a failure message, since the loop runs the same checks for each of
        // the three.
        SCOPED_TRACE(status);
        Task task;
        task.load("hasDuration", 0);
        // Loaded, not set, so the status cascade has not run and the real start below is put in by
        // hand.
        task.load("crmTaskStatus_id", status);
        task.load("exec_percent", 40);
        task.load("real_start_dt", QDate(2026, 3, 12));
        task.load("real_start_tm", "14:07");
        ASSERT_TRUE(task.rules.beforePost([] { return true; }));
        EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), status);
        EXPECT_EQ(task.record.values.value("exec_percent").toInt(), 40);
        EXPECT_TRUE(isEmptyValue(task.record.values.value("real_end_dt")));
        EXPECT_TRUE(isEmptyValue(task.record.values.value("real_end_tm")));
        EXPECT_EQ(task.record.date("real_start_dt"), QDate(2026, 3, 12));
        EXPECT_EQ(task.record.text("real_start_tm"), "14:07");
        EXPECT_EQ(task.rules.guard(), 0);
    }
    // The real start lies a day earlier and has no time. Once the task is done, both its date and
    // its time are taken from the end.
    Task done;
    done.load("hasDuration", 0);
    done.load("crmTaskStatus_id", int(CrmStatusDone));
    done.load("real_start_dt", QDate(2026, 3, 11));
    done.load("real_end_dt", QDate(2026, 3, 12));
    done.load("real_end_tm", "15:00");
    ASSERT_TRUE(done.rules.beforePost([] { return true; }));
    EXPECT_EQ(done.record.date("real_start_dt"), QDate(2026, 3, 12));
    EXPECT_EQ(done.record.text("real_start_tm"), "15:00");
    EXPECT_EQ(done.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusDone));
}

// As the card runs it: "Выполняется" chosen on a moment task starts it now,
// and the save leaves it under way.
TEST(BeforePost, AMomentTaskSetRunningIsSavedRunning)
{
    Task task;
    task.load("hasDuration", 0);
    task.load("crmTaskStatus_id", int(CrmStatusCreated));
    // Set through the rules this time, so the real start checked next comes from the cascade and
    // not from the test.
    task.set("crmTaskStatus_id", int(CrmStatusRunning));
    ASSERT_EQ(task.record.date("real_start_dt"), kNow.date());
    ASSERT_TRUE(task.rules.beforePost([] { return true; }));
    EXPECT_EQ(task.record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusRunning));
    // Still empty, which shows that the save did not pass through the done status, where the
    // percent would have become 100.
    EXPECT_TRUE(isEmptyValue(task.record.values.value("exec_percent")));
    EXPECT_TRUE(isEmptyValue(task.record.values.value("real_end_dt")));
    EXPECT_EQ(task.record.text("real_start_tm"), "14:07");
}

TEST(BeforePost, ATaskWithDurationKeepsItsPeriods)
{
    Task task;
    task.load("hasDuration", 1);
    task.load("planned_start_dt", QDate(2026, 5, 5));
    task.load("planned_duration", 2);
    task.load("planned_period_id", int(CrmDays));
    // The empty callback is enough because a planned start counts as a time frame. The save leaves
    // the missing end alone and does not work it out from the 2 days.
    ASSERT_TRUE(task.rules.beforePost({}));
    EXPECT_EQ(task.record.values.value("planned_duration").toInt(), 2);
    EXPECT_TRUE(task.record.values.value("planned_end_dt").isNull());
}

// No dates and no deadline make the save depend on the answer: no gives false, yes gives true. At
// the end the answer is no again, yet the save goes through because of the deadline.
TEST(BeforePost, NoTimeFrameAsksAndNoStopsTheSave)
{
    Task task;
    task.load("hasDuration", 1);
    int asked = 0;
    EXPECT_FALSE(task.rules.beforePost([&] {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(task.rules.beforePost([] { return true; }));
    // A deadline alone is a time frame.
    task.load("deadline", QDate(2026, 5, 5));
    EXPECT_TRUE(task.rules.beforePost([] { return false; }));
}

TEST(BeforePost, AnEmptyNameTakesTheTypeNameWhenThereIsOne)
{
    Task task;
    task.load("hasDuration", 1);
    task.load("deadline", QDate(2026, 5, 5));
    // Blanks alone count as an empty name. With no type name to take, the first save leaves them;
    // the second finds one and uses it.
    task.load("name", "  ");
    task.rules.beforePost({});
    EXPECT_TRUE(task.record.text("name").trimmed().isEmpty());
    task.load("crmTaskType", "Звонок");
    task.rules.beforePost({});
    EXPECT_EQ(task.record.text("name"), "Звонок");
}

// ---- small helpers of the card

TEST(Wordings, AreAppendedAsALastLine)
{
    EXPECT_EQ(appendWording("", "Позвонить"), "Позвонить");
    // A line break already at the end is used as it is. Two of them keep their blank line and get
    // no third, and a text without one gets one.
    EXPECT_EQ(appendWording("Первое\n", "Второе"), "Первое\nВторое");
    EXPECT_EQ(appendWording("Первое\n\n", "Второе"), "Первое\n\nВторое");
    EXPECT_EQ(appendWording("Первое", "Второе"), "Первое\nВторое");
}

// The Cyrillic letters accepted lie in the unbroken Unicode range from А to я. Ё, ё and Є are
// outside it and are refused, so they do not start a choice.
TEST(ChooserTyping, TakesLettersAndSignsButNotSpaceColonOrBrackets)
{
    for (const QChar c : QStringLiteral("И!9<Z^_az|~Аяw@"))
        EXPECT_TRUE(isChooserStartChar(c)) << QString(c).toStdString();
    for (const QChar c : QStringLiteral(" :;[]\\`{}ЁёЄ\t"))
        EXPECT_FALSE(isChooserStartChar(c)) << QString(c).toStdString();
}
