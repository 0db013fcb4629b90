// A period chosen on the filter bar, run on zx-server: the rows the user
// sees must be those stamped within the days shown, to the last millisecond,
// and none of the next day's midnight.

#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QDateEdit>

#include <gtest/gtest.h>

#include <memory>
#include <set>

ZX_SUITE_LABELS(FilterPanelEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Rows are added to sales, so the suite has a server of its own.
class FilterPanelEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpClient(client));
    }

    void exec(const QString& sql) { RunSQL(client, sql); }

    // The sales of the period as a list form loads them with its filter bar.
    std::set<int> salesIn(TFilterPanel& panel, QString* sql = nullptr)
    {
        TSelection sel;
        TJTable table;
        table.JClient = &client;
        sel.setTable(&table);
        sel.tableName = QStringLiteral("tbDocSale");
        sel.from = QStringLiteral("tbDocSale Main");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.docDt"), QStringLiteral("docDt"));
        sel.where = QStringLiteral("Main.id >= 9000");
        sel.clearParams();
        sel.additionalWhere = panel.getWhere(sel);
        if (sql)
            *sql = sel.getSQL();
        sel.selectFromDB();
        std::set<int> ids;
        for (table.first(); !table.eof(); table.next())
            ids.insert(table.fieldByName(QStringLiteral("id"))->asInteger());
        return ids;
    }

    TJClient client;
};

TEST_F(FilterPanelEndToEnd, RowStampedInTheLastSecondOfThePeriodIsInside)
{
    const char* rows[][2] = {
        {"9001", "2016-02-01 00:00:00.0000"}, // the first instant
        {"9002", "2016-02-07 23:59:59.5000"}, // the last second, half way through
        {"9003", "2016-02-07 23:59:59.9990"}, // the last millisecond
        {"9004", "2016-02-08 00:00:00.0000"}, // the next day
        {"9005", "2016-01-31 23:59:59.9999"}, // the day before
    };
    for (const auto& row : rows)
        exec(QStringLiteral("insert into tbDocSale (id, docNo, docDate, docDt) values (%1, 'Ф-%1', '%2', '%3')")
                 .arg(QLatin1String(row[0]), QLatin1String(row[1]).left(10), QLatin1String(row[1])));

    TFilterPanel panel;
    panel.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Период"));
    static_cast<TDateInterval*>(panel.getFilterComponent(0))->SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    QString sql;
    EXPECT_EQ(salesIn(panel, &sql), (std::set<int>{9001, 9002, 9003})) << sql.toStdString();

    // A single day, by the date filter.
    TFilterPanel single;
    single.addDateFilter(QStringLiteral("docDt"), QStringLiteral("Дата"));
    static_cast<QDateEdit*>(single.getFilterComponent(0))->setDate(QDate(2016, 2, 7));
    EXPECT_EQ(salesIn(single), (std::set<int>{9002, 9003}));

    // The overlap form over the same stamps, start and end alike.
    TFilterPanel overlap;
    overlap.addDateOverlapFilter(QStringLiteral("Main.docDt"), QStringLiteral("Main.docDt"), QStringLiteral("Период"));
    static_cast<TDateInterval*>(overlap.getFilterComponent(0))->SetDates(QDate(2016, 2, 7), QDate(2016, 2, 7));
    EXPECT_EQ(salesIn(overlap), (std::set<int>{9002, 9003}));
}

} // namespace
