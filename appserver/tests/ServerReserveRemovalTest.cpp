// Reserve removals posted by zx-server: each ticked request's reserve groups
// netted to nothing by one movement each, whichever way a group is off, the
// number of lines written for the list, and a request named twice refused.
// The demo's requests ЗП-000002 (shipped whole by Р-003) and ЗП-000003 (20
// wafers, 12 nut bars) are released here by removals of the tests' own; the
// demo's rows stay as they are for the other suites. A shipment of a hair
// too many chips on ЗП-000002, which leaves it at -0.00001, is the suite's
// own row: the rules never write one.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

ZX_SUITE_LABELS(ServerReserveRemovalTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerReserveRemovalTest : public SharedServerTest {
public:
    void SetUp() override
    {
        client = s_server->client();
        exec("insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id, "
             "contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out) "
             "select t.id, s.id, s.docNo, s.docDt, r.id, r.firm_id, r.warehouse_id, r.client_id, r.contract_id, 14, "
             "n.parent_id, n.base_okei_id, 0, 0.00001 from tbTable t, tbDocSale s, tbDocRequest r, tbNomenclature n "
             "where t.name = 'tbDocSale' and s.id = 3 and r.docNo = 'ЗП-000002' and n.id = 14 and not exists "
             "(select 1 from tbRegReserve x where x.docRequest_id = r.id and x.reserve_out = 0.00001)");
    }

    void exec(const QString& sql) { RunSQL(*client, sql); }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }

    // A removal saved as its card saves it, dated days from the demo's
    // today; the lines go in first through a second save, as a card's
    // lines and header go in one post array.
    qint64 removal(const std::vector<std::pair<int, int>>& lines, int days = 0, int posted = 1)
    {
        const qint64 id = save(-1, {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("СР-Т"))},
                                    {"docDt", TJValue::fromDateTime(DemoAt(days, QTime(12, 0)))},
                                    {"firm_id", TJValue(1)}});
        for (const auto& [request, remove] : lines)
            exec(QStringLiteral("insert into tbDocReserveRemovalDet (docReserveRemoval_id, docRequest_id, removeReserve) "
                                "values (%1, %2, %3)")
                     .arg(id)
                     .arg(requestId(request))
                     .arg(remove));
        save(id, {{"isActual", TJValue(posted)}});
        return id;
    }
    qint64 save(qint64 id, const std::vector<std::pair<const char*, TJValue>>& fields)
    {
        TJTable doc;
        doc.JClient = client.get();
        doc.TableName = QStringLiteral("tbDocReserveRemoval");
        QStringList names{QStringLiteral("id")};
        for (const auto& f : fields)
            names << QLatin1String(f.first);
        doc.PostedFields = names.mid(1);
        doc.SQL = {QStringLiteral("select %1 from tbDocReserveRemoval where id = %2").arg(names.join(u',')).arg(id)};
        doc.selectFromDB(30);
        if (id < 0)
            doc.append();
        else
            doc.edit();
        for (const auto& [name, v] : fields)
            doc.fieldByName(QLatin1String(name))->setValue(v);
        const qint64 saved = doc.applyToDB();
        doc.post();
        return id < 0 ? saved : id;
    }
    // The removal's movements: "request item in/out", in item order.
    QStringList moves(qint64 id)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select substring(q.docNo from 9) || ' ' || r.nomenclature_id || ' ' || "
                                "ZX_QUANTITY_TEXT(r.reserve_in) || '/' || ZX_QUANTITY_TEXT(r.reserve_out) "
                                "from tbRegReserve r join tbTable x on x.id = r.table_id "
                                "join tbDocRequest q on q.id = r.docRequest_id "
                                "where x.name = 'tbDocReserveRemoval' and r.docId = %1 "
                                "order by q.docNo, r.nomenclature_id")
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
    // What the request still holds, group by group, over every movement.
    QString held(int request)
    {
        return value(QStringLiteral("select count(*) from (select 1 as g from tbRegReserve where docRequest_id = %1 "
                                    "group by firm_id, warehouse_id, client_id, contract_id, nomenclature_id, "
                                    "parent_nomenclature_id, okei_id having abs(sum(reserve_in - reserve_out)) >= 1e-6)")
                         .arg(requestId(request)));
    }
    // The demo's request ЗП-00000n: its id is the server's, after the
    // requests the demo's sales made.
    QString requestId(int n)
    {
        return QStringLiteral("(select id from tbDocRequest where docNo = 'ЗП-00000%1')").arg(n);
    }
    QString header(qint64 id)
    {
        return value(QStringLiteral("select docRequestQty || ' ' || coalesce(actError, '-') from tbDocReserveRemoval "
                                    "where id = %1")
                         .arg(id));
    }

    std::unique_ptr<TJClient> client;
};

} // namespace

// A ticked request's open groups each get the movement that nets them: the
// tiny negative balance an in, the open reserves outs; a group already at
// nothing gets none. An unticked request is counted but not released.
// Unposting takes the movements away and the reserves come back.
TEST_F(ServerReserveRemovalTest, PostingNetsEveryGroupOfATickedRequest)
{
    ASSERT_EQ(held(2), "1");
    ASSERT_EQ(held(3), "2");
    ASSERT_EQ(held(4), "1");
    const qint64 id = removal({{2, 1}, {3, 1}, {4, 0}});
    EXPECT_EQ(header(id), "3 -");
    EXPECT_EQ(moves(id), (QStringList{"2 14 0,00001/0", "3 15 0/20", "3 34 0/12"}));
    EXPECT_EQ(held(2), "0");
    EXPECT_EQ(held(3), "0");
    EXPECT_EQ(held(4), "1") << "an unticked request keeps its reserve";

    save(id, {{"isActual", TJValue(0)}});
    EXPECT_TRUE(moves(id).isEmpty());
    EXPECT_EQ(held(3), "2");
    EXPECT_EQ(header(id), "3 -") << "the count is written unposted too";
}

// Only movements dated up to the removal count: a reserve made after it is
// not the removal's to release.
TEST_F(ServerReserveRemovalTest, ALaterReserveIsNotReleased)
{
    exec("insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id, "
         "contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out) "
         "select t.id, r.id, r.docNo, dateadd(1 day to r.docDt), r.id, 1, 2, 2, 4, 33, 32, 1, 4, 0 "
         "from tbTable t, tbDocRequest r where t.name = 'tbDocRequest' and r.docNo = 'ЗП-000004'");
    const qint64 id = removal({{4, 1}}, -3);
    EXPECT_EQ(moves(id), QStringList{"4 33 0/6"});
    EXPECT_EQ(held(4), "1") << "the 4 reserved the day after stay";
    save(id, {{"isActual", TJValue(0)}});
}

// A request on two lines would be released twice: the posting refuses with
// the request's number and moves nothing; so does a line without a request.
TEST_F(ServerReserveRemovalTest, ARequestNamedTwiceIsRefused)
{
    const qint64 twice = removal({{3, 1}, {2, 1}, {3, 0}});
    EXPECT_EQ(header(twice), "3 Заявка покупателя № ЗП-000003 указана в документе несколько раз.");
    EXPECT_TRUE(moves(twice).isEmpty());
    EXPECT_EQ(held(2), "1");

    exec(QStringLiteral("insert into tbDocReserveRemovalDet (docReserveRemoval_id, docRequest_id) values (%1, null)")
             .arg(removal({{2, 1}}, 0, 0)));
    const qint64 blank = value("select max(id) from tbDocReserveRemoval").toLongLong();
    save(blank, {{"isActual", TJValue(1)}});
    EXPECT_EQ(header(blank), "2 Не указана заявка покупателя.");
    EXPECT_TRUE(moves(blank).isEmpty());
}
