// zx-server --support: the provider's support desk over its demo, reached as
// the customers' programs reach it, with the fixed customer login: the
// numbers are the server's, and the staff answer a new request when the
// devices are stepped.

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "tasks/provider/BugTrackerRules.h"
#include "tasks/provider/fmBTNewUser.h"
#include "tasks/tests/SupportDeskSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerFixture.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SupportDeskEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class SupportDeskEndToEnd : public SupportDeskSuite {
protected:
    // Adds a request by plain SQL, with a customer, a number and a message count that are wrong on
    // purpose; the tests then look at what the server stored instead. The name goes into the
    // statement as it is, so it must hold no quote and no % followed by a digit, which a later arg
    // would replace.
    int newTask(int clientId, int userId, const QString& name, int priority = 2, int isPrivate = 0)
    {
        RunSQL(client, QStringLiteral("insert into tbBTTask (name, btTaskType_id, btUser_id, btTaskStatus_id, "
                                      "btTaskPriority_id, isPrivate, client_id, customer_id, task_no, message_count) "
                                      "values ('%1', 3, %2, 1, %3, %4, %5, 'C', 777, 55)")
                           .arg(name)
                           .arg(userId)
                           .arg(priority)
                           .arg(isPrivate)
                           .arg(clientId));
        // The new id is taken as the highest one, which holds only while nobody else adds a
        // request between the two statements.
        return value(QStringLiteral("select max(id) from tbBTTask")).toInt();
    }
    // Adds a message from the customer's side (isIncoming 1). The number 99 is again only what a
    // client might send; the server is expected to put its own count in its place.
    void message(int taskId, int userId, const QString& text)
    {
        RunSQL(client, QStringLiteral("insert into tbBTTaskMessage (btTask_id, message, isIncoming, btUser_id, "
                                      "message_no) values (%1, '%2', 1, %3, 99)")
                           .arg(taskId)
                           .arg(text)
                           .arg(userId));
    }
};

// The list's own query is wrapped as a subselect and counted, so BugTrackerListQuery must return
// text that can stand inside brackets. It takes the client, the user and the customer in this
// order; both persons belong to client 14800, and only the user differs.
TEST_F(SupportDeskEndToEnd, TheDemoCustomerSeesItsRequestsByTheListsQuery)
{
    // Иванов (14800) sees the two open requests and the closed one is his
    // too; Петрова's private wish is hers alone.
    const QString asIvanov = BugTrackerListQuery(QStringLiteral("14800"), QStringLiteral("14800"), QStringLiteral("ZX-DEMO"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from (") + asIvanov + QStringLiteral(")")), QStringLiteral("2"));
    const QString asPetrova = BugTrackerListQuery(QStringLiteral("14800"), QStringLiteral("14801"), QStringLiteral("ZX-DEMO"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from (") + asPetrova + QStringLiteral(")")), QStringLiteral("3"));
    // The answered error's last message is the desk's, with its author.
    EXPECT_EQ(value(QStringLiteral("select Q.task_no, Q.isIncoming, Q.last_message_author, Q.status from (") + asIvanov +
                    QStringLiteral(") Q where Q.id = 14801")),
              QStringLiteral("2 0 Котов Михаил В работе"));
    EXPECT_EQ(value(QStringLiteral("select message_count from tbBTTask where id = 14800")), QStringLiteral("3"));
}

// A new customer is made first, so its count must start from 1 whatever requests the demo customer
// already has.
TEST_F(SupportDeskEndToEnd, NumbersAreCountedPerCustomerByTheServer)
{
    RunSQL(client, QStringLiteral("insert into tbBTClient (name, customer_id) values ('ИП Соколов', 'C-148-1')"));
    const int other = value(QStringLiteral("select id from tbBTClient where customer_id = 'C-148-1'")).toInt();
    RunSQL(client, QStringLiteral("insert into tbBTUser (name, customer_id, client_id, login) values ('Соколов', "
                                  "'C-148-1', %1, 'Admin')")
                       .arg(other));
    // The user just added, by the highest id, as in newTask.
    const int user = value(QStringLiteral("select max(id) from tbBTUser")).toInt();
    // Whatever numbers a client sends, the server's count holds.
    const int first = newTask(other, user, QStringLiteral("Первая"));
    const int second = newTask(other, user, QStringLiteral("Вторая"));
    // newTask sent 777 and 55; the stored row must read 1 and 0, the customer's first request
    // without messages.
    EXPECT_EQ(value(QStringLiteral("select task_no, message_count from tbBTTask where id = %1").arg(first)),
              QStringLiteral("1 0"));
    EXPECT_EQ(value(QStringLiteral("select task_no from tbBTTask where id = %1").arg(second)), QStringLiteral("2"));
    message(second, user, QStringLiteral("раз"));
    message(second, user, QStringLiteral("два"));
    // Both messages were sent with number 99. The inner select sorts by the stored number before
    // list joins them, so "1,2" shows two distinct numbers from 1 up.
    EXPECT_EQ(value(QStringLiteral("select list(message_no, ',') from (select message_no from tbBTTaskMessage "
                                   "where btTask_id = %1 order by message_no)")
                        .arg(second)),
              QStringLiteral("1,2"));
    EXPECT_EQ(value(QStringLiteral("select message_count from tbBTTask where id = %1").arg(second)),
              QStringLiteral("2"));
    // A count written by hand does not stick.
    RunSQL(client, QStringLiteral("update tbBTTask set message_count = 40, task_no = 9 where id = %1").arg(second));
    // The update itself is accepted, but 9 and 40 must give way to the real values: second
    // request, two messages.
    EXPECT_EQ(value(QStringLiteral("select task_no, message_count from tbBTTask where id = %1").arg(second)),
              QStringLiteral("2 2"));
}

TEST_F(SupportDeskEndToEnd, TheStaffAnswerANewRequestAndItMovesOn)
{
    // newTask enters the request with status 1 and no answer, and the one message from the
    // customer makes it number 1 in the count.
    const int task = newTask(14800, 14800, QStringLiteral("Не работает печать"));
    message(task, 14800, QStringLiteral("Помогите"));
    EXPECT_GE(StepServerDevices(client), 1);
    // The join on message_no = message_count picks the last message, so one row shows the whole
    // answer: status moved from 1 to 2, two messages, the last one outgoing. Its author is found
    // through user_id, the staff column, and depends on the id of the request: an even one goes to
    // sergeeva, an odd one to kotov.
    EXPECT_EQ(value(QStringLiteral("select T.btTaskStatus_id, T.message_count, M.isIncoming, U.login from tbBTTask T "
                                   "join tbBTTaskMessage M on M.btTask_id = T.id and M.message_no = T.message_count "
                                   "join tbUser U on U.id = M.user_id where T.id = %1")
                        .arg(task)),
              QStringLiteral("2 2 0 %1").arg(task % 2 == 0 ? QStringLiteral("sergeeva") : QStringLiteral("kotov")));
    // Answered once: a second step leaves it be.
    StepServerDevices(client);
    // Still the customer's message and one answer; a third would mean that the staff had answered
    // themselves.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbBTTaskMessage where btTask_id = %1").arg(task)),
              QStringLiteral("2"));
}

struct RegistrationCase {
    const char* name;
    const char* phone;
    // Kept as text, as TBugTrackerInfo holds it, so that a case can pass something that is not a
    // number.
    const char* clientId;
    bool ok;
    // Compared as the start of the message shown. An empty string therefore accepts any wording,
    // but exactly one message must still appear.
    const char* warning; // nullptr: none
};

// The refusals come from different places: a name of blanks and a client id that is not a plain
// number have warnings of their own, while 999999 is well formed and fails only at the insert.
TEST_F(SupportDeskEndToEnd, RegistrationMakesThePersonOnlyWithANameAndAValidCustomer)
{
    const RegistrationCase cases[] = {
        {"  Смирнов Олег  ", " +7 903 000-11-22 ", "14800", true, nullptr},
        {"   ", "+7 903 000-11-22", "14800", false, "Укажите Ваше имя, пожалуйста."},
        {"Смирнов", "", "14800 or 1=1", false, "Неверный идентификатор клиента службы поддержки"},
        {"Смирнов", "", "999999", false, ""}, // no such customer: the server's refusal
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new prompt for each case, so the number of questions below belongs to this case alone.
        TScriptedPrompt answers;
        TPromptServiceScope scope(&answers);
        // The user id "0" stands for a person not registered yet. The dialog writes the new id
        // into this same object, which therefore has to outlive it.
        TBugTrackerInfo info{QString::fromUtf8(c.clientId), QStringLiteral("0"), QStringLiteral("ZX-DEMO")};
        const QString before = value(QStringLiteral("select count(*) from tbBTUser"));
        TfmBTNewUser dialog(client, info, QStringLiteral("smirnov"));
        dialog.edName()->setText(QString::fromUtf8(c.name));
        dialog.edPhone()->setText(QString::fromUtf8(c.phone));
        // Called directly instead of through exec, so no event loop runs. A refused accept leaves
        // result() at its initial Rejected.
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.ok);
        if (c.ok) {
            EXPECT_TRUE(answers.questions().isEmpty());
            // Stops the test here, because the id goes into the next query.
            ASSERT_NE(info.userId, QStringLiteral("0"));
            // The stored name and phone have lost the blanks around them, while those inside the
            // phone stay. No skype was given, so the column is null and coalesce shows it as "-".
            EXPECT_EQ(value(QStringLiteral("select name, customer_id, client_id, login, phone, coalesce(skype, '-') "
                                           "from tbBTUser where id = ") + info.userId),
                      QStringLiteral("Смирнов Олег ZX-DEMO 14800 smirnov +7 903 000-11-22 -"));
        } else {
            EXPECT_EQ(info.userId, QStringLiteral("0"));
            // A refusal must leave no trace: the id is still "0" and there are as many users as
            // before the dialog.
            EXPECT_EQ(value(QStringLiteral("select count(*) from tbBTUser")), before);
            // An assertion, since lastQuestion below needs a question to be there.
            ASSERT_EQ(answers.questions().size(), 1);
            EXPECT_TRUE(answers.lastQuestion().text.startsWith(QString::fromUtf8(c.warning)))
                << answers.lastQuestion().text.toStdString();
        }
    }
}

// The name is filled in and the client is valid, so accept would have registered this person; only
// the cancelling keeps the row count and the id as they were.
TEST_F(SupportDeskEndToEnd, CancellingTheRegistrationMakesNobody)
{
    TBugTrackerInfo info{QStringLiteral("14800"), QStringLiteral("0"), QStringLiteral("ZX-DEMO")};
    const QString before = value(QStringLiteral("select count(*) from tbBTUser"));
    TfmBTNewUser dialog(client, info, QStringLiteral("smirnov"));
    dialog.edName()->setText(QStringLiteral("Смирнов"));
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(info.userId, QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbBTUser")), before);
}

} // namespace
