#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace zx {

class TPointStateColorButton;

// "Настройки" of the point state board: what it shows and how. The board
// fills it and applies it; changed tells whether the user touched anything.
class TfmPointStateSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmPointStateSettings(QWidget* parent = nullptr);

    QRadioButton* edGroupByPoint = nullptr;
    QRadioButton* edGroupBySubdivision = nullptr;
    QCheckBox* edVmOk = nullptr;
    QCheckBox* edLastLoading = nullptr;
    QCheckBox* edTodaySale = nullptr;
    QCheckBox* edYesterdaySale = nullptr;
    QCheckBox* edLastSale = nullptr;
    QCheckBox* edOperator = nullptr;
    QCheckBox* edOperatorPhone = nullptr;
    QCheckBox* edFilterBySubdivision = nullptr;
    QLabel* lbFilterBySubdivision = nullptr;
    QListWidget* lbSubdivision = nullptr;
    QCheckBox* edShowVmState = nullptr;
    QSpinBox* edPeriod = nullptr;
    TPointStateColorButton* edColor = nullptr;
    bool changed = false;

    // Enables the period with its check box and the list with the filter.
    void applyEnabling();
    void labelClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void touch();
};

// The colour of one container's tile area.
class TfmPointStateContainerProp : public QDialog {
    Q_OBJECT
public:
    explicit TfmPointStateContainerProp(QWidget* parent = nullptr);
    TPointStateColorButton* edColor = nullptr;
};

} // namespace zx
