// What decides a reminder without a server or a window: the due condition as
// the reminder query states it, the popup's time label, the cutting of its
// name with a measure of fixed width, and where the popups stand.

#include "logistics/crm/CrmReminderRules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zx;

namespace {

const QDateTime kReminderNow(QDate(2026, 6, 10), QTime(12, 0));

TCrmReminderTask reminderTask(int dayOffset, const char* time, int shift = 10)
{
    TCrmReminderTask t;
    t.plannedStartDt = kReminderNow.date().addDays(dayOffset);
    t.plannedStartTm = QLatin1String(time);
    t.shift = shift;
    return t;
}

// Every character 10 pixels wide.
int fixedReminderWidth(const QString& text)
{
    return int(text.size()) * 10;
}

} // namespace

TEST(CrmReminderDue, TheQuerysConditionCaseByCase)
{
    struct Case {
        const char* what;
        TCrmReminderTask task;
        bool due;
    };
    const auto with = [](TCrmReminderTask t, auto change) {
        change(t);
        return t;
    };
    const Case cases[] = {
        {"today 12:30, shift 10", reminderTask(0, "12:30"), true},
        {"created", with(reminderTask(0, "12:30"), [](auto& t) { t.status = 1; }), true},
        {"running", with(reminderTask(0, "12:30"), [](auto& t) { t.status = 3; }), true},
        {"cancelled", with(reminderTask(0, "12:30"), [](auto& t) { t.status = 4; }), false},
        {"paused", with(reminderTask(0, "12:30"), [](auto& t) { t.status = 5; }), false},
        {"done", with(reminderTask(0, "12:30"), [](auto& t) { t.status = 6; }), false},
        {"no on-screen reminder", with(reminderTask(0, "12:30"), [](auto& t) { t.zxReminding = 0; }), false},
        {"someone else's", with(reminderTask(0, "12:30"), [](auto& t) { t.executedByUser = false; }), false},
        // The reminder time, not the start, must be within a day.
        {"a day and 5 minutes on, shift 0", reminderTask(1, "12:05", 0), false},
        {"a day and 5 minutes on, shift 10", reminderTask(1, "12:05", 10), true},
        {"a day and 5 minutes on, shift 5", reminderTask(1, "12:05", 5), false},
        // No time counts as midnight.
        {"tomorrow without time", reminderTask(1, ""), true},
        {"today without time", reminderTask(0, ""), false},
        {"started a minute ago", reminderTask(0, "11:59"), false},
        {"starts now", reminderTask(0, "12:00"), true},
        {"started 2 minutes ago", reminderTask(0, "11:58"), false},
        {"yesterday", reminderTask(-1, "23:59"), false},
        // A mark at or after the reminder time means shown.
        {"marked after the reminder time",
         with(reminderTask(0, "12:05"), [](auto& t) { t.lastMark = kReminderNow.addSecs(-60); }), false},
        {"marked at the reminder time",
         with(reminderTask(0, "12:05"), [](auto& t) { t.lastMark = QDateTime(kReminderNow.date(), QTime(11, 55)); }), false},
        {"marked before the reminder time",
         with(reminderTask(0, "14:00"), [](auto& t) { t.lastMark = kReminderNow.addSecs(-60); }), true},
        // Reminded at 11:50 for 12:00; moved to 14:00 it is reminded again.
        {"moved start", with(reminderTask(0, "14:00"), [](auto& t) { t.lastMark = QDateTime(kReminderNow.date(), QTime(11, 50)); }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crmReminderDue(c.task, kReminderNow), c.due);
    }
}

TEST(CrmReminderDue, TheReminderTimeIsTheStartLessTheShiftMidnightWithoutTime)
{
    EXPECT_EQ(crmRemindingTime(reminderTask(0, "15:00", 10)), QDateTime(kReminderNow.date(), QTime(14, 50)));
    EXPECT_EQ(crmRemindingTime(reminderTask(1, "", 30)), QDateTime(kReminderNow.date(), QTime(23, 30)));
    EXPECT_EQ(crmRemindingTime(reminderTask(1, "00:10", 1440)), QDateTime(kReminderNow.date(), QTime(0, 10)));
}

TEST(CrmReminderQueries, LoginAndMacAreLiteralsWithTheirQuotesDoubled)
{
    EXPECT_EQ(sqlStringLiteral(QStringLiteral("o'hara")), "'o''hara'");
    EXPECT_EQ(sqlStringLiteral(QString()), "''");
    const QString sql = crmReminderQuery(QStringLiteral("O'Hara"), QStringLiteral("00-1A'"));
    // The login is compared in lower case, twice; nothing else of it leaks.
    EXPECT_EQ(sql.count(QStringLiteral("lower(login) = 'o''hara'")), 2);
    EXPECT_FALSE(sql.contains(QStringLiteral("O'Hara")));
    EXPECT_TRUE(sql.contains(QStringLiteral("mac_address =  '00-1A'''")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("order by reminding_tm")));
    const QString detail = crmReminderDetailQuery(QStringLiteral("ivanov"), QStringLiteral("M"), 42);
    EXPECT_TRUE(detail.contains(QStringLiteral("where Main.id = 42 and ")));
    EXPECT_FALSE(detail.contains(QStringLiteral("order by")));
}

TEST(CrmReminderPopup, TheTimeLabelShowsTheDateOnlyOnAnotherDay)
{
    const QDateTime start(kReminderNow.date(), QTime(15, 0));
    EXPECT_EQ(crmPopupTimeText(start, kReminderNow.date()), "15:00");
    EXPECT_EQ(crmPopupTimeText(start.addDays(1), kReminderNow.date()), "11.06.2026 15:00");
    EXPECT_EQ(crmPopupTimeText(start.addDays(-1), kReminderNow.date()), "09.06.2026 15:00");
}

TEST(CrmReminderPopup, ALongNameIsCutWithDotsToEndAtTheLine)
{
    struct Case {
        const char* text;
        int room;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdefghij", 100, "abcdefghij"},       // fits exactly
        {"abcdefghijk", 100, "abcdefg..."},      // two off, then four at a time
        {"abcdefghijklmno", 100, "abcdefg..."},
        {"abcdefghijklm", 120, "abcdefghi..."},
        {"abcd", 20, "a..."},                    // stops below five characters
        {"ab", 10, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(crmCutToWidth(QLatin1String(c.text), c.room, fixedReminderWidth), QLatin1String(c.shown));
    }
}

TEST(CrmReminderPopup, TheClientOrElseTheTaskTextFollowsANameThatLeavesRoom)
{
    struct Case {
        const char* name;
        const char* client;
        const char* text;
        int room;
        const char* shown;
    };
    // "Закрыть" is 70 pixels wide here.
    const Case cases[] = {
        {"Звонок", " Ромашка ", "Про кофе", 300, "Звонок  |  Ромашка"},
        {"Звонок", "", " Про\nкофе ", 300, "Звонок  |  Про кофе"},
        {"Звонок", "", "", 300, "Звонок"},
        // 6 + 7 > 12: no room for the client.
        {"Звонок", "Ромашка", "", 120, "Звонок"},
        {"Звонок", "Ромашка", "", 130, "Звонок  | ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(crmPopupNameText(QString::fromUtf8(c.name), QString::fromUtf8(c.client), QString::fromUtf8(c.text),
                                   c.room, 70, fixedReminderWidth),
                  QString::fromUtf8(c.shown));
    }
}

TEST(CrmReminderPopup, PopupsStackUpwardsFromTheBottomCentreOfTheWorkArea)
{
    const QSize size(486, 52);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(crmPopupPosition(i, QRect(0, 0, 1920, 1040), size), QPoint(717, 1040 - 52 - i * 53));
        // A work area that does not start at the screen's corner.
        EXPECT_EQ(crmPopupPosition(i, QRect(100, 30, 1000, 700), size), QPoint(357, 730 - 52 - i * 53));
    }
}
