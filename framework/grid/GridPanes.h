#pragma once

#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

namespace zx {

// Enter in an editor asks the view to submit its model, which over a dataset
// posts the whole row while the user is still in it; the row is posted when
// it is left, so the request ends the cell's edit only.
QAbstractItemDelegate::EndEditHint PaneEndEditHint(QAbstractItemDelegate::EndEditHint hint);

// The two kinds of pane a grid is made of. A flat grid uses table panes,
// which keep nothing per row; a grouped or hierarchical grid uses tree panes
// with uniform row heights. Both give the option a cell is drawn with, so
// that the drawing arguments can be asked for without painting.

class GridTablePane : public QTableView {
    Q_OBJECT
public:
    explicit GridTablePane(QWidget* parent = nullptr);
    QStyleOptionViewItem cellOption(const QModelIndex& index) const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class GridTreePane : public QTreeView {
    Q_OBJECT
public:
    explicit GridTreePane(QWidget* parent = nullptr);
    QStyleOptionViewItem cellOption(const QModelIndex& index) const;

    // The pane that draws the expand buttons and the indentation: the
    // leftmost shown pane of the grid.
    void setDecorated(bool on);
    bool isDecorated() const { return m_decorated; }
    // A group row's text starts in the decorated pane and runs on through
    // the panes to its right, each drawing its own part of it.
    void setDecoratedPane(QTreeView* pane) { m_decoratedPane = pane; }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_decorated = true;
    QPointer<QTreeView> m_decoratedPane;
};

} // namespace zx
