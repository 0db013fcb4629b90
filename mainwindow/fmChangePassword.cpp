/*
 * Collects the current password and the new one twice, then changes it on the server when the
 * dialog is accepted. The checks and the request run in order inside one guarded block, and the
 * dialog closes as accepted only if none of them throws. After a failure it stays open with the
 * typed text, so the user can correct it.
 */
#include "mainwindow/fmChangePassword.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "mainwindow/fmUserPassword.h"

#include <QFormLayout>
#include <QLineEdit>

namespace zx {

TfmChangePassword::TfmChangePassword(TJClient& client, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmChangePassword"));
    setWindowTitle(Translate(QStringLiteral("Смена пароля")));
    auto* form = new QFormLayout;
    m_old = AddPasswordRow(this, form, "edOldPassword", Translate(QStringLiteral("Текущий пароль:")));
    m_ed1 = AddPasswordRow(this, form, "ed1", Translate(QStringLiteral("Новый пароль:")));
    m_ed2 = AddPasswordRow(this, form, "ed2", Translate(QStringLiteral("Подтверждение:")));
    FinishPasswordDialog(this, form);
}

QString TfmChangePassword::newPassword() const
{
    return m_ed1->text();
}

void TfmChangePassword::accept()
{
    const bool done = Guarded([&] {
        // Compared with the password the connection holds, so a mismatch ends the attempt before
        // any request is sent.
        if (m_old->text() != m_client.password())
            throw Error(Translate(QStringLiteral("Неверный текущий пароль.")));
        TfmUserPassword::validate(m_ed1->text(), m_ed2->text());
        TSystemRequests(m_client).changePassword(m_client.login(), m_ed1->text(), 30);
    });
    if (done)
        QDialog::accept();
}

} // namespace zx
