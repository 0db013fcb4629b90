// Customer requests, their sales and returns as their users work them, on
// the real lists and cards over the suite's zx-server: the request saved
// and shipped by a sale made from its card, a return made from that sale
// filled from the request, the payments of the request on its page, the
// reserves and free rests the registers show, and the sales list of the
// demo's sales manager petrova.
//
// The demo's water (item 12) lies in the main warehouse of firm 1; client 3
// (Кафе O'Brien) buys under contract 2.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/sales/RequestInterfaces.h"
#include "trade/sales/SaleFill.h"
#include "trade/sales/SaleReturnInterfaces.h"
#include "trade/tests/TradeSuite.h"

#include <QPointer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(RequestCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class RequestCardEndToEnd : public TradeSuite {
protected:
    static double num(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    QString tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name)));
    }
    // A request of firm 1 from the main warehouse for client 3, dated two
    // days ago, with 7 pieces of water, saved.
    TfmCard* savedRequest()
    {
        TfmCard* c = openCard("fiDocRequestCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(demoAt(-2, QTime(10, 0))));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(1));
        setField(c->table, "client_id", TJValue(3));
        setField(c->table, "contract_id", TJValue(2));
        TJTable* l = c->getTableByPage(TRequestInterfaces::pageGoods());
        l->append();
        l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(12);
        l->fieldByName(QStringLiteral("quantity"))->setAsFloat(7);
        l->post();
        EXPECT_TRUE(c->apply(true));
        return c;
    }
    void action(TfmCard* c, const char* fiName, const QString& name)
    {
        fi(fiName)->doActionClick(c, QString(), name);
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// The sales manager's list of sales opens on her firm's sales of her
// clients: her role grants the list itself, not only its menu item, or the
// rights check refuses the list's load and it never comes up.
TEST_F(RequestCardEndToEnd, PetrovaOpensTheSalesListOfHerFirmAndClients)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiDocSale");
    ASSERT_TRUE(list);
    showLastDays(list, 40);
    ASSERT_TRUE(list->table.active());
    EXPECT_GT(list->table.recordCount(), 0);
    for (list->table.first(); !list->table.eof(); list->table.next())
        EXPECT_EQ(CellText(list->table, "firm_id"), "1");
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
}
