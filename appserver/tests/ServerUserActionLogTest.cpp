// The log of the commands users send: one row per kernel request with its
// outcome, written whether the command went through or was refused, and the
// connection's user as the login left it in the session.

#include "appserver/UserActionLog.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/services/KernelKinds.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(UserActionDescription, "unit");
ZX_SUITE_LABELS(ServerUserActionLogTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString ualOpt(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

TEST(UserActionDescription, TheTargetAndTheSumFollowTheCommandsLayout)
{
    const struct {
        uint16_t kind;
        std::vector<TJValue> params;
        const char* vm;
        const char* terminal;
        const char* amount;
    } cases[] = {
        {kernel::kAddVmCredit, {TJValue(31), TJValue(100.5), TJValue(0.0), TJValue(QStringLiteral("t"))}, "31", "-", "100.5"},
        {kernel::kDispenseVmCash, {TJValue(32), TJValue(250.0)}, "32", "-", "250"},
        {kernel::kRefundWebMoney, {TJValue(QStringLiteral("tx")), TJValue(7.0)}, "-", "-", "7"},
        {kernel::kBlockVm, {TJValue(33)}, "33", "-", "-"},
        {kernel::kRebootTerminal, {TJValue(302)}, "-", "302", "-"},
        {kernel::kSwitchOnPosTerminalPower, {TJValue(301)}, "-", "301", "-"},
        {kernel::kFillWorkdays, {TJValue(1.0), TJValue(2.0)}, "-", "-", "-"},
        // What a hostile client sends leaves the fields empty instead of failing.
        {kernel::kAddVmCredit, {}, "-", "-", "-"},
        {kernel::kAddVmCredit, {TJValue(QStringLiteral("x")), TJValue(QStringLiteral("y"))}, "-", "-", "-"},
        {kernel::kDispenseVmCash, {TJValue(32), TJValue(1e300)}, "32", "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const TUserAction a = TUserActionLog::describe(c.kind, c.params);
        EXPECT_EQ(ualOpt(a.vmId), QLatin1String(c.vm));
        EXPECT_EQ(ualOpt(a.terminalId), QLatin1String(c.terminal));
        EXPECT_EQ(a.amount ? QString::number(*a.amount) : QStringLiteral("-"), QLatin1String(c.amount));
    }
}

TEST(UserActionDescription, TheDescriptionNamesTheCommandAndStaysBounded)
{
    EXPECT_EQ(TUserActionLog::describe(kernel::kDispenseVmCash, {TJValue(32), TJValue(250.0)}).descr,
              QStringLiteral("dispenseVmCash(32; 250)"));
    std::vector<TJValue> many(5000, TJValue(QString(90, QLatin1Char('a'))));
    many.push_back(TJValue::fromBytes(QByteArray(100000, 'b')));
    const TUserAction a = TUserActionLog::describe(kernel::kWriteTalentoSettings, many);
    EXPECT_LE(a.descr.size(), TUserActionLog::kMaxText);
    EXPECT_TRUE(a.descr.startsWith(QStringLiteral("writeTalentoSettings(")));
}

class ServerUserActionLogTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    // The newest log row: type, user, result, amount, err, terminal, vm.
    QString lastRow()
    {
        return value(QStringLiteral(
            "select first 1 l.userActionType_id, u.login, r.name, coalesce(l.amount, -1) a, coalesce(l.err, '-') e, "
            "coalesce(l.terminal_id, 0) t, coalesce(l.vm_id, 0) v from tbUserActionLog l "
            "left join tbUser u on u.id = l.sys_user_id left join tbUserActionResult r on r.id = l.userActionResult_id "
            "order by l.id desc"));
    }
    int rows() { return value(QStringLiteral("select count(*) from tbUserActionLog")).toInt(); }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerUserActionLogTest, TheLoginLeavesTheUserInTheSessionForTriggers)
{
    const QString id = value(QStringLiteral("select id from tbUser where login = 'ivanov'"));
    auto ivanov = s_server->client(QStringLiteral("ivanov"), QStringLiteral("123"));
    EXPECT_EQ(FirstRowText(*ivanov, QStringLiteral("select rdb$get_context('USER_SESSION', 'ZX_USER_ID') "
                                                   "from rdb$database")),
              id);
}

TEST_F(ServerUserActionLogTest, ACommandCarriedOutIsLoggedWithItsUserTargetAndSum)
{
    const int before = rows();
    auto ivanov = s_server->client(QStringLiteral("ivanov"), QStringLiteral("123"));
    RunRequest(*ivanov, kernel::kAddVmCredit,
               {TJValue(31), TJValue(40.0), TJValue(0.0), TJValue(QStringLiteral("ual-1"))}, 60);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(lastRow(), QStringLiteral("1032 ivanov Выполнено 40 - 0 31"));
    RunRequest(*client, kernel::kRebootTerminal, {TJValue(302)}, 60);
    EXPECT_EQ(lastRow(), QStringLiteral("1008 Admin Выполнено -1 - 302 0"));
    StepServerDevices(*client);
}

TEST_F(ServerUserActionLogTest, ARefusedCommandIsLoggedWithTheServersMessage)
{
    const int before = rows();
    // Machine 35 sits behind terminal 305, which is off line.
    EXPECT_THROW(RunRequest(*client, kernel::kResetVmError, {TJValue(35)}, 60), Error);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(lastRow(), QStringLiteral("1028 Admin Ошибка -1 Терминал 305 автомата 35 не на связи. 0 35"));
    // A sum the simulator refuses is still the sum asked.
    EXPECT_THROW(RunRequest(*client, kernel::kDispenseVmCash, {TJValue(32), TJValue(1e6)}, 60), Error);
    EXPECT_TRUE(lastRow().startsWith(QStringLiteral("1073 Admin Ошибка 1000000 В автомате 32"))) << lastRow().toStdString();
}

TEST_F(ServerUserActionLogTest, AFailureSwitchedOnForTestsIsLoggedAsAnError)
{
    s_server->faults().setKernelFailure(QStringLiteral("Нет ответа от устройства"), kernel::kBlockVm, 1);
    EXPECT_THROW(RunRequest(*client, kernel::kBlockVm, {TJValue(33)}, 60), Error);
    EXPECT_EQ(lastRow(), QStringLiteral("1074 Admin Ошибка -1 Нет ответа от устройства 0 33"));
}

TEST_F(ServerUserActionLogTest, StatisticsCarryTheServersClockInMilliseconds)
{
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    TDbStatistics first;
    TSystemRequests(*client).getDbStatistics(30, first);
    const qint64 to = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(first.counter, from);
    EXPECT_LE(first.counter, to);
}

} // namespace
