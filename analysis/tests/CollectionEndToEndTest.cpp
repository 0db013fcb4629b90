// "Инкассации" over zx-server: the demo collections of the station's machines
// in a month five months ago against the sums of their documents and cash
// orders worked out by hand, the footers and bands, opening a document, a
// login of one firm, and a load that fails.

#include "analysis/AnalysisServices.h"
#include "analysis/collections/fmCollection.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

ZX_SUITE_LABELS(CollectionEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class CollectionEndToEnd : public TradeSuite {
protected:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults")}); }

    void SetUp() override
    {
        TradeSuite::SetUp();
        InstallAnalysisSubsystem();
    }
    void TearDown() override
    {
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }

    // The report from the menu over the month of the station's demo collections.
    static TfmTable* openReport(TfmMain& main)
    {
        QAction* item = main.mainMenu()->item(QStringLiteral("mnCollection"));
        EXPECT_TRUE(item && item->isEnabled());
        if (!item)
            return nullptr;
        item->trigger();
        QPointer<TfmTable> list = lastForm<TfmTable>(TfmManager::findFmInterface(QStringLiteral("fiCollection")));
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list || list->table.active(); }, 20000));
        if (!list)
            return nullptr;
        static_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0))
            ->SetDates(ServerSuite::demoDay(-155), ServerSuite::demoDay(-126));
        list->filterPanel->getFilter(1)->id = 73;
        list->reload();
        return list;
    }
    static std::vector<qint64> ids(TfmTable& list)
    {
        std::vector<qint64> out;
        const TField* id = list.table.fieldByName(QStringLiteral("id"));
        for (int r = 0; r < list.table.recordCount(); ++r)
            out.push_back(id->valueAt(list.table.recordAt(r)).toInt64());
        return out;
    }
    static std::optional<double> at(TfmTable& list, qint64 id, const char* field)
    {
        const TField* key = list.table.fieldByName(QStringLiteral("id"));
        const TField* f = list.table.fieldByName(QLatin1String(field));
        for (int r = 0; r < list.table.recordCount(); ++r) {
            const TBookmark rec = list.table.recordAt(r);
            if (key->valueAt(rec).toInt64() != id)
                continue;
            if (f->isNullAt(rec))
                return std::nullopt;
            return f->valueAt(rec).toDouble();
        }
        ADD_FAILURE() << "no row " << id;
        return std::nullopt;
    }

    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
};

TEST_F(CollectionEndToEnd, TheMonthsCollectionsEqualTheirDocumentsAndCashOrdersSummedByHand)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openReport(main);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Инкассации"));
    // A row per collection, by machine then time; ТА-13901's loading after
    // its collection makes none.
    ASSERT_EQ(ids(*list), (std::vector<qint64>{13913, 13916, 13919, 13921, 13923}));
    EXPECT_EQ(list->stRecords->text(), QStringLiteral("Записей: 5"));

    // The margins are what the visits' rule found the goods cost in the
    // machines' registers: nothing was loaded into these machines but the
    // unposted visit's snacks (40), so the drinks cost nothing.
    struct Expected {
        qint64 id;
        double sold, quantity, collected, delivered, margin;
        std::optional<double> collectedMinusDelivered, lack, overpay;
        double dev;
    } expected[] = {
        // ОБ-013911 (before the month, after the collection before it)
        // + ОБ-013912 + ОБ-013913; ПКО-013940.
        {13913, 1000 + 2000 + 500, 40 + 80 + 20, 3500, 3500, 3500, std::nullopt, std::nullopt,
         std::nullopt, 0},
        // ОБ-013914 + the unposted ОБ-013915 + ОБ-013916; ПКО-013941, not
        // the draft ПКО-013942.
        {13916, 1500 + 100 + 300, 50 + 4 + 10, 1900, 1700, 1900 - 40, 200, 200, std::nullopt, -200},
        // ОБ-013918 + ОБ-013919; ПКО-013943 + ПКО-013944.
        {13919, 1000 + 200, 40 + 8, 1200, 1000 + 250, 1200, -50, std::nullopt, 50, 50},
        // Only what came after the first collection: ОБ-013920 + ОБ-013921.
        {13921, 800, 32, 800, 800, 800, std::nullopt, std::nullopt, std::nullopt, 0},
        // Nothing handed in.
        {13923, 600, 24, 600, 0, 600, 600, 600, std::nullopt, -600},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(at(*list, e.id, "sale_total_amount"), e.sold);
        EXPECT_EQ(at(*list, e.id, "total_quantity"), e.quantity);
        EXPECT_EQ(at(*list, e.id, "collected_amount"), e.collected);
        EXPECT_EQ(at(*list, e.id, "delivered_to_cash"), e.delivered);
        EXPECT_EQ(at(*list, e.id, "margin"), e.margin);
        EXPECT_EQ(at(*list, e.id, "collected_minus_delivered"), e.collectedMinusDelivered);
        EXPECT_EQ(at(*list, e.id, "dev_lack"), e.lack);
        EXPECT_EQ(at(*list, e.id, "dev_overpay"), e.overpay);
        EXPECT_EQ(at(*list, e.id, "dev_dev"), e.dev);
    }
    // The snack spiral of ОБ-013912 apart from the drinks; cashless sales of
    // both systems.
    EXPECT_EQ(at(*list, 13913, "snack_amount"), 300);
    EXPECT_EQ(at(*list, 13913, "snack_quantity"), 10);
    EXPECT_EQ(at(*list, 13913, "drink_amount"), 3500 - 300);
    EXPECT_EQ(at(*list, 13913, "drink_quantity"), 140 - 10);
    EXPECT_EQ(at(*list, 13913, "card_total"), 120 + 200 + 50);
    EXPECT_EQ(at(*list, 13916, "loaded_change"), 500);
    EXPECT_EQ(at(*list, 13919, "overpay"), 20);

    // Bands, footers of the whole month.
    EXPECT_GE(list->gridLayout().findBand(QStringLiteral("Отклонение")), 0);
    EXPECT_GE(list->gridLayout().findBand(QStringLiteral("Сумма безналичных продаж")), 0);
    const TGridFooterDrawArgs sold = list->grid->footerArgs(list->grid->columnOf(QStringLiteral("sale_total_amount")));
    EXPECT_TRUE(sold.hasValue);
    EXPECT_DOUBLE_EQ(double(sold.value), 3500 + 1900 + 1200 + 800 + 600);
    const TGridFooterDrawArgs dev = list->grid->footerArgs(list->grid->columnOf(QStringLiteral("dev_dev")));
    EXPECT_DOUBLE_EQ(double(dev.value), -200 + 50 - 600);

    // The operator filter: ivanov served none of them.
    list->filterPanel->getFilter(2)->id = 2;
    list->reload();
    EXPECT_EQ(ids(*list), (std::vector<qint64>{13913}));
    list->filterPanel->getFilter(2)->id = 0;
    list->reload();

    // The document opens from its row.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(qint64(13916))));
    TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiDocVMServiceCard"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(TfmManager::findFmInterface(QStringLiteral("fiCollection"))->doMenuEdit(list, &list->table));
    QPointer<TfmCard> doc = lastForm<TfmCard>(card);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc || !doc->firstLoad; }, 20000));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->table.fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("13916"));
    doc->close();
    prompt.answer({idNo, idNo, idNo});
    main.close();
}

TEST_F(CollectionEndToEnd, ALoginOfOneFirmSeesOnlyItsMachines)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openReport(main);
    ASSERT_TRUE(list);
    EXPECT_EQ(ids(*list), (std::vector<qint64>{13913, 13916, 13919, 13921})) << "not ТА-13903 of the second firm";
    prompt.answer({idNo, idNo, idNo});
    main.close();
}

TEST_F(CollectionEndToEnd, AFailingLoadKeepsTheRowsItHad)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openReport(main);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->table.recordCount(), 5);
    ControlServer(admin, {QStringLiteral("delay=3000,times=1")});
    list->selection.timeout = 1;
    EXPECT_THROW(list->refreshClick(), Error);
    EXPECT_EQ(ids(*list), (std::vector<qint64>{13913, 13916, 13919, 13921, 13923}));
    ControlServer(admin, {QStringLiteral("clear")});
    prompt.answer({idNo, idNo, idNo});
    main.close();
}

} // namespace
