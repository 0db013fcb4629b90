// The waybill's print packet without a server: the items' statement for
// every choice of kinds, the texts handed to the report, the forms by kind
// and the print dialog's remembered choice.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/report/Report.h"
#include "logistics/waybills/WaybillPacket.h"
#include "logistics/waybills/WaybillReport.h"
#include "logistics/waybills/fmWaybillPrintDialog.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Pins down how the waybill's packet is put together, using objects in memory alone. A choice of
// kinds becomes a union statement, and the reportType numbers it selects later pick the form that
// prints each item, so the statement tests and the form tests rest on the same numbers 1 to 5. The
// dialog tests keep the settings in a map, and the last test feeds hand-filled data sets to the
// progress window to follow a failure through to its warning.
ZX_SUITE_LABELS(WaybillPacketItems, "unit");
ZX_SUITE_LABELS(WaybillPacketTexts, "unit");
ZX_SUITE_LABELS(WaybillPrintDialog, "unit");
ZX_SUITE_LABELS(WaybillPacketBuilding, "unit");

using namespace zx;

namespace {

// The five parts as the packet asks for them, for waybill 77, in the order
// they are joined.
const char* const kIssues = "select 0 as trip_no, 4 as reportType, Main.id, cast(null as {FO Timestamp}{M DateTime}) "
                            "as planned_arrival_dt from tbDocEmplDistr Main where Main.docWaybill_id = 77 and "
                            "Main.isDeleted = 0";
// The left join gives one row per machine not deleted at the trip's point; a point that has none
// still gives one row, with a null id. Trips without a planned service are left out.
const char* const kMachines = "select Main.trip_no, 2 as reportType, Vm.id as id, Main.planned_arrival_dt from "
                              "tbDocWaybillTrip Main left join tbVm VM On Vm.point_id = Main.point_id and Vm.isDeleted = "
                              "0 where Main.docWaybill_id = 77 and Main.point_id > 0 and Main.planned_vmService_count > 0 ";
// The arrival comes from the trip with the same waybill and trip_no, and is null when no trip
// matches. Rows in status 3 are left out, and so are rows with no status, since a null compared
// with 3 is not true.
const char* const kRequests = "select Main.trip_no, 1 as reportType, docServiceRequest_id as id, Trip.planned_arrival_dt "
                              "from tbDocWaybillServiceReq Main left join tbDocWaybillTrip Trip On Trip.docWaybill_id = "
                              "Main.docWaybill_id and Trip.trip_no = Main.trip_no where Main.docWaybill_id = 77 and "
                              "Main.deliveryStatus_id <> 3";
// An order is sorted under its loading trip, or under the unloading trip when it has no loading
// one. It stays while either side is in a status other than 3: from 3 and to 1 keeps it, 3 and 3
// drops it.
const char* const kOrders = "select coalesce(Main.from_trip_no, Main.to_trip_no) as trip_no, 3 as reportType, "
                            "docDeliveryOrder_id as id, cast(null as {FO Timestamp}{M DateTime}) as planned_arrival_dt "
                            "from tbDocWaybillOrder Main where Main.docWaybill_id = 77 and (Main.from_deliveryStatus_id "
                            "<> 3 or Main.to_deliveryStatus_id <> 3) ";
// Reads the same rows as the issues, with kind 5 in place of 4. Both take trip_no 0, so they sort
// ahead of the trips numbered from 1, the issues before the notes.
const char* const kNotes = "select 0 as trip_no, 5 as reportType, Main.id, cast(null as {FO Timestamp}{M DateTime}) "
                           "as planned_arrival_dt from tbDocEmplDistr Main where Main.docWaybill_id = 77 and "
                           "Main.isDeleted = 0";

// Keeps the dialog's settings in a map, so that one dialog can read what an earlier one wrote. The
// functions handed out capture this object, which therefore has to outlive the dialogs that use
// them.
struct StoredSettings {
    std::map<QString, QVariant> values;
    TfmWaybillPrintDialog::TSettings settings()
    {
        TfmWaybillPrintDialog::TSettings s;
        // A key never written gives the caller's default, which is how the first opening gets its
        // ticks.
        s.read = [this](const QString& key, const QVariant& def) {
            const auto it = values.find(key);
            return it == values.end() ? def : it->second;
        };
        s.write = [this](const QString& key, const QVariant& value) { values[key] = value; };
        return s;
    }
};

} // namespace

// The whole statement of all five kinds, word for word.
TEST(WaybillPacketItems, AllFiveKindsGiveTheStatementWordForWord)
{
    TWaybillPrintChoice all{true, true, true, true, true};
    EXPECT_EQ(WaybillPacketItemsSql(77, all),
              QStringLiteral("select reportType, id, planned_arrival_dt from (") + QString::fromUtf8(kIssues)
                  + QStringLiteral(" union all ") + QString::fromUtf8(kMachines) + QStringLiteral(" union all ")
                  + QString::fromUtf8(kRequests) + QStringLiteral(" union all ") + QString::fromUtf8(kOrders)
                  + QStringLiteral(" union all ") + QString::fromUtf8(kNotes)
                  + QStringLiteral(") M order by trip_no, reportType"));
}

// Every one of the 31 choices takes the ticked parts alone, in their fixed
// order, whatever order they were ticked in; no choice has no statement.
TEST(WaybillPacketItems, EachChoiceTakesItsPartsInTheirOrder)
{
    const char* const parts[] = {kIssues, kMachines, kRequests, kOrders, kNotes};
    EXPECT_TRUE(WaybillPacketItemsSql(77, TWaybillPrintChoice{}).isEmpty());
    EXPECT_FALSE(TWaybillPrintChoice{}.any());
    // Five boxes give 32 masks, and mask 0, the empty choice, is checked above. Mask 5 has bits 0
    // and 2 set, so it ticks the issues and the requests and expects those two parts joined by one
    // union all.
    for (int mask = 1; mask < 32; ++mask) {
        TWaybillPrintChoice c;
        c.emplDistr = mask & 1;
        c.vmService = mask & 2;
        c.serviceReq = mask & 4;
        c.deliveryOrder = mask & 8;
        c.ttn = mask & 16;
        EXPECT_TRUE(c.any());
        QStringList expected;
        for (int bit = 0; bit < 5; ++bit)
            if (mask & (1 << bit))
                expected << QString::fromUtf8(parts[bit]);
        EXPECT_EQ(WaybillPacketItemsSql(77, c),
                  QStringLiteral("select reportType, id, planned_arrival_dt from (")
                      + expected.join(QStringLiteral(" union all ")) + QStringLiteral(") M order by trip_no, reportType"))
            << "choice " << mask;
    }
}

// What the report reads as a text: quotes doubled inside single quotes, so
// that a name with an apostrophe prints instead of breaking the expression.
TEST(WaybillPacketTexts, QuotedTextsSurviveTheirOwnQuotes)
{
    // In the last row each of the two quotes is doubled to make four, and the enclosing pair
    // brings the literal to six.
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "''"},
        {"/Иванов/", "'/Иванов/'"},
        {"/О'Нил/", "'/О''Нил/'"},
        {"''", "''''''"},
    };
    TReport report;
    for (const auto& c : cases) {
        const QString quoted = QuotedReportText(QString::fromUtf8(c.text));
        EXPECT_EQ(quoted, QString::fromUtf8(c.quoted));
        // The quoted text goes through the report's own expression reader, so the check covers the
        // full round trip: '/О''Нил/' has to evaluate back to /О'Нил/.
        report.setVariableExpression(QStringLiteral("OPERATOR"), quoted);
        EXPECT_EQ(report.evaluate(QStringLiteral("OPERATOR")).toString(), QString::fromUtf8(c.text));
    }
    // The time 23:59 does not show and leaves the day at 31.12.2026. The title comes back already
    // quoted, with the apostrophe in the number doubled and the closing full stop and space inside
    // the quotes.
    EXPECT_EQ(WaybillPacketTitle(QStringLiteral("ПЛ-'1"), QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
              QStringLiteral("'Пакет документов путевого листа №ПЛ-''1 от 31.12.2026. '"));
}

// Each kind of item prints by its own form; another kind is refused by name.
TEST(WaybillPacketTexts, EachKindPrintsByItsForm)
{
    // These are the reportType values that the statement's parts select: 1 for requests, 2 for
    // machines, 3 for orders, 4 for issues and 5 for notes. Renumbering one side alone would print
    // items on the wrong form.
    const struct {
        int kind;
        const char* name;
    } kinds[] = {{1, "Сервисная заявка"},
                 {2, "Бланк обслуживания ТА"},
                 {3, "Наряд на доставку"},
                 {4, "Выдача товаров сотруднику"},
                 {5, "Товарно-транспортная накладная"}};
    for (const auto& k : kinds) {
        const auto report = WaybillPacketReportOf(k.kind);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->name, QString::fromUtf8(k.name)) << k.kind;
        EXPECT_FALSE(report->reportTemplate().pages.empty()) << k.kind;
    }
    for (int kind : {0, 6, -1}) {
        try {
            WaybillPacketReportOf(kind);
            ADD_FAILURE() << "kind " << kind << " accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unknown report type (TfmMain.fiDocWaybillCardPrintReport)."));
        }
    }
    // The waybill's forms come back from their saved text as they were.
    for (const TReportTemplate& t : {TWaybillReport::cardTemplate(), TWaybillReport::form3Template()})
        EXPECT_EQ(ReadReportTemplate(WriteReportTemplate(t)), t);
}

// The first opening ticks everything but the consignment notes; OK keeps
// the five states under their keys for every waybill; Cancel and Esc keep
// nothing.
TEST(WaybillPrintDialog, RemembersTheChoiceOnOkOnly)
{
    StoredSettings stored;
    {
        TfmWaybillPrintDialog d(nullptr, stored.settings());
        EXPECT_EQ(d.windowTitle(), "Печать путевого листа");
        EXPECT_EQ(d.lbText->text(),
                  "Выберите документы, которые необходимо вывести на печать вместе с бланком путевого листа");
        EXPECT_EQ(d.chbVmService->text(), "Бланки обслуживаний ТА");
        EXPECT_EQ(d.chbServiceReq->text(), "Бланки сервисных заявок");
        EXPECT_EQ(d.chbDeliveryOrder->text(), "Бланки нарядов на доставку");
        EXPECT_EQ(d.chbEmplDistr->text(), "Выдачи операторам");
        EXPECT_EQ(d.chbTTN->text(), "Товарно-транспортные накладные");
        EXPECT_TRUE(d.chbVmService->isChecked());
        EXPECT_TRUE(d.chbServiceReq->isChecked());
        EXPECT_TRUE(d.chbDeliveryOrder->isChecked());
        EXPECT_TRUE(d.chbEmplDistr->isChecked());
        EXPECT_FALSE(d.chbTTN->isChecked());
        EXPECT_TRUE(d.chbEmplDistr->isEnabled());
        EXPECT_TRUE(d.chbTTN->isEnabled());
        d.chbTTN->setChecked(true);
        d.btCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    {
        TfmWaybillPrintDialog d(nullptr, stored.settings());
        d.chbTTN->setChecked(true);
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(stored.values.empty()) << "Cancel and Esc store nothing";
    {
        TfmWaybillPrintDialog d(nullptr, stored.settings());
        // One box goes from off to on and another from on to off, so the dialog opened last cannot
        // match by falling back on its defaults.
        d.chbTTN->setChecked(true);
        d.chbVmService->setChecked(false);
        d.btOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The keys carry no waybill number, which is what makes the choice common to all waybills.
    const std::map<QString, QVariant> expected{{"waybill_print_emplDistr", true},
                                               {"waybill_print_vmService", false},
                                               {"waybill_print_serviceReq", true},
                                               {"waybill_print_deliveryOrder", true},
                                               {"waybill_print_ttn", true}};
    // Compared before the loop, because operator[] there would insert a missing key and change the
    // size.
    ASSERT_EQ(stored.values.size(), expected.size());
    for (const auto& [key, value] : expected)
        EXPECT_EQ(stored.values[key].toBool(), value.toBool()) << key.toStdString();
    TfmWaybillPrintDialog again(nullptr, stored.settings());
    EXPECT_FALSE(again.chbVmService->isChecked());
    EXPECT_TRUE(again.chbTTN->isChecked());
}

// The boxes are met in the order the operator reads them: the issues first,
// the consignment notes last.
TEST(WaybillPrintDialog, TheBoxesFollowEachOtherFromTheIssuesToTheNotes)
{
    StoredSettings stored;
    TfmWaybillPrintDialog d(nullptr, stored.settings());
    QStringList order;
    QWidget* w = d.chbEmplDistr;
    // The focus chain is a ring, so it is the count of five that ends the walk, not a null
    // pointer.
    for (int i = 0; i < 5 && w; ++i, w = w->nextInFocusChain())
        order << w->objectName();
    EXPECT_EQ(order, (QStringList{"chbEmplDistr", "chbVmService", "chbServiceReq", "chbDeliveryOrder", "chbTTN"}));
}

// An item of a kind no form prints stops the packet: the warning names the
// fault, nothing is kept and the window ends as cancelled. The waybill's
// own form, made before, is not shown on its own either.
TEST(WaybillPacketBuilding, AnUnknownKindEndsWithAWarningAndNoPacket)
{
    TScriptedPrompt prompt;
    // Routes the messages raised during the test to the scripted prompt. It is declared after the
    // prompt it points to and so is destroyed before it.
    TPromptServiceScope scope(&prompt);
    TDataSet items;
    items.addField(QStringLiteral("reportType"), TFieldType::Integer);
    items.addField(QStringLiteral("id"), TFieldType::Integer);
    items.addField(QStringLiteral("planned_arrival_dt"), TFieldType::DateTime);
    items.open();
    items.append();
    items.fieldByName(QStringLiteral("reportType"))->setAsInteger(9);
    items.fieldByName(QStringLiteral("id"))->setAsInteger(1);
    items.post();
    TDataSet header;
    header.addField(QStringLiteral("id"), TFieldType::Integer);
    header.addField(QStringLiteral("docNo"), TFieldType::String, 20);
    header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    header.addField(QStringLiteral("employee"), TFieldType::String, 100);
    header.open();
    header.append();
    header.fieldByName(QStringLiteral("id"))->setAsInteger(5);
    header.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("ПЛ-5"));
    header.post();
    // The smallest form that still gives the waybill a page of its own, so that the empty packet
    // at the end shows this page was dropped too.
    TReport form;
    TReportTemplate t;
    TReportPage page;
    TReportBand title;
    title.kind = TReportBandKind::ReportTitle;
    title.objects.push_back(ReportText(QStringLiteral("T"), 0, 0, 100, 5, QStringLiteral("Лист [ID]"), 10));
    page.bands.push_back(title);
    t.pages.push_back(page);
    form.setTemplate(t);

    TfmWaybillPacketProgress p(items, header, form);
    int reached = 0;
    // The hook is reached through the class, not the window, and captures a local counter by
    // reference, so it is cleared right after build, before the counter goes out of scope.
    TfmWaybillPacketProgress::OnItem() = [&](TfmWaybillPacketProgress&, int) { ++reached; };
    // Returns normally: the error for kind 9 does not leave build but becomes the warning, with
    // its text unchanged.
    p.build();
    TfmWaybillPacketProgress::OnItem() = nullptr;
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(p.result(), QDialog::Rejected);
    EXPECT_TRUE(p.packet.pages.empty());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.questions().front().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.questions().front().text, "Unknown report type (TfmMain.fiDocWaybillCardPrintReport).");
}
