#include "trade/vendista/fmVendistaToken.h"

#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/FieldAccess.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/services/VendistaApi.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1String>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmVendistaToken::TfmVendistaToken(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmVendistaToken"));
    setWindowTitle(Translate(QStringLiteral("Получение токена для отображения QR-кодов фискальных чеков")));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnTop"));
    auto* topLayout = new QVBoxLayout(top);
    lbTop1 = new QLabel(Translate(QStringLiteral("Введите логин и пароль от личного кабинета Vendista.")), top);
    lbTop1->setObjectName(QStringLiteral("lbTop1"));
    lbTop2 = new QLabel(Translate(QStringLiteral("Введённая информация используются только для отправки на сервер "
                                                 "Vendista и не сохраняется в базе данных.")),
                        top);
    lbTop2->setObjectName(QStringLiteral("lbTop2"));
    lbTop2->setWordWrap(true);
    topLayout->addWidget(lbTop1);
    topLayout->addWidget(lbTop2);
    layout->addWidget(top);

    pnMain = new QFrame(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    pnMain->setAutoFillBackground(true);
    QPalette palette = pnMain->palette();
    palette.setColor(QPalette::Window, AdjustColor(palette.color(QPalette::Window), 20));
    pnMain->setPalette(palette);
    auto* fields = new QFormLayout(pnMain);
    edLogin = new QLineEdit(pnMain);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = new QLineEdit(pnMain);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    fields->addRow(Translate(QStringLiteral("Логин:")), edLogin);
    fields->addRow(Translate(QStringLiteral("Пароль:")), edPassword);
    layout->addWidget(pnMain);

    // "Отмена" at the right edge, "OK" left of it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    // Enter in either edit is OK; the dialog's own default button would
    // take it too, but not with the edits' own handling of Enter.
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { accept(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* edit : {edLogin, edPassword})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Guarded([this] { accept(); }); });
    resize(460, sizeHint().height());
}

void TfmVendistaToken::accept()
{
    edLogin->setText(edLogin->text().trimmed());
    edPassword->setText(edPassword->text().trimmed());
    if (edLogin->text().isEmpty()) {
        edLogin->setFocus();
        throw Error(Translate(QStringLiteral("Введите логин.")));
    }
    if (edPassword->text().isEmpty()) {
        edPassword->setFocus();
        throw Error(Translate(QStringLiteral("Введите пароль.")));
    }
    if (!m_connection)
        throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
    QString answer;
    try {
        answer = TSystemRequests(*m_connection)
                     .getURL(TVendistaApi::tokenAddress(edLogin->text(), edPassword->text()), kTimeoutSec);
    } catch (const Error& e) {
        throw Error(Translate(QStringLiteral("Не удалось определить токен (")) + e.message() + QStringLiteral(")."));
    }
    const QString token = TVendistaApi::tokenFromAnswer(answer);
    // The service answers a blocked account with an empty token: no token
    // either, whatever the answer's shape.
    if (token.isEmpty())
        throw Error(Translate(QStringLiteral("Не удалось определить токен.")));
    m_token = token;
    QDialog::accept();
}

void TfmVendistaToken::fiFirmCardButtonColumnClick(TFmButtonColumnArgs& a, TJTransport* connection)
{
    if (!a.table || a.fieldName.compare(QLatin1String("vendista_token"), Qt::CaseInsensitive) != 0)
        return;
    TfmVendistaToken dialog(connection, a.fm);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!a.table->isEditing())
        a.table->edit();
    SetFieldValue(*a.table, "vendista_token", TJValue(dialog.token()));
}

} // namespace zx
