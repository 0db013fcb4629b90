// Machine cost evaluations on zx-server. The suite's machines:
//   9701: firm 2, current cost 1000 (bought for 1200);
//   9702: firm 2, bought for 700, no current cost;
//   9703: no firm, neither cost;
//   9704: no firm, current cost 500.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/DocVmCostInterfaces.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

ZX_SUITE_LABELS(DocVmCostEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList VmCostFixture()
{
    return {
        QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, purchaseCost, currentCost) "
                       "values (9701, 'ТА-9701 оценка', 73, 2, 3, 1200, 1000)"),
        QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, purchaseCost) "
                       "values (9702, 'ТА-9702 оценка', 73, 2, 3, 700)"),
        QStringLiteral("insert into tbVM (id, name, point_id, vmProtocol_id) values (9703, 'ТА-9703 оценка', 73, 3)"),
        QStringLiteral("insert into tbVM (id, name, point_id, vmProtocol_id, currentCost) "
                       "values (9704, 'ТА-9704 оценка', 73, 3, 500)"),
    };
}

// The suite's machines on the page: vm_id → cost ("-" for none).
std::map<int, QString> VmCostLines(TJTable& lines)
{
    std::map<int, QString> out;
    for (int i = 0; i < lines.recordCount(); ++i) {
        const TBookmark rec = lines.recordAt(i);
        const TField* vm = lines.fieldByName(QStringLiteral("vm_id"));
        const TField* cost = lines.fieldByName(QStringLiteral("cost"));
        const int id = int(vm->intAt(rec));
        if (id >= 9701 && id <= 9704) {
            EXPECT_EQ(out.count(id), 0u) << "machine " << id << " twice";
            out[id] = cost->isNullAt(rec) ? QStringLiteral("-") : cost->valueAt(rec).toString();
        }
    }
    return out;
}

} // namespace

class DocVmCostEndToEnd : public TradeSuite {
public:
    static void SetUpTestSuite() { startServerWith({}, VmCostFixture()); }

protected:
    // Answers the fill's options once the dialog is up; cancels when asked to.
    static void answerOptions(bool all, bool setupCost, bool ok = true)
    {
        QTimer::singleShot(0, [=] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (!ok) {
                d->reject();
                return;
            }
            d->findChild<QRadioButton*>(all ? QStringLiteral("rbAll") : QStringLiteral("rbFirm"))->setChecked(true);
            d->findChild<QCheckBox*>(QStringLiteral("chbSetupCost"))->setChecked(setupCost);
            d->accept();
        });
    }
    static QString fill(TfmCard& card)
    {
        return errorOf([&] {
            TFmActionArgs a{&card, TDocVmCostInterfaces::pageVMs(), TDocVmCostInterfaces::actionFill()};
            fi("fiDocVmCostCard")->OnActionClick(a);
        });
    }
};

TEST_F(DocVmCostEndToEnd, TheFirmOptionAddsOnlyThatFirmsMachinesWithTheirCurrentOrPurchaseCost)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVmCost"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());

    TfmCard* card = openCard("fiDocVmCostCard", QString());
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, TDocVmCostInterfaces::pageVMs());
    ASSERT_TRUE(lines);
    setField(card->table, "firm_id", TJValue(2));

    answerOptions(true, true, false);
    EXPECT_EQ(fill(*card), QString());
    EXPECT_TRUE(lines->isEmpty()) << "cancel adds nothing";

    answerOptions(false, true);
    EXPECT_EQ(fill(*card), QString());
    EXPECT_EQ(VmCostLines(*lines), (std::map<int, QString>{{9701, "1000"}, {9702, "700"}}));

    // No firm in the document: the machines without one.
    setField(card->table, "firm_id", TJValue());
    while (!lines->isEmpty()) {
        lines->first();
        lines->deleteRecord();
    }
    answerOptions(false, true);
    EXPECT_EQ(fill(*card), QString());
    EXPECT_EQ(VmCostLines(*lines), (std::map<int, QString>{{9703, "-"}, {9704, "500"}}));

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(DocVmCostEndToEnd, ASecondFillKeepsTypedCostsAndSavingPostsTheTotal)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmCostCard", QString());
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, TDocVmCostInterfaces::pageVMs());
    ASSERT_TRUE(lines);
    setField(card->table, "firm_id", TJValue(2));
    setField(card->table, "currency_id", TJValue(1));

    answerOptions(false, false);
    EXPECT_EQ(fill(*card), QString());
    EXPECT_EQ(VmCostLines(*lines), (std::map<int, QString>{{9701, "-"}, {9702, "-"}})) << "no cost asked for";

    ASSERT_TRUE(lines->locate(QStringLiteral("vm_id"), TJValue(9701)));
    lines->edit();
    lines->fieldByName(QStringLiteral("cost"))->setAsFloat(888);
    lines->post();
    answerOptions(false, true);
    EXPECT_EQ(fill(*card), QString());
    EXPECT_EQ(VmCostLines(*lines), (std::map<int, QString>{{9701, "888"}, {9702, "700"}}));

    // No currency: no rate. The currency is required, so it is given back
    // before the save.
    setField(card->table, "currency_id", TJValue());
    EXPECT_EQ(CellText(card->table, "currencyRate"), QStringLiteral("null"));
    setField(card->table, "currency_id", TJValue(1));

    // The firm's other machines (of the demo) came too: the total is all lines'.
    double total = 0;
    for (int i = 0; i < lines->recordCount(); ++i)
        total += lines->fieldByName(QStringLiteral("cost"))->floatAt(lines->recordAt(i));
    card->apply(true);
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(FirstRowText(admin, QStringLiteral("select amount, docNo from tbDocVmCost where id = ") + id),
              QString::number(total, 'f', 0) + u' ' + CellText(card->table, "docNo"));
    EXPECT_TRUE(CellText(card->table, "docNo").startsWith(QStringLiteral("ОС-"))) << "numbered by its numerator";
    card->close();
    EXPECT_TRUE(main.close());
}
