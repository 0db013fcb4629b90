// The replay behind the history of a goods batch: the movements of one
// product, batch and place in their order, first in first out, and the
// batches the last movement consumed; in the registers' own scale.

#include "core/text/Error.h"
#include "stock/registers/BatchHistory.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

ZX_SUITE_LABELS(BatchHistoryReplay, "unit");

using namespace zx;

namespace {

// Quantities are in plain units; movements() turns them into the registers' scale.
struct Move {
    qint64 id;
    double in;
    double out;
};

// When notFound is set, the replay must throw and consumed is not looked at.
struct ReplayCase {
    const char* name;
    std::vector<Move> rows;
    // (batch row id, quantity consumed), in consumption order.
    std::vector<std::pair<qint64, double>> consumed;
    bool notFound = false;
};

// Derives each row's document from its id, so a test can tell which batch a result came from: id 3
// gives docID 30, number Д-3 and the time 10:00:03. Rising ids also mean rising times.
std::vector<TRegMovement> movements(const std::vector<Move>& moves)
{
    std::vector<TRegMovement> rows;
    const QDateTime day(QDate(2026, 1, 1), QTime(10, 0));
    for (const Move& m : moves) {
        TRegMovement r;
        r.id = m.id;
        r.table_id = 7;
        r.docID = m.id * 10;
        r.docNo = QStringLiteral("Д-%1").arg(m.id);
        r.docDt = day.addSecs(m.id);
        r.quantity_in = RegQuantity(m.in);
        r.quantity_out = RegQuantity(m.out);
        rows.push_back(r);
    }
    return rows;
}

} // namespace

// Only what the last row takes is expected back, but earlier outs use up batches first. With 5 and
// 5 in, an out of 6 empties batch 1 and takes 1 from batch 2; the last out of 2 then comes wholly
// from batch 2, giving {2, 2}.
TEST(BatchHistoryReplay, ConsumesTheBatchesFirstInFirstOut)
{
    const ReplayCase cases[] = {
        {"an incoming last row records nothing", {{1, 5, 0}, {2, 3, 0}}, {}},
        {"an incoming last row after outs records nothing", {{1, 5, 0}, {2, 0, 2}, {3, 4, 0}}, {}},
        {"an outgoing row within one batch", {{1, 10, 0}, {2, 0, 4}}, {{1, 4}}},
        {"earlier outs use the first batches up", {{1, 5, 0}, {2, 5, 0}, {3, 0, 6}, {4, 0, 2}}, {{2, 2}}},
        {"spanning three batches, the last one partly", {{1, 2, 0}, {2, 3, 0}, {3, 10, 0}, {4, 0, 7}},
         {{1, 2}, {2, 3}, {3, 2}}},
        {"a batch taken exactly to its end", {{1, 4, 0}, {2, 6, 0}, {3, 0, 4}}, {{1, 4}}},
        {"rows of one moment in the order given: in, then out", {{1, 0.5, 0}, {2, 0, 0.5}}, {{1, 0.5}}},
        {"a row both bringing in and taking out consumes its own batch last", {{1, 1, 0}, {2, 2, 2}}, {{1, 1}, {2, 1}}},
        {"an outgoing quantity larger than the batches", {{1, 2, 0}, {2, 1, 0}, {3, 0, 4}}, {}, true},
        {"an earlier out beyond the batches before it", {{1, 2, 0}, {2, 0, 3}, {3, 5, 0}, {4, 0, 1}}, {}, true},
        {"no batch at all", {{1, 0, 1}}, {}, true},
        // The registers' six decimals: a rest of 0.3 - 0.1 is exactly 0.2.
        {"0.3 less 0.1 leaves exactly 0.2", {{1, 0.3, 0}, {2, 0, 0.1}, {3, 0, 0.2}}, {{1, 0.2}}},
        {"0.1 and 0.2 taken as 0.3 leave nothing of either", {{1, 0.1, 0}, {2, 0.2, 0}, {3, 0, 0.3}, {4, 1, 0}, {5, 0, 1}},
         {{4, 1}}},
        {"a millionth is a quantity of its own", {{1, 0.000001, 0}, {2, 1, 0}, {3, 0, 1}}, {{1, 0.000001}, {2, 0.999999}}},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TRegMovement> rows = movements(c.rows);
        if (c.notFound) {
            // Caught by hand rather than with EXPECT_THROW because the message text is checked
            // too.
            try {
                ReplayBatchHistory(rows);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), "Поступление товара не найдено.");
            }
            continue;
        }
        const TDocInfoArray got = ReplayBatchHistory(rows);
        // Stops the test on a length mismatch, since the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(got.size(), c.consumed.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.consumed[i].first) << i;
            // Both sides are in the registers' scale, so exact equality holds where doubles would
            // need a tolerance.
            EXPECT_EQ(got[i].quantity, RegQuantity(c.consumed[i].second)) << i;
        }
    }
}

// Row 8 consumes from the batch of row 3, and the result must carry the document of the incoming
// row, not that of the outgoing one (80, Д-8).
TEST(BatchHistoryReplay, ARecordedBatchNamesItsDocument)
{
    const TDocInfoArray got = ReplayBatchHistory(movements({{3, 5, 0}, {8, 0, 1}}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].table_id, 7);
    EXPECT_EQ(got[0].docID, 30);
    EXPECT_EQ(got[0].docNo, "Д-3");
    EXPECT_EQ(got[0].docDt, QDateTime(QDate(2026, 1, 1), QTime(10, 0, 3)));
}

TEST(BatchHistoryReplay, QuantitiesOutsideTheRegistersScaleAreRefused)
{
    // In millionths this is 100000 + 200000 = 300000, whereas the same sum in doubles differs from
    // 0.3.
    EXPECT_EQ(RegQuantity(0.1) + RegQuantity(0.2), RegQuantity(0.3));
    EXPECT_EQ(RegQuantity(-1.5), -1500000);
    EXPECT_DOUBLE_EQ(RegQuantityValue(RegQuantity(12.345678)), 12.345678);
    // 1e13 in millionths is 1e19, beyond the roughly 9.22e18 of a signed 64-bit integer. NaN needs
    // its own case because every ordered comparison with it is false, so a plain "greater than the
    // limit" test would let it pass.
    for (double v : {1e13, -1e13, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(RegQuantity(v), Error) << v;
}
