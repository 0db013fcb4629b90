#pragma once

#include <QDialog>

class QLabel;
class QRadioButton;

namespace zx {

// The offer of a newer client: install now (the program closes) or after
// exit. With a modal window open at the offer the program cannot close, so
// only "after exit" is left.
class TfmSoftwareUpdateDialog : public QDialog {
    Q_OBJECT
public:
    TfmSoftwareUpdateDialog(const QString& version, const QString& currentVersion, bool modalOpen,
                            QWidget* parent = nullptr);

    QLabel* lbTop() const { return m_lbTop; }
    QLabel* lbCurrentVersion() const { return m_lbCurrentVersion; }
    QRadioButton* rbImmediate() const { return m_rbImmediate; }
    QRadioButton* rbSuspended() const { return m_rbSuspended; }
    bool immediate() const;

private:
    QLabel* m_lbTop = nullptr;
    QLabel* m_lbCurrentVersion = nullptr;
    QRadioButton* m_rbImmediate = nullptr;
    QRadioButton* m_rbSuspended = nullptr;
};

} // namespace zx
