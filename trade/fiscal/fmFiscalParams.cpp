/*
 * Reads one server setting into a modal dialog and writes it back from the controls. The
 * constructor builds and wires the widgets, and showEvent starts a timer whose tick runs
 * loadSettings. From then on the account list and the recipients' ids live in m_accounts and
 * m_employeeIds, the grid and the names line being redrawn from them, while the other values stay
 * in their controls until saveSettings collects them. Edits raise m_modified, which askClose
 * consults on the way out; m_closing marks a close already decided, so that no second question
 * follows.
 */
#include "trade/fiscal/fmFiscalParams.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/controls/FolderTree.h"
#include "trade/fiscal/fmFiscalParamsEmployeeDialog.h"
#include "trade/fiscal/fmFiscalParamsKitOnline.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Shared by loadSettings and saveSettings, so that reading and writing address the same setting.
constexpr int kFiscalParamsSetting = 1030;

} // namespace

// Builds the form without asking the server for anything. The connection is kept as a plain
// pointer and used by the later load, queries and save, so it must outlive the dialog.
TfmFiscalParams::TfmFiscalParams(TJTransport* connection, QWidget* parent) : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmFiscalParams"));
    setWindowTitle(QStringLiteral("Параметры фискализации"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(620, 640);

    auto* servers = new QGroupBox(QStringLiteral("Фискальные серверы"), this);
    chbOwnServer = new QCheckBox(QStringLiteral("Фискальный сервер Зорвикса"), servers);
    chbOwnServer->setObjectName(QStringLiteral("chbOwnServer"));
    chbKitOnline = new QCheckBox(QStringLiteral("Kit Online"), servers);
    chbKitOnline->setObjectName(QStringLiteral("chbKitOnline"));
    grAccounts = new QTableWidget(0, 3, servers);
    grAccounts->setObjectName(QStringLiteral("grAccounts"));
    grAccounts->setHorizontalHeaderLabels(
        {QStringLiteral("Организация"), QStringLiteral("ID организации"), QStringLiteral("Логин")});
    grAccounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grAccounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grAccounts->verticalHeader()->hide();
    grAccounts->horizontalHeader()->setStretchLastSection(true);
    grAccounts->setColumnWidth(0, 200);
    grAccounts->setColumnWidth(1, 110);
    btAccountAdd = new QPushButton(QStringLiteral("Добавить"), servers);
    btAccountAdd->setObjectName(QStringLiteral("btAccountAdd"));
    btAccountEdit = new QPushButton(QStringLiteral("Изменить"), servers);
    btAccountEdit->setObjectName(QStringLiteral("btAccountEdit"));
    btAccountDelete = new QPushButton(QStringLiteral("Удалить"), servers);
    btAccountDelete->setObjectName(QStringLiteral("btAccountDelete"));
    chbProprietary = new QCheckBox(QStringLiteral("Проприетарный сервер"), servers);
    chbProprietary->setObjectName(QStringLiteral("chbProprietary"));
    edOther = new QLineEdit(servers);
    edOther->setObjectName(QStringLiteral("edOther"));
    chbCheckbox = new QCheckBox(QStringLiteral("Сервис Checkbox"), servers);
    chbCheckbox->setObjectName(QStringLiteral("chbCheckbox"));
    auto* accountButtons = new QVBoxLayout;
    accountButtons->addWidget(btAccountAdd);
    accountButtons->addWidget(btAccountEdit);
    accountButtons->addWidget(btAccountDelete);
    accountButtons->addStretch(1);
    auto* accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(20, 0, 0, 0);
    accountRow->addWidget(grAccounts, 1);
    accountRow->addLayout(accountButtons);
    auto* otherRow = new QHBoxLayout;
    otherRow->setContentsMargins(20, 0, 0, 0);
    otherRow->addWidget(edOther);
    auto* serversLayout = new QVBoxLayout(servers);
    serversLayout->addWidget(chbOwnServer);
    serversLayout->addWidget(chbKitOnline);
    serversLayout->addLayout(accountRow, 1);
    serversLayout->addWidget(chbProprietary);
    serversLayout->addLayout(otherRow);
    serversLayout->addWidget(chbCheckbox);

    auto* more = new QGroupBox(QStringLiteral("Дополнительно"), this);
    edMaxDelay = new QSpinBox(more);
    edMaxDelay->setObjectName(QStringLiteral("edMaxDelay"));
    edMaxDelay->setRange(0, 65535);
    cbDelayUnit = new QComboBox(more);
    cbDelayUnit->setObjectName(QStringLiteral("cbDelayUnit"));
    cbDelayUnit->addItems({QStringLiteral("мин."), QStringLiteral("ч."), QStringLiteral("д.")});
    auto* delayRow = new QHBoxLayout(more);
    delayRow->addWidget(new QLabel(QStringLiteral("Максимальная задержка формирования чека:"), more));
    delayRow->addWidget(edMaxDelay);
    delayRow->addWidget(cbDelayUnit);
    delayRow->addStretch(1);

    auto* notices = new QGroupBox(QStringLiteral("Уведомления о несформированных и неотправленных чеках"), this);
    edRecipients = new QLineEdit(notices);
    edRecipients->setObjectName(QStringLiteral("edRecipients"));
    edRecipients->setReadOnly(true);
    btRecipients = new QToolButton(notices);
    btRecipients->setObjectName(QStringLiteral("btRecipients"));
    btRecipients->setText(QStringLiteral("..."));
    chbMail = new QCheckBox(QStringLiteral("E-mail"), notices);
    chbMail->setObjectName(QStringLiteral("chbMail"));
    chbSms = new QCheckBox(QStringLiteral("SMS"), notices);
    chbSms->setObjectName(QStringLiteral("chbSms"));
    auto* noticesLayout = new QGridLayout(notices);
    noticesLayout->addWidget(new QLabel(QStringLiteral("Получатели:"), notices), 0, 0);
    noticesLayout->addWidget(edRecipients, 0, 1);
    noticesLayout->addWidget(btRecipients, 0, 2);
    auto* ways = new QHBoxLayout;
    ways->addWidget(chbMail);
    ways->addWidget(chbSms);
    ways->addStretch(1);
    noticesLayout->addLayout(ways, 1, 1, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(servers, 1);
    layout->addWidget(more);
    layout->addWidget(notices);
    layout->addLayout(MakeOkCancelRow(this, btOk, btCancel));

    // The clicked signal comes from the user and not from setChecked, so loading does not pass
    // through here; loadSettings therefore has to call updateStates itself.
    for (QCheckBox* box : {chbOwnServer, chbKitOnline, chbProprietary, chbCheckbox, chbMail, chbSms})
        connect(box, &QCheckBox::clicked, this, [this] {
            updateStates();
            setModified();
        });
    // Unlike textChanged, textEdited stays silent on setText, so filling the field in loadSettings
    // does not count as an edit.
    connect(edOther, &QLineEdit::textEdited, this, [this] { setModified(); });
    // The delay is part of the setting too: a change of it alone is saved.
    connect(edMaxDelay, &QSpinBox::valueChanged, this, [this] { setModified(); });
    // This signal, like the spin box's valueChanged, also fires when code sets the value. The
    // m_loading test in setModified keeps the load from marking the dialog as changed.
    connect(cbDelayUnit, &QComboBox::currentIndexChanged, this, [this] { setModified(); });
    connect(btAccountAdd, &QPushButton::clicked, this, [this] { Guarded([this] { addAccount(); }); });
    connect(btAccountEdit, &QPushButton::clicked, this, [this] { Guarded([this] { editAccount(); }); });
    connect(grAccounts, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { editAccount(); }); });
    connect(btAccountDelete, &QPushButton::clicked, this, [this] { Guarded([this] { deleteAccount(); }); });
    connect(btRecipients, &QToolButton::clicked, this, [this] { Guarded([this] { chooseRecipients(); }); });
    // The dialog closes only when saveSettings neither raised nor returned false. In both other
    // cases it stays open with the user's edits still in place.
    connect(btOk, &QPushButton::clicked, this, [this] {
        bool saved = false;
        if (Guarded([&] { saved = saveSettings(); }) && saved) {
            m_closing = true;
            accept();
        }
    });
    connect(btCancel, &QPushButton::clicked, this, &TfmFiscalParams::reject);

    // The caller's account is overwritten only after the dialog was accepted, so a cancelled edit
    // leaves it untouched.
    accountDialog = [this](TFiscalKitOnlineAccount& account) {
        TfmFiscalParamsKitOnline dialog(this);
        dialog.setAccount(account);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        account = dialog.account();
        return true;
    };
    // The outcome of exec() is ignored on purpose: closing the dialog and answering Yes to its
    // question rejects it, yet result() then holds the new list. After a plain cancel result() is
    // the list passed in.
    recipientsDialog = [this](const QString& ids) {
        TfmFiscalParamsEmployeeDialog dialog(m_connection, ids, this);
        dialog.exec();
        return dialog.result();
    };

    // One tick after showing, the load runs from the event loop, so showEvent has returned before
    // the server is asked.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            loadSettings();
        } catch (const Error& e) {
            // After a failed load the controls do not reflect the setting. Clearing m_modified and
            // calling the base reject() closes the dialog without offering to save them.
            ShowWarning(e.message());
            m_modified = false;
            m_closing = true;
            QDialog::reject();
        }
    });
    // Before the load no service is ticked, so this hides the account controls and the address
    // field from the start.
    updateStates();
    TranslateComponent(this);
}

// A dialog can be shown more than once. The m_loaded test prevents a second read, which would
// replace edits not yet saved.
void TfmFiscalParams::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded && !m_closing)
        Timer1->start();
}

// Used by the control signals, some of which also fire while loadSettings fills the form; those
// are ignored.
void TfmFiscalParams::setModified()
{
    if (!m_loading)
        m_modified = true;
}

// Shows the details of Kit Online and of the proprietary server only while their boxes are ticked.
// Hiding clears nothing: the accounts and the text remain, return when the box is ticked again,
// and are still handed over by saveSettings.
void TfmFiscalParams::updateStates()
{
    const bool kit = chbKitOnline->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(grAccounts), static_cast<QWidget*>(btAccountAdd),
                       static_cast<QWidget*>(btAccountEdit), static_cast<QWidget*>(btAccountDelete)}) {
        w->setEnabled(kit);
        w->setVisible(kit);
    }
    edOther->setEnabled(chbProprietary->isChecked());
    edOther->setVisible(chbProprietary->isChecked());
}

void TfmFiscalParams::loadSettings()
{
    // Set before the request, so a load that raises is not started again by a later showEvent.
    m_loaded = true;
    m_loading = true;
    // The destructor lowers m_loading on every way out, an exception from a query included. Left
    // raised, the flag would make setModified ignore later edits.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_loading};

    const TFiscalParams p = TFiscalParams::parse(TSystemRequests(*m_connection).getConst(kFiscalParamsSetting, 30));
    // The services are bits of one number, each tested separately, so several boxes can be ticked
    // at once. saveSettings builds the number back from the same constants.
    const int services = p.services();
    chbOwnServer->setChecked(services & TFiscalParams::kOwnServer);
    chbKitOnline->setChecked(services & TFiscalParams::kKitOnline);
    chbProprietary->setChecked(services & TFiscalParams::kProprietary);
    chbCheckbox->setChecked(services & TFiscalParams::kCheckbox);
    updateStates();

    m_accounts.clear();
    // Each account is copied because its firm name is looked up here by firmId, with one query per
    // account. A firm that is not found gives an empty name, and the account is still listed.
    for (TFiscalKitOnlineAccount a : p.kitOnline) {
        TJTable firm;
        firm.JClient = m_connection;
        firm.SQL = {QStringLiteral("select name from tbFirm where id = ") + QString::number(a.firmId)};
        firm.selectFromDB(30);
        firm.first();
        a.firm = firm.isEmpty() ? QString() : firm.fieldByName(QStringLiteral("name"))->asString();
        m_accounts.push_back(a);
    }
    showAccounts();

    // The stored delay is split into a number and a unit, the unit being an index into
    // cbDelayUnit: 0 minutes, 1 hours, 2 days. A value of 2 with unit 1 thus reads as two hours.
    // Reordering the combo's items would change what saved delays mean.
    const TFiscalDelay delay = FiscalDelayDisplay(p.maxDelay);
    edMaxDelay->setValue(delay.value);
    cbDelayUnit->setCurrentIndex(delay.unit);
    edOther->setText(p.other);
    // Only the value 1 ticks a box; any other number shows as off and is written as 0 by the next
    // save.
    chbMail->setChecked(p.notifyByMail == 1);
    chbSms->setChecked(p.notifyBySms == 1);
    // Parsing the ids and joining them again gives the list the form chooseRecipients compares
    // against, and means the SQL below is built from parsed numbers instead of the stored text.
    m_employeeIds = FiscalParamIdList(FiscalParamIds(p.notifiedEmployeeIds));
    showRecipients();
    m_modified = false;
}

// Redraws the grid from m_accounts, row n showing account n; editAccount and deleteAccount rely on
// that match, so the grid must not be sorted on its own.
void TfmFiscalParams::showAccounts()
{
    // Read before the row count changes, since shrinking the table can move the current row.
    const int current = grAccounts->currentRow();
    grAccounts->setRowCount(int(m_accounts.size()));
    for (int row = 0; row < int(m_accounts.size()); ++row) {
        const TFiscalKitOnlineAccount& a = m_accounts[size_t(row)];
        grAccounts->setItem(row, 0, new QTableWidgetItem(a.firm));
        grAccounts->setItem(row, 1, new QTableWidgetItem(QString::number(a.companyId)));
        grAccounts->setItem(row, 2, new QTableWidgetItem(a.login));
    }
    // Keeps the selection near where it was. With three accounts and row 2 deleted, two remain and
    // 2 is bounded to 1; a current row of -1 becomes 0. An empty list has no row to select.
    if (!m_accounts.empty())
        grAccounts->setCurrentCell(qBound(0, current, int(m_accounts.size()) - 1), 0);
}

void TfmFiscalParams::showRecipients()
{
    // An empty list would produce "in ()", which is not valid SQL, so the field is cleared without
    // a query.
    if (m_employeeIds.isEmpty()) {
        edRecipients->clear();
        return;
    }
    TJTable t;
    t.JClient = m_connection;
    t.SQL = {QStringLiteral("select name from tbEmployee where id in (") + m_employeeIds + QStringLiteral(")")
             + QStringLiteral(" order by name")};
    t.selectFromDB(30);
    QStringList names;
    for (t.first(); !t.eof(); t.next())
        names << t.fieldByName(QStringLiteral("name"))->asString();
    // An id with no employee behind it is missing from this text but stays in m_employeeIds and is
    // saved with it.
    edRecipients->setText(names.join(QStringLiteral("; ")));
}

// Any question comes first, so answering No returns before anything has been written.
bool TfmFiscalParams::saveSettings()
{
    const bool byMail = chbMail->isChecked();
    const bool bySms = chbSms->isChecked();
    // The contacts are fetched only when a way of notifying is ticked and there are recipients;
    // otherwise there is nobody to check.
    if ((byMail || bySms) && !m_employeeIds.isEmpty()) {
        TJTable t;
        t.JClient = m_connection;
        t.SQL = {QStringLiteral("select name, mobilePhone, mail from tbEmployee where id in (") + m_employeeIds
                 + QStringLiteral(") order by name")};
        t.selectFromDB(30);
        std::vector<TFiscalRecipient> recipients;
        // A missing or null column becomes an empty string, so an employee without a phone or mail
        // still reaches the check below.
        const auto text = [&t](const char* name) {
            const TField* f = t.findField(QLatin1String(name));
            return f && !f->isNull() ? f->asString() : QString();
        };
        for (t.first(); !t.eof(); t.next())
            recipients.push_back({text("name"), text("mobilePhone"), text("mail")});
        // An empty question means there is nothing to ask, and saving goes on.
        const QString question = FiscalRecipientsQuestion(recipients, byMail, bySms);
        if (!question.isEmpty() && !AskYesNo(question))
            return false;
    }
    TFiscalParams p;
    p.fiscalServer = (chbOwnServer->isChecked() ? TFiscalParams::kOwnServer : 0)
                     | (chbKitOnline->isChecked() ? TFiscalParams::kKitOnline : 0)
                     | (chbProprietary->isChecked() ? TFiscalParams::kProprietary : 0)
                     | (chbCheckbox->isChecked() ? TFiscalParams::kCheckbox : 0);
    p.kitOnline = m_accounts;
    // Turns the number and the unit index back into minutes, the counterpart of FiscalDelayDisplay
    // in loadSettings.
    p.maxDelay = FiscalDelayMinutes(edMaxDelay->value(), cbDelayUnit->currentIndex());
    p.other = edOther->text();
    p.notifyByMail = byMail ? 1 : 0;
    p.notifyBySms = bySms ? 1 : 0;
    p.notifiedEmployeeIds = m_employeeIds;
    TSystemRequests(*m_connection).setConst(kFiscalParamsSetting, p.toXml(), 30);
    // Reached only when setConst did not raise. After a failed write the flag stays up, so closing
    // still asks about the changes.
    m_modified = false;
    return true;
}

// The new account is filled in a local object and joins the list only after the dialog was
// confirmed. The last row is then selected: with two accounts before, that is row 2.
void TfmFiscalParams::addAccount()
{
    TFiscalKitOnlineAccount a;
    if (!accountDialog || !accountDialog(a))
        return;
    m_accounts.push_back(a);
    showAccounts();
    grAccounts->setCurrentCell(int(m_accounts.size()) - 1, 0);
    m_modified = true;
}

// Works on a copy, so cancelling or an exception leaves the list as it was. With no current row
// the index is -1 and nothing happens.
void TfmFiscalParams::editAccount()
{
    const int row = grAccounts->currentRow();
    if (row < 0 || row >= int(m_accounts.size()))
        return;
    TFiscalKitOnlineAccount a = m_accounts[size_t(row)];
    if (!accountDialog || !accountDialog(a))
        return;
    m_accounts[size_t(row)] = a;
    showAccounts();
    // Confirming the dialog counts as a change even when its fields were left as they were.
    m_modified = true;
}

// Removes the account from memory without asking; the server keeps it until saveSettings runs.
// showAccounts then picks the neighbouring row.
void TfmFiscalParams::deleteAccount()
{
    const int row = grAccounts->currentRow();
    if (m_accounts.empty() || row < 0 || row >= int(m_accounts.size()))
        return;
    m_accounts.erase(m_accounts.begin() + row);
    showAccounts();
    m_modified = true;
}

void TfmFiscalParams::chooseRecipients()
{
    if (!recipientsDialog)
        return;
    // The returned text is brought to the same form as m_employeeIds, so a mere difference in
    // formatting is not taken for a change.
    const QString ids = FiscalParamIdList(FiscalParamIds(recipientsDialog(m_employeeIds)));
    if (ids == m_employeeIds)
        return;
    // Stored and marked before the names are queried: if showRecipients raises, the new choice is
    // still kept and saved.
    m_employeeIds = ids;
    m_modified = true;
    showRecipients();
}

// Returns true when the dialog may close. Nothing is asked if the close is already decided or
// nothing changed.
bool TfmFiscalParams::askClose()
{
    if (m_closing || !m_modified)
        return true;
    return AskSaveChanges([this] {
        bool saved = false;
        // Reports failure both when saveSettings raised and when the user declined its recipients
        // question.
        return Guarded([&] { saved = saveSettings(); }) && saved;
    });
}

// The Cancel button and the Esc key both arrive here, so they get the same question as the
// window's close button.
void TfmFiscalParams::reject()
{
    if (!askClose())
        return;
    m_closing = true;
    QDialog::reject();
}

void TfmFiscalParams::closeEvent(QCloseEvent* event)
{
    if (!askClose()) {
        event->ignore();
        return;
    }
    // Must precede the base handler, which calls the virtual reject() for a visible dialog;
    // without the flag askClose could ask a second time.
    m_closing = true;
    QDialog::closeEvent(event);
}

} // namespace zx
