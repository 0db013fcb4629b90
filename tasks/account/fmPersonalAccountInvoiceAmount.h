#pragma once

#include <QDialog>

#include <functional>

class QSpinBox;

namespace zx {

// "Счёт на оплату": the whole roubles of a new top-up invoice.
class TfmPersonalAccountInvoiceAmount : public QDialog {
    Q_OBJECT
public:
    explicit TfmPersonalAccountInvoiceAmount(QWidget* parent = nullptr);

    QSpinBox* edAmount = nullptr;
    // The amount as OK left it.
    int amount() const;

    // OK: caps the amount and closes with OK.
    void okClick();

    // Shows the dialog; false on Cancel. Tests answer in its place.
    static bool execute(QWidget* parent, int& amount);
    using TRunner = std::function<bool(TfmPersonalAccountInvoiceAmount&)>;
    static TRunner& runner();
};

} // namespace zx
