#pragma once

#include <QDialog>

class QLineEdit;

namespace zx {

class TJClient;

// The logged-in user changes his own password on the server ("Смена пароля").
// On OK the server has the new password; the caller hands it to the main
// connection so that reconnects keep working.
class TfmChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TfmChangePassword(TJClient& client, QWidget* parent = nullptr);

    QString newPassword() const;
    QLineEdit* edOldPassword() const { return m_old; }
    QLineEdit* ed1() const { return m_ed1; }
    QLineEdit* ed2() const { return m_ed2; }

    void accept() override;

private:
    TJClient& m_client;
    QLineEdit* m_old;
    QLineEdit* m_ed1;
    QLineEdit* m_ed2;
};

} // namespace zx
