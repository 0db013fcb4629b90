#include "logistics/crm/CrmClientSearch.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zx {

namespace {

const QString kPlacement = QStringLiteral("TfmCrmClientSearch");
constexpr int kIdRole = Qt::UserRole;

TfmManager* formManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

void openCard(const char* name, const QVariantList& values, const QString& key)
{
    TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(name));
    if (!fi)
        throw Error(QStringLiteral("Unknown TfmInterface %1.").arg(QLatin1String(name)));
    fi->open(values, key, true);
}

} // namespace

TfmCrmClientSearch::TfmCrmClientSearch(TJClient& client, QWidget* parent) : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmCrmClientSearch"));
    setWindowTitle(Translate(QStringLiteral("Поиск контрагента и контактного лица")));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_toolBar = new QToolBar(this);
    QAction* refreshAction = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")),
                                                  Translate(QStringLiteral("Обновить")));
    QAction* newAction = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-new")),
                                              Translate(QStringLiteral("Новый контрагент")));
    QAction* editAction = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-edit")),
                                               Translate(QStringLiteral("Изменить")));
    refreshAction->setObjectName(QStringLiteral("mnRefresh"));
    newAction->setObjectName(QStringLiteral("mnNewClient"));
    editAction->setObjectName(QStringLiteral("mnEdit"));
    layout->addWidget(m_toolBar);

    m_hint = new QLabel(Translate(QStringLiteral(
                            "Введите произвольную часть наименования контрагента, ФИО контактного лица, E-mail или телефон")),
                        this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edSearch"));
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tlResult"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({Translate(QStringLiteral("Наименование / ФИО")), Translate(QStringLiteral("E-mail")),
                             Translate(QStringLiteral("Телефоны"))});
    m_tree->header()->resizeSection(0, 320);
    m_tree->setRootIsDecorated(true);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(Translate(QStringLiteral("Отмена")), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btOK"));
    cancel->setObjectName(QStringLiteral("btCancel"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    resize(640, 420);

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(250);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { Guarded([this] { search(); }); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_searchTimer.start(); });
    connect(ok, &QPushButton::clicked, this, [this] { acceptSelection(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { acceptSelection(); });
    connect(refreshAction, &QAction::triggered, this, [this] { Guarded([this] { refresh(); }); });
    connect(newAction, &QAction::triggered, this, [this] { Guarded([this] { newClient(); }); });
    connect(editAction, &QAction::triggered, this, [this] { Guarded([this] { editSelected(); }); });

    if (TfmManager* manager = formManager()) {
        manager->addForm(this);
        manager->loadPosition(kPlacement, this, true);
        m_registered = true;
    }
}

TfmCrmClientSearch::~TfmCrmClientSearch()
{
    if (m_registered)
        if (TfmManager* manager = formManager())
            manager->deleteForm(this);
}

void TfmCrmClientSearch::done(int result)
{
    if (m_registered)
        if (TfmManager* manager = formManager()) {
            manager->savePosition(kPlacement, this);
            manager->deleteForm(this);
            m_registered = false;
        }
    QDialog::done(result);
}

void TfmCrmClientSearch::setCurrent(qint64 clientId, qint64 contactPersonId)
{
    m_currentClientId = clientId;
    m_currentContactPersonId = contactPersonId;
}

void TfmCrmClientSearch::setSearchText(const QString& text)
{
    m_edit->setText(text);
}

QStringList TfmCrmClientSearch::loadQueries(const QString& login, int userId)
{
    if (login.toLower() == QLatin1String("admin"))
        return {QStringLiteral("select id, name, fullName, phones, email from tbClient where isFolder = 0"),
                QStringLiteral("select id, client_id, name, phone, mobilePhone, email from tbContactPerson")};
    const QString user = QString::number(userId);
    return {QStringLiteral("select Main.id, Main.name, Main.fullName, Main.phones, Main.email from tbClient Main "
                           "inner join tbUser ClientFilterUser on ClientFilterUser.id = ")
                + user
                + QStringLiteral(" where Main.isFolder = 0 and (ClientFilterUser.allClients = 1 or Main.employee_id = "
                                 "ClientFilterUser.employee_id)"),
            QStringLiteral("select Main.id, Main.client_id, Main.name, Main.phone, Main.mobilePhone, Main.email from "
                           "tbContactPerson Main inner join tbClient Client on Client.id = Main.client_id inner join "
                           "tbUser ClientFilterUser on ClientFilterUser.id = ")
                + user
                + QStringLiteral(" where Client.isFolder = 0 and (ClientFilterUser.allClients = 1 or "
                                 "Client.employee_id = ClientFilterUser.employee_id)")};
}

void TfmCrmClientSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_firstLoadDone || event->spontaneous())
        return;
    QTimer::singleShot(10, this, [this] {
        if (m_firstLoadDone)
            return;
        m_firstLoadDone = true;
        if (m_edit->text().size() == 1)
            m_edit->setCursorPosition(1);
        Guarded([this] {
            load();
            search();
            if (m_currentContactPersonId > 0)
                selectRow(QStringLiteral("p") + QString::number(m_currentContactPersonId));
            else if (m_currentClientId > 0)
                selectRow(QStringLiteral("c") + QString::number(m_currentClientId));
        });
    });
}

void TfmCrmClientSearch::load()
{
    const QStringList queries = loadQueries(m_client.login(), m_client.getUserID());
    TJTable clients;
    TJTable contacts;
    clients.JClient = &m_client;
    contacts.JClient = &m_client;
    clients.SQL = {queries[0]};
    contacts.SQL = {queries[1]};
    TSystemRequests(m_client).selectTables({&clients, &contacts}, 30);
    ++m_loads;

    std::vector<TCrmSearchClient> clientRows;
    clientRows.reserve(size_t(clients.recordCount()));
    for (clients.first(); !clients.eof(); clients.next())
        clientRows.push_back({clients.field(0)->asLargeInt(), clients.field(1)->asString(),
                              clients.field(2)->asString(), clients.field(3)->asString(),
                              clients.field(4)->asString()});
    std::vector<TCrmSearchContact> contactRows;
    contactRows.reserve(size_t(contacts.recordCount()));
    for (contacts.first(); !contacts.eof(); contacts.next())
        contactRows.push_back({contacts.field(0)->asLargeInt(), contacts.field(1)->asLargeInt(),
                               contacts.field(2)->asString(), contacts.field(3)->asString(),
                               contacts.field(4)->asString(), contacts.field(5)->asString()});
    m_data.load(std::move(clientRows), std::move(contactRows));
}

void TfmCrmClientSearch::refresh()
{
    m_firstLoadDone = true;
    load();
    search();
}

void TfmCrmClientSearch::search()
{
    m_searchTimer.stop();
    if (!m_data.loaded())
        return;
    const QString keep = selectedId();
    fillTree(m_data.search(m_edit->text()), keep);
}

QTreeWidgetItem* TfmCrmClientSearch::findItem(const QString& id) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        if (top->data(0, kIdRole).toString() == id)
            return top;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->data(0, kIdRole).toString() == id)
                return top->child(j);
    }
    return nullptr;
}

void TfmCrmClientSearch::fillTree(const std::vector<TCrmSearchRow>& rows, const QString& keep)
{
    m_tree->clear();
    static const QIcon clientIcon = QIcon::fromTheme(QStringLiteral("folder"));
    static const QIcon personIcon = QIcon::fromTheme(QStringLiteral("user-identity"));
    QHash<QString, QTreeWidgetItem*> clients;
    for (const TCrmSearchRow& row : rows) {
        QTreeWidgetItem* item = nullptr;
        if (row.parentId.isEmpty()) {
            item = new QTreeWidgetItem(m_tree);
            clients.insert(row.id, item);
        } else {
            QTreeWidgetItem* parent = clients.value(row.parentId);
            if (!parent)
                continue;
            item = new QTreeWidgetItem(parent);
        }
        item->setText(0, row.name);
        item->setText(1, row.email);
        item->setText(2, row.phones);
        item->setIcon(0, row.imgInd == 0 ? clientIcon : personIcon);
        item->setData(0, kIdRole, row.id);
    }
    m_tree->expandAll();
    QTreeWidgetItem* kept = keep.isEmpty() ? nullptr : findItem(keep);
    if (kept)
        m_tree->setCurrentItem(kept);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void TfmCrmClientSearch::selectRow(const QString& id)
{
    if (QTreeWidgetItem* item = findItem(id))
        m_tree->setCurrentItem(item);
}

QString TfmCrmClientSearch::selectedId() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, kIdRole).toString() : QString();
}

void TfmCrmClientSearch::acceptSelection()
{
    m_resultClientId = 0;
    m_resultClient.clear();
    m_resultContactPersonId = 0;
    m_resultContactPerson.clear();
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item) {
        const QString id = item->data(0, kIdRole).toString();
        if (id.startsWith(u'c')) {
            m_resultClientId = id.mid(1).toLongLong();
        } else if (item->parent()) {
            m_resultClientId = item->parent()->data(0, kIdRole).toString().mid(1).toLongLong();
            m_resultContactPersonId = id.mid(1).toLongLong();
            m_resultContactPerson = item->text(0).trimmed();
        }
        m_resultClient = m_data.clientName(m_resultClientId);
    }
    accept();
}

void TfmCrmClientSearch::searchOnEnter()
{
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty())
        return;
    search();
    if (m_tree->topLevelItemCount() > 0)
        return;
    if (!AskYesNo(QStringLiteral("Создать нового контрагента?")))
        return;
    openCard("fiClientCard", {QStringLiteral("name"), text}, QString());
    // The client was made under the trimmed text: the blanks around the
    // typed one would hide it from the search that follows.
    m_edit->setText(text);
    refresh();
}

void TfmCrmClientSearch::newClient()
{
    openCard("fiClientCard", {}, QString());
    refresh();
}

void TfmCrmClientSearch::editSelected()
{
    const QString id = selectedId();
    if (id.startsWith(u'c'))
        openCard("fiClientCard", {}, id.mid(1));
    else if (id.startsWith(u'p'))
        openCard("fiContactPersonCard", {}, id.mid(1));
}

bool TfmCrmClientSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_edit) {
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            m_tree->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Guarded([this] { searchOnEnter(); });
            return true;
        }
    } else if (watched == m_tree && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        acceptSelection();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zx
