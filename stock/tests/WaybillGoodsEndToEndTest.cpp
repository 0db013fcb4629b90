// The goods lists beside the waybills and the goods side of the waybill
// card, over the suite's zx-server: the price list of a price type at the
// two ends of a period, the product types, the waybills' destinations as a
// restricted operator sees them, and the issues a waybill's card has the
// server create, on a stand-in card over tbDocWaybill with the two pages the
// logistics card will have.
//
// The demo's ПЛ-000015 (1) took Иванов to the business centre (72) and the
// station (73) yesterday, 45 and 90 minutes late by plan; ПЛ-000016 went to
// the centre, the main warehouse, the cafe and the university (74, the other
// firm's) three days ago, 1500 minutes late in all; ПЛ-000021 goes to the
// station tomorrow.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "core/text/FormatSettings.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "stock/StockServices.h"
#include "stock/operators/WaybillGoods.h"
#include "stock/operators/fmDocEmplDistrDialog.h"
#include "stock/tests/WarehouseSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

ZX_SUITE_LABELS(WaybillGoodsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A footer's total of minutes in hours and minutes of the whole total.
TEST(WaybillDelayFooter, ShowsTheTotalAsHoursAndMinutes)
{
    const QString nbsp(QChar(0xA0));
    const struct {
        QString footer;
        const char* shown;
    } cases[] = {
        {QStringLiteral("135"), "2:15"},
        // A whole day of delay is not dropped.
        {QStringLiteral("1500"), "25:00"},
        {QStringLiteral("1 500"), "25:00"},
        {QStringLiteral("1") + nbsp + QStringLiteral("500"), "25:00"},
        {QStringLiteral("1") + QChar(0x202F) + QStringLiteral("440"), "24:00"},
        {QStringLiteral("0"), "0:00"},
        {QStringLiteral("59"), "0:59"},
        {QStringLiteral("60"), "1:00"},
        // Ahead of plan.
        {QStringLiteral("-75"), "-1:15"},
        // Not a whole number of minutes: left as the grid summed it.
        {QStringLiteral("12.5"), "12.5"},
        {QStringLiteral("abc"), "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWaybillGoods::delayText(c.footer), QString::fromUtf8(c.shown)) << c.footer.toStdString();
    // What the card shows of the values' own total.
    const std::pair<qint64, const char*> totals[] = {{135, "2:15"}, {1500, "25:00"}, {0, "0:00"}, {-75, "-1:15"}};
    for (const auto& [minutes, shown] : totals)
        EXPECT_EQ(TWaybillGoods::minutesText(minutes), QString::fromUtf8(shown)) << minutes;
    // Grouped as the footer groups it in the program's locale.
    if (const QChar group = LocaleFormatSettings().thousandSeparator; !group.isNull())
        EXPECT_EQ(TWaybillGoods::delayText(QStringLiteral("1") + group + QStringLiteral("500")), "25:00");
}

class WaybillGoodsEndToEnd : public WarehouseSuite {
protected:
    void SetUp() override
    {
        WarehouseSuite::SetUp();
        // The logistics card's stand-in, bound to the handlers the goods
        // subsystem exports for it.
        waybillCard = NewCardInterface(&interfacesOwner, QStringLiteral("fiDocWaybillCard"),
                                       QStringLiteral("Путевой лист №^docNo"), QStringLiteral("Новый путевой лист"));
        waybillCard->OnFormCreate = [](TFmCreateArgs& a) {
            TCover c = getCover(a.sel, a.fm);
            c.setTable(QStringLiteral("tbDocWaybill"));
            c.setFrom(QStringLiteral("tbDocWaybill Main"));
            c.addCol(QStringLiteral("Main.id"));
            c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            c.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*")).AddField(QStringLiteral("№"));
            c.addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("*")).AddField(QStringLiteral("Дата"));
            c.addCol(QStringLiteral("Main.note"), QString(), QStringLiteral("*")).AddField(QStringLiteral("Примечание"));
            TCover route = addTablePage(a.sel, a.fm, QStringLiteral("docWaybill_id"), TWaybillGoods::pageRoute());
            route.setTable(QStringLiteral("tbDocWaybillTrip"));
            route.setFrom(QStringLiteral("tbDocWaybillTrip Main"));
            route.addCol(QStringLiteral("Main.id"));
            route.addCol(QStringLiteral("Main.docWaybill_id"));
            route.addCol(QStringLiteral("Main.trip_no")).AddColumn(QStringLiteral("№"));
            route.addCol(QStringLiteral("Main.planned_delay")).AddColumn(QStringLiteral("Задержка, мин. | План"), QString(), 1);
            route.addCol(QStringLiteral("Main.real_delay")).AddColumn(QStringLiteral("Задержка, мин. | Факт"), QString(), 1);
            route.addCol(QStringLiteral("Main.planned_vmService_count"))
                .AddColumn(QStringLiteral("План | Обслуживания ТА"), QString(), 1);
            TCover issues = addTablePage(a.sel, a.fm, QStringLiteral("docWaybill_id"), TWaybillGoods::pageEmplDistrs());
            issues.setFrom(QStringLiteral("tbDocEmplDistr Main"));
            issues.addCol(QStringLiteral("Main.id"));
            issues.addCol(QStringLiteral("Main.docWaybill_id"));
            issues.addCol(QStringLiteral("Main.docNo")).AddColumn(QStringLiteral("№"));
            issues.addCol(QStringLiteral("Main.isActual")).AddColumn(QStringLiteral("Проведен"), QStringLiteral("Check"));
            issues.addCol(QStringLiteral("Main.point_id")).AddColumn(QStringLiteral("Точка"));
        };
        waybillCard->OnActionClick = [](TFmActionArgs& a) { fiDocWaybillCardActionClick(a); };
        waybillCard->OnGridDrawFooter = [](TFmGridDrawArgs& a) { fiDocWaybillCardGridDrawFooter(a); };
        TWaybillGoods::createRequest() = [this](const TCreateEmplDistrsParams& p) {
            sent.push_back(p);
            return TKernelAPI(&admin).createEmplDistrs(p);
        };
    }
    void TearDown() override
    {
        TWaybillGoods::createRequest() = nullptr;
        delete waybillCard;
        WarehouseSuite::TearDown();
    }

    // The next "Создание выдач оператору" is answered by answer, which
    // presses OK or Cancel itself.
    void answerIssueOptions(std::function<void(TfmDocEmplDistrDialog&)> answer)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [this, t, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<TfmDocEmplDistrDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                t->stop();
                ++optionsShown;
                answer(*dialog);
                return;
            }
        });
        timer->start();
        timers.push_back(timer);
    }
    void createIssues(TfmCard* c)
    {
        waybillCard->doActionClick(c, QString(), TWaybillGoods::actionCreateEmplDistrs());
    }
    QString issueCount(int waybill)
    {
        return value(QStringLiteral("select count(*) from tbDocEmplDistr where docWaybill_id = %1").arg(waybill));
    }
    // The footer of a column of the card's route page.
    static QString footer(TfmCard* c, const char* field)
    {
        auto* grid = c->getFrameByPage(TWaybillGoods::pageRoute())->findChild<GridView*>();
        if (!grid)
            return QStringLiteral("<no grid>");
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            if (grid->columnName(i) == QLatin1String(field))
                return grid->footerText(i);
        return QStringLiteral("<no column>");
    }
    static QStringList column(TJTable& t, const char* name)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << CellText(t, name);
        return out;
    }
    // The price list's period and price type, as the user picks them, and
    // the list read again.
    static void choosePrices(TfmTable* list, const QDate& from, const QDate& to, int priceType)
    {
        auto* period = static_cast<TDateInterval*>(list->filterPanel->getFilter(0)->control);
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(from, to);
        list->filterPanel->getFilter(1)->id = priceType;
        list->refreshTable();
        QPointer<TfmTable> guard(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || (!guard->busy && guard->table.active()); }, 20000));
    }

    QObject interfacesOwner;
    TFmInterface* waybillCard = nullptr;
    std::vector<TCreateEmplDistrsParams> sent;
    int optionsShown = 0;
    std::vector<std::shared_ptr<QTimer>> timers;
};

} // namespace

// The three menu items open their lists once the goods subsystem is there.
TEST_F(WaybillGoodsEndToEnd, TheMenuItemsAreLive)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"mnPriceList", "mnDocReserveRemoval", "mnDocWaybillTrip"}) {
        QAction* item = main.mainMenu()->item(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    EXPECT_TRUE(main.close());
}

// Every item of the folder is listed whatever its prices: one priced before
// the period shows that price at its start and the later one at its end,
// one first priced inside the period only the final price, one without a
// price of the type nothing; no price type at all leaves every price empty.
TEST_F(WaybillGoodsEndToEnd, ThePriceListShowsThePricesAtBothEndsOfThePeriod)
{
    exec("insert into tbPriceType (id, name, currency_id, ndsIncluded) values (9, 'Акционная', 1, 1)");
    exec("insert into tbNomenclature (id, parent_id, isFolder, name, base_okei_id) values (9133, 32, 0, "
         "'Батончик без цены', 1)");
    const auto price = [&](int item, int days, double value, int type = 9) {
        exec(QStringLiteral("insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, "
                            "price) values (%1, %2, 1, '%3', 1, %4)")
                 .arg(item)
                 .arg(type)
                 .arg(demoDay(days).toString(Qt::ISODate))
                 .arg(value));
    };
    price(33, -100, 50);
    price(33, -10, 55);
    price(33, 5, 60); // after the period
    price(34, -10, 70);
    price(9133, -50, 99, 2); // another type's

    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiPriceList");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->hasTreeMode());
    ASSERT_TRUE(list->treeList->locateFolder(TJValue(32)));
    QPointer<TfmTable> guard(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || (!guard->busy && guard->table.active()); }, 20000));
    EXPECT_EQ(column(list->table, "id"), (QStringList{"33", "34", "9133"})) << "the folder's items, priced or not";

    choosePrices(list, demoDay(-30), demoDay(0), 9);
    ASSERT_TRUE(list);
    QStringList rows;
    for (list->table.first(); !list->table.eof(); list->table.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(CellText(list->table, "name"), CellText(list->table, "price1"), CellText(list->table, "okei1"),
                         CellText(list->table, "currency1"), CellText(list->table, "price2"),
                         CellText(list->table, "currency2"));
    EXPECT_EQ(rows, (QStringList{"Батончик шоколадный 50 г 50 шт руб. 55 руб.",
                                 "Батончик ореховый 40 г null null null 70 руб.",
                                 "Батончик без цены null null null null null"}))
        << rows.join(u'|').toStdString();

    choosePrices(list, demoDay(-30), demoDay(0), 0);
    for (list->table.first(); !list->table.eof(); list->table.next()) {
        EXPECT_EQ(CellText(list->table, "price1"), "null");
        EXPECT_EQ(CellText(list->table, "price2"), "null");
    }
    EXPECT_TRUE(main.close());
}

// The product types, to look at only.
TEST_F(WaybillGoodsEndToEnd, TheProductTypesAreOnlyToLookAt)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiProductType");
    ASSERT_TRUE(list);
    EXPECT_EQ(column(list->table, "name"), (QStringList{"Снеки", "Расходные материалы"}));
    EXPECT_FALSE(list->gridEditing());
    EXPECT_TRUE(main.close());
}

// Every destination of every waybill for Admin; Петрова, who may see firm 1
// only, sees the points of its subdivisions and neither the other firm's
// point nor the warehouse and the cafe, which belong to no subdivision.
TEST_F(WaybillGoodsEndToEnd, ARestrictedUserSeesOnlyHerFirmsPoints)
{
    const auto names = [this](TMainContext& ctx) {
        TfmMain main(ctx);
        main.show();
        TfmTable* list = openLoadedList("fiDocWaybillTrip");
        EXPECT_TRUE(list && !list->firstLoad) << asked().join(u'|').toStdString();
        QStringList out;
        if (!list)
            return out;
        EXPECT_FALSE(list->gridEditing());
        // From ten days back to the day after tomorrow: the waybills of
        // tomorrow too.
        auto* period = static_cast<TDateInterval*>(list->filterPanel->getFilter(0)->control);
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(demoDay(-10), demoDay(2));
        period->DateIntervalChanged(period);
        QPointer<TfmTable> guard(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || (!guard->busy && guard->table.active()); }, 20000));
        for (list->table.first(); !list->table.eof(); list->table.next()) {
            // The service plan's demo waybills (ПЛ-014900 on: its trips, the
            // rounds its planning dialog finds, those its closing task
            // closes) show the plan, not this list's rules.
            if (CellText(list->table, "docNo").startsWith(QStringLiteral("ПЛ-01")))
                continue;
            out << CellText(list->table, "docNo") + u' ' + CellText(list->table, "name") + u' '
                       + CellText(list->table, "table_caption");
        }
        out.sort();
        main.close();
        return out;
    };
    EXPECT_EQ(names(context),
              (QStringList{"ПЛ-000015 Точка 72, бизнес-центр Торговые точки", "ПЛ-000015 Точка 73, вокзал Торговые точки",
                           "ПЛ-000016 Кафе O'Brien Контрагенты", "ПЛ-000016 Основной склад Склады",
                           "ПЛ-000016 Точка 72, бизнес-центр Торговые точки",
                           "ПЛ-000016 Точка 74, университет Торговые точки",
                           "ПЛ-000021 Точка 73, вокзал Торговые точки", "ПЛ-000022 Точка 72, бизнес-центр Торговые точки",
                           "ПЛ-000023 Кафе O'Brien Контрагенты", "ПЛ-000023 ООО \"Перспектива\" Контрагенты",
                           "ПЛ-000023 Основной склад Склады"}));
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    EXPECT_EQ(names(petrova->context),
              (QStringList{"ПЛ-000015 Точка 72, бизнес-центр Торговые точки", "ПЛ-000015 Точка 73, вокзал Торговые точки",
                           "ПЛ-000016 Точка 72, бизнес-центр Торговые точки",
                           "ПЛ-000021 Точка 73, вокзал Торговые точки", "ПЛ-000022 Точка 72, бизнес-центр Торговые точки"}));
}

// The route's delay footers: the minutes of the stops summed into hours and
// minutes (a day and more is kept: see the footer texts above).
TEST_F(WaybillGoodsEndToEnd, TheRouteFootersShowHoursAndMinutes)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    EXPECT_EQ(footer(c, "planned_delay"), "2:15");
    EXPECT_EQ(footer(c, "real_delay"), "2:15");
    EXPECT_EQ(footer(c, "planned_vmService_count"), "3") << "other footers stay as summed";
    const QString round = value("select id from tbDocWaybill where docNo = 'ПЛ-000016'");
    TfmCard* other = openCard("fiDocWaybillCard", round);
    ASSERT_TRUE(other);
    EXPECT_EQ(footer(other, "planned_delay"), "2:00");
    EXPECT_EQ(footer(other, "real_delay"), "2:05");
    EXPECT_TRUE(main.close());
}

// A changed waybill is saved first, after the user agreed; declining sends
// nothing, and so does Cancel in the options. OK has the server make the
// issues, which the page shows on its reload, posted as asked; the count
// comes with the server's warnings on the next line.
TEST_F(WaybillGoodsEndToEnd, TheServerCreatesTheIssuesOfTheRound)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const QString before = issueCount(1);
    TJTable* issues = c->getTableByPage(TWaybillGoods::pageEmplDistrs());
    const int shown = issues->recordCount();

    setField(c->table, "note", TJValue(QStringLiteral("С выдачами")));
    prompt.answer(idCancel);
    createIssues(c);
    EXPECT_EQ(asked(), QStringList{"Перед созданием выдач оператору текущий документ будет сохранён."});
    EXPECT_EQ(optionsShown, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(c->hasChanges());

    prompt.clear();
    prompt.answer(idOk);
    answerIssueOptions([](TfmDocEmplDistrDialog& d) { d.btCancel->click(); });
    createIssues(c);
    EXPECT_EQ(optionsShown, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(c->hasChanges()) << "saved before the options were asked";
    EXPECT_EQ(value("select note from tbDocWaybill where id = 1"), "С выдачами");
    EXPECT_EQ(issueCount(1), before);

    // Drafts from the main warehouse, one a point.
    prompt.clear();
    prompt.answer(idOk);
    answerIssueOptions([](TfmDocEmplDistrDialog& d) {
        d.setWarehouse(1, QStringLiteral("Основной склад"));
        d.edInterval->setValue(30);
        d.edPercent->setValue(10);
        d.chbAllNomenclatures->setChecked(false);
        d.chbSeparateByPoints->setChecked(true);
        d.chbIsActual->setChecked(false);
        d.chbSkipOnError->setChecked(false);
        d.chbDefineKeepingTime->setChecked(true);
        d.edKeepingTimeShift->setValue(2);
        d.btOk->click();
    });
    createIssues(c);
    ASSERT_EQ(sent.size(), 1u);
    const TCreateEmplDistrsParams& p = sent[0];
    EXPECT_EQ(p.waybillId, 1);
    EXPECT_EQ(p.warehouseId, 1);
    EXPECT_EQ(p.interval, 30);
    EXPECT_EQ(p.percent, 10);
    EXPECT_FALSE(p.allNomenclatures);
    EXPECT_TRUE(p.separateByPoints);
    EXPECT_FALSE(p.actual);
    EXPECT_FALSE(p.skipOnError);
    EXPECT_TRUE(p.defineKeepingTime);
    EXPECT_EQ(p.keepingTimeShift, 2);
    EXPECT_EQ(asked(), QStringList{"Создано документов: 2."});
    EXPECT_EQ(issueCount(1).toInt(), before.toInt() + 2);
    EXPECT_EQ(issues->recordCount(), shown + 2) << "the page is read again";
    QStringList points;
    for (issues->first(); !issues->eof(); issues->next())
        if (CellText(*issues, "isActual") == "0")
            points << CellText(*issues, "point_id");
    EXPECT_EQ(points, (QStringList{"72", "73"}));

    // Posted, the whole round in one issue.
    prompt.clear();
    answerIssueOptions([](TfmDocEmplDistrDialog& d) {
        d.chbSeparateByPoints->setChecked(false);
        d.chbIsActual->setChecked(true);
        d.btOk->click();
    });
    createIssues(c);
    EXPECT_TRUE(asked().isEmpty() || asked().front().startsWith(QStringLiteral("Создано документов: 1.")))
        << asked().join(u'|').toStdString();
    EXPECT_EQ(value("select isActual || ' ' || coalesce(point_id, 0) from tbDocEmplDistr where id = (select max(id) "
                    "from tbDocEmplDistr)"),
              "1 0");
    EXPECT_EQ(issues->recordCount(), shown + 3);
    EXPECT_TRUE(main.close());
}

// Nothing to issue: no document, and the server's word for each point under
// the count.
TEST_F(WaybillGoodsEndToEnd, NoIssueShowsTheCountAndTheServersMessage)
{
    TfmMain main(context);
    main.show();
    const QString tomorrow = value("select id from tbDocWaybill where docNo = 'ПЛ-000021'");
    const QString before = issueCount(tomorrow.toInt());
    TfmCard* c = openCard("fiDocWaybillCard", tomorrow);
    ASSERT_TRUE(c);
    answerIssueOptions([](TfmDocEmplDistrDialog& d) {
        d.setWarehouse(1, QStringLiteral("Основной склад"));
        d.edInterval->setValue(0);
        d.chbAllNomenclatures->setChecked(false);
        d.chbSeparateByPoints->setChecked(true);
        d.btOk->click();
    });
    createIssues(c);
    EXPECT_EQ(asked(), QStringList{"Создано документов: 0.\rТочка 73, вокзал: нет товаров для выдачи."});
    EXPECT_EQ(issueCount(tomorrow.toInt()), before);
    EXPECT_TRUE(main.close());
}
