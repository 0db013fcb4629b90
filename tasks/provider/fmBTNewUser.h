#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace zx {

class TJTransport;

// The installation's identity at the provider's support desk, kept for the
// program run: the customer's number there (client id), the person's
// support user id ("0" until registered) and the customer identifier.
struct TBugTrackerInfo {
    QString clientId;
    QString userId = QStringLiteral("0");
    QString customerId;
};

// "Создание заявки": a person's first request is preceded by telling the
// desk who writes. OK makes the person's tbBTUser row on the support
// connection and keeps its id in info.userId.
class TfmBTNewUser : public QDialog {
    Q_OBJECT
public:
    TfmBTNewUser(TJTransport& support, TBugTrackerInfo& info, const QString& mainLogin, QWidget* parent = nullptr);

    QLineEdit* edName() const { return m_edName; }
    QLineEdit* edPhone() const { return m_edPhone; }
    QLineEdit* edSkype() const { return m_edSkype; }

    void accept() override;

private:
    TJTransport& m_support;
    TBugTrackerInfo& m_info;
    QString m_mainLogin;
    QLineEdit* m_edName = nullptr;
    QLineEdit* m_edPhone = nullptr;
    QLineEdit* m_edSkype = nullptr;
};

} // namespace zx
