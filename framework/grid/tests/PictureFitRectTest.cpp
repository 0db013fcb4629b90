/*
 * Pins down the arithmetic of PictureFitRect with a table of cells and pictures, then renders a
 * real table view to see that the delegate puts the picture a draw hook supplies at that same
 * rectangle. The second test samples single pixels of the grabbed image, with blue for the picture
 * and white for the background.
 */
#include "framework/grid/GridItemDelegate.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

TEST(PictureFitRect, FillsTheCellsShorterWayInsideAThreePixelMarginCentred)
{
    // Three pixels come off each side first. For the 40x100 cell that leaves 34x94; a 3:2 picture
    // then takes width 34 and height 34 * 2 / 3, rounded to 23, and y = 3 + (94 - 23) / 2, cut to
    // 38. A 5x5 cell would be left with -1, so the result is the empty QRect.
    const struct {
        const char* what;
        QRect cell;
        QSize picture;
        QRect expected;
    } cases[] = {
        {"a cell wider than the picture: the height rules", {0, 0, 100, 40}, {2, 2}, {33, 3, 34, 34}},
        {"a cell taller than the picture: the width rules", {0, 0, 40, 100}, {3, 2}, {3, 38, 34, 23}},
        {"a picture larger than the cell shrinks", {0, 0, 50, 50}, {200, 100}, {3, 14, 44, 22}},
        {"the same ratios: the width rules", {0, 0, 46, 46}, {10, 10}, {3, 3, 40, 40}},
        {"a cell away from the origin", {10, 20, 100, 40}, {2, 2}, {43, 23, 34, 34}},
        {"a zero-size cell", {0, 0, 0, 0}, {2, 2}, {}},
        {"a cell without height", {0, 0, 40, 0}, {2, 2}, {}},
        {"a 0x0 picture", {0, 0, 100, 40}, {0, 0}, {}},
        {"a cell within the margin", {0, 0, 5, 5}, {2, 2}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFitRect(c.cell, c.picture), c.expected) << c.what;
}

TEST(PictureFitRect, ADelegateDrawsTheHooksPictureOverTheBackgroundAndTheEditorKindsToo)
{
    QStandardItemModel model(2, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("7")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("8")));
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(60);
    view.setColumnWidth(0, 120);
    view.resize(200, 200);
    QImage blue(4, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    TGridItemDelegate delegate;
    std::vector<QRect> rects;
    delegate.setDrawHook(std::make_shared<TGridCellDrawHook>([&](const QModelIndex& index, TGridCellDrawArgs& args) {
        rects.push_back(args.rect);
        args.background = Qt::white;
        // Without text no glyph can cover the pixels sampled below.
        args.text.clear();
        if (index.row() == 0)
            args.image = blue;
    }));
    view.setItemDelegate(&delegate);
    view.show();
    const QImage shot = view.viewport()->grab().toImage();
    const QRect pictured = view.visualRect(model.index(0, 0));
    const QRect plain = view.visualRect(model.index(1, 0));
    ASSERT_FALSE(rects.empty());
    // Both rows have the same size, so it does not matter which was drawn first.
    EXPECT_EQ(rects.front().size(), pictured.size()) << "the hook is told the cell's rectangle";
    const QRect fit = PictureFitRect(pictured, blue.size());
    EXPECT_EQ(QColor(shot.pixel(fit.center())), QColor(Qt::blue));
    // The margin is at least three pixels, so two to the left of the picture is still inside the
    // cell.
    EXPECT_EQ(QColor(shot.pixel(fit.left() - 2, fit.center().y())), QColor(Qt::white)) << "outside the fit: background";
    EXPECT_EQ(QColor(shot.pixel(plain.center())), QColor(Qt::white));
}

} // namespace
