/*
 * Checks that a chart line thinned out by pixel column still looks like the whole line.
 * TChartColumns maps x to a column, and reduce() keeps a few points of each. columnPicture() turns
 * a run into the lowest, highest, first and last point of each column, and the whole and the
 * reduced run must agree on it. The picture can't tell an added or moved point that stays within
 * those limits, so ccIsSubsequence() checks that separately.
 */
#include "fleet/link/ChartColumns.h"

#include "fleet/tests/ChartPicture.h"

#include <QList>
#include <QPointF>

#include <cmath>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A jagged run: n points a unit apart from x0, every value a different one.
QList<QPointF> ccJagged(int n, double x0 = 0)
{
    QList<QPointF> run;
    for (int i = 0; i < n; ++i)
        run.append(QPointF(x0 + i, std::sin(i * 0.7) * 50 + (i % 13) - (i % 5) * 3));
    return run;
}

// The reduced run is the run with points left out, never moved or reordered.
bool ccIsSubsequence(const QList<QPointF>& part, const QList<QPointF>& whole)
{
    // Goes through the whole run once. The position moves past each match, so a point that occurs
    // twice in the part needs two in the whole.
    qsizetype at = 0;
    for (const QPointF& p : part) {
        while (at < whole.size() && whole[at] != p)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace

TEST(ChartColumns, ColumnsSplitTheRangeAndGatherWhatLiesOffEitherEdge)
{
    const TChartColumns c(1000, 2000, 10);
    const struct {
        double x;
        int column;
    } cases[] = {{-5, -1}, {999.9, -1}, {1000, 0}, {1099.9, 0}, {1100, 1}, {1999, 9}, {2000, 9}, {2000.1, 10},
                 {1e12, 10}};
    // A column is 100 wide and owns its left edge: 1099.9 is in 0, 1100 in 1. The range's right
    // end, 2000, still belongs to column 9.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        EXPECT_EQ(c.columnOf(k.x), k.column);
    }
}

TEST(ChartColumns, AReducedRunDrawsEveryColumnAsTheWholeRunDoes)
{
    const struct {
        const char* name;
        QList<QPointF> run;
        TChartColumns columns;
    } cases[] = {
        {"dense", ccJagged(10000), TChartColumns(0, 9999, 97)},
        {"a column per point", ccJagged(500), TChartColumns(0, 500, 500)},
        {"zoomed into the middle", ccJagged(10000), TChartColumns(4000, 4500, 60)},
        {"starting and ending off the range", ccJagged(3000, -1000), TChartColumns(0, 1000, 33)},
        // Stairs: every x twice.
        {"stairs",
         [] {
             QList<QPointF> run;
             for (int i = 0; i < 2000; ++i)
                 run << QPointF(i, (i * 7) % 11) << QPointF(i + 1, (i * 7) % 11);
             return run;
         }(),
         TChartColumns(0, 2000, 45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> reduced = c.columns.reduce(c.run);
        EXPECT_EQ(columnPicture(c.columns, reduced), columnPicture(c.columns, c.run));
        EXPECT_TRUE(ccIsSubsequence(reduced, c.run));
        // Four points at most per column touched, the two off the edges included.
        EXPECT_LE(reduced.size(), 4 * qsizetype(columnPicture(c.columns, c.run).size()));
    }
}

TEST(ChartColumns, RunsTooShortOrWithoutColumnsComeBackAsTheyAre)
{
    const QList<QPointF> four = {QPointF(0, 1), QPointF(1, 5), QPointF(2, -1), QPointF(3, 2)};
    const QList<QPointF> many = ccJagged(100);
    // One column may keep four points, so a run of four has nothing to lose.
    EXPECT_EQ(TChartColumns(0, 3, 1).reduce(four), four);
    EXPECT_EQ(TChartColumns().reduce(many), many);
    EXPECT_EQ(TChartColumns(5, 5, 100).reduce(many), many);
    EXPECT_EQ(TChartColumns(0, 99, 0).reduce(many), many);
    EXPECT_TRUE(TChartColumns(0, 99, 10).reduce({}).isEmpty());
    // A column that holds one point keeps it once.
    const QList<QPointF> lone = {QPointF(0, 1), QPointF(50, 2), QPointF(51, 3), QPointF(52, 1), QPointF(53, 0),
                                 QPointF(54, 4), QPointF(99, 7)};
    // Columns are 33 wide, so 50 to 54 share the middle one. Its first point is 50, its lowest 53,
    // and 54 is both highest and last but appears once; 51 and 52 go.
    EXPECT_EQ(TChartColumns(0, 99, 3).reduce(lone),
              (QList<QPointF>{QPointF(0, 1), QPointF(50, 2), QPointF(53, 0), QPointF(54, 4), QPointF(99, 7)}));
}
