// The counter act's lines filled on zx-server. The fixture's act 96003 of
// client 2 covers February 2031 and lists ТА-9801 (point 72); act 96001
// covered January, act 96002 ended on 30 January. ТА-9801's service
// documents in February: a collection on the 23rd, a loading on the 26th,
// a kind-5 visit on the 27th, and a collection on 3 March after the period.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "service/CounterActFill.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CounterActFillEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList CounterFixture()
{
    QStringList s;
    s << QStringLiteral("insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id) values "
                        "(9801, 'ТА-9801 акт', 'Холл', 72, 1, 3)");
    const auto act = [&](int id, const char* start, const char* end) {
        s << QStringLiteral("insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, "
                            "period_start_dt, period_end_dt) values (%1, 1, 'АС-%1', '%3', 1, 2, '%2', '%3')")
                 .arg(id)
                 .arg(QLatin1String(start), QLatin1String(end));
        s << QStringLiteral("insert into tbDocCounterActVM (docCounterAct_id, vm_id, point_id, location) values "
                            "(%1, 9801, 72, 'Холл')")
                 .arg(id);
    };
    act(96001, "2031-01-01", "2031-01-31");
    act(96002, "2031-01-01", "2031-01-30");
    act(96003, "2031-02-01", "2031-02-28");
    const auto cnt = [&](int act, int cell, int snack, int product, int counter, const char* price) {
        s << QStringLiteral("insert into tbDocCounterActCnt (docCounterAct_id, vm_id, point_id, cell, isSnack, "
                            "nomenclature_id, normal_old, normal_new, price, contractPrice) values "
                            "(%1, 9801, 72, %2, %3, %4, 0, %5, 50, %6)")
                 .arg(act)
                 .arg(cell)
                 .arg(snack)
                 .arg(product)
                 .arg(counter)
                 .arg(QLatin1String(price));
    };
    cnt(96001, 1, 0, 14, 150, "40");
    cnt(96001, 1, 1, 15, 70, "55");
    cnt(96002, 2, 0, 14, 999, "99");
    const auto visit = [&](int id, const char* dt, int kind, int counter) {
        s << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, docDate, isActual, "
                            "vmServiceKind_id) values (%1, 9801, 1, 'ОБ-%1', '%2 12:00', '%2', 1, %3)")
                 .arg(id)
                 .arg(QLatin1String(dt))
                 .arg(kind);
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, "
                            "normal_new, price1_new, price2_new, card_new, card2_new, free_new, test_new, "
                            "new_normal_price) values (%1, 1, 0, 14, %2, 1, 2, 3, 1000, 4, 5, 45)")
                 .arg(id)
                 .arg(counter);
    };
    visit(98011, "2031-02-23", 3, 200);
    visit(98012, "2031-02-26", 2, 300);
    visit(98013, "2031-02-27", 5, 400);
    visit(98014, "2031-03-03", 3, 900);
    return s;
}

} // namespace

class CounterActFillEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServerWith({}, CounterFixture()); }

protected:
    void SetUp() override
    {
        ServiceSuite::SetUp();
        header.addField(QStringLiteral("id"), TFieldType::Integer);
        header.addField(QStringLiteral("period_start_dt"), TFieldType::DateTime);
        header.addField(QStringLiteral("period_end_dt"), TFieldType::DateTime);
        header.open();
        header.append();
        header.fieldByName(QStringLiteral("id"))->setAsInteger(96003);
        header.fieldByName(QStringLiteral("period_start_dt"))->setAsDateTime(QDateTime(QDate(2031, 2, 1), QTime()));
        header.fieldByName(QStringLiteral("period_end_dt"))->setAsDateTime(QDateTime(QDate(2031, 2, 28), QTime()));
        header.post();
        lines.JClient = &admin;
        lines.SQL = {QStringLiteral("select Main.*, VM.name as vm, P.name as point, N.name as nomenclature from "
                                    "tbDocCounterActCnt Main left join tbVM VM on VM.id = Main.vm_id left join "
                                    "tbPoint P on P.id = Main.point_id left join tbNomenclature N on N.id = "
                                    "Main.nomenclature_id where Main.docCounterAct_id = 96003")};
        lines.selectFromDB(30);
    }
    // "cell/snack: old new price contract" per line.
    QStringList shown()
    {
        QStringList out;
        for (int i = 0; i < lines.recordCount(); ++i) {
            const TBookmark rec = lines.recordAt(i);
            const auto text = [&](const char* name) {
                const TField* f = lines.fieldByName(QLatin1String(name));
                return f->isNullAt(rec) ? QStringLiteral("-") : f->valueAt(rec).toString();
            };
            out << text("cell") + u'/' + text("isSnack") + QStringLiteral(": ") + text("normal_old") + u' '
                       + text("normal_new") + u' ' + text("price") + u' ' + text("contractPrice") + u' '
                       + text("nomenclature");
        }
        out.sort();
        return out;
    }

    TDataSet header;
    TJTable lines;
};

TEST_F(CounterActFillEndToEnd, ThePreviousActGivesTheOldCountersAndPricesOfTheActsMachines)
{
    fillCounterActFromPrevAct(header, lines, true, false);
    EXPECT_EQ(shown(), (QStringList{"1/0: 150 - - - Чипсы", "1/1: 70 - - - Вафли 'Артек'"}))
        << "the act that ended two days early gives nothing; snack and drink cell 1 are two lines";
    fillCounterActFromPrevAct(header, lines, false, true);
    EXPECT_EQ(shown(), (QStringList{"1/0: 150 - - 40 Чипсы", "1/1: 70 - - 55 Вафли 'Артек'"}));

    // A period starting a day later finds no act that ended the day before.
    TDataSet& h = header;
    h.edit();
    h.fieldByName(QStringLiteral("period_start_dt"))->setAsDateTime(QDateTime(QDate(2031, 2, 2), QTime()));
    h.post();
    lines.close();
    lines.selectFromDB(30);
    fillCounterActFromPrevAct(header, lines, true, true);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(CounterActFillEndToEnd, TheNewCountersComeFromTheLastDocumentOfTheChosenKindsUpToThePeriodEnd)
{
    const struct {
        const char* filter;
        const char* line;
    } cases[] = {
        // counters summed without the second card's: normal + 1 + 2 + 3 + 4 + 5
        {"3", "1/0: - 215 45 - Чипсы"},
        {"3,2,4", "1/0: - 315 45 - Чипсы"},
        {"", "1/0: - 415 45 - Чипсы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        fillCounterActFromSales(header, lines, QLatin1String(c.filter));
        EXPECT_EQ(shown(), QStringList{QString::fromUtf8(c.line)}) << "one line, edited again";
    }
}
