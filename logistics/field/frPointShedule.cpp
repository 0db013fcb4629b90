/*
 * Shows one point's visit schedule and writes the user's changes straight into a record. Data
 * flows two ways: afterRefresh copies the record into the controls, and each control's signal runs
 * a handler that reads the controls and writes a field through writable and editRecord. Both ways
 * share m_table and m_loading; while m_loading is set, writable returns null, so filling the
 * controls cannot write back. prepare or setRecord has to supply the record first; until then
 * reads give empty values and writes do nothing.
 */
#include "logistics/field/frPointShedule.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Translate.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/NullableDateEdit.h"
#include "logistics/LogisticsServices.h"
#include "framework/dialogs/fmMonthDays.h"
#include "logistics/field/fmPointSheduleTime.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Monday first: index d is also the bit that afterRefresh reads from the week mask, so the order
// must not change.
const char* const kSheduleWeekDays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

// The label's own font is copied and made bold, which keeps its family and size.
QLabel* sheduleHeading(const char* text, QWidget* parent)
{
    auto* l = new QLabel(Translate(QString::fromUtf8(text)), parent);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

QToolButton* sheduleEllipsis(const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    return b;
}

} // namespace

TfrPointShedule::TfrPointShedule(QWidget* parent) : TInternalFrame(parent)
{
    setObjectName(QStringLiteral("TfrPointShedule"));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(sheduleHeading("Дни обслуживания", this));
    auto* days = new QGridLayout;
    layout->addLayout(days);
    m_kinds = new QButtonGroup(this);
    // The type serves as the button's id in the group, so checkedId() gives the number to store
    // and button(type) finds the radio button again on load. The signal is clicked, not toggled:
    // setChecked in the constructor and in afterRefresh therefore runs no handler.
    const auto radio = [&](const char* name, const char* caption, int type) {
        auto* r = new QRadioButton(Translate(QString::fromUtf8(caption)), this);
        r->setObjectName(QLatin1String(name));
        m_kinds->addButton(r, type);
        connect(r, &QRadioButton::clicked, this, [this] { Guarded([this] { rbDayPeriodNoneClick(); }); });
        return r;
    };
    rbNone = radio("rbNone", "Не устанавливать автоматически", pstNone);
    rbDayPeriod = radio("rbDayPeriod", "Один раз в указанное количество дней:", pstDayPeriod);
    rbWeek = radio("rbWeek", "Дни недели:", pstWeekDays);
    rbMonth = radio("rbMonth", "Дни месяца:", pstMonthDays);

    seDayPeriod = new QSpinBox(this);
    seDayPeriod->setObjectName(QStringLiteral("seDayPeriod"));
    // A stored period above 100 is shown as 100, but the field keeps its number, since a load
    // writes nothing.
    seDayPeriod->setRange(1, 100);
    // Unlike clicked, valueChanged also fires when the program sets the value; m_loading is what
    // stops a load from writing here.
    connect(seDayPeriod, &QSpinBox::valueChanged, this,
            [this](int v) { Guarded([this, v] { writeInt("shedule_day_period", v); }); });

    auto* week = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        auto* box = new QCheckBox(Translate(QString::fromUtf8(kSheduleWeekDays[d])), this);
        box->setObjectName(QStringLiteral("chbWeek") + QString::number(d + 1));
        chbWeek[size_t(d)] = box;
        week->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { Guarded([this] { chbWeek1Click(); }); });
    }
    week->addStretch();

    auto* month = new QHBoxLayout;
    edMonth = new QLineEdit(this);
    edMonth->setObjectName(QStringLiteral("edMonth"));
    // The text is worked out from the month mask and cannot be typed; the dialog behind btMonth
    // changes it.
    edMonth->setReadOnly(true);
    btMonth = sheduleEllipsis("btMonth", this);
    month->addWidget(edMonth, 1);
    month->addWidget(btMonth);
    connect(btMonth, &QToolButton::clicked, this, [this] { Guarded([this] { edMonthButtonClick(); }); });

    days->addWidget(rbNone, 0, 0, 1, 2);
    days->addWidget(rbDayPeriod, 1, 0);
    days->addWidget(seDayPeriod, 1, 1, Qt::AlignLeft);
    days->addWidget(rbWeek, 2, 0);
    days->addLayout(week, 2, 1);
    days->addWidget(rbMonth, 3, 0);
    days->addLayout(month, 3, 1);
    days->setColumnStretch(1, 1);

    layout->addWidget(sheduleHeading("Ограничения", this));
    auto* limits = new QGridLayout;
    layout->addLayout(limits);
    deStart = new TNullableDateEdit(this);
    deStart->setObjectName(QStringLiteral("deStart"));
    deEnd = new TNullableDateEdit(this);
    deEnd->setObjectName(QStringLiteral("deEnd"));
    limits->addWidget(new QLabel(Translate(QStringLiteral("Дата начала:")), this), 0, 0);
    limits->addWidget(deStart, 0, 1);
    limits->addWidget(new QLabel(Translate(QStringLiteral("Дата окончания:")), this), 0, 2);
    limits->addWidget(deEnd, 0, 3);
    chbWorksOnHoliday = new QCheckBox(Translate(QStringLiteral("Работает по выходным")), this);
    chbWorksOnHoliday->setObjectName(QStringLiteral("chbWorksOnHoliday"));
    chbServeOnHoliday = new QCheckBox(Translate(QStringLiteral("Обслуживать в выходные дни")), this);
    chbServeOnHoliday->setObjectName(QStringLiteral("chbServeOnHoliday"));
    limits->addWidget(chbWorksOnHoliday, 1, 0, 1, 2);
    limits->addWidget(chbServeOnHoliday, 1, 2, 1, 2);
    limits->setColumnStretch(4, 1);
    // dateChanged too can fire for a value set by the program, so these two also rely on m_loading
    // during a load.
    connect(deStart, &QDateEdit::dateChanged, this, [this] { Guarded([this] { dateChanged(deStart, "shedule_start_dt"); }); });
    connect(deEnd, &QDateEdit::dateChanged, this, [this] { Guarded([this] { dateChanged(deEnd, "shedule_end_dt"); }); });
    connect(chbWorksOnHoliday, &QCheckBox::clicked, this, [this] { Guarded([this] { chbWorksOnHolidayClick(); }); });
    connect(chbServeOnHoliday, &QCheckBox::clicked, this, [this] { Guarded([this] { chbServeOnHolidayClick(); }); });

    layout->addWidget(sheduleHeading("Время обслуживания", this));
    auto* times = new QHBoxLayout;
    layout->addLayout(times);
    times->addWidget(new QLabel(Translate(QStringLiteral("Прибытие оператора:")), this));
    edTimes = new QLineEdit(this);
    edTimes->setObjectName(QStringLiteral("edTimes"));
    edTimes->setReadOnly(true);
    btTimes = sheduleEllipsis("btTimes", this);
    times->addWidget(edTimes, 1);
    times->addWidget(btTimes);
    connect(btTimes, &QToolButton::clicked, this, [this] { Guarded([this] { edButtonClick(); }); });
    layout->addStretch();

    // The state before the first load. setChecked fires no click, so the enabling is brought in
    // line by hand.
    rbNone->setChecked(true);
    updateEnabled();
}

// The record belongs to the card; the frame keeps a bare pointer to it. Under an owner of another
// kind, m_table stays as setRecord left it.
void TfrPointShedule::prepare()
{
    show();
    if (auto* owner = qobject_cast<TfmCard*>(card.data()))
        m_table = &owner->table;
}

// No record, no such field and Null all read as 0, which the callers take as "not set": no period,
// or an empty day mask.
int TfrPointShedule::intField(const char* name) const
{
    const TField* f = m_table ? m_table->findField(QLatin1String(name)) : nullptr;
    return f && !f->isNull() ? f->asInteger() : 0;
}

void TfrPointShedule::afterRefresh()
{
    m_loading = true;
    // Resets the flag even when the load throws; otherwise later edits would be dropped silently.
    const auto done = qScopeGuard([this] { m_loading = false; });
    const TPointSheduleDays s = m_table ? PointSheduleDaysOf(*m_table) : TPointSheduleDays{};
    // A type without a button of its own shows as rbNone, while the field keeps its number until
    // the user clicks a kind.
    if (QAbstractButton* kind = m_kinds->button(s.type))
        kind->setChecked(true);
    else
        rbNone->setChecked(true);
    updateEnabled();
    seDayPeriod->setValue(s.dayPeriod > 0 ? s.dayPeriod : seDayPeriod->minimum());
    // Bit 0 is Monday: a mask of 20 has bits 2 and 4 set and ticks Wednesday and Friday.
    for (int d = 0; d < 7; ++d)
        chbWeek[size_t(d)]->setChecked((s.weekDays >> d) & 1);
    showMonthDays();
    deStart->setValue(s.start);
    deEnd->setValue(s.end);
    chbWorksOnHoliday->setChecked(s.worksOnHoliday);
    chbServeOnHoliday->setChecked(s.serveOnHoliday);
    chbServeOnHoliday->setEnabled(chbWorksOnHoliday->isChecked());
    showTimes();
}

// Goes by the radio buttons alone, so it must run after they are set. Only enabling changes: going
// from week days to month days leaves the week mask in the record.
void TfrPointShedule::updateEnabled()
{
    seDayPeriod->setEnabled(rbDayPeriod->isChecked());
    for (QCheckBox* box : chbWeek)
        box->setEnabled(rbWeek->isChecked());
    edMonth->setEnabled(rbMonth->isChecked());
    btMonth->setEnabled(rbMonth->isChecked());
}

TField* TfrPointShedule::writable(const char* name) const
{
    // A table without rows is refused unless it is being edited, as when a first row is being
    // entered.
    if (m_loading || !m_table || (m_table->isEmpty() && !m_table->isEditing()))
        return nullptr;
    return m_table->findField(QLatin1String(name));
}

// Needs a record: the callers get their field from writable first, which proves there is one.
void TfrPointShedule::editRecord()
{
    if (!m_table->isEditing())
        m_table->edit();
}

void TfrPointShedule::writeInt(const char* name, int value)
{
    TField* f = writable(name);
    // Null is not the same as 0 here: writing 0 into a Null field stores 0. An equal value returns
    // before editRecord, so clicking the chosen kind again does not start an edit.
    if (!f || (!f->isNull() && f->asInteger() == value))
        return;
    editRecord();
    f->setAsInteger(value);
}

void TfrPointShedule::writeDate(const char* name, const QDate& date)
{
    TField* f = writable(name);
    if (!f)
        return;
    // Null becomes an invalid date, so clearing an empty field changes nothing. The time is left
    // out of the comparison: a field holding 10 March 14:00 stays as it is when 10 March is
    // chosen.
    const QDate now = f->isNull() ? QDate() : f->asDateTime().date();
    if (now == date)
        return;
    editRecord();
    if (date.isValid())
        f->setAsDateTime(date.startOfDay());
    else
        f->clear();
}

void TfrPointShedule::rbDayPeriodNoneClick()
{
    updateEnabled();
    // checkedId() is -1 when no button is checked.
    const int type = m_kinds->checkedId() > 0 ? m_kinds->checkedId() : pstNone;
    writeInt("shedule_type", type);
    // The spin editor shows its least period when the point has none; the
    // plan must count with what the user sees.
    if (type == pstDayPeriod && intField("shedule_day_period") <= 0)
        writeInt("shedule_day_period", seDayPeriod->value());
}

void TfrPointShedule::chbWeek1Click()
{
    // The mask is rebuilt from the seven boxes rather than by flipping one bit. Days are numbered
    // from 1: Monday and Wednesday give the list 1, 3.
    QList<int> days;
    for (int d = 0; d < 7; ++d)
        if (chbWeek[size_t(d)]->isChecked())
            days << d + 1;
    writeInt("shedule_week_days", WeekDaysMask(days));
}

void TfrPointShedule::edMonthButtonClick()
{
    // The dialog changes this copy; when it returns false the record is not touched. The text is
    // then read from the field again, so it shows what was stored even if the write was refused.
    int mask = intField("shedule_month_days");
    if (!EditMonthDays(this, mask))
        return;
    writeInt("shedule_month_days", mask);
    showMonthDays();
}

void TfrPointShedule::showMonthDays()
{
    edMonth->setText(MonthDaysText(intField("shedule_month_days")));
}

void TfrPointShedule::chbWorksOnHolidayClick()
{
    const bool works = chbWorksOnHoliday->isChecked();
    writeInt("shedule_works_on_holiday", works ? 1 : 0);
    // Serving on holidays can be chosen only while the point works on them. Ticking this box again
    // does not bring back a serve tick removed below.
    chbServeOnHoliday->setEnabled(works);
    // Unticked by the program the box fires no click of its own: its field
    // is written here.
    if (!works && chbServeOnHoliday->isChecked()) {
        chbServeOnHoliday->setChecked(false);
        chbServeOnHolidayClick();
    }
}

void TfrPointShedule::chbServeOnHolidayClick()
{
    writeInt("shedule_serve_on_holiday", chbServeOnHoliday->isChecked() ? 1 : 0);
}

void TfrPointShedule::dateChanged(TNullableDateEdit* editor, const char* field)
{
    // Takes the editor's own value, not the signal's date; an invalid one clears the field.
    writeDate(field, editor->value());
}

void TfrPointShedule::edButtonClick()
{
    if (!m_table)
        return;
    // The dialog works on the record itself, so the text is read again whatever the user did
    // there.
    EditPointSheduleTime(*m_table, this);
    showTimes();
}

void TfrPointShedule::showTimes()
{
    const TField* f = m_table ? m_table->findField(QStringLiteral("shedule_times")) : nullptr;
    edTimes->setText(f && !f->isNull() ? f->asString() : QString());
}

} // namespace zx
