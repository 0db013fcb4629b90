#include "fleet/documents/fmVmInventoryDialog.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/documents/VmInventoryRules.h"
#include "framework/base/fmManager.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <exception>

namespace zx {

namespace {

const char* const kVmInventoryTreeSQL =
    "select 'p' {MO +}{F ||} cast(coalesce(P.id,0) as VarChar(10)) as id, P.name, cast(null as varChar(200)) as "
    "location,  cast(null as varChar(11)) as parent_id, 0 as checked, 0 as img_ind from tbVM Main left join tbPoint P "
    "On P.id = Main.point_id where Main.isDeleted = 0 group by P.id, P.name union all select 'v' {MO +}{F ||} "
    "cast(Main.id as VarChar(10)) as id, Main.name, Main.location, 'p' {MO +}{F ||} cast(coalesce(Main.point_id,0) as "
    "VarChar(10)) as parent_id, 0 as checked, 1 as img_ind from tbVM Main left join tbPoint P On P.id = "
    "Main.point_id order by 2";

constexpr int kVmInventoryIdRole = Qt::UserRole + 1;

QToolButton* vmInventoryButton(QWidget* parent, QHBoxLayout* bar, const char* caption, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setText(Translate(QString::fromUtf8(caption)));
    b->setObjectName(QLatin1String(name));
    bar->addWidget(b);
    return b;
}

TfmManager* vmInventoryDialogManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

TfmVmInventoryDialog::TfmVmInventoryDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("fmVmInventoryDialog"));
    setWindowTitle(Translate(QStringLiteral("Заполнение документа 'Корректировка товарных остатков в ТА'")));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btExpand = vmInventoryButton(this, bar, "Раскрыть дерево", "btExpand");
    btCollapse = vmInventoryButton(this, bar, "Свернуть дерево", "btCollapse");
    btCheckAll = vmInventoryButton(this, bar, "Выделить все ТА", "btCheckAll");
    btUncheckAll = vmInventoryButton(this, bar, "Снять выделение со всех ТА", "btUncheckAll");
    bar->addStretch(1);
    layout->addLayout(bar);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    layout->addWidget(tree, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Отмена")));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Guarded([&] { accept(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btExpand, &QToolButton::clicked, tree, &QTreeWidget::expandAll);
    connect(btCollapse, &QToolButton::clicked, tree, &QTreeWidget::collapseAll);
    connect(btCheckAll, &QToolButton::clicked, this, [this] { setAllChecked(true); });
    connect(btUncheckAll, &QToolButton::clicked, this, [this] { setAllChecked(false); });
    resize(500, 600);
    // The tree is long: the user sizes the dialog once and finds it so again.
    if (TfmManager* m = vmInventoryDialogManager()) {
        m->addForm(this);
        Guarded([&] { m->loadPosition(QString(), this, true); });
    }
}

TfmVmInventoryDialog::~TfmVmInventoryDialog()
{
    storePlacement();
}

void TfmVmInventoryDialog::done(int result)
{
    storePlacement();
    QDialog::done(result);
}

void TfmVmInventoryDialog::storePlacement()
{
    if (TfmManager* m = vmInventoryDialogManager())
        Guarded([&] { m->deleteForm(this); });
}

void TfmVmInventoryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The statement waits for the window to be drawn, so the user sees the
    // dialog at once rather than nothing until the server answers.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    QTimer::singleShot(10, this, [this] { loadShown(); });
}

void TfmVmInventoryDialog::loadShown()
{
    if (m_loaded)
        return;
    try {
        load();
    } catch (const Abort&) {
        reject();
    } catch (...) {
        ShowWarning(ExceptionMessage(std::current_exception()));
        reject();
    }
}

void TfmVmInventoryDialog::load()
{
    TJTable rows;
    rows.JClient = m_connection;
    rows.SQL = {QString::fromLatin1(kVmInventoryTreeSQL)};
    rows.selectFromDB(30);
    fill(rows);
}

void TfmVmInventoryDialog::fill(TDataSet& rows)
{
    tree->clear();
    const auto text = [&](const char* name) {
        const TField* f = rows.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    const auto newItem = [&](QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
        item->setData(0, kVmInventoryIdRole, text("id"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        return item;
    };
    QHash<QString, QTreeWidgetItem*> points;
    for (rows.first(); !rows.eof(); rows.next())
        if (text("id").startsWith(u'p') && !points.contains(text("id"))) {
            QTreeWidgetItem* item = newItem(nullptr);
            item->setText(0, text("name"));
            item->setFlags(item->flags() | Qt::ItemIsAutoTristate);
            points.insert(text("id"), item);
        }
    // Points stand in the list's order among the machines whose point has no
    // row (deleted machines of a point with no machine left): those are
    // listed too, at the top level.
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString id = text("id");
        if (id.startsWith(u'p')) {
            if (QTreeWidgetItem* point = points.value(id); point && !point->treeWidget())
                tree->addTopLevelItem(point);
            continue;
        }
        if (!id.startsWith(u'v'))
            continue;
        QTreeWidgetItem* point = points.value(text("parent_id"));
        QTreeWidgetItem* item = newItem(point);
        const QString location = text("location");
        item->setText(0, location.isEmpty() ? text("name") : text("name") + QStringLiteral(", ") + location);
        if (!point)
            tree->addTopLevelItem(item);
    }
    tree->expandAll();
    m_loaded = true;
}

void TfmVmInventoryDialog::setAllChecked(bool on)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

bool TfmVmInventoryDialog::setMachineChecked(int vmId, bool on)
{
    const QString key = QStringLiteral("v%1").arg(vmId);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kVmInventoryIdRole).toString() == key) {
            (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}

QList<int> TfmVmInventoryDialog::machineIds(bool checkedOnly) const
{
    QList<int> ids;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString id = (*it)->data(0, kVmInventoryIdRole).toString();
        if (id.startsWith(u'v') && (!checkedOnly || (*it)->checkState(0) == Qt::Checked))
            ids << id.mid(1).toInt();
    }
    return ids;
}

void TfmVmInventoryDialog::accept()
{
    QList<int> chosen, leftOut;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString id = (*it)->data(0, kVmInventoryIdRole).toString();
        if (id.startsWith(u'v'))
            ((*it)->checkState(0) == Qt::Checked ? chosen : leftOut) << id.mid(1).toInt();
    }
    m_condition = VmInventoryCondition(chosen, leftOut);
    QDialog::accept();
}

} // namespace zx
