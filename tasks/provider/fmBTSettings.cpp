#include "tasks/provider/fmBTSettings.h"

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "tasks/provider/fmBTNewUser.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace zx {

TfmBTSettings::TfmBTSettings(TJTransport& support, const TBugTrackerInfo& info, QWidget* parent)
    : QDialog(parent), m_support(support)
{
    setObjectName(QStringLiteral("fmBTSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setMinimumWidth(440);
    bool userOk = false;
    bool clientOk = false;
    m_userId = info.userId.trimmed().toLongLong(&userOk);
    const qint64 clientId = info.clientId.trimmed().toLongLong(&clientOk);
    if (!userOk || !clientOk || m_userId <= 0)
        throw Error(Translate(QStringLiteral("Вы ещё не писали в службу поддержки: настраивать пока нечего.")));
    TJTable row;
    row.setJClient(&m_support);
    row.setTrackChanges(false);
    row.setSQL({QStringLiteral("select name, phone, skype from tbBTUser where id = %1 and client_id = %2")
                    .arg(m_userId)
                    .arg(clientId)});
    row.selectFromDB(30);
    row.first();
    if (row.eof())
        throw Error(Translate(QStringLiteral("Служба поддержки не знает такого пользователя.")));
    const auto value = [&](const char* name) {
        const TField* f = row.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [&](const char* name, int length, const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        return e;
    };
    m_edName = edit("edName", 250, value("name"));
    m_edPhone = edit("edPhone", 50, value("phone"));
    m_edSkype = edit("edSkype", 100, value("skype"));
    form->addRow(QStringLiteral("Напишите, как к Вам обращаться:"), m_edName);
    form->addRow(QStringLiteral("Мобильный:"), m_edPhone);
    form->addRow(QStringLiteral("Skype:"), m_edSkype);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmBTSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TranslateComponent(this);
}

void TfmBTSettings::accept()
{
    const QString name = m_edName->text().trimmed();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("Укажите Ваше имя, пожалуйста."));
        m_edName->setFocus();
        return;
    }
    const auto text = [](const QString& s) { return s.trimmed().isEmpty() ? TJValue() : TJValue(s.trimmed()); };
    try {
        TSystemRequests(m_support).updateRec(QStringLiteral("tbBTUser"), QStringLiteral("id;name;phone;skype"),
                                             std::vector<TJValue>{TJValue(m_userId), TJValue(name),
                                                                  text(m_edPhone->text()), text(m_edSkype->text())},
                                             30);
    } catch (const Error& e) {
        ShowWarning(e.message());
        return;
    }
    QDialog::accept();
}

} // namespace zx
