#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QPushButton;

namespace zx {

// "Дни месяца": a box per day of the month ("c1" … "c31"), for the
// timetables that run on chosen days of the month.
class TfmMonthDays : public QDialog {
    Q_OBJECT
public:
    explicit TfmMonthDays(QWidget* parent = nullptr);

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

    QPushButton* btClear = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    QCheckBox* m_boxes[31] = {};
};

} // namespace zx
