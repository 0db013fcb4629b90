#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zx {

class TJTransport;

// "Отправка тестового сообщения": a message through a mail server as the
// mail dialog's page stands, typed values included, so the user learns
// whether they work before saving them.
class TfmEmailTest : public QDialog {
    Q_OBJECT
public:
    struct TServer {
        QString host;
        int port = 0;
        bool ssl = false;
        QString login;
        QString password; // as typed
        QString mail;
        QString senderName;
    };

    TfmEmailTest(TJTransport& connection, const TServer& server, QWidget* parent = nullptr);

    // Sends and closes; a failure is shown and the dialog stays.
    void btOkClick();

    QLineEdit* edTo = nullptr;
    QLineEdit* edSubject = nullptr;
    QPlainTextEdit* edText = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    TJTransport& m_connection;
    TServer m_server;
};

} // namespace zx
