#pragma once

#include <QDialog>

class QLineEdit;

namespace zx {

class TJTransport;
struct TBugTrackerInfo;

// "Настройки" of the request list: how the desk addresses the person and how
// to reach him, as he gave them at his registration.
class TfmBTSettings : public QDialog {
    Q_OBJECT
public:
    // Reads the person's row; raises when he is not registered or the row is
    // not his customer's.
    TfmBTSettings(TJTransport& support, const TBugTrackerInfo& info, QWidget* parent = nullptr);

    QLineEdit* edName() const { return m_edName; }
    QLineEdit* edPhone() const { return m_edPhone; }
    QLineEdit* edSkype() const { return m_edSkype; }

    // OK: a name is needed; the row is written and the dialog closes.
    void accept() override;

private:
    TJTransport& m_support;
    qint64 m_userId = 0;
    QLineEdit* m_edName = nullptr;
    QLineEdit* m_edPhone = nullptr;
    QLineEdit* m_edSkype = nullptr;
};

} // namespace zx
