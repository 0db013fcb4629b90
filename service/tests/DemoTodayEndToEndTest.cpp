// The demo tells its history from the day it is made: a demo made on any day,
// the first or last of a month or of a year among them, opens on that day's
// business, and holds the same business as the demo made today.

#include "core/connection/JClient.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/frTable.h"
#include "mainwindow/fmMain.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(DemoTodayEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// What the demo's history adds up to, whatever day it is told from: its
// documents and their posting results, the chains of visits, and the rests
// of the registers the posting rules moved.
const QStringList kBusinessSums{
    QStringLiteral("select count(*) as n, sum(hasActError) as errors, sum(isActual) as posted from tbDocJourn"),
    QStringLiteral("select count(*) as n, sum(s.sale_total_amount) as sales from tbDocVmService s"),
    // ТА-32's visits for the counter acts keep to the calendar months the
    // acts bill, so where they fall among its weekly ones follows the day of
    // the month; every other machine's visits follow each other as today.
    QStringLiteral("select list(c.pair, ' ') from (select s.docNo || '<' || coalesce(p.docNo, '-') as pair "
                   "from tbDocVmService s left join tbDocVmService p on p.id = s.prev_docVMService_id "
                   "where s.vm_id is distinct from 32 "
                   "order by s.docNo) c"),
    QStringLiteral("select sum(quantity_in - quantity_out) as q, sum(amount_in - amount_out) as a from tbRegGoods"),
    QStringLiteral("select count(*) as n, sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)) as a from tbRegVMCash"),
    QStringLiteral("select count(*) as n, sum(quantity_in - quantity_out) as q from tbRegVMGoods"),
    // Leaves keep their number; their working days follow the weekdays.
    QStringLiteral("select count(*) as n, sum(isActual) as posted from tbDocEmployeeLeave"),
    QStringLiteral("select count(*) as n, sum(amount) as a from tbDocSale"),
    // Where the posting order is broken, counted back from the demo's day:
    // the one sale entered late, whatever the quarter's leave dates.
    QStringLiteral("select datediff(day from cast(min(breakDt) as date) to cast(zxDemoNow() as date)) as days, "
                   "cast(cast(min(breakDt) as time) as varchar(13)) as moment from tbPostingBreak"),
};

QStringList businessSums(TJTransport& c)
{
    QStringList out;
    for (const QString& sql : kBusinessSums)
        out << FirstRowText(c, sql);
    return out;
}

// The days the demo is made on in these tests: a year's first day, a
// February's last, a year's last.
struct FirstOfYear {
    static QDate day() { return QDate(2026, 1, 1); }
};
struct EndOfFebruary {
    static QDate day() { return QDate(2026, 2, 28); }
};
struct EndOfYear {
    static QDate day() { return QDate(2026, 12, 31); }
};

} // namespace

template <typename Day>
class DemoTodayEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--today"), Day::day().toString(Qt::ISODate)});
    }

protected:
    void SetUp() override
    {
        ServiceSuite::SetUp();
        // The client's today is the demo's, as on the day it was made.
        SetTodayProvider([] { return Day::day(); });
    }
    void TearDown() override
    {
        SetTodayProvider({});
        ServiceSuite::TearDown();
    }

    // The rows a list shows over the period it opens with.
    static int rowsShown(TfmTable* list) { return list ? list->table.recordCount() : -1; }
};

using DemoDays = ::testing::Types<FirstOfYear, EndOfFebruary, EndOfYear>;
TYPED_TEST_SUITE(DemoTodayEndToEnd, DemoDays);

TYPED_TEST(DemoTodayEndToEnd, TheDemoIsToldFromItsDay)
{
    EXPECT_EQ(this->demoNow(), QDateTime(TypeParam::day(), QTime(12, 0)));
    EXPECT_EQ(this->value(QStringLiteral("select cast(max(docDt) as date) from tbDocVmService")),
              TypeParam::day().toString(QStringLiteral("dd.MM.yyyy")))
        << "today's visits";
}

TYPED_TEST(DemoTodayEndToEnd, TheJournalOpensOnTheCurrentMonthWithItsDocumentsForEveryLogin)
{
    {
        TfmMain main(this->context);
        main.show();
        TfmTable* journal = this->openLoadedList("fiDocJourn");
        ASSERT_TRUE(journal);
        auto* period = qobject_cast<TDateInterval*>(journal->filterPanel->getFilter(0)->control);
        ASSERT_TRUE(period);
        EXPECT_EQ(period->Date1(), QDate(TypeParam::day().year(), TypeParam::day().month(), 1));
        EXPECT_GT(this->rowsShown(journal), 0) << "Admin";
        EXPECT_TRUE(main.close());
    }
    auto petrova = this->loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* journal = this->openLoadedList("fiDocJourn");
    ASSERT_TRUE(journal);
    EXPECT_GT(this->rowsShown(journal), 0) << "petrova";
    EXPECT_TRUE(main.close());
}

TYPED_TEST(DemoTodayEndToEnd, TheServiceListOfTheLastThirtyDaysShowsVisits)
{
    TfmMain main(this->context);
    main.show();
    TfmTable* visits = this->openLoadedList("fiDocVMService");
    ASSERT_TRUE(visits);
    auto* period = qobject_cast<TDateInterval*>(visits->filterPanel->getFilter(0)->control);
    ASSERT_TRUE(period);
    period->SetAutoSetting(TDateAutoSetting::dasNone);
    period->SetDates(TypeParam::day().addDays(-30), TypeParam::day());
    visits->reload();
    EXPECT_GT(this->rowsShown(visits), 0);
    EXPECT_TRUE(main.close());
}

TYPED_TEST(DemoTodayEndToEnd, TheBusinessAddsUpAsTheDemoMadeToday)
{
    ServerProcess& today = SharedServer();
    ASSERT_TRUE(today.isRunning()) << today.error().toStdString();
    TJClient onToday;
    PrepareClient(onToday, today.portText());
    EXPECT_EQ(businessSums(this->admin), businessSums(onToday));
}
