/*
 * Turns a flat folder dataset into a one-column tree and builds the header and button row that go
 * around it. Rows pass from the TDataSet through DataSetModel to SelfRefTreeProxyModel, which
 * nests them by id and parent_id, and the view shows that proxy. CurrentRowSync links the source
 * model with the view's selection, and its sourceRow leads from a view index back to a dataset
 * row. The delegate asks the view for picture and find colour while painting, so a repaint is
 * enough to show a new find text.
 */
#include "framework/controls/FolderTree.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/controls/FolderSql.h"
#include "framework/grid/CurrentRowSync.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QHBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace zx {

namespace {

// A folder marked for deletion shows the folder picture crossed out.
QIcon markedFolderIcon(const QIcon& folder)
{
    // Pixmaps are implicitly shared, so painting on pm detaches it and leaves the plain folder
    // icon unchanged. The strokes stay 3 pixels off each edge of the 16 by 16 picture.
    QPixmap pm = folder.pixmap(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
    return QIcon(pm);
}

// Adds the folder picture and the find highlight to the nodes. The view is its QObject parent: it
// deletes the delegate, which setItemDelegate alone would not do, and m_view stays valid
// meanwhile.
class FolderIconDelegate : public QStyledItemDelegate {
public:
    explicit FolderIconDelegate(TFolderTreeView* view) : QStyledItemDelegate(view), m_view(view)
    {
        // The array positions are the numbers imageIndexAt returns: 0 plain, 1 crossed out.
        m_icons[0] = view->style()->standardIcon(QStyle::SP_DirIcon);
        m_icons[1] = markedFolderIcon(m_icons[0]);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base call sets this feature only when the model supplies a decoration, so it is set
        // here by hand, after that call, to reserve room for the icon.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = m_icons[m_view->imageIndexAt(index)];
        const bool selected = option->state.testFlag(QStyle::State_Selected);
        if (const QColor found = m_view->findBackground(index, selected); found.isValid()) {
            // A selected row is filled with the palette's highlight colour, which would hide a
            // background brush, so the palette is changed instead.
            if (selected) {
                option->palette.setColor(QPalette::Highlight, found);
                option->palette.setColor(QPalette::HighlightedText, Qt::white);
            } else {
                option->backgroundBrush = found;
            }
        }
    }

private:
    TFolderTreeView* m_view;
    QIcon m_icons[2];
};

} // namespace

TFolderTreeView::TFolderTreeView(TDataSet* table, QWidget* parent)
    : QTreeView(parent), m_table(table), m_model(new DataSetModel(table, this)),
      m_tree(new SelfRefTreeProxyModel(this))
{
    m_model->setReadOnly(true);
    m_tree->setFields(QStringLiteral("id"), QStringLiteral("parent_id"));
    // Folders with a null parent_id hang under the row with a null id, which is the root row the
    // folder statements add.
    m_tree->setNullParentsUnderNullKey(true);
    m_tree->setSourceModel(m_model);
    setModel(m_tree);
    // This has to follow setModel, because setModel gives the view a new selection model and the
    // sync must get that one.
    m_sync = new CurrentRowSync(m_model, selectionModel(), this);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new FolderIconDelegate(this));
    connect(m_tree, &QAbstractItemModel::modelReset, this, &TFolderTreeView::modelWasReset);
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit folderActivated();
    });
    // No reset signal comes for what the model already holds, so the first layout is done by hand.
    modelWasReset();
}

// The models are children of the view and are deleted later, by the QObject destructor, so m_model
// is still alive in this body.
TFolderTreeView::~TFolderTreeView()
{
    // The table may outlive the view; the models must stop hearing it first.
    m_model->setDataSet(nullptr);
}

void TFolderTreeView::modelWasReset()
{
    // With the columns id, parent_id, isDeleted, name this is 3 and the first three are hidden.
    // Without a name column it is negative and every column is hidden.
    const int nameColumn = m_model->columnOf(QStringLiteral("name"));
    for (int c = 0; c < m_tree->columnCount(); ++c)
        setColumnHidden(c, c != nameColumn);
    // The branches are drawn in the tree column, which is the first one
    // unless told otherwise; with the first hidden, the levels would not show.
    if (nameColumn >= 0)
        setTreePosition(nameColumn);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    // The root row is open, so the folders of the top level show at once.
    for (int r = 0; r < m_tree->rowCount(); ++r)
        expand(m_tree->index(r, 0));
}

bool TFolderTreeView::locateFolder(const TJValue& id)
{
    // A null id skips the key search and goes straight to the root row; an id that is not found
    // falls through to the same search.
    QModelIndex index = id.isNull() ? QModelIndex() : m_tree->indexOfKey(id);
    if (!index.isValid()) {
        // The root row: the first top-level row without an id.
        for (int r = 0; r < m_tree->rowCount() && !index.isValid(); ++r) {
            // Positions in the tree differ from those in the table, so the index is mapped to a
            // dataset row and the id is read from that record by number.
            const int row = m_sync->sourceRow(m_tree->index(r, 0));
            const TField* key = m_table && m_table->active() ? m_table->findField(QStringLiteral("id")) : nullptr;
            if (row >= 0 && key && key->isNullAt(m_table->recordAt(row)))
                index = m_tree->index(r, 0);
        }
    }
    // Without a root row to fall back on, the current node stays as it was.
    if (!index.isValid())
        return false;
    const int nameColumn = std::max(0, m_model->columnOf(QStringLiteral("name")));
    // The other cells of the row are hidden, so the name cell becomes the current one. scrollTo
    // also opens any closed branches above it.
    const QModelIndex cell = index.siblingAtColumn(nameColumn);
    setCurrentIndex(cell);
    scrollTo(cell);
    return true;
}

TJValue TFolderTreeView::currentFolderId() const
{
    // Reads the record under the table's cursor and not the view's current index, so the answer
    // relies on the two being kept in step by m_sync.
    if (!m_table || !m_table->active() || m_table->isEmpty())
        return {};
    const TField* f = m_table->findField(QStringLiteral("id"));
    return f ? f->value() : TJValue();
}

QString TFolderTreeView::currentFolderName() const
{
    if (!m_table || !m_table->active() || m_table->isEmpty())
        return {};
    const TField* f = m_table->findField(QStringLiteral("name"));
    return f ? f->asString() : QString();
}

int TFolderTreeView::namesWidth() const
{
    const QScrollBar* bar = verticalScrollBar();
    // treePosition is -1 while no tree column has been set, and column 0 is measured then. For
    // names of 120 pixels, a frame of 1 and a visible bar of 16 the result is 138.
    const int names = treePosition() >= 0 ? treePosition() : 0;
    return QTreeView::sizeHintForColumn(names) + 2 * frameWidth() + (bar->isVisible() ? bar->width() : 0);
}

int TFolderTreeView::imageIndexAt(const QModelIndex& index) const
{
    const int row = m_sync->sourceRow(index);
    const TField* f = m_table && m_table->active() ? m_table->findField(QStringLiteral("isDeleted")) : nullptr;
    // An index without a source row, a table without isDeleted and a row past the end all get the
    // plain folder.
    if (row < 0 || !f || row >= m_table->recordCount())
        return 0;
    return FolderImageIndex(f->valueAt(m_table->recordAt(row)));
}

void TFolderTreeView::setFindText(const QString& text)
{
    if (m_findText == text)
        return;
    m_findText = text;
    // The delegate works out the colours anew on each paint, so nothing else has to be updated;
    // the current node does not move.
    viewport()->update();
}

QColor TFolderTreeView::findBackground(const QModelIndex& index, bool selected) const
{
    // The find text "doc" matches a folder named "My Documents". The invalid colour returned
    // otherwise tells the delegate to leave the row's look alone.
    if (m_findText.isEmpty() || !index.isValid()
        || !index.data(Qt::DisplayRole).toString().contains(m_findText, Qt::CaseInsensitive))
        return {};
    return selected ? QColor(0, 128, 0) : QColor(0, 255, 0);
}

// The parent must not be null, as its style supplies the picture. The title comes back through the
// reference so that the caller can replace the default text.
QWidget* MakeFolderDialogHeader(QWidget* parent, QLabel*& title)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("pnTop"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* picture = new QLabel(header);
    picture->setPixmap(parent->style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    title = new QLabel(QStringLiteral("Создание папки"), header);
    title->setObjectName(QStringLiteral("lbTop"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* layout = new QHBoxLayout(header);
    layout->addWidget(picture);
    layout->addWidget(title, 1);
    return header;
}

// The buttons belong to the dialog, but the row has no parent until the caller adds it to a
// layout. No signal is connected here.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("btCancel"));
    auto* row = new QHBoxLayout;
    // The stretch in front pushes both buttons to the right edge.
    row->addStretch();
    row->addWidget(ok);
    row->addSpacing(8);
    row->addWidget(cancel);
    return row;
}

} // namespace zx
