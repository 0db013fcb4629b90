/*
 * Lets a user create, edit, rename, delete and hide the print forms that belong to one interface.
 * The main dialog merges the built-in reports and the stored ones from the owner's template cache
 * into m_list, where an id below 1 marks a built-in. Its commands act on the current row of m_list
 * and check the user's permission before changing a stored report. A change goes to the database
 * first, then to the cache and the list, so a failed request leaves the local copies as they were.
 * Hide marks are collected when the dialog is closed through its button.
 */
#include "framework/dialogs/fmPrintReports.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/grid/DataSetModel.h"
#include "framework/report/ReportDesigner.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zx {

namespace {

// Handed to each database request made here.
constexpr int kTimeOut = 30;

// Turns text into an SQL string literal by doubling its single quotes: form's becomes 'form''s'.
// Needed where a statement is assembled as text, as in rename.
QString sqlQuoted(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// Ties the wait cursor to a scope, so it is restored on an exception as well. Qt stacks override
// cursors, so each set needs its own restore.
struct TReportsWaitCursor {
    TReportsWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TReportsWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- TfmPrintReportCreate -------------------------------------------------

TfmPrintReportCreate::TfmPrintReportCreate(TPrintReports& owner, TDataSet& list, const QString& interfaceName,
                                           QWidget* parent)
    : QDialog(parent), edName(new QLineEdit(this)), edTemplate(new QComboBox(this)), m_owner(owner),
      m_interfaceName(interfaceName)
{
    setObjectName(QStringLiteral("TfmPrintReportCreate"));
    // By default templates are looked up through the owner, which has to outlive the dialog as it
    // is captured by reference. TfmPrintReports replaces this to resolve its built-in reports too.
    LoadReport = [&owner](int id) -> TReport& { return owner.getPrintReport(id); };
    setWindowTitle(Translate(QStringLiteral("Создание печатной формы")));
    edName->setObjectName(QStringLiteral("edName"));
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    // The first entry carries an invalid value and stands for no template. Zero couldn't serve for
    // that, because it is the id of the first built-in report.
    edTemplate->addItem(QString(), QVariant());
    // The list belongs to the calling dialog and drives its grid, so its position is put back
    // after the walk.
    const TBookmark at = list.getBookmark();
    for (list.first(); !list.eof(); list.next())
        edTemplate->addItem(list.fieldByName(QStringLiteral("name"))->asString(),
                            list.fieldByName(QStringLiteral("id"))->asInteger());
    if (list.bookmarkValid(at))
        list.gotoBookmark(at);
    auto* form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Наименование:")), edName);
    form->addRow(Translate(QStringLiteral("Шаблон:")), edTemplate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmPrintReportCreate::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmPrintReportCreate::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TfmPrintReportCreate::create()
{
    // The trimmed name is written back to the box, because the caller reads it from there for its
    // own list. A name of spaces alone counts as empty.
    const QString name = edName->text().trimmed();
    edName->setText(name);
    if (name.isEmpty())
        throw Error(Translate(QStringLiteral("Укажите наименование печатной формы.")));
    const QVariant chosen = edTemplate->currentData();
    // Without a template the report starts out cleared, so nothing of an earlier failed attempt
    // stays in m_report.
    if (!chosen.isValid()) {
        m_report.clear();
    } else {
        m_report.assign(LoadReport(chosen.toInt()));
    }
    // Set after the template has been assigned, so that the typed name is the one saved in the
    // body.
    m_report.name = name;
    const QString body = m_report.saveToText();
    TJClient* client = m_owner.JClient;
    if (!client)
        throw Error(QStringLiteral("Property JClient is not defined (TfmPrintReportCreate)."));
    // The record is stored under this interface's name and the current user's id; the constructor
    // of TfmPrintReports filters by the first and its check method compares the second.
    m_newId = int(TSystemRequests(*client).insertRec(
        QStringLiteral("tbPrintReport"), QStringLiteral("id;name;parent_form;report_body;sys_user_id"),
        {TJValue(name), TJValue(m_interfaceName), TJValue(body), TJValue(client->getUserID())}, kTimeOut));
    TJTable& cached = m_owner.templates();
    // An open cache gets the new record by hand, which spares reading it again. A cache that isn't
    // open is left alone.
    if (cached.active()) {
        cached.append();
        cached.fieldByName(QStringLiteral("id"))->setAsInteger(m_newId);
        cached.fieldByName(QStringLiteral("name"))->setAsString(name);
        cached.fieldByName(QStringLiteral("parent_form"))->setAsString(m_interfaceName);
        cached.fieldByName(QStringLiteral("report_body"))->setAsString(body);
        cached.fieldByName(QStringLiteral("sys_user_id"))->setAsInteger(client->getUserID());
        cached.fieldByName(QStringLiteral("sys_user"))->setAsString(client->getUserName());
        cached.post();
    }
}

void TfmPrintReportCreate::accept()
{
    // The dialog closes only after a successful create; otherwise it stays open with the input.
    if (Guarded([&] { create(); }))
        QDialog::accept();
}

// ---- TfmPrintReportRename -------------------------------------------------

TfmPrintReportRename::TfmPrintReportRename(int id, const QString& name, TJClient& client, QWidget* parent)
    : QDialog(parent), edName(new QLineEdit(this)), m_id(id), m_client(client), m_name(name)
{
    setObjectName(QStringLiteral("TfmPrintReportRename"));
    setWindowTitle(Translate(QStringLiteral("Наименование печатной формы")));
    edName->setObjectName(QStringLiteral("edName"));
    edName->setText(name);
    auto* form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Наименование:")), edName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmPrintReportRename::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmPrintReportRename::reject);
    // Enter in the name is OK, Esc is Cancel: the dialog's own default keys.
    connect(edName, &QLineEdit::returnPressed, this, &TfmPrintReportRename::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TfmPrintReportRename::rename()
{
    const QString name = edName->text().trimmed();
    edName->setText(name);
    if (name.isEmpty())
        throw Error(Translate(QStringLiteral("Укажите наименование печатной формы.")));
    // The name goes into the statement as text and so must pass through sqlQuoted; the id is a
    // number and needs no quoting.
    TSystemRequests(m_client).execSQL(
        QStringLiteral("update tbPrintReport set name = ") + sqlQuoted(name) + QStringLiteral(" where id = ")
            + QString::number(m_id),
        kTimeOut);
    // Changed only after the statement has run, so a failed attempt leaves the old name in place.
    m_name = name;
}

void TfmPrintReportRename::accept()
{
    // As with creation, a failed rename keeps the dialog open for another try.
    if (Guarded([&] { rename(); }))
        QDialog::accept();
}

// ---- TfmPrintReports ------------------------------------------------------

TfmPrintReports::TfmPrintReports(TPrintReports& owner, const std::vector<TReport*>& reports, QWidget* form,
                                 const QString& interfaceName, TBeforePrintProc beforePrint, QWidget* parent)
    : QDialog(parent), m_owner(owner), m_reports(reports), m_form(form), m_interfaceName(interfaceName),
      m_beforePrint(std::move(beforePrint))
{
    setObjectName(QStringLiteral("TfmPrintReports"));
    setWindowTitle(Translate(QStringLiteral("Настройка печатных форм")));
    // The designer and both sub-dialogs are reached through replaceable callables, so the commands
    // can run without showing those windows.
    Design = [this](TReport& report) { return TfmReportDesigner::designReport(report, this); };
    ExecCreate = [](TfmPrintReportCreate& d) { return d.exec() == QDialog::Accepted; };
    ExecRename = [](TfmPrintReportRename& d) { return d.exec() == QDialog::Accepted; };

    m_list.addField(QStringLiteral("id"), TFieldType::Integer);
    m_list.addField(QStringLiteral("name"), TFieldType::String, 300)->setDisplayLabel(Translate(QStringLiteral("Наименование")));
    m_list.addField(QStringLiteral("sys_user"), TFieldType::String, 100)->setDisplayLabel(Translate(QStringLiteral("Автор")));
    m_list.addField(QStringLiteral("sys_user_id"), TFieldType::Integer);
    m_list.addField(QStringLiteral("hidden"), TFieldType::Integer)->setDisplayLabel(Translate(QStringLiteral("Скрыть")));
    m_list.open();

    // The hidden ids come as one string with a semicolon before and after each id, the format that
    // hiddenValue builds.
    const QString hidden = owner.hiddenReports(interfaceName);
    auto addRow = [&](int id, const QString& name, const QString& author, const QVariant& authorId) {
        m_list.append();
        f("id")->setAsInteger(id);
        f("name")->setAsString(name);
        // A missing author leaves the fields null; check treats a null author id as belonging to
        // nobody.
        if (!author.isEmpty())
            f("sys_user")->setAsString(author);
        if (authorId.isValid())
            f("sys_user_id")->setAsInteger(authorId.toLongLong());
        // The semicolons are part of the search, so that in ";12;-1;" id 12 is found but id 1 is
        // not.
        f("hidden")->setAsInteger(hidden.contains(u';' + QString::number(id) + u';') ? 1 : 0);
        m_list.post();
    };
    // Built-in reports get the negated index as id: 0, -1, -2 and so on. This keeps them apart
    // from stored ones and lets createReport get back to the index.
    for (size_t i = 0; i < m_reports.size(); ++i)
        addRow(-int(i), m_reports[i]->name, QString(), QVariant());
    // The cache has to be filled before its rows are read below.
    owner.ensureTemplates();
    TJTable& cached = owner.templates();
    for (int row = 0; row < cached.recordCount(); ++row) {
        // Record numbers start at 1 while the loop counts from 0.
        cached.setRecNo(row + 1);
        // The cache also holds templates of other interfaces; names are matched without regard to
        // case.
        if (cached.fieldByName(QStringLiteral("parent_form"))->asString().compare(interfaceName, Qt::CaseInsensitive) != 0)
            continue;
        const TField* authorId = cached.fieldByName(QStringLiteral("sys_user_id"));
        addRow(cached.fieldByName(QStringLiteral("id"))->asInteger(),
               cached.fieldByName(QStringLiteral("name"))->asString(),
               cached.fieldByName(QStringLiteral("sys_user"))->asString(),
               authorId->isNull() ? QVariant() : QVariant(authorId->asLargeInt()));
    }
    m_list.first();
    // Has to wait until the rows are in, since addRow writes these same fields.
    setNamesReadOnly(true);

    m_model = new DataSetModel(&m_list, this);
    m_model->setCheckBoxField(QStringLiteral("hidden"));
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setColumnHidden(m_model->columnOf(QStringLiteral("id")), true);
    m_grid->setColumnHidden(m_model->columnOf(QStringLiteral("sys_user_id")), true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(m_model->columnOf(QStringLiteral("name")), QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    // The commands work on the current record of m_list, so a new current row in the grid is
    // passed on to the model.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_model->setCurrentRow(current.row()); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { Guarded([&] { editReport(); }); });

    auto* commands = new QHBoxLayout;
    auto addButton = [&](const char* caption, std::function<void()> work) {
        auto* b = new QPushButton(Translate(QString::fromUtf8(caption)), this);
        // Push buttons in a QDialog are auto-default; without this, Enter in the grid could
        // trigger a command.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [work] { Guarded(work); });
        commands->addWidget(b);
        return b;
    };
    addButton("Создать печатную форму", [this] { createReport(); });
    addButton("Редактировать печатную форму", [this] { editReport(); });
    addButton("Переименовать печатную форму", [this] { renameReport(); });
    addButton("Удалить печатную форму", [this] { deleteReport(); });
    commands->addStretch();
    addButton("Закрыть", [this] { closeAndStore(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addWidget(m_grid, 1);
    resize(700, 400);
}

TfmPrintReports::~TfmPrintReports()
{
    // m_list is a member and is destroyed before the base class deletes its child objects, the
    // model among them. Detaching it here keeps the model from holding a pointer to a destroyed
    // list.
    m_model->setDataSet(nullptr);
}

void TfmPrintReports::setNamesReadOnly(bool on)
{
    // The grid edits only the hidden mark; the commands change the rest.
    f("name")->setReadOnly(on);
    f("sys_user")->setReadOnly(on);
    f("sys_user_id")->setReadOnly(on);
    f("id")->setReadOnly(on);
}

bool TfmPrintReports::isAdmin() const
{
    TJClient* client = m_owner.JClient;
    // The login is compared without regard to case; with no client nobody is an administrator.
    return client && client->login().compare(QStringLiteral("Admin"), Qt::CaseInsensitive) == 0;
}

// Throws unless the current row may be changed. Built-in reports, with ids below 1, are refused to
// everyone, administrators included. A stored report is open to an administrator or to the user
// whose id it carries. The two texts are the messages for these refusals.
void TfmPrintReports::check(const char* builtIn, const char* notAuthor)
{
    if (f("id")->asInteger() < 1)
        throw Error(Translate(QString::fromUtf8(builtIn)));
    TJClient* client = m_owner.JClient;
    if (!isAdmin() && (!client || f("sys_user_id")->isNull() || f("sys_user_id")->asInteger() != client->getUserID()))
        throw Error(Translate(QString::fromUtf8(notAuthor)));
}

// On success the cache is left standing on the found record, which the callers then edit or delete
// directly. A cache that isn't open gives false, and they skip that step.
bool TfmPrintReports::locateCached(int id)
{
    TJTable& cached = m_owner.templates();
    return cached.active() && cached.locate(QStringLiteral("id"), TJValue(id));
}

void TfmPrintReports::createReport()
{
    TfmPrintReportCreate dialog(m_owner, m_list, m_interfaceName, this);
    // Built-in print forms are those of this dialog's form.
    dialog.LoadReport = [this](int id) -> TReport& {
        // Turns a list id back into an index: -2 becomes 2 and needs at least three reports.
        // Widening to 64 bits before negating avoids overflow for the smallest int. Other ids go
        // to the owner.
        if (id <= 0 && size_t(-qint64(id)) < m_reports.size())
            return *m_reports[size_t(-qint64(id))];
        return m_owner.getPrintReport(id);
    };
    if (!ExecCreate(dialog))
        return;
    TJClient* client = m_owner.JClient;
    // The fields are read-only for the grid's sake, so the lock is lifted while the command itself
    // writes them.
    setNamesReadOnly(false);
    m_list.append();
    f("id")->setAsInteger(dialog.newId());
    f("name")->setAsString(dialog.edName->text());
    f("sys_user_id")->setAsInteger(client ? client->getUserID() : 0);
    f("sys_user")->setAsString(client ? client->getUserName() : QString());
    f("hidden")->setAsInteger(0);
    m_list.post();
    setNamesReadOnly(true);
    // The appended row is current now, so the designer opens on it. Leaving the designer without
    // accepting keeps the new report as create stored it.
    editReport(true);
}

void TfmPrintReports::editReport(bool afterCreate)
{
    if (m_list.isEmpty())
        return;
    check("Нельзя редактировать встроенную печатную форму.",
          "Редактировать печатную форму может лишь автор либо администратор.");
    // Id and name are taken before the handler and the designer run, so the save below goes to the
    // report that was chosen.
    const int id = f("id")->asInteger();
    const QString name = f("name")->asString();
    bool done = false;
    {
        TReportsWaitCursor wait;
        // The work is done on m_report rather than on the owner's report, so an abandoned edit
        // doesn't have to be undone there.
        m_report.assign(m_owner.getPrintReport(id));
        m_owner.resetPrintReportTables(m_report);
        m_report.designMode = true;
        // The callback can prepare the report for the form, and by setting done it ends the
        // command before the designer opens. The wait cursor is gone by the end of this block,
        // ahead of any window.
        if (m_beforePrint)
            m_beforePrint(m_form, m_report, true, done);
    }
    // From here on designMode is switched off on each way out, early returns and exceptions
    // included.
    struct TDesignOff {
        TReport& r;
        ~TDesignOff() { r.designMode = false; }
    } designOff{m_report};
    if (done)
        return;
    if (!Design(m_report))
        return;
    // A report just created is saved without the question.
    if (!afterCreate && !AskYesNoFmt(QStringLiteral("Сохранить изменения печатной формы \"%\"?"), {name}))
        return;
    const QString body = m_report.saveToText();
    TJClient* client = m_owner.JClient;
    if (!client)
        throw Error(QStringLiteral("Property JClient is not defined (TfmPrintReports)."));
    // Repeats the save until it succeeds or the user gives up, so that work in the designer isn't
    // lost to a passing failure. Giving up returns before the cache is touched, which therefore
    // keeps the old body. Exceptions other than Error leave the loop and the method.
    for (;;) {
        try {
            TSystemRequests(*client).updateRec(QStringLiteral("tbPrintReport"), QStringLiteral("id;report_body"),
                                               {TJValue(id), TJValue(body)}, kTimeOut);
            break;
        } catch (const Error& e) {
            if (!AskYesNoFmt(QStringLiteral("При сохранении печатной формы возникла ошибка \"%\". Повторить попытку "
                                            "сохранения печатной формы?"),
                             {e.message()}))
                return;
        }
    }
    if (locateCached(id)) {
        TJTable& cached = m_owner.templates();
        cached.edit();
        cached.fieldByName(QStringLiteral("report_body"))->setAsString(body);
        cached.post();
    }
}

void TfmPrintReports::renameReport()
{
    if (m_list.isEmpty())
        return;
    check("Нельзя переименовать встроенную печатную форму.",
          "Переименовать печатную форму может лишь автор либо администратор.");
    const int id = f("id")->asInteger();
    // The dialog updates the database itself; what remains here is to bring the list and the cache
    // in line.
    TfmPrintReportRename dialog(id, f("name")->asString(), *m_owner.JClient, this);
    if (!ExecRename(dialog))
        return;
    setNamesReadOnly(false);
    m_list.edit();
    f("name")->setAsString(dialog.name());
    m_list.post();
    setNamesReadOnly(true);
    if (locateCached(id)) {
        TJTable& cached = m_owner.templates();
        cached.edit();
        cached.fieldByName(QStringLiteral("name"))->setAsString(dialog.name());
        cached.post();
    }
}

void TfmPrintReports::deleteReport()
{
    if (m_list.isEmpty())
        return;
    check("Нельзя удалить встроенную печатную форму.", "Удалить печатную форму может лишь автор либо администратор.");
    // Kept in a variable because the id is needed again for the cache after the database delete.
    const int id = f("id")->asInteger();
    if (!AskOkCancelFmt(QStringLiteral("Печатная форма \"%\" будет удалена."), {f("name")->asString()}))
        return;
    // Runs first: if it throws, the report stays in both the cache and the list.
    TSystemRequests(*m_owner.JClient).execSQL(QStringLiteral("delete from tbPrintReport where id = ") + QString::number(id),
                                              kTimeOut);
    if (locateCached(id))
        m_owner.templates().deleteRecord();
    m_list.deleteRecord();
}

// Builds the string of hidden ids that the constructor reads back: with -1 and 12 ticked it is
// ";-1;12;", with none just ";". Built-in reports are included by their negative or zero ids.
QString TfmPrintReports::hiddenValue()
{
    // A tick just made may still be in an unposted edit; it is posted before the walk moves to
    // other records.
    if (m_list.isEditing())
        m_list.post();
    QString value = QStringLiteral(";");
    const TBookmark at = m_list.getBookmark();
    for (m_list.first(); !m_list.eof(); m_list.next()) {
        if (f("hidden")->asInteger() == 1)
            value += QString::number(f("id")->asInteger()) + u';';
    }
    if (m_list.bookmarkValid(at))
        m_list.gotoBookmark(at);
    return value;
}

void TfmPrintReports::closeAndStore()
{
    // Ticks stay in m_list until this point, when they are handed to the owner as one string.
    m_owner.setHiddenReports(m_interfaceName, hiddenValue());
    accept();
}

} // namespace zx
