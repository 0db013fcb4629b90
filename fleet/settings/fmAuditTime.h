#pragma once

#include <QDialog>
#include <QLocale>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zx {

// What a timetable string says when it repeats a step: at least three times,
// each the same number of minutes after the one before (modulo a day).
struct TPeriodicTimetable {
    bool periodic = false;
    int period = 0; // minutes
    QString start;  // "hh:mm"
    QString stop;   // "hh:mm"
};

// How the dialog shows a timetable string: the period controls when the
// string repeats a step of whole half hours, else the list of its times.
struct TAuditTimeState {
    bool listMode = true;
    QString period; // hours, locale separator, no trailing zeros
    QString start = QStringLiteral("00:00");
    QString stop = QStringLiteral("23:59");
    QStringList times; // "hh:mm", in the string's order
};

// The audit timetable of one program: a period with a start and a stop, or
// a list of fixed times, turned into the string of four-digit groups the
// terminals read ("080012001600") and back.
class TfmAuditTime : public QDialog {
    Q_OBJECT
public:
    explicit TfmAuditTime(QWidget* parent = nullptr);

    // The four-digit group of a minute count, wrapped into one day.
    static QString formatHHMM(int minutes);
    static TPeriodicTimetable parsePeriodic(const QString& hhmm);
    // The readable text of a timetable string, as the profile lists show it.
    static QString timetableText(const QString& hhmm, const QLocale& locale = QLocale());
    // The step of a period typed in hours, in whole minutes (halves to the
    // even minute); a text that is no number above 0, or a step that rounds
    // to nothing, raises "Неверный период.".
    static int periodStep(const QString& hours, const QLocale& locale = QLocale());
    // The groups from start to stop (minutes) every step minutes; a stop not
    // after the start crosses midnight, equal ones make a whole day.
    static QString periodicTimetable(int start, int stop, int step);
    // "hh:mm" with blanks read as "0"; raises "Неверное время." past 23:59.
    static QString normalizeTime(const QString& time);
    static int minutesOf(const QString& hhmm);
    static TAuditTimeState timetableState(const QString& hhmm, const QLocale& locale = QLocale());

    void setTimetable(const QString& program, const QString& hhmm);
    QString getTimetable() const;
    QString programName() const;

    QComboBox* edProgramName = nullptr;
    QRadioButton* chbAuto = nullptr;
    QComboBox* edPeriod = nullptr;
    QLineEdit* edStart = nullptr;
    QLineEdit* edStop = nullptr;
    QRadioButton* chbHand = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* btInsert = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void btInsertClick();
    void btDeleteClick();
    void btOkClick();
    // The time list's rows, posted, in their current order.
    QStringList times() const;

private:
    void updateEnabled();
    void timeEditLeft(QLineEdit* edit);
    void postRows();
    void sortRows();
    void cellChanged(int row);
    bool m_posting = false;
};

} // namespace zx
