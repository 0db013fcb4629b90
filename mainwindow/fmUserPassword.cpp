#include "mainwindow/fmUserPassword.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zx {

TfmUserPassword::TfmUserPassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmUserPassword"));
    setWindowTitle(Translate(QStringLiteral("Установка пароля пользователя")));
    m_ed1 = new QLineEdit(this);
    m_ed1->setObjectName(QStringLiteral("ed1"));
    m_ed1->setEchoMode(QLineEdit::Password);
    m_ed2 = new QLineEdit(this);
    m_ed2->setObjectName(QStringLiteral("ed2"));
    m_ed2->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Пароль:")), m_ed1);
    form->addRow(Translate(QStringLiteral("Подтверждение:")), m_ed2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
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
    if (password != confirmation)
        throw Error(Translate(QStringLiteral("Неверное подтверждение пароля.")));
}

void TfmUserPassword::accept()
{
    if (Guarded([&] { validate(m_ed1->text(), m_ed2->text()); }))
        QDialog::accept();
}

} // namespace zx
