/*
 * Lets the user send one message through mail server values handed over by the caller. The
 * constructor copies those values, builds the form with a ready subject and text, and fills in the
 * recipient remembered from the last attempt. OK remembers the recipient again, asks the
 * application server to send, and closes the dialog if that succeeded. The recipient is kept in
 * the first manager's settings store, under this dialog's object name.
 */
#include "tasks/admin/fmEmailTest.h"

#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Translate.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

namespace {

TSettingsStore* testStore()
{
    // Without a manager there is no store; callers test for null and then skip remembering the
    // recipient.
    return TfmManager::managers().empty() ? nullptr : &TfmManager::managers().front()->settings();
}

} // namespace

TfmEmailTest::TfmEmailTest(TJTransport& connection, const TServer& server, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_server(server)
{
    setObjectName(QStringLiteral("fmEmailTest"));
    setWindowTitle(Translate(QStringLiteral("Отправка тестового сообщения")));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edTo = new QLineEdit(this);
    edTo->setObjectName(QStringLiteral("edTo"));
    edSubject = new QLineEdit(Translate(QStringLiteral("Тестовое сообщение")), this);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    edText = new QPlainTextEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setPlainText(TranslateFmt(QStringLiteral("Тестовое сообщение от %."),
                                      {QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)}));
    form->addRow(Translate(QStringLiteral("Кому:")), edTo);
    form->addRow(Translate(QStringLiteral("Тема:")), edSubject);
    form->addRow(Translate(QStringLiteral("Текст:")), edText);
    layout->addLayout(form);
    auto* panel = new QHBoxLayout;
    panel->addStretch(1);
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    // Push buttons in a dialog are auto-default unless told otherwise; with both switched off,
    // Enter in a line edit doesn't send the message.
    btOk->setAutoDefault(false);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    panel->addWidget(btOk);
    panel->addWidget(btCancel);
    layout->addLayout(panel);
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
    // objectName() is part of the storage key, so the name must be set before this point and stay
    // the same as in btOkClick.
    if (TSettingsStore* s = testStore())
        edTo->setText(s->getValue(QString(), objectName(), QStringLiteral("edTo.Text"), QString()).toString());
}

void TfmEmailTest::btOkClick()
{
    // Stored before the attempt, so the address is remembered even when sending fails.
    if (TSettingsStore* s = testStore())
        s->putValue(QString(), objectName(), QStringLiteral("edTo.Text"), edTo->text());
    const bool sent = Guarded([&] {
        TSystemRequests(m_connection)
            .sendTestEmail(m_server.host, m_server.port, m_server.ssl, m_server.login, m_server.password,
                           m_server.mail, m_server.senderName, edTo->text(), edSubject->text(),
                           edText->toPlainText(), 30);
    });
    // After a failure the dialog stays open with its fields intact, ready for a correction and
    // another try.
    if (sent)
        accept();
}

} // namespace zx
