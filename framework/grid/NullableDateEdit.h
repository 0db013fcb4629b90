#pragma once

#include <QDate>
#include <QDateEdit>

namespace zx {

// A date edit that may be empty: its blank special value stands for no date.
// Delete or Backspace over the whole text empties it, the calendar offers
// today and an empty date under its days, and typing into an empty edit
// starts from today. A date typed whole with its separators, "15.03.2025",
// is that date. It starts empty.
class TNullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    // The date an empty edit holds: its minimum, shown blank.
    static QDate nullDate() { return QDate(100, 1, 1); }

    explicit TNullableDateEdit(QWidget* parent = nullptr);

    bool isEmpty() const { return date() == nullDate(); }
    // The date shown; invalid when the edit is empty.
    QDate value() const { return isEmpty() ? QDate() : date(); }
    // An invalid date empties the edit.
    void setValue(const QDate& value) { setDate(value.isValid() ? value : nullDate()); }
    // The date picked in the calendar, which closes.
    void choose(const QDate& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_movedOnByDigits = false;
    // The day's digits as typed: the base edit clamps the day to the month
    // shown while the month and year are still being typed, so "29.02.2028"
    // would pass through February 2026 and keep the 28th.
    QString m_dayTyped;
    bool m_dayComplete = false;
};

} // namespace zx
