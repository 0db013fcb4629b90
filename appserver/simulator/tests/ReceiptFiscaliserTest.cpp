// Fiscal receipts as the simulated fiscal server prints them: the test
// receipt made into a receipt of its machine and printed at once, receipts
// saved by hand printed on the next device pass on the machine's register or
// the firm's, and what keeps a register from printing written on the
// receipt until the fifth error gives up.

#include "appserver/simulator/fiscal/ReceiptFiscaliser.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ReceiptFiscaliser, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString rfQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A fresh demo server per test: the tests print on the demo's registers.
class ReceiptFiscaliser : public FreshDemoServer {
protected:
    // 45.50 in cash for one coffee of ТА-31, whose register is 40.
    TCheckInfo testReceipt(std::optional<int> vm = 31)
    {
        TSaleCheck check;
        check.vmId = vm;
        check.firmSetting = 12345;
        check.cashAmount = 45.5;
        check.positions = {{501, rfQ("Кофе"), 45.5, 1}};
        return api.makeSaleCheck(check);
    }

    // A receipt saved by hand: the firm's, without a machine, with its lines
    // (price, quantity) and its cash as given (null: the rest of the sum).
    int handReceipt(int firm, std::initializer_list<std::pair<double, int>> lines, const char* cash = "null")
    {
        TFbTransaction tr = db->startTransaction();
        TFbRow out;
        db->prepare(tr, QByteArray("insert into tbVmSale (terminal_dt, firm_id, paymentType_id, cash_amount) values "
                                   "(current_timestamp, ?, 1, ")
                            + cash + ") returning id")
            ->execute(tr, {TJValue(firm)}, &out);
        const int id = out[0].toInt();
        for (const auto& [price, quantity] : lines)
            db->execute(tr,
                        "insert into tbVmSaleDetail (vmSale_id, nomenclature_name, price, quantity, ndsRate_id) "
                        "values (?, 'Кофе', ?, ?, 3)",
                        {TJValue(id), TJValue(price), TJValue(quantity)});
        tr.commit();
        return id;
    }

    QString errorOf(int id)
    {
        return row(QStringLiteral("select coalesce(fd, 0), cashRegisterError_cnt, creationIsImpossible, "
                                  "cashRegisterError from tbVmSale where id = %1")
                       .arg(id));
    }
};

} // namespace

// ---- The test receipt ---------------------------------------------------------------------

TEST_F(ReceiptFiscaliser, ATestReceiptBecomesTheMachinesReceiptPrintedAtOnceAndReachesTheOperator)
{
    const TCheckInfo info = testReceipt();
    EXPECT_EQ(info.value2, 58);
    EXPECT_EQ(row(QStringLiteral("select S.vm_id, S.firm_id, S.inn, iif(S.point_id = V.point_id, 1, 0), "
                                 "iif(S.place = V.location, 1, 0), iif(S.serialNumber = V.serialNumber, 1, 0), "
                                 "S.paymentType_id, S.quantity, S.amount, S.fd, iif(S.fp = R.last_fd_fp, 1, 0), "
                                 "S.cashRegister_id, S.fiscalServer, S.sent_to_ofd "
                                 "from tbVmSale S join tbVM V on V.id = S.vm_id join tbCashRegister R on R.id = 40 "
                                 "where S.id = %1")
                      .arg(info.id)),
              QStringLiteral("31 1 7701234567 1 1 1 1 1 45.5 58 1 40 1 0"));
    EXPECT_EQ(row(QStringLiteral("select count(*) from tbVmSale S join tbPoint P on P.id = S.point_id "
                                 "where S.id = %1 and S.address = P.address")
                      .arg(info.id)),
              QStringLiteral("1"));
    EXPECT_EQ(row("select last_fd from tbCashRegister where id = 40"), QStringLiteral("58"));
    step();
    EXPECT_EQ(row(QStringLiteral("select sent_to_ofd from tbVmSale where id = %1").arg(info.id)), QStringLiteral("1"));
}

// ---- What keeps a register from printing ---------------------------------------------------

TEST_F(ReceiptFiscaliser, PaperOutIsAnErrorTriedAgainOnEveryPassUntilTheFifthMakesItImpossible)
{
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 1 where id = 40"));
    const TCheckInfo info = testReceipt();
    EXPECT_EQ(info.value2, 0);
    EXPECT_EQ(errorOf(info.id), rfQ("0 1 0 В ККТ № 40 закончилась бумага."));
    for (int pass = 2; pass <= 4; ++pass)
        step();
    EXPECT_EQ(errorOf(info.id), rfQ("0 4 0 В ККТ № 40 закончилась бумага."));
    step();
    EXPECT_EQ(errorOf(info.id), rfQ("0 5 1 В ККТ № 40 закончилась бумага."));
    // Given up on, it stays so even with paper back.
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 0 where id = 40"));
    step();
    EXPECT_EQ(errorOf(info.id), rfQ("0 5 1 В ККТ № 40 закончилась бумага."));

    // Paper back before the fifth try: the next pass prints it.
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 1 where id = 40"));
    const TCheckInfo second = testReceipt();
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 0 where id = 40"));
    step();
    EXPECT_EQ(row(QStringLiteral("select fd, cashRegisterError_cnt, creationIsImpossible from tbVmSale where id = %1")
                      .arg(second.id)),
              QStringLiteral("58 1 0"));
}

TEST_F(ReceiptFiscaliser, AShiftOpenOverADayIsClosedWithAnErrorAndTheNextPassPrintsInANewShift)
{
    exec(QStringLiteral("update tbSimCashRegister set shiftOpenedAt = dateadd(-25 hour to current_timestamp) "
                        "where id = 40"));
    const TCheckInfo info = testReceipt();
    EXPECT_EQ(errorOf(info.id), rfQ("0 1 0 Смена открыта более 24 часов."));
    EXPECT_EQ(row("select isShiftOpen, shiftNumber from tbSimCashRegister where id = 40"), QStringLiteral("0 180"));
    step();
    EXPECT_EQ(row(QStringLiteral("select fd from tbVmSale where id = %1").arg(info.id)), QStringLiteral("60"));
    EXPECT_EQ(row("select list(kind, ',') from (select kind from tbSimFiscalDocument where cashRegister_id = 40 "
                  "order by fiscalDocNumber)"),
              QStringLiteral("shiftClose,shiftOpen,receipt"));
    EXPECT_EQ(row("select isShiftOpen, shiftNumber, shiftReceipts from tbSimCashRegister where id = 40"),
              QStringLiteral("1 181 1"));
}

TEST_F(ReceiptFiscaliser, ALostAnswerPrintsTwiceAndTheFirstDocumentIsKeptAsADuplicate)
{
    exec(QStringLiteral("update tbSimCashRegister set lostAnswer = 1 where id = 40"));
    const TCheckInfo info = testReceipt();
    EXPECT_EQ(info.value2, 59);
    EXPECT_EQ(row(QStringLiteral("select fd, duplicate_cnt from tbVmSale where id = %1").arg(info.id)),
              QStringLiteral("59 1"));
    EXPECT_EQ(row(QStringLiteral("select cashRegister_id, regNumber, fd, iif(fp is not null, 1, 0) from tbVmSaleDuplicate "
                                 "where vmSale_id = %1")
                      .arg(info.id)),
              QStringLiteral("40 0000000040002802 58 1"));
}

// ---- Receipts saved by hand ----------------------------------------------------------------

TEST_F(ReceiptFiscaliser, ASavedReceiptIsPrintedOnTheFirmsRegisterOrKeepsWhyItCannotBe)
{
    // The first firm's registers 40 and 41 are in their fiscal mode behind
    // the office's server; the second firm's 43 stands behind the
    // warehouse's, which is off line.
    const int firstFirm = handReceipt(1, {{30, 2}, {15.5, 1}});
    const int secondFirm = handReceipt(2, {{30, 1}});
    const int tooMuchCash = handReceipt(1, {{30, 1}}, "40");
    const int noLines = handReceipt(1, {});
    EXPECT_EQ(row(QStringLiteral("select quantity, amount, nds_amount from tbVmSale where id = %1").arg(firstFirm)),
              QStringLiteral("3 75.5 12.58"));
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(row(QStringLiteral("select fd, cashRegister_id, fiscalServer from tbVmSale where id = %1").arg(firstFirm)),
              QStringLiteral("58 40 1"));
    EXPECT_EQ(errorOf(secondFirm), rfQ("0 1 0 Нет доступной ККТ организации."));
    EXPECT_EQ(errorOf(tooMuchCash), rfQ("0 1 1 Сумма позиций не равна сумме чека."));
    EXPECT_EQ(errorOf(noLines), rfQ("0 1 1 Сумма позиций не равна сумме чека."));
}

TEST_F(ReceiptFiscaliser, OnlyTheFirstServiceOfSetting1030IsThisServers)
{
    struct TCase {
        const char* setting;
        bool printed;
    };
    const TCase cases[] = {{"1", true}, {"-1", true}, {"3", true}, {"2", false}, {"0", false}, {"x", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.setting);
        exec(QStringLiteral("update or insert into tbConst (constType, constValue) values (1030, '%1') "
                            "matching (constType)")
                 .arg(QLatin1String(c.setting)));
        const int id = handReceipt(1, {{10, 1}});
        step();
        EXPECT_EQ(row(QStringLiteral("select iif(fd is not null, 1, 0), coalesce(cashRegisterError_cnt, 0) from tbVmSale "
                                     "where id = %1")
                          .arg(id)),
                  c.printed ? QStringLiteral("1 0") : QStringLiteral("0 0"));
    }
}

TEST_F(ReceiptFiscaliser, AnIncomingPaymentOrderCountsTheReceiptsMadeForIt)
{
    // Not the demo's order of the request, whose receipt it counts already.
    const QString order = row("select min(B.id) from tbDocBankIncome B where coalesce(B.bankDocNo, '') <> '812'");
    const QString base = row("select id from tbTable where name = 'tbDocBankIncome'") + QLatin1Char('-') + order;
    const int first = handReceipt(1, {{10, 1}});
    const int second = handReceipt(1, {{10, 1}});
    const auto count = [&] { return row(QStringLiteral("select coalesce(checkCnt, 0) from tbDocBankIncome where id = ") + order); };
    EXPECT_EQ(count(), QStringLiteral("0"));
    exec(QStringLiteral("update tbVmSale set base_docJourn_id = '%1' where id in (%2, %3)").arg(base).arg(first).arg(second));
    EXPECT_EQ(count(), QStringLiteral("2"));
    exec(QStringLiteral("update tbVmSale set isDeleted = 1 where id = %1").arg(first));
    EXPECT_EQ(count(), QStringLiteral("1"));
    exec(QStringLiteral("update tbVmSale set base_docJourn_id = '1-1' where id = %1").arg(second));
    EXPECT_EQ(count(), QStringLiteral("0"));
    exec(QStringLiteral("update tbVmSale set base_docJourn_id = '%1' where id = %2").arg(base).arg(second));
    exec(QStringLiteral("delete from tbVmSale where id = %1").arg(second));
    EXPECT_EQ(count(), QStringLiteral("0"));
}
