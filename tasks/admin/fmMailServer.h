#pragma once

#include "mainwindow/MainServices.h"
#include "tasks/admin/fmEmailTest.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace zx {

// "Почтовые серверы": the main and the backup SMTP server the application
// server sends its mail through (setting 1005, rebuilt on every save).
class TfmMailServer : public TParamsDialog {
    Q_OBJECT
public:
    // The controls of one server's page.
    struct TPage {
        QLineEdit* edHost = nullptr;
        QSpinBox* edPort = nullptr;
        QCheckBox* edSSL = nullptr;
        QLineEdit* edLogin = nullptr;
        QLineEdit* edPassword = nullptr;
        QLineEdit* edMail = nullptr;
        QLineEdit* edSenderName = nullptr;
        QLabel* lbSend = nullptr;
    };

    explicit TfmMailServer(TJTransport& connection, QWidget* parent = nullptr);
    ~TfmMailServer() override;

    // The page's values as they stand, unsaved edits included.
    TfmEmailTest::TServer server(const TPage& page) const;
    // "Отправить тестовое сообщение" of the main (lbSendClick) and the backup
    // page (Label17Click).
    void lbSendClick();
    void Label17Click();

    // How the test dialog is shown; tests replace it.
    using TExec = std::function<int(TfmEmailTest&)>;
    static TExec& execTest();

    QTabWidget* pageControl = nullptr;
    TPage main;
    TPage backup;

protected:
    void load() override;
    void save() override;

private:
    void buildPage(TPage& page, const QString& suffix, const QString& caption);
    void sendTest(const TPage& page);
};

} // namespace zx
