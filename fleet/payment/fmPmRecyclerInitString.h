#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QRadioButton;

namespace zx {

// The bill types (0 to 15) a recycler takes, as the sum of 2^n; 0 lets the
// module choose.
class TfmPmRecyclerInitString : public QDialog {
    Q_OBJECT
public:
    explicit TfmPmRecyclerInitString(QWidget* parent = nullptr);

    QRadioButton* chbAuto = nullptr;
    QRadioButton* chbValue = nullptr;
    // ed0 ... ed15.
    QList<QCheckBox*> eds;

    qint64 value = 0;
    void showValue();
    // 0 for automatic, and "Значение" with no box checked is 0 as well.
    qint64 chosenValue() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enableBoxes();
};

} // namespace zx
