// The texts a delivery order builds from the schema, without a server: the
// relative float comparison of the weight rule, the base document chooser's
// condition, the base references it accepts and the queries it derives from.

#include "logistics/field/DeliveryOrderRules.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A schema of the ten base tables and the three route tables with ids of
// their own, less the tables a case leaves out.
TDeliveryTableLookup schemaWithout(const QStringList& missing = {})
{
    static const QHash<QString, int> ids = {
        {QStringLiteral("tbDocEmplEntrance"), 11}, {QStringLiteral("tbDocEntrance"), 12},
        {QStringLiteral("tbDocReturn"), 13},       {QStringLiteral("tbDocShift"), 14},
        {QStringLiteral("tbDocRequest"), 15},      {QStringLiteral("tbDocSale"), 16},
        {QStringLiteral("tbDocSaleReturn"), 17},   {QStringLiteral("tbDocVmRemoval"), 18},
        {QStringLiteral("tbDocVmPlacing"), 19},    {QStringLiteral("tbDocEmplDistr"), 20},
        {QStringLiteral("tbWarehouse"), 31},       {QStringLiteral("tbClient"), 32},
        {QStringLiteral("tbPoint"), 33}};
    return [missing](const QString& name, int& id, QString& caption) {
        if (missing.contains(name) || !ids.contains(name))
            return false;
        id = ids.value(name);
        caption = name == QLatin1String("tbClient") ? QStringLiteral("Контрагент \"О'Брайен\"") : name.mid(2);
        return true;
    };
}

} // namespace

struct SameFloatCase {
    double a, b;
    bool same;
};

class IsSameFloat : public ::testing::TestWithParam<SameFloatCase> {};

// The limit is strict and relative to b (at least 1): a tiny weight is not
// the same as none, a thousand and a hundred-millionth more is.
TEST_P(IsSameFloat, ComparesRelativelyToTheReference)
{
    const SameFloatCase c = GetParam();
    EXPECT_EQ(isSameFloat(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Cases, IsSameFloat,
                         ::testing::Values(SameFloatCase{0, 1e-10, false}, SameFloatCase{1e-10, 0, false},
                                           SameFloatCase{0, 0, true}, SameFloatCase{1000, 1000 + 1e-8, true},
                                           SameFloatCase{1000, 1000.001, false}, SameFloatCase{-5, -5 - 1e-12, true},
                                           SameFloatCase{-5, 5, false}, SameFloatCase{-1e9, -1e9 - 0.05, true},
                                           SameFloatCase{0.3, 0.1 + 0.2, true}, SameFloatCase{5e-11, 0, true}));

TEST(DeliveryOrderChooser, EachTypeAdmitsItsOwnTablesAndNoTypeAllTen)
{
    EXPECT_EQ(deliveryOrderChooserCondition(schemaWithout()),
              QStringLiteral("@deliveryOrderType_id is null and Main.table_id in (11,12,13,14,15,16,17,18,19,20)"
                             " or @deliveryOrderType_id = 1 and Main.table_id = 19"
                             " or @deliveryOrderType_id = 2 and Main.table_id = 18"
                             " or @deliveryOrderType_id = 3 and Main.table_id = 11"
                             " or @deliveryOrderType_id = 4 and Main.table_id in (11,12,13,14,15,16,17,20)"));
}

// A table the schema lacks yet is left out of every list; its own type then
// admits nothing, and a list left empty never becomes "in ()".
TEST(DeliveryOrderChooser, ATableTheSchemaLacksIsLeftOut)
{
    EXPECT_EQ(deliveryOrderChooserCondition(schemaWithout({QStringLiteral("tbDocVmRemoval")})),
              QStringLiteral("@deliveryOrderType_id is null and Main.table_id in (11,12,13,14,15,16,17,19,20)"
                             " or @deliveryOrderType_id = 1 and Main.table_id = 19"
                             " or @deliveryOrderType_id = 3 and Main.table_id = 11"
                             " or @deliveryOrderType_id = 4 and Main.table_id in (11,12,13,14,15,16,17,20)"));
    const QString none = deliveryOrderChooserCondition([](const QString&, int&, QString&) { return false; });
    EXPECT_EQ(none, QStringLiteral("@deliveryOrderType_id is null and 1 = 0"));
    EXPECT_FALSE(none.contains(QStringLiteral("()")));
}

// Only "<integer>-<integer>" of positive ids is a reference; anything else
// derives nothing, so no text of it reaches a query.
TEST(DeliveryOrderBase, OnlyAReferenceOfTwoPositiveIntegersIsRead)
{
    int table = -7, doc = -7;
    EXPECT_TRUE(parseDeliveryOrderBase(QStringLiteral("19-205"), table, doc));
    EXPECT_EQ(table, 19);
    EXPECT_EQ(doc, 205);
    for (const char* bad : {"", "19", "19-", "-205", "19-205-1", "19-0", "0-5", "19 - 205", "19-205 or 1=1",
                            "19-2' or '1'='1", "x-1", "19-99999999999", "+19-205"}) {
        table = -7;
        doc = -7;
        EXPECT_FALSE(parseDeliveryOrderBase(QLatin1String(bad), table, doc)) << bad;
        EXPECT_EQ(table, -7) << bad;
        EXPECT_EQ(doc, -7) << bad;
    }
}

TEST(DeliveryOrderBase, ATableOutsideTheTenBuildsNoQuery)
{
    const TDeliveryTableLookup schema = schemaWithout();
    EXPECT_EQ(deliveryOrderBaseTable(19, schema), QStringLiteral("tbDocVmPlacing"));
    EXPECT_TRUE(deliveryOrderBaseTable(31, schema).isEmpty()) << "a warehouse is no base document";
    EXPECT_TRUE(deliveryOrderBaseTable(999, schema).isEmpty());
    EXPECT_TRUE(deliveryOrderBaseQuery(QStringLiteral("tbWarehouse"), 1, schema).isEmpty());
    EXPECT_TRUE(deliveryOrderFillQuery(QStringLiteral("tbDocJourn"), 1).isEmpty());
    EXPECT_TRUE(deliveryOrderBaseQuery(QStringLiteral("tbDocSale"), 1, schemaWithout({QStringLiteral("tbClient")}))
                    .isEmpty());
}

// The route columns as the base table gives them: three leading blanks, the
// captions quoted with their quotes doubled, the last column without comma.
TEST(DeliveryOrderBase, TheSaleQueryDerivesFromWarehouseToClient)
{
    EXPECT_EQ(deliveryOrderBaseQuery(QStringLiteral("tbDocSale"), 31, schemaWithout()),
              QStringLiteral("select Main.firm_id, F.name as firm, Main.docDt, "
                             "   31 as from_table_id,    'Warehouse' as from_table,    Main.warehouse_id as "
                             "from_warehouse_id,    W.name as from_warehouse,    null as from_client_id,    null as "
                             "from_client,    null as from_point_id,    null as from_point, "
                             "   32 as to_table_id,    'Контрагент \"О''Брайен\"' as to_table,    null as "
                             "to_warehouse_id,    null as to_warehouse,    Main.client_id as to_client_id,    C.name as "
                             "to_client,    null as to_point_id,    null as to_point "
                             "from tbDocSale Main left join tbFirm F On F.id = Main.firm_id "
                             "left join tbWarehouse W On W.id = Main.warehouse_id "
                             "left join tbClient C On C.id = Main.client_id where Main.id = 31"));
}

TEST(DeliveryOrderBase, ARequestHasNoDateAndAnEmployeesPurchaseNoRecipient)
{
    const TDeliveryTableLookup schema = schemaWithout();
    EXPECT_TRUE(deliveryOrderBaseQuery(QStringLiteral("tbDocRequest"), 5, schema)
                    .startsWith(QStringLiteral("select Main.firm_id, F.name as firm, null as docDt, ")));
    const QString entrance = deliveryOrderBaseQuery(QStringLiteral("tbDocEmplEntrance"), 5, schema);
    EXPECT_TRUE(entrance.contains(QStringLiteral("   cast(null as int) as to_table_id,    null as to_table, ")))
        << entrance.toStdString();
    EXPECT_EQ(deliveryOrderTypeOf(QStringLiteral("tbDocEmplEntrance")), 3);
    EXPECT_EQ(deliveryOrderTypeOf(QStringLiteral("tbDocEmplDistr")), 4);
    EXPECT_EQ(deliveryOrderTypeOf(QStringLiteral("tbDocVmRemoval")), 2);
    EXPECT_EQ(deliveryOrderTypeOf(QStringLiteral("tbPoint")), 0);
}

// Where a placed machine came from keeps its dialect sections for the server
// to choose from.
TEST(DeliveryOrderBase, ThePlacingsSenderIsItsLatestEarlierPlacingOrRemoval)
{
    const QString q = deliveryOrderBaseQuery(QStringLiteral("tbDocVmPlacing"), 7, schemaWithout());
    EXPECT_TRUE(q.contains(QStringLiteral("   case when FP.id is not null then 33 else 31 end as from_table_id, ")));
    EXPECT_TRUE(q.contains(QStringLiteral(
        "left join tbPoint FP On FP.id = ({O select point_id from (} select {F first 1}{M top 1} point_id from (    "
        "select docDt, point_id from tbDocVmPlacing where docDt < Main.docDt and isActual = 1 and vm_id = Main.vm_id "
        "    union all     select docDt, null from tbDocVmRemoval where docDt < Main.docDt and isActual = 1 and "
        "vm_id = Main.vm_id  ) X  order by docDt desc {O ) where rownum <= 1})")))
        << q.toStdString();
    const QString r = deliveryOrderBaseQuery(QStringLiteral("tbDocVmRemoval"), 7, schemaWithout());
    EXPECT_TRUE(r.contains(QStringLiteral("from tbDocVmPlacing where docDt <= Main.docDt and isActual = 1 and vm_id = "
                                          "Main.vm_id order by docDt desc ")));
}

TEST(DeliveryOrderFill, GoodsComeFromTheDetailTableOrTheModelsKit)
{
    EXPECT_EQ(deliveryOrderFillQuery(QStringLiteral("tbDocSale"), 31),
              QStringLiteral("select Main.*, N.name as nomenclature, O.name as okei, '' as serialNumbers, "
                             "N.base_weight as base_weight from tbDocSaleDetail Main left join tbNomenclature N On N.id "
                             "= Main.nomenclature_id left join tbOkei O On O.id = Main.okei_id where Main.docSale_id = "
                             "31"));
    EXPECT_TRUE(deliveryOrderFillQuery(QStringLiteral("tbDocRequest"), 2)
                    .contains(QStringLiteral("N.base_weight as base_weight, null as keepingTime from tbDocRequestDetail")));
    EXPECT_TRUE(deliveryOrderFillQuery(QStringLiteral("tbDocEmplEntrance"), 2)
                    .endsWith(QStringLiteral("where Main.docEmplEntrance_id = 2")));
    EXPECT_TRUE(deliveryOrderFillQuery(QStringLiteral("tbDocVmRemoval"), 4)
                    .contains(QStringLiteral("from tbDocVmRemoval Main left join tbVM VM on VM.id = Main.vm_id")));
}

TEST(DeliveryOrderDirectory, EachEntityReadsItsOwnDirectory)
{
    EXPECT_TRUE(deliveryOrderDirectoryQuery(QStringLiteral("to_point_id"), 72)
                    .endsWith(QStringLiteral("contactPerson as person from tbPoint where id = 72")));
    EXPECT_TRUE(deliveryOrderDirectoryQuery(QStringLiteral("from_client_id"), 3)
                    .contains(QStringLiteral("physicalAddress as address")));
    EXPECT_TRUE(deliveryOrderDirectoryQuery(QStringLiteral("from_table_id"), 3).isEmpty());
}
