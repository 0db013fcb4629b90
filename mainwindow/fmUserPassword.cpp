#include "mainwindow/fmUserPassword.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zx {

TfmUserPassword::TfmUserPassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmUserPassword"));
    setWindowTitle(Translate(QStringLiteral("Установка пароля пользователя")));
    auto* form = new QFormLayout;
    m_ed1 = AddPasswordRow(this, form, "ed1", Translate(QStringLiteral("Пароль:")));
    m_ed2 = AddPasswordRow(this, form, "ed2", Translate(QStringLiteral("Подтверждение:")));
    FinishPasswordDialog(this, form);
}

QLineEdit* AddPasswordRow(QWidget* dialog, QFormLayout* form, const char* name, const QString& caption)
{
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    form->addRow(caption, edit);
    return edit;
}

void FinishPasswordDialog(QDialog* dialog, QFormLayout* form)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString TfmUserPassword::password() const
{
    return m_ed1->text();
}

void TfmUserPassword::validate(const QString& password, const QString& confirmation)
{
    if (!password.isEmpty() && (password.front() == QLatin1Char(' ') || password.back() == QLatin1Char(' ')))
        throw Error(Translate(QStringLiteral("Пароль не может начинаться с пробела или заканчиваться пробелом.")));
    // A character the wire cannot carry would be stored as "?" in the hash:
    // the user could not log in with the password he was given.
    WireTextOf(password, Translate(QStringLiteral("Пароль")));
    if (password != confirmation)
        throw Error(Translate(QStringLiteral("Неверное подтверждение пароля.")));
}

void TfmUserPassword::accept()
{
    if (Guarded([&] { validate(m_ed1->text(), m_ed2->text()); }))
        QDialog::accept();
}

} // namespace zx
