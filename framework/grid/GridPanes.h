#pragma once

#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

namespace zx {

// The two kinds of pane a grid is made of. A flat grid uses table panes,
// which keep nothing per row; a grouped or hierarchical grid uses tree panes
// with uniform row heights. Both give the option a cell is drawn with, so
// that the drawing arguments can be asked for without painting.

class GridTablePane : public QTableView {
    Q_OBJECT
public:
    explicit GridTablePane(QWidget* parent = nullptr);
    QStyleOptionViewItem cellOption(const QModelIndex& index) const;
};

class GridTreePane : public QTreeView {
    Q_OBJECT
public:
    explicit GridTreePane(QWidget* parent = nullptr);
    QStyleOptionViewItem cellOption(const QModelIndex& index) const;

    // The pane that shows the group rows' texts and the expand buttons: the
    // leftmost shown pane of the grid. The others draw group rows blank.
    void setTextPane(bool on);
    bool isTextPane() const { return m_textPane; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_textPane = true;
};

} // namespace zx
