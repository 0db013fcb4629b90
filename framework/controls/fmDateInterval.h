#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace zx {

class TDateInterval;

// The period dialog: exact dates, a week of a year, a month of a year, or an
// automatic period. OK checks the active page and stays open on a gap.
class TfmDateInterval : public QDialog {
    Q_OBJECT
public:
    enum Page { pgInterval = 0, pgWeek = 1, pgMonth = 2, pgAuto = 3 };

    explicit TfmDateInterval(QWidget* parent = nullptr);

    // Pages and values from the control's period and kind.
    void fillFrom(const TDateInterval& control);
    // The confirmed choice into the control (no event).
    void applyTo(TDateInterval& control) const;
    // The OK button: the checks, each failure told through the prompt
    // service; true when the dialog closed with OK.
    bool tryAccept();
    // The first failed check's untranslated text, empty when all pass.
    QString validationError() const;

    // An edit showing its minimum stands for an empty date.
    static QDate dateOf(const QDateEdit* edit);
    static void setDate(QDateEdit* edit, const QDate& date);
    void refillWeeks();

    QTabWidget* pages = nullptr;
    QLabel* lbDate1 = nullptr;
    QLabel* lbDate2 = nullptr;
    QDateEdit* edDate1 = nullptr;
    QDateEdit* edDate2 = nullptr;
    QCheckBox* chbInterval = nullptr;
    QComboBox* cbWeek = nullptr;
    QSpinBox* seWeekYear = nullptr;
    QComboBox* cbMonth = nullptr;
    QSpinBox* seMonthYear = nullptr;
    QRadioButton* rbDate = nullptr;
    QRadioButton* rbWeek = nullptr;
    QRadioButton* rbMonth = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void intervalToggled(bool on);
    void markCurrentMonth();
};

} // namespace zx
