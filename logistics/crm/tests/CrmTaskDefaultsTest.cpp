// The defaults of a new task read from the demo server: the user's employee
// and type 1 in one batch, and the refusal for a user without an employee.

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "logistics/crm/CrmTaskDefaults.h"
#include "logistics/crm/CrmTaskRules.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

ZX_SUITE_LABELS(CrmTaskDefaultsOnServer, "e2e");

namespace {

class CrmTaskDefaultsOnServer : public ServerSuite {
protected:
    static void SetUpTestSuite() { shareServer(); }
};

// Records the assignments in order.
class OrderRecord : public TCrmTaskRecordPort {
public:
    QHash<QString, QVariant> values;
    // QHash keeps no insertion order, so the sequence is held apart. A field assigned twice would
    // appear here twice but only once in values.
    QStringList order;
    QVariant value(const QString& field) const override { return values.value(field); }
    QVariant prevValue(const QString&) const override { return {}; }
    // No rules are called back here, so the list holds just what applyTo itself assigns, with no
    // follow-up assignments from a cascade.
    void setValue(const QString& field, const QVariant& value) override
    {
        order << field;
        values.insert(field, value);
    }
};

} // namespace

TEST_F(CrmTaskDefaultsOnServer, AUsersEmployeeIsAuthorAndExecutorAndTypeOneComesWithItsFlags)
{
    TJClient ivanov;
    ASSERT_TRUE(logIn(ivanov, QStringLiteral("ivanov"), QStringLiteral("123")));
    const TCrmTaskDefaults defaults = TCrmTaskDefaults::load(ivanov);
    EXPECT_EQ(defaults.employeeId, 2);
    EXPECT_EQ(defaults.employeeName, "Иванов Иван Петрович");
    ASSERT_TRUE(defaults.hasType);
    EXPECT_EQ(defaults.typeName, "Звонок");
    EXPECT_EQ(defaults.hasDuration, 0);
    EXPECT_EQ(defaults.hasClient, 1);

    OrderRecord record;
    defaults.applyTo(record);
    // The whole sequence is compared, so a swapped, missing or extra assignment fails: first the
    // status, then both employee ids, both employee names, and last the type with its flags.
    EXPECT_EQ(record.order, QStringList({"crmTaskStatus_id", "author_employee_id", "exec_employee_id",
                                         "author_employee", "exec_employee", "crmTaskType_id", "crmTaskType",
                                         "hasDeadline", "hasDuration", "hasClient", "isUninterrupted"}));
    EXPECT_EQ(record.values.value("crmTaskStatus_id").toInt(), int(CrmStatusCreated));
    EXPECT_EQ(record.values.value("exec_employee").toString(), "Иванов Иван Петрович");
}

TEST_F(CrmTaskDefaultsOnServer, AUserWithoutEmployeeCannotCreateATask)
{
    TJClient admin;
    ASSERT_TRUE(logIn(admin));
    try {
        TCrmTaskDefaults::load(admin);
        // Reached only when load returns normally. A bare check that something is thrown would not
        // do, because the message text is compared too.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Для создания задачи необходимо сопоставить пользователя с сотрудником (пункт меню "
                               "\"Администрирование > Пользователи\").");
    }
}

// Needs no server: the defaults are filled by hand and hasType keeps its initial value.
TEST(CrmTaskDefaults, WithoutTypeOneOnlyTheStatusAndTheEmployeeAreSet)
{
    TCrmTaskDefaults defaults;
    defaults.employeeId = 4;
    defaults.employeeName = QStringLiteral("Петрова");
    OrderRecord record;
    defaults.applyTo(record);
    // Five are the status, two employee ids and two employee names, the part that precedes the
    // type in the eleven assignments of a full set.
    EXPECT_EQ(record.order.size(), 5);
    EXPECT_FALSE(record.values.contains("crmTaskType_id"));
}
