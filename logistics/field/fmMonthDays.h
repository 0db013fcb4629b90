#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zx {

// "Дни месяца": the days 1 ... 31 of a month as 31 boxes in rows of ten.
// The caller ticks the boxes before showing it and reads them after OK. The
// point schedule and the server tasks' timetable both choose their days here.
class TfmMonthDays : public QDialog {
    Q_OBJECT
public:
    explicit TfmMonthDays(QWidget* parent = nullptr);

    // c[0] is c1 ("1") ... c[30] is c31 ("31").
    std::array<QCheckBox*, 31> c{};
    QLabel* lbClear = nullptr; // "Снять выделение"
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The boxes from a month mask (bit d - 1 for day d) and back.
    void setMask(int mask);
    int mask() const;
    // Clears every box.
    void lbClearClick();
};

// Shows the dialog modally over parent with the days of mask ticked; on OK
// mask takes the days ticked and the answer is true, on Cancel mask stays.
bool EditMonthDays(QWidget* parent, int& mask);

} // namespace zx
