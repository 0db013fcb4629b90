// The state reports of the notification setting: the machine line with its
// tags, the delivery times a run's window takes, and a run on the demo that
// mails the operators their machines and texts them by SMS within the limit.

#include "appserver/StateReportTask.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/SystemRequests.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerStateReportTest, "e2e");

using namespace zx;
using namespace zx::test;

TEST(StateReportLines, EveryTagIsReplaced)
{
    TStateReportTask::TMachine vm{QStringLiteral("Север"), QStringLiteral("ТЦ Радуга"), QStringLiteral("Saeco"),
                                  QStringLiteral("SN-1"), QStringLiteral("Москва, ул. Ленина, 1"),
                                  QStringLiteral("Нет сдачи"), QDateTime(QDate(2026, 12, 16), QTime(8, 5))};
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"#MODEL# #SERIAL_NUMBER#", "Saeco SN-1"},
        {"#POINT# (#SUBDIVISION#), #LOCATION#", "ТЦ Радуга (Север), Москва, ул. Ленина, 1"},
        {"#VM_STATE#", "Нет сдачи"},
        {"#VM_STATE_TIME#", "Нет сдачи, 08:05"},
        {"#VM_STATE_DATE_TIME#", "Нет сдачи, 16.12.2026 08:05"},
        {"#POINT##POINT# #UNKNOWN#", "ТЦ РадугаТЦ Радуга #UNKNOWN#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStateReportTask::describe(QString::fromUtf8(c.line), vm), QString::fromUtf8(c.expected)) << c.line;
    vm.state.clear();
    EXPECT_EQ(TStateReportTask::describe(QStringLiteral("#VM_STATE#"), vm), QStringLiteral("Работает"));
}

TEST(StateReportLines, ATimeIsDueInsideTheRunsWindowOnly)
{
    const QDateTime to(QDate(2026, 12, 16), QTime(9, 0));
    const struct {
        const char* timetable;
        int windowMinutes;
        bool due;
    } cases[] = {
        {"09:00\r\n", 15, true},  {"08:45\r\n", 15, false}, {"08:46\r\n", 15, true},
        {"09:01\r\n", 15, false}, {" 9:00\r\n", 15, true},  {"", 15, false},
        {"xx\r\n09:00", 15, true}, {"23:55\r\n", 600, true}, {"12:00\r\n18:00\r\n", 60, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStateReportTask::due(QString::fromUtf8(c.timetable), to.addSecs(-c.windowMinutes * 60), to), c.due)
            << c.timetable << " " << c.windowMinutes;
}

namespace {

class ServerStateReportTest : public ::testing::Test {
protected:
    void SetUp() override { client = server.client(); }
    QString cell(const QString& sql)
    {
        RecordingSink sink;
        Select(*client, sink, sql);
        return sink.rows.empty() || sink.rows[0].empty() || sink.rows[0][0].isNull() ? QString()
                                                                                   : sink.rows[0][0].toString();
    }
    InProcessServer server{[](TServerConfig& c) {
        c.stepTasks = true;
        c.taskTimetables = true;
    }};
    std::unique_ptr<TJClient> client;
};

} // namespace

TEST_F(ServerStateReportTest, ARunMailsAndTextsTheOperatorsTheirMachines)
{
    // Any operator of a point with a machine, given an address and a phone.
    const QString employee = cell(QStringLiteral(
        "select first 1 p.operator1_employee_id from tbVM v join tbPoint p on p.id = v.point_id "
        "where v.isDeleted = 0 and p.operator1_employee_id is not null order by v.id"));
    ASSERT_FALSE(employee.isEmpty());
    TSystemRequests(*client).execSQL(QStringLiteral("update tbEmployee set mail = 'op@zorvix.example', "
                                                    "mobilePhone = '+79001234567' where id = ") + employee);
    const QString machines = cell(QStringLiteral("select count(*) from tbVM v join tbPoint p on p.id = v.point_id "
                                                 "where v.isDeleted = 0 and p.operator1_employee_id = ") + employee);
    const QString point = cell(QStringLiteral("select first 1 p.name from tbVM v join tbPoint p on p.id = v.point_id "
                                              "where v.isDeleted = 0 and p.operator1_employee_id = %1 order by v.id")
                                   .arg(employee));
    TSystemRequests(*client).setConsts(
        {1004}, {QStringLiteral("<root><mail_report><send_to_operator>True</send_to_operator>"
                                "<subject>Состояние</subject><vm_descr>#POINT#: #VM_STATE#</vm_descr>"
                                "<workday_timetable>10:00\r\n</workday_timetable>"
                                "<holiday_timetable>10:00\r\n</holiday_timetable></mail_report>"
                                "<sms_report><send_to_operator>1</send_to_operator><sms_count_limit>1</sms_count_limit>"
                                "<vm_descr>#POINT#</vm_descr><workday_timetable>10:00\r\n</workday_timetable>"
                                "<holiday_timetable>10:00\r\n</holiday_timetable></sms_report></root>")});
    const QString mailsBefore = cell(QStringLiteral("select count(*) from tbMailMessage"));
    const auto runAt = [&](const QDateTime& at) {
        server.server().stepTasks(at);
        TSystemRequests(*client).startStep(14600, QString(), true);
        server.server().stepTasks();
    };
    // Outside the quarter of an hour before 10:00 nothing is due.
    runAt(QDateTime(QDate::currentDate().addDays(1), QTime(9, 40)));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from tbMailMessage")), mailsBefore);

    runAt(QDateTime(QDate::currentDate().addDays(1), QTime(10, 5)));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from tbMailMessage where recipients = 'op@zorvix.example' and "
                                  "msgSubject = 'Состояние'")),
              QStringLiteral("1"));
    const QString body = cell(QStringLiteral("select first 1 msgText from tbMailMessage where recipients = "
                                             "'op@zorvix.example' order by id desc"));
    EXPECT_EQ(body.split(QStringLiteral("\r\n")).size(), machines.toInt()) << body.toStdString();
    EXPECT_TRUE(body.startsWith(point + QStringLiteral(": "))) << body.toStdString();
    // The SMS report keeps to its limit of one message.
    EXPECT_EQ(cell(QStringLiteral("select count(*) from tbSMS where phone = '+79001234567' and isIncoming = 0")),
              QStringLiteral("1"));
    EXPECT_EQ(cell(QStringLiteral("select first 1 smsText from tbSMS where phone = '+79001234567' order by id desc")),
              point);
}
