// The waybill printed as its packet, and the issues to operators made from
// the waybill card, over a zx-server of the suite's own that records the
// requests it receives.
//
// The demo's ПЛ-000015 (id 1, Иванов) went to the business centre (72, three
// machines, 2 services planned) and the station (73, seven machines, 1),
// carried ВО-000001 and ВО-000002, did СЗ-000031 on its first trip and took
// НД-000007 from the first trip to the second. The
// suite adds the round 12900 of О'Нил (employee 12900): trip 1 at the
// business centre with one service planned, trip 2 at the cafe; the issue
// ВО-000004 and the deleted ВО-000003; СЗ-000031 done on trip 1, СЗ-000027
// cancelled there and СЗ-000032 without a status there but planned on trip
// 2; НД-000001 loaded on trip 1 and unloaded on trip 2, НД-000006 loaded on
// trip 1 though cancelled there and unloaded on trip 2, НД-000002 cancelled
// at its loading and never unloaded, НД-000003 cancelled on both sides and
// НД-000004 with no status at all.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "logistics/waybills/WaybillPacket.h"
#include "logistics/waybills/fmWaybillPrintDialog.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/fmDocEmplDistrDialog.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(WaybillPacketEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QStringList kRound12900 = {
    QStringLiteral("insert into tbEmployee (id, name) values (12900, 'О''Нил Пётр')"),
    QStringLiteral("insert into tbDocWaybill (id, isActual, docNo, docDate, docDt, firm_id, waybillStatus_id, "
                   "employee_id) values (12900, 0, 'ПЛ-012900', current_date, current_timestamp, 1, 1, 12900)"),
    QStringLiteral("insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, planned_arrival_dt, "
                   "planned_vmService_count, address) select 12900, 12900, 1, id, 72, timestamp '2026-03-04 10:00:00', "
                   "1, 'ул. Тверская, 1' from tbTable where name = 'tbPoint'"),
    QStringLiteral("insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, client_id, planned_arrival_dt, "
                   "planned_vmService_count) select 12901, 12900, 2, id, 3, timestamp '2026-03-05 12:00:00', 0 from "
                   "tbTable where name = 'tbClient'"),
    QStringLiteral("update tbDocWaybillTrip set planned_delay = 1440 - 5 * trip_no where docWaybill_id = 12900"),
    QStringLiteral("update tbDocEmplDistr set docWaybill_id = 12900 where id = 4"),
    QStringLiteral("update tbDocEmplDistr set docWaybill_id = 12900, isDeleted = 1 where id = 3"),
    QStringLiteral("insert into tbDocWaybillServiceReq (id, docWaybill_id, docServiceRequest_id, trip_no, "
                   "deliveryStatus_id) values (12900, 12900, 1, 1, 2)"),
    QStringLiteral("insert into tbDocWaybillServiceReq (id, docWaybill_id, docServiceRequest_id, trip_no, "
                   "deliveryStatus_id) values (12901, 12900, 2, 1, 3)"),
    QStringLiteral("insert into tbDocWaybillServiceReq (id, docWaybill_id, docServiceRequest_id, trip_no) values "
                   "(12902, 12900, 3, 1)"),
    QStringLiteral("insert into tbDocWaybillServiceReq (id, docWaybill_id, docServiceRequest_id, trip_no, "
                   "deliveryStatus_id) values (12903, 12900, 3, 2, 1)"),
    QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, "
                   "from_deliveryStatus_id, to_trip_no, to_deliveryStatus_id) values (12900, 12900, 1, 1, 1, 2, 1)"),
    QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, "
                   "from_deliveryStatus_id, to_trip_no, to_deliveryStatus_id) values (12901, 12900, 6, 1, 3, 2, 1)"),
    QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, "
                   "from_deliveryStatus_id) values (12902, 12900, 2, 1, 3)"),
    QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, "
                   "from_deliveryStatus_id, to_trip_no, to_deliveryStatus_id) values (12903, 12900, 3, 1, 3, 2, 3)"),
    QStringLiteral("insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, to_trip_no) "
                   "values (12904, 12900, 4, 1, 2)"),
};

// The first text of each page: the title of the form it belongs to.
QStringList pageTitles(const TPreparedReport& r)
{
    QStringList titles;
    for (const TPreparedPage& p : r.pages)
        titles << (p.items.empty() ? QString() : p.items.front().text);
    return titles;
}

QStringList allTexts(const TPreparedReport& r)
{
    QStringList texts;
    for (const TPreparedPage& p : r.pages)
        for (const TPreparedText& t : p.items)
            texts << t.text;
    return texts;
}

class WaybillPacketEndToEnd : public LogisticsSuite {
public:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}, kRound12900);
    }

protected:
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        PreparedReportPreview() = [this](const TPreparedReport& r, const QString& title, QWidget*) {
            shown = r;
            shownTitle = title;
        };
    }
    void TearDown() override
    {
        PreparedReportPreview() = [](const TPreparedReport& r, const QString& title, QWidget* parent) {
            ShowPreparedReportPreview(r, title, parent);
        };
        TfmWaybillPacketProgress::OnItem() = nullptr;
        LogisticsSuite::TearDown();
    }

    // The items of a waybill for a choice, as "kind:id" in their order.
    QStringList items(int waybill, const TWaybillPrintChoice& choice)
    {
        TJTable t;
        t.JClient = &admin;
        t.SQL = {WaybillPacketItemsSql(waybill, choice)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << CellText(t, "reportType") + u':' + CellText(t, "id");
        return out;
    }

    // The next print dialog is answered by answer, which presses OK or Cancel.
    void answerPrintDialog(std::function<void(TfmWaybillPrintDialog&)> answer)
    {
        whenShown<TfmWaybillPrintDialog>(std::move(answer));
    }
    template <class Dialog>
    void whenShown(std::function<void(Dialog&)> answer)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [t, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                t->stop();
                answer(*dialog);
                return;
            }
        });
        timer->start();
        timers.push_back(timer);
    }
    static void choose(TfmWaybillPrintDialog& d, const TWaybillPrintChoice& c)
    {
        d.chbEmplDistr->setChecked(c.emplDistr);
        d.chbVmService->setChecked(c.vmService);
        d.chbServiceReq->setChecked(c.serviceReq);
        d.chbDeliveryOrder->setChecked(c.deliveryOrder);
        d.chbTTN->setChecked(c.ttn);
        d.btOk->click();
    }
    // Prints the waybill's own form from its card, the print dialog answered
    // with the choice (none: cancelled).
    void print(TfmCard* c, std::optional<TWaybillPrintChoice> choice)
    {
        shown.reset();
        standard.reset();
        answerPrintDialog([choice](TfmWaybillPrintDialog& d) {
            if (choice)
                choose(d, *choice);
            else
                d.btCancel->click();
        });
        TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
        reports.ShowPreview = [this](TReport& r) { standard = r.prepare(); };
        const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
        ASSERT_EQ(c->printReports().size(), 2u);
        c->mnPrintReport->trigger();
        if (reports.menu())
            reports.menu()->hide();
        reports.printReportClick(0);
    }

    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }

    std::optional<TPreparedReport> shown;
    QString shownTitle;
    std::optional<TPreparedReport> standard;
    std::vector<std::shared_ptr<QTimer>> timers;
};

} // namespace

// Issues and their notes first; then trip by trip its requests, a form for
// every machine at a point to be served however few services are planned,
// and its orders; cancelled rows and rows without a status are left out,
// and a deleted issue too.
TEST_F(WaybillPacketEndToEnd, TheItemsComeTripByTripWithoutTheCancelled)
{
    const QString machines72 = value("select list(id) from (select id from tbVM where point_id = 72 and isDeleted = 0 "
                                     "order by id)");
    ASSERT_EQ(machines72.split(u',').size(), 3);
    const TWaybillPrintChoice all{true, true, true, true, true};
    QStringList got = items(12900, all);
    ASSERT_EQ(got.size(), 9) << got.join(u' ').toStdString();
    // Within a trip and a kind the rows come in no given order.
    std::sort(got.begin() + 3, got.begin() + 6);
    std::sort(got.begin() + 6, got.begin() + 8);
    QStringList expected{"4:4", "5:4", "1:1"};
    for (const QString& vm : machines72.split(u','))
        expected << QStringLiteral("2:") + vm;
    expected << "3:1" << "3:6" << "1:3";
    EXPECT_EQ(got, expected);

    EXPECT_EQ(items(12900, TWaybillPrintChoice{false, false, false, true, false}), (QStringList{"3:1", "3:6"}));
    EXPECT_EQ(items(12900, TWaybillPrintChoice{false, false, true, false, false}), (QStringList{"1:1", "1:3"}));
    EXPECT_EQ(items(12900, TWaybillPrintChoice{true, false, false, false, true}), (QStringList{"4:4", "5:4"}));
}

// The packet of the demo's done round: the waybill's form, then the issues
// and their notes, then trip by trip the request, the three machines of the
// business centre, and the seven of the station; every form carries the
// packet's title and the round's operator.
TEST_F(WaybillPacketEndToEnd, ThePacketPrintsEveryKindInItsOrder)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    print(c, TWaybillPrintChoice{true, true, true, true, true});
    ASSERT_TRUE(shown);
    EXPECT_FALSE(standard) << "the packet is shown as it was made";
    EXPECT_EQ(shownTitle, "Пакет документов путевого листа");
    // Each page's title, the forms in the packet's order: the issues, their
    // notes, then trip 1's request, machines and order, trip 2's machines.
    QStringList expected{"Путевой лист №ПЛ-000015 от ", "Выдача товаров сотруднику № ВО-000001 ",
                         "Выдача товаров сотруднику № ВО-000002 ", "Типовая межотраслевая форма № 1-Т",
                         "Типовая межотраслевая форма № 1-Т", "Сервисная заявка № СЗ-000031 "};
    const int machines72 = value("select count(*) from tbVM where point_id = 72 and isDeleted = 0").toInt();
    const int machines73 = value("select count(*) from tbVM where point_id = 73 and isDeleted = 0").toInt();
    ASSERT_EQ(machines72, 3);
    for (int i = 0; i < machines72; ++i)
        expected << "Обслуживание ТА";
    expected << "Наряд на доставку № НД-000007 ";
    for (int i = 0; i < machines73; ++i)
        expected << "Обслуживание ТА";
    const QStringList titles = pageTitles(*shown);
    ASSERT_EQ(titles.size(), expected.size()) << titles.join(u'|').toStdString();
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_TRUE(titles[i].startsWith(expected[i])) << i << ": " << titles[i].toStdString();
    // Every page carries the packet's title, the forms filled in on the
    // road the operator and the planned day of the trip.
    const QString title = QStringLiteral("Пакет документов путевого листа №ПЛ-000015 от %1. ")
                              .arg(value("select lpad(extract(day from docDt), 2, '0') || '.' || lpad(extract(month "
                                         "from docDt), 2, '0') || '.' || extract(year from docDt) from tbDocWaybill "
                                         "where id = 1"));
    for (size_t i = 0; i < shown->pages.size(); ++i) {
        QStringList texts;
        for (const TPreparedText& t : shown->pages[i].items)
            texts << t.text;
        EXPECT_FALSE(texts.filter(title).isEmpty()) << "page " << i << ": " << texts.join(u'|').toStdString();
    }
    const QStringList texts = allTexts(*shown);
    const QString employee = u'/' + value("select name from tbEmployee where id = 2") + u'/';
    EXPECT_EQ(texts.count(employee), 1 + machines72 + machines73 + 2)
        << "the request, the machine forms and the order's loading and unloading";
    const QString day = value("select lpad(extract(day from planned_arrival_dt), 2, '0') || '.' || lpad(extract(month "
                              "from planned_arrival_dt), 2, '0') || '.' || extract(year from planned_arrival_dt) from "
                              "tbDocWaybillTrip where id = 1");
    EXPECT_GE(texts.count(day), 1 + machines72);
    EXPECT_TRUE(main.close());
}

// Nothing ticked: the waybill's form alone, printed the usual way; Cancel in
// the dialog: nothing at all; ticked kinds the round has none of: the form
// alone, without the packet's title.
TEST_F(WaybillPacketEndToEnd, WithoutOtherDocumentsTheFormPrintsAlone)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    print(c, TWaybillPrintChoice{});
    EXPECT_FALSE(shown);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->pages.size(), 1u);
    EXPECT_TRUE(pageTitles(*standard).front().startsWith("Путевой лист №ПЛ-000015"));
    EXPECT_TRUE(allTexts(*standard).filter("Пакет документов").isEmpty());

    print(c, std::nullopt);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(standard);
    c->close();

    const QString planned = value("select id from tbDocWaybill where docNo = 'ПЛ-000023'");
    c = openCard("fiDocWaybillCard", planned);
    ASSERT_TRUE(c);
    print(c, TWaybillPrintChoice{true, false, false, false, true});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shownTitle, "Путевой лист");
    EXPECT_EQ(shown->pages.size(), 1u);
    EXPECT_TRUE(allTexts(*shown).filter("Пакет документов").isEmpty());
    EXPECT_TRUE(main.close());
}

// "Отмена" while the packet is made: nothing shown.
TEST_F(WaybillPacketEndToEnd, CancelInTheProgressShowsNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    int reached = -1;
    TfmWaybillPacketProgress::OnItem() = [&](TfmWaybillPacketProgress& p, int item) {
        reached = item;
        EXPECT_EQ(p.pbProgress->value(), item + 1);
        if (item == 2)
            p.btCancel->click();
    };
    print(c, TWaybillPrintChoice{true, true, true, true, true});
    EXPECT_EQ(reached, 2) << "no item after the cancel";
    EXPECT_FALSE(shown);
    EXPECT_FALSE(standard);
    EXPECT_TRUE(main.close());
}

// A driver with an apostrophe in his name: the forms print it between their
// slashes.
TEST_F(WaybillPacketEndToEnd, ADriverWithAnApostrophePrints)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("12900"));
    ASSERT_TRUE(c);
    print(c, TWaybillPrintChoice{false, true, true, false, false});
    ASSERT_TRUE(shown) << asked().join(u'|').toStdString();
    const QStringList texts = allTexts(*shown);
    EXPECT_GE(texts.count("/О'Нил Пётр/"), 4) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains("04.03.2026")) << "the trip's planned day on its forms";
    // The waybill form: the trip's details, its tasks without the cancelled.
    EXPECT_TRUE(texts.contains("ул. Тверская, 1"));
    EXPECT_EQ(texts.filter(QRegularExpression("^Сервисная заявка №СЗ")).size(), 2) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains("Обслуживания ТА (1)"));
    EXPECT_EQ(texts.filter(QRegularExpression("^Загрузка по наряду №")).size(), 1);
    EXPECT_EQ(texts.filter(QRegularExpression("^Разгрузка по наряду №")).size(), 2);
    EXPECT_TRUE(main.close());
}

// The card's action: declining the save or cancelling the options sends
// nothing; OK has the server create the issues with the options in their
// order, and the page lists them.
TEST_F(WaybillPacketEndToEnd, TheCardCreatesTheIssuesOfItsRound)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    TJTable* issues = c->getTableByPage(TWaybillInterfaces::pageIssues());
    ASSERT_TRUE(issues);
    const int before = issues->recordCount();
    ServerCalls(admin, true);
    const auto calls1022 = [&] { return ServerCalls(admin, true).filter(QRegularExpression("^1022:")); };
    const auto create = [&] { fi("fiDocWaybillCard")->doActionClick(c, QString(), TWaybillInterfaces::actionCreateIssues()); };

    setField(c->table, "note", TJValue(QStringLiteral("Выдачи с карточки")));
    prompt.answer(idCancel);
    create();
    EXPECT_EQ(asked(), QStringList{"Перед созданием выдач оператору текущий документ будет сохранён."});
    EXPECT_TRUE(calls1022().isEmpty());
    EXPECT_TRUE(c->hasChanges());

    prompt.clear();
    prompt.answer(idOk);
    whenShown<TfmDocEmplDistrDialog>([](TfmDocEmplDistrDialog& d) { d.btCancel->click(); });
    create();
    EXPECT_TRUE(calls1022().isEmpty());
    EXPECT_FALSE(c->hasChanges());

    prompt.clear();
    whenShown<TfmDocEmplDistrDialog>([](TfmDocEmplDistrDialog& d) {
        d.setWarehouse(1, QStringLiteral("Основной склад"));
        d.edInterval->setValue(21);
        d.edPercent->setValue(15);
        d.chbAllNomenclatures->setChecked(true);
        d.chbSeparateByPoints->setChecked(true);
        d.chbIsActual->setChecked(false);
        d.chbSkipOnError->setChecked(false);
        d.chbDefineKeepingTime->setChecked(true);
        d.edKeepingTimeShift->setValue(-2);
        d.btOk->click();
    });
    create();
    const QStringList sent = calls1022();
    ASSERT_EQ(sent.size(), 1) << sent.join(u'|').toStdString();
    EXPECT_EQ(sent.front(), "1022: 1; 1; 21; 15; True; True; False; False; True; -2")
        << "waybill, warehouse, interval, percent, all goods, by points, posted, skip, keeping times, shift";
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().front().startsWith("Создано документов: ")) << asked().join(u'|').toStdString();
    const int made = asked().front().section(u' ', 2, 2).section(u'.', 0, 0).toInt();
    EXPECT_GT(made, 0);
    EXPECT_EQ(issues->recordCount(), before + made) << "the page is read again";
    EXPECT_TRUE(main.close());
}

// The route's delay footers on the card: the totals of the values in hours
// and minutes, a whole day and more kept, none at all as no time; other
// columns keep their sums.
TEST_F(WaybillPacketEndToEnd, TheRouteFootersShowTheTotalsInHoursAndMinutes)
{
    TfmMain main(context);
    main.show();
    const auto footer = [](TfmCard* c, const char* field) {
        auto* grid = c->getFrameByPage(TWaybillInterfaces::pageRoute())->findChild<GridView*>();
        if (!grid)
            return QStringLiteral("<no grid>");
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            if (grid->columnName(i) == QLatin1String(field))
                return grid->footerText(i);
        return QStringLiteral("<no column>");
    };
    const struct {
        QString waybill;
        const char* field;
        const char* shown;
    } cases[] = {
        {QStringLiteral("1"), "planned_delay", "2:15"},
        {QStringLiteral("12900"), "planned_delay", "47:45"},
        {QStringLiteral("12900"), "real_delay", "0:00"},
        {QStringLiteral("12900"), "planned_vmService_count", "1"},
    };
    for (const auto& c : cases) {
        TfmCard* card = openCard("fiDocWaybillCard", c.waybill);
        ASSERT_TRUE(card);
        EXPECT_EQ(footer(card, c.field), QString::fromUtf8(c.shown)) << c.waybill.toStdString() << " " << c.field;
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// The options of the round's issues remember their warehouse by its id: a
// warehouse still there comes back with its name, one deleted since is
// forgotten, and OK then asks for one and keeps the dialog open.
TEST_F(WaybillPacketEndToEnd, TheIssuesOptionsForgetADeletedWarehouse)
{
    std::map<QString, QVariant> stored;
    TDialogSettings settings;
    settings.read = [&](const QString& key, const QVariant& def) {
        const auto it = stored.find(key);
        return it == stored.end() ? def : it->second;
    };
    settings.write = [&](const QString& key, const QVariant& value) { stored[key] = value; };

    stored["warehouse_id"] = 1;
    {
        TfmDocEmplDistrDialog d(&admin, nullptr, settings);
        EXPECT_EQ(d.warehouseId(), 1);
        EXPECT_EQ(d.edWarehouse->text(), value("select name from tbWarehouse where id = 1"));
    }
    exec("insert into tbWarehouse (id, name) values (12900, 'Склад на снос')");
    exec("delete from tbWarehouse where id = 12900");
    stored["warehouse_id"] = 12900;
    stored["edInterval_Value"] = 14;
    TfmDocEmplDistrDialog d(&admin, nullptr, settings);
    EXPECT_EQ(d.warehouseId(), 0);
    EXPECT_TRUE(d.edWarehouse->text().isEmpty());
    EXPECT_EQ(d.edInterval->value(), 14);
    EXPECT_EQ(errorOf([&] { d.btOkClick(); }),
              QStringLiteral("Укажите склад, с которого осуществляется выдача товаров оператору."));
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored["warehouse_id"].toInt(), 12900) << "nothing stored while it stays open";
}
