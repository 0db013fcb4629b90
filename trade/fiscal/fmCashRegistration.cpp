/*
 * Collects the details of a cash register's registration in a one-record table shown by an
 * inspector, sends them to the server and writes the result back to the caller's record. The
 * constructor builds both the table and the inspector from the list that CashRegistrationRows
 * gives, so row names tie the table fields, the inspector rows and the record's fields together.
 * The caller hands over the record before the dialog is shown; the first showing queues fill,
 * which loads the rows. OK runs accept, which calls registerCashRegister and closes the dialog
 * only when that returns true. The record is touched only after the server has answered, so a
 * failed or cancelled attempt leaves it as it was.
 */
#include "trade/fiscal/fmCashRegistration.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "trade/fiscal/CashRegisterRules.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QList>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace zx {

namespace {

// The key of the saved window position; the constructor loads by it and done saves by it, so both
// must use the same text.
const char* const kPositionName = "TfmCashRegistration";

using K = TCashRegistrationRowKind;

// Takes the first manager in the list, or null when there is none; callers then go without the
// saved position.
TfmManager* registrationManager()
{
    const auto& managers = TfmManager::managers();
    return managers.empty() ? nullptr : managers.front();
}

// The register's field a row writes: its name without "c_".
QString recordFieldOf(const QString& rowName)
{
    // For example "c_reg_firm" gives "reg_firm" and "c_inn" gives "inn". The result is right only
    // for names that carry the two-character prefix.
    return rowName.mid(2);
}

// A null data set, a field it lacks and a null value all give an empty string, so callers can't
// tell these cases apart and need no checks of their own.
QString fieldText(const TDataSet* t, const QString& name)
{
    const TField* f = t ? t->findField(name) : nullptr;
    return f && !f->isNull() ? f->asString() : QString();
}

// Works as fieldText does, with 0 for whatever is absent or null.
qint64 fieldNumber(const TDataSet* t, const QString& name)
{
    const TField* f = t ? t->findField(name) : nullptr;
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

// The fallback query of a text row, with the register's id field it takes.
struct TFallback {
    const char* row;
    const char* sql;
    const char* idField;
};

// Each query ends in "id = " so that fill can append the number read from idField. A record
// without that id gives 0, and the query then looks for id 0.
const TFallback kFallbacks[] = {
    {"c_reg_firm", "select case when fullName > '' then fullName else name end from tbFirm where id = ", "firm_id"},
    {"c_inn", "select inn from tbFirm where id = ", "firm_id"},
    {"c_reg_ofd", "select case when fullName > '' then fullName else name end from tbOFD where id = ", "ofd_id"},
    {"c_reg_ofd_inn", "select inn from tbOFD where id = ", "ofd_id"},
};

// The text rows the record fills, in the order they are filled.
const char* const kFilledRows[] = {"c_reg_firm", "c_inn", "c_reg_location", "c_reg_fio", "c_reg_device_sn",
                                   "c_reg_ofd", "c_reg_ofd_inn", "c_reg_sender_mail"};

} // namespace

TfmCashRegistration::TfmCashRegistration(TKernelAPI* kernel, QWidget* parent) : QDialog(parent), m_kernel(kernel)
{
    setObjectName(QStringLiteral("TfmCashRegistration"));
    setWindowTitle(QStringLiteral("Регистрация ККТ"));

    for (const TCashRegistrationRow& row : CashRegistrationRows()) {
        if (row.kind == K::Category)
            continue;
        // Text fields are as long as the row's limit, which is why fill must cut longer values.
        // Ten characters are enough for "True", "False" and the one-digit numbers of the choices.
        const int size = row.kind == K::Text ? row.limit : 10;
        rows.addField(QString::fromUtf8(row.name), TFieldType::String, size);
    }
    rows.open();
    // Appends the single record that the dialog edits from here on; setRowText only edits it and
    // never adds another.
    rows.append();
    rows.post();

    inspector = new TInspectorView(this);
    inspector->setObjectName(QStringLiteral("inspector"));
    inspector->setDataSet(&rows);
    // Holds the category row added last, so the order of the row list decides which category a
    // check row falls under. Text rows join it only when their category flag is set.
    int category = -1;
    for (const TCashRegistrationRow& row : CashRegistrationRows()) {
        const QString caption = Translate(QString::fromUtf8(row.caption));
        const QString name = QString::fromUtf8(row.name);
        switch (row.kind) {
        case K::Category:
            category = inspector->addCategoryRow(caption);
            break;
        case K::Text: {
            const bool button = name == QLatin1String("c_regNumber");
            inspector->addRow(row.category ? category : -1, caption, name,
                              button ? TEditorKind::Button : TEditorKind::Text);
            break;
        }
        // Choice rows stand outside the categories. The record keeps the number of the chosen item
        // as text, while the user sees only its description.
        case K::Choice: {
            const int id = inspector->addRow(-1, caption, name, TEditorKind::Image);
            if (auto* choice = qobject_cast<TImageDelegate*>(inspector->rowDelegate(id))) {
                QList<TImageChoice> items;
                const QStringList texts =
                    name == QLatin1String("c_reg_type")
                        ? QStringList{QStringLiteral("Первоначальная регистрация ККТ"),
                                      QStringLiteral("Перерегистрация в связи с заменой ФН"),
                                      QStringLiteral("Перерегистрация без замены ФН")}
                        : QStringList{QStringLiteral("Замена ФН"), QStringLiteral("Замена ОФД"),
                                      QStringLiteral("Изменение реквизитов"), QStringLiteral("Изменение настроек ККТ")};
                // The types are numbered from 0 and the reasons from 1. The second type is
                // therefore stored as "1", and the first reason is also "1". updateReasonRow and
                // the request rely on these numbers, so new texts belong at the end of a list.
                const int first = name == QLatin1String("c_reg_type") ? 0 : 1;
                for (int n = 0; n < texts.size(); ++n)
                    items.push_back({QString::number(first + n), -1, Translate(texts[n])});
                choice->setItems(items);
                choice->setShowDescription(true);
            }
            break;
        }
        case K::Check: {
            const int id = inspector->addRow(category, caption, name, TEditorKind::Check);
            // These are the same two words that fill writes into the check rows; a change here
            // must be made there too.
            if (auto* check = qobject_cast<TCheckDelegate*>(inspector->rowDelegate(id)))
                check->setValues(QStringLiteral("True"), QStringLiteral("False"));
            break;
        }
        }
    }

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(inspector, 1);
    layout->addLayout(buttons);
    resize(560, 640);

    connect(btOk, &QPushButton::clicked, this, &TfmCashRegistration::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(inspector, &TInspectorView::rowButtonClicked, this, [this](int id, int button, const QString&) {
        if (id == rowId(QStringLiteral("c_regNumber")) && button == 0)
            Guarded([this] { makeUpNumber(); });
    });
    // The type may have changed in the row being left, so whether the reason can be edited is
    // worked out again at each move of the current cell.
    connect(inspector->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateReasonRow(); });
    updateReasonRow();
    TranslateComponent(this);
    if (TfmManager* manager = registrationManager())
        manager->loadPosition(QLatin1String(kPositionName), this, true);
}

// Members are destroyed before the QDialog base deletes its child widgets. Left to the base, the
// inspector would outlive rows, to which it is attached.
TfmCashRegistration::~TfmCashRegistration()
{
    // The view goes before the record it shows.
    delete inspector;
    inspector = nullptr;
}

void TfmCashRegistration::setRecord(TJTable* record)
{
    // Only the pointer is kept: the caller owns the record, which must stay alive while the dialog
    // uses it. Set it before fill runs, because fill without a record still counts as done and is
    // not queued again.
    m_record = record;
}

int TfmCashRegistration::rowId(const QString& rowName) const
{
    return inspector->inspectorModel()->findRowByFieldName(rowName);
}

QString TfmCashRegistration::rowText(const QString& rowName) const
{
    return fieldText(&rows, rowName);
}

void TfmCashRegistration::setRowText(const QString& rowName, const QString& text)
{
    TField* f = rows.fieldByName(rowName);
    // Opens an edit only when none is open, so several calls in a row share one. The edit stays
    // open afterwards, and the caller posts it when its changes are complete.
    if (!rows.isEditing())
        rows.edit();
    // Empty text is stored as null, which rowText reads back as an empty string.
    if (text.isEmpty())
        f->clear();
    else
        f->setAsString(text);
}

void TfmCashRegistration::updateReasonRow()
{
    const int reason = rowId(QStringLiteral("c_reg_rewrite_reason"));
    if (reason < 0)
        return;
    const QString type = rowText(QStringLiteral("c_reg_type")).trimmed();
    // Types "1" and "2" are the two re-registrations. With "0", or with no type chosen yet, the
    // reason row is read-only.
    inspector->inspectorModel()->setRowReadOnly(reason, type != QLatin1String("1") && type != QLatin1String("2"));
}

// The fill is queued once: m_fillQueued stops a second showing from starting another timer before
// the first has fired, and m_filled covers a caller that ran fill before showing the dialog.
void TfmCashRegistration::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window is on the screen before its queries run.
    if (m_filled || m_fillQueued)
        return;
    m_fillQueued = true;
    // With the dialog as its context object, the timer call is dropped if the dialog is destroyed
    // before the 10 ms have passed.
    QTimer::singleShot(10, this, [this] { Guarded([this] { fill(); }); });
}

void TfmCashRegistration::fill()
{
    // Set before the work starts, so a fill that fails halfway is not started again by the next
    // showing.
    m_filled = true;
    if (!m_record)
        return;
    // Runs a query over the record's own connection and gives the first column of the first row,
    // trimmed. No row and a null value both give an empty string.
    const auto firstValue = [this](const QString& sql) -> QString {
        TJTable q;
        q.JClient = m_record->JClient.get();
        q.SQL = {sql};
        q.selectFromDB(30);
        q.first();
        return !q.isEmpty() && q.fieldCount() > 0 && !q.field(0)->isNull() ? q.field(0)->asString().trimmed()
                                                                            : QString();
    };

    QStringList notes;
    for (const char* name : kFilledRows) {
        const QString row = QLatin1String(name);
        QString value = fieldText(m_record, recordFieldOf(row)).trimmed();
        // The record's own value wins, and the firm's or operator's card is asked only when it is
        // blank. A row with no entry in kFallbacks, such as c_reg_location, simply stays empty.
        if (value.isEmpty()) {
            for (const TFallback& f : kFallbacks)
                if (row == QLatin1String(f.row))
                    value = firstValue(QLatin1String(f.sql)
                                       + QString::number(fieldNumber(m_record, QLatin1String(f.idField))));
        }
        const TCashRegistrationRow* spec = FindCashRegistrationRow(row);
        // The value has to fit the field made in the constructor. With a limit of 64, for example,
        // a text of 70 characters keeps its first 64. The notes are collected and shown together
        // at the end, so the message doesn't interrupt the filling.
        if (spec && value.size() > spec->limit) {
            value.truncate(spec->limit);
            notes << TranslateFmt(QStringLiteral("Значение параметра \"%\" было обрезано (максимальная длина - % симв.)."),
                                  {CashRegistrationRowFullCaption(*spec), spec->limit});
        }
        setRowText(row, value);
    }
    // The record may hold these from an earlier registration, since registerCashRegister writes
    // them there, but they start blank here and have to be given anew.
    for (const char* name : {"c_reg_type", "c_reg_rewrite_reason", "c_regNumber", "c_reg_address"})
        setRowText(QLatin1String(name), QString());

    // The taxation systems the firm has on its card, else the register's own.
    int taxation = 0;
    // Kept apart from the value because 0 is itself a number the code could hold. An empty answer
    // fails the conversion in toInt and leaves this false.
    bool known = false;
    // An Error from this query is swallowed and the register's own taxationMode is used instead.
    // The queries for the text rows above have no such catch, so their errors end the fill.
    try {
        const QString code = firstValue(
            QStringLiteral("select cashRegisterCode from tbTaxationMode where id = (select taxationMode_id from tbFirm "
                           "where id = %1)")
                .arg(fieldNumber(m_record, QStringLiteral("firm_id"))));
        taxation = code.toInt(&known);
    } catch (const Error&) {
        known = false;
    }
    if (!known)
        taxation = int(fieldNumber(m_record, QStringLiteral("taxationMode")));
    const TField* mode = m_record->findField(QStringLiteral("mode"));
    // Encryption and the automatic mode, as a vending register works.
    const int modes = mode && !mode->isNull() ? int(mode->asLargeInt()) : 5;
    const int agents = int(fieldNumber(m_record, QStringLiteral("paymentAgent")));
    // The number after the prefix is the row's bit in the mask. For mask 5, c_mode_0 gets 5 >> 0 =
    // 5, which is odd, so "True"; c_mode_1 gets 5 >> 1 = 2, which is even, so "False".
    const auto tick = [this](const char* prefix, int mask) {
        for (const TCashRegistrationRow& row : CashRegistrationRows()) {
            const QString name = QString::fromUtf8(row.name);
            if (row.kind != K::Check || !name.startsWith(QLatin1String(prefix)))
                continue;
            const int bit = name.mid(int(qstrlen(prefix))).toInt();
            setRowText(name, (mask >> bit) & 1 ? QStringLiteral("True") : QStringLiteral("False"));
        }
    };
    tick("c_taxationMode_", taxation);
    tick("c_mode_", modes);
    tick("c_paymentAgent_", agents);
    // Closes the edit that the setRowText calls above have shared.
    rows.post();
    updateReasonRow();
    if (!notes.isEmpty())
        ShowInfo(notes.join(u'\n'));
}

void TfmCashRegistration::makeUpNumber()
{
    if (!AskYesNo(QStringLiteral("Регистрационный номер ККТ выдаётся ФНС. Для подключения к тестовому серверу ОФД можно "
                                 "сгенерировать случайный регистрационный номер. Сгенерировать случайный номер?")))
        return;
    // Stores what is still being typed in an open editor, so that an INN just entered is seen by
    // the check below.
    inspector->postEditor();
    const QString inn = rowText(QStringLiteral("c_inn")).trimmed();
    if (inn.isEmpty())
        RaiseError(QStringLiteral("Для генерации регистрационного номера необходимо ввести ИНН организации."));
    // The number is made from the register's id and works number, taken from the record, and the
    // INN as it stands in the dialog, which may differ from the record's.
    setRowText(QStringLiteral("c_regNumber"),
               MakeCashRegistrationNumber(fieldNumber(m_record, QStringLiteral("id")), inn,
                                          fieldText(m_record, QStringLiteral("worksNumber"))));
    rows.post();
}

// The checks run first, then the request, then the write to the record. An error raised before or
// by the request therefore leaves the record unchanged.
bool TfmCashRegistration::registerCashRegister()
{
    // The open editor goes into the table first and the table's edit is posted next, so the checks
    // and the request see the value typed last.
    inspector->postEditor();
    if (rows.isEditing())
        rows.post();
    const auto textOf = [this](const QString& name) { return rowText(name); };
    const QString missing = FirstMissingCashRegistrationRow(textOf);
    if (!missing.isEmpty()) {
        // The focus moves before the error is raised, so the user is already on the row to fill in
        // once the message is closed.
        inspector->focusRow(rowId(missing));
        const TCashRegistrationRow* row = FindCashRegistrationRow(missing);
        RaiseErrorFmt(QStringLiteral("Укажите значение параметра \"%\"."),
                      {row ? CashRegistrationRowFullCaption(*row) : missing});
    }
    // Gathers the ticks back into masks with the bit numbering that fill used to spread them.
    const int taxation = CashRegistrationMask(QStringLiteral("c_taxationMode_"), textOf);
    const int modes = CashRegistrationMask(QStringLiteral("c_mode_"), textOf);
    const int agents = CashRegistrationMask(QStringLiteral("c_paymentAgent_"), textOf);
    if (taxation == 0)
        RaiseError(QStringLiteral("Укажите систему налогообложения."));
    // Value 2 is bit 1, the row c_mode_1, which the question calls the autonomous mode. Declining
    // is not an error: the result is false and the dialog stays open.
    if ((modes & 2) != 0
        && !AskOkCancel(QStringLiteral("Внимание! Установлен флаг \"Автономный режим\". ККТ не сможет передавать "
                                       "информацию оператору фискальных данных.")))
        return false;
    if (!m_kernel)
        RaiseError(QStringLiteral("Нет соединения с сервером."));

    // The request takes lists of bit numbers, not masks: 5 becomes 0 and 2. The loop ends at bit
    // 30, leaving out the sign bit of a 32-bit int.
    const auto bits = [](int mask) {
        QList<int> list;
        for (int bit = 0; bit < 31; ++bit)
            if ((mask >> bit) & 1)
                list << bit;
        return list;
    };
    const QString type = rowText(QStringLiteral("c_reg_type")).trimmed();
    const QString reasonText = rowText(QStringLiteral("c_reg_rewrite_reason")).trimmed();
    const int reason = reasonText.toInt();
    TCashRegistration reg;
    reg.cashRegisterId = int(fieldNumber(m_record, QStringLiteral("id")));
    reg.registrationType = type.toInt();
    reg.registrationNumber = rowText(QStringLiteral("c_regNumber"));
    reg.organisationName = rowText(QStringLiteral("c_reg_firm"));
    reg.inn = rowText(QStringLiteral("c_inn"));
    reg.settlementAddress = rowText(QStringLiteral("c_reg_address"));
    reg.settlementPlace = rowText(QStringLiteral("c_reg_location"));
    reg.authorisedPerson = rowText(QStringLiteral("c_reg_fio"));
    reg.senderEmail = rowText(QStringLiteral("c_reg_sender_mail"));
    reg.automaticDeviceNo = rowText(QStringLiteral("c_reg_device_sn"));
    reg.ofdName = rowText(QStringLiteral("c_reg_ofd"));
    reg.ofdInn = rowText(QStringLiteral("c_reg_ofd_inn"));
    reg.taxationModes = bits(taxation);
    reg.workModes = bits(modes);
    reg.agentKinds = bits(agents);
    // In the request 0 stands for no reason; the record gets null for the same case further down.
    reg.reregistrationReason = reasonText.isEmpty() ? 0 : reason;
    const TCashRegistrationInfo info = m_kernel->registerCashRegister(reg);

    TJTable& r = *m_record;
    // A record that is already being edited or inserted keeps its state. Nothing is posted here,
    // so the values wait in the open edit for the card to save.
    if (r.state() == TDataSetState::Browse)
        r.edit();
    // Fields the record's query did not select are skipped, so the dialog also works with a record
    // that has only some of them.
    const auto put = [&r](const char* field, const TJValue& value) {
        if (TField* f = r.findField(QLatin1String(field)))
            f->setValue(value);
    };
    put("reg_fd", TJValue(info.fiscalDocNumber));
    put("reg_fp", TJValue(info.fiscalSign));
    // The server gives the document's moment as a number of days, which has to be turned into a
    // date value before it is stored.
    put("reg_dt", TJValue::fromDays(info.docDateTime));
    put("reg_type", TJValue(reg.registrationType));
    put("reg_rewrite_reason", reasonText.isEmpty() || reason < 1 ? TJValue() : TJValue(reason));
    // Empty texts are stored as null, not as empty strings.
    const auto text = [](const QString& s) { return s.isEmpty() ? TJValue() : TJValue(s); };
    put("regNumber", text(reg.registrationNumber));
    put("reg_firm", text(reg.organisationName));
    put("inn", text(reg.inn));
    put("reg_address", text(reg.settlementAddress));
    put("reg_location", text(reg.settlementPlace));
    put("reg_fio", text(reg.authorisedPerson));
    put("reg_sender_mail", text(reg.senderEmail));
    put("reg_device_sn", text(reg.automaticDeviceNo));
    put("reg_ofd", text(reg.ofdName));
    put("reg_ofd_inn", text(reg.ofdInn));
    // The record keeps the masks themselves, in the form fill reads them on the next opening, and
    // not the lists that were sent.
    put("taxationMode", TJValue(taxation));
    put("mode", TJValue(modes));
    put("paymentAgent", TJValue(agents));
    return true;
}

void TfmCashRegistration::accept()
{
    bool registered = false;
    // Guarded tells whether the work ended without an error, and the flag whether the user let it
    // go ahead. The dialog closes only when both hold; otherwise it stays open with the entries
    // intact.
    if (Guarded([&] { registered = registerCashRegister(); }) && registered)
        QDialog::accept();
}

// Both accept and reject end here in QDialog, so the position is saved whichever way the dialog is
// closed.
void TfmCashRegistration::done(int result)
{
    if (TfmManager* manager = registrationManager())
        manager->savePosition(QLatin1String(kPositionName), this);
    QDialog::done(result);
}

} // namespace zx
