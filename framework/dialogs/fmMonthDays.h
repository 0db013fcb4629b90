#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zx {

// "Дни месяца": the days 1 ... 31 of a month as 31 boxes in rows of ten.
// The caller ticks the boxes before showing it and reads them after OK. The
// point schedule (a bit mask of days) and the server tasks' timetable (a
// ", "-separated day text) both choose their days here.
class TfmMonthDays : public QDialog {
    Q_OBJECT
public:
    explicit TfmMonthDays(QWidget* parent = nullptr);

    // c[0] is c1 ("1") ... c[30] is c31 ("31").
    std::array<QCheckBox*, 31> c{};
    QLabel* lbClear = nullptr; // "Снять выделение"
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Clears every box.
    void lbClearClick();

    // The boxes from a month mask (bit d - 1 for day d) and back.
    void setMask(int mask);
    int mask() const;

    // The days a text of ", "-separated entries names: whole numbers 1..31,
    // ascending without repeats; words and numbers out of range are dropped.
    static QList<int> daysOf(const QString& text);
    // The days joined by ", ", ascending.
    static QString textOf(const QList<int>& days);

    void setDays(const QString& text);
    QList<int> checkedDays() const;
    QString daysText() const { return textOf(checkedDays()); }
    QCheckBox* box(int day) const;

    // Asks for the days of text; true with text replaced on OK when the
    // chosen days differ from it. Tests answer the dialog through execDialog.
    static bool editDays(QWidget* parent, QString& text);
    static std::function<int(TfmMonthDays&)>& execDialog();
};

// Shows the dialog modally over parent with the days of mask ticked; on OK
// mask takes the days ticked and the answer is true, on Cancel mask stays.
bool EditMonthDays(QWidget* parent, int& mask);

} // namespace zx
