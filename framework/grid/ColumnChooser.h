#pragma once

#include <QPointer>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QTabWidget;

namespace zx {

class GridView;

// The grid's column chooser "Настройка": the hidden columns (and, when the
// grid shows bands, the hidden bands) the user may bring back; a double
// click or Enter on one shows it again and it leaves the list. Columns and
// bands the user may not customise are never offered. It follows the
// layout as the user changes it in the grid.
class TColumnChooser : public QWidget {
    Q_OBJECT
public:
    explicit TColumnChooser(GridView* view, QWidget* parent = nullptr);

    GridView* view() const { return m_view; }
    QListWidget* columnList() const { return m_columns; }
    QListWidget* bandList() const { return m_bands; }
    QTabWidget* tabs() const { return m_tabs; }

    // Reads the lists again from the layout.
    void refresh();
    // Shows the offered column or band of the item.
    void showItem(QListWidgetItem* item);

    // The chooser of the view: opens it beside the view (kept 50 pixels
    // inside the screen's right edge), or closes it when it is open.
    // Returns the chooser while it is open, else null.
    static TColumnChooser* toggle(GridView* view);
    static TColumnChooser* chooserOf(const GridView* view);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<GridView> m_view;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_columns = nullptr;
    QListWidget* m_bands = nullptr;
};

} // namespace zx
