/*
 * Edits one Kit Online account in a small form. The caller fills it with setAccount, runs it, and
 * reads account() once it was accepted; the object passed in is never altered. The firm is held as
 * an id in m_firmId beside its displayed name, and chooseFirm changes the two together. OK goes
 * through confirm, which lets the dialog close only after the check has passed.
 */
#include "trade/fiscal/fmFiscalParamsKitOnline.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/FolderTree.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

TfmFiscalParamsKitOnline::TfmFiscalParamsKitOnline(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmFiscalParamsKitOnline"));
    setWindowTitle(QStringLiteral("Учётная запись Kit Online"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edFirm = new QLineEdit(this);
    edFirm->setObjectName(QStringLiteral("edFirm"));
    edFirm->setReadOnly(true);
    btFirm = new QToolButton(this);
    btFirm->setObjectName(QStringLiteral("btFirm"));
    btFirm->setText(QStringLiteral("..."));
    edCompanyId = new QLineEdit(this);
    edCompanyId->setObjectName(QStringLiteral("edCompanyId"));
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);

    auto* firmRow = new QHBoxLayout;
    firmRow->addWidget(edFirm, 1);
    firmRow->addWidget(btFirm);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Организация:"), firmRow);
    form->addRow(QStringLiteral("ID организации:"), edCompanyId);
    form->addRow(QStringLiteral("Логин:"), edLogin);
    form->addRow(QStringLiteral("Пароль:"), edPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    connect(btFirm, &QToolButton::clicked, this, [this] { Guarded([this] { chooseFirm(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { confirm(); }); });
    // Cancelling goes straight to the base class, so edits are dropped without a question.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, sizeHint().height());
    TranslateComponent(this);
}

void TfmFiscalParamsKitOnline::setAccount(const TFiscalKitOnlineAccount& account)
{
    m_firmId = account.firmId;
    edFirm->setText(account.firm);
    // A blank account shows an empty field instead of "0": firm 0 with company 0 gives no text,
    // while firm 5 with company 0 gives "0".
    edCompanyId->setText(account.firmId > 0 || account.companyId != 0 ? QString::number(account.companyId) : QString());
    edLogin->setText(account.login);
    edPassword->setText(account.password);
}

// Text that is not a number would turn into company id 0 here, so the result is meant to be read
// after confirm has accepted the fields.
TFiscalKitOnlineAccount TfmFiscalParamsKitOnline::account() const
{
    TFiscalKitOnlineAccount a;
    a.firmId = m_firmId;
    a.firm = edFirm->text();
    a.companyId = edCompanyId->text().trimmed().toLongLong();
    a.login = edLogin->text();
    a.password = edPassword->text();
    return a;
}

// Works on local copies because the check may alter the texts it is given. On failure the error
// leaves the method before accept(), so the dialog stays open for correction.
bool TfmFiscalParamsKitOnline::confirm()
{
    QString id = edCompanyId->text();
    QString login = edLogin->text();
    QString password = edPassword->text();
    const TKitOnlineCheck check = CheckKitOnlineAccount(m_firmId, id, login, password);
    // The trimmed texts go back into their fields, whatever failed.
    edCompanyId->setText(id);
    edLogin->setText(login);
    edPassword->setText(password);
    // Indexed by the value of TKitOnlineField, so the order must follow that enum. Slot 0 is null
    // for None, which the test below keeps from being used.
    QWidget* const fields[] = {nullptr, btFirm, edCompanyId, edLogin, edPassword};
    if (check.field != TKitOnlineField::None) {
        // The focus moves before the raise, since nothing after RaiseError runs.
        fields[int(check.field)]->setFocus();
        RaiseError(check.message);
    }
    accept();
    return true;
}

void TfmFiscalParamsKitOnline::chooseFirm()
{
    // The chooser gets copies, and they are taken over only when it reports a choice; after a
    // cancel the id and the shown name still belong together.
    int id = m_firmId;
    QString name = edFirm->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiFirm")), this, QStringLiteral("tbFirm"),
                         QStringLiteral("name"), QString(), Translate(QStringLiteral("Организации")), id, name)) {
        m_firmId = id;
        edFirm->setText(name);
    }
}

} // namespace zx
