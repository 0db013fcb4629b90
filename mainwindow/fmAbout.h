#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace zx {

class TJClient;

// "О программе": the versions of the program and the application server,
// the connection and the user, the maker. It sees the keys before its
// controls: two service shortcuts hide here.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    // client may be null: the connection's labels stay empty.
    explicit TfmAbout(TJClient* client, QWidget* parent = nullptr);

    QLabel* lbVersion = nullptr;
    QLabel* lbAppServerVersion = nullptr;
    QLabel* lbAppServerHost = nullptr;
    QLabel* lbAppServerPort = nullptr;
    QLabel* lbLogin = nullptr;
    QLabel* lbUserName = nullptr;
    QLabel* lbMaker = nullptr;
    QLabel* lbSite = nullptr;
    QPushButton* btClose = nullptr;

    // Opens an address as the desktop would; the main window's opener.
    std::function<void(const QString& url)> OpenURL;
    // Ctrl+Shift+H: the SQL history console.
    std::function<void()> OnSQLHistory;

    // The key as the form gets it first; true when it was the form's.
    bool formKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The server's threads, a line each: id, class, name and loading.
    QString serverThreadsText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TJClient* m_client;
};

} // namespace zx
