#pragma once

#include <QDateTime>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zx {

// The period of a manual unloading of audit files: two dates, yesterday to
// today by default; a date typed with its time keeps the time.
class TfmVMAuditUnloadingDate : public QDialog {
    Q_OBJECT
public:
    explicit TfmVMAuditUnloadingDate(QWidget* parent = nullptr);

    QLineEdit* edDate1 = nullptr;
    QLineEdit* edDate2 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The period the fields give; raises "Укажите интервал времени аудита."
    // when a date is missing or unreadable.
    QDateTime startDate() const;
    QDateTime endDate() const;
    // Reads a field: "dd.MM.yyyy" or "dd.MM.yyyy hh:mm[:ss]"; invalid when
    // it is neither. hasTime tells which.
    static QDateTime parseDate(const QString& text, bool* hasTime = nullptr);
};

} // namespace zx
