#include "mainwindow/fmHistoryTableFields.h"

#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Translate.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

namespace {

TfmManager* historyFieldsManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

TfmHistoryTableFields::TfmHistoryTableFields(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmHistoryTableFields"));
    setWindowTitle(QStringLiteral("Отображаемые поля"));
    m_list = new QListWidget(this);
    auto* all = new QPushButton(QStringLiteral("Выделить все"), this);
    all->setObjectName(QStringLiteral("btSelectAll"));
    auto* none = new QPushButton(QStringLiteral("Снять выделение"), this);
    none->setObjectName(QStringLiteral("btUnselectAll"));
    connect(all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(false); });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btOK"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(all);
    bottom->addWidget(none);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(bottom);
    TranslateComponent(this);
    resize(581, 525);
    if (QWidget* p = parentWidget())
        move(p->window()->geometry().center() - rect().center());
    if (TfmManager* m = historyFieldsManager()) {
        m->addForm(this);
        // Until the user placed it once, it keeps its own size, centred.
        if (m->getValue(QString(), TSettingsStore::formClassName(this), QStringLiteral("modal_width")).isValid())
            m->loadPosition(QString(), this, true);
        m_registered = true;
    }
}

TfmHistoryTableFields::~TfmHistoryTableFields()
{
    storePlacement();
}

void TfmHistoryTableFields::done(int result)
{
    storePlacement();
    QDialog::done(result);
}

void TfmHistoryTableFields::storePlacement()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = historyFieldsManager())
        m->deleteForm(this);
}

QList<THistoryChoosableField> TfmHistoryTableFields::choosableFields(const TTableStructure& table)
{
    static const QStringList service = {QStringLiteral("id"), QStringLiteral("sys_ins"),
                                        QStringLiteral("sys_user_id"), QStringLiteral("sync_unload"),
                                        QStringLiteral("sync_relation"), QStringLiteral("sync_updater")};
    static const QStringList posting = {QStringLiteral("docDate"), QStringLiteral("postingDt"),
                                        QStringLiteral("actError")};
    QList<THistoryChoosableField> out;
    for (const auto& f : table.fields) {
        if (service.contains(f->name, Qt::CaseInsensitive))
            continue;
        if (table.tableType == TTableStructure::kDocumentTable && posting.contains(f->name, Qt::CaseInsensitive))
            continue;
        // Binary blobs hold nothing a list could show.
        if (f->caption.trimmed().isEmpty() || f->type == 2004 || f->type == -4)
            continue;
        out.push_back({f->name, f->caption});
    }
    return out;
}

void TfmHistoryTableFields::setFields(const TTableStructure& table, const QStringList& checked)
{
    m_fields = choosableFields(table);
    m_list->clear();
    for (const THistoryChoosableField& f : m_fields) {
        auto* item = new QListWidgetItem(f.caption, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(checked.contains(f.name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TfmHistoryTableFields::checkedFields() const
{
    QStringList names;
    for (int i = 0; i < m_list->count() && i < m_fields.size(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            names << m_fields[i].name;
    return names;
}

void TfmHistoryTableFields::setAll(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace zx
