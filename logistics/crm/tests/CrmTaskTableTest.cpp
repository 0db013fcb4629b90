// What the server keeps of a task: the duration units and the time texts
// it refuses, whatever program writes them.

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "logistics/crm/CrmTaskHistory.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

ZX_SUITE_LABELS(CrmTaskTable, "e2e");

namespace {

class CrmTaskTable : public ServerSuite {
protected:
    // Every change a test makes is undone before it ends.
    static void SetUpTestSuite() { shareServer(); }
    void SetUp() override { ASSERT_TRUE(logIn(client)); }

    QStringList column(const QString& sql)
    {
        TJTable t;
        t.JClient = &client;
        t.SQL = {sql};
        t.selectFromDB(30);
        QStringList values;
        for (t.first(); !t.eof(); t.next())
            values << t.field(0)->asString();
        return values;
    }

    TJClient client;
};

} // namespace

TEST_F(CrmTaskTable, DurationUnitsAreTheFiveTheRulesKnow)
{
    EXPECT_EQ(column("select id || ' ' || name from tbPeriod order by id"),
              QStringList({"1 мин.", "2 ч.", "3 д.", "4 нед.", "5 мес."}));
    // The units of a task refer to them.
    EXPECT_THROW(TSystemRequests(client).execSQL("update tbCRMTask set planned_period_id = 6 where id = 8"), Error);
}

TEST_F(CrmTaskTable, RefusesATimeTextThatIsNoTime)
{
    for (const char* field : {"planned_start_tm", "planned_end_tm", "real_start_tm", "real_end_tm"}) {
        const QString original =
            column(QStringLiteral("select coalesce(%1, '') from tbCRMTask where id = 8").arg(QLatin1String(field)))
                .value(0);
        for (const char* bad : {"25:00", "9:30", "10:60", "ab:cd", "10:00:00", ""}) {
            EXPECT_THROW(TSystemRequests(client).execSQL(QStringLiteral("update tbCRMTask set %1 = '%2' where id = 8")
                                                             .arg(QLatin1String(field), QLatin1String(bad))),
                         Error)
                << field << " = '" << bad << "'";
        }
        for (const char* good : {"00:00", "23:59", "09:30"})
            EXPECT_NO_THROW(TSystemRequests(client).execSQL(QStringLiteral("update tbCRMTask set %1 = '%2' where id = 8")
                                                                .arg(QLatin1String(field), QLatin1String(good))))
                << field << " = '" << good << "'";
        EXPECT_NO_THROW(TSystemRequests(client).execSQL(
            QStringLiteral("update tbCRMTask set %1 = null where id = 8").arg(QLatin1String(field))));
        if (!original.isEmpty())
            TSystemRequests(client).execSQL(QStringLiteral("update tbCRMTask set %1 = '%2' where id = 8")
                                                .arg(QLatin1String(field), original));
    }
}

TEST_F(CrmTaskTable, TheDemoHasTasksAroundItsTodayForIvanovAndPetrova)
{
    const QStringList rows = column(
        "select E.name || ': ' || T.crmTaskStatus_id || ' ' || coalesce(T.zx_reminding, 0) || ' ' || Y.hasDuration "
        "from tbCRMTask T join tbEmployee E on E.id = T.exec_employee_id join tbCrmTaskType Y on Y.id = "
        "T.crmTaskType_id where T.planned_start_dt between zxDemoDay(-1) and zxDemoDay(3) and T.isPrivate = 0 "
        // The calendar's own tasks (15000-15099) have their tests there.
        "and T.id not between 15000 and 15099 order by T.id");
    // ivanov's planned meeting, his running one, his reminded call (a
    // moment); petrova's reminded call and her meeting; ivanov's call
    // reminded soon after the demo starts and his meeting tomorrow.
    EXPECT_EQ(rows, QStringList({"Иванов Иван Петрович: 2 0 1", "Иванов Иван Петрович: 3 0 1",
                                 "Иванов Иван Петрович: 2 1 0", "Петрова Мария Олеговна: 2 1 0",
                                 "Петрова Мария Олеговна: 2 0 1", "Иванов Иван Петрович: 2 1 0",
                                 "Иванов Иван Петрович: 2 1 1"}));
}

TEST_F(CrmTaskTable, TheHistoryOfAClientShowsAPrivateTaskOnlyToItsAuthorOrExecutor)
{
    const auto history = [this](int clientId, int employeeId) {
        // The calendar's own tasks (15000-15099) have their tests there.
        return column(QStringLiteral("select Main.id from tbCRMTask Main where ")
                      + crmTaskHistoryCondition(clientId, employeeId)
                      + QStringLiteral(" and Main.id not between 15000 and 15099 order by Main.id"));
    };
    // Ромашка: 5 is Смирнов's private task, 6 Иванов's.
    EXPECT_EQ(history(2, 2), QStringList({"1", "2", "3", "4", "6"}));
    EXPECT_EQ(history(2, 5), QStringList({"1", "2", "3", "4", "5"}));
    // Кафе O'Brien: 13 is Кузнецова's private call.
    EXPECT_EQ(history(3, 2), QStringList({"7", "10"}));
    EXPECT_EQ(history(3, 3), QStringList({"7", "10", "13"}));
    // Without an employee no private task at all.
    EXPECT_EQ(history(2, 0), QStringList({"1", "2", "3", "4"}));
}
