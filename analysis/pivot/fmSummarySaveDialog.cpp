#include "analysis/pivot/fmSummarySaveDialog.h"

#include "analysis/pivot/fmSummary.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/text/ValueXml.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zx {

namespace {

struct SaveWaitCursor {
    SaveWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~SaveWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString choiceListSql(const char* shareTable, const char* shareField, const char* table, int reportId)
{
    return QStringLiteral("select * from (select Main.id, Main.name, Main.isDeleted,  case when exists(select id from ")
           + QLatin1String(shareTable) + QStringLiteral(" where ") + QLatin1String(shareField)
           + QStringLiteral(" = Main.id and userReport_id = ") + QString::number(reportId)
           + QStringLiteral(") then 1 else 0 end as checked from ") + QLatin1String(table)
           + QStringLiteral(" Main ) where isDeleted = 0 or checked = 1 order by name");
}

} // namespace

TfmSummarySaveDialog::TfmSummarySaveDialog(TJClient* client, QWidget* parent) : QDialog(parent), m_client(client)
{
    for (TJTable* t : {&table, &tbRole, &tbUser, &tbR, &tbU})
        t->JClient = client;
    buildForm();
}

TfmSummarySaveDialog::~TfmSummarySaveDialog()
{
    sel.setTable(nullptr);
}

std::function<void(TfmSummarySaveDialog&, const QString&)>& TfmSummarySaveDialog::chooseCategory()
{
    static std::function<void(TfmSummarySaveDialog&, const QString&)> choose = [](TfmSummarySaveDialog& d,
                                                                                  const QString& search) {
        TFmInterface* categories = TfmManager::findFmInterface(QStringLiteral("fiUserReportCategory"));
        if (!categories)
            throw Error(Translate(QStringLiteral("Не реализовано в этой версии")));
        categories->showModalDialog(&d.table, QStringLiteral("userReportCategory"), QStringLiteral("Категория"),
                                    categories, QStringLiteral("id"), QStringLiteral("name"), search, QString(), &d);
    };
    return choose;
}

bool TfmSummarySaveDialog::opensChooser(QChar c)
{
    // The code page's byte decides: "!" and above, without the characters
    // of the search syntax, DEL and the upper half's signs (Ё and ё among them).
    const QByteArray bytes = toCp1251(QString(c));
    if (bytes.size() != 1)
        return false;
    const uchar b = uchar(bytes[0]);
    if (b < '!' || b == 127 || (b >= 128 && b <= 191))
        return false;
    return !QByteArrayView(":;[\\]`{}").contains(char(b));
}

void TfmSummarySaveDialog::buildForm()
{
    setWindowTitle(Translate(QStringLiteral("Сохранение сводного отчёта")));
    resize(620, 520);
    auto* main = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Translate(QStringLiteral("Наименование:")), this));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    nameRow->addWidget(edName, 1);
    main->addLayout(nameRow);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(new QLabel(Translate(QStringLiteral("Категория:")), this));
    edCategory = new QLineEdit(this);
    edCategory->setObjectName(QStringLiteral("edCategory"));
    edCategory->setReadOnly(true);
    edCategory->installEventFilter(this);
    categoryRow->addWidget(edCategory, 1);
    btCategory = new QToolButton(this);
    btCategory->setObjectName(QStringLiteral("btCategory"));
    btCategory->setText(QStringLiteral("..."));
    connect(btCategory, &QToolButton::clicked, this, [this] {
        Guarded([&] {
            takeRow();
            chooseCategory()(*this, QString());
            showRow();
        });
    });
    categoryRow->addWidget(btCategory);
    main->addLayout(categoryRow);
    auto* descrBox = new QGroupBox(Translate(QStringLiteral("Описание")), this);
    auto* descrLayout = new QVBoxLayout(descrBox);
    edDescr = new QPlainTextEdit(descrBox);
    edDescr->setObjectName(QStringLiteral("edDescr"));
    descrLayout->addWidget(edDescr);
    main->addWidget(descrBox);
    chbPublic = new QCheckBox(Translate(QStringLiteral("Общедоступный")), this);
    chbPublic->setObjectName(QStringLiteral("chbPublic"));
    main->addWidget(chbPublic);
    chbMenu = new QCheckBox(Translate(QStringLiteral("Отображать в меню \"Анализ\"")), this);
    chbMenu->setObjectName(QStringLiteral("chbMenu"));
    main->addWidget(chbMenu);

    auto* access = new QGroupBox(Translate(QStringLiteral("Доступ")), this);
    auto* accessLayout = new QVBoxLayout(access);
    auto* split = new QSplitter(access);
    auto makeList = [&](const char* caption, const char* name, const char* all, const char* none, bool roles) {
        auto* box = new QGroupBox(Translate(QString::fromUtf8(caption)), split);
        auto* l = new QVBoxLayout(box);
        auto* list = new QTreeWidget(box);
        list->setObjectName(QLatin1String(name));
        list->setHeaderHidden(true);
        list->setRootIsDecorated(false);
        connect(list, &QTreeWidget::itemChanged, this, [this, roles](QTreeWidgetItem* item, int) {
            if (m_filling)
                return;
            setChecked(roles, item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked);
        });
        l->addWidget(list);
        auto* buttons = new QHBoxLayout;
        auto* selectAllButton = new QPushButton(Translate(QString::fromUtf8(all)), box);
        auto* clearButton = new QPushButton(Translate(QString::fromUtf8(none)), box);
        connect(selectAllButton, &QPushButton::clicked, this, [this, roles] { selectAll(roles, true); });
        connect(clearButton, &QPushButton::clicked, this, [this, roles] { selectAll(roles, false); });
        buttons->addWidget(selectAllButton);
        buttons->addWidget(clearButton);
        l->addLayout(buttons);
        return list;
    };
    lvRoles = makeList(" Роли", "lvRoles", "Выбрать все роли", "Снять выбор со всех ролей", true);
    lvUsers = makeList(" Пользователи", "lvUsers", "Выбрать всех пользователей", "Снять выбор со всех пользователей",
                       false);
    accessLayout->addWidget(split);
    main->addWidget(access, 1);

    auto* box = new QDialogButtonBox(this);
    btOk = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    box->addButton(Translate(QStringLiteral("Отмена")), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(box);
}

void TfmSummarySaveDialog::loadReport(TfmSummary& window, int reportId)
{
    SaveWaitCursor wait;
    m_window = &window;
    const QString user = QString::number(m_client->getUserID());

    sel.setTable(nullptr);
    sel.clear();
    sel.setTable(&table);
    sel.tableName = QStringLiteral("tbUserReport");
    sel.from = QStringLiteral("tbUserReport Main");
    sel.recordId = QString::number(reportId);
    sel.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    for (const char* f : {"userReportType_id", "user_id"})
        sel.addCol(QStringLiteral("Main.") + QLatin1String(f), QLatin1String(f), QLatin1String(f));
    sel.AddModalColumn(QStringLiteral("Main.userReportCategory_id tbUserReportCategory id name"),
                       QStringLiteral("userReportCategory"), QStringLiteral("*"));
    for (const char* f : {"name", "descr", "source_fi", "reportXml", "isPublic"})
        sel.addCol(QStringLiteral("Main.") + QLatin1String(f), QLatin1String(f), QLatin1String(f));
    sel.addCol(QStringLiteral("case when exists(select id from tbUserReportMenu where userReport_id = Main.id and "
                              "user_id = ")
                   + user + QStringLiteral(") then 1 else 0 end"),
               QStringLiteral("menu"));
    struct Share {
        TJTable* table;
        const char* name;
        const char* field;
    };
    for (const Share& s : {Share{&tbRole, "tbUserReportRole", "role_id"}, Share{&tbUser, "tbUserReportUser", "user_id"}}) {
        TSelection* d = sel.addDetail(QStringLiteral("userReport_id"));
        d->setTable(s.table);
        d->tableName = QLatin1String(s.name);
        d->from = QLatin1String(s.name) + QStringLiteral(" Main");
        d->addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
        d->addCol(QStringLiteral("Main.userReport_id"), QStringLiteral("userReport_id"), QStringLiteral("userReport_id"));
        d->addCol(QStringLiteral("Main.") + QLatin1String(s.field), QLatin1String(s.field), QLatin1String(s.field));
        s.table->setMasterSource(&table, QStringLiteral("id"), QStringLiteral("userReport_id"));
    }
    sel.selectFromDB();

    tbR.close();
    tbR.SQL = {choiceListSql("tbUserReportRole", "role_id", "tbRole", reportId)};
    tbU.close();
    tbU.SQL = {choiceListSql("tbUserReportUser", "user_id", "tbUser", reportId)};
    TSystemRequests(*m_client).selectTables({&tbR, &tbU}, 30);

    const TSummaryReport& r = window.report();
    if (!table.isEmpty()) {
        table.edit();
        table.fieldByName(QStringLiteral("name"))->setAsString(r.name);
        table.fieldByName(QStringLiteral("descr"))->setAsString(r.descr);
        table.fieldByName(QStringLiteral("isPublic"))->setAsInteger(r.isPublic ? 1 : 0);
    } else {
        table.append();
        table.fieldByName(QStringLiteral("user_id"))->setAsInteger(m_client->getUserID());
        table.fieldByName(QStringLiteral("menu"))->setAsInteger(0);
        table.fieldByName(QStringLiteral("isPublic"))->setAsInteger(0);
    }
    table.fieldByName(QStringLiteral("userReportType_id"))->setAsInteger(2);
    if (r.categoryId > 0) {
        table.fieldByName(QStringLiteral("userReportCategory_id"))->setAsInteger(r.categoryId);
        table.fieldByName(QStringLiteral("userReportCategory"))->setAsString(r.categoryName);
    }
    if (TFmInterface* source = window.sourceInterface())
        table.fieldByName(QStringLiteral("source_fi"))->setAsString(source->objectName().mid(2));
    table.fieldByName(QStringLiteral("reportXml"))->setAsString(TValueXml::write(window.definition()));
    showRow();
    fillList(true);
    fillList(false);
}

void TfmSummarySaveDialog::showRow()
{
    edName->setText(table.fieldByName(QStringLiteral("name"))->asString());
    edCategory->setText(table.fieldByName(QStringLiteral("userReportCategory"))->asString());
    edDescr->setPlainText(table.fieldByName(QStringLiteral("descr"))->asString());
    chbPublic->setChecked(table.fieldByName(QStringLiteral("isPublic"))->asInteger() == 1);
    chbMenu->setChecked(table.fieldByName(QStringLiteral("menu"))->asInteger() == 1);
}

void TfmSummarySaveDialog::takeRow()
{
    if (!table.isEditing())
        table.edit();
    table.fieldByName(QStringLiteral("name"))->setAsString(edName->text());
    table.fieldByName(QStringLiteral("descr"))->setAsString(edDescr->toPlainText());
    table.fieldByName(QStringLiteral("isPublic"))->setAsInteger(chbPublic->isChecked() ? 1 : 0);
    table.fieldByName(QStringLiteral("menu"))->setAsInteger(chbMenu->isChecked() ? 1 : 0);
}

void TfmSummarySaveDialog::fillList(bool roles)
{
    m_filling = true;
    QTreeWidget* list = roles ? lvRoles : lvUsers;
    TJTable& t = roles ? tbR : tbU;
    list->clear();
    for (int i = 0; i < t.recordCount(); ++i) {
        const TBookmark rec = t.recordAt(i);
        auto* item = new QTreeWidgetItem(list, {t.fieldByName(QStringLiteral("name"))->valueAt(rec).toString()});
        item->setData(0, Qt::UserRole, t.fieldByName(QStringLiteral("id"))->valueAt(rec).toInt());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, t.fieldByName(QStringLiteral("checked"))->valueAt(rec).toInt() == 1 ? Qt::Checked
                                                                                                  : Qt::Unchecked);
    }
    m_filling = false;
}

void TfmSummarySaveDialog::setChecked(bool roles, int id, bool on)
{
    TJTable& t = roles ? tbR : tbU;
    const TBookmark current = t.isEmpty() ? TBookmark() : t.getBookmark();
    if (t.locate(QStringLiteral("id"), TJValue(id))) {
        t.edit();
        t.fieldByName(QStringLiteral("checked"))->setAsInteger(on ? 1 : 0);
        t.post();
    }
    if (!t.isEmpty())
        t.gotoBookmark(current);
    QTreeWidget* list = roles ? lvRoles : lvUsers;
    m_filling = true;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
            list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
}

bool TfmSummarySaveDialog::isChecked(bool roles, int id) const
{
    const TJTable& t = roles ? tbR : tbU;
    for (int i = 0; i < t.recordCount(); ++i) {
        const TBookmark rec = t.recordAt(i);
        if (t.fieldByName(QStringLiteral("id"))->valueAt(rec).toInt() == id)
            return t.fieldByName(QStringLiteral("checked"))->valueAt(rec).toInt() == 1;
    }
    return false;
}

QList<int> TfmSummarySaveDialog::listed(bool roles) const
{
    const TJTable& t = roles ? tbR : tbU;
    QList<int> ids;
    for (int i = 0; i < t.recordCount(); ++i)
        ids << t.fieldByName(QStringLiteral("id"))->valueAt(t.recordAt(i)).toInt();
    return ids;
}

void TfmSummarySaveDialog::selectAll(bool roles, bool on)
{
    for (int id : listed(roles))
        setChecked(roles, id, on);
}

void TfmSummarySaveDialog::saveReport()
{
    SaveWaitCursor wait;
    takeRow();
    table.post();
    // The shares: what is ticked and not yet shared is added, what is shared
    // and no longer ticked goes.
    struct Share {
        TJTable* list;
        TJTable* rows;
        const char* field;
    };
    for (const Share& s : {Share{&tbR, &tbRole, "role_id"}, Share{&tbU, &tbUser, "user_id"}}) {
        for (int i = 0; i < s.list->recordCount(); ++i) {
            const TBookmark rec = s.list->recordAt(i);
            const int id = s.list->fieldByName(QStringLiteral("id"))->valueAt(rec).toInt();
            const bool on = s.list->fieldByName(QStringLiteral("checked"))->valueAt(rec).toInt() == 1;
            const bool shared = s.rows->locate(QLatin1String(s.field), TJValue(id));
            if (on && !shared) {
                s.rows->append();
                s.rows->fieldByName(QLatin1String(s.field))->setAsInteger(id);
                s.rows->post();
            } else if (!on && shared) {
                s.rows->deleteRecord();
            }
        }
    }
    TField* category = table.fieldByName(QStringLiteral("userReportCategory_id"));
    if (category->isNull() || category->asInteger() == 0) {
        // The name goes as a parameter: a translation may hold a quote.
        TJTable other;
        other.JClient = m_client;
        other.SQL = {QStringLiteral("select first 1 id, name from tbUserReportCategory where lower(name) = ?")};
        other.addParam(TJValue(Translate(QStringLiteral("Прочее")).toLower()));
        other.selectFromDB(30);
        if (!other.isEmpty()) {
            table.edit();
            category->setAsInteger(other.fieldByName(QStringLiteral("id"))->asInteger());
            table.fieldByName(QStringLiteral("userReportCategory"))
                ->setAsString(other.fieldByName(QStringLiteral("name"))->asString());
            table.post();
        }
    }
    const int posted = table.applyToDB();
    const int id = posted > 0 ? posted : table.fieldByName(QStringLiteral("id"))->asInteger();
    sel.recordId = QString::number(id);

    TSummaryReport r;
    r.id = id;
    r.name = table.fieldByName(QStringLiteral("name"))->asString();
    r.categoryId = category->asInteger();
    r.categoryName = table.fieldByName(QStringLiteral("userReportCategory"))->asString();
    r.descr = table.fieldByName(QStringLiteral("descr"))->asString();
    r.isPublic = table.fieldByName(QStringLiteral("isPublic"))->asInteger() == 1;
    if (m_window)
        m_window->setReport(r);

    const QString user = QString::number(m_client->getUserID());
    TSystemRequests requests(*m_client);
    if (table.fieldByName(QStringLiteral("menu"))->asInteger() == 1) {
        const TJValue there = requests.selectValue(QStringLiteral("select id from tbUserReportMenu where userReport_id = ")
                                                   + QString::number(id) + QStringLiteral(" and user_id = ") + user);
        if (there.isNull())
            requests.execSQL(QStringLiteral("insert into tbUserReportMenu (user_id, userReport_id) values (") + user
                             + QStringLiteral(", ") + QString::number(id) + u')');
    } else {
        requests.execSQL(QStringLiteral("delete from tbUserReportMenu where userReport_id = ") + QString::number(id)
                         + QStringLiteral(" and user_id = ") + user);
    }
    RebuildUserReportMenu();
}

void TfmSummarySaveDialog::done(int result)
{
    // The report is written before the dialog closes; a refused post keeps it.
    if (result == QDialog::Accepted && !Guarded([&] { saveReport(); }))
        return;
    QDialog::done(result);
}

bool TfmSummarySaveDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edCategory && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && opensChooser(text[0])) {
            Guarded([&] {
                takeRow();
                chooseCategory()(*this, text);
                showRow();
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zx
