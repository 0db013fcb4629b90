#pragma once

#include "framework/forms/InternalFrame.h"

#include <QDate>
#include <QString>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace zx {

class TDataSet;
class TField;
class TNullableDateEdit;

// The page "Расписание обслуживания" of the point card: when the point is
// served and when its operator arrives. It writes straight into the card's
// header record, so its changes are saved, cancelled and reloaded with the
// card's; a load sets the controls without writing anything back.
class TfrPointShedule : public TInternalFrame {
    Q_OBJECT
public:
    explicit TfrPointShedule(QWidget* parent = nullptr);

    void prepare() override;
    void saveSettings() override {}
    void refreshClick() override {}
    void beforeRefresh() override {}
    void afterRefresh() override;
    void pageActivated() override {}
    void beforeSave() override {}
    void beforeClose() override {}

    // The card's header record; null before prepare.
    TDataSet* record() const { return m_table; }
    // Binds the frame to a record of its own (tests without a card).
    void setRecord(TDataSet* table) { m_table = table; }

    // The editors of the kind chosen enabled, the others not.
    void updateEnabled();
    // A kind chosen: shedule_type of the radio button checked.
    void rbDayPeriodNoneClick();
    // A week day box clicked: shedule_week_days of the boxes ticked.
    void chbWeek1Click();
    // The month-day editor's button: the days chosen in "Дни месяца".
    void edMonthButtonClick();
    void showMonthDays();
    void chbWorksOnHolidayClick();
    void chbServeOnHolidayClick();
    // The arrival times' button: "Время обслуживания торговой точки".
    void edButtonClick();

    QRadioButton* rbNone = nullptr;
    QRadioButton* rbDayPeriod = nullptr;
    QRadioButton* rbWeek = nullptr;
    QRadioButton* rbMonth = nullptr;
    QSpinBox* seDayPeriod = nullptr;
    std::array<QCheckBox*, 7> chbWeek{}; // Monday ... Sunday
    QLineEdit* edMonth = nullptr;
    QToolButton* btMonth = nullptr;
    TNullableDateEdit* deStart = nullptr;
    TNullableDateEdit* deEnd = nullptr;
    QCheckBox* chbWorksOnHoliday = nullptr;
    QCheckBox* chbServeOnHoliday = nullptr;
    QLineEdit* edTimes = nullptr;
    QToolButton* btTimes = nullptr;

private:
    // Every write goes here: nothing while loading or when the value is the
    // field's already; a browsing record is put into edit state first.
    void writeInt(const char* name, int value);
    void writeDate(const char* name, const QDate& date); // invalid: Null
    // The field about to be written, or null when nothing may be written
    // (loading, no record, or a record without a row).
    TField* writable(const char* name) const;
    void editRecord();
    int intField(const char* name) const;
    void showTimes();
    void dateChanged(TNullableDateEdit* editor, const char* field);

    TDataSet* m_table = nullptr;
    QButtonGroup* m_kinds = nullptr;
    bool m_loading = false;
};

} // namespace zx
