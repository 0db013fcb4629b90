// The snack loading and withdrawal report on zx-server. In the demo, service
// document 3 of the snack machine 32 replaced the old chips (16) by new ones
// (14) in cell 1 and filled cells 2 and 3 with waffles (15) at one price;
// the unposted document 7 loaded cell 1. The suite adds a drink line to
// document 3 and two posted documents of machine 33, which Smirnov may not
// see, one of them numbered past a hundred million.

#include "core/data/Field.h"
#include "core/query/DatabaseStructure.h"
#include "fleet/documents/SnackLoadingInterfaces.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SnackLoadingEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QStringList kSnackLoadingRows = {
    QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, "
                   "new_nomenclature_id, normal_price, total_quantity, sale_total_amount) values (3, 40, 0, 10, 10, 70, 9, "
                   "630)"),
    QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id) values "
                   "(9001, 33, 'ОБ-T9001', dateadd(-1 day to current_timestamp), 1, 2)"),
    QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, "
                   "new_nomenclature_id, normal_price, snack_in_quantity, snack_new_posting_quantity, snack_volume) values "
                   "(9001, 21, 1, 12, 12, 60, 4, 4, 12)"),
    // Smirnov's role may open the report.
    QStringLiteral("insert into tbGUIObject (objectType, name, caption) select 3, 'SnackLoadingAndImpressment', "
                   "'Загрузка и изъятие снеков' from rdb$database where not exists (select 1 from tbGUIObject where "
                   "objectType = 3 and name = 'SnackLoadingAndImpressment')"),
    QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, "
                   "canMarkAsDeleted, canDoActions) select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g "
                   "where r.name = 'Оператор' and g.objectType = 3 and g.name = 'SnackLoadingAndImpressment'"),
    // Past a hundred million the row key still fits.
    QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id) values "
                   "(123456789, 33, 'ОБ-T1234', dateadd(-2 day to current_timestamp), 1, 2)"),
    QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, "
                   "new_nomenclature_id, normal_price, total_quantity, sale_total_amount) values "
                   "(123456789, 22, 1, 13, 13, 75, 2, 150)"),
};

// The report's row of the document and goods as "column=value" texts.
QString slRow(TfmTable& list, const QString& key, std::initializer_list<const char*> fields)
{
    if (!list.table.locate(QStringLiteral("id"), TJValue(key)))
        return QStringLiteral("(no row %1)").arg(key);
    QStringList parts;
    for (const char* f : fields)
        parts << QLatin1String(f) + QLatin1Char('=') + CellText(list.table, f);
    return parts.join(QLatin1Char(' '));
}

QStringList slKeys(TDataSet& t)
{
    QStringList keys;
    for (int i = 0; i < t.recordCount(); ++i)
        keys << t.fieldByName(QStringLiteral("id"))->valueAt(t.recordAt(i)).toString();
    keys.sort();
    return keys;
}

} // namespace

class SnackLoadingEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServer(kSnackLoadingRows); }

protected:
    // The report over the last week (the demo's weekly visits end four weeks
    // ago), whatever the filter's default.
    TfmTable* openMonth()
    {
        TfmTable* list = openLoadedList("fiSnackLoadingAndImpressment");
        if (!list)
            return nullptr;
        auto* interval = qobject_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0));
        EXPECT_TRUE(interval);
        if (!interval)
            return nullptr;
        interval->SetAutoSetting(TDateAutoSetting::dasNone);
        interval->SetDates(QDate::currentDate().addDays(-7), QDate::currentDate().addDays(1));
        list->refreshTable();
        return list;
    }
};

// The server's own index and key names are what the plan names: a wrong one
// and Firebird refuses the statement.
TEST_F(SnackLoadingEndToEnd, ThePlanNamesTheServersIndexAndKey)
{
    TDatabaseStructure& schema = DatabaseStructureOf(admin);
    const QString index = schema.getTable(QStringLiteral("tbDocVmService"))->getIndexName(QStringLiteral("docDt"));
    EXPECT_EQ(index, QStringLiteral("indtbDocVmService__6"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = upper('") + index
                    + QStringLiteral("') and rdb$relation_name = 'TBDOCVMSERVICE'")),
              QStringLiteral("1"));
    const QString fk =
        schema.getTable(QStringLiteral("tbDocVmServiceSale"))->getFKConstraintName(QStringLiteral("docVmService_id"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = upper('") + fk
                    + QStringLiteral("')")),
              QStringLiteral("1"));
    // The statement runs as the report sends it.
    const QString sql = QStringLiteral("select count(*) from ") + snackLoadingFrom(index, fk)
                        + QStringLiteral(" where 1 = 1");
    QString bound = sql;
    bound.replace(QStringLiteral("?dt0_1"), QStringLiteral("dateadd(-7 day to current_timestamp)"));
    bound.replace(QStringLiteral("?dt0_2"), QStringLiteral("dateadd(1 day to current_timestamp)"));
    EXPECT_NE(value(bound), QStringLiteral("0"));
    const QString wrong = QString(bound).replace(index, QStringLiteral("indtbDocVmService__5"));
    EXPECT_FALSE(errorOf([&] { value(wrong); }).isEmpty());
}

TEST_F(SnackLoadingEndToEnd, ReplacedGoodsGiveTwoRowsAndCellsOfOneGoodsOne)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openMonth();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Загрузка и изъятие снеков"));
    const QStringList keys = slKeys(list->table);
    for (const char* key : {"123456789_13", "3_14", "3_15", "3_16", "9001_12"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    // No drinks, nothing of the unposted document 7.
    EXPECT_FALSE(keys.contains(QStringLiteral("3_10")));
    for (const QString& key : keys)
        EXPECT_FALSE(key.startsWith(QLatin1String("7_"))) << qPrintable(key);
    const std::initializer_list<const char*> cols{"snack_out_quantity", "total_quantity", "sale_total_amount",
                                                  "snack_in_quantity", "posting_quantity", "snack_volume"};
    // The old chips went out and sold; the new ones came in.
    EXPECT_EQ(slRow(*list, QStringLiteral("3_16"), cols),
              QStringLiteral("snack_out_quantity=3 total_quantity=4 sale_total_amount=180 snack_in_quantity=0 "
                             "posting_quantity=0 snack_volume=0"));
    EXPECT_EQ(slRow(*list, QStringLiteral("3_14"), cols),
              QStringLiteral("snack_out_quantity=0 total_quantity=0 sale_total_amount=0 snack_in_quantity=10 "
                             "posting_quantity=null snack_volume=10"));
    // Two cells of waffles at one price: one row with both.
    EXPECT_EQ(slRow(*list, QStringLiteral("3_15"), cols),
              QStringLiteral("snack_out_quantity=0 total_quantity=5 sale_total_amount=275 snack_in_quantity=9 "
                             "posting_quantity=9 snack_volume=20"));
    EXPECT_EQ(CellText(list->table, "docNo"), QStringLiteral("ОБ-000102"));
    list->close();
    EXPECT_TRUE(main.close());
}

TEST_F(SnackLoadingEndToEnd, ARestrictedUserSeesOnlyHisMachines)
{
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openMonth();
    ASSERT_TRUE(list);
    const QStringList keys = slKeys(list->table);
    EXPECT_TRUE(keys.contains(QStringLiteral("3_16")));
    // Machine 33 stands at a point he does not serve.
    EXPECT_FALSE(keys.contains(QStringLiteral("9001_12")));
    EXPECT_FALSE(keys.contains(QStringLiteral("123456789_13")));
    EXPECT_FALSE(keys.contains(QStringLiteral("4_12")));
    list->close();
    EXPECT_TRUE(main.close());
}
