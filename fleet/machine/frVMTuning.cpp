#include "fleet/machine/frVMTuning.h"

#include "audit/formats/AuditFormatsServices.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/services/KernelAPI.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zx {

// The rows of the shown block; the frame's own updates reset it, the user's
// edits go through the frame.
class TVMTuningModel : public QAbstractTableModel {
public:
    TVMTuningModel(TfrVMTuning* frame, TVMTuningTable* table) : QAbstractTableModel(frame), m_frame(frame), m_table(table) {}

    void showBlock(int par)
    {
        beginResetModel();
        m_rows = par < 0 ? std::vector<int>() : m_table->rowsOfBlock(par);
        endResetModel();
    }
    void rowsChanged()
    {
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    const TVMTuningRow* row(int shown) const
    {
        return shown >= 0 && shown < int(m_rows.size()) ? &m_table->rows()[size_t(m_rows[size_t(shown)])] : nullptr;
    }
    int tableRow(int shown) const { return m_rows.at(size_t(shown)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    // "Param" and "Value" are shown; the row's state columns are there for
    // whoever shows them, hidden by the grid.
    enum { colName, colValue, colError, colWrite, colAction, colCount };
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : colCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case colName:
            return QStringLiteral("Param");
        case colValue:
            return QStringLiteral("Value");
        case colError:
            return QStringLiteral("error");
        case colWrite:
            return QStringLiteral("write");
        case colAction:
            return QStringLiteral("action_id");
        default:
            return {};
        }
    }
    static QString cellText(const TVMTuningRow& r, int column)
    {
        switch (column) {
        case colName:
            return r.name;
        case colValue:
            return r.value;
        case colError:
            return r.error;
        case colWrite:
            return r.write ? QString::number(*r.write) : QString();
        case colAction:
            return QString::number(r.action_id);
        default:
            return QString();
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TVMTuningRow* r = row(index.row());
        if (index.column() == 1 && r && r->write)
            f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const TVMTuningRow* r = row(index.row());
        if (!r)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            return cellText(*r, index.column());
        case Qt::FontRole:
            if (r->write) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole:
            // Not read yet, or the machine could not answer.
            if (!r->error.isEmpty())
                return QColor(128, 0, 0);
            return {};
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 1)
            return false;
        const TVMTuningRow* r = row(index.row());
        if (r && value.toString() == r->value && r->action_id == 1)
            return false;
        if (!m_frame->editValue(index.row(), value.toString()))
            return false;
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), colCount - 1));
        return true;
    }

private:
    TfrVMTuning* m_frame;
    TVMTuningTable* m_table;
    std::vector<int> m_rows;
};

// The parameter grid; an open editor can be posted from outside, as the
// buttons and closing the card do.
class TVMTuningGrid : public QTableView {
public:
    using QTableView::QTableView;

    void postEditor()
    {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // A refused text goes back into the editor so the user can mend it.
    void reopen(int row, const QString& text)
    {
        const QModelIndex at = model()->index(row, 1);
        setCurrentIndex(at);
        edit(at);
        if (auto* line = qobject_cast<QLineEdit*>(indexWidget(at)))
            line->setText(text);
    }
};

TfrVMTuning::TfrVMTuning(QWidget* parent, TKernelSource kernel) : TInternalFrame(parent), m_kernel(std::move(kernel))
{
    setObjectName(QStringLiteral("frVMTuning"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btTuningRefresh = bar->addAction(QIcon::fromTheme(QStringLiteral("go-down"),
                                                      QApplication::style()->standardIcon(QStyle::SP_ArrowDown)),
                                     Translate(QStringLiteral("Считать настройки ТА")));
    btTuningRefresh->setObjectName(QStringLiteral("btTuningRefresh"));
    btTuningApply = bar->addAction(QIcon::fromTheme(QStringLiteral("go-up"),
                                                    QApplication::style()->standardIcon(QStyle::SP_ArrowUp)),
                                   Translate(QStringLiteral("Применить настройки ТА")));
    btTuningApply->setObjectName(QStringLiteral("btTuningApply"));
    btTuningRefresh->setEnabled(false);
    btTuningApply->setEnabled(false);
    layout->addWidget(bar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    grTree = new QTreeWidget(m_splitter);
    grTree->setObjectName(QStringLiteral("grTree"));
    grTree->setHeaderHidden(true);
    grTree->setColumnCount(1);
    grTree->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* right = new QWidget(m_splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    pnParCaption = new QLabel(right);
    pnParCaption->setObjectName(QStringLiteral("pnParCaption"));
    QFont captionFont = pnParCaption->font();
    captionFont.setBold(true);
    pnParCaption->setFont(captionFont);
    pnParCaption->setFrameShape(QFrame::StyledPanel);
    rightLayout->addWidget(pnParCaption);
    m_grid = new TVMTuningGrid(right);
    grTuning = m_grid;
    grTuning->setObjectName(QStringLiteral("grTuning"));
    m_model = new TVMTuningModel(this, &m_table);
    grTuning->setModel(m_model);
    for (int column : {TVMTuningModel::colError, TVMTuningModel::colWrite, TVMTuningModel::colAction})
        grTuning->setColumnHidden(column, true);
    grTuning->setSelectionBehavior(QAbstractItemView::SelectRows);
    grTuning->setSelectionMode(QAbstractItemView::SingleSelection);
    grTuning->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    grTuning->verticalHeader()->hide();
    grTuning->verticalHeader()->setDefaultSectionSize(grTuning->fontMetrics().height() + 6);
    grTuning->horizontalHeader()->setStretchLastSection(true);
    grTuning->horizontalHeader()->resizeSection(0, 260);
    rightLayout->addWidget(grTuning, 1);
    edDescr = new QPlainTextEdit(right);
    edDescr->setObjectName(QStringLiteral("edDescr"));
    edDescr->setReadOnly(true);
    edDescr->setMaximumHeight(90);
    rightLayout->addWidget(edDescr);
    m_splitter->addWidget(grTree);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);

    connect(btTuningRefresh, &QAction::triggered, this, [this] { Guarded([this] { readParameters(); }); });
    connect(btTuningApply, &QAction::triggered, this, [this] { Guarded([this] { btTuningApplyClick(); }); });
    connect(grTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Guarded([&] { treeNodeChanged(item); }); });
    connect(grTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->parent())
            Guarded([this] { readParameters(); });
    });
    connect(grTuning->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { rowChanged(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { rowChanged(); });
}

TfrVMTuning::~TfrVMTuning() = default;

void TfrVMTuning::prepare()
{
    const int width = fmInterface ? fmInterface->getValue(QStringLiteral("tuning_tree_width"), 220).toInt() : 220;
    m_splitter->setSizes({width, std::max(300, this->width() - width)});
    show();
}

void TfrVMTuning::saveSettings()
{
    if (fmInterface && !m_splitter->sizes().isEmpty())
        fmInterface->putValue(QStringLiteral("tuning_tree_width"), m_splitter->sizes().constFirst());
}

void TfrVMTuning::pageActivated()
{
    if (!m_table.loaded())
        Guarded([this] { loadParameters(); });
}

int TfrVMTuning::vmField(const char* name) const
{
    if (auto* c = qobject_cast<TfmCard*>(card.data()))
        if (TField* f = c->table.findField(QLatin1String(name)))
            return f->asInteger();
    return 0;
}

void TfrVMTuning::loadParameters()
{
    const TVMProtocol& protocol = getVMProtocol();
    grTree->blockSignals(true);
    grTree->clear();
    m_table.load(protocol, vmField("vmKind_id"));
    QHash<QString, QTreeWidgetItem*> groups;
    for (const TVMTuningNode& node : m_table.tree()) {
        if (node.parent_id.isEmpty()) {
            auto* item = new QTreeWidgetItem(grTree, {node.name});
            item->setIcon(0, QIcon::fromTheme(QStringLiteral("folder"),
                                              QApplication::style()->standardIcon(QStyle::SP_DirIcon)));
            groups.insert(node.id, item);
            continue;
        }
        auto* item = new QTreeWidgetItem(groups.value(node.parent_id), {node.name});
        item->setIcon(0, QIcon::fromTheme(QStringLiteral("preferences-system"),
                                          QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
        item->setData(0, Qt::UserRole, node.par);
    }
    grTree->expandAll();
    pnParCaption->clear();
    m_par = -1;
    m_model->showBlock(-1);
    btTuningRefresh->setEnabled(false);
    btTuningApply->setEnabled(false);
    if (grTree->topLevelItemCount() > 0)
        grTree->setCurrentItem(grTree->topLevelItem(0));
    grTree->blockSignals(false);
}

void TfrVMTuning::treeNodeChanged(QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return;
    postEdit();
    m_par = item->data(0, Qt::UserRole).toInt();
    m_model->showBlock(m_par);
    pnParCaption->setText(QLatin1Char(' ') + item->text(0));
    const bool hasRows = m_model->rowCount() > 0;
    btTuningRefresh->setEnabled(hasRows);
    btTuningApply->setEnabled(hasRows);
    if (hasRows)
        grTuning->setCurrentIndex(m_model->index(0, 0));
}

void TfrVMTuning::chooseBlock(int par)
{
    for (int g = 0; g < grTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = grTree->topLevelItem(g);
        for (int n = 0; n < group->childCount(); ++n)
            if (group->child(n)->data(0, Qt::UserRole).toInt() == par) {
                grTree->setCurrentItem(group->child(n));
                return;
            }
    }
}

void TfrVMTuning::rowChanged()
{
    const TVMTuningRow* r = m_model->row(grTuning->currentIndex().row());
    const QString note = r ? r->note : QString();
    if (edDescr->toPlainText() != note)
        edDescr->setPlainText(note);
    edDescr->setToolTip(note.trimmed());
}

void TfrVMTuning::postEdit()
{
    m_grid->postEditor();
}

bool TfrVMTuning::editValue(int shownRow, const QString& text)
{
    try {
        m_table.postValue(m_model->tableRow(shownRow), text);
        return true;
    } catch (...) {
        ShowException(std::current_exception());
        // A refused text stays in edit, as typed.
        if (m_table.rows()[size_t(m_model->tableRow(shownRow))].write) {
            QPointer<TfrVMTuning> self(this);
            QTimer::singleShot(0, this, [self, shownRow, text] {
                if (self)
                    self->m_grid->reopen(shownRow, text);
            });
        }
        return false;
    }
}

void TfrVMTuning::exchange(const QString& script)
{
    const int current = grTuning->currentIndex().row();
    const QString reply = m_kernel().exchangeVmParameters(vmField("id"), script);
    try {
        m_table.applyReply(toCp1251(reply));
    } catch (...) {
        m_model->rowsChanged();
        rowChanged();
        throw;
    }
    m_model->rowsChanged();
    if (current >= 0 && current < m_model->rowCount())
        grTuning->setCurrentIndex(m_model->index(current, 0));
    rowChanged();
}

void TfrVMTuning::readParameters()
{
    if (m_par < 0 || m_model->rowCount() == 0)
        return;
    postEdit();
    exchange(m_table.readScript(m_par));
}

void TfrVMTuning::btTuningApplyClick()
{
    if (m_par < 0 || m_model->rowCount() == 0)
        return;
    postEdit();
    const QString script = m_table.writeScript(m_par);
    if (script.isEmpty())
        return;
    if (!AskOkCancel(QStringLiteral("Настройки торгового автомата будут изменены.")))
        return;
    exchange(script);
    // Changes waiting in other blocks still count: closing must still ask.
    m_table.modified = false;
    for (const TVMTuningRow& r : m_table.rows())
        if (r.action_id == 2)
            m_table.modified = true;
}

void TfrVMTuning::beforeClose()
{
    postEdit();
    if (m_table.modified && !AskOkCancel(QStringLiteral("Настройки торгового автомата не будут изменены.")))
        throw Abort();
}

} // namespace zx
