/*
 * Does the calendar arithmetic for weeks, months and day counts, and builds on it a box that shows
 * a period as text. Weeks begin on Monday and belong to the year their Monday falls in, so a week
 * number has meaning only together with its GetYearOfWeek. In the box, SetDates checks the order
 * of the dates and refreshes the text. An automatic period gets there through Today and
 * AutoSettingPeriod, again at each timer tick, while an accepted dialog also runs the change
 * callback.
 */
#include "framework/controls/DateInterval.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "framework/controls/fmDateInterval.h"
#include "framework/controls/fmDateIntervalPopup.h"

#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

namespace zx {

namespace {

// Day counts start here, so 1 January 1900 is day 2 and earlier dates are negative. A new
// TDateInterval also holds this date at both ends until SetDates.
const QDate kDayZero(1899, 12, 30);
// Date-times cross the wire in whole milliseconds.
constexpr double kWireStepsPerDay = 86400.0 * 1000.0;

TTodayProvider& todayProvider()
{
    static TTodayProvider provider;
    return provider;
}

} // namespace

QDate GetFirstMondayOfYear(int year)
{
    const QDate jan1(year, 1, 1);
    // A Monday (1) gives 7 % 7 = 0 days to add, a Tuesday 6 and a Sunday 1. 1 January 2023 was a
    // Sunday, so that year's first Monday is the 2nd.
    return jan1.addDays((8 - jan1.dayOfWeek()) % 7);
}

// Days before the first Monday belong to the last week of the year before: 1 January 2023 gives
// 2022.
int GetYearOfWeek(const QDate& date)
{
    return date < GetFirstMondayOfYear(date.year()) ? date.year() - 1 : date.year();
}

int GetWeekOfYear(const QDate& date)
{
    // For 1 January 2023 the count starts at 3 January 2022: 363 days / 7 = 51, plus 1 makes week
    // 52.
    return int(GetFirstMondayOfYear(GetYearOfWeek(date)).daysTo(date) / 7) + 1;
}

QDate GetMondayOfWeek(int week, int year)
{
    // The year test catches weeks past the end: week 53 of 2024 is 30 December and passes, while
    // week 53 of 2023 would be 1 January 2024 and raises. The 64-bit product keeps a huge week
    // from overflowing int.
    const QDate monday = GetFirstMondayOfYear(year).addDays(qint64(7) * (qint64(week) - 1));
    if (week <= 0 || monday.year() != year)
        throw Error(QStringLiteral("Week is out of bound (GetMondayOfWeek)."));
    return monday;
}

QDate GetMondayOfDate(const QDate& date)
{
    // Week and year must come as a pair: 1 January 2023 is week 52 of 2022, so its Monday is 26
    // December 2022.
    return GetMondayOfWeek(GetWeekOfYear(date), GetYearOfWeek(date));
}

QString GetDayOfWeekName(const QDate& date)
{
    static const char* const names[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    // Needs a valid date: QDate numbers Monday 1 to Sunday 7, but gives 0 for a null date, which
    // has no entry in the table.
    return Translate(QString::fromUtf8(names[date.dayOfWeek() - 1]));
}

QString GetMonthName(int month, bool lowerCase)
{
    static const char* const names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                        "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    if (month < 1 || month > 12)
        return QString();
    const QString name = Translate(QString::fromUtf8(names[month - 1]));
    // Lower case is applied after translation, so it acts on the word that is shown.
    return lowerCase ? QLocale().toLower(name) : name;
}

QString GetMonthNameGenitive(int month)
{
    static const char* const names[] = {"Января", "Февраля", "Марта",     "Апреля",  "Мая",    "Июня",
                                        "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    if (month < 1 || month > 12)
        return QString();
    return QLocale().toLower(Translate(QString::fromUtf8(names[month - 1])));
}

QString ShortDateText(const QDate& date)
{
    return DateText(date);
}

void ShowInterfaceDates(QDateTimeEdit& edit)
{
    const QLocale locale = InterfaceLocale();
    edit.setLocale(locale);
    edit.setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
}

double DateToDays(const QDate& date)
{
    // QDate::daysTo gives 0 when a date is invalid, so a null date comes out the same as day zero.
    return double(kDayZero.daysTo(date));
}

double DayEndDays(const QDate& date)
{
    // One millisecond short of the next midnight: 1 January 1900 gives 3 - 1/86400000, about
    // 2.99999998843, which still belongs to that day.
    return DateToDays(date) + 1.0 - 1.0 / kWireStepsPerDay;
}

void SetTodayProvider(TTodayProvider provider)
{
    todayProvider() = std::move(provider);
}

QDate Today()
{
    const TTodayProvider& provider = todayProvider();
    // An empty provider means the system date, so setting an empty one restores it.
    return provider ? provider() : QDate::currentDate();
}

void AutoSettingPeriod(TDateAutoSetting kind, const QDate& today, QDate& date1, QDate& date2)
{
    switch (kind) {
    case TDateAutoSetting::dasNone:
        date1 = date2 = QDate();
        break;
    case TDateAutoSetting::dasDate:
        date1 = date2 = today;
        break;
    case TDateAutoSetting::dasWeek:
        date1 = GetMondayOfDate(today);
        date2 = date1.addDays(6);
        break;
    case TDateAutoSetting::dasMonth:
        date1 = QDate(today.year(), today.month(), 1);
        // Going through the first of the next month handles every month length: from 1 February
        // 2024 to 1 March, less a day, is the 29th.
        date2 = date1.addMonths(1).addDays(-1);
        break;
    }
}

QString DateIntervalText(const QDate& date1, const QDate& date2)
{
    QString text = ShortDateText(date1) + QStringLiteral(", ") + GetDayOfWeekName(date1);
    if (date1 != date2)
        text += QStringLiteral(" - ") + ShortDateText(date2) + QStringLiteral(", ") + GetDayOfWeekName(date2);
    // A whole calendar month replaces the two dates with its name and year: 01.02.2024 to
    // 29.02.2024 reads "Февраль 2024 г." when untranslated.
    if (date1.year() == date2.year() && date1.month() == date2.month() && date1.day() == 1
        && date2.day() == date2.daysInMonth()) {
        text = GetMonthName(date1.month(), true) + QLatin1Char(' ') + QString::number(date1.year())
               + Translate(QStringLiteral(" г."));
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
    }
    if (date1.year() == date2.year() && date1 == QDate(date1.year(), 1, 1) && date2 == QDate(date2.year(), 12, 31))
        text = QString::number(date1.year()) + Translate(QStringLiteral(" год"));
    return text;
}

namespace {

// The longest text the box shows: a period of two dates with the widest of
// the weekday names at each end (months and years read shorter).
QString widestIntervalText(const QFontMetrics& font)
{
    // 25.12.2000 is a Monday: the seven days that follow give every weekday.
    QDate widest(2000, 12, 25);
    for (int day = 1; day < 7; ++day) {
        const QDate date = widest.addDays(day);
        if (font.horizontalAdvance(DateIntervalText(date, date)) > font.horizontalAdvance(DateIntervalText(widest, widest)))
            widest = date;
    }
    // Seven days apart, both ends have the same weekday but different dates, so the two-date form
    // is the one measured.
    return DateIntervalText(widest, widest.addDays(7));
}

} // namespace

// ---------------------------------------------------------------------------

TDateInterval::TDateInterval(QWidget* parent)
    : QWidget(parent), m_date1(kDayZero), m_date2(kDayZero)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setObjectName(QStringLiteral("edit"));
    // Wide enough for a period of two dates with their weekdays: a narrower
    // box scrolls the text and shows its tail, which reads as another period.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(widestIntervalText(m_edit->fontMetrics()))
                            + 2 * m_edit->fontMetrics().averageCharWidth() + m_edit->textMargins().left()
                            + m_edit->textMargins().right() + 8);
    m_arrow = new QToolButton(this);
    m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_ellipsis = new QToolButton(this);
    m_ellipsis->setText(QStringLiteral("…"));
    m_ellipsis->setObjectName(QStringLiteral("ellipsis"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_arrow);
    layout->addWidget(m_ellipsis);
    setFocusProxy(m_edit);

    m_timer = new QTimer(this);
    // In milliseconds, so one tick a minute. The timer stays idle until SetAutoSetting gets a kind
    // other than dasNone.
    m_timer->setInterval(60000);
    connect(m_timer, &QTimer::timeout, this, [this] { Guarded([this] { timerTick(); }); });
    connect(m_arrow, &QToolButton::clicked, this, [this] { Guarded([this] { showPopup(); }); });
    connect(m_ellipsis, &QToolButton::clicked, this, [this] { Guarded([this] { runDialog(); }); });
}

TDateInterval::~TDateInterval() = default;

void TDateInterval::SetDates(const QDate& date1, const QDate& date2)
{
    // Checked before anything is stored, so a raise leaves the old dates and text. Equal dates
    // make a one-day period.
    if (date2 < date1)
        throw Error(QStringLiteral("Date1 must be less or equal than Date2 (TDateInterval.SetDates)."));
    m_date1 = date1;
    m_date2 = date2;
    m_edit->setText(DateIntervalText(date1, date2));
}

void TDateInterval::SetAutoSetting(TDateAutoSetting kind)
{
    // dasNone stops the timer and keeps the dates shown. With another kind each tick works the
    // period out anew, so dates set by hand last only under dasNone.
    m_autoSetting = kind;
    if (kind != TDateAutoSetting::dasNone) {
        QDate d1, d2;
        AutoSettingPeriod(kind, Today(), d1, d2);
        SetDates(d1, d2);
        m_timer->start();
    } else {
        m_timer->stop();
    }
}

QString TDateInterval::text() const
{
    return m_edit->text();
}

void TDateInterval::timerTick()
{
    // Moves an automatic period on to the new day, week or month; the host
    // reads the dates at its next load, so nothing is fired.
    if (m_autoSetting == TDateAutoSetting::dasNone)
        m_timer->stop();
    else
        SetAutoSetting(m_autoSetting);
}

void TDateInterval::fireChanged()
{
    if (DateIntervalChanged)
        DateIntervalChanged(this);
}

void TDateInterval::runDialog()
{
    TfmDateInterval dialog(this);
    dialog.fillFrom(*this);
    // DialogRunner, when set, takes the place of the modal exec and decides whether the dates are
    // accepted.
    const bool ok = DialogRunner ? DialogRunner(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    // Applied before the callback, so that a handler reading the box finds the new dates.
    dialog.applyTo(*this);
    fireChanged();
}

TfmDateIntervalPopup* TDateInterval::showPopup()
{
    // No dates are applied and no callback runs here, unlike in runDialog; the popup is handed
    // this box to work with.
    auto* popup = new TfmDateIntervalPopup(this);
    popup->popup();
    return popup;
}

} // namespace zx
