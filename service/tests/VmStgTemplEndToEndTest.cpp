// Machine settings templates on zx-server: a template made from a stored
// visit, a template loaded into an open visit part by part, the order in
// which the list sends its documents, the count of later documents the
// card's reposting asks for, the window that follows a settings run, the
// list's run of a template watched, cancelled and failing, and a corrected
// visit passing its settings or movements on to the later documents.
// Visit 5010 of ТА-33 has the drink cell 5, the snack cell 7 and container 1
// (type 1, ingredient 17); template 5001 has the snack cell 5 only; the
// placing 5020 follows visit 5011.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "reference/fmReactualizationProgress.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceCardActions.h"
#include "service/ServiceSaveFirst.h"
#include "service/ServiceSettingsCopy.h"
#include "service/VmStgTemplInterfaces.h"
#include "service/fmApplyVmStgProgress.h"
#include "service/fmVmStgCopyDialog.h"
#include "service/fmVmStgTemplDialog.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

// Drives the service cards, the service list and their dialogs against a running server and checks
// what they show, ask and store. VmStgTemplFixture supplies the rows the server is started with,
// and VmStgTemplEndToEnd turns them into open cards, one-machine lists and short texts to compare.
// An action that opens a modal window does not return until that window is done, so a
// VmStgTemplWhenShown watcher and the queued prompt answers must be in place before the action
// starts. The expected counts, dates and prices are worked out from the fixture rows, so a changed
// row means changed expectations. Two tests outside the fixture class check list building on
// tables filled in memory.
ZX_SUITE_LABELS(VmStgTemplEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Builds the insert statements in an order where a parent row precedes the rows that point to it:
// a visit before its cells and containers, a template before its lines, a machine before its
// documents. The ids are fixed numbers because the tests name them directly; a new row must keep
// clear of the ids computed in the loop below, vm + 1 + n.
QStringList VmStgTemplFixture()
{
    QStringList rows{
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "token_price) values (5010, 33, 1, 'ШН-1', timestamp '2026-02-01 10:00:00', 0, 2, 30)"),
        QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, user_cell, isSnack, "
                       "new_nomenclature_id, new_normal_price, snack_volume, bev_new_container_1) values "
                       "(5101, 5010, 5, 5, 0, 11, 45, 0, 6)"),
        QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, user_cell, isSnack, "
                       "new_nomenclature_id, new_normal_price, snack_volume, disconnected) values "
                       "(5102, 5010, 7, 7, 1, 14, 70, 10, 1)"),
        QStringLiteral("insert into tbDocVMServiceFiller (id, docVMService_id, container_no, new_containerType_id, "
                       "new_nomenclature_id, new_gram_receipt, volume, min_volume) values (5201, 5010, 1, 1, 17, 1, "
                       "900, 150)"),
        QStringLiteral("insert into tbVMStgTempl (id, name, token_price) values (5001, 'Снек в пятой', 25)"),
        QStringLiteral("insert into tbVmStgTemplSale (vmStgTempl_id, cell, isSnack, snack_volume, "
                       "new_nomenclature_id, new_normal_price) values (5001, 5, 1, 8, 15, 65)"),
        QStringLiteral("insert into tbVM (id, name, firm_id, point_id, vmModel_id) values (5030, 'Перепроведение', 1, "
                       "72, 5)"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) "
                       "values (5011, 5030, 1, 'ШН-11', timestamp '2026-02-01 10:00:00', 1, 2)"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) "
                       "values (5012, 5030, 1, 'ШН-12', timestamp '2026-02-03 10:00:00', 1, 2)"),
        QStringLiteral("insert into tbDocVMPlacing (id, vm_id, docNo, docDt, isActual, point_id) values (5020, 5030, "
                       "'У-20', timestamp '2026-02-02 10:00:00', 1, 72)"),
        // The snack cell 11 of every machine below starts with product 14;
        // template 5002 puts product 15 there at 65.
        QStringLiteral("insert into tbVMStgTempl (id, name, token_price) values (5002, 'Пятнадцатый в 11', null)"),
        QStringLiteral("insert into tbVmStgTemplSale (vmStgTempl_id, cell, isSnack, snack_volume, "
                       "new_nomenclature_id, new_normal_price) values (5002, 11, 1, 10, 15, 65)"),
    };
    // Snack machines of their own: 5040 and 5050 have three visits a day
    // apart for the list's run and its cancelling, 5055 one for a failing
    // poll, 5060 two later visits with a removal between them, 5070 a later
    // placing only.
    const struct {
        // Also the base of the ids: visit n of a machine gets vm + 1 + n, so 5040 with three
        // visits owns 5041, 5042 and 5043.
        int vm;
        int visits;
        // Date of the first visit; the later ones are counted in days from it, all at 10:00.
        const char* day;
    } machines[] = {{5040, 3, "2026-02-10"}, {5050, 3, "2026-02-10"}, {5055, 1, "2026-02-10"},
                    {5060, 3, "2026-02-20"}, {5070, 1, "2026-02-25"}};
    for (const auto& m : machines) {
        rows << QStringLiteral("insert into tbVM (id, name, firm_id, point_id, vmModel_id) values (%1, 'Снеки %1', 1, "
                               "72, 6)")
                    .arg(m.vm);
        for (int n = 0; n < m.visits; ++n) {
            // The removal of 5060 comes between its second and third visits.
            const int day = m.vm == 5060 && n == 2 ? 3 : n;
            rows << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, "
                                   "vmServiceKind_id) values (%1, %2, 1, 'СН-%1', dateadd(%3 day to timestamp '%4 "
                                   "10:00:00'), 1, 2)")
                        .arg(m.vm + 1 + n)
                        .arg(m.vm)
                        .arg(day)
                        .arg(QLatin1String(m.day));
            // Old and new product are both 14, so a visit starts with nothing changed in cell 11.
            // The 5 pieces posted are what the register must later show under product 15 once a
            // template has replaced the product and the visit is reposted.
            rows << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, user_cell, isSnack, "
                                   "nomenclature_id, new_nomenclature_id, new_normal_price, snack_volume, "
                                   "snack_new_posting_quantity) values (%1, 11, 11, 1, 14, 14, 70, 10, 5)")
                        .arg(m.vm + 1 + n);
        }
    }
    // Removal 5064 has a higher id than visit 5063 but an earlier date, so a list ordered by id
    // instead of date would be noticed. Placing 5072 comes one day after 5071, the single visit of
    // machine 5070.
    rows << QStringLiteral("insert into tbDocVMRemoval (id, vm_id, docNo, docDt, isActual, warehouse_id) values "
                           "(5064, 5060, 'С-5064', timestamp '2026-02-22 10:00:00', 1, 1)")
         << QStringLiteral("insert into tbDocVMPlacing (id, vm_id, docNo, docDt, isActual, point_id) values (5072, "
                           "5070, 'У-5072', timestamp '2026-02-26 10:00:00', 1, 72)");
    return rows;
}

// Runs work once on the first shown top-level window of the type, from the
// event loop of whatever modal loop is running then.
template <class Window>
class VmStgTemplWhenShown {
public:
    // The timer callback holds a pointer to this object, so the object must stay where it was
    // built; chooseTemplate hands it out through a unique_ptr for that reason.
    explicit VmStgTemplWhenShown(std::function<void(Window&)> work) : m_work(std::move(work))
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<Window*>(w);
                if (!window || !window->isVisible())
                    continue;
                // Stopped before the work runs: the work may start an event loop of its own, and a
                // timer still running there would start it a second time on the same window.
                m_timer.stop();
                // Set before the work, so shown() tells that the window appeared even if the work
                // does not finish.
                m_shown = true;
                m_work(*window);
                return;
            }
        });
        m_timer.start();
    }
    // To be asserted after the action: without it a window that never opened would only show up as
    // puzzling differences in the data.
    bool shown() const { return m_shown; }

private:
    std::function<void(Window&)> m_work;
    QTimer m_timer;
    bool m_shown = false;
};

} // namespace

class VmStgTemplEndToEnd : public ServiceSuite {
public:
    // GoogleTest calls this once before the first test of the suite, not before each test, so the
    // rows are not inserted anew for the next test.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults")}, VmStgTemplFixture()); }

protected:
    // Turns chosen fields into one text, with "/" between fields and "; " between records. An
    // empty value leaves an empty place, as in "7/1/1/14/70/" for a cell without a recipe amount.
    static QString lines(TDataSet& t, const QStringList& fields)
    {
        QStringList rows;
        for (int i = 0; i < t.recordCount(); ++i) {
            const TBookmark rec = t.recordAt(i);
            QStringList row;
            for (const QString& f : fields)
                row << t.fieldByName(f)->valueAt(rec).toString();
            rows << row.join(QLatin1Char('/'));
        }
        // Makes the result independent of the order of records in the table. The sorting is by
        // text, so a line of cell 10 would come before one of cell 5.
        rows.sort();
        return rows.join(QStringLiteral("; "));
    }
    // Reads the caption from the grid layout of the page, not from the field of the data set; the
    // two are checked separately where both matter. A missing page and a missing column return
    // texts of their own, so a failed comparison tells which of them was absent.
    static QString captionOf(TfmCard& card, const QString& page, const QString& field)
    {
        auto* frame = qobject_cast<TfrTable*>(card.findFrameByPage(page));
        if (!frame)
            return QStringLiteral("<no page>");
        for (int i = 0; i < frame->layout().columnCount(); ++i)
            if (frame->layout().column(i).fieldName.compare(field, Qt::CaseInsensitive) == 0)
                return frame->layout().column(i).caption;
        return QStringLiteral("<no column>");
    }
    // The service list showing the documents of one machine only.
    TfmTable* listOf(int vm)
    {
        TfmTable* list = openLoadedList("fiDocVMService");
        if (!list)
            return nullptr;
        auto* interval = qobject_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0));
        EXPECT_TRUE(interval);
        if (!interval)
            return nullptr;
        interval->SetAutoSetting(TDateAutoSetting::dasNone);
        // The period covers the dates of all fixture documents, from 1 February up to 26 February.
        interval->SetDates(QDate(2026, 2, 1), QDate(2026, 3, 1));
        // Joined to the conditions the selection already has rather than replacing them. The
        // reload comes last so that it picks up both the period and the machine.
        list->selection.where =
            TSelection::AndConditions(list->selection.where, QStringLiteral("Main.vm_id = %1").arg(vm));
        list->reload();
        return list;
    }
    // The template dialog of the list action: template 5002, its products
    // and prices.
    static std::unique_ptr<VmStgTemplWhenShown<TfmVmStgTemplDialog>> chooseTemplate()
    {
        return std::make_unique<VmStgTemplWhenShown<TfmVmStgTemplDialog>>([](TfmVmStgTemplDialog& d) {
            d.setTemplate(5002, QStringLiteral("Пятнадцатый в 11"));
            d.chbPrice->setChecked(true);
            d.btOkClick();
        });
    }
    // The columns text goes into the select as it is, so it can be an expression:
    // "new_nomenclature_id || '/' || new_normal_price" gives "15/65.00". The condition on isSnack
    // is needed because a drink cell and a snack cell may share a number.
    QString cell11(int doc, const char* columns)
    {
        return value(QStringLiteral("select %1 from tbDocVMServiceSale where docVMService_id = %2 and cell = 11 and "
                                    "isSnack = 1")
                         .arg(QLatin1String(columns))
                         .arg(doc));
    }
    // What the register holds of the visit's loads of product 15.
    QString registered15(int doc)
    {
        return value(QStringLiteral("select coalesce(sum(r.quantity_in), 0) from tbRegVMGoods r join tbTable t on "
                                    "t.id = r.table_id where upper(t.name) = 'TBDOCVMSERVICE' and r.docId = %1 and "
                                    "r.nomenclature_id = 15")
                         .arg(doc));
    }
    // The ASSERT macros need a function returning void and leave only this helper when they fail;
    // the calling test goes on, so a failed locate is followed by further failures there.
    void setCell11(TfmCard& card, const char* field, const TJValue& v)
    {
        TJTable* sales = card.getTableByPage(TDocVMServiceInterfaces::pageSales());
        ASSERT_TRUE(sales);
        ASSERT_TRUE(sales->locate(QStringLiteral("cell;isSnack"), std::vector<TJValue>{TJValue(11), TJValue(1)}));
        setField(*sales, field, v);
        // Ends the editing of the record, so that the change is part of the table before the
        // caller applies the card.
        sales->post();
    }
    // The questions asked so far in their order, for comparing by position and for printing all of
    // them when there are too few.
    QStringList texts() const
    {
        QStringList all;
        for (const auto& q : prompt.questions())
            all << q.text;
        return all;
    }
};

TEST_F(VmStgTemplEndToEnd, ATemplateMadeFromAVisitCarriesItsNameTokenPriceLinesAndIngredients)
{
    TfmMain main(context);
    // An empty id opens a new template, and the parameter names the visit to take it from. Nothing
    // is stored before apply.
    TfmCard* card = openCard("fiVMStgTemplCard", QString(), {QStringLiteral("docVmService_id"), 5010});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("name"))->asString(),
              value(QStringLiteral("select name from tbVM where id = 33")));
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("token_price"))->asFloat(), 30);
    TJTable* sales = card->getTableByPage(TVmStgTemplInterfaces::pageAssortment());
    TJTable* fillers = card->getTableByPage(TVmStgTemplInterfaces::pageIngredients());
    ASSERT_TRUE(sales && fillers);
    // The line for cell 5 reads as drink, connected, product 11, price 45 and 6 from container 1;
    // the one for cell 7 as snack, disconnected, product 14 and price 70 with no recipe. That the
    // cells differ in kind and in the disconnected mark shows that both are carried over.
    EXPECT_EQ(lines(*sales, {"cell", "isSnack", "disconnected", "new_nomenclature_id", "new_normal_price",
                             "bev_new_container_1"}),
              "5/0/0/11/45/6; 7/1/1/14/70/");
    EXPECT_EQ(lines(*fillers, {"container_no", "new_containerType_id", "new_nomenclature_id", "volume", "min_volume"}),
              "1/1/17/900/150");
    // The container's type names its recipe column once the page is left.
    TVmStgTemplInterfaces::setTemplateContainerCaptions(*card);
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"),
              value("select name from tbContainerType where id = 1"));
    // Visit 5010 has no container 2, so its column keeps the numbered caption.
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_2"), "Контейнер 2");

    ASSERT_TRUE(card->apply(true));
    // Read only after the apply, since the new template has no stored rows to look up before it.
    const QString id = card->table.fieldByName(QStringLiteral("id"))->asString();
    // The two prices 45 and 70 give 115.00. Reading from the database shows that the lines were
    // stored with the template and not merely shown in the card.
    EXPECT_EQ(value("select count(*) || '/' || sum(new_normal_price) from tbVmStgTemplSale where vmStgTempl_id = " + id),
              "2/115.00");
    EXPECT_EQ(value("select count(*) from tbVmStgTemplFiller where vmStgTempl_id = " + id), "1");
    card->close();
}

TEST_F(VmStgTemplEndToEnd, TheDemoTemplateNamesItsTypelessContainerByNumber)
{
    TfmMain main(context);
    EXPECT_TRUE(main.mainMenu()->item(QStringLiteral("mnVMStgTempl"))->isEnabled());
    TfmCard* card = openCard("fiVMStgTemplCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    // The captions are right as soon as the card is open: no page is left and
    // setTemplateContainerCaptions is not called here.
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_4"), "Контейнер 4");
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"),
              value("select name from tbContainerType where id = 1"));
    // The header shows it too.
    TJTable* sales = card->getTableByPage(TVmStgTemplInterfaces::pageAssortment());
    ASSERT_TRUE(sales);
    // The display label of the field is a second place for the name besides the column of the
    // layout, and both have to agree.
    EXPECT_EQ(sales->fieldByName(QStringLiteral("bev_new_container_1"))->displayLabel(),
              value("select name from tbContainerType where id = 1"));
    EXPECT_EQ(sales->fieldByName(QStringLiteral("bev_new_container_4"))->displayLabel(), "Контейнер 4");
    card->close();
}

TEST_F(VmStgTemplEndToEnd, AContainerRetypedOnTheIngredientsPageNamesItsColumnOnceThePageIsLeft)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiVMStgTemplCard", QStringLiteral("1"));
    ASSERT_TRUE(card && card->PageControl);
    const QString first = value("select name from tbContainerType where id = 1");
    const QString second = value("select name from tbContainerType where id = 2");
    // If the two types had the same name, the checks below could not tell a renamed column from an
    // unchanged one.
    ASSERT_NE(first, second);
    // The ingredients page has to be the current one before the edit, because leaving it is what
    // the test is about.
    card->PageControl->setCurrentIndex(card->getPageIndex(TVmStgTemplInterfaces::pageIngredients()));
    TJTable* fillers = card->getTableByPage(TVmStgTemplInterfaces::pageIngredients());
    ASSERT_TRUE(fillers);
    ASSERT_TRUE(fillers->locate(QStringLiteral("container_no"), std::vector<TJValue>{TJValue(1)}));
    // As the type chooser leaves it: the id and the name shown.
    setField(*fillers, "new_containerType_id", TJValue(2));
    setField(*fillers, "new_containerType", TJValue(second));
    fillers->post();
    // Posting the record alone changes no caption; the old name stays until the page is switched
    // in the next step.
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"), first);
    card->PageControl->setCurrentIndex(card->getPageIndex(TVmStgTemplInterfaces::pageAssortment()));
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"), second);
    // The retyped container was not saved, so the answer for the closing card is queued before
    // close is called.
    prompt.answer(idNo);
    card->close();
}

TEST_F(VmStgTemplEndToEnd, LoadingOnlyTheTokenPriceLeavesTheCellsAndASnackCellComesBesideTheDrinkCell)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5010"));
    ASSERT_TRUE(card);
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    ASSERT_TRUE(sales);
    const QStringList fields{"cell", "isSnack", "new_nomenclature_id", "new_normal_price", "snack_volume"};
    const QString before = lines(*sales, fields);

    // The first flag loads the token price. It goes from 30 to the 25 of template 5001 while the
    // cells compare equal to the text taken before.
    TVmStgTemplInterfaces::loadSettingsFromTemplate(*card, 5001, true, false, false, false, false);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("token_price"))->asFloat(), 25);
    EXPECT_EQ(lines(*sales, fields), before);

    // The second and fifth flags bring product 15 and its price 65. Template 5001 has one line,
    // snack cell 5, and the visit has only a drink cell with that number, so a line is added
    // instead of the drink being overwritten. Cell 7 is not in the template and stays as it was,
    // which gives three lines.
    TVmStgTemplInterfaces::loadSettingsFromTemplate(*card, 5001, false, true, false, false, true);
    EXPECT_EQ(lines(*sales, fields), "5/0/11/45/0; 5/1/15/65/8; 7/1/14/70/10");
    EXPECT_EQ(before, "5/0/11/45/0; 7/1/14/70/10");
    // Nothing is stored until the card is saved.
    EXPECT_EQ(value("select count(*) from tbDocVMServiceSale where docVMService_id = 5010"), "2");
    prompt.answer(idNo);
    card->close();
}

TEST_F(VmStgTemplEndToEnd, LoadedIngredientsRenameTheRecipeColumnsOfTheOpenVisit)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5010"));
    ASSERT_TRUE(card);
    const QString settings = TDocVMServiceInterfaces::pageSettings();
    EXPECT_EQ(captionOf(*card, settings, "bev_new_container_2"), "Контейнер 2");
    // The demo template's container 2 holds milk powder, its container 4 has
    // no type.
    TVmStgTemplInterfaces::loadSettingsFromTemplate(*card, 1, false, false, false, true, false);
    // Only the fourth flag, the ingredients, is set, so the new caption comes from the loaded
    // containers. Visit 5010 had container 1 only, which is why column 2 started with its number.
    EXPECT_EQ(captionOf(*card, settings, "bev_new_container_2"), value("select name from tbContainerType where id = 2"));
    EXPECT_EQ(captionOf(*card, settings, "bev_new_container_4"), "Контейнер 4");
    prompt.answer(idNo);
    card->close();
}

// Needs no server: the table gets its fields by hand and is filled in memory. The rows are
// appended out of date order, so the expected order can only come from templateListIds.
TEST(VmStgTemplList, TheListSendsItsDocumentsByDateAndThoseOfOneSecondByTheirIdsAsTexts)
{
    TJTable list;
    list.addField(QStringLiteral("id"), TFieldType::Largeint);
    list.addField(QStringLiteral("docDt"), TFieldType::DateTime);
    list.open();
    const std::pair<int, const char*> rows[] = {{9, "2026-02-01T10:00:00"},
                                                {10, "2026-02-01T10:00:00"},
                                                {3, "2026-02-02T08:00:00"},
                                                {42, "2026-01-31T23:59:59"}};
    for (const auto& [id, dt] : rows) {
        list.append();
        list.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        list.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime::fromString(QLatin1String(dt), Qt::ISODate));
        list.post();
    }
    // 42 is first as the only one of January and 3 last as the only one of 2 February. The other
    // two share the same second and are compared as texts, where "10" comes before "9" because "1"
    // sorts before "9".
    EXPECT_EQ(TServiceCardActions::templateListIds(list).join(u','), "42,10,9,3");
}

TEST_F(VmStgTemplEndToEnd, TheLaterDocumentsOfTheMachineCountPlacingsAndNoneFollowTheLatest)
{
    // After visit 5011 of 1 February come placing 5020 on the 2nd and visit 5012 on the 3rd, hence
    // 2. Nothing follows 5012, and the count is then 0 rather than empty.
    EXPECT_EQ(value(TServiceCardActions::laterDocumentsCountSql(5011, 5030)), "2");
    EXPECT_EQ(value(TServiceCardActions::laterDocumentsCountSql(5012, 5030)), "0");
    // The condition names this document too, and the placing after it.
    const QString condition = TServiceCardActions::repostLaterCondition(
        5011, 5030, value("select id from tbTable where upper(name) = 'TBDOCVMSERVICE'").toInt(),
        value("select id from tbTable where upper(name) = 'TBDOCVMPLACING'").toInt(),
        value("select id from tbTable where upper(name) = 'TBDOCVMREMOVAL'").toInt());
    // One more than the count above: 5011 itself, 5020 and 5012. Reposting starts with the
    // corrected document, while the count shown to the user leaves it out.
    EXPECT_EQ(value("select count(*) from tbDocJourn Main where " + condition), "3");
}

TEST_F(VmStgTemplEndToEnd, TheProgressWindowShowsWhatWasDoneAndEndsWithTheRun)
{
    // One record handed to the window and the labels that should appear for it.
    struct TCase {
        const char* name;
        TApplyVmStgInfo record;
        bool countShown;
        bool docShown;
    };
    TApplyVmStgInfo none;
    none.docCount = 3;
    TApplyVmStgInfo second = none;
    second.processedCount = 2;
    second.currentDocId = 7;
    second.currentDocNo = QStringLiteral("НС-7");
    second.currentDocDate = 46054.5;
    const TCase cases[] = {{"nothing yet", none, false, false}, {"two done", second, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfmApplyVmStgProgress window;
        window.showInfo(c.record);
        // The window is not shown in this loop, so isVisible would be false for any label.
        // isVisibleTo tells whether the label would appear if the window were shown.
        EXPECT_EQ(window.lbCount->isVisibleTo(&window), c.countShown);
        EXPECT_EQ(window.lbCurrentDoc->isVisibleTo(&window), c.docShown);
        if (c.countShown) {
            EXPECT_EQ(window.lbCount->text(), "Обработано 2 из 3 документов");
            EXPECT_EQ(window.ProgressBar->value(), 2);
            // Only the part before the date is compared, so the test does not fix the date format.
            EXPECT_TRUE(window.lbDoc->text().startsWith("Обслуживание ТА №НС-7 от "));
        }
    }

    // Polled to its end: information and OK.
    std::atomic<int> polls{0};
    TfmApplyVmStgProgress window;
    window.PollIntervalMs = 1;
    window.Poll = [&](int processId, TApplyVmStgInfo& info) {
        info.processId = processId;
        info.docCount = 3;
        // The polls report 1, 2 and 3 documents done; min keeps the number at 3 should another
        // poll come.
        info.processedCount = std::min(3, ++polls);
        // The end of the run is told by a nonzero endTime, set here together with the third
        // document.
        info.endTime = info.processedCount == 3 ? 46054 : 0;
    };
    window.setProcessId(11);
    window.show();
    // qWaitFor keeps the event loop running, which the polling needs, and gives up after ten
    // seconds. The window has to close by itself; the test clicks nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.lastQuestion().text, "Обработано документов: 3.");
}

TEST_F(VmStgTemplEndToEnd, AFailingPollIsSaidAndOnlyCancelClosesTheWindow)
{
    TfmApplyVmStgProgress window;
    window.PollIntervalMs = 1;
    window.Poll = [](int, TApplyVmStgInfo&) { throw Error(QStringLiteral("Соединение с сервером потеряно.")); };
    int cancelled = 0;
    // The cancelling fails as well, which is the harder case: the window must still close. The
    // call is counted before the throw, so the count holds in spite of the error.
    window.CancelApply = [&](int processId) {
        EXPECT_EQ(processId, 12);
        ++cancelled;
        throw Error(QStringLiteral("Процесс 12 не найден на сервере."));
    };
    window.setProcessId(12);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pollFailed(); }, 10000));
    // After a failed poll the window neither closes nor counts the run as finished; the user has
    // to decide.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompt.lastQuestion().text, "Соединение с сервером потеряно.");
    window.btCancelClick();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Процесс 12 не найден на сервере.");
    EXPECT_FALSE(window.isVisible());
    // The error from the cancelling is shown, and the window ends as rejected, unlike the accepted
    // end of a finished run.
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(VmStgTemplEndToEnd, TheDialogsRefuseWithoutATemplateOrWithoutAPartToLoad)
{
    TfmVmStgTemplDialog templ(&admin, nullptr);
    EXPECT_EQ(templ.templateId(), 0);
    // The template is checked before the parts: the ticked boxes do not help while templateId is
    // 0.
    EXPECT_EQ(errorOf([&] { templ.btOkClick(); }), "Выберите шаблон настроек.");
    templ.setTemplate(5001, QStringLiteral("Снек в пятой"));
    // Ticked at first: the assortment, the ingredients and the recipes.
    EXPECT_TRUE(templ.chbNomenclature->isChecked() && templ.chbFiller->isChecked() && templ.chbReceipt->isChecked());
    EXPECT_FALSE(templ.chbPrice->isChecked() || templ.chbTokenPrice->isChecked());
    for (QCheckBox* box : {templ.chbNomenclature, templ.chbFiller, templ.chbReceipt})
        box->setChecked(false);
    // With the three boxes cleared and the two prices off from the start, nothing is left to load.
    // One tick, even the token price alone, is enough to be accepted below.
    EXPECT_EQ(errorOf([&] { templ.btOkClick(); }), "Укажите загружаемые параметры.");
    templ.chbTokenPrice->setChecked(true);
    templ.btOkClick();
    EXPECT_EQ(templ.result(), QDialog::Accepted);

    // The copy dialog has no template to choose, so the parts are its only condition. Clearing
    // three boxes is enough for the refusal, so its price box was not ticked either.
    TfmVmStgCopyDialog copy;
    for (QCheckBox* box : {copy.chbNomenclature, copy.chbFiller, copy.chbReceipt})
        box->setChecked(false);
    EXPECT_EQ(errorOf([&] { copy.btOkClick(); }), "Укажите загружаемые параметры.");
    copy.chbPrice->setChecked(true);
    copy.btOkClick();
    EXPECT_EQ(copy.result(), QDialog::Accepted);
}

// ---- The list's template run, watched to its end, cancelled and failing.


TEST_F(VmStgTemplEndToEnd, RunToItsEndEveryListedVisitTakesTheTemplateAndIsReposted)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = listOf(5040);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->table.recordCount(), 3);
    // A visit saved meanwhile shows once the list is reloaded after the run.
    exec("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) values (5044, "
         "5040, 1, 'СН-5044', timestamp '2026-02-20 10:00:00', 0, 2)");
    // The watcher for the template dialog and the answer to the warning both have to be ready
    // here, because the click below returns only when the whole run is over.
    auto dialog = chooseTemplate();
    prompt.answer(idOk);
    fi("fiDocVMService")->doActionClick(list, QString(), QStringLiteral("Загрузить настройки из шаблона..."));
    ASSERT_TRUE(dialog->shown());

    // Guards the access to the first question; the least expected is the warning before the run
    // and the message after it.
    ASSERT_GE(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.questions()[0].text,
              "Внимание!\nНастройки всех отображённых в таблице документов (3 шт.) будут установлены в соответствии "
              "с указанным шаблоном.\nСтарые настройки документов будут утеряны.");
    EXPECT_EQ(prompt.lastQuestion().text, "Обработано документов: 3.");
    for (int doc : {5041, 5042, 5043}) {
        SCOPED_TRACE(doc);
        // Product 14 at 70 has become product 15 at 65, the line of template 5002 for snack cell
        // 11.
        EXPECT_EQ(cell11(doc, "new_nomenclature_id || '/' || new_normal_price"), "15/65.00");
        // The 5 pieces loaded at the visit now stand in the register under product 15, which shows
        // that the document was reposted and not only rewritten.
        EXPECT_EQ(registered15(doc), "5");
    }
    // The old side is what the visit before left.
    EXPECT_EQ(cell11(5041, "nomenclature_id"), "14");
    EXPECT_EQ(cell11(5042, "nomenclature_id || '/' || normal_price"), "15/65.00");
    EXPECT_EQ(cell11(5043, "nomenclature_id || '/' || normal_price"), "15/65.00");
    EXPECT_EQ(list->table.recordCount(), 4);
    EXPECT_TRUE(main.close());
}

TEST_F(VmStgTemplEndToEnd, CancelledMidwayTheVisitsDoneStayDoneAndTheOthersAreUntouched)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = listOf(5050);
    ASSERT_TRUE(list);
    auto dialog = chooseTemplate();
    prompt.answer(idOk);
    // Declared outside the watcher because the callbacks write to it, and it is read after the
    // window is gone.
    QString shownCount;
    VmStgTemplWhenShown<TfmApplyVmStgProgress> cancel([&](TfmApplyVmStgProgress& w) {
        QPointer<TfmApplyVmStgProgress> guard(&w);
        // A second timer, since the window appears before any document is done. As a child of the
        // window it ends with it, and the guard covers a tick that finds the window already
        // destroyed.
        auto* tick = new QTimer(&w);
        QObject::connect(tick, &QTimer::timeout, [guard, &shownCount] {
            // The count label is hidden until a document has been processed, so the click cannot
            // come before the first visit is done.
            if (!guard || guard->lbCount->isHidden())
                return;
            shownCount = guard->lbCount->text();
            guard->btCancel->click();
        });
        tick->start(1);
    });
    fi("fiDocVMService")->doActionClick(list, QString(), QStringLiteral("Загрузить настройки из шаблона..."));
    ASSERT_TRUE(cancel.shown());
    EXPECT_TRUE(shownCount.startsWith(QStringLiteral("Обработано "))) << shownCount.toStdString();

    // The visits in date order: those done carry the template, the rest
    // their own settings; at least the first was done and the last was not.
    QString seen;
    // Builds one sign per visit in date order, "+" for product 15 and "-" for anything else. "+--"
    // and "++-" are both right, as the moment of the click varies; a gap such as "+-+" would mean
    // that the run left the date order.
    for (int doc : {5051, 5052, 5053})
        seen += cell11(doc, "new_nomenclature_id") == QLatin1String("15") ? QLatin1Char('+') : QLatin1Char('-');
    EXPECT_TRUE(seen == QLatin1String("+--") || seen == QLatin1String("++-")) << seen.toStdString();
    // The single question is the warning before the run.
    EXPECT_EQ(prompt.questions().size(), 1) << "nothing is said after a cancelled run";
    EXPECT_TRUE(main.close());
}

TEST_F(VmStgTemplEndToEnd, TheListRunWhosePollFailsWarnsAndCancelStopsIt)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = listOf(5055);
    ASSERT_TRUE(list);
    auto dialog = chooseTemplate();
    prompt.answer(idOk);
    // The first poll's connection breaks off.
    ControlServer(admin, {QStringLiteral("drop,kind=1017,times=1")});
    VmStgTemplWhenShown<TfmApplyVmStgProgress> cancel([](TfmApplyVmStgProgress& w) {
        QPointer<TfmApplyVmStgProgress> guard(&w);
        auto* tick = new QTimer(&w);
        QObject::connect(tick, &QTimer::timeout, [guard] {
            // Clicks only after the window has noted the failure; an earlier click would test an
            // ordinary cancel.
            if (guard && guard->pollFailed())
                guard->btCancel->click();
        });
        tick->start(1);
    });
    fi("fiDocVMService")->doActionClick(list, QString(), QStringLiteral("Загрузить настройки из шаблона..."));
    // Comes before the assertions because a failed ASSERT leaves the test at once and would keep
    // the fault set for the tests after it.
    ControlServer(admin, {QStringLiteral("clear")});
    ASSERT_TRUE(cancel.shown());
    // The warning before the run and the one about the failed poll; no message about processed
    // documents may follow.
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
    // The failed poll did nothing and "Отмена" stopped the run before the
    // next one.
    EXPECT_EQ(cell11(5056, "new_nomenclature_id"), "14");
    EXPECT_TRUE(main.close());
}

// ---- Corrections passed on to the later documents of the machine.

TEST(VmStgTemplLaterList, TheLinesKeepTheirLettersAndOrderAndOnlyServicesCount)
{
    struct TCase {
        const char* name;
        QStringList ids;
        const char* text;
        int services;
    };
    const TCase cases[] = {
        {"two services and a removal", {"s12", "r7", "s13"}, "s12\nr7\ns13\n", 2},
        {"placings and removals only", {"p3", "r7"}, "p3\nr7\n", 0},
        {"nothing later", {}, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJTable rows;
        rows.addField(QStringLiteral("id"), TFieldType::String);
        rows.open();
        for (const QString& id : c.ids) {
            rows.append();
            rows.fieldByName(QStringLiteral("id"))->setAsString(id);
            rows.post();
        }
        const TServiceSettingsCopy::TLaterList list = TServiceSettingsCopy::laterList(rows);
        EXPECT_EQ(list.text, QString::fromUtf8(c.text));
        EXPECT_EQ(list.services, c.services);
    }
}


TEST_F(VmStgTemplEndToEnd, TheLaterDocumentsOfAVisitComeByDateWithTheirKinds)
{
    TJTable rows;
    rows.setTrackChanges(false);
    rows.JClient = &admin;
    rows.SQL = {TServiceSettingsCopy::laterDocumentsListSql(5061, 5060)};
    rows.selectFromDB(30);
    const TServiceSettingsCopy::TLaterList list = TServiceSettingsCopy::laterList(rows);
    // Starting from 5061, the visit of the 21st, the removal of the 22nd and the visit of the 23rd
    // follow. 5064 stands before 5063, so the order is by date and not by id, and the removal does
    // not add to the two services.
    EXPECT_EQ(list.text, "s5062\nr5064\ns5063\n");
    EXPECT_EQ(list.services, 2);
    // Whether anything follows the moment: the removal and the visit after
    // it do; after the latest visit nothing does.
    EXPECT_EQ(value(TServiceSettingsCopy::laterDocumentsExistSql(QDateTime(QDate(2026, 2, 21), QTime(10, 0)), 5060)),
              "1");
    // The moment is exactly that of visit 5063, and the answer is still null: a document of the
    // same moment does not count as later.
    EXPECT_EQ(value(TServiceSettingsCopy::laterDocumentsExistSql(QDateTime(QDate(2026, 2, 23), QTime(10, 0)), 5060)),
              "null");
}

TEST_F(VmStgTemplEndToEnd, ACorrectedProductIsOfferedToTheLaterVisitsAndYesCopiesIt)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5061"));
    ASSERT_TRUE(card);
    setCell11(*card, "new_nomenclature_id", TJValue(15));
    // Accepts the copy dialog as it opens, with the products ticked and the prices not.
    VmStgTemplWhenShown<TfmVmStgCopyDialog> copy([](TfmVmStgCopyDialog& d) { d.btOkClick(); });
    // The answers are used in order: yes to the offer to copy, then OK to the warning that names
    // the number of visits. The copy dialog is no prompt and is handled by the watcher.
    prompt.answer({idYes, idOk});
    // The offer, the dialog and the whole run take place inside this call, so everything can be
    // checked right after it.
    ASSERT_TRUE(card->apply(true));
    ASSERT_TRUE(copy.shown());
    const QStringList asked = texts();
    ASSERT_GE(asked.size(), 3) << asked.join(" | ").toStdString();
    EXPECT_EQ(asked[0], "Настройки автомата были откорректированы. Скопировать новые настройки в последующие "
                        "документы обслуживания?");
    EXPECT_EQ(asked[1], "Настройки данного документа будут загружены во все последующие обслуживания (2 шт.) автомата "
                        "\"Снеки 5060\".");
    // Three, although the warning spoke of 2: the run also goes through removal 5064, which lies
    // between the two visits, while the warning counts only the services.
    EXPECT_EQ(asked.last(), "Обработано документов: 3.");
    for (int doc : {5062, 5063})
        EXPECT_EQ(value(QStringLiteral("select new_nomenclature_id || '/' || nomenclature_id from "
                                       "tbDocVMServiceSale where docVMService_id = %1 and cell = 11")
                            .arg(doc)),
                  "15/15")
            << doc;
    // One question a save: a reload without a save asks nothing.
    prompt.clear();
    card->refreshCard();
    EXPECT_TRUE(prompt.questions().isEmpty());
    card->close();
}

TEST_F(VmStgTemplEndToEnd, ACorrectedMovementOffersTheRepostingCountingTheLaterPlacing)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5071"));
    ASSERT_TRUE(card);
    // A quantity is a movement of goods and not a setting, so another question is expected than
    // after a changed product: reposting instead of copying.
    setCell11(*card, "snack_out_quantity", TJValue(1));
    prompt.answer({idYes, idOk});
    ASSERT_TRUE(card->apply(true));
    const QStringList asked = texts();
    ASSERT_GE(asked.size(), 2) << asked.join(" | ").toStdString();
    EXPECT_EQ(asked[0], "Движения товаров были откорректированы. Перепровести последующие документы обслуживания, "
                        "установки и снятия?");
    // The 1 is placing 5072. It counts for reposting, while the next test shows that the same
    // placing does not count as a document to copy settings into.
    EXPECT_EQ(asked[1], "Данный документ и все последующие документы обслуживания, установки и снятия (1 шт.) "
                        "автомата \"Снеки 5070\" будут перепроведены.");
    EXPECT_EQ(value("select snack_out_quantity from tbDocVMServiceSale where docVMService_id = 5071"), "1");
    card->close();
}

TEST_F(VmStgTemplEndToEnd, TheLatestVisitHasNothingToPassOnAndItsCorrectionAsksNothing)
{
    TfmMain main(context);
    // One menu action on one visit and the refusal expected from it.
    struct TCase {
        const char* doc;
        QString action;
        const char* message;
    };
    const TCase cases[] = {
        {"5063", TServiceSettingsCopy::repostAction(),
         "Для автомата \"Снеки 5060\" отсутствуют более поздние документы обслуживания, установки или снятия."},
        {"5063", TServiceSettingsCopy::copyAction(),
         "Для автомата \"Снеки 5060\" отсутствуют более поздние документы обслуживания."},
        // A later placing is no service document to copy into.
        {"5071", TServiceSettingsCopy::copyAction(),
         "Для автомата \"Снеки 5070\" отсутствуют более поздние документы обслуживания."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        TfmCard* card = openCard("fiDocVMServiceCard", QString::fromLatin1(c.doc));
        ASSERT_TRUE(card);
        // The action is live in the card's menu.
        bool live = false;
        for (QAction* action : card->pmAction->actions())
            live = live || (action->text() == c.action && action->isEnabled());
        EXPECT_TRUE(live);
        prompt.clear();
        fi("fiDocVMServiceCard")->doActionClick(card, QString(), c.action);
        // The refusal is the only message; no question about going on may come before it.
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.message));
        card->close();
    }
    // With nothing later, a corrected product asks nothing.
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5063"));
    ASSERT_TRUE(card);
    prompt.clear();
    // Product 16 is neither the 14 of the fixture nor the 15 that the copying test leaves in this
    // visit, so the cell really changes whether or not that test ran before.
    setCell11(*card, "new_nomenclature_id", TJValue(16));
    ASSERT_TRUE(card->apply(true));
    EXPECT_TRUE(prompt.questions().isEmpty()) << texts().join(" | ").toStdString();
    card->close();
}

TEST_F(VmStgTemplEndToEnd, SavingFirstAsksOnlyForUnsavedWorkAndCancelChangesNothing)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("5056"));
    ASSERT_TRUE(card);
    const QString question = QStringLiteral("Перед выполнением операции текущий документ будет сохранён.");
    prompt.clear();
    // True means the caller may go on; with nothing to save it is returned without asking.
    EXPECT_TRUE(serviceSaveFirst(*card, question));
    EXPECT_TRUE(prompt.questions().isEmpty()) << "nothing unsaved";

    setField(card->table, "note", TJValue(QStringLiteral("исправлено")));
    prompt.answer(idCancel);
    // After Cancel the caller is told not to go on. The note is still null in the database, read
    // as "-", and the edit stays in the card, so the same call can be tried again with OK.
    EXPECT_FALSE(serviceSaveFirst(*card, question));
    EXPECT_EQ(prompt.lastQuestion().text, question);
    EXPECT_EQ(value("select coalesce(note, '-') from tbDocVmService where id = 5056"), "-");
    // An edit still being typed and one already posted to the table are reported by different
    // calls; either shows that the work was not lost.
    EXPECT_TRUE(card->table.isModified() || card->hasChanges());
    prompt.answer(idOk);
    EXPECT_TRUE(serviceSaveFirst(*card, question));
    EXPECT_EQ(value("select note from tbDocVmService where id = 5056"), "исправлено");
    card->close();

    // A new document is saved before anything uses its id.
    TfmCard* fresh = openCard("fiDocVMServiceCard", QString(),
                              {QStringLiteral("vm_id"), 5055, QStringLiteral("vm"), QStringLiteral("Снеки 5055")});
    ASSERT_TRUE(fresh);
    prompt.answer(idOk);
    EXPECT_TRUE(serviceSaveFirst(*fresh, question));
    // Read after the save, when the id must be that of a stored row; the query below finds the
    // visit under it with the machine given at opening.
    const qint64 id = fresh->table.fieldByName(QStringLiteral("id"))->asLargeInt();
    EXPECT_GT(id, 0);
    EXPECT_EQ(value(QStringLiteral("select vm_id from tbDocVmService where id = %1").arg(id)), "5055");
    fresh->close();
}
