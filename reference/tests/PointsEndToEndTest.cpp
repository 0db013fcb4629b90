// Points of sale on zx-server through the main window's forms: the list with
// its machine counts, firm filter, greyed actions and address report, and the
// card with its weekday texts, pages, buttons and save rules.

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/Cover.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/report/Report.h"
#include "reference/PointInterfaces.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

ZX_SUITE_LABELS(PointsEndToEnd, "e2e");
ZX_SUITE_LABELS(PointCardSavesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kPoint72Operators = QStringLiteral("Иванов Иван Петрович (Пн - Пт), Смирнов Олег Викторович (Сб, Вс)");

// The schedule page of the logistics subsystem as a test lends it.
class TPointTestSheduleFrame : public TInternalFrame {
public:
    using TInternalFrame::TInternalFrame;
    int afterRefreshes = 0;
    void prepare() override {}
    void saveSettings() override {}
    void refreshClick() override {}
    void beforeRefresh() override {}
    void afterRefresh() override { ++afterRefreshes; }
    void pageActivated() override {}
    void beforeSave() override {}
    void beforeClose() override {}
};

// The ids of a list's rows, in ascending order.
QList<int> pointRowIds(TDataSet& table)
{
    QList<int> ids;
    for (int i = 0; i < table.recordCount(); ++i)
        ids << int(table.fieldByName(QStringLiteral("id"))->intAt(table.recordAt(i)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList pointPageCaptions(TfmCard& card)
{
    QStringList captions;
    for (const QPointer<QWidget>& frame : card.frames())
        captions << TfmCard::pageCaptionOf(frame);
    return captions;
}

// The action of the form's "Действия" menu shown under that caption.
QAction* pointActionOf(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

class PointsSuite : public ReferenceSuite {
protected:
    void TearDown() override
    {
        setOperatorsDialog(nullptr);
        setAddressDialog(nullptr);
        setPointSheduleFrameFactory(nullptr);
        ReferenceSuite::TearDown();
    }

    TfmTable* openPoints() { return openLoadedList("fiPoint"); }
    // Shows the rows marked as deleted too; the list reloads.
    static void showDeleted(TfmTable& list)
    {
        list.mnShowDeleted->trigger();
        ASSERT_TRUE(list.mnShowDeleted->isChecked());
    }
    // The point card's header button of a row of its main inspector.
    static void pressHeaderButton(TfmCard& card, const char* field)
    {
        const int row = card.cardEdit->inspectorModel()->findRowByFieldName(QLatin1String(field));
        ASSERT_GE(row, 0) << field;
        card.rowButtonClick(row, 0);
    }
    static TfrCard* paramsPage(TfmCard& card)
    {
        return qobject_cast<TfrCard*>(card.findFrameByPage(TPointInterfaces::pageParams()));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// The list, the report and the card of point 72 read the demo rows only.
class PointsEndToEnd : public PointsSuite {
public:
    static void SetUpTestSuite() { shareServer(); }
};

// These tests save points: a server of their own.
class PointCardSavesEndToEnd : public PointsSuite {};

} // namespace

TEST_F(PointsEndToEnd, TheListCountsUndeletedMachinesAndHidesMarkedPointsUntilAsked)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openPoints();
    ASSERT_TRUE(list);
    // 74 and the points served by schedule from 13000 on belong to the
    // second firm, the service plan's 14900 and 14901 to the first, 14902 and
    // 14903 to the second: Admin sees every firm.
    EXPECT_EQ(pointRowIds(list->table),
              (QList<int>{72, 73, 74, 75, 13000, 13001, 13002, 14900, 14901, 14902, 14903}));
    const auto machines = [&](int point) {
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(point))) << point;
        return list->table.fieldByName(QStringLiteral("vm_cnt"))->displayText();
    };
    // 72 has a fourth machine, marked as deleted.
    ASSERT_EQ(value(QStringLiteral("select isDeleted || ':' || point_id from tbVM where id = 38")),
              QStringLiteral("1:72"));
    EXPECT_EQ(machines(72), "3");
    // The others count whatever undeleted machines the demo stands there.
    const auto undeletedAt = [&](int point) {
        return value(QStringLiteral("select count(*) from tbVM where isDeleted = 0 and point_id = %1").arg(point));
    };
    EXPECT_GE(undeletedAt(73).toInt(), 4);
    EXPECT_EQ(machines(73), undeletedAt(73));
    EXPECT_GE(undeletedAt(74).toInt(), 1);
    EXPECT_EQ(machines(74), undeletedAt(74));
    // No machine: no joined row, an empty cell rather than a zero.
    EXPECT_EQ(machines(75), "");
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(74)));
    EXPECT_EQ(list->table.fieldByName(QStringLiteral("firm"))->asString(), "ИП Петров");
    EXPECT_EQ(list->table.fieldByName(QStringLiteral("subdivision"))->asString(), "Подмосковье");

    showDeleted(*list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.locate(QStringLiteral("id"), TJValue(76)); }, 20000));
    EXPECT_EQ(list->table.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 76);
    EXPECT_TRUE(main.close());
}

TEST_F(PointsEndToEnd, TheLimitedLoginSeesOnlyThePointsOfItsFirm)
{
    auto as = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(as);
    TfmMain main(as->context);
    main.show();
    TfmTable* list = openPoints();
    ASSERT_TRUE(list);
    EXPECT_EQ(pointRowIds(list->table), (QList<int>{72, 73, 75, 14900, 14901}));
    showDeleted(*list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.recordCount() == 6; }, 20000));
    EXPECT_EQ(pointRowIds(list->table), (QList<int>{72, 73, 75, 76, 14900, 14901}));
    EXPECT_TRUE(main.close());
}

// The actions belong to the machine subsystem: greyed with the tip until it
// registers, whatever the rights say.
TEST_F(PointsEndToEnd, TheMachineActionsOfListAndCardAreGreyedUntilTheirSubsystemComes)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openPoints();
    ASSERT_TRUE(list);
    TfmCard* card = openCard("fiPointCard", QStringLiteral("72"));
    ASSERT_TRUE(card);
    for (QMenu* menu : {list->pmAction, card->pmAction}) {
        for (const QString& caption :
             {TPointInterfaces::actionSalesAnalysis(), TPointInterfaces::actionRequestAudits()}) {
            QAction* action = pointActionOf(menu, caption);
            ASSERT_TRUE(action) << caption.toStdString();
            EXPECT_FALSE(action->isEnabled()) << caption.toStdString();
            EXPECT_EQ(action->toolTip(), TAvailability::notImplementedTip());
        }
    }
    EXPECT_TRUE(list->mnAction->isVisible());
    EXPECT_TRUE(card->mnAction->isVisible());

    // Once the machine subsystem is there they light up.
    TAvailability::registerDialog(QLatin1String(kPointActions));
    const auto gone = qScopeGuard([] { TAvailability::unregisterDialog(QLatin1String(kPointActions)); });
    TAvailability::refresh(&main);
    for (QMenu* menu : {list->pmAction, card->pmAction})
        EXPECT_TRUE(pointActionOf(menu, TPointInterfaces::actionRequestAudits())->isEnabled());
    EXPECT_TRUE(main.close());
}

TEST_F(PointsEndToEnd, TheAddressReportListsThePointsInUseWithTheirAddressParts)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openPoints();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->printReports.size(), 1u);
    EXPECT_EQ(list->printReports[0]->name, "Адреса торговых точек");

    TPrintReports& print = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    print.ShowPreview = [&](TReport& report) { prepared = report.prepare(); };
    const auto restore = qScopeGuard([&] { print.ShowPreview = nullptr; });
    // The list's one print form prints at once.
    list->printClick(false);
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(prepared->pages.empty());
    EXPECT_EQ(prepared->pages[0].width, 297);
    EXPECT_EQ(prepared->pages[0].height, 210);
    QStringList texts;
    for (const TPreparedPage& page : prepared->pages)
        for (const TPreparedText& item : page.items)
            texts << item.text;
    // Not deleted and with a machine row: 75 has none, 76 is closed.
    EXPECT_EQ(texts.filter(QStringLiteral("Точка ")),
              (QStringList{"Точка 72, бизнес-центр", "Точка 73, вокзал", "Точка 74, университет"}));
    EXPECT_TRUE(texts.contains("125009, Москва г, Тверская ул, дом 7"));
    // The three of them and the service plan's three points with machines.
    for (const char* label : {"Индекс", "Регион", "Код", "Район", "Город", "Населённый пункт", "Улица", "Дом", "Корпус",
                              "Кв."})
        EXPECT_EQ(texts.count(QString::fromUtf8(label)), 6) << label;
    EXPECT_EQ(texts.count(QStringLiteral("Тип")), 6 * 7);
    // Point 73's parts, in their labelled cells.
    const qsizetype at = texts.indexOf(QStringLiteral("107140"));
    ASSERT_GE(at, 0);
    const QStringList parts = texts.mid(at).filter(QRegularExpression(QStringLiteral("^(Москва|77|г|Комсомольская|пл)$")));
    EXPECT_EQ(parts.mid(0, 6), (QStringList{"Москва", "77", "Москва", "г", "Комсомольская", "пл"}));
    EXPECT_TRUE(main.close());
}

// Point 72: a weekend operator, a deputy, coordinates; three machines, one of
// them marked as deleted.
TEST_F(PointsEndToEnd, ThePointCardSumsUpItsOperatorsAndOffersItsButtons)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("72"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), "Торговая точка \"Точка 72, бизнес-центр\"");
    TJTable& header = card->table;
    EXPECT_EQ(header.fieldByName(QStringLiteral("operators1"))->asString(), kPoint72Operators);
    EXPECT_EQ(header.fieldByName(QStringLiteral("operators2"))->asString(), "Сидоров Пётр Ильич");
    EXPECT_EQ(header.fieldByName(QStringLiteral("shedule_times"))->asString(), "");
    EXPECT_EQ(header.fieldByName(QStringLiteral("client"))->asString(), "ООО \"Ромашка\"");

    // No schedule page without the logistics subsystem.
    EXPECT_EQ(pointPageCaptions(*card), (QStringList{"Параметры", "Примечание", "Торговые автоматы"}));
    TJTable* machines = card->getTableByPage(TPointInterfaces::pageVms());
    EXPECT_EQ(machines->recordCount(), 4);
    ASSERT_TRUE(machines->locate(QStringLiteral("id"), TJValue(31)));
    EXPECT_EQ(machines->fieldByName(QStringLiteral("manufacturer"))->asString(), "Necta");
    EXPECT_EQ(machines->fieldByName(QStringLiteral("vmModel"))->asString(), "Kikko Max");
    EXPECT_EQ(machines->fieldByName(QStringLiteral("serialNumber"))->asString(), "SN-0031");

    // Operators: the logistics dialog is not there yet.
    EXPECT_EQ(errorOf([&] { pressHeaderButton(*card, "operators1"); }), TAvailability::notImplementedTip());
    QStringList asked;
    setOperatorsDialog([&](TDataSet& table, const QString& prefix, const QString& caption) {
        asked << prefix + u':' + caption;
        if (!table.isEditing())
            table.edit();
        table.fieldByName(prefix + QStringLiteral("_2_employee"))->setAsString(QStringLiteral("Петрова Мария Олеговна"));
    });
    pressHeaderButton(*card, "operators2");
    pressHeaderButton(*card, "operators1");
    EXPECT_EQ(asked, (QStringList{"operator2:заместители операторов торговой точки",
                                  "operator1:Операторы торговой точки"}));
    // The texts follow what the dialog wrote.
    EXPECT_EQ(header.fieldByName(QStringLiteral("operators1"))->asString(),
              "Иванов Иван Петрович (Пн, Ср - Пт), Петрова Мария Олеговна (Вт), Смирнов Олег Викторович (Сб, Вс)");
    EXPECT_EQ(header.fieldByName(QStringLiteral("operators2"))->asString(),
              "Сидоров Пётр Ильич (Пн, Ср - Вс), Петрова Мария Олеговна (Вт)");
    header.cancel();

    // Coordinates: the map opens on what the page shows, the latitude being
    // typed included.
    QList<QUrl> opened;
    setMapOpener([&](const QUrl& url) { opened << url; });
    TfrCard* page = paramsPage(*card);
    ASSERT_TRUE(page);
    card->PageControl->setCurrentWidget(card->getTabSheetByPage(TPointInterfaces::pageParams()));
    const TInspectorModel* rows = page->cardEdit->inspectorModel();
    const int longitude = rows->findRowByFieldName(QStringLiteral("longitude"));
    page->rowButtonClick(longitude, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].query(QUrl::FullyEncoded), "ll=37.611347%2C55.757718&z=15&l=map&pt=37.611347%2C55.757718");
    const int latitude = rows->findRowByFieldName(QStringLiteral("latitude"));
    EXPECT_EQ(rows->row(latitude).caption, "Широта");
    EXPECT_EQ(rows->row(rows->row(latitude).parent).caption, "Координаты");
    page->cardEdit->focusRow(latitude);
    page->cardEdit->edit(rows->indexOfRow(latitude));
    auto* typing = page->cardEdit->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(typing);
    typing->setText(QStringLiteral("55,5"));
    page->rowButtonClick(latitude, 0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].query(QUrl::FullyEncoded), "ll=37.611347%2C55.5&z=15&l=map&pt=37.611347%2C55.5");
    // The editor committed is gone once the events ran; the next button
    // finds nothing left to commit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->rowButtonClick(longitude, 0);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2], opened[1]);
    header.cancel();

    // Address: the payments subsystem's dialog, under the row's caption.
    const int address = rows->findRowByFieldName(QStringLiteral("address"));
    EXPECT_EQ(errorOf([&] { page->rowButtonClick(address, 0); }), TAvailability::notImplementedTip());
    QString addressAsked;
    setAddressDialog([&](TDataSet& table, const QString& field, const QString& caption) {
        addressAsked = field + u':' + caption + u':' + table.fieldByName(field)->asString();
    });
    page->rowButtonClick(address, 0);
    EXPECT_EQ(addressAsked, "address:Адрес:125009, Москва г, Тверская ул, дом 7");
    EXPECT_TRUE(main.close());
}

// The machine card belongs to the machine subsystem; the page opens it when
// it is there, as an ordinary window from an ordinary card.
TEST_F(PointsEndToEnd, TheSchedulePageAndTheMachineCardComeWithTheirSubsystems)
{
    QObject machineSubsystem;
    QList<TPointTestSheduleFrame*> frames;
    setPointSheduleFrameFactory([&](QWidget* parent) {
        frames << new TPointTestSheduleFrame(parent);
        return frames.back();
    });
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("73"));
    ASSERT_TRUE(card);
    EXPECT_EQ(pointPageCaptions(*card), (QStringList{"Параметры", "Расписание обслуживания", "Примечание", "Торговые автоматы"}));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(card->findFrameByPage(TPointInterfaces::pageShedule()), frames[0]);
    EXPECT_GE(frames[0]->afterRefreshes, 1);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("shedule_times"))->asString(), "10:00 (Пн - Пт), 12:00 (Сб, Вс)");
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("operators1"))->asString(), "Петрова Мария Олеговна (Пн - Пт)");

    TJTable* machines = card->getTableByPage(TPointInterfaces::pageVms());
    ASSERT_TRUE(machines->locate(QStringLiteral("id"), TJValue(36)));
    TFmInterface* fi = card->fmInterface();
    EXPECT_EQ(errorOf([&] { fi->doMenuEdit(card, machines); }), TAvailability::notImplementedTip());

    auto* vmCard = new TFmInterface(&machineSubsystem, QStringLiteral("fiVMCard"));
    vmCard->FormClass = QStringLiteral("TfmCard");
    vmCard->Caption = QStringLiteral("ТА ^name");
    vmCard->OnFormCreate = [](TFmCreateArgs& a) {
        TCover c = getCover(a.sel, a.fm);
        c.setTable(QStringLiteral("tbVM"));
        c.setFrom(QStringLiteral("tbVM Main"));
        c.addCol(QStringLiteral("Main.id"));
        c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddField(QStringLiteral("Наименование"));
    };
    EXPECT_TRUE(fi->doMenuEdit(card, machines));
    TfmCard* opened = loaded(lastForm<TfmCard>(vmCard));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->table.fieldByName(QStringLiteral("id"))->asInteger(), 36);
    EXPECT_TRUE(opened->parentWidget()) << "an ordinary window, as the point card is";
    EXPECT_TRUE(main.close());
}

TEST_F(PointCardSavesEndToEnd, AnotherClientClearsTheContractTheSameClientKeepsIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("73"));
    ASSERT_TRUE(card);
    TJTable& t = card->table;
    ASSERT_EQ(t.fieldByName(QStringLiteral("contract"))->asString(), "Договор 7");
    setField(t, "client", TJValue(QStringLiteral("ООО \"Ромашка\"")));
    setField(t, "client_id", TJValue(2));
    EXPECT_TRUE(t.fieldByName(QStringLiteral("contract_id"))->isNull());
    EXPECT_TRUE(t.fieldByName(QStringLiteral("contract"))->isNull());
    setField(t, "contract_id", TJValue(4));
    setField(t, "contract", TJValue(QStringLiteral("Договор 2/2025")));
    // The chooser writes the client chosen again.
    setField(t, "client_id", TJValue(2));
    setField(t, "client", TJValue(QStringLiteral("ООО \"Ромашка\"")));
    EXPECT_EQ(t.fieldByName(QStringLiteral("contract_id"))->asInteger(), 4);
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select client_id || ':' || contract_id from tbPoint where id = 73")), "2:4");
    // Back to no client: the contract goes too.
    setField(t, "client_id", TJValue());
    EXPECT_TRUE(t.fieldByName(QStringLiteral("contract_id"))->isNull());
    t.cancel();
    EXPECT_TRUE(main.close());
}

TEST_F(PointCardSavesEndToEnd, AScheduleSavedWithoutAStartDateStartsToday)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("74"));
    ASSERT_TRUE(card);
    TJTable& t = card->table;
    ASSERT_TRUE(t.fieldByName(QStringLiteral("shedule_start_dt"))->isNull());
    setField(t, "shedule_type", TJValue(2));
    setField(t, "shedule_week_days", TJValue(127));
    const QDate before = QDate::currentDate();
    ASSERT_TRUE(card->apply(true));
    const QDate after = QDate::currentDate();
    // Today, or the next day should midnight pass while it is saved.
    const QDate start = t.fieldByName(QStringLiteral("shedule_start_dt"))->asDateTime().date();
    EXPECT_TRUE(start == before || start == after) << start.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(value(QStringLiteral("select shedule_type || ':' || iif(shedule_start_dt = cast('%1' as date), 'today', "
                                   "coalesce(shedule_start_dt, 'null')) from tbPoint where id = 74")
                        .arg(start.toString(Qt::ISODate))),
              "2:today");

    // Without a schedule the start date may stay empty.
    setField(t, "shedule_type", TJValue(0));
    setField(t, "shedule_start_dt", TJValue());
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select shedule_type || ':' || coalesce(shedule_start_dt, 'null') from tbPoint "
                                   "where id = 74")),
              "0:null");
    EXPECT_TRUE(main.close());
}

// A new point from the list: the defaults of a new record and every posted
// column go through the server's insert.
TEST_F(PointCardSavesEndToEnd, ANewPointIsSavedWithTheDefaultsOfItsSchedule)
{
    TfmMain main(context);
    main.show();
    const QDate before = QDate::currentDate();
    TfmCard* card = openCard("fiPointCard", QString(),
                             {QStringLiteral("subdivision_id"), 1, QStringLiteral("subdivision"),
                              QStringLiteral("Москва, центр")});
    const QDate after = QDate::currentDate();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), "Новая торговая точка");
    TJTable& t = card->table;
    const QDate start = t.fieldByName(QStringLiteral("shedule_start_dt"))->asDateTime().date();
    EXPECT_TRUE(start == before || start == after) << start.toString(Qt::ISODate).toStdString();
    setField(t, "name", TJValue(QStringLiteral("Точка 77, поликлиника")));
    setField(t, "operator1_employee_id", TJValue(5));
    setField(t, "operator1_employee", TJValue(QStringLiteral("Смирнов Олег Викторович")));
    EXPECT_EQ(t.fieldByName(QStringLiteral("operators1"))->asString(), "Смирнов Олег Викторович");
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select subdivision_id || ':' || operator1_employee_id || ':' || "
                                   "iif(shedule_start_dt = cast('%1' as date), 'today', 'other') || ':' || "
                                   "shedule_works_on_holiday || shedule_serve_on_holiday from tbPoint "
                                   "where name = 'Точка 77, поликлиника'")
                        .arg(start.toString(Qt::ISODate))),
              "1:5:today:00");
    EXPECT_TRUE(main.close());
}

// Printed again, the report reads the points again: a point whose machines
// all left drops out.
TEST_F(PointCardSavesEndToEnd, EveryPrintingOfTheAddressReportReadsThePointsAgain)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openPoints();
    ASSERT_TRUE(list);
    TPrintReports& print = TPrintReports::of(*TFmInterface::fmManager());
    QList<QStringList> printed;
    print.ShowPreview = [&](TReport& report) {
        QStringList names;
        for (const TPreparedPage& page : report.prepare().pages)
            for (const TPreparedText& item : page.items)
                if (item.text.startsWith(QStringLiteral("Точка ")))
                    names << item.text;
        printed << names;
    };
    const auto restore = qScopeGuard([&] { print.ShowPreview = nullptr; });
    list->printClick(false);
    exec(QStringLiteral("update tbVM set point_id = null where point_id = 74"));
    list->printClick(false);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0].size(), 3);
    EXPECT_EQ(printed[1], (QStringList{"Точка 72, бизнес-центр", "Точка 73, вокзал"}));
    EXPECT_TRUE(main.close());
}
