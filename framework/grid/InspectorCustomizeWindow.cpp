/*
 * Fills two checkable lists from the inspector's model, plain rows in one and categories in the
 * other, and passes a changed tick on to setRowVisible. The ticks are not kept here:
 * rowVisibilityChanged refills both lists from the inspector's own state. The id stored in each
 * item ties it to its row, and m_filling tells the window's own writes from the user's.
 */
#include "framework/grid/InspectorCustomizeWindow.h"

#include "core/text/Translate.h"
#include "framework/grid/InspectorView.h"

#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zx {

namespace {
constexpr int kRowIdRole = Qt::UserRole + 1;
} // namespace

TInspectorCustomizeWindow::TInspectorCustomizeWindow(TInspectorView* inspector)
    : QWidget(inspector, Qt::Tool), m_inspector(inspector), m_tabs(new QTabWidget(this)),
      m_fields(new QListWidget), m_groups(new QListWidget)
{
    setWindowTitle(Translate(QStringLiteral("Настройка")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);
    m_tabs->addTab(m_fields, Translate(QStringLiteral("Поля")));
    m_tabs->addTab(m_groups, Translate(QStringLiteral("Группы")));
    for (QListWidget* list : {m_fields, m_groups}) {
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            if (m_filling)
                return;
            m_inspector->setRowVisible(item->data(kRowIdRole).toInt(), item->checkState() == Qt::Checked);
        });
    }
    connect(inspector, &TInspectorView::rowVisibilityChanged, this, [this] { refresh(); });
    resize(220, 300);
    refresh();
}

void TInspectorCustomizeWindow::refresh()
{
    fill(m_fields, false);
    fill(m_groups, true);
}

void TInspectorCustomizeWindow::fill(QListWidget* list, bool categories)
{
    // The items are created inside the list, so their setters emit itemChanged. Without the flag,
    // storing the id would already call setRowVisible for an item not yet ticked and hide its row.
    m_filling = true;
    list->clear();
    const TInspectorModel* model = m_inspector->inspectorModel();
    for (int id : model->rowsInOrder()) {
        const TInspectorModel::Row& row = model->row(id);
        if (row.isCategory != categories)
            continue;
        auto* item = new QListWidgetItem(row.caption, list);
        item->setData(kRowIdRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(m_inspector->isRowVisible(id) ? Qt::Checked : Qt::Unchecked);
        if (!row.hint.isEmpty())
            item->setToolTip(row.hint);
    }
    m_filling = false;
}

// On a screen with left 0 and right 1919, a window 220 wide wanted at x 1900 goes to 1919 - 50 -
// 220 = 1649, while x 1869 stays. A window too wide for that starts at the screen's left edge; y
// is unchanged.
QPoint TInspectorCustomizeWindow::keptOnScreen(const QPoint& wanted, const QSize& size, const QRect& screen)
{
    QPoint at = wanted;
    if (at.x() > screen.right() - 50)
        at.setX(std::max(screen.left(), screen.right() - 50 - size.width()));
    return at;
}

} // namespace zx
