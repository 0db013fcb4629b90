// The price history dialog over rows its caller binds: the columns and their
// captions, newest first without changing the caller's order for good, no
// editing, Escape as Cancel, and its place in the middle of the screen.

#include "reference/fmNomenclaturePriceHistory.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Both tests bind one in-memory dataset to the dialog and then read that dataset directly, since
// the dialog sorts the caller's own rows rather than a copy. The fixture refills it for each test,
// and ids() turns the current row order into a list to compare. The first test never runs the
// dialog's event loop: it checks what binding changes and what is restored once the dialog is
// destroyed. The second runs the dialog modally and closes it with a key press.
ZX_SUITE_LABELS(NomenclaturePriceHistory, "unit");

using namespace zx;

namespace {

class NomenclaturePriceHistory : public ::testing::Test {
protected:
    // Ids follow the order of entry: 1 is 1 March, 2 is 1 May, 3 is 15 January. Newest first is
    // therefore 2, 1, 3 and the stored order 1, 2, 3, so a missing sort and a missing restore both
    // show.
    void SetUp() override
    {
        history.addField(QStringLiteral("id"), TFieldType::Integer);
        history.addField(QStringLiteral("priceType_id"), TFieldType::Integer);
        history.addField(QStringLiteral("dt"), TFieldType::DateTime);
        history.addField(QStringLiteral("okei"), TFieldType::String, 50);
        history.addField(QStringLiteral("price"), TFieldType::Float);
        history.addField(QStringLiteral("currency"), TFieldType::String, 50);
        history.open();
        // stored out of date order, as prices typed at several dates are
        add(1, QDate(2026, 3, 1), 10);
        add(2, QDate(2026, 5, 1), 12);
        add(3, QDate(2026, 1, 15), 9);
        history.first();
    }

    void add(int id, QDate dt, double price)
    {
        history.append();
        history.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        history.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(1);
        history.fieldByName(QStringLiteral("dt"))->setAsDateTime(dt.startOfDay());
        history.fieldByName(QStringLiteral("okei"))->setAsString(QStringLiteral("шт"));
        history.fieldByName(QStringLiteral("price"))->setAsFloat(price);
        history.fieldByName(QStringLiteral("currency"))->setAsString(QStringLiteral("RUB"));
        history.post();
    }

    // Walks with the dataset's own cursor and leaves it past the last row; reposition before
    // reading a current row.
    QStringList ids()
    {
        QStringList out;
        for (history.first(); !history.eof(); history.next())
            out << history.fieldByName(QStringLiteral("id"))->asString();
        return out;
    }

    TDataSet history;
};

TEST_F(NomenclaturePriceHistory, ShowsTheBoundRowsNewestFirstAndGivesTheOrderBack)
{
    {
        // The inner block bounds the dialog's life: its destructor has run before the checks below
        // the block read the dataset.
        TfmNomenclaturePriceHistory dialog;
        dialog.setDataSet(&history);
        EXPECT_EQ(dialog.windowTitle(), "История изменения цены");
        QAbstractItemModel* model = dialog.grid->model();
        ASSERT_NE(model, nullptr);
        const QStringList fields{"dt", "okei", "price", "currency"};
        const QStringList captions{"Дата", "Единица измерения", "Цена", "Валюта"};
        for (int i = 0; i < fields.size(); ++i) {
            const int c = dialog.grid->columnOf(fields[i]);
            ASSERT_GE(c, 0) << fields[i].toStdString();
            // The grid's column number is mapped to the layout's before the caption is read; the
            // two are not assumed equal.
            EXPECT_EQ(dialog.grid->layoutModel()->column(dialog.grid->layoutColumnOf(c)).caption, captions[i]);
            // What the header shows, not only what the layout holds.
            EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[i]);
        }
        EXPECT_EQ(ids(), (QStringList{"2", "1", "3"}));
        // nothing can be edited from here
        const int price = dialog.grid->columnOf(QStringLiteral("price"));
        EXPECT_FALSE(model->flags(model->index(0, price)).testFlag(Qt::ItemIsEditable));
        EXPECT_FALSE(model->setData(model->index(0, price), 1.0));
    }
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3"})) << "the caller's order is back";
    // A field without a label of its own answers with its name, so "price" here, not "Цена", means
    // the dialog's caption is gone.
    EXPECT_EQ(history.fieldByName(QStringLiteral("price"))->displayLabel(), QStringLiteral("price"))
        << "and its fields' labels";
}

TEST_F(NomenclaturePriceHistory, EscapeClosesWithCancelAndTheDialogStandsInTheMiddle)
{
    TfmNomenclaturePriceHistory dialog;
    dialog.setDataSet(&history);
    QPoint centre;
    QRect area;
    // exec() blocks, so the measuring and the key press are queued first and run inside the modal
    // loop, once the dialog is shown.
    QTimer::singleShot(0, &dialog, [&] {
        centre = dialog.frameGeometry().center();
        area = dialog.screen()->availableGeometry();
        // The casts give both branches of the conditional one type, QWidget*.
        QTest::keyClick(dialog.grid->pane(TGridPaneSide::Center) ? static_cast<QWidget*>(dialog.grid->pane(TGridPaneSide::Center))
                                                                     : static_cast<QWidget*>(&dialog),
                        Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // QRect::center() rounds to whole pixels, which can cost one pixel on each axis, hence 2.
    EXPECT_LE((centre - area.center()).manhattanLength(), 2);
    // The dialog still exists here, so the order must be back when exec() returns, not only after
    // destruction.
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3"}));
}

} // namespace
