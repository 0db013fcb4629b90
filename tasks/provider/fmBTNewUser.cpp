#include "tasks/provider/fmBTNewUser.h"

#include "core/connection/SystemRequests.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace zx {

TfmBTNewUser::TfmBTNewUser(TJTransport& support, TBugTrackerInfo& info, const QString& mainLogin, QWidget* parent)
    : QDialog(parent), m_support(support), m_info(info), m_mainLogin(mainLogin)
{
    setObjectName(QStringLiteral("fmBTNewUser"));
    setWindowTitle(QStringLiteral("Создание заявки"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_edName = new QLineEdit(this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(250);
    form->addRow(QStringLiteral("Напишите, как к Вам обращаться:"), m_edName);
    auto* talk = new QLabel(QStringLiteral("Для уточнения деталей бывает полезно поговорить..."), this);
    talk->setWordWrap(true);
    form->addRow(talk);
    auto* contacts = new QLabel(QStringLiteral("При желании укажите Ваши контактные данные, пожалуйста."), this);
    contacts->setWordWrap(true);
    form->addRow(contacts);
    m_edPhone = new QLineEdit(this);
    m_edPhone->setObjectName(QStringLiteral("edPhone"));
    m_edPhone->setMaxLength(50);
    form->addRow(QStringLiteral("Мобильный:"), m_edPhone);
    m_edSkype = new QLineEdit(this);
    m_edSkype->setObjectName(QStringLiteral("edSkype"));
    m_edSkype->setMaxLength(100);
    form->addRow(QStringLiteral("Skype:"), m_edSkype);
    layout->addLayout(form);
    auto* later = new QLabel(
        QStringLiteral("Введённые данные можно впоследствии откорректировать в диалоге \"Настройки\"."), this);
    later->setWordWrap(true);
    layout->addWidget(later);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmBTNewUser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TranslateComponent(this);
}

void TfmBTNewUser::accept()
{
    const QString name = m_edName->text().trimmed();
    const QString phone = m_edPhone->text().trimmed();
    const QString skype = m_edSkype->text().trimmed();
    m_edName->setText(name);
    m_edPhone->setText(phone);
    m_edSkype->setText(skype);
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("Укажите Ваше имя, пожалуйста."));
        m_edName->setFocus();
        return;
    }
    try {
        bool ok = false;
        const qint64 clientId = m_info.clientId.trimmed().toLongLong(&ok);
        if (!ok || clientId <= 0)
            throw Error(TranslateFmt(QStringLiteral("Неверный идентификатор % службы поддержки: \"%\"."),
                                     {QStringLiteral("клиента"), m_info.clientId}));
        const auto text = [](const QString& s) { return s.isEmpty() ? TJValue() : TJValue(s); };
        const qint64 id = TSystemRequests(m_support).insertRec(
            QStringLiteral("tbBTUser"), QStringLiteral("id;name;customer_id;client_id;login;phone;skype"),
            std::vector<TJValue>{TJValue(name), TJValue(m_info.customerId), TJValue(clientId), TJValue(m_mainLogin),
                                 text(phone), text(skype)},
            30);
        m_info.userId = QString::number(id);
    } catch (const Error& e) {
        // The person stays in the dialog with what was typed.
        ShowWarning(e.message());
        return;
    }
    QDialog::accept();
}

} // namespace zx
