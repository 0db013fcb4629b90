// What the register movements window and the history of a goods batch rely
// on in the demo database as the posting rules left it: every document lists
// the registers it moves, and every batch that moved into a place has the
// other side of its document's move, with the same quantity, expiry date and
// posting document, in a goods register its document lists.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerRegMovingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerRegMovingTest : public SharedServerTest {
public:
    void SetUp() override { client = s_server->client(); }

    QStringList rows(const QString& sql)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {sql};
        t.selectFromDB(60);
        QStringList texts;
        for (t.first(); !t.eof(); t.next()) {
            QStringList cells;
            for (int i = 0; i < t.fieldCount(); ++i)
                cells << (t.field(i)->isNull() ? QStringLiteral("null") : t.field(i)->asString());
            texts << cells.join(u' ');
        }
        return texts;
    }

    std::unique_ptr<TJClient> client;
};

const char* const kGoodsRegisters[] = {"tbRegWarehouse", "tbRegEmplGoods", "tbRegVMGoods"};

// The outgoing movement of the same document the origin search finds for
// an incoming row r, in register reg when its document lists reg.
QString otherSide(const char* reg)
{
    return QStringLiteral("exists (select 1 from %1 m join tbTableRegister x on x.table_id = r.table_id "
                          "join tbTable g on g.id = x.register_id and g.name = '%1' "
                          "where m.table_id = r.table_id and m.docId = r.docId "
                          "and m.nomenclature_id = r.nomenclature_id and m.quantity_out = r.quantity_in "
                          "and m.keepingTime is not distinct from r.keepingTime "
                          "and m.posting_docJourn_id is not distinct from r.posting_docJourn_id)")
        .arg(QLatin1String(reg));
}

} // namespace

TEST_F(ServerRegMovingTest, EveryDocumentListsEveryRegisterItMoves)
{
    QStringList registers = rows(QStringLiteral("select t.name from tbTable t where t.name starting with 'tbReg' "
                                                "and exists (select 1 from rdb$relation_fields f where "
                                                "f.rdb$relation_name = upper(t.name) and f.rdb$field_name = "
                                                "'TABLE_ID') order by t.name"));
    ASSERT_TRUE(registers.contains(QStringLiteral("tbRegWarehouse")));
    ASSERT_TRUE(registers.contains(QStringLiteral("tbRegVMGoods")));
    QStringList unlisted;
    for (const QString& reg : registers)
        unlisted << rows(QStringLiteral("select distinct d.name || ' -> %1' from %1 r join tbTable d on d.id = r.table_id "
                                        "where not exists (select 1 from tbTableRegister x join tbTable g on "
                                        "g.id = x.register_id where x.table_id = r.table_id and g.name = '%1')")
                             .arg(reg));
    EXPECT_EQ(unlisted, QStringList());
}

TEST_F(ServerRegMovingTest, EveryBatchMovedInHasTheOtherSideOfItsMove)
{
    // Moved, not born here: its posting document is another document, and
    // the document took goods out somewhere (a correction that only adds
    // to a cell has no other side to show).
    QStringList orphans;
    int moved = 0;
    for (const char* reg : kGoodsRegisters) {
        const QString where =
            QStringLiteral("from %1 r where r.quantity_in > 0 and r.posting_docJourn_id is distinct from "
                           "r.table_id || '-' || r.docId and (exists (select 1 from tbRegWarehouse o where "
                           "o.table_id = r.table_id and o.docId = r.docId and o.quantity_out > 0) or exists "
                           "(select 1 from tbRegEmplGoods o where o.table_id = r.table_id and o.docId = r.docId "
                           "and o.quantity_out > 0) or exists (select 1 from tbRegVMGoods o where o.table_id = "
                           "r.table_id and o.docId = r.docId and o.quantity_out > 0))")
                .arg(QLatin1String(reg));
        moved += rows(QStringLiteral("select count(*) ") + where).value(0).toInt();
        orphans << rows(QStringLiteral("select '%1 ' || r.id || ' of ' || r.table_id || '-' || r.docId ").arg(reg)
                        + where + QStringLiteral(" and not ") + otherSide("tbRegWarehouse") + QStringLiteral(" and not ")
                        + otherSide("tbRegEmplGoods") + QStringLiteral(" and not ") + otherSide("tbRegVMGoods"));
    }
    EXPECT_GE(moved, 10) << "the demo moves batches by transfers, issues, returns and a visit";
    EXPECT_EQ(orphans, QStringList());
}

TEST_F(ServerRegMovingTest, TheDemoNutBarGoesFromItsReceiptThroughATransferAndAnIssueIntoTA1062)
{
    // The visit's cell row, the operator's row it came from, the issue's two
    // sides, the transfer's two sides: one batch of П-003 all the way.
    const QStringList way = rows(QStringLiteral(
        "select 'vm', d.docNo, r.quantity_in, iif(r.posting_docJourn_id = (select t.id || '-3' from tbTable t "
        "where t.name = 'tbDocEntrance'), 1, 0) from tbRegVMGoods r join tbDocVmService d on d.id = r.docId "
        "where r.vm_id = 1062 and r.docId = 10622 and r.nomenclature_id = 34 and r.table_id = (select id from tbTable where name = "
        "'tbDocVmService') "
        "union all select 'empl', coalesce(i.docNo, v.docNo), coalesce(r.quantity_in, -r.quantity_out), 1 "
        "from tbRegEmplGoods r left join tbDocEmplDistr i on i.id = r.docId and r.table_id = (select id from tbTable "
        "where name = 'tbDocEmplDistr') left join tbDocVmService v on v.id = r.docId and r.table_id = (select id from "
        "tbTable where name = 'tbDocVmService') where r.employee_id = 5 and r.nomenclature_id = 34 "
        "union all select 'wh' || r.warehouse_id, r.docNo, coalesce(r.quantity_in, -r.quantity_out), 1 "
        "from tbRegWarehouse r where r.warehouse_id = 2 and r.nomenclature_id = 34 order by 1, 2"));
    EXPECT_EQ(way, (QStringList{QStringLiteral("empl ВО-000004 12 1"), QStringLiteral("empl ОБ-010622 -2 1"),
                                QStringLiteral("vm ОБ-010622 2 1"), QStringLiteral("wh2 ВО-000004 -12 1"),
                                QStringLiteral("wh2 ПМ-001 24 1")}));
}
