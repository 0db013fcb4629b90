// The server's mail: how the simulated main and reserve servers decide a
// message's fate, the outbox's passes over the journal, the CRM reminders it
// queues, and its step through the control request.

#include "appserver/simulator/mail/MailOutbox.h"
#include "appserver/simulator/mail/MailService.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(MailOutboxOnServer, "e2e");
ZX_SUITE_LABELS(MailOutboxControl, "e2e");

using namespace zx;
using namespace zx::test;

TEST(MailOutboxDelivery, EachAddressDecidesByItsDomain)
{
    const QString bad = QStringLiteral("Неверный адрес получателя: ");
    const QString both = TMailOutbox::refusedByBothText();
    struct Case {
        const char* recipients;
        bool sent;
        bool reserve;
        QString error;
    } const cases[] = {
        {"ivanov@zorvix.example", true, false, {}},
        {"a@b", true, false, {}},
        {" one@a.ru, two@b.ru ; three@c.ru ", true, false, {}},
        {"Иванов И.П.", false, false, bad + QStringLiteral("Иванов И.П.")},
        {"ok@a.ru, nobody", false, false, bad + QStringLiteral("nobody")},
        {"a@@b.ru", false, false, bad + QStringLiteral("a@@b.ru")},
        {"a b@c.ru", false, false, bad + QStringLiteral("a b@c.ru")},
        {"a@-c.ru", false, false, bad + QStringLiteral("a@-c.ru")},
        {"a@c..ru", false, false, bad + QStringLiteral("a@c..ru")},
        {"", false, false, bad},
        {" , ; ", false, false, bad + QStringLiteral(", ;")},
        // The main server refuses ".invalid"; the reserve one sends it...
        {"x@sklad.invalid", true, true, {}},
        {"ok@a.ru, x@SKLAD.INVALID", true, true, {}},
        // ...unless the domain is down for both.
        {"x@down.invalid", false, true, both},
        {"ok@a.ru; y@Down.Invalid", false, true, both},
        // A bad address is told before any server is tried.
        {"bad, y@down.invalid", false, false, bad + QStringLiteral("bad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipients);
        const TMailOutbox::TOutcome o = TMailOutbox::deliver(QString::fromUtf8(c.recipients));
        EXPECT_EQ(o.sent, c.sent);
        EXPECT_EQ(o.reserve, c.reserve);
        EXPECT_EQ(o.error, c.error);
    }
}

class MailOutboxOnServer : public FreshDemoServer {
protected:
    // The message's state as "sent|error|reserve".
    QString state(int id)
    {
        return row(QStringLiteral("select trim(iif(sentTime is null, 'waiting', 'sent')), coalesce(send_error, '-'), "
                                  "reserve_server from tbMailMessage where id = %1")
                       .arg(id));
    }
    // Texts go as values: the statement's own bytes are not the database's
    // code page.
    int insertMail(const char* recipients, const char* error = nullptr, bool sent = false, int id = 0)
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr,
                    "insert into tbMailMessage (id, recipients, msgSubject, send_error, sentTime) values "
                    "(?, ?, ?, ?, iif(? = 1, current_timestamp, null))",
                    {id ? TJValue(id) : TJValue(), TJValue(QString::fromUtf8(recipients)), TJValue(QStringLiteral("Проверка")),
                     error ? TJValue(QString::fromUtf8(error)) : TJValue(), TJValue(sent ? 1 : 0)});
        tr.commit();
        return id ? id : row(QStringLiteral("select max(id) from tbMailMessage")).toInt();
    }
    // Ivanov's call (task 10) reminded by mail shift minutes before a start
    // startInMinutes from the database's now.
    void remindCall(int startInMinutes, int shift)
    {
        exec(QStringLiteral("update tbCRMTask set mail_reminding = 1, mail_reminding_shift = %1, crmTaskStatus_id = 2, "
                            "planned_start_dt = cast(dateAdd(minute, %2, current_timestamp) as date), "
                            "planned_start_tm = substring(cast(cast(dateAdd(minute, %2, current_timestamp) as time) "
                            "as varchar(13)) from 1 for 5) where id = 10")
                 .arg(shift)
                 .arg(startInMinutes));
    }
    int reminders() { return row(QStringLiteral("select count(*) from tbCrmTaskMailReminding")).toInt(); }

    TMailOutbox outbox;
};

TEST_F(MailOutboxOnServer, APassSendsOrRefusesEachWaitingMessageOnce)
{
    const int sent = insertMail("office@romashka.example");
    const int badAddress = insertMail("Иванов И.П.");
    const int reserve = insertMail("smirnov@sklad.invalid");
    const int down = insertMail("office@down.invalid");
    // Already decided: the outbox leaves them as they are.
    insertMail("x@y.ru", "Старая ошибка", false, 13290);
    insertMail("Иванов", nullptr, true, 13291);

    const TMailOutbox::TPass pass = outbox.step(*db);
    EXPECT_GE(pass.sent, 2);
    EXPECT_GE(pass.failed, 2);
    EXPECT_EQ(state(sent), "sent - 0");
    EXPECT_EQ(state(badAddress), QStringLiteral("waiting Неверный адрес получателя: Иванов И.П. 0"));
    EXPECT_EQ(state(reserve), "sent - 1");
    EXPECT_EQ(state(down), "waiting " + TMailOutbox::refusedByBothText() + " 1");
    EXPECT_EQ(state(13290), QStringLiteral("waiting Старая ошибка 0"));
    EXPECT_EQ(state(13291), "sent - 0");
    // The demo's waiting message went too: nothing waits any more.
    EXPECT_EQ(row("select count(*) from tbMailMessage where sentTime is null and coalesce(send_error, '') = ''"), "0");

    const QString sentAt = row(QStringLiteral("select sentTime from tbMailMessage where id = %1").arg(sent));
    const TMailOutbox::TPass again = outbox.step(*db);
    EXPECT_EQ(again.sent + again.failed, 0);
    EXPECT_EQ(row(QStringLiteral("select sentTime from tbMailMessage where id = %1").arg(sent)), sentAt);
}

TEST_F(MailOutboxOnServer, TheMailSettingsServersSendTheBackupSecond)
{
    // The demo's setting: the provider's server with its account, the office
    // relay as the backup. The setting is kept with scrambled passwords.
    const QString demo = row(QStringLiteral("select constValue from tbConst where constType = 1005"));
    const auto setting = [&](const QString& mainPassword, int backupPort) {
        QString text = demo;
        text.replace(QStringLiteral("542C446FA897D27C88"), mainPassword);
        text.replace(QStringLiteral("<port2>25</port2>"), QStringLiteral("<port2>%1</port2>").arg(backupPort));
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbConst set constValue = ? where constType = 1005", {TJValue(text)});
        tr.commit();
    };
    const auto outboxHost = [&](int id) {
        return row(QStringLiteral("select host from tbSimMailOutbox where mailMessage_id = %1").arg(id));
    };
    struct Case {
        const char* what;
        QString password;
        int backupPort;
        QString state;
        QString host;
    } const cases[] = {
        {"the main server", QStringLiteral("542C446FA897D27C88"), 25, "sent - 0", "smtp.zorvix-demo.ru"},
        {"a refused login goes by the backup", QStringLiteral("wrong"), 25, "sent - 1", "mail.vending-office.ru"},
        {"both refused", QStringLiteral("wrong"), 2525, "waiting "
             + TMailService::badLoginText(QStringLiteral("smtp.zorvix-demo.ru")) + " "
             + TMailService::wrongPortText(QStringLiteral("mail.vending-office.ru"), 2525) + " 1", "<no row>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setting(c.password, c.backupPort);
        const int id = insertMail("office@romashka.example");
        outbox.step(*db);
        EXPECT_EQ(state(id), c.state);
        EXPECT_EQ(outboxHost(id), c.host);
    }
    setting(QStringLiteral("542C446FA897D27C88"), 25);
}

TEST_F(MailOutboxOnServer, AReminderIsQueuedOncePerTaskAndReminderTime)
{
    // Not due yet: the start is an hour off, the shift half an hour.
    remindCall(60, 30);
    EXPECT_EQ(outbox.step(*db).queued, 0);

    remindCall(20, 30);
    const int before = row("select max(id) from tbMailMessage").toInt();
    EXPECT_EQ(outbox.step(*db).queued, 1);
    EXPECT_EQ(row(QStringLiteral("select recipients, msgSubject, user_id = (select id from tbUser where login = "
                                 "'ivanov'), trim(iif(sentTime is null, 'waiting', 'sent')) from tbMailMessage where id > %1")
                      .arg(before)),
              QStringLiteral("ivanov@zorvix.example Напоминание о задаче: Позвонить по аренде места True sent"));
    EXPECT_EQ(reminders(), 1);
    // The same reminder time again: nothing more.
    EXPECT_EQ(outbox.step(*db).queued, 0);
    EXPECT_EQ(row(QStringLiteral("select count(*) from tbMailMessage where id > %1").arg(before)), "1");

    // The start moved: a new reminder time, a new mail.
    remindCall(25, 30);
    EXPECT_EQ(outbox.step(*db).queued, 1);
    EXPECT_EQ(reminders(), 2);
}

TEST_F(MailOutboxOnServer, NoReminderForTasksThatNeedNone)
{
    struct Case {
        const char* name;
        const char* change;
    } const cases[] = {
        {"no mail reminder", "update tbCRMTask set mail_reminding = 0 where id = 10"},
        {"done", "update tbCRMTask set crmTaskStatus_id = 6 where id = 10"},
        {"cancelled", "update tbCRMTask set crmTaskStatus_id = 4 where id = 10"},
        {"executor without address", "update tbEmployee set mail = null where id = 2"},
        {"deleted", "update tbCRMTask set isDeleted = 1 where id = 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remindCall(10, 30);
        exec(c.change);
        EXPECT_EQ(outbox.step(*db).queued, 0);
        exec("update tbCRMTask set isDeleted = 0 where id = 10");
        exec("update tbEmployee set mail = 'ivanov@zorvix.example' where id = 2");
    }
    // A start that passed long ago is not mailed after the fact.
    remindCall(-120, 30);
    EXPECT_EQ(outbox.step(*db).queued, 0);
    EXPECT_EQ(reminders(), 0);
}

class MailOutboxControl : public ::testing::Test {};

TEST_F(MailOutboxControl, TheControlTextMailRunsAPass)
{
    InProcessServer server([](TServerConfig& c) { c.faults = true; });
    TJClient client;
    server.prepare(client);
    RunSQL(client, QStringLiteral("insert into tbMailMessage (id, recipients) values (13292, 'bad address')"));
    // The demo's afternoon call is mailed half an hour ahead: the pass would
    // queue it when the suite runs then.
    RunSQL(client, QStringLiteral("update tbCRMTask set mail_reminding = 0"));
    const QStringList answer = ControlServer(client, {QStringLiteral("mail")});
    ASSERT_EQ(answer.size(), 1);
    // The demo's waiting message is sent, this one refused.
    EXPECT_EQ(answer[0], "0 1 1");
    EXPECT_EQ(FirstRowText(client, QStringLiteral("select send_error from tbMailMessage where id = 13292")),
              QStringLiteral("Неверный адрес получателя: bad address"));
    EXPECT_EQ(ControlServer(client, {QStringLiteral("mail")}).value(0), "0 0 0");
}
