#pragma once

#include "framework/controls/DateInterval.h"

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <array>

class QLabel;

namespace zx {

class TMousePanel;

// One period the picker offers.
struct TPickerPeriod {
    QDate start;
    QDate end;
    QString caption;
    // The week buttons' second line ("2 янв - 8 янв"); empty for the others.
    QString caption2;
};

// The quick picker under a period control: the previous and next period of
// the shown one, and rows of days, weeks, months, quarters and years around
// today, each row movable back and forth.
class TfmDateIntervalPopup : public QFrame {
    Q_OBJECT
public:
    enum Row { prDay = 0, prWeek, prMonth, prQuarter, prYear };
    static constexpr int kRowCount = 5;

    explicit TfmDateIntervalPopup(TDateInterval* control);

    // Placed by the control and shown.
    void popup();

    // ---- The periods, from today's date and the row offsets.
    // The top row: the periods before and after the control's period.
    static void adjacentPeriods(const QDate& date1, const QDate& date2, TPickerPeriod& previous, TPickerPeriod& next);
    // position: -1, 0, +1, the three buttons of a row moved by offset.
    static TPickerPeriod rowPeriod(Row row, const QDate& today, int offset, int position);
    // The kind a picked period follows by itself: today, the current week or
    // month; dasNone for any other.
    static TDateAutoSetting autoKindOf(const QDate& start, const QDate& end, const QDate& today);

    // Gives the control the picked period, fires its change when it changed,
    // and closes.
    void applyPeriod(const QDate& start, const QDate& end);
    void pickButton(Row row, int position);
    void pickPrevious() { applyPeriod(m_previous.start, m_previous.end); }
    void pickNext() { applyPeriod(m_next.start, m_next.end); }
    void moveRow(Row row, int step);

    int offset(Row row) const { return m_offsets[size_t(row)]; }
    QDate today() const { return m_today; }
    const TPickerPeriod& previousPeriod() const { return m_previous; }
    const TPickerPeriod& nextPeriod() const { return m_next; }
    // The caption a button shows now.
    QString buttonCaption(Row row, int position) const;
    bool buttonBold(Row row, int position) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Button {
        TMousePanel* panel = nullptr;
        QLabel* caption = nullptr;
        QLabel* caption2 = nullptr;
    };
    void build();
    void redrawRow(Row row);
    void hotTrack(const Button& button, bool inside);
    Button makeButton(QWidget* parent, const QColor& background, bool twoLines);

    QPointer<TDateInterval> m_control;
    QDate m_today;
    std::array<int, kRowCount> m_offsets{};
    TPickerPeriod m_previous;
    TPickerPeriod m_next;
    std::array<std::array<Button, 3>, kRowCount> m_buttons{};
    Button m_prevButton;
    Button m_nextButton;
    QColor m_savedColor;
    bool m_closing = false;
};

} // namespace zx
