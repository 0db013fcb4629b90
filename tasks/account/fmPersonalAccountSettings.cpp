/*
 * Edits the customer's registration details on two pages, one for a legal entity and one for a
 * natural person. load copies the caller's record into the widgets, and save writes them back and
 * calls the save callback, restoring the record if that throws. Address, phone and mail fields
 * exist on both pages but share one stored value, so setLegal carries them across when the kind
 * changes. Edits set m_dirty, except while m_loading is on, and closing with unsaved changes asks
 * first. m_closing marks a decision already made, so that the question is not put twice.
 */
#include "tasks/account/fmPersonalAccountSettings.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zx {

namespace {

// The date edit has no empty state: its minimum, shown blank, stands for it.
const QDate kNoDate(1900, 1, 1);

QString memoText(const QPlainTextEdit* e)
{
    return e->toPlainText();
}

void setMemo(QPlainTextEdit* e, const QString& text)
{
    e->setPlainText(text);
}

} // namespace

// regInfo is held by reference and changed in place, so it must outlive the dialog. The save
// callback gets no arguments and runs after the record has been updated.
TfmPersonalAccountSettings::TfmPersonalAccountSettings(TAccountFields& regInfo, std::function<void()> save,
                                                       QWidget* parent)
    : QDialog(parent), m_reg(regInfo), m_save(std::move(save))
{
    setObjectName(QStringLiteral("fmPersonalAccountSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto* layout = new QVBoxLayout(this);
    auto* kind = new QGroupBox(QStringLiteral("Тип организации"), this);
    auto* kindLayout = new QHBoxLayout(kind);
    rbLegal = new QRadioButton(QStringLiteral("Юридическое лицо"), kind);
    rbLegal->setObjectName(QStringLiteral("rbLegal"));
    rbNatural = new QRadioButton(QStringLiteral("Физическое лицо"), kind);
    rbNatural->setObjectName(QStringLiteral("rbNatural"));
    kindLayout->addWidget(rbLegal);
    kindLayout->addWidget(rbNatural);
    kindLayout->addStretch(1);
    layout->addWidget(kind);

    pages = new QStackedWidget(this);
    // The length limit applies to text set by load as well as to typing, so save never writes back
    // a longer value.
    const auto line = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLength);
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (!m_loading)
                m_dirty = true;
        });
        return e;
    };
    const auto memo = [this](const char* name) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(QLatin1String(name));
        // Tab moves on instead of entering a tab character, and leaving the field is what triggers
        // the address copying in addressLeft.
        e->setTabChangesFocus(true);
        e->setFixedHeight(48);
        e->installEventFilter(this);
        // Unlike textEdited on the line edits, textChanged also fires when code sets the text, so
        // the m_loading check is what keeps load from marking the form as changed.
        connect(e, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_loading)
                m_dirty = true;
        });
        return e;
    };
    const auto group = [](QWidget* page, QVBoxLayout* into, const char* caption) {
        auto* g = new QGroupBox(QString::fromUtf8(caption), page);
        auto* f = new QFormLayout(g);
        into->addWidget(g);
        return f;
    };

    auto* legal = new QWidget(pages);
    legal->setObjectName(QStringLiteral("tsLegal"));
    auto* legalLayout = new QVBoxLayout(legal);
    legalLayout->setContentsMargins(0, 0, 0, 0);
    QFormLayout* f = group(legal, legalLayout, "Реквизиты");
    f->addRow(QStringLiteral("Наименование организации:"), edFirm = line("edFirm", 200));
    f->addRow(QStringLiteral("ИНН:"), edINN = line("edINN", 20));
    f->addRow(QStringLiteral("КПП:"), edKPP = line("edKPP", 20));
    f->addRow(QStringLiteral("Юридический адрес:"), edLegalAddress = memo("edLegalAddress"));
    f->addRow(QStringLiteral("Фактический адрес:"), edFactAddress = memo("edFactAddress"));
    f->addRow(QStringLiteral("Почтовый адрес:"), edPostAddress = memo("edPostAddress"));
    f = group(legal, legalLayout, "Руководитель");
    f->addRow(QStringLiteral("Должность:"), edDirectorAppointment = line("edDirectorAppointment", 70));
    f->addRow(QStringLiteral("ФИО:"), edDirectorFIO = line("edDirectorFIO", 100));
    f = group(legal, legalLayout, "Контактная информация");
    f->addRow(QStringLiteral("Телефон:"), edPhone = line("edPhone", 20));
    f->addRow(QStringLiteral("E-mail:"), edMail = line("edMail", 70));
    legalLayout->addStretch(1);
    // The legal page must be added first: load, isLegal and setLegal all take index 0 for legal
    // and 1 for natural.
    pages->addWidget(legal);

    auto* natural = new QWidget(pages);
    natural->setObjectName(QStringLiteral("tsNatural"));
    auto* naturalLayout = new QVBoxLayout(natural);
    naturalLayout->setContentsMargins(0, 0, 0, 0);
    f = group(natural, naturalLayout, "Реквизиты");
    f->addRow(QStringLiteral("ФИО:"), edFIO = line("edFIO", 100));
    f->addRow(QStringLiteral("Почтовый адрес:"), edPostAddress1 = memo("edPostAddress1"));
    f->addRow(QStringLiteral("Адрес регистрации:"), edLegalAddress1 = memo("edLegalAddress1"));
    f = group(natural, naturalLayout, "Контактная информация");
    f->addRow(QStringLiteral("Телефон:"), edPhone1 = line("edPhone1", 20));
    f->addRow(QStringLiteral("E-mail:"), edMail1 = line("edMail1", 70));
    f = group(natural, naturalLayout, "Паспортные данные");
    f->addRow(QStringLiteral("Серия и номер:"), edPassportNo = line("edPassportNo", 20));
    edPassportDate = new QDateEdit(this);
    edPassportDate->setObjectName(QStringLiteral("edPassportDate"));
    edPassportDate->setCalendarPopup(true);
    edPassportDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edPassportDate->setMinimumDate(kNoDate);
    // Qt shows this text in place of the minimum date, so 01.01.1900 looks blank, and save stores
    // it as an empty date.
    edPassportDate->setSpecialValueText(QStringLiteral(" "));
    connect(edPassportDate, &QDateEdit::dateChanged, this, [this] {
        if (!m_loading)
            m_dirty = true;
    });
    f->addRow(QStringLiteral("Дата выдачи:"), edPassportDate);
    f->addRow(QStringLiteral("Кем выдан:"), edPassportSource = line("edPassportSource", 200));
    naturalLayout->addStretch(1);
    pages->addWidget(natural);
    layout->addWidget(pages, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    layout->addWidget(buttons);

    // clicked fires for the user's action but not for setChecked, so load and setLegal can set the
    // buttons without coming back here.
    connect(rbLegal, &QRadioButton::clicked, this, [this] { setLegal(true); });
    connect(rbNatural, &QRadioButton::clicked, this, [this] { setLegal(false); });
    load();
    TranslateComponent(this);
}

// Fills both pages whichever is shown, with the shared values going to each. m_loading stays on
// throughout, and m_dirty is cleared at the end, so a freshly loaded form counts as unchanged.
void TfmPersonalAccountSettings::load()
{
    m_loading = true;
    const auto text = [this](const char* name) { return FieldText(m_reg, QLatin1String(name)); };
    // Only "0" means a natural person; an empty or any other value opens the legal page.
    const bool legal = text("pa_isLegalPerson").trimmed() != QLatin1String("0");
    rbLegal->setChecked(legal);
    rbNatural->setChecked(!legal);
    pages->setCurrentIndex(legal ? 0 : 1);
    edFirm->setText(text("pa_firm"));
    edINN->setText(text("pa_inn"));
    edKPP->setText(text("pa_kpp"));
    setMemo(edLegalAddress, text("pa_legalAddress"));
    setMemo(edLegalAddress1, text("pa_legalAddress"));
    setMemo(edFactAddress, text("pa_factAddress"));
    setMemo(edPostAddress, text("pa_postAddress"));
    setMemo(edPostAddress1, text("pa_postAddress"));
    edDirectorAppointment->setText(text("pa_dirAppointment"));
    edDirectorFIO->setText(text("pa_dirFIO"));
    edPhone->setText(text("pa_phone"));
    edPhone1->setText(text("pa_phone"));
    edMail->setText(text("pa_mail"));
    edMail1->setText(text("pa_mail"));
    edFIO->setText(text("pa_fio"));
    edPassportNo->setText(text("pa_passportNo"));
    const QDate d = AccountDate(text("pa_passportDate"));
    // A date that is empty or cannot be read becomes the blank minimum.
    edPassportDate->setDate(d.isValid() ? d : kNoDate);
    edPassportSource->setText(text("pa_passportSource"));
    m_dirty = false;
    m_loading = false;
}

// The current page decides the kind, not the radio buttons. setLegal relies on this: it sets the
// buttons first and can still tell which page is being left.
bool TfmPersonalAccountSettings::isLegal() const
{
    return pages->currentIndex() == 0;
}

void TfmPersonalAccountSettings::setLegal(bool legal)
{
    rbLegal->setChecked(legal);
    rbNatural->setChecked(!legal);
    // Choosing the kind already shown copies nothing and does not count as a change.
    if (legal == isLegal())
        return;
    m_loading = true;
    // The shared requisites follow the user to the other page.
    if (legal) {
        // The page being left overwrites the shared fields of the other one, which may hold older
        // text. The remaining fields stay in their own widgets, and save stores them for either
        // kind.
        setMemo(edLegalAddress, memoText(edLegalAddress1));
        setMemo(edPostAddress, memoText(edPostAddress1));
        edPhone->setText(edPhone1->text());
        edMail->setText(edMail1->text());
    } else {
        setMemo(edLegalAddress1, memoText(edLegalAddress));
        setMemo(edPostAddress1, memoText(edPostAddress));
        edPhone1->setText(edPhone->text());
        edMail1->setText(edMail->text());
    }
    m_loading = false;
    pages->setCurrentIndex(legal ? 0 : 1);
    m_dirty = true;
}

// Copies the address just left into related fields that are still blank, never over existing text.
// With "A" typed as the legal address, the actual and postal ones both become "A"; changing the
// legal one to "B" later leaves them at "A". A blank source copies nothing.
void TfmPersonalAccountSettings::addressLeft(QPlainTextEdit* edit)
{
    const QString text = memoText(edit);
    if (text.trimmed().isEmpty())
        return;
    const auto fill = [&](QPlainTextEdit* target) {
        if (memoText(target).trimmed().isEmpty())
            setMemo(target, text);
    };
    if (edit == edLegalAddress) {
        fill(edFactAddress);
        fill(edPostAddress);
    } else if (edit == edFactAddress) {
        fill(edPostAddress);
    } else if (edit == edLegalAddress1) {
        fill(edPostAddress1);
    }
}

bool TfmPersonalAccountSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also sends FocusOut when the whole window loses activation, so the copying can happen
    // without a move to another field. The event is passed on, as the editor still needs it.
    if (event->type() == QEvent::FocusOut)
        if (auto* e = qobject_cast<QPlainTextEdit*>(watched))
            addressLeft(e);
    return QDialog::eventFilter(watched, event);
}

// Returns false when the callback throws; the dialog then keeps its edits and its m_dirty mark, so
// the user can correct them and try again.
bool TfmPersonalAccountSettings::save()
{
    const bool legal = isLegal();
    // The whole record is copied because every field below is overwritten before the callback gets
    // a chance to refuse.
    const TAccountFields before = m_reg;
    const auto set = [this](const char* name, const QString& value) { SetFieldText(m_reg, QLatin1String(name), value); };
    set("pa_isLegalPerson", legal ? QStringLiteral("1") : QStringLiteral("0"));
    set("pa_phone", legal ? edPhone->text() : edPhone1->text());
    set("pa_mail", legal ? edMail->text() : edMail1->text());
    set("pa_legalAddress", legal ? memoText(edLegalAddress) : memoText(edLegalAddress1));
    set("pa_postAddress", legal ? memoText(edPostAddress) : memoText(edPostAddress1));
    set("pa_firm", edFirm->text());
    set("pa_inn", edINN->text());
    set("pa_kpp", edKPP->text());
    set("pa_factAddress", memoText(edFactAddress));
    set("pa_dirAppointment", edDirectorAppointment->text());
    set("pa_dirFIO", edDirectorFIO->text());
    set("pa_fio", edFIO->text());
    set("pa_passportNo", edPassportNo->text());
    set("pa_passportSource", edPassportSource->text());
    // A date shown as 05.03.2010 is stored as 2010-03-05, and the blank minimum as an empty
    // string.
    const QDate d = edPassportDate->date();
    set("pa_passportDate", d.isValid() && d != kNoDate ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    try {
        if (m_save)
            m_save();
    } catch (...) {
        // What the billing refused is not what it holds.
        m_reg = before;
        ShowException(std::current_exception());
        return false;
    }
    m_dirty = false;
    return true;
}

// Saves even when nothing was changed. After a refusal the dialog stays open.
void TfmPersonalAccountSettings::okClick()
{
    if (save()) {
        m_closing = true;
        accept();
    }
}

// True means that the dialog may close. Yes allows it only if save succeeds; Cancel and any other
// answer keep it open. No leaves m_dirty set, so the callers must set m_closing before they go on.
bool TfmPersonalAccountSettings::askClose()
{
    if (m_closing || !m_dirty)
        return true;
    switch (AskYesNoCancel(QStringLiteral("Сохранить изменения настроек?"))) {
    case idYes:
        return save();
    case idNo:
        return true;
    default:
        return false;
    }
}

// The Cancel button and the Esc key both end here, so each gets the question about unsaved
// changes.
void TfmPersonalAccountSettings::reject()
{
    if (!askClose())
        return;
    m_closing = true;
    QDialog::reject();
}

void TfmPersonalAccountSettings::closeEvent(QCloseEvent* event)
{
    if (!askClose()) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent calls the virtual reject on a visible dialog. Without this mark, a user
    // who answered No would be asked again there.
    m_closing = true;
    QDialog::closeEvent(event);
}

TfmPersonalAccountSettings::TRunner& TfmPersonalAccountSettings::runner()
{
    static TRunner r;
    return r;
}

// The result tells how the dialog ended, not whether the record changed: answering Yes to the
// closing question saves the record, yet the dialog ends through reject and false is returned.
bool TfmPersonalAccountSettings::execute(TAccountFields& regInfo, std::function<void()> save, QWidget* parent)
{
    TfmPersonalAccountSettings d(regInfo, std::move(save), parent);
    if (runner())
        return runner()(d);
    return d.exec() == QDialog::Accepted;
}

} // namespace zx
