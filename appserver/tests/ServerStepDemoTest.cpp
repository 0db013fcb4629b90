// The demo's server tasks as zx-server holds them: every type's metadata and
// every task's texts read, the timetables run, and the types together show
// the card every kind of parameter.

#include "appserver/StepSchedule.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

// Reads the demo's task types and tasks over one client per test and checks them with the same
// readers that turn their texts into parameters, values and start times. Most tests go through
// rows(), which returns a query's cells for checking by column position. The last one asks the
// server's own parameter request, which merges a type's metadata with a task's values. The tests
// only read, so they can share one server in any order.
ZX_SUITE_LABELS(ServerStepDemoTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerStepDemoTest : public SharedServerTest {
protected:
    void SetUp() override { client = server().client(); }

    std::vector<std::vector<TJValue>> rows(const QString& sql)
    {
        RecordingSink sink;
        Select(*client, sink, sql);
        return sink.rows;
    }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerStepDemoTest, TheTypesTogetherUseEveryKindOfParameter)
{
    QSet<QString> types;
    // Each flag gathers with |= over the parameters of all types, so one parameter anywhere is
    // enough to raise it. Hidden and shown are separate flags because both kinds must occur.
    bool group = false, tags = false, mask = false, range = false, hidden = false, shown = false, required = false,
         expression = false, combo = false;
    for (const auto& row : rows(QStringLiteral("select paramsMetadataSource, paramsMetadata from tbStepType"))) {
        EXPECT_EQ(row[0].toInt(), 1);
        for (const TStepParam& p : ReadStepMetadata(row[1].toString())) {
            types << p.type.toLower();
            group |= !p.group.isEmpty();
            tags |= !p.tags.empty();
            mask |= !p.mask.isEmpty();
            range |= p.hasRange();
            hidden |= p.hidden;
            shown |= !p.hidden;
            required |= p.required;
            expression |= p.isExpression && !p.expression.isEmpty();
            // Both halves must hold on the same parameter: one with useID but no dataset does not
            // count.
            combo |= p.useID && !p.dataset.empty();
        }
    }
    const QSet<QString> all{"string", "folder", "integer", "double", "date",  "datetime", "time",
                            "checkbox", "modal", "memo",   "script", "combobox", "sqllist"};
    // Set equality fails both ways: on a listed kind that no type uses and on a used kind that is
    // not listed.
    EXPECT_EQ(types, all);
    EXPECT_TRUE(group && tags && mask && range && hidden && shown && required && expression && combo);
}

TEST_F(ServerStepDemoTest, EveryTaskReadsAndItsTimetableRuns)
{
    const QDateTime now = DemoNow();
    int timed = 0;
    for (const auto& row : rows(QStringLiteral("select s.name, s.params, s.timetable, t.paramsMetadata, s.isDeleted "
                                               "from tbStep s join tbStepType t on t.id = s.stepType_id"))) {
        SCOPED_TRACE(row[0].toString().toStdString());
        std::vector<TStepParam> params = ReadStepMetadata(row[3].toString());
        const std::vector<TStepValue> values = ReadStepValues(row[1].toString());
        // Each stored value must name a parameter of the task's type, whatever the case of its
        // letters. The reverse is not asked: a parameter without a value is allowed.
        for (const TStepValue& v : values)
            EXPECT_TRUE(std::any_of(params.begin(), params.end(),
                                    [&](const TStepParam& p) { return p.name.compare(v.name, Qt::CaseInsensitive) == 0; }))
                << v.name.toStdString();
        // An empty result means the timetable gives no further start, which is no failure here.
        const std::optional<QDateTime> next = TStepSchedule::nextStart(row[2].toString(), now);
        if (next) {
            EXPECT_GT(*next, now);
            EXPECT_LE(*next, now.addDays(31));
            ++timed;
        }
    }
    // Without this count the loop would also pass if nextStart found nothing for any task.
    EXPECT_EQ(timed, 7);
}

TEST_F(ServerStepDemoTest, TheFailedTaskHandsOverToTheBackup)
{
    // The inner join drops a failed task that names no successor, so the single row proves both
    // the error and the handover.
    const auto failed = rows(QStringLiteral("select s.errorRepeatCount, e.stepType_id, s.lastErrorDescr from tbStep s "
                                            "join tbStep e on e.id = s.error_step_id where s.lastErrorDescr is not null"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_GT(failed[0][0].toInt(), 0);
    // This is the type of the successor, not its id.
    EXPECT_EQ(failed[0][1].toInt(), 1);
}

TEST_F(ServerStepDemoTest, TheParameterListPutsTheTasksValuesOnItsTypes)
{
    const std::vector<TStepParam> list = ReadStepParamList(TSystemRequests(*client).getStepParamValues(1));
    // Stops the test before the indexing below if the list is short; the order of the list is
    // checked too.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, QStringLiteral("Folder"));
    EXPECT_EQ(list[0].value, QStringLiteral("Backup"));
    EXPECT_TRUE(list[0].required) << "required comes from the type";
    EXPECT_FALSE(list[0].hidden);
    EXPECT_EQ(list[1].value, QStringLiteral("7"));
    EXPECT_TRUE(list[1].hidden) << "the task hides what its type shows";
    EXPECT_TRUE(list[1].hasRange());
    EXPECT_EQ(list[2].value, QStringLiteral("0")) << "a parameter the task does not hold keeps its default";

    // Expression defaults arrive flagged, for the start dialog to show.
    const std::vector<TStepParam> reposting = ReadStepParamList(TSystemRequests(*client).getStepParamValues(3));
    ASSERT_FALSE(reposting.empty());
    EXPECT_TRUE(reposting[0].isExpression);
    // The expression arrives as text, not yet worked out to a date.
    EXPECT_EQ(reposting[0].expression, QStringLiteral("current_date - 7"));

    // An id that no task has must raise an error, not give an empty list.
    EXPECT_THROW(TSystemRequests(*client).getStepParamValues(999999), Error);
}

} // namespace
