#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TJTransport;
struct TFmButtonColumnArgs;

// The token of the Vendista service for a firm: the user gives the login
// and password of the firm's personal account there, the application
// server asks the service, and only the token it answers leaves the dialog.
// The login and password are never stored. Every failure is shown in the
// dialog, which stays open for another try.
class TfmVendistaToken : public QDialog {
    Q_OBJECT
public:
    // The request of the token waits this long for the server.
    static constexpr int kTimeoutSec = 60;

    explicit TfmVendistaToken(TJTransport* connection, QWidget* parent = nullptr);

    QLabel* lbTop1 = nullptr;
    QLabel* lbTop2 = nullptr;
    QFrame* pnMain = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Empty until a token was obtained.
    const QString& token() const { return m_token; }

    // The firm card's button on vendista_token: a token obtained goes into
    // the firm record, put into editing; the card's own save stores it.
    // Other fields are left alone.
    static void fiFirmCardButtonColumnClick(TFmButtonColumnArgs& a, TJTransport* connection);

public slots:
    void accept() override;

private:
    TJTransport* m_connection;
    QString m_token;
};

} // namespace zx
