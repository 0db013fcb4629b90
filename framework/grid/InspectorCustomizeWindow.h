#pragma once

#include <QWidget>

class QListWidget;
class QTabWidget;

namespace zx {

class TInspectorView;

// The inspector's customising window: the tab "Поля" lists the rows, the tab
// "Группы" the category rows, each ticked while shown; a tick shows or hides
// the row in the inspector.
class TInspectorCustomizeWindow : public QWidget {
    Q_OBJECT
public:
    explicit TInspectorCustomizeWindow(TInspectorView* inspector);

    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* fieldList() const { return m_fields; }
    QListWidget* groupList() const { return m_groups; }
    // Reads the rows again (after rows were added, shown or hidden).
    void refresh();

    // Where a window at `wanted` goes: moved left when its left edge comes
    // within 50 pixels of the screen's right edge.
    static QPoint keptOnScreen(const QPoint& wanted, const QSize& size, const QRect& screen);

private:
    void fill(QListWidget* list, bool categories);

    TInspectorView* m_inspector;
    QTabWidget* m_tabs;
    QListWidget* m_fields;
    QListWidget* m_groups;
    bool m_filling = false;
};

} // namespace zx
