#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QModelIndex;
class QScrollBar;
class QTreeView;

namespace zx {

// Keeps a grid's panes together: scrolled to the same rows, with the grid's
// own scroll bars standing for theirs (the vertical one for all of them, the
// horizontal one for the scrolling pane's), and, when they are trees,
// expanded and collapsed as one.
class GridPaneSync : public QObject {
    Q_OBJECT
public:
    GridPaneSync(QScrollBar* vertical, QScrollBar* horizontal, QObject* parent = nullptr);

    // The panes the grid has just built, left to right; the middle one is
    // the one that scrolls sideways.
    void setPanes(QAbstractItemView* left, QAbstractItemView* center, QAbstractItemView* right);
    // The grid's bars take the ranges of the panes shown.
    void updateScrollBars();

    void setExpanded(const QModelIndex& index, bool expanded);
    void expandAll();
    void collapseAll();

    // The grid is going: nothing its panes say is passed on any more.
    void stop();

signals:
    // Other rows may have come into view, whether or not the panes were
    // still being brought into step.
    void verticalScrolled();
    void horizontalScrolled();

private:
    void syncVertical(int value);
    void syncExpansion(const QTreeView* from, const QModelIndex& index, bool expanded);

    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    QPointer<QAbstractItemView> m_panes[3];
    bool m_scrolling = false;
    bool m_expanding = false;
};

} // namespace zx
