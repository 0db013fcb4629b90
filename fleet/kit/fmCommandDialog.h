#pragma once

#include <QDialog>

class QFormLayout;
class QLabel;
class QPushButton;

namespace zx {

// The frame the machine commands' small dialogs share: a header line, their
// fields, and "OK" and "Отмена" at the bottom right. Escape cancels; OK
// closes only when accept() lets it (a dialog checks its input there).
class TfmCommandDialog : public QDialog {
    Q_OBJECT
public:
    TfmCommandDialog(const QString& caption, const QString& header, QWidget* parent);

    QLabel* lbTop = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    QFormLayout* fields() const { return m_fields; }

private:
    QFormLayout* m_fields = nullptr;
};

} // namespace zx
