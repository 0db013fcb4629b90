#include "framework/grid/ColumnChooser.h"

#include "framework/grid/GridView.h"

#include "core/text/Translate.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zx {

namespace {

constexpr int KindRole = Qt::UserRole + 1;  // 0 column, 1 band
constexpr int IndexRole = Qt::UserRole + 2; // model column or layout band

QString columnCaption(const GridView& view, int layoutColumn, int modelColumn)
{
    const GridLayoutModel::Column& c = view.layoutModel()->column(layoutColumn);
    QString caption = c.caption;
    if (caption.isEmpty() && view.model())
        caption = view.model()->headerData(modelColumn, Qt::Horizontal).toString();
    if (caption.isEmpty())
        caption = c.fieldName.isEmpty() ? c.name : c.fieldName;
    // Captions broken over two header lines read as one here.
    return caption.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

TColumnChooser::TColumnChooser(GridView* view, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_view(view)
{
    setWindowTitle(Translate(QStringLiteral("Настройка")));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_tabs = new QTabWidget(this);
    m_columns = new QListWidget;
    m_bands = new QListWidget;
    m_tabs->addTab(m_bands, Translate(QStringLiteral("Группы")));
    m_tabs->addTab(m_columns, Translate(QStringLiteral("Колонки")));
    layout->addWidget(m_tabs);
    for (QListWidget* list : {m_columns, m_bands}) {
        connect(list, &QListWidget::itemActivated, this, &TColumnChooser::showItem);
        list->installEventFilter(this);
    }
    if (view)
        connect(view, &GridView::layoutEdited, this, &TColumnChooser::refresh);
    resize(180, 260);
    refresh();
}

void TColumnChooser::refresh()
{
    m_columns->clear();
    m_bands->clear();
    const GridLayoutModel* layout = m_view ? m_view->layoutModel() : nullptr;
    if (!layout || !m_view->model())
        return;
    const QAbstractItemModel* model = m_view->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        const int lc = m_view->layoutColumnOf(c);
        if (lc < 0)
            continue;
        const GridLayoutModel::Column& col = layout->column(lc);
        if (col.visible || !col.customizable)
            continue;
        auto* item = new QListWidgetItem(columnCaption(*m_view, lc, c), m_columns);
        item->setData(KindRole, 0);
        item->setData(IndexRole, c);
    }
    for (int b = 0; b < layout->bandCount(); ++b) {
        const GridLayoutModel::Band& band = layout->band(b);
        if (band.visible || !band.customizable || band.caption.trimmed().isEmpty())
            continue;
        auto* item = new QListWidgetItem(band.caption, m_bands);
        item->setData(KindRole, 1);
        item->setData(IndexRole, b);
    }
    // The band tab only where the grid shows bands.
    const int bandTab = m_tabs->indexOf(m_bands);
    m_tabs->setTabVisible(bandTab, layout->showBands);
    if (!layout->showBands)
        m_tabs->setCurrentWidget(m_columns);
}

void TColumnChooser::showItem(QListWidgetItem* item)
{
    if (!item || !m_view)
        return;
    const int index = item->data(IndexRole).toInt();
    if (item->data(KindRole).toInt() == 0)
        m_view->setColumnVisible(index, true);
    else
        m_view->setBandVisible(index, true);
    // The view reports the edit; a view that did not (nothing changed)
    // still gets the list right.
    refresh();
}

bool TColumnChooser::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* list = qobject_cast<QListWidget*>(object);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (list && (key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentItem()) {
            showItem(list->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

TColumnChooser* TColumnChooser::chooserOf(const GridView* view)
{
    if (!view)
        return nullptr;
    for (TColumnChooser* chooser : view->window()->findChildren<TColumnChooser*>())
        if (chooser->m_view == view && chooser->isVisible() && !chooser->property("zxClosing").toBool())
            return chooser;
    return nullptr;
}

TColumnChooser* TColumnChooser::toggle(GridView* view)
{
    if (!view)
        return nullptr;
    if (TColumnChooser* open = chooserOf(view)) {
        open->setProperty("zxClosing", true);
        open->close();
        return nullptr;
    }
    auto* chooser = new TColumnChooser(view, view->window());
    QPoint pos = view->mapToGlobal(QPoint(view->width(), 0));
    if (const QScreen* screen = view->screen()) {
        const QRect area = screen->availableGeometry();
        if (pos.x() > area.right() - 50)
            pos.setX(std::max(area.left(), area.right() - 50 - chooser->width()));
    }
    chooser->move(pos);
    chooser->show();
    return chooser;
}

} // namespace zx
