/*
 * Turns the report text in a memo into one new row of tbVMAudit. The text comes from a file or is
 * typed in; OK runs save(), which checks the input, drops dump lines where it may, looks for the
 * same report already stored and only then appends and sends a row. save() reports by three
 * outcomes: an exception or false keeps the dialog open, true closes it. Afterwards the member
 * table holds the audit's row, new or found, and newAuditId() reads its id. While open, the dialog
 * is also registered with the first form manager, if there is one.
 */
#include "audit/fmLoadEvaFileDialog.h"

#include "audit/formats/AuditFormatsServices.h"
#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/FolderTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Registering and unregistering both go through this, and both accept null when no manager exists.
TfmManager* loadEvaManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

TfmLoadEvaFileDialog::TfmLoadEvaFileDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmLoadEvaFileDialog"));
    setWindowTitle(QStringLiteral("Загрузка файла отчёта EVA-DTS"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 560);

    auto* kind = new QGroupBox(QStringLiteral("Тип отчёта"), this);
    rbList1 = new QRadioButton(QStringLiteral("List 1"), kind);
    rbList2 = new QRadioButton(QStringLiteral("List 2"), kind);
    rbList1->setObjectName(QStringLiteral("rbList1"));
    rbList2->setObjectName(QStringLiteral("rbList2"));
    // The two buttons exclude each other because they share the group box as parent. save() tests
    // only rbList2, so "List 1" is what it stores in every other case.
    rbList1->setChecked(true);
    auto* kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(rbList1);
    kindLayout->addWidget(rbList2);
    kindLayout->addStretch(1);

    auto* audit = new QGroupBox(QStringLiteral("Аудит"), this);
    auto* form = new QFormLayout(audit);
    edVm = new QLineEdit(audit);
    edVm->setObjectName(QStringLiteral("edVm"));
    // Read-only because the name alone means nothing to save(): setVm() changes the id and the
    // shown name together.
    edVm->setReadOnly(true);
    btVm = new QToolButton(audit);
    btVm->setObjectName(QStringLiteral("btVm"));
    btVm->setText(QStringLiteral("..."));
    auto* vmRow = new QHBoxLayout;
    vmRow->addWidget(edVm, 1);
    vmRow->addWidget(btVm);
    form->addRow(QStringLiteral("Торговый автомат:"), vmRow);
    // This time is stored as audit_dt and is also what storedAuditId() searches by, so a retry
    // finds an earlier save only if the time was left as it was.
    edTime = new QDateTimeEdit(QDateTime::currentDateTime(), audit);
    edTime->setObjectName(QStringLiteral("edTime"));
    edTime->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    edTime->setCalendarPopup(true);
    form->addRow(QStringLiteral("Время:"), edTime);
    cbReason = new QComboBox(audit);
    cbReason->setObjectName(QStringLiteral("cbReason"));
    const char* const reasons[] = {"Запланированный аудит", "Запрос пользователя", "Запуск ТА",      "Инкассация ТА",
                                   "Загрузка ТА",           "Инкассация и загрузка ТА", "Настройка ТА"};
    // The stored reason is the position plus one: "Запланированный аудит" is 1, "Настройка ТА" is
    // 7. Reordering the texts would change the meaning of auditReason_id, and the bound of 7 must
    // match the array's length.
    for (int i = 0; i < 7; ++i)
        cbReason->addItem(QString::fromUtf8(reasons[i]), i + 1);
    form->addRow(QStringLiteral("Причина:"), cbReason);

    auto* file = new QGroupBox(QStringLiteral("Файл отчёта"), this);
    btOpen = new QPushButton(QStringLiteral("Открыть"), file);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    Memo = new QPlainTextEdit(file);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    auto* fileLayout = new QVBoxLayout(file);
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(btOpen);
    openRow->addStretch(1);
    fileLayout->addLayout(openRow);
    fileLayout->addWidget(Memo, 1);

    chbShowAuditCard = new QCheckBox(QStringLiteral("Показать карточку файла аудита ТА"), this);
    chbShowAuditCard->setObjectName(QStringLiteral("chbShowAuditCard"));
    chbShowAuditCard->setChecked(true);
    chbCreateServiceDoc = new QCheckBox(QStringLiteral("Создать документ обслуживания"), this);
    chbCreateServiceDoc->setObjectName(QStringLiteral("chbCreateServiceDoc"));
    chbCreateServiceDoc->setChecked(true);

    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kind);
    layout->addWidget(audit);
    layout->addWidget(file, 1);
    layout->addWidget(chbShowAuditCard);
    layout->addWidget(chbCreateServiceDoc);
    layout->addLayout(buttons);

    connect(btVm, &QToolButton::clicked, this, [this] { Guarded([this] { chooseVm(); }); });
    connect(btOpen, &QPushButton::clicked, this, [this] { Guarded([this] { openFile(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] {
        bool saved = false;
        // Closes only when save() neither raised nor returned false.
        if (Guarded([&] { saved = save(); }) && saved)
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (TfmManager* manager = loadEvaManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        // Remembers that there is something to undo, so that unregister() calls the manager at
        // most once.
        m_registered = true;
    }
    TranslateComponent(this);
}

TfmLoadEvaFileDialog::~TfmLoadEvaFileDialog()
{
    // Covers a dialog destroyed without being closed through done(); after done() this does
    // nothing.
    unregister();
}

// accept() and reject() both end in done(), so this one override takes the form off the manager
// for OK, Cancel and closing the window.
void TfmLoadEvaFileDialog::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmLoadEvaFileDialog::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = loadEvaManager())
        m->deleteForm(this);
}

// Gives 0 for a table not open, a missing or null id and one that is not positive: a row with id
// 57 gives 57, one still at -1 gives 0.
int TfmLoadEvaFileDialog::newAuditId() const
{
    const TField* id = table.active() ? table.findField(QStringLiteral("id")) : nullptr;
    // A record the server refused keeps its temporary negative key.
    return id && !id->isNull() && id->asInteger() > 0 ? int(id->asInteger()) : 0;
}

void TfmLoadEvaFileDialog::setVm(int id, const QString& name)
{
    vmId = id;
    edVm->setText(name);
}

void TfmLoadEvaFileDialog::chooseVm()
{
    // The chooser works on copies that start with the present choice; the dialog's machine changes
    // only when it returns true.
    int id = vmId;
    QString name = edVm->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiVM")), this, QStringLiteral("tbVM"),
                         QStringLiteral("name"), QString(), Translate(QStringLiteral("Выбор ТА")), id, name))
        setVm(id, name);
}

void TfmLoadEvaFileDialog::openFile()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        Translate(QStringLiteral("Файлы отчётов EVA-DTS (*.dts);;Текстовые файлы (*.txt);;Все файлы (*)")));
    // An empty name means the file chooser was cancelled.
    if (!chosen.isEmpty())
        loadFile(chosen);
}

void TfmLoadEvaFileDialog::loadFile(const QString& fileName)
{
    // The file is read before the memo is touched, so a failed read leaves the memo's text. The
    // pairs must be replaced before single carriage returns: the other way round "A\r\nB" would
    // become "A\n\nB", with an empty line added.
    QString text = ReadEvaDtsFile(fileName);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo->setPlainText(text);
}

// The order matters: input is checked first, then the user is asked, then the text is cleaned, and
// the search for a stored copy uses the cleaned text, because that is the form a previous attempt
// would have stored.
bool TfmLoadEvaFileDialog::save()
{
    if (vmId <= 0)
        throw Error(Translate(QStringLiteral("Укажите торговый автомат.")));
    if (Memo->toPlainText().trimmed().isEmpty())
        throw Error(Translate(QStringLiteral("Загрузите файл отчёта.")));
    // Taken untrimmed: the trim above only tests for emptiness and the stored text keeps its outer
    // blanks.
    QString text = Memo->toPlainText();
    QStringList lines = text.split(QLatin1Char('\n'));
    // One row holds one audit, so a text with two or more reports is refused and the count is
    // named in the message.
    const int reports = CountEvaDtsReports(lines);
    if (reports > 1)
        throw Error(TranslateFmt(QStringLiteral("Файл содержит несколько EVA-DTS-отчётов (%). Удалите лишние отчёты."),
                                 {reports}));
    // A report without any trailer may be whole (some machines write none)
    // or cut short: the server would make its service document at once.
    const TDtsTrailer trailer = CheckDtsTrailer(TDtsReport(text));
    // The question comes up only when both conditions hold; with the service document switched
    // off, a report without a trailer is stored without asking.
    if (trailer == TDtsTrailer::Missing && chbCreateServiceDoc->isChecked() && !AskYesNo(DtsTrailerMissingQuestion()))
        return false;
    // One edit of the whole text: a line at a time would repaint the memo
    // and fill its undo history for every line of a long report. A report
    // whose check value covers its dump lines keeps them: without them it
    // would no longer match its own G85 and be refused as damaged.
    if (trailer != TDtsTrailer::Verified) {
        // An equal line count is taken to mean that nothing was removed, and then the memo is left
        // alone.
        const QStringList cleaned = RemoveEvaDtsDumpLines(lines);
        if (cleaned.size() != lines.size()) {
            text = cleaned.join(QLatin1Char('\n'));
            Memo->setPlainText(text);
        }
    }

    // The report travels with the line ends machines write.
    QString wire = text;
    // Reducing to single line feeds first keeps a pair already present from growing: "A\r\nB"
    // would otherwise become "A\r\r\nB".
    wire.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    wire.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // A save the client gave up waiting for may have been stored after all:
    // its retry takes the stored audit instead of storing it twice.
    if (const int stored = storedAuditId(wire)) {
        // Loads the stored row into the same table a new save would fill, so newAuditId() gives
        // its id. The form's program and reason are not written to it.
        table.close();
        table.JClient = m_connection;
        table.TableName = QStringLiteral("tbVMAudit");
        table.KeyField = QStringLiteral("id");
        table.SQL = {QStringLiteral("select id, vm_id, prgName, audit_dt, auditReason_id, audit_file, delivery_dt, "
                                    "status from tbVMAudit where id = %1")
                         .arg(stored)};
        table.selectFromDB(30);
        ShowInfoFmt(QStringLiteral("Этот отчёт уже сохранён на сервере: аудит %. Повторно он не сохраняется."),
                    {stored});
        return true;
    }

    // Starts over, since an earlier attempt that failed may have left its appended row here.
    table.close();
    table.JClient = m_connection;
    table.TableName = QStringLiteral("tbVMAudit");
    table.KeyField = QStringLiteral("id");
    table.PostedFields = {QStringLiteral("*")};
    // The condition is never true: the query brings the columns without rows, which is enough to
    // append one.
    table.SQL = {QStringLiteral("select id, vm_id, prgName, audit_dt, auditReason_id, audit_file, delivery_dt, status "
                                "from tbVMAudit where 1 = 0")};
    table.selectFromDB(30);
    table.append();
    table.fieldByName(QStringLiteral("vm_id"))->setAsInteger(vmId);
    table.fieldByName(QStringLiteral("prgName"))
        ->setAsString(rbList2->isChecked() ? QStringLiteral("List 2") : QStringLiteral("List 1"));
    table.fieldByName(QStringLiteral("audit_dt"))->setAsDateTime(edTime->dateTime());
    table.fieldByName(QStringLiteral("auditReason_id"))->setAsInteger(cbReason->currentData().toInt());
    table.fieldByName(QStringLiteral("audit_file"))->setAsString(wire);
    // The moment of saving, which differs between attempts; that is why the search for a stored
    // copy does not use it.
    table.fieldByName(QStringLiteral("delivery_dt"))->setAsDateTime(QDateTime::currentDateTime());
    // 1 asks for the service document, 0 stores the audit alone.
    table.fieldByName(QStringLiteral("status"))->setAsInteger(chbCreateServiceDoc->isChecked() ? 1 : 0);
    table.post();
    int id = 0;
    try {
        id = table.applyToDB();
    } catch (const TConnectionError& e) {
        // Only a timeout leaves it open whether the row was stored. It is reworded to invite
        // another OK, which goes through storedAuditId() first; other connection errors pass on
        // unchanged.
        if (e.code() != TJTransport::kErrTimeout)
            throw;
        throw Error(Translate(QStringLiteral(
            "Сервер не ответил вовремя, но он может ещё завершить сохранение аудита. Нажмите OK ещё раз "
            "немного позже: уже сохранённый аудит будет найден и повторно не сохранится.")));
    }
    // Puts the server's key into the local row when it still has another one: with -1 in the row
    // and 57 returned, it becomes 57. No second applyToDB() follows, so this stays local.
    if (id > 0 && table.fieldByName(QStringLiteral("id"))->asInteger() != id) {
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        table.post();
    }
    return true;
}

int TfmLoadEvaFileDialog::storedAuditId(const QString& wire) const
{
    // A table of its own, so the search leaves the dialog's table untouched.
    TJTable found;
    found.JClient = m_connection;
    found.SQL = {QStringLiteral("select id, audit_file from tbVMAudit where vm_id = ? and audit_dt = ? order by id")};
    // Parameters are matched by position: first the machine, then the time, as in the query.
    found.addParam(TJValue(vmId));
    found.addParam(TJValue::fromDateTime(edTime->dateTime()), TFieldType::DateTime);
    found.selectFromDB(30);
    // The comparison is by bytes, so the text is first encoded as Windows-1251. One differing byte
    // makes it another report, even for the same machine and time.
    const QByteArray bytes = toCp1251(wire);
    // Rows come by ascending id, so if 41 and 57 both match, 41 is returned.
    for (found.first(); !found.eof(); found.next())
        if (found.fieldByName(QStringLiteral("audit_file"))->asBytes() == bytes)
            return int(found.fieldByName(QStringLiteral("id"))->asInteger());
    return 0;
}

} // namespace zx
