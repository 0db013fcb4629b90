#include "fleet/documents/fmVmInventoryDialog.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/documents/VmInventoryRules.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    QHash<QString, QTreeWidgetItem*> points;
    const auto text = [&](const char* name) {
        const TField* f = rows.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    for (rows.first(); !rows.eof(); rows.next())
        if (text("id").startsWith(u'p')) {
            auto* item = new QTreeWidgetItem(tree, {text("name")});
            item->setData(0, kVmInventoryIdRole, text("id"));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            item->setCheckState(0, Qt::Unchecked);
            points.insert(text("id"), item);
        }
    for (rows.first(); !rows.eof(); rows.next()) {
        if (!text("id").startsWith(u'v'))
            continue;
        // Machines of points no undeleted machine stands at have no row to
        // hang under and stay out, as the list gives no point for them.
        QTreeWidgetItem* point = points.value(text("parent_id"));
        if (!point)
            continue;
        const QString location = text("location");
        auto* item = new QTreeWidgetItem(point, {location.isEmpty() ? text("name")
                                                                    : text("name") + QStringLiteral(", ") + location});
        item->setData(0, kVmInventoryIdRole, text("id"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    tree->expandAll();
}

void TfmVmInventoryDialog::setAllChecked(bool on)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

bool TfmVmInventoryDialog::setMachineChecked(int vmId, bool on)
{
    const QString key = QStringLiteral("v%1").arg(vmId);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* point = tree->topLevelItem(i);
        for (int j = 0; j < point->childCount(); ++j)
            if (point->child(j)->data(0, kVmInventoryIdRole).toString() == key) {
                point->child(j)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                return true;
            }
    }
    return false;
}

void TfmVmInventoryDialog::accept()
{
    QList<int> chosen, leftOut;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* point = tree->topLevelItem(i);
        for (int j = 0; j < point->childCount(); ++j) {
            QTreeWidgetItem* vm = point->child(j);
            const int id = vm->data(0, kVmInventoryIdRole).toString().mid(1).toInt();
            (vm->checkState(0) == Qt::Checked ? chosen : leftOut) << id;
        }
    }
    m_condition = VmInventoryCondition(chosen, leftOut);
    QDialog::accept();
}

} // namespace zx
