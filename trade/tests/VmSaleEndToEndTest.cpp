// Fiscal receipts on zx-server with its call record: the test receipt sent
// as 1068 and its card and list row read back, a register out of paper whose
// receipt waits and is fiscalised once, a lost answer that makes one
// document, a receipt given up on put back in the queue, a test receipt whose
// answer never came, and a receipt made from an incoming payment order of a
// customer request, saved, fiscalised and read-only.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/services/KernelAPI.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/VmSaleInterfaces.h"
#include "trade/fiscal/fmCashRegisterSale.h"
#include "trade/money/BankIncomeInterfaces.h"
#include "trade/tests/TradeSuite.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QStyleOptionViewItem>

#include <cstdio>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VmSaleEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString veQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class VmSaleEndToEnd : public TradeSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The parameters of the last 1068 the server received.
    QStringList lastSaleCheckParams()
    {
        QString last;
        for (const QString& line : ServerCalls(admin))
            if (line.startsWith(QLatin1String("1068: ")))
                last = line.mid(6);
        return last.isEmpty() ? QStringList() : last.split(QStringLiteral("; "));
    }
    // The row's background and whether its text is bold, as the grid draws it.
    std::pair<QColor, bool> rowLook(TfmTable* list, int id)
    {
        list->refreshTable(QString::number(id));
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id))) << id;
        GridView* grid = list->grid;
        const int column = grid->columnOf(QStringLiteral("amount"));
        EXPECT_GE(column, 0);
        // A selected row keeps the grid's colours: the look of another row is asked.
        const int row = list->table.recNo() - 1;
        list->table.setRecNo(row == 0 && list->table.recordCount() > 1 ? 2 : 1);
        QStyleOptionViewItem option;
        TGridItemDelegate* d = grid->columnDelegate(column) ? grid->columnDelegate(column) : grid->itemDelegate();
        const TGridCellDrawArgs args = d->drawArgs(option, grid->model()->index(row, column));
        return {args.background, args.font.bold()};
    }
    TSaleCheck coffee() const
    {
        TSaleCheck check;
        check.vmId = 31;
        check.firmSetting = 12345;
        check.cashAmount = 45.5;
        check.positions = {{10, veQ("Кофе"), 45.5, 1}};
        return check;
    }

    TKernelAPI api{&admin};
};

} // namespace

TEST_F(VmSaleEndToEnd, TheTestReceiptIsPrintedItsCardShowsTheFiscalDocumentAndTheListReadsItsRowAgain)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    TfmCashRegisterSale dialog(&main, &admin, &api);
    dialog.setVm(31, veQ("ТА-31"));
    dialog.btAdd->click();
    dialog.edCash->setValue(110);
    QString title, fd, cashRegister;
    bool readOnly = false;
    int opened = 0;
    dialog.openReceiptCard = [&](int id) {
        opened = id;
        TfmCard* card = openCard("fiVmSaleCard", QString::number(id));
        ASSERT_TRUE(card);
        title = card->windowTitle();
        fd = CellText(card->table, "fd");
        cashRegister = CellText(card->table, "cashRegister_id");
        const TInspectorModel* rows = card->cardEdit->inspectorModel();
        readOnly = rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("address")));
        card->close();
    };
    ServerCalls(admin, true);
    const int id = dialog.makeCheck();
    EXPECT_GT(id, 0);
    EXPECT_EQ(opened, id);
    EXPECT_EQ(title, veQ("Кассовый чек № %1 - Создан фискальный документ").arg(id));
    EXPECT_EQ(fd, value(QStringLiteral("select fd from tbVmSale where id = %1").arg(id)));
    EXPECT_FALSE(fd.isEmpty());
    EXPECT_EQ(cashRegister, QStringLiteral("40"));
    EXPECT_TRUE(readOnly);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id))) << "the list read the new receipt";
    EXPECT_EQ(CellText(list->table, "fd"), fd);
    EXPECT_TRUE(dialog.isVisible() || !dialog.result()) << "the dialog stays for the next receipt";

    // The request as the register reads it: hundredths, the lines in grid
    // order, each name after its id's four bytes in the OEM code page.
    const QStringList p = lastSaleCheckParams();
    ASSERT_EQ(p.size(), 8 + 3 * 3);
    EXPECT_EQ(p[3], QStringLiteral("31"));
    EXPECT_EQ(p[4], QStringLiteral("12345"));
    EXPECT_EQ(p[5], QStringLiteral("11000"));
    EXPECT_EQ(p[6], QStringLiteral("0"));
    EXPECT_EQ(p[7], QStringLiteral("3"));
    const char* const names[] = {"Эспрессо", "Капучино", "Продукт 3"};
    const char* const prices[] = {"3000", "5000", "3000"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(p[8 + 3 * n], fromCp1251(QByteArray(4, '\0') + toCp866(veQ(names[n]))));
        EXPECT_EQ(p[9 + 3 * n], QLatin1String(prices[n]));
        EXPECT_EQ(p[10 + 3 * n], QStringLiteral("1"));
    }
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, WithoutAMachineTheTextIsEmptyAndNamesOrSettingsTheRegisterCannotTakeAreRefusedFirst)
{
    TfmMain main(context);
    main.show();
    // A machine remembered from last time that is gone now is dropped.
    ASSERT_FALSE(TfmManager::managers().empty());
    TfmManager::managers().front()->putValue(QString(), QStringLiteral("TfmCashRegisterSale"),
                                             QStringLiteral("vm_id"), 99999);
    TfmCashRegisterSale dialog(&main, &admin, &api);
    EXPECT_EQ(dialog.vmId(), 0);
    EXPECT_TRUE(dialog.edVm->text().isEmpty());
    dialog.openReceiptCard = [](int) {};
    dialog.lines().line(0).nomenclatureId = 258;
    dialog.edCash->setValue(80);
    ServerCalls(admin, true);
    const int id = dialog.makeCheck();
    QStringList p = lastSaleCheckParams();
    ASSERT_EQ(p.size(), 8 + 2 * 3);
    EXPECT_EQ(p[3], QString());
    EXPECT_EQ(p[5], QStringLiteral("8000"));
    EXPECT_EQ(p[8], fromCp1251(QByteArray::fromHex("02010000") + toCp866(veQ("Эспрессо"))));
    // No machine, no firm: no register can print it.
    EXPECT_EQ(value(QStringLiteral("select cashRegisterError from tbVmSale where id = %1").arg(id)),
              veQ("Нет доступной ККТ организации."));

    ServerCalls(admin, true);
    dialog.lines().line(0).product = veQ("Кофе «Латте»");
    EXPECT_EQ(errorOf([&] { dialog.makeCheck(); }),
              veQ("Поле «Товар»: символ «\u00AB» (U+00AB) касса не напечатает: его нет в кодировке OEM (CP866)."));
    dialog.lines().line(0).product = veQ("Кофе");
    exec(QStringLiteral("update tbConst set constValue = 'abc' where constType = 1002"));
    EXPECT_EQ(errorOf([&] { dialog.makeCheck(); }), veQ("Значение настройки 1002 «abc» не является целым числом."));
    exec(QStringLiteral("update tbConst set constValue = '12345' where constType = 1002"));
    EXPECT_TRUE(lastSaleCheckParams().isEmpty()) << "nothing was sent";
    dialog.close();
    TfmManager::managers().front()->putValue(QString(), QStringLiteral("TfmCashRegisterSale"),
                                             QStringLiteral("vm_id"), 0);
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, PaperOutShowsTheErrorWhileTheReceiptWaitsAndOnceFiscalisedTheRowShowsNoError)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 1 where id = 40"));
    const int id = api.makeSaleCheck(coffee()).id;
    TfmCard* card = openCard("fiVmSaleCard", QString::number(id));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "cashRegisterError"), veQ("В ККТ № 40 закончилась бумага."));
    EXPECT_EQ(card->windowTitle(), veQ("Кассовый чек № %1 ").arg(id));
    card->close();
    // Six passes out of paper: it waits, never given up on.
    for (int pass = 2; pass <= 6; ++pass)
        StepServerDevices(admin);
    EXPECT_FALSE(rowLook(list, id).first.isValid()) << "not given up on";
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(CellText(list->table, "cashRegisterError_cnt"), QStringLiteral("6"));
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 0 where id = 40"));
    StepServerDevices(admin);
    EXPECT_EQ(rowLook(list, id).first, QColor(0xFF, 0xFF, 0xBB)) << "its fiscal document made";
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(CellText(list->table, "cashRegisterError"), QStringLiteral("null"));
    EXPECT_EQ(CellText(list->table, "creationIsImpossible"), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSimFiscalDocument where requestTag = 'vmSale:%1'").arg(id)),
              QStringLiteral("1"));
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, ALostAnswerMakesOneDocumentAndARowWithDuplicatesIsBoldWithThemOnItsCard)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    exec(QStringLiteral("update tbSimCashRegister set lostAnswer = 1 where id = 40"));
    const int id = api.makeSaleCheck(coffee()).id;
    exec(QStringLiteral("update tbSimCashRegister set lostAnswer = 0 where id = 40"));
    const auto [color, bold] = rowLook(list, id);
    EXPECT_EQ(color, QColor(0xFF, 0xFF, 0xBB));
    EXPECT_FALSE(bold) << "no duplicate printed";
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSimFiscalDocument where requestTag = 'vmSale:%1'").arg(id)),
              QStringLiteral("1"));

    // The demo's receipt a register printed twice long ago.
    const int twice = value(QStringLiteral("select min(id) from tbVmSale where duplicate_cnt > 0")).toInt();
    ASSERT_GT(twice, 0);
    showLastDays(list, 60);
    EXPECT_TRUE(rowLook(list, twice).second);
    TfmCard* card = openCard("fiVmSaleCard", QString::number(twice));
    ASSERT_TRUE(card);
    auto* duplicates = qobject_cast<TfrTable*>(card->findFrameByPage(TVmSaleInterfaces::pageDuplicates()));
    ASSERT_TRUE(duplicates);
    ASSERT_EQ(duplicates->table.recordCount(), 1);
    EXPECT_NE(CellText(duplicates->table, "fd"), CellText(card->table, "fd"));
    EXPECT_FALSE(duplicates->canInsert);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, RetryingFiscalisationPutsAReceiptGivenUpOnBackInTheQueueAndRefusesOthers)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    // Given up on for its age: the demo waits 120 minutes.
    exec(QStringLiteral("insert into tbVmSale (terminal_dt, firm_id, paymentType_id) values "
                        "(dateadd(-3 hour to current_timestamp), 1, 1)"));
    const int id = value(QStringLiteral("select max(id) from tbVmSale")).toInt();
    exec(QStringLiteral("insert into tbVmSaleDetail (vmSale_id, nomenclature_name, price, quantity, ndsRate_id) "
                        "values (%1, 'Кофе', 40, 1, 3)")
             .arg(id));
    StepServerDevices(admin);
    EXPECT_EQ(rowLook(list, id).first, QColor(0xFF, 0xBB, 0xBB));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    fi("fiVmSale")->doActionClick(list, QString(), TVmSaleInterfaces::actionRetry());
    StepServerDevices(admin);
    EXPECT_EQ(rowLook(list, id).first, QColor(0xFF, 0xFF, 0xBB)) << "fiscalised";
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(CellText(list->table, "cashRegisterError"), QStringLiteral("null"));
    // Printed, there is nothing to retry.
    EXPECT_EQ(errorOf([&] { fi("fiVmSale")->doActionClick(list, QString(), TVmSaleInterfaces::actionRetry()); }),
              TVmSaleInterfaces::retryRefusedText());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSimFiscalDocument where requestTag = 'vmSale:%1'").arg(id)),
              QStringLiteral("1"));
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, ATestReceiptWhoseAnswerNeverCameIsFoundOrSentAgainWithItsFirstMoment)
{
    TfmMain main(context);
    main.show();
    int opened = 0;
    const QString receipts = QStringLiteral("select count(*) from tbVmSale where vm_id = 31");

    // The answer stalls half way: the receipt made is looked up and opened,
    // nothing asked. The register's request goes over a connection of its
    // own, whose clock runs fast while it waits for the rest of the answer.
    {
        TJClient sender;
        ASSERT_TRUE(logIn(sender));
        SteppingClock clock;
        sender.setClock(&clock);
        TKernelAPI kernel(&sender);
        TfmCashRegisterSale dialog(&main, &admin, &kernel);
        // Far off: the wait ends only once half the answer came.
        dialog.timeoutSec = 36000;
        dialog.setVm(31, veQ("ТА-31"));
        // Its two lines as it opens: 30 and 50.
        dialog.edCash->setValue(80);
        dialog.openReceiptCard = [&](int id) { opened = id; };
        const int before = value(receipts).toInt();
        ControlServer(admin, {QStringLiteral("stall=0,kind=1068,times=1")});
        prompt.clear();
        clock.arm(true);
        const int id = dialog.makeCheck();
        clock.arm(false);
        EXPECT_EQ(opened, id);
        EXPECT_EQ(value(receipts).toInt(), before + 1);
        EXPECT_TRUE(prompt.questions().isEmpty());
        EXPECT_NE(value(QStringLiteral("select fd from tbVmSale where id = %1").arg(id)), QStringLiteral("null"));
        sender.setClock(nullptr);
    }

    // The server holds the request back until the client gives up waiting,
    // and then leaves it undone: nothing is found, the user is asked and the
    // check goes again with its first moment.
    TfmCashRegisterSale dialog(&main, &admin, &api);
    dialog.timeoutSec = 1;
    dialog.setVm(31, veQ("ТА-31"));
    dialog.btAdd->click();
    dialog.edCash->setValue(110);
    dialog.openReceiptCard = [&](int id) { opened = id; };
    const int before = value(receipts).toInt();
    AllServerCalls(admin, true);
    ControlServer(admin, {QStringLiteral("delay=600000,kind=1068,times=1")});
    prompt.clear();
    prompt.answer(idNo);
    EXPECT_THROW(dialog.makeCheck(), Abort) << "No stops silently";
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, TfmCashRegisterSale::timeoutQuestion());
    EXPECT_EQ(value(receipts).toInt(), before);
    // "Сформировать чек" again: the same check keeps its moment.
    ControlServer(admin, {QStringLiteral("delay=600000,kind=1068,times=1")});
    prompt.answer(idYes);
    const int id = dialog.makeCheck();
    EXPECT_EQ(opened, id);
    EXPECT_EQ(value(receipts).toInt(), before + 1);
    QStringList moments;
    for (const QString& line : AllServerCalls(admin))
        if (line.startsWith(QLatin1String("1068: ")))
            moments << line.mid(6).section(QStringLiteral("; "), 1, 1);
    ASSERT_EQ(moments.size(), 3);
    EXPECT_EQ(moments[1], moments[0]);
    EXPECT_EQ(moments[2], moments[0]);
    EXPECT_TRUE(main.close());
}

TEST_F(VmSaleEndToEnd, AReceiptFromAnIncomingOrderOfARequestTakesTheRequestsPaidLinesAndIsFiscalisedOnceSaved)
{
    TfmMain main(context);
    main.show();
    // The request's second line is a service; a third line costs nothing.
    exec(QStringLiteral("update tbNomenclature set nomenclatureType_id = 2 where id = 13"));
    exec(QStringLiteral("insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, price, amount) "
                        "select id, 11, 1, 0, 0 from tbDocRequest where docNo = 'ЗП-000001'"));
    exec(QStringLiteral("insert into tbDocBankIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, "
                        "client_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id) "
                        "select 0, 'ВП-ЧЕК', current_timestamp, 1, t.id || '-' || r.id, 1, 2, 171, 1, 1, 171, 1 "
                        "from tbDocRequest r cross join tbTable t where r.docNo = 'ЗП-000001' and "
                        "t.name = 'tbDocRequest'"));
    const QString order = value(QStringLiteral("select id from tbDocBankIncome where docNo = 'ВП-ЧЕК'"));
    TfmCard* orderCard = openCard("fiDocBankIncomeCard", order);
    ASSERT_TRUE(orderCard);
    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiVmSaleCard"));
    fi("fiDocBankIncomeCard")->doActionClick(orderCard, QString(), TBankIncomeInterfaces::actionReceipt());
    TfmCard* receipt = loaded(lastForm<TfmCard>(fi("fiVmSaleCard")));
    ASSERT_TRUE(receipt);
    ASSERT_NE(receipt, before.data());
    EXPECT_EQ(CellText(receipt->table, "firm_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(receipt->table, "paymentType_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(receipt->table, "cashless_amount").toDouble(), 171);
    auto* goods = qobject_cast<TfrTable*>(receipt->findFrameByPage(TVmSaleInterfaces::pageGoods()));
    ASSERT_TRUE(goods);
    ASSERT_EQ(goods->table.recordCount(), 2) << "the line that costs nothing is left out";
    QStringList lines;
    for (goods->table.first(); !goods->table.eof(); goods->table.next())
        lines << CellText(goods->table, "price") + QLatin1Char('x') + CellText(goods->table, "quantity") + QLatin1Char(' ')
                     + CellText(goods->table, "paymentMode_id") + QLatin1Char('/')
                     + CellText(goods->table, "paymentSubjectSign_id");
    EXPECT_EQ(lines, (QStringList{QStringLiteral("45.5x2 1/1"), QStringLiteral("80x1 1/4")}));

    receipt->apply(true);
    const QString id = CellText(receipt->table, "id");
    receipt->close();
    StepServerDevices(admin);
    EXPECT_EQ(value(QStringLiteral("select iif(fd is not null, 1, 0), cashRegister_id, coalesce(cashRegisterError, '-') "
                                   "from tbVmSale where id = ")
                    + id),
              QStringLiteral("1 40 -"));
    EXPECT_EQ(value(QStringLiteral("select checkCnt from tbDocBankIncome where id = ") + order), QStringLiteral("1"));
    TfmCard* saved = openCard("fiVmSaleCard", id);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->windowTitle().endsWith(veQ("- Создан фискальный документ")) ||
                saved->windowTitle().endsWith(veQ("- Отправлен в ОФД")));
    const TInspectorModel* rows = saved->cardEdit->inspectorModel();
    EXPECT_TRUE(rows->isRowReadOnly(rows->findRowByFieldName(QStringLiteral("cashless_amount"))));
    auto* savedGoods = qobject_cast<TfrTable*>(saved->findFrameByPage(TVmSaleInterfaces::pageGoods()));
    ASSERT_TRUE(savedGoods);
    EXPECT_FALSE(savedGoods->canInsert);
    EXPECT_FALSE(savedGoods->canDelete);
    saved->close();
    EXPECT_TRUE(main.close());
}

// The lines list's plan names the server's own date index and key: a wrong
// name and Firebird refuses the statement.
TEST_F(VmSaleEndToEnd, TheLinesListFindsThePeriodsReceiptsThroughTheServersIndexAndOpensTheReceipt)
{
    TDatabaseStructure& schema = DatabaseStructureOf(admin);
    const QString index = schema.getTable(QStringLiteral("tbVmSale"))->getIndexName(QStringLiteral("terminal_dt"));
    EXPECT_EQ(index, QStringLiteral("indtbVmSale__2"));
    const QString key = schema.getTable(QStringLiteral("tbVmSaleDetail"))->getFKConstraintName(QStringLiteral("vmSale_id"));
    for (const QString& name : {index, key})
        EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = upper('%1')").arg(name)),
                  QStringLiteral("1"))
            << name.toStdString();
    EXPECT_TRUE(TVmSaleInterfaces::detailFrom(index, key).contains(
        QStringLiteral("{F PLAN JOIN (A INDEX (%1), B INDEX (%2))}").arg(index, key)));

    TfmMain main(context);
    main.show();
    TfmTable* receipts = openLoadedList("fiVmSale");
    ASSERT_TRUE(receipts);
    fi("fiVmSale")->doActionClick(receipts, QString(), TVmSaleInterfaces::actionLines());
    TfmTable* lines = lastForm<TfmTable>(fi("fiVmSaleDetail"));
    ASSERT_TRUE(lines);
    showLastDays(lines, 10);
    ASSERT_TRUE(lines->table.active());
    // The demo's receipts of ten days, a line each.
    EXPECT_EQ(QString::number(lines->table.recordCount()),
              value(QStringLiteral("select count(*) from tbVmSaleDetail D join tbVmSale S on S.id = D.vmSale_id "
                                   "where S.terminal_dt between '%1' and '%2 23:59:59.999'")
                        .arg(Today().addDays(-10).toString(Qt::ISODate), Today().toString(Qt::ISODate))));
    ASSERT_GT(lines->table.recordCount(), 0);
    const QString sale = CellText(lines->table, "vmSale_id");
    TFmMenuArgs edit{lines, &lines->table};
    fi("fiVmSaleDetail")->OnMenuEdit(edit);
    EXPECT_TRUE(edit.done);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiVmSaleCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "id"), sale);
    card->close();
    EXPECT_TRUE(main.close());
}

// smirnov looks after ТА-31, ТА-32 and ТА-34 only: the receipts of the
// demo's ТА-35 are not his.
TEST_F(VmSaleEndToEnd, ARestrictedUserSeesOnlyTheReceiptsOfHisMachines)
{
    const auto machinesOf = [](TfmTable* list) {
        showLastDays(list, 31);
        QSet<QString> serials;
        for (list->table.first(); !list->table.eof(); list->table.next())
            serials.insert(CellText(list->table, "vmSerialNumber"));
        return serials;
    };
    {
        TfmMain main(context);
        main.show();
        TfmTable* list = openLoadedList("fiVmSale");
        ASSERT_TRUE(list);
        EXPECT_TRUE(machinesOf(list).contains(QStringLiteral("SN-0035"))) << "the administrator sees every machine's";
        EXPECT_TRUE(main.close());
    }
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    const QSet<QString> seen = machinesOf(list);
    EXPECT_TRUE(seen.contains(QStringLiteral("SN-0032")));
    EXPECT_FALSE(seen.contains(QStringLiteral("SN-0035")));
    EXPECT_TRUE(main.close());
}

// ---- To look at -----------------------------------------------------------------------------

// The receipt list as its user sees it, for a person at a display: not a
// check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:95 QT_QPA_PLATFORM=xcb ZX_LOOK_DIR=/tmp build-test/trade/zxtrade_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FiscalLook.*'
//
// It saves the screen as look-<case>.png in $ZX_LOOK_DIR (the temporary
// folder without it).
class DISABLED_FiscalLook : public VmSaleEndToEnd {};

// A test receipt that waited through six passes out of paper (its error
// and the count of its tries on the row), then the paper back: fiscalised
// once, its error gone.
TEST_F(DISABLED_FiscalLook, AReceiptThatWaitedThroughAPaperOut)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1400, 900);
    main.show();
    main.closeMonitor();
    TfmTable* list = openLoadedList("fiVmSale");
    ASSERT_TRUE(list);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == list || sub->isAncestorOf(list))
            sub->showMaximized();
    // The columns of the receipt's way to its fiscal document in view.
    const QStringList shown{"id", "terminal_dt", "vmSerialNumber", "amount", "fd", "cashRegister_dt", "sent_to_ofd",
                            "creationIsImpossible", "cashRegisterError", "cashRegisterError_dt",
                            "cashRegisterError_cnt", "cashRegister_id"};
    for (int c = 0; c < list->grid->model()->columnCount(); ++c)
        if (!shown.contains(list->grid->columnName(c), Qt::CaseInsensitive))
            list->grid->setColumnVisible(c, false);
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 1 where id = 40"));
    const int id = api.makeSaleCheck(coffee()).id;
    for (int pass = 2; pass <= 6; ++pass)
        StepServerDevices(admin);
    // The row above is the current one: the receipt's own keeps its colour.
    const auto showRow = [&] {
        list->refreshTable(QString::number(id));
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
        list->table.setRecNo(list->table.recNo() - 1);
    };
    showRow();
    const auto settle = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 600)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto shoot = [&](const char* name) {
        settle();
        const QString path = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath()) + QStringLiteral("/look-")
                             + QLatin1String(name) + QStringLiteral(".png");
        // The whole screen as the X server holds it.
        EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}),
                  0);
        std::printf("look: %s\n", qPrintable(path));
    };
    shoot("fiscal-waiting");
    exec(QStringLiteral("update tbSimCashRegister set paperOut = 0 where id = 40"));
    StepServerDevices(admin);
    showRow();
    shoot("fiscal-printed");
    EXPECT_TRUE(main.close());
}
