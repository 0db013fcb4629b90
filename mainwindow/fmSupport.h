#pragma once

#include <QDialog>

#include <functional>

class QLabel;

namespace zx {

// "Техническая поддержка": how the maker's support is reached; the account
// and the mail address open the messenger and the mail program.
class TfmSupport : public QDialog {
    Q_OBJECT
public:
    explicit TfmSupport(QWidget* parent = nullptr);

    QLabel* lbPhone = nullptr;
    QLabel* lbMessenger = nullptr;
    QLabel* lbMail = nullptr;
    QLabel* lbMaker = nullptr;
    QLabel* lbSite = nullptr;

    // Opens an address as the desktop would; the main window's opener.
    std::function<void(const QString& url)> OpenURL;
};

} // namespace zx
