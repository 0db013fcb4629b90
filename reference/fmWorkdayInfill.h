#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QPushButton;

namespace zx {

class TNullableDateEdit;

// The interval the dialog offers: today to the same day a month later, which
// falls back to the last day of a shorter month (31 January → 28 or 29 February).
struct TWorkdayInterval {
    QDate from;
    QDate to;
};
TWorkdayInterval defaultWorkdayInterval(const QDate& today);

// What is wrong with an interval the user gave (an invalid date stands for an
// empty editor), untranslated; empty when it may be filled. A one-day
// interval is fine.
QString workdayIntervalProblem(const QDate& from, const QDate& to);

// "Заполнение справочника рабочих дней": the interval the server fills the
// calendar of working days for. OK, or Enter in either date, closes it only
// for a valid interval; otherwise the problem is shown and it stays open.
class TfmWorkdayInfill : public QDialog {
    Q_OBJECT
public:
    explicit TfmWorkdayInfill(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    TNullableDateEdit* ed1() const { return m_ed1; }
    TNullableDateEdit* ed2() const { return m_ed2; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QDate dateFrom() const;
    QDate dateTo() const;

    // Accepts the dialog when the interval is valid, else raises the problem.
    void validateAndAccept();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TNullableDateEdit* m_ed1 = nullptr;
    TNullableDateEdit* m_ed2 = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace zx
