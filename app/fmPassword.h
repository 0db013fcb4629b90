#pragma once

#include "app/CommandLine.h"
#include "app/Languages.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TJClient;

// "Проверка пароля": fills the main connection from the command line, the ini
// file or the user, proves the login and remembers it.
class TfmPassword : public QDialog {
    Q_OBJECT
public:
    TfmPassword(TJClient& client, const TCommandLine& commandLine, QWidget* parent = nullptr);
    ~TfmPassword() override;

    QLabel* lbAppCaption = nullptr;
    QLabel* lbVersion = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QWidget* pnOptions = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QComboBox* edLanguage = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCanel = nullptr;
    QPushButton* btOptions = nullptr;
    QTimer timer;

    const TLanguageList& languages() const { return m_languages; }
    const QString& iniPath() const { return m_iniPath; }

    // Raises the failure; the slots show it.
    void btOkClick();
    void btCancelClick();
    void btOptionsClick();
    void edLanguageChange();
    void fillLanguages();
    // The service shortcut for a server on the same machine.
    void fillLocalAdmin();

    // OK as the button does it: a failure is shown and the dialog stays.
    void pressOk();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate(const TCommandLine& commandLine);
    void FormActivate();
    void FormClose();
    void timerTimer();
    void updateOptionsCaption();

    TJClient& m_client;
    TLanguageList m_languages;
    QString m_iniPath;
    bool m_closed = false;
};

} // namespace zx
