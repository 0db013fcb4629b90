// WebMoney refunds (request 1034), the Vendista token service behind
// request 79 and the WebMoney payments of the fleet's life, on the demo's
// payments and accounts: payment 30519902 of 300 with 100 returned,
// 30519347 of 120 untouched; the account "office@vending.example" with
// password "Vn#2024&kofe" (the first firm's) and the blocked
// "old-office@vending.example" ("Old+pass=1").

#include "appserver/simulator/payment/PaymentServices.h"
#include "appserver/simulator/payment/VendistaTokenService.h"
#include "appserver/simulator/payment/WebMoneyActivity.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "core/connection/SystemRequests.h"
#include "core/services/VendistaApi.h"
#include "core/text/Error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

QString refusalOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

QJsonObject jsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class WebMoneyRefund : public FreshDemoServer {
protected:
    QString payment(const char* txn)
    {
        return row(QStringLiteral("select amount, returned_credit, paymentStatus_id, "
                                  "(select count(*) from tbWebMoneyReturn r where r.webMoneyPayments_id = p.id) "
                                  "from tbWebMoneyPayments p where txn_id = '%1'")
                       .arg(QLatin1String(txn)));
    }
};

// What the server refuses changes nothing of the payment.
TEST_F(WebMoneyRefund, RefusesAnUnknownPaymentAndMoreThanIsLeft)
{
    const struct {
        const char* txn;
        double amount;
        QString error;
    } cases[] = {
        {"no-such-payment", 10, TPaymentServices::paymentNotFoundText()},
        {"30519902", 200.01, TPaymentServices::refundTooLargeText()},
        {"30519902", 300, TPaymentServices::refundTooLargeText()},
        {"30519902", 0, QStringLiteral("Сумма должна быть больше нуля.")},
        {"30519902", -5, QStringLiteral("Сумма должна быть больше нуля.")},
        // Less than a kopeck is no money.
        {"30519902", 0.001, QStringLiteral("Сумма должна быть больше нуля.")},
    };
    const QString before = payment("30519902");
    EXPECT_EQ(before, QStringLiteral("300 100 2 1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(refusalOf([&] { api.refundWebMoney(QLatin1String(c.txn), c.amount); }), c.error);
    }
    EXPECT_EQ(payment("30519902"), before);
}

// A part adds a return row from the business's purse to the payer's and
// raises the returned sum; the rest exactly returns the payment whole.
TEST_F(WebMoneyRefund, APartThenTheRestReturnThePaymentWhole)
{
    api.refundWebMoney(QStringLiteral("30519347"), 20.5);
    EXPECT_EQ(payment("30519347"), QStringLiteral("120 20.5 2 1"));
    EXPECT_EQ(row("select r.amount, r.source_wmtranid, r.source_purse, r.dest_purse, "
                  "iif(r.operation_id > 0, 'numbered', 'none'), trim(iif(p.returned_credit_dt = r.dt, 'same', 'later')) "
                  "from tbWebMoneyReturn r join tbWebMoneyPayments p on p.id = r.webMoneyPayments_id "
                  "where p.txn_id = '30519347'"),
              QStringLiteral("20.5 1699005120 R418205736154 R731946205813 numbered same"));
    // 0.1 + 0.2 of a double is over 0.3: the sums are counted in kopecks.
    api.refundWebMoney(QStringLiteral("30519347"), 99.5);
    EXPECT_EQ(payment("30519347"), QStringLiteral("120 120 4 2"));
    EXPECT_EQ(refusalOf([&] { api.refundWebMoney(QStringLiteral("30519347"), 0.01); }),
              TPaymentServices::refundTooLargeText());
    EXPECT_EQ(row("select count(distinct operation_id) from tbWebMoneyReturn"), QStringLiteral("4"));
}

class VendistaTokens : public FreshDemoServer {
protected:
    QString fetch(const QString& login, const QString& password)
    {
        return TSystemRequests(client).getURL(TVendistaApi::tokenAddress(login, password));
    }
};

TEST_F(VendistaTokens, TheRightLoginGetsANewTokenThatRevokesTheOldOne)
{
    const QString login = QStringLiteral("office@vending.example");
    const QString password = QStringLiteral("Vn#2024&kofe");
    const QJsonObject first = jsonOf(fetch(login, password));
    const QString token = first.value(QStringLiteral("token")).toString();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(first.value(QStringLiteral("expires_in")).toInteger(), 30 * 86400);
    EXPECT_EQ(row(QStringLiteral("select count(*), max(iif(revoked_dt is null, token, null)), "
                                 "min(datediff(day from issued_dt to expires_dt)) from tbSimVendistaToken "
                                 "where account_id = 1 and revoked_dt is null")),
              QStringLiteral("1 %1 30").arg(token))
        << "the demo's token is revoked";

    // The server's setting gives the lifetime.
    exec("update tbConst set constValue = '7' where constType = 1240");
    const QString second = jsonOf(fetch(login, password)).value(QStringLiteral("token")).toString();
    EXPECT_NE(second, token);
    EXPECT_EQ(row(QStringLiteral("select list(trim(iif(revoked_dt is null, 'live', 'revoked')), ',') from "
                                 "(select revoked_dt from tbSimVendistaToken where token in ('%1', '%2') order by id)")
                      .arg(token, second)),
              QStringLiteral("revoked,live"));
    EXPECT_EQ(row(QStringLiteral("select datediff(day from issued_dt to expires_dt) from tbSimVendistaToken "
                                 "where token = '%1'")
                      .arg(second)),
              QStringLiteral("7"));
}

// Without a token the answer says why, or gives an empty one to a blocked
// account; nothing is issued.
TEST_F(VendistaTokens, WrongOrBlockedAccountsGetNoToken)
{
    const QString wrong =
        QStringLiteral("{\"error\":\"%1\",\"success\":false}").arg(TVendistaTokenService::wrongCredentialsText());
    const struct {
        const char* login;
        const char* password;
        QString answer;
    } cases[] = {
        {"office@vending.example", "Vn#2024", wrong},
        // The password as the service compares it: the "&" and "#" reached it whole.
        {"office@vending.example", "vn#2024&kofe", wrong},
        {"nobody@vending.example", "Vn#2024&kofe", wrong},
        {"", "", wrong},
        {"old-office@vending.example", "Old+pass=1", QStringLiteral("{\"token\":\"\"}")},
    };
    const QString before = row("select count(*) from tbSimVendistaToken");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        EXPECT_EQ(fetch(QString::fromUtf8(c.login), QString::fromUtf8(c.password)), c.answer);
    }
    EXPECT_EQ(row("select count(*) from tbSimVendistaToken"), before);
}

// Any other site is out of reach, as an unreachable one would be; an
// address that is no address is refused before anything is asked.
TEST_F(VendistaTokens, OtherHostsFailAsUnreachable)
{
    const QString tail = QStringLiteral("/token?login=office%40vending.example&password=Vn%232024%26kofe");
    EXPECT_EQ(refusalOf([&] { TSystemRequests(client).getURL(QStringLiteral("https://api.example.org") + tail); }),
              TVendistaTokenService::unreachableText(QStringLiteral("api.example.org")));
    EXPECT_EQ(refusalOf([&] { TSystemRequests(client).getURL(QStringLiteral("http://127.0.0.1:1/x")); }),
              TVendistaTokenService::unreachableText(QStringLiteral("127.0.0.1")));
    EXPECT_NE(refusalOf([&] { TSystemRequests(client).getURL(QString(5000, u'a')); }), QStringLiteral("<no failure>"));
    EXPECT_NE(refusalOf([&] { TSystemRequests(client).getURL(QStringLiteral("not a url")); }),
              QStringLiteral("<no failure>"));
    EXPECT_EQ(row("select count(*) from tbSimVendistaToken where revoked_dt is null"), QStringLiteral("1"));
    // The connection stays usable.
    EXPECT_TRUE(jsonOf(fetch(QStringLiteral("office@vending.example"), QStringLiteral("Vn#2024&kofe")))
                    .contains(QStringLiteral("token")));
}

// The fleet's payments: each new one is credited, failed with a reason or
// waiting, by whether its terminal is on line; a waiting one is credited
// once its terminal is back.
TEST(WebMoneyActivity, PaymentsAreCreditedFailOrWaitForTheirTerminal)
{
    InProcessServer server([](TServerConfig& c) {
        c.fleetActivity = true;
        c.fleetSeed = 3;
    });
    std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
    const auto value = [&](const char* sql) {
        TFbTransaction tr = db->startTransaction();
        const TJValue v = db->selectValue(tr, sql);
        tr.commit();
        return v.isNull() ? QString() : v.toString();
    };
    // The demo's payment waits for terminal 303, off line; back on line, the
    // next tick credits it.
    EXPECT_EQ(value("select paymentStatus_id || ' ' || trim(iif(credit_dt is null, 'waiting', 'credited')) "
                    "from tbWebMoneyPayments where txn_id = '30520812'"),
              QStringLiteral("1 waiting"));
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbTerminal set isConnected = 1 where id = 303");
        tr.commit();
    }
    server.server().stepFleetActivity(1);
    EXPECT_EQ(value("select paymentStatus_id || ' ' || trim(iif(credit_dt is null, 'waiting', 'credited')) "
                    "from tbWebMoneyPayments where txn_id = '30520812'"),
              QStringLiteral("2 credited"));

    const int before = value("select count(*) from tbWebMoneyPayments").toInt();
    server.server().stepFleetActivity(60);
    EXPECT_GT(value("select count(*) from tbWebMoneyPayments").toInt(), before + 5);
    // Every payment is in exactly one state, and its status says which; a
    // failure says why.
    EXPECT_EQ(value("select count(*) from tbWebMoneyPayments where txn_id starting with 'WM' and not ("
                    "(credit_dt is not null and credit_err is null and paymentStatus_id = 2) or "
                    "(credit_dt is null and credit_err > '' and paymentStatus_id = 3) or "
                    "(credit_dt is null and credit_err is null and paymentStatus_id = 1))"),
              QStringLiteral("0"));
    EXPECT_EQ(value("select count(*) from tbWebMoneyPayments p where txn_id starting with 'WM' and ("
                    "p.vm_id is null or p.amount <= 0 or p.dest_purse <> 'R418205736154' or p.source_purse is null "
                    "or not exists (select 1 from tbVM v where v.id = p.vm_id and v.terminal_id is not null))"),
              QStringLiteral("0"));
    EXPECT_EQ(value("select count(distinct paymentStatus_id) from tbWebMoneyPayments where txn_id starting with 'WM' "
                    "and paymentStatus_id in (2, 3)"),
              QStringLiteral("2"))
        << "some credited, some failed";
}
