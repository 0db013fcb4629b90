#include "mainwindow/fmChangePassword.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "mainwindow/fmUserPassword.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zx {

namespace {
QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

TfmChangePassword::TfmChangePassword(TJClient& client, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmChangePassword"));
    setWindowTitle(Translate(QStringLiteral("Смена пароля")));
    m_old = passwordEdit(this, "edOldPassword");
    m_ed1 = passwordEdit(this, "ed1");
    m_ed2 = passwordEdit(this, "ed2");
    auto* form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Текущий пароль:")), m_old);
    form->addRow(Translate(QStringLiteral("Новый пароль:")), m_ed1);
    form->addRow(Translate(QStringLiteral("Подтверждение:")), m_ed2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString TfmChangePassword::newPassword() const
{
    return m_ed1->text();
}

void TfmChangePassword::accept()
{
    const bool done = Guarded([&] {
        if (m_old->text() != m_client.password())
            throw Error(Translate(QStringLiteral("Неверный текущий пароль.")));
        TfmUserPassword::validate(m_ed1->text(), m_ed2->text());
        TSystemRequests(m_client).changePassword(m_client.login(), m_ed1->text(), 30);
    });
    if (done)
        QDialog::accept();
}

} // namespace zx
