// Management accounting operations on zx-server, over the demo's chart of
// accounts: 1 "Касса" and 2 "Расчётный счёт" (both sides), 3 "Выручка"
// (credit only, subaccounts 1 and 2), 4 "Расходы на обслуживание" (debit
// only, subaccounts 3 and 4) and 5 "Аренда мест" (debit only); projects 2
// "Бизнес-центр «Парус»" and 3 "Вокзал" in the folder "Развитие сети".

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeCardSuite.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(OperationEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class OperationEndToEnd : public TradeCardSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    QString sqlTime(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
};

// What the posting refuses, one fault a line and nothing moved; a good
// operation takes the debit side in and the credit side out.
TEST_F(OperationEndToEnd, APostingTheChartOfAccountsRefusesMovesNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        const char* values; // amount, debit, debit subaccount, credit, credit subaccount
        const char* errors;
    };
    const Case cases[] = {
        {"no amount, no accounts", "null, null, null, null, null",
         "Не указана сумма.|Не указан счёт дебета.|Не указан счёт кредита."},
        {"the revenue debited", "100, 3, null, 2, null", "Счёт дебета не может быть дебетован."},
        {"the expenses credited", "100, 1, null, 4, null", "Счёт кредита не может быть кредитован."},
        {"a debit subaccount of another account", "100, 4, 1, 3, 2", "Субсчёт дебета относится к другому счёту."},
        {"a credit subaccount of another account", "100, 4, 3, 3, 4", "Субсчёт кредита относится к другому счёту."},
        {"a good one", "250.5, 4, 3, 3, 2", ""},
    };
    const QString t = value(QStringLiteral("select id from tbTable where name = 'tbDocOperation'"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString docNo = QStringLiteral("ОП-ОШ%1").arg(++n);
        exec(QStringLiteral("insert into tbDocOperation (isActual, docNo, docDt, firm_id, project_id, amount, "
                            "debit_operationAccount_id, d_operationSubaccount_id, credit_operationAccount_id, "
                            "c_operationSubaccount_id) values (1, '%1', '%2', 1, 3, %3)")
                 .arg(docNo, sqlTime(demoAt(-3, QTime(9, n))), QLatin1String(c.values)));
        const QString id = value(QStringLiteral("select id from tbDocOperation where docNo = '%1'").arg(docNo));
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(t, id));
        EXPECT_EQ(value(QStringLiteral("select replace(coalesce(actError, ''), ascii_char(13) || ascii_char(10), '|') "
                                       "from tbDocOperation where id = ")
                        + id),
                  QString::fromUtf8(c.errors));
        const QString moved =
            value(QStringLiteral("select coalesce(list(operationAccount_id || '/' || coalesce(operationSubaccount_id, "
                                 "'-') || ' ' || amount_in || ' ' || amount_out || ' p' || project_id, '; '), '') from "
                                 "(select * from tbRegOperation where table_id = %1 and docId = %2 order by amount_out)")
                      .arg(t, id));
        EXPECT_EQ(moved, *c.errors ? QString() : QStringLiteral("4/3 250.50 0.00 p3; 3/2 0.00 250.50 p3"));
        exec(QStringLiteral("delete from tbDocOperation where id = ") + id);
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegOperation where table_id = %1 and docId = %2")
                            .arg(t, id)),
                  QStringLiteral("0"))
            << "a deleted operation takes its movements along";
    }
    // The demo's own failing operation.
    EXPECT_EQ(value(QStringLiteral("select actError from tbDocOperation where docNo = 'ОП-000004'")),
              QStringLiteral("Счёт дебета не может быть дебетован."));
}

// Another debit account clears the debit subaccount and leaves the credit
// side; the same account again keeps it. The credit chooser offers the
// accounts that may be credited only.
TEST_F(OperationEndToEnd, TheAccountsSubaccountFollowsItsSideAndTheCreditChooserOffersCreditAccounts)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocOperation"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    TfmCard* card = openCard("fiDocOperationCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "debit_operationAccount_id", TJValue(4));
    setField(card->table, "d_operationSubaccount_id", TJValue(3));
    setField(card->table, "credit_operationAccount_id", TJValue(3));
    setField(card->table, "c_operationSubaccount_id", TJValue(2));
    setField(card->table, "debit_operationAccount_id", TJValue(4));
    EXPECT_EQ(CellText(card->table, "d_operationSubaccount_id"), QStringLiteral("3")) << "the same account";
    setField(card->table, "debit_operationAccount_id", TJValue(5));
    EXPECT_EQ(CellText(card->table, "d_operationSubaccount_id"), QStringLiteral("null"));
    EXPECT_EQ(CellText(card->table, "c_operationSubaccount_id"), QStringLiteral("2")) << "the other side stays";
    setField(card->table, "credit_operationAccount_id", TJValue(1));
    EXPECT_EQ(CellText(card->table, "c_operationSubaccount_id"), QStringLiteral("null"));

    const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("credit_operationAccount"));
    ASSERT_GE(row, 0);
    QStringList offered;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QPointer<TfmTable> chooser = qobject_cast<TfmTable*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser || !chooser->firstLoad; }, 20000));
        if (!chooser)
            return;
        seen = true;
        for (chooser->table.first(); !chooser->table.eof(); chooser->table.next())
            offered << CellText(chooser->table, "id");
        chooser->close();
    });
    card->rowButtonClick(row, 0);
    ASSERT_TRUE(seen);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (QStringList{"1", "2", "3"}));

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// An operation saved on its card moves the balance: its debit account in,
// its credit account out, under its department and project. One the chart
// refuses shows its posting errors on its card.
TEST_F(OperationEndToEnd, ASavedOperationShowsInTheBalanceAndAFailingOneShowsItsErrors)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocOperationCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "department_id", TJValue(2));
    setField(card->table, "project_id", TJValue(3));
    setField(card->table, "amount", TJValue(777.13));
    setField(card->table, "debit_operationAccount_id", TJValue(1));
    setField(card->table, "credit_operationAccount_id", TJValue(2));
    setField(card->table, "document", TJValue(QStringLiteral("Инкассация вокзала")));
    EXPECT_TRUE(card->apply(true));
    EXPECT_TRUE(CellText(card->table, "docNo").startsWith(QStringLiteral("ОП-"))) << "numbered by its numerator";

    auto reg = TfmReg::create(fi("fiRegOperation"), &admin);
    ASSERT_TRUE(reg);
    auto* period = reg->findChild<TDateInterval*>();
    ASSERT_TRUE(period);
    period->SetDates(demoDay(-40), demoDay(1));
    reg->refresh(false);
    TDataSet& rows = reg->tbResult();
    QStringList shown;
    for (rows.first(); !rows.eof(); rows.next())
        if (num(rows, "amount_currency_in") == 777.13 || num(rows, "amount_currency_out") == 777.13)
            shown << CellText(rows, "category") + u' ' + QString::number(num(rows, "amount_currency_in")) + u' '
                         + QString::number(num(rows, "amount_currency_out"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Касса 777.13 0"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Расчётный счёт 0 777.13"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Вокзал 777.13 777.13"))) << shown.join(u'|').toStdString();
    reg.reset();

    // The revenue cannot be debited: saved, with the reason on its page.
    setField(card->table, "debit_operationAccount_id", TJValue(3));
    EXPECT_FALSE(card->apply(true));
    EXPECT_EQ(CellText(card->table, "actError"), QStringLiteral("Счёт дебета не может быть дебетован."));
    const int errors = card->getPageIndex(QStringLiteral("Ошибки проведения"));
    ASSERT_GE(errors, 0);
    EXPECT_TRUE(card->PageControl->isTabVisible(errors));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegOperation where docId = ") + CellText(card->table, "id")
                    + QStringLiteral(" and table_id = (select id from tbTable where name = 'tbDocOperation')")),
              QStringLiteral("0"));
    card->close();
    EXPECT_TRUE(main.close());
}

// A new account may be debited and credited and is in use; the projects
// open as a tree with their folder.
TEST_F(OperationEndToEnd, ANewAccountTakesBothSidesAndProjectsShowInTheirFolder)
{
    TfmMain main(context);
    main.show();
    TfmCard* account = openCard("fiOperationAccountCard", QString());
    ASSERT_TRUE(account);
    for (const char* flag : {"isActive", "isDebit", "isCredit"})
        EXPECT_EQ(CellText(account->table, flag), QStringLiteral("1")) << flag;
    prompt.answer(idNo);
    account->close();

    TfmCard* project = openCard("fiProjectCard", QStringLiteral("3"));
    ASSERT_TRUE(project);
    EXPECT_EQ(CellText(project->table, "parent_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(project->table, "parent"), QStringLiteral("Развитие сети"));
    project->close();
    EXPECT_TRUE(main.close());
}
