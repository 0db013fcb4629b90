// The posting of a cash income order on zx-server: the money comes into the
// desk, and the payer's side goes out by the order's kind (a customer's or a
// supplier's settlements, an accountable employee, the firm's bank account,
// nobody); a refused order moves nothing, and unposting takes everything
// back.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/wire/JValue.h"
#include "testsupport/SuiteLabels.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

// Saves cash income orders through the server and checks what each one leaves in four registers. A
// test builds an order with order(), which lays the given fields over a set of defaults, and
// passes the returned id to moved(), which renders the registers as one line of text to compare
// with an expected string. The first test runs a table of independent orders, one per kind or
// refusal. The second takes a single order through posting, unposting, a change of contract and
// deletion, so its steps depend on their order.
ZX_SUITE_LABELS(ServerCashIncomePostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerCashIncomePostingTest : public DocumentServerTest {
public:
    // The order's movements, register by register, "-" for none:
    // desk "cash:in/out" | settlements "client:contract:currency:in/out" |
    // accountable "employee:in/out" | bank "account:in/out".
    QString moved(qint64 id)
    {
        // A movement is tied to its document by table and id together, since ids of different
        // document tables can coincide. The table's own id is looked up by name.
        const QString owner = QStringLiteral(" where table_id = (select id from tbTable where name = "
                                             "'tbDocCashIncome') and docId = %1")
                                  .arg(id);
        // An empty register makes list() null, which coalesce turns into "-". Concatenation with a
        // null gives null and list() skips it, so a row lacking a key part or an amount would not
        // show. Rows have no set order, which is harmless while an order writes at most one per
        // register.
        const auto side = [&](const char* reg, const char* key) {
            return QStringLiteral("coalesce((select list(%1 || ':' || amount_in || '/' || amount_out, ' ') from %2")
                       .arg(QLatin1String(key), QLatin1String(reg))
                   + owner + QStringLiteral("), '-')");
        };
        // rdb$database has exactly one row, so a line comes back even when all four registers are
        // empty.
        return value(QStringLiteral("select ") + side("tbRegCash", "cash_id") + QStringLiteral(" || ' | ' || ")
                     + side("tbRegClient", "client_id || ':' || contract_id || ':' || currency_id")
                     + QStringLiteral(" || ' | ' || ") + side("tbRegEmplCash", "employee_id")
                     + QStringLiteral(" || ' | ' || ") + side("tbRegBankAccount", "bankAccount_id")
                     + QStringLiteral(" from rdb$database"));
    }
    // A new order of the main firm two days ago in roubles, saved as the card
    // saves it; the fields given add to or replace those.
    qint64 order(const std::vector<std::pair<const char*, TJValue>>& fields)
    {
        // isActual = 1 makes the save post the order at once, so the tests need no separate
        // posting call.
        std::vector<std::pair<const char*, TJValue>> all{
            {"isActual", TJValue(1)},
            {"docNo", TJValue(QStringLiteral("ПКО-Т"))},
            {"docDt", TJValue::fromDateTime(DemoAt(-2, QTime(11, 0)))},
            {"firm_id", TJValue(1)},
            {"currency_id", TJValue(1)},
            {"currencyRate", TJValue(1.0)},
        };
        // A given field replaces the default of the same name, so no column is sent twice: the
        // dollar case turns currency_id 1 into 2 and currencyRate 1.0 into 80.0, while its cash_id
        // is appended.
        for (const auto& f : fields) {
            // The names are C strings, so their text is compared; == would compare pointers.
            const auto given = std::find_if(all.begin(), all.end(),
                                            [&](const auto& a) { return qstrcmp(a.first, f.first) == 0; });
            if (given != all.end())
                given->second = f.second;
            else
                all.push_back(f);
        }
        return save("tbDocCashIncome", -1, all);
    }
};

TEST_F(ServerCashIncomePostingTest, TheDeskTakesTheMoneyAndTheKindChoosesWhoseSideGoesOut)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, TJValue>> fields;
        const char* moved;
    };
    // In the dollar case the desk gets 12.50 and the contract 12.5 * 80 = 1000.00 in currency 1.
    // Banknotes and coins must add up to the amount where given: 700 + 40 = 740 posts, 700 + 30 =
    // 730 is refused.
    const Case cases[] = {
        {"a customer pays on his contract",
         {{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(1)}, {"client_id", TJValue(2)},
          {"contract_id", TJValue(1)}, {"amount", TJValue(1500.0)}},
         "1:1500.00/0.00 | 2:1:1:0.00/1500.00 | - | -"},
        {"dollars into the dollar desk settle roubles of the contract",
         {{"cash_id", TJValue(4)}, {"cashIncomeKind_id", TJValue(1)}, {"client_id", TJValue(2)},
          {"contract_id", TJValue(4)}, {"amount", TJValue(12.5)}, {"currency_id", TJValue(2)},
          {"currencyRate", TJValue(80.0)}, {"contract_amount", TJValue(1000.0)}, {"contract_currency_id", TJValue(1)},
          {"contract_currencyRate", TJValue(1.0)}},
         "4:12.50/0.00 | 2:4:1:0.00/1000.00 | - | -"},
        {"a supplier's refund",
         {{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(4)}, {"client_id", TJValue(3)},
          {"contract_id", TJValue(2)}, {"amount", TJValue(300.0)}},
         "1:300.00/0.00 | 3:2:1:0.00/300.00 | - | -"},
        {"an accountable employee hands money in",
         {{"cash_id", TJValue(2)}, {"cashIncomeKind_id", TJValue(3)}, {"employee_id", TJValue(2)},
          {"amount", TJValue(740.0)}, {"amount_banknote", TJValue(700.0)}, {"amount_coin", TJValue(40.0)}},
         "2:740.00/0.00 | - | 2:0.00/740.00 | -"},
        {"cash drawn from the bank account",
         {{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(5)}, {"bankAccount_id", TJValue(1)},
          {"amount", TJValue(5000.0)}},
         "1:5000.00/0.00 | - | - | 1:0.00/5000.00"},
        // A client named on a kind that settles nothing is not his payment.
        {"another income names a client in vain",
         {{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(2)}, {"client_id", TJValue(2)},
          {"contract_id", TJValue(1)}, {"employee_id", TJValue(2)}, {"bankAccount_id", TJValue(1)},
          {"amount", TJValue(50.0)}},
         "1:50.00/0.00 | - | - | -"},
        {"from another desk", {{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(6)}, {"amount", TJValue(80.0)}},
         "1:80.00/0.00 | - | - | -"},
        {"no desk: refused",
         {{"cashIncomeKind_id", TJValue(1)}, {"client_id", TJValue(2)}, {"amount", TJValue(100.0)}},
         "- | - | - | -"},
        {"banknotes and coins short of the amount: refused",
         {{"cash_id", TJValue(2)}, {"cashIncomeKind_id", TJValue(3)}, {"employee_id", TJValue(2)},
          {"amount", TJValue(740.0)}, {"amount_banknote", TJValue(700.0)}, {"amount_coin", TJValue(30.0)}},
         "- | - | - | -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused order is still saved and has an id; the refusal is read from its row below.
        const qint64 id = order(c.fields);
        EXPECT_EQ(moved(id), QLatin1String(c.moved));
        const QString refused =
            value(QStringLiteral("select iif(actError is null, 0, 1) from tbDocCashIncome where id = %1").arg(id));
        // Every accepted case brings money into the desk, the first part of the line, so a leading
        // "-" marks a refusal.
        EXPECT_EQ(refused, QLatin1String(c.moved).startsWith(u'-') ? "1" : "0");
    }
}

TEST_F(ServerCashIncomePostingTest, UnpostingTakesBothSidesBackAndPostingAgainReturnsThem)
{
    const qint64 id = order({{"cash_id", TJValue(1)}, {"cashIncomeKind_id", TJValue(1)}, {"client_id", TJValue(2)},
                             {"contract_id", TJValue(1)}, {"amount", TJValue(250.0)}});
    const QString both = QStringLiteral("1:250.00/0.00 | 2:1:1:0.00/250.00 | - | -");
    // Stops here on failure, as the later steps mean nothing for an order that never posted.
    ASSERT_EQ(moved(id), both);
    save("tbDocCashIncome", id, {{"isActual", TJValue(0)}});
    EXPECT_EQ(moved(id), "- | - | - | -");
    repost("tbDocCashIncome", id);
    // A movement written twice would add a second entry to its part, so equality also rules out
    // duplicates.
    EXPECT_EQ(moved(id), both);
    // Paid on another contract, the old one's movement goes.
    save("tbDocCashIncome", id, {{"contract_id", TJValue(4)}});
    // Only the contract in the settlements key changes, from 2:1:1 to 2:4:1; the desk's part must
    // stay a single entry.
    EXPECT_EQ(moved(id), "1:250.00/0.00 | 2:4:1:0.00/250.00 | - | -");
    exec(QStringLiteral("delete from tbDocCashIncome where id = %1").arg(id));
    // moved() reads the registers without joining the order, so movements left behind by the
    // deletion would still show.
    EXPECT_EQ(moved(id), "- | - | - | -");
}

} // namespace
