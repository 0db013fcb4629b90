#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QMimeData;

namespace zx {

// The strip above a grid that shows what the grid is grouped by. A column
// header dropped on it groups by that column at the place of the drop; a
// grouped column dragged back to the header, or removed through its menu,
// ungroups it.
class GroupPanel : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int column = -1; // the grid's model column
        QString caption;
    };

    explicit GroupPanel(QWidget* parent = nullptr);

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return m_items; }
    // Column drags of other grids carry another token and are refused.
    void setDragToken(const QString& token) { m_dragToken = token; }

    QRect itemRect(int item) const;
    int itemAt(const QPoint& pos) const;
    // Where a column dropped at the point would enter the grouping.
    int dropIndexAt(const QPoint& pos) const;
    QString hintText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void groupRequested(int column, int groupIndex);
    void ungroupRequested(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int itemHeight() const;
    bool acceptsDrag(const QMimeData* mime, int* column, QString* source) const;

    std::vector<Item> m_items;
    QString m_dragToken;
    int m_pressedItem = -1;
    QPoint m_pressPos;
    int m_dropIndex = -1; // shown while a drag hovers
};

} // namespace zx
