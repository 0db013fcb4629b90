// The notifications of the notification setting: the tags of a message, the
// quiet intervals, and passes over the wire that tell a machine's operator of
// its events by mail and SMS within the day's limit, hold them through the
// quiet time, and text him the audits delivered in time.

#include "appserver/EventNotices.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/SystemRequests.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerEventNoticesTest, "e2e");

using namespace zx;
using namespace zx::test;

TEST(EventNoticeTexts, EveryTagIsReplacedOnce)
{
    TEventNotices::TEvent e;
    e.type = QStringLiteral("Ошибка ТА");
    e.state = QStringLiteral("Нет воды #POINT#");
    e.time = QDateTime(QDate(2026, 12, 16), QTime(8, 5));
    e.subdivision = QStringLiteral("Север");
    e.point = QStringLiteral("ТЦ Радуга");
    e.model = QStringLiteral("Saeco");
    e.serialNumber = QStringLiteral("SN-1");
    e.location = QStringLiteral("ул. Ленина, 1");
    e.auditType = QStringLiteral("По расписанию");
    e.auditNo = QStringLiteral("715");
    e.auditTime = QDateTime(QDate(2026, 12, 15), QTime(23, 59));
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#EVENT_TYPE#: #EVENT_TIME#, #EVENT_DATE_TIME#", "Ошибка ТА: 08:05, 16.12.2026 08:05"},
        {"#SUBDIVISION#/#POINT#/#MODEL#/#SERIAL_NUMBER#/#LOCATION#", "Север/ТЦ Радуга/Saeco/SN-1/ул. Ленина, 1"},
        // A value holding a tag is not filled in again.
        {"#VM_STATE#", "Нет воды #POINT#"},
        // Both names of the file's number.
        {"#AUDIT_TYPE# №#AUDIT_NO# (#FILE_NO#) от #AUDIT_TM#", "По расписанию №715 (715) от 15.12.2026 23:59"},
        {"#UNKNOWN# ## #POINT", "#UNKNOWN# ## #POINT"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEventNotices::compose(QString::fromUtf8(c.text), e), QString::fromUtf8(c.expected)) << c.text;
}

TEST(EventNoticeTexts, QuietIntervalsAsTheDialogStoresThem)
{
    const struct {
        const char* interval;
        int hour, minute;
        bool quiet;
    } cases[] = {
        {"12:00-13:00", 12, 0, true},  {"12:00-13:00", 12, 59, true}, {"12:00-13:00", 13, 0, false},
        {"22:00-07:00", 23, 30, true}, {"22:00-07:00", 6, 59, true},  {"22:00-07:00", 7, 0, false},
        {"22:00-07:00", 12, 0, false}, {" 9: 5-10:00", 9, 5, true},   {" 9: 5-10:00", 9, 4, false},
        {"  :  -  :  ", 0, 0, false},  {"10:00-10:00", 10, 0, false}, {"10:00-  :  ", 11, 0, false},
        {"25:00-26:00", 1, 0, false},  {"", 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEventNotices::quiet(QString::fromUtf8(c.interval), QTime(c.hour, c.minute)), c.quiet)
            << c.interval << " " << c.hour << ":" << c.minute;
}

namespace {

// One server for the suite: each test starts the notifications afresh at a
// moment of its own, on a machine of its own.
class ServerEventNoticesTest : public SharedServerTest {
protected:
    void SetUp() override
    {
        client = server().client();
        RunSQL(*client, QStringLiteral("delete from tbEventNoticeRun"));
    }
    QString cell(const QString& sql) { return FirstRowText(*client, sql); }
    void exec(const QString& sql) { RunSQL(*client, sql); }
    // "mails sms audits" of a pass at that moment.
    QString pass(const QDateTime& at)
    {
        return ControlServer(*client, {QStringLiteral("notices,at=") + at.toString(Qt::ISODate)}).value(0);
    }
    static QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

    // The n-th machine (in id order) whose point has an operator; he is
    // given an address and a phone of his own.
    struct TMachine {
        QString id, terminal, point, model, serial, mail, phone;
    };
    TMachine machine(int n)
    {
        TMachine m;
        const QString where = QStringLiteral(
            "from tbVM v join tbPoint p on p.id = v.point_id left join tbVMModel md on md.id = v.vmModel_id "
            "where v.isDeleted = 0 and p.operator1_employee_id is not null");
        m.id = cell(QStringLiteral("select v.id %1 order by v.id rows %2 to %2").arg(where).arg(n + 1));
        const QString employee = cell(QStringLiteral("select p.operator1_employee_id from tbVM v join tbPoint p on "
                                                     "p.id = v.point_id where v.id = ") + m.id);
        m.terminal = cell(QStringLiteral("select terminal_id from tbVM where id = ") + m.id);
        m.point = cell(QStringLiteral("select p.name from tbVM v join tbPoint p on p.id = v.point_id where v.id = ") + m.id);
        m.model = cell(QStringLiteral("select md.name from tbVM v join tbVMModel md on md.id = v.vmModel_id where v.id = ")
                       + m.id);
        m.serial = cell(QStringLiteral("select serialNumber from tbVM where id = ") + m.id);
        m.mail = QStringLiteral("op%1@zorvix.example").arg(m.id);
        m.phone = QStringLiteral("+7900555%1").arg(m.id.toInt(), 4, 10, QLatin1Char('0'));
        // Other machines of the point share their operator: each test
        // counts by the machine's own rows, and by its own address.
        exec(QStringLiteral("update tbEmployee set mail = '%1', mobilePhone = '%2' where id = %3")
                 .arg(m.mail, m.phone, employee));
        return m;
    }
    void setting(const QString& xml) { TSystemRequests(*client).setConsts({1004}, {xml}); }
    void downtime(const TMachine& m, const char* code, const QDateTime& from)
    {
        exec(QStringLiteral("insert into tbVmError (vm_id, tm, error_code) values (%1, '%2', '%3')")
                 .arg(m.id, stamp(from), QLatin1String(code)));
    }
    void ends(const TMachine& m, const char* code, const QDateTime& at)
    {
        exec(QStringLiteral("update tbVmError set end_tm = '%1' where vm_id = %2 and error_code = '%3' and end_tm is null")
                 .arg(stamp(at), m.id, QLatin1String(code)));
    }
    QString count(const QString& table, const QString& condition)
    {
        return cell(QStringLiteral("select count(*) from %1 where %2").arg(table, condition));
    }
    std::unique_ptr<TJClient> client;
};

} // namespace

TEST_F(ServerEventNoticesTest, EventsReachTheOperatorByMailAndBySmsWithinTheDaysLimit)
{
    const TMachine m = machine(0);
    setting(QStringLiteral(
        "<root><mail_notification><send_to_operator>True</send_to_operator><send_to_coordinator>False</send_to_coordinator>"
        "<send_on_disconnection>True</send_on_disconnection><send_on_normal_state>True</send_on_normal_state>"
        "<subject>#EVENT_TYPE#: #POINT#</subject><message>#VM_STATE# #EVENT_DATE_TIME# #MODEL# #SERIAL_NUMBER#</message>"
        "<forbidden_interval_workday_1>  :  -  :  </forbidden_interval_workday_1></mail_notification>"
        "<sms_notification><send_to_operator>1</send_to_operator><send_on_disconnection>True</send_on_disconnection>"
        "<send_on_normal_state>True</send_on_normal_state><limit>2</limit><message>#EVENT_TYPE# #VM_STATE#</message>"
        "</sms_notification><criteria><disconnection_delay>30</disconnection_delay>"
        "<no_change_is_error>False</no_change_is_error></criteria></root>"));
    const QDateTime t0 = DemoAt(3, QTime(10, 0));
    // The first pass only marks where the notifications begin.
    EXPECT_EQ(pass(t0), "0 0 0");

    downtime(m, "EN2", t0.addSecs(60));
    downtime(m, "0*5", t0.addSecs(120)); // short of change: no error by this setting
    downtime(m, "0*2", t0.addSecs(180));
    const QString mailTo = QStringLiteral("recipients = '%1'").arg(m.mail);
    const QString smsTo = QStringLiteral("phone = '%1' and isIncoming = 0").arg(m.phone);
    // The terminal is told off line only after the delay of 30 minutes.
    EXPECT_EQ(pass(t0.addSecs(10 * 60)), "1 1 0");
    EXPECT_EQ(cell(QStringLiteral("select msgSubject from tbMailMessage where ") + mailTo),
              QStringLiteral("Ошибка ТА: ") + m.point);
    EXPECT_EQ(cell(QStringLiteral("select msgText from tbMailMessage where ") + mailTo),
              QStringLiteral("Ошибка купюроприёмника %1 %2 %3")
                  .arg(t0.addSecs(60).toString(QStringLiteral("dd.MM.yyyy hh:mm")), m.model, m.serial));
    EXPECT_EQ(cell(QStringLiteral("select smsText from tbSMS where ") + smsTo),
              QStringLiteral("Ошибка ТА Ошибка купюроприёмника"));
    // A pass over the same time tells nothing again.
    EXPECT_EQ(pass(t0.addSecs(10 * 60)), "0 0 0");

    EXPECT_EQ(pass(t0.addSecs(40 * 60)), "1 1 0");
    EXPECT_EQ(count(QStringLiteral("tbSMS"), smsTo + QStringLiteral(" and smsText = 'Отсоединение терминала ТА не отвечает'")),
              "1");

    // The error put right and the terminal back: two mails, no SMS past the
    // machine's limit of two a day.
    ends(m, "EN2", t0.addSecs(45 * 60));
    ends(m, "0*2", t0.addSecs(46 * 60));
    EXPECT_EQ(pass(t0.addSecs(50 * 60)), "2 0 0");
    EXPECT_EQ(count(QStringLiteral("tbMailMessage"),
                    mailTo + QStringLiteral(" and msgSubject in ('Устранение ошибки ТА: %1', "
                                            "'Восстановление связи с терминалом: %1')")
                                 .arg(m.point)),
              "2");
    EXPECT_EQ(count(QStringLiteral("tbSMS"), smsTo), "2");
    // An event dated inside a window already passed, committed only now, as
    // a device's row is a moment after its time, is still told, once.
    downtime(m, "EC2", t0.addSecs(49 * 60));
    EXPECT_EQ(pass(t0.addSecs(55 * 60)), "1 0 0");
    EXPECT_EQ(pass(t0.addSecs(56 * 60)), "0 0 0");
    // The next day the limit starts again.
    downtime(m, "EJ1", t0.addDays(1));
    EXPECT_EQ(pass(t0.addDays(1).addSecs(60)), "1 1 0");
}

TEST_F(ServerEventNoticesTest, TheQuietIntervalHoldsEventsUntilItEnds)
{
    const TMachine m = machine(1);
    // The same night on working days and days off, so the day's kind does not matter.
    setting(QStringLiteral(
        "<root><sms_notification><send_to_operator>True</send_to_operator><limit>5</limit>"
        "<message>#EVENT_TIME# #VM_STATE#</message>"
        "<forbidden_interval_workday_1>22:00-07:00</forbidden_interval_workday_1>"
        "<forbidden_interval_holiday_2>22:00- 7:00</forbidden_interval_holiday_2>"
        "</sms_notification></root>"));
    const QDateTime evening = DemoAt(6, QTime(21, 0));
    EXPECT_EQ(pass(evening), "0 0 0");
    downtime(m, "EA1", evening.addSecs(2 * 3600)); // 23:00
    EXPECT_EQ(pass(evening.addSecs(150 * 60)), "0 0 0");
    EXPECT_EQ(pass(evening.addSecs(9 * 3600)), "0 0 0"); // 06:00
    EXPECT_EQ(pass(evening.addSecs(10 * 3600 + 5 * 60)), "0 1 0");
    EXPECT_EQ(cell(QStringLiteral("select smsText from tbSMS where phone = '%1'").arg(m.phone)),
              QStringLiteral("23:00 Нет воды"));
}

TEST_F(ServerEventNoticesTest, AnAuditDeliveredInTimeIsTextedToThePointsOperator)
{
    const TMachine m = machine(2);
    const QDateTime t0 = DemoAt(9, QTime(12, 0));
    EXPECT_EQ(pass(t0), "0 0 0");
    const auto audit = [&](int madeMinutes, int deliveredMinutes) {
        exec(QStringLiteral("insert into tbVMAudit (vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt) "
                            "values (%1, %2, '%3', 'EVA', 1, '%4')")
                 .arg(m.id, m.terminal.isEmpty() ? QStringLiteral("null") : m.terminal,
                      stamp(t0.addSecs(madeMinutes * 60)), stamp(t0.addSecs(deliveredMinutes * 60))));
        return cell(QStringLiteral("select max(id) from tbVMAudit where vm_id = ") + m.id);
    };
    setting(QStringLiteral("<root><audit_delivery><send_sms>True</send_sms><max_delay>20</max_delay>"
                           "<message>#AUDIT_TYPE# №#FILE_NO# от #AUDIT_TM# - #POINT#</message></audit_delivery></root>"));
    const QString inTime = audit(1, 15);
    audit(2, 40); // too late: the operator has left
    EXPECT_EQ(pass(t0.addSecs(45 * 60)), "0 1 1");
    EXPECT_EQ(cell(QStringLiteral("select smsText from tbSMS where phone = '%1'").arg(m.phone)),
              QStringLiteral("По расписанию №%1 от %2 - %3")
                  .arg(inTime, t0.addSecs(60).toString(QStringLiteral("dd.MM.yyyy hh:mm")), m.point));

    // An empty message is the dialog's default, with the number for #AUDIT_NO#.
    setting(QStringLiteral("<root><audit_delivery><send_sms>True</send_sms><max_delay>0</max_delay>"
                           "<message></message></audit_delivery></root>"));
    const QString next = audit(50, 55);
    audit(60, 75); // past the delay of 10 a stored 0 stands for
    EXPECT_EQ(pass(t0.addSecs(80 * 60)), "0 1 1");
    EXPECT_EQ(count(QStringLiteral("tbSMS"),
                    QStringLiteral("phone = '%1' and smsText = 'По расписанию №%2 от %3 - %4 %5'")
                        .arg(m.phone, next, t0.addSecs(50 * 60).toString(QStringLiteral("dd.MM.yyyy hh:mm")), m.model,
                             m.serial)),
              "1");

    // Switched off, deliveries pass unannounced and are not told later.
    setting(QStringLiteral("<root><audit_delivery><send_sms>False</send_sms></audit_delivery></root>"));
    audit(90, 91);
    EXPECT_EQ(pass(t0.addSecs(95 * 60)), "0 0 0");
    setting(QStringLiteral("<root><audit_delivery><send_sms>True</send_sms></audit_delivery></root>"));
    EXPECT_EQ(pass(t0.addSecs(100 * 60)), "0 0 0");
}

TEST_F(ServerEventNoticesTest, AFloodIsToldOverSeveralPassesAndNothingIsLost)
{
    const TMachine m = machine(3);
    setting(QStringLiteral("<root><mail_notification><send_to_operator>True</send_to_operator>"
                           "<subject>#EVENT_TIME#</subject></mail_notification></root>"));
    const QDateTime t0 = DemoAt(15, QTime(8, 0));
    EXPECT_EQ(pass(t0), "0 0 0");
    const int flood = TEventNotices::kMaxEventsPerPass + 1;
    exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                        "insert into tbVmError (vm_id, tm, error_code) values (%2, dateadd(:i second to "
                        "cast('%3' as timestamp)), 'EA1'); i = i + 1; end end")
             .arg(flood)
             .arg(m.id, stamp(t0.addSecs(60))));
    EXPECT_EQ(pass(t0.addSecs(3600)), QStringLiteral("%1 0 0").arg(TEventNotices::kMaxEventsPerPass));
    EXPECT_EQ(pass(t0.addSecs(3601)), "1 0 0");
    EXPECT_EQ(count(QStringLiteral("tbMailMessage"), QStringLiteral("recipients = '%1'").arg(m.mail)),
              QString::number(flood));
}

TEST_F(ServerEventNoticesTest, ABrokenSettingSendsNothingAndTheControlTextIsChecked)
{
    EXPECT_EQ(pass(DemoAt(12, QTime(9, 0))), "0 0 0");
    setting(QStringLiteral("<root><mail_notification>"));
    EXPECT_EQ(pass(DemoAt(12, QTime(9, 30))), "0 0 0");
    try {
        ControlServer(*client, {QStringLiteral("notices,at=tomorrow")});
        ADD_FAILURE() << "a moment that is none was taken";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("notices,at="))) << e.message().toStdString();
    }
}
