#include "mainwindow/fmUserCardVmDialog.h"

#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/fmManager.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zx {

namespace {
Qt::CheckState toCheckState(int checked)
{
    return checked == 1 ? Qt::Checked : checked == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

QString shownName(const TVmCheckNode& node)
{
    return node.location.isEmpty() ? node.name : node.name + QStringLiteral(", ") + node.location;
}

TfmManager* vmDialogManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}
} // namespace

TfmUserCardVmDialog::TfmUserCardVmDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("fmUserCardVmDialog"));
    setWindowTitle(Translate(QStringLiteral("Добавление ТА")));
    auto* heading = new QLabel(
        Translate(QStringLiteral("Отметьте торговые автоматы, доступ к которым необходимо предоставить пользователю")), this);
    heading->setWordWrap(true);
    auto* bar = new QToolBar(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    bar->addAction(Translate(QStringLiteral("Раскрыть дерево")), m_tree, &QTreeWidget::expandAll);
    bar->addAction(Translate(QStringLiteral("Свернуть дерево")), m_tree, &QTreeWidget::collapseAll);
    bar->addAction(Translate(QStringLiteral("Выделить все ТА")), this, [this] { setAll(1); });
    bar->addAction(Translate(QStringLiteral("Снять выделение со всех ТА")), this, [this] { setAll(0); });
    connect(m_tree, &QTreeWidget::itemChanged, this, &TfmUserCardVmDialog::itemChanged);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(bar);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(520, 560);
    // The tree is long: the user sizes the dialog once and finds it so again.
    if (TfmManager* m = vmDialogManager()) {
        m->addForm(this);
        m->loadPosition(QString(), this, true);
    }
}

TfmUserCardVmDialog::~TfmUserCardVmDialog()
{
    storePlacement();
}

void TfmUserCardVmDialog::done(int result)
{
    storePlacement();
    QDialog::done(result);
}

void TfmUserCardVmDialog::storePlacement()
{
    if (TfmManager* m = vmDialogManager())
        m->deleteForm(this);
}

const QString& TfmUserCardVmDialog::TreeSQL()
{
    static const QString sql = QStringLiteral(
        "select 'p' {MO +}{F ||} cast(coalesce(P.id,0) as VarChar(10)) as id, P.name, cast(null as varChar(200)) as "
        "location,  cast(null as varChar(11)) as parent_id, 0 as checked, 0 as img_ind from tbVM Main left join "
        "tbPoint P On P.id = Main.point_id where Main.isDeleted = 0 group by P.id, P.name union all select 'v' {MO "
        "+}{F ||} cast(Main.id as VarChar(10)) as id, Main.name, Main.location, 'p' {MO +}{F ||} "
        "cast(coalesce(Main.point_id,0) as VarChar(10)) as parent_id, 0 as checked, 1 as img_ind from tbVM Main left "
        "join tbPoint P On P.id = Main.point_id where Main.isDeleted = 0 order by 2");
    return sql;
}

void TfmUserCardVmDialog::propagate(QList<TVmCheckNode>& nodes, int changed)
{
    if (changed < 0 || changed >= nodes.size())
        return;
    const TVmCheckNode& node = nodes[changed];
    if (node.id.startsWith(QLatin1Char('p'))) {
        const int state = node.checked == 1 ? 1 : 0;
        nodes[changed].checked = state;
        for (TVmCheckNode& child : nodes)
            if (child.parentId == node.id)
                child.checked = state;
        return;
    }
    int point = -1;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == node.parentId)
            point = i;
    if (point < 0)
        return;
    int total = 0, ticked = 0;
    for (const TVmCheckNode& sibling : nodes) {
        if (sibling.parentId != node.parentId)
            continue;
        ++total;
        ticked += sibling.checked == 1;
    }
    nodes[point].checked = ticked == 0 ? 0 : ticked == total ? 1 : 2;
}

QList<TCheckedVm> TfmUserCardVmDialog::checkedMachines(const QList<TVmCheckNode>& nodes)
{
    QHash<QString, QString> points;
    for (const TVmCheckNode& n : nodes)
        if (n.id.startsWith(QLatin1Char('p')))
            points.insert(n.id, n.name);
    QList<TCheckedVm> list;
    for (const TVmCheckNode& n : nodes) {
        if (!n.id.startsWith(QLatin1Char('v')) || n.checked != 1)
            continue;
        bool ok = false;
        const qint64 id = n.id.mid(1).toLongLong(&ok);
        if (ok)
            list.append({id, n.name, n.location, points.value(n.parentId)});
    }
    return list;
}

void TfmUserCardVmDialog::loadTree()
{
    m_loaded = true;
    TJTable table;
    table.JClient = m_connection;
    table.SQL = {TreeSQL()};
    table.selectFromDB(30);
    QList<TVmCheckNode> nodes;
    for (table.first(); !table.eof(); table.next()) {
        TVmCheckNode n;
        n.id = table.fieldByName(QStringLiteral("id"))->asString();
        n.name = table.fieldByName(QStringLiteral("name"))->asString();
        n.location = table.fieldByName(QStringLiteral("location"))->asString();
        n.parentId = table.fieldByName(QStringLiteral("parent_id"))->asString();
        nodes.append(n);
    }
    setNodes(nodes);
    m_tree->expandAll();
}

void TfmUserCardVmDialog::setNodes(const QList<TVmCheckNode>& nodes)
{
    m_nodes = nodes;
    rebuild();
}

void TfmUserCardVmDialog::rebuild()
{
    m_syncing = true;
    m_tree->clear();
    m_items.clear();
    QHash<QString, QTreeWidgetItem*> byId;
    for (const TVmCheckNode& n : m_nodes) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, shownName(n));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, toCheckState(n.checked));
        m_items.append(item);
        byId.insert(n.id, item);
    }
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (QTreeWidgetItem* parent = byId.value(m_nodes[i].parentId); parent && parent != m_items[i])
            parent->addChild(m_items[i]);
        else
            m_tree->addTopLevelItem(m_items[i]);
    }
    m_syncing = false;
}

void TfmUserCardVmDialog::syncChecks()
{
    m_syncing = true;
    for (int i = 0; i < m_nodes.size(); ++i)
        m_items[i]->setCheckState(0, toCheckState(m_nodes[i].checked));
    m_syncing = false;
}

void TfmUserCardVmDialog::itemChanged(QTreeWidgetItem* item)
{
    if (m_syncing)
        return;
    const int at = m_items.indexOf(item);
    if (at < 0)
        return;
    // A click on a grey point ticks it: the point has two states for the user.
    m_nodes[at].checked = item->checkState(0) == Qt::Unchecked ? 0 : 1;
    propagate(m_nodes, at);
    syncChecks();
}

void TfmUserCardVmDialog::setAll(int checked)
{
    for (TVmCheckNode& n : m_nodes)
        n.checked = checked;
    syncChecks();
}

void TfmUserCardVmDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    QTimer::singleShot(10, this, [this] {
        try {
            loadTree();
        } catch (const Error& e) {
            ShowWarning(e.message());
            reject();
        } catch (const Abort&) {
            reject();
        }
    });
}

} // namespace zx
