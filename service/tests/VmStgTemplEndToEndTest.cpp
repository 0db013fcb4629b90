// Machine settings templates on zx-server: a template made from a stored
// visit, a template loaded into an open visit part by part, the order in
// which the list sends its documents, the count of later documents the
// card's reposting asks for, and the window that follows a settings run.
// Visit 5010 of ТА-33 has the drink cell 5, the snack cell 7 and container 1
// (type 1, ingredient 17); template 5001 has the snack cell 5 only; the
// placing 5020 follows visit 5011.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceCardActions.h"
#include "service/VmStgTemplInterfaces.h"
#include "service/fmApplyVmStgProgress.h"
#include "service/fmVmStgCopyDialog.h"
#include "service/fmVmStgTemplDialog.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

ZX_SUITE_LABELS(VmStgTemplEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList VmStgTemplFixture()
{
    return {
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
    };
}

} // namespace

class VmStgTemplEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(VmStgTemplFixture()); }

protected:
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
        rows.sort();
        return rows.join(QStringLiteral("; "));
    }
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
};

TEST_F(VmStgTemplEndToEnd, ATemplateMadeFromAVisitCarriesItsNameTokenPriceLinesAndIngredients)
{
    TfmMain main(context);
    TfmCard* card = openCard("fiVMStgTemplCard", QString(), {QStringLiteral("docVmService_id"), 5010});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("name"))->asString(),
              value(QStringLiteral("select name from tbVM where id = 33")));
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("token_price"))->asFloat(), 30);
    TJTable* sales = card->getTableByPage(TVmStgTemplInterfaces::pageAssortment());
    TJTable* fillers = card->getTableByPage(TVmStgTemplInterfaces::pageIngredients());
    ASSERT_TRUE(sales && fillers);
    EXPECT_EQ(lines(*sales, {"cell", "isSnack", "disconnected", "new_nomenclature_id", "new_normal_price",
                             "bev_new_container_1"}),
              "5/0/0/11/45/6; 7/1/1/14/70/");
    EXPECT_EQ(lines(*fillers, {"container_no", "new_containerType_id", "new_nomenclature_id", "volume", "min_volume"}),
              "1/1/17/900/150");
    // The container's type names its recipe column once the page is left.
    TVmStgTemplInterfaces::setTemplateContainerCaptions(*card);
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"),
              value("select name from tbContainerType where id = 1"));
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_2"), "Контейнер 2");

    ASSERT_TRUE(card->apply(true));
    const QString id = card->table.fieldByName(QStringLiteral("id"))->asString();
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
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_4"), "Контейнер 4");
    EXPECT_EQ(captionOf(*card, TVmStgTemplInterfaces::pageAssortment(), "bev_new_container_1"),
              value("select name from tbContainerType where id = 1"));
    // The header shows it too.
    TJTable* sales = card->getTableByPage(TVmStgTemplInterfaces::pageAssortment());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->fieldByName(QStringLiteral("bev_new_container_1"))->displayLabel(),
              value("select name from tbContainerType where id = 1"));
    EXPECT_EQ(sales->fieldByName(QStringLiteral("bev_new_container_4"))->displayLabel(), "Контейнер 4");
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

    TVmStgTemplInterfaces::loadSettingsFromTemplate(*card, 5001, true, false, false, false, false);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("token_price"))->asFloat(), 25);
    EXPECT_EQ(lines(*sales, fields), before);

    TVmStgTemplInterfaces::loadSettingsFromTemplate(*card, 5001, false, true, false, false, true);
    EXPECT_EQ(lines(*sales, fields), "5/0/11/45/0; 5/1/15/65/8; 7/1/14/70/10");
    EXPECT_EQ(before, "5/0/11/45/0; 7/1/14/70/10");
    // Nothing is stored until the card is saved.
    EXPECT_EQ(value("select count(*) from tbDocVMServiceSale where docVMService_id = 5010"), "2");
    prompt.answer(idNo);
    card->close();
}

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
    EXPECT_EQ(TServiceCardActions::templateListIds(list).join(u','), "42,10,9,3");
}

TEST_F(VmStgTemplEndToEnd, TheLaterDocumentsOfTheMachineCountPlacingsAndNoneFollowTheLatest)
{
    EXPECT_EQ(value(TServiceCardActions::laterDocumentsCountSql(5011, 5030)), "2");
    EXPECT_EQ(value(TServiceCardActions::laterDocumentsCountSql(5012, 5030)), "0");
    // The condition names this document too, and the placing after it.
    const QString condition = TServiceCardActions::repostLaterCondition(
        5011, 5030, value("select id from tbTable where upper(name) = 'TBDOCVMSERVICE'").toInt(),
        value("select id from tbTable where upper(name) = 'TBDOCVMPLACING'").toInt(),
        value("select id from tbTable where upper(name) = 'TBDOCVMREMOVAL'").toInt());
    EXPECT_EQ(value("select count(*) from tbDocJourn Main where " + condition), "3");
}

TEST_F(VmStgTemplEndToEnd, TheProgressWindowShowsWhatWasDoneAndEndsWithTheRun)
{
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
        EXPECT_EQ(window.lbCount->isVisibleTo(&window), c.countShown);
        EXPECT_EQ(window.lbCurrentDoc->isVisibleTo(&window), c.docShown);
        if (c.countShown) {
            EXPECT_EQ(window.lbCount->text(), "Обработано 2 из 3 документов");
            EXPECT_EQ(window.ProgressBar->value(), 2);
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
        info.processedCount = std::min(3, ++polls);
        info.endTime = info.processedCount == 3 ? 46054 : 0;
    };
    window.setProcessId(11);
    window.show();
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
    window.CancelApply = [&](int processId) {
        EXPECT_EQ(processId, 12);
        ++cancelled;
        throw Error(QStringLiteral("Процесс 12 не найден на сервере."));
    };
    window.setProcessId(12);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pollFailed(); }, 10000));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompt.lastQuestion().text, "Соединение с сервером потеряно.");
    window.btCancelClick();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Процесс 12 не найден на сервере.");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(VmStgTemplEndToEnd, TheDialogsRefuseWithoutATemplateOrWithoutAPartToLoad)
{
    TfmVmStgTemplDialog templ(&admin, nullptr);
    EXPECT_EQ(templ.templateId(), 0);
    EXPECT_EQ(errorOf([&] { templ.btOkClick(); }), "Выберите шаблон настроек.");
    templ.setTemplate(5001, QStringLiteral("Снек в пятой"));
    // Ticked at first: the assortment, the ingredients and the recipes.
    EXPECT_TRUE(templ.chbNomenclature->isChecked() && templ.chbFiller->isChecked() && templ.chbReceipt->isChecked());
    EXPECT_FALSE(templ.chbPrice->isChecked() || templ.chbTokenPrice->isChecked());
    for (QCheckBox* box : {templ.chbNomenclature, templ.chbFiller, templ.chbReceipt})
        box->setChecked(false);
    EXPECT_EQ(errorOf([&] { templ.btOkClick(); }), "Укажите загружаемые параметры.");
    templ.chbTokenPrice->setChecked(true);
    templ.btOkClick();
    EXPECT_EQ(templ.result(), QDialog::Accepted);

    TfmVmStgCopyDialog copy;
    for (QCheckBox* box : {copy.chbNomenclature, copy.chbFiller, copy.chbReceipt})
        box->setChecked(false);
    EXPECT_EQ(errorOf([&] { copy.btOkClick(); }), "Укажите загружаемые параметры.");
    copy.chbPrice->setChecked(true);
    copy.btOkClick();
    EXPECT_EQ(copy.result(), QDialog::Accepted);
}
