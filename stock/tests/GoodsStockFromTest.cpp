// The stock FROM the warehouse documents and the operators' counts read,
// over either register of goods: the statement text as the server expects it.

#include "stock/rules/GoodsDocuments.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(GoodsStockFrom, "unit");

using namespace zx;

namespace {

struct TStockFromCase {
    const char* name;
    QString registerTable;
    QString ownerField;
    bool positiveOnly;
    QString folderCondition;
    QString expected;
};

const QString kHead = QStringLiteral("( select nomenclature_id, keepingTime, round( sum(coalesce(quantity_in, 0) - "
                                     "coalesce(quantity_out, 0)), 6) as quantity ");

} // namespace

TEST(GoodsStockFrom, EachRegisterReadsItsOwnOwnerField)
{
    const TStockFromCase cases[] = {
        {"warehouse, positive, folder", QStringLiteral("tbRegWarehouse"), QStringLiteral("warehouse_id"), true,
         QStringLiteral("N.parent_id in (5)"),
         kHead
             + QStringLiteral(" from tbRegWarehouse  where docDt < ?dt   and firm_id  = 3  and warehouse_id  = 7 "
                              "group by nomenclature_id, keepingTime  having round(sum(coalesce(quantity_in, 0) - "
                              "coalesce(quantity_out, 0)), 6) > 0 ) Main  inner join tbNomenclature N on N.id = "
                              "Main.nomenclature_id and N.parent_id in (5)")},
        {"operator, any sign, no folder", QStringLiteral("tbRegEmplGoods"), QStringLiteral("employee_id"), false,
         QString(),
         kHead
             + QStringLiteral(" from tbRegEmplGoods  where docDt < ?dt   and firm_id  = 3  and employee_id  = 7 "
                              "group by nomenclature_id, keepingTime ) Main ")},
    };
    for (const TStockFromCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TGoodsDocuments::stockFrom(c.registerTable, c.ownerField, 3, 7, c.positiveOnly, c.folderCondition)
                      .toStdString(),
                  c.expected.toStdString());
    }
}
