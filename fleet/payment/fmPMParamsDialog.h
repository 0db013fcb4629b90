#pragma once

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace zx {

class TDataSet;
class TJTransport;

// Loads a payment-module parameter template into a terminal's record: the
// template that fits the terminal's machine is proposed, the user may choose
// another, and OK copies its parameters into the record (the terminal's card
// saves them with the card).
class TfmPMParamsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmPMParamsDialog(TJTransport* connection, QWidget* parent = nullptr);

    // The machine the terminal's payment module serves; 0 for none.
    int vmId = 0;
    // The terminal card's record.
    TDataSet* target = nullptr;
    // The chosen template; 0 for none.
    int templateId = 0;

    QLineEdit* edTemplate = nullptr;
    QToolButton* btChoose = nullptr;
    QToolButton* btOpen = nullptr;

    // The template proposed for vmId (run once, just after showing).
    void proposeTemplate();
    // The chooser of templates, and the chosen one's card.
    void chooseClick();
    void openClick();
    // Raises "Выберите шаблон параметров." without a template and the
    // not-found message for one that is gone; else copies it into target
    // and closes with OK.
    void btOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TJTransport* m_connection;
    bool m_proposed = false;
};

} // namespace zx
