#include "service/fmDocCounterActDialog.h"

#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "service/CounterActFill.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace zx {

namespace {

QString counterTreeText(const TDataSet& t, TBookmark rec, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNullAt(rec) ? f->valueAt(rec).toString() : QString();
}

Qt::CheckState counterTreeState(int checked)
{
    return checked == 1 ? Qt::Checked : checked == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

} // namespace

const QString& TfmDocCounterActDialog::TreeSQL()
{
    static const QString sql = QStringLiteral(
        "select 'p' {MO +}{F ||} cast(id as VarChar(10)) as id, name, cast(null as varChar(200)) as location,  "
        "cast(null as varChar(11)) as parent_id, 0 as checked, 0 as img_ind, client_id from tbPoint Main where "
        "isDeleted = 0 and exists(select id from tbVM where point_id = Main.id) union all select 'v' {MO +}{F ||} "
        "cast(Main.id as VarChar(10)) as id, Main.name, Main.location, 'p' {MO +}{F ||} cast(Main.point_id as "
        "VarChar(10)) as parent_id, 0 as checked, 1 as img_ind, P.client_id from tbVM Main inner join tbPoint P On "
        "P.id = Main.point_id where Main.isDeleted = 0");
    return sql;
}

TfmDocCounterActDialog::TfmDocCounterActDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("fmDocCounterActDialog"));
    setWindowTitle(QStringLiteral("Добавление ТА"));
    setModal(true);
    // The rows are a picking aid, never posted.
    tbTree.setTrackChanges(false);
    lbTop = new QLabel(QStringLiteral("Отметьте торговые автоматы, которые необходимо добавить в документ"), this);
    lbTop->setObjectName(QStringLiteral("lbTop"));
    lbTop->setWordWrap(true);
    rbClientPoints = new QRadioButton(QStringLiteral("Отображать торговые точки контрагента"), this);
    rbClientPoints->setObjectName(QStringLiteral("rbClientPoints"));
    rbClientPoints->setChecked(true);
    rbAllPoints = new QRadioButton(QStringLiteral("Отображать все торговые точки"), this);
    rbAllPoints->setObjectName(QStringLiteral("rbAllPoints"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    const auto tool = [this](const char* name, const char* tip, const char* icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(tip));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        return b;
    };
    btExpand = tool("btExpand", "Раскрыть дерево", "list-add");
    btCollapse = tool("btCollapse", "Свернуть дерево", "list-remove");
    btCheckAll = tool("btCheckAll", "Выделить все ТА", "edit-select-all");
    btUncheckAll = tool("btUncheckAll", "Снять выделение со всех ТА", "edit-clear");
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {btExpand, btCollapse, btCheckAll, btUncheckAll})
        tools->addWidget(b);
    tools->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(lbTop);
    left->addWidget(rbClientPoints);
    left->addWidget(rbAllPoints);
    left->addLayout(tools);
    left->addWidget(tree, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(560, 520);

    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(10);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { checkChanged(m_pendingId); });
    connect(tree, &QTreeWidget::itemChanged, this, &TfmDocCounterActDialog::itemChanged);
    connect(rbClientPoints, &QRadioButton::clicked, this, [this] { showTree(); });
    connect(rbAllPoints, &QRadioButton::clicked, this, [this] { showTree(); });
    connect(btExpand, &QToolButton::clicked, tree, &QTreeWidget::expandAll);
    connect(btCollapse, &QToolButton::clicked, tree, &QTreeWidget::collapseAll);
    connect(btCheckAll, &QToolButton::clicked, this, [this] { setAllChecked(1); });
    connect(btUncheckAll, &QToolButton::clicked, this, [this] { setAllChecked(0); });
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front()))
        manager->loadPosition(QString(), this, true);
    TranslateComponent(this);
}

TfmDocCounterActDialog::~TfmDocCounterActDialog() = default;

void TfmDocCounterActDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    QTimer::singleShot(10, this, [this] {
        try {
            load();
        } catch (...) {
            ShowWarning(ExceptionMessage(std::current_exception()));
            reject();
        }
    });
}

void TfmDocCounterActDialog::done(int result)
{
    if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front()))
        manager->savePosition(QString(), this);
    QDialog::done(result);
}

void TfmDocCounterActDialog::load()
{
    m_loaded = true;
    if (clientId == 0)
        rbAllPoints->setChecked(true);
    tbTree.JClient = m_connection;
    tbTree.SQL = {TreeSQL()};
    tbTree.selectFromDB(30);
    tbTree.setTrackChanges(false);
    showTree();
}

void TfmDocCounterActDialog::showTree()
{
    m_updating = true;
    tree->clear();
    const bool onlyClient = rbClientPoints->isChecked();
    QHash<QString, QTreeWidgetItem*> points;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < tbTree.recordCount(); ++i) {
            const TBookmark rec = tbTree.recordAt(i);
            const QString id = counterTreeText(tbTree, rec, "id");
            const bool machine = id.startsWith(u'v');
            if (machine != (pass == 1))
                continue;
            if (onlyClient && counterTreeText(tbTree, rec, "client_id") != QString::number(clientId))
                continue;
            QString name = counterTreeText(tbTree, rec, "name");
            const QString location = counterTreeText(tbTree, rec, "location");
            if (machine && !location.isEmpty())
                name += QStringLiteral(", ") + location;
            QTreeWidgetItem* parent = machine ? points.value(counterTreeText(tbTree, rec, "parent_id")) : nullptr;
            if (machine && !parent)
                continue;
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            item->setText(0, name);
            item->setData(0, Qt::UserRole, id);
            item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
            const QString checked = counterTreeText(tbTree, rec, "checked");
            // An empty value shows greyed.
            item->setCheckState(0, counterTreeState(checked.isEmpty() ? 2 : checked.toInt()));
            item->setIcon(0, QIcon::fromTheme(machine ? QStringLiteral("computer") : QStringLiteral("go-home")));
            if (!machine)
                points.insert(id, item);
        }
    tree->expandAll();
    m_updating = false;
}

void TfmDocCounterActDialog::itemChanged(QTreeWidgetItem* item, int column)
{
    if (m_updating || column != 0)
        return;
    const QString id = item->data(0, Qt::UserRole).toString();
    // The change applies once the click is over, as a grid commits its editor.
    setRowChecked(id, item->checkState(0) == Qt::Checked ? 1 : 0);
    m_pendingId = id;
    m_checkTimer->start();
}

int TfmDocCounterActDialog::checkedOf(const QString& id) const
{
    for (int i = 0; i < tbTree.recordCount(); ++i) {
        const TBookmark rec = tbTree.recordAt(i);
        if (counterTreeText(tbTree, rec, "id") == id) {
            const QString c = counterTreeText(tbTree, rec, "checked");
            return c.isEmpty() ? 2 : c.toInt();
        }
    }
    return -1;
}

void TfmDocCounterActDialog::setRowChecked(const QString& id, int value)
{
    if (!tbTree.locate(QStringLiteral("id"), TJValue(id)))
        return;
    tbTree.edit();
    tbTree.fieldByName(QStringLiteral("checked"))->setAsInteger(value);
    tbTree.post();
}

void TfmDocCounterActDialog::checkChanged(const QString& id)
{
    if (id.isEmpty() || !tbTree.active())
        return;
    tbTree.pushPosition();
    const int value = checkedOf(id);
    if (id.startsWith(u'p')) {
        for (int i = 0; i < tbTree.recordCount(); ++i) {
            const TBookmark rec = tbTree.recordAt(i);
            if (counterTreeText(tbTree, rec, "parent_id") == id
                && counterTreeText(tbTree, rec, "checked") != QString::number(value))
                setRowChecked(counterTreeText(tbTree, rec, "id"), value);
        }
    } else {
        QString parent;
        for (int i = 0; i < tbTree.recordCount() && parent.isEmpty(); ++i) {
            const TBookmark rec = tbTree.recordAt(i);
            if (counterTreeText(tbTree, rec, "id") == id)
                parent = counterTreeText(tbTree, rec, "parent_id");
        }
        std::vector<int> machines;
        for (int i = 0; i < tbTree.recordCount(); ++i) {
            const TBookmark rec = tbTree.recordAt(i);
            if (counterTreeText(tbTree, rec, "parent_id") == parent) {
                const QString c = counterTreeText(tbTree, rec, "checked");
                machines.push_back(c.isEmpty() ? 2 : c.toInt());
            }
        }
        setRowChecked(parent, CounterActParentChecked(machines));
    }
    tbTree.popPosition();
    showTree();
}

void TfmDocCounterActDialog::setAllChecked(int value)
{
    for (int i = 0; i < tbTree.recordCount(); ++i) {
        const TBookmark rec = tbTree.recordAt(i);
        if (counterTreeText(tbTree, rec, "checked") != QString::number(value))
            setRowChecked(counterTreeText(tbTree, rec, "id"), value);
    }
    showTree();
}

void TfmDocCounterActDialog::tick(const QString& id, bool on)
{
    setRowChecked(id, on ? 1 : 0);
    checkChanged(id);
}

} // namespace zx
