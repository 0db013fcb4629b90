#include "framework/controls/fmDateIntervalPopup.h"

#include "core/text/FormatSettings.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "framework/controls/MousePanel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

// Windows colour values (0x00BBGGRR) of the original look.
const QColor kRowGrey(0xEE, 0xEE, 0xEE);      // 15658734
const QColor kArrowPressed(0xC0, 0xC0, 0xC0); // 12632256
const QColor kPressed(0xFF, 0xCC, 0xCC);      // 13421823
const QColor kCaptionGrey(0x80, 0x80, 0x80);  // 8421504
const QColor kMaroon(0x80, 0x00, 0x00);       // 128

QString yearText(int year)
{
    return QString::number(year) + Translate(QStringLiteral(" г."));
}

QString monthCaption(const QDate& firstDay)
{
    QString name = GetMonthName(firstDay.month(), true);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name + QLatin1Char(' ') + yearText(firstDay.year());
}

QString rangeCaption(const QDate& start, const QDate& end)
{
    return ShortDateText(start) + QStringLiteral(" - ") + ShortDateText(end);
}

QString dayMonthShort(const QDate& date)
{
    return QString::number(date.day()) + QLatin1Char(' ')
           + MonthText(date.month(), QLocale::ShortFormat);
}

QDate lastOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QColor labelColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TfmDateIntervalPopup::TfmDateIntervalPopup(TDateInterval* control)
    : QFrame(control, Qt::Popup | Qt::FramelessWindowHint), m_control(control), m_today(Today())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::gray);
    setPalette(p);
    if (control)
        adjacentPeriods(control->Date1(), control->Date2(), m_previous, m_next);
    build();
}

// ---------------------------------------------------------------------------
// Periods

void TfmDateIntervalPopup::adjacentPeriods(const QDate& date1, const QDate& date2, TPickerPeriod& previous,
                                           TPickerPeriod& next)
{
    const bool monthStart = date1.day() == 1;
    const bool monthEnd = date2 == lastOfMonth(date2);
    if (date1 == date2) {
        previous = {date1.addDays(-1), date1.addDays(-1), ShortDateText(date1.addDays(-1)), {}};
        next = {date1.addDays(1), date1.addDays(1), ShortDateText(date1.addDays(1)), {}};
    } else if (monthStart && monthEnd && date1.year() == date2.year() && date1.month() == date2.month()) {
        const QDate p = date1.addMonths(-1);
        const QDate n = date1.addMonths(1);
        previous = {p, lastOfMonth(p), monthCaption(p), {}};
        next = {n, lastOfMonth(n), monthCaption(n), {}};
    } else if (date1.year() == date2.year() && date1 == QDate(date1.year(), 1, 1)
               && date2 == QDate(date1.year(), 12, 31)) {
        const int y = date1.year();
        previous = {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31), yearText(y - 1), {}};
        next = {QDate(y + 1, 1, 1), QDate(y + 1, 12, 31), yearText(y + 1), {}};
    } else if (monthStart && monthEnd) {
        const int k = (date2.year() - date1.year()) * 12 + date2.month() - date1.month() + 1;
        previous.start = date1.addMonths(-k);
        previous.end = date1.addDays(-1);
        next.start = date1.addMonths(k);
        next.end = date1.addMonths(2 * k).addDays(-1);
        previous.caption = rangeCaption(previous.start, previous.end);
        next.caption = rangeCaption(next.start, next.end);
    } else {
        const qint64 n = date1.daysTo(date2) + 1;
        previous.start = date1.addDays(-n);
        previous.end = date1.addDays(-1);
        next.start = date2.addDays(1);
        next.end = date2.addDays(n);
        previous.caption = rangeCaption(previous.start, previous.end);
        next.caption = rangeCaption(next.start, next.end);
    }
    previous.caption2.clear();
    next.caption2.clear();
}

TPickerPeriod TfmDateIntervalPopup::rowPeriod(Row row, const QDate& today, int offset, int position)
{
    TPickerPeriod p;
    const int k = offset + position;
    switch (row) {
    case prDay:
        p.start = p.end = today.addDays(k);
        p.caption = QString::number(p.start.day()) + QLatin1Char(' ') + GetMonthNameGenitive(p.start.month());
        break;
    case prWeek: {
        const QDate m = GetMondayOfDate(today.addDays(qint64(7) * offset));
        p.start = m.addDays(qint64(7) * position);
        p.end = p.start.addDays(6);
        p.caption = QString::number(GetWeekOfYear(p.start)) + Translate(QStringLiteral(" неделя"));
        p.caption2 = dayMonthShort(p.start) + QStringLiteral(" - ") + dayMonthShort(p.end);
        break;
    }
    case prMonth:
        p.start = QDate(today.year(), today.month(), 1).addMonths(k);
        p.end = lastOfMonth(p.start);
        p.caption = GetMonthName(p.start.month(), false) + QLatin1Char(' ') + QString::number(p.start.year())
                    + Translate(QStringLiteral(" г."));
        break;
    case prQuarter: {
        p.start = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1).addMonths(3 * k);
        p.end = p.start.addMonths(3).addDays(-1);
        const int q = (p.start.month() - 1) / 3 + 1;
        p.caption = QString::number(q) + Translate(QStringLiteral(" квартал ")) + QString::number(p.start.year())
                    + Translate(QStringLiteral(" г."));
        break;
    }
    case prYear:
        p.start = QDate(today.year() + k, 1, 1);
        p.end = QDate(today.year() + k, 12, 31);
        p.caption = yearText(p.start.year());
        break;
    }
    return p;
}

TDateAutoSetting TfmDateIntervalPopup::autoKindOf(const QDate& start, const QDate& end, const QDate& today)
{
    for (TDateAutoSetting kind : {TDateAutoSetting::dasDate, TDateAutoSetting::dasWeek, TDateAutoSetting::dasMonth}) {
        QDate d1, d2;
        AutoSettingPeriod(kind, today, d1, d2);
        if (start == d1 && end == d2)
            return kind;
    }
    return TDateAutoSetting::dasNone;
}

void TfmDateIntervalPopup::applyPeriod(const QDate& start, const QDate& end)
{
    hide();
    if (TDateInterval* c = m_control) {
        const bool same = c->Date1() == start && c->Date2() == end;
        const TDateAutoSetting kind = autoKindOf(start, end, m_today);
        bool changed = false;
        if (kind != TDateAutoSetting::dasNone) {
            if (!(same && c->AutoSetting() == kind)) {
                c->SetAutoSetting(kind);
                changed = true;
            }
        } else {
            c->SetAutoSetting(TDateAutoSetting::dasNone);
            if (!same) {
                c->SetDates(start, end);
                changed = true;
            }
        }
        if (changed)
            c->fireChanged();
    }
    m_closing = true;
    close();
}

void TfmDateIntervalPopup::pickButton(Row row, int position)
{
    const TPickerPeriod p = rowPeriod(row, m_today, m_offsets[size_t(row)], position);
    applyPeriod(p.start, p.end);
}

void TfmDateIntervalPopup::moveRow(Row row, int step)
{
    m_offsets[size_t(row)] += step;
    redrawRow(row);
}

QString TfmDateIntervalPopup::buttonCaption(Row row, int position) const
{
    return m_buttons[size_t(row)][size_t(position + 1)].caption->text();
}

bool TfmDateIntervalPopup::buttonBold(Row row, int position) const
{
    return m_buttons[size_t(row)][size_t(position + 1)].caption->font().bold();
}

// ---------------------------------------------------------------------------
// Window

TfmDateIntervalPopup::Button TfmDateIntervalPopup::makeButton(QWidget* parent, const QColor& background,
                                                            bool twoLines)
{
    Button b;
    b.panel = new TMousePanel(parent);
    b.panel->setColor(background);
    auto* layout = new QVBoxLayout(b.panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    b.caption = new QLabel(b.panel);
    b.caption->setAlignment(Qt::AlignCenter);
    b.caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelColor(b.caption, Qt::black);
    layout->addWidget(b.caption);
    if (twoLines) {
        b.caption2 = new QLabel(b.panel);
        b.caption2->setAlignment(Qt::AlignCenter);
        b.caption2->setAttribute(Qt::WA_TransparentForMouseEvents);
        setLabelColor(b.caption2, kCaptionGrey);
        layout->addWidget(b.caption2);
    }
    b.panel->OnMouseEnter = [this, b](TMousePanel*) { hotTrack(b, true); };
    b.panel->OnMouseLeave = [this, b](TMousePanel*) { hotTrack(b, false); };
    return b;
}

void TfmDateIntervalPopup::hotTrack(const Button& b, bool inside)
{
    for (QLabel* label : {b.caption, b.caption2}) {
        if (!label)
            continue;
        const QColor c = labelColor(label);
        if (inside)
            setLabelColor(label, c == QColor(Qt::black) ? QColor(Qt::red) : c == kCaptionGrey ? kMaroon : c);
        else
            setLabelColor(label, c == QColor(Qt::red) ? QColor(Qt::black) : c == kMaroon ? kCaptionGrey : c);
    }
}

void TfmDateIntervalPopup::build()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);

    const QFontMetrics fm(font());
    const int periodWidth = fm.horizontalAdvance(QStringLiteral("1 квартал 2015 г.")) + 20;

    m_prevButton = makeButton(this, Qt::white, false);
    m_prevButton.caption->setText(QStringLiteral("◀ ") + m_previous.caption);
    m_prevButton.panel->OnClick = [this](TMousePanel*) { pickPrevious(); };
    m_nextButton = makeButton(this, Qt::white, false);
    m_nextButton.caption->setText(m_next.caption + QStringLiteral(" ▶"));
    m_nextButton.panel->OnClick = [this](TMousePanel*) { pickNext(); };
    auto* top = new QHBoxLayout;
    top->setSpacing(1);
    top->addWidget(m_prevButton.panel, 1);
    top->addWidget(m_nextButton.panel, 1);
    grid->addLayout(top, 0, 0, 1, 5);

    for (int r = 0; r < kRowCount; ++r) {
        const Row row = Row(r);
        const QColor background = r % 2 == 0 ? QColor(Qt::white) : kRowGrey;
        for (int step : {-1, 1}) {
            Button arrow = makeButton(this, background, false);
            arrow.caption->setText(step < 0 ? QStringLiteral("<") : QStringLiteral(">"));
            arrow.panel->OnClick = [this, row, step, panel = arrow.panel, background](TMousePanel*) {
                panel->setColor(kArrowPressed);
                panel->repaint();
                moveRow(row, step);
                QPointer<TMousePanel> guard(panel);
                QTimer::singleShot(100, panel, [guard, background] {
                    if (guard)
                        guard->setColor(background);
                });
            };
            grid->addWidget(arrow.panel, r + 1, step < 0 ? 0 : 4);
        }
        for (int pos = -1; pos <= 1; ++pos) {
            Button b = makeButton(this, background, row == prWeek);
            b.panel->setMinimumWidth(periodWidth);
            b.panel->OnMouseDown = [this, background](TMousePanel* panel) {
                m_savedColor = background;
                panel->setColor(kPressed);
            };
            b.panel->OnMouseUp = [this](TMousePanel* panel) { panel->setColor(m_savedColor); };
            b.panel->OnClick = [this, row, pos](TMousePanel*) { pickButton(row, pos); };
            m_buttons[size_t(r)][size_t(pos + 1)] = b;
            grid->addWidget(b.panel, r + 1, pos + 2);
        }
        redrawRow(row);
    }
}

void TfmDateIntervalPopup::redrawRow(Row row)
{
    for (int pos = -1; pos <= 1; ++pos) {
        const Button& b = m_buttons[size_t(row)][size_t(pos + 1)];
        const TPickerPeriod p = rowPeriod(row, m_today, m_offsets[size_t(row)], pos);
        b.caption->setText(p.caption);
        if (b.caption2)
            b.caption2->setText(p.caption2);
        QFont f = b.caption->font();
        f.setBold(p.start <= m_today && m_today <= p.end);
        b.caption->setFont(f);
    }
}

void TfmDateIntervalPopup::popup()
{
    adjustSize();
    if (m_control) {
        const QRect screen =
            m_control->screen() ? m_control->screen()->geometry() : QRect(0, 0, 1024, 768);
        const QPoint topLeft = m_control->mapToGlobal(QPoint(0, 0));
        const QPoint bottomRight = m_control->mapToGlobal(QPoint(m_control->width(), m_control->height()));
        int left = topLeft.x() - 1;
        if (left + width() > screen.right())
            left = bottomRight.x() - width() - 3;
        int top = bottomRight.y() - 3;
        if (top + height() > screen.bottom())
            top = topLeft.y() - height() - 1;
        move(left, top);
    }
    show();
}

void TfmDateIntervalPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_closing = true;
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace zx
