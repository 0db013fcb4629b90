#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QDateTimeEdit;
class QLineEdit;
class QTimer;
class QToolButton;

namespace zx {

class TfmDateInterval;
class TfmDateIntervalPopup;

// ---- Calendar helpers.
// Week 1 of a year begins on its first Monday (1..7 January); the days before
// it belong to the last week of the year before. Not the ISO rule.
QDate GetFirstMondayOfYear(int year);
int GetYearOfWeek(const QDate& date);
int GetWeekOfYear(const QDate& date);
// Raises "Week is out of bound (GetMondayOfWeek)." when that Monday is not in the year.
QDate GetMondayOfWeek(int week, int year);
QDate GetMondayOfDate(const QDate& date);
// Translated two-letter weekday name, "Пн" .. "Вс".
QString GetDayOfWeekName(const QDate& date);
// Translated nominative name of month 1..12; lower-cased on request.
QString GetMonthName(int month, bool lowerCase);
// Translated genitive name, always lower case ("декабря").
QString GetMonthNameGenitive(int month);

// The date in the user's short date format.
QString ShortDateText(const QDate& date);
// A date box writes its dates and names its months in the interface's
// language, as ShortDateText does, not in the system's.
void ShowInterfaceDates(QDateTimeEdit& edit);

// Day numbers as the server counts date-times: days since 30.12.1899.
double DateToDays(const QDate& date);
// The upper bound of a period ending on the date, for "between": the next
// day less the finest step a date-time keeps on its way to the server. A row
// stamped in the day's last second, milliseconds and all, is inside; the
// next day's midnight is not. The wire carries whole milliseconds, so a
// bound one server tick (1/10,000 s) short of midnight would arrive rounded
// up to midnight itself and take in the next day's first rows.
double DayEndDays(const QDate& date);

// Today's date for the period controls; tests put a fixed day in. An empty
// function is the system's date.
using TTodayProvider = std::function<QDate()>;
void SetTodayProvider(TTodayProvider provider);
QDate Today();

enum class TDateAutoSetting : uint8_t { dasNone = 0, dasDate = 1, dasWeek = 2, dasMonth = 3 };

// The period the kind stands for on the given day (dasNone: an invalid pair).
void AutoSettingPeriod(TDateAutoSetting kind, const QDate& today, QDate& date1, QDate& date2);
// The text the control shows for a period.
QString DateIntervalText(const QDate& date1, const QDate& date2);

// The period control: a read-only box with the period as text, an arrow that
// opens the quick picker and an ellipsis that opens the dialog. An automatic
// period follows the calendar by itself.
class TDateInterval : public QWidget {
    Q_OBJECT
public:
    explicit TDateInterval(QWidget* parent = nullptr);
    ~TDateInterval() override;

    QDate Date1() const { return m_date1; }
    QDate Date2() const { return m_date2; }
    // Raises "Date1 must be less or equal than Date2 (TDateInterval.SetDates)."
    // and keeps the period when date2 < date1. Fires nothing.
    void SetDates(const QDate& date1, const QDate& date2);

    TDateAutoSetting AutoSetting() const { return m_autoSetting; }
    // Fires nothing.
    void SetAutoSetting(TDateAutoSetting kind);

    // After the user confirmed the dialog or picked a period that changed the control.
    std::function<void(TDateInterval*)> DateIntervalChanged;

    QString text() const;
    QLineEdit* edit() const { return m_edit; }
    QToolButton* arrowButton() const { return m_arrow; }
    QToolButton* ellipsisButton() const { return m_ellipsis; }
    QTimer* dayTimer() const { return m_timer; }

    // The ellipsis: the dialog filled from the control, its OK applied.
    void runDialog();
    // The arrow: a new picker below the control.
    TfmDateIntervalPopup* showPopup();
    // Runs the filled dialog and tells whether it was confirmed; tests answer
    // in place of the user. Empty: the dialog runs modally.
    std::function<bool(TfmDateInterval&)> DialogRunner;

    void fireChanged();

private:
    void timerTick();

    QDate m_date1;
    QDate m_date2;
    TDateAutoSetting m_autoSetting = TDateAutoSetting::dasNone;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_arrow = nullptr;
    QToolButton* m_ellipsis = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace zx
