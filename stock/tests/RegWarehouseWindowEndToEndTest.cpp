// The warehouse register "Товары на складах" as it opens on the demo: a
// window wide enough for its columns within the work space, unless the user
// left it a size of his own, and its sums in roubles and kopecks.

#include "core/data/Field.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmReg.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/EntranceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

ZX_SUITE_LABELS(RegWarehouseWindowEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class RegWarehouseWindowEndToEnd : public EntranceSuite {
public:
    static void SetUpTestSuite() { shareServer(); }

protected:
    // The register opened as its menu command opens it, once its first
    // refresh is done.
    TfmReg* openRegister()
    {
        fi("fiRegWarehouse")->open({}, QStringLiteral("0"), false);
        QPointer<TfmReg> f = lastForm<TfmReg>(fi("fiRegWarehouse"));
        EXPECT_TRUE(f);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f || f->queryCount() > 0; }, 20000));
        return f;
    }
    // The register's window as if never opened before.
    static void forgetPlacements() { TfmManager::managers().front()->settings().document().clear(); }
    // How much wider the result's scrolling pane would have to be.
    static int overflow(TfmReg& f)
    {
        QAbstractItemView* pane = f.resultGrid()->pane(TGridPaneSide::Center);
        BandedHeaderView* header = f.resultGrid()->header(TGridPaneSide::Center);
        if (!pane || !header)
            return -1;
        return header->length() - pane->viewport()->width();
    }
};

// The texts of a column down the whole tree.
void columnTexts(const QAbstractItemModel& m, const QModelIndex& parent, int column, QStringList& out)
{
    for (int r = 0; r < m.rowCount(parent); ++r) {
        out << m.index(r, column, parent).data(Qt::DisplayRole).toString();
        columnTexts(m, m.index(r, 0, parent), column, out);
    }
}

} // namespace

// Opened at the form's first size the columns ran past the window's edge.
// In a work space wide enough it is as wide as they need; in a narrow one,
// as wide as the work space.
TEST_F(RegWarehouseWindowEndToEnd, OpensWideEnoughForItsColumnsWithinTheWorkSpace)
{
    TfmMain main(context);
    main.resize(2600, 900);
    main.show();
    forgetPlacements();
    TfmReg* f = openRegister();
    ASSERT_TRUE(f);
    TfmEnvelop* envelope = TfmManager::envelopeOf(f);
    ASSERT_TRUE(envelope);
    QApplication::processEvents();
    EXPECT_GT(envelope->width(), 640) << "wider than a form's first size";
    EXPECT_LE(overflow(*f), 0) << "every visible column shows without scrolling";
    EXPECT_LE(envelope->geometry().right(), envelope->clientArea().right());
    f->close();
    EXPECT_TRUE(main.close());
}

TEST_F(RegWarehouseWindowEndToEnd, ANarrowWorkSpaceGetsAWindowAsWideAsItself)
{
    TfmMain main(context);
    main.resize(700, 600);
    main.show();
    forgetPlacements();
    TfmReg* f = openRegister();
    ASSERT_TRUE(f);
    TfmEnvelop* envelope = TfmManager::envelopeOf(f);
    ASSERT_TRUE(envelope);
    QApplication::processEvents();
    ASSERT_GT(overflow(*f), 0) << "the columns need more than the work space";
    EXPECT_EQ(envelope->width(), envelope->clientArea().width());
    EXPECT_EQ(envelope->x(), envelope->clientArea().left());
    f->close();
    EXPECT_TRUE(main.close());
}

// A size the user gave the window is where it opens again, not a fitted one.
TEST_F(RegWarehouseWindowEndToEnd, TheUsersPlacementWinsOverTheFit)
{
    TfmMain main(context);
    main.resize(2600, 900);
    main.show();
    TfmReg* f = openRegister();
    ASSERT_TRUE(f);
    TfmEnvelop* envelope = TfmManager::envelopeOf(f);
    ASSERT_TRUE(envelope);
    const QRect mine(20, 10, 500, 400);
    envelope->setGeometry(mine);
    f->close();
    QApplication::processEvents();

    f = openRegister();
    ASSERT_TRUE(f);
    envelope = TfmManager::envelopeOf(f);
    ASSERT_TRUE(envelope);
    QApplication::processEvents();
    EXPECT_EQ(envelope->geometry(), mine);
    f->close();
    EXPECT_TRUE(main.close());
}

// Cost is quantity times the batch's cost: the server's sum has more
// decimals than money has. It shows in kopecks; quantities keep theirs.
TEST_F(RegWarehouseWindowEndToEnd, CostShowsInKopecksAndQuantitiesAsTheyAre)
{
    TfmMain main(context);
    main.show();
    auto f = TfmReg::create(fi("fiRegWarehouse"), &admin);
    static_cast<TDateInterval*>(f->filterPanel()->getFilterComponent(0))->SetDates(demoDay(-1500), demoDay(0));
    f->refresh(false);
    TDataSet& result = f->tbResult();
    ASSERT_GT(result.recordCount(), 0);
    bool finerThanKopecks = false;
    for (result.first(); !result.eof(); result.next()) {
        const TField* amount = result.fieldByName(QStringLiteral("amount_1"));
        if (!amount->isNull() && std::fabs(amount->asFloat() * 100 - std::round(amount->asFloat() * 100)) > 1e-6)
            finerThanKopecks = true;
    }
    EXPECT_TRUE(finerThanKopecks) << "the demo has a cost past the kopecks";

    const QAbstractItemModel& m = *f->resultGrid()->model();
    const QRegularExpression kopecks(QStringLiteral("^-?\\d{1,3}([\\s\\x{00A0}\\x{202F}]\\d{3})*,\\d\\d$"));
    for (const char* field : {"amount_0", "amount_in", "amount_out", "amount_1"}) {
        SCOPED_TRACE(field);
        QStringList texts;
        columnTexts(m, QModelIndex(), f->resultGrid()->columnOf(QLatin1String(field)), texts);
        ASSERT_FALSE(texts.isEmpty());
        for (const QString& text : texts)
            if (!text.isEmpty())
                EXPECT_TRUE(kopecks.match(text).hasMatch()) << text.toStdString();
    }
    // A whole number of pieces stays whole.
    QStringList quantities;
    columnTexts(m, QModelIndex(), f->resultGrid()->columnOf(QStringLiteral("quantity_1")), quantities);
    EXPECT_TRUE(std::any_of(quantities.begin(), quantities.end(),
                            [](const QString& t) { return !t.isEmpty() && !t.contains(u','); }));
    f.reset();
    EXPECT_TRUE(main.close());
}
