/*
 * Shows a frameless wait window with elapsed time, a progress strip and a cancel button while a
 * request runs, and separately locks the application's other windows while it is busy. A wait runs
 * from showWait through repeated updateWait calls to closeWait; updateWait also pumps events,
 * which lets clicks and drags arrive while the caller is waiting. setBusy keeps its own state and
 * may overlap a wait in any order. Both states meet in applyCursor, which alone touches the
 * override cursor. Child widgets are placed by hand from measured text, and the header's mouse
 * events come in through eventFilter.
 */
#include "core/gui/ExecForm.h"

#include "core/connection/JTransport.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zx {

namespace {

constexpr int kHeaderHeight = 20;
constexpr int kMargin = 16;        // the icon's left, and the strip's margins
// The rows stack downwards from here: icon at 20 + 12 = 32, strip at 32 + 32 + 12 = 76, button
// panel at 76 + 16 + 12 = 104.
constexpr int kIconTop = kHeaderHeight + 12;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kElapsedGap = 16;
constexpr int kRightSpace = 64;
constexpr int kStripHeight = 16;
constexpr int kSectionGap = 12;
constexpr int kButtonGap = 6;
// Pixels of the window that a drag must leave inside the work area.
constexpr int kKeepVisible = 50;

const QColor kHeaderColor(128, 128, 128);
const QColor kCaptionColor(64, 64, 64);

QPixmap minimizePixmap(const QColor& color)
{
    QPixmap pm(16, 16);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(4, 11, 8, 2), color);
    return pm;
}

// The widest text the elapsed label is expected to show, so that the window
// keeps its width while the seconds grow.
QString widestElapsedText()
{
    return TranslateFmt(QStringLiteral("% с."), {ExecElapsedText(9999.0, QLocale())});
}

} // namespace

// Lets the window hang off the left, right or bottom edge but never above the top, where its
// header would be out of reach. For a 400 wide window in a 1920 x 1080 area at 0,0, x runs from
// -350 to 1870 and y from 0 to 1030. The lower bound is applied last, so it wins if the area is
// too small for both.
QPoint ClampExecFormPosition(QPoint topLeft, int width, const QRect& workArea)
{
    const int minX = workArea.left() + kKeepVisible - width;
    const int maxX = workArea.left() + workArea.width() - kKeepVisible;
    const int minY = workArea.top();
    const int maxY = workArea.top() + workArea.height() - kKeepVisible;
    return QPoint(std::max(minX, std::min(maxX, topLeft.x())), std::max(minY, std::min(maxY, topLeft.y())));
}

// Formats seconds with one decimal, in the locale's notation but without group separators. A value
// that isn't finite shows as zero.
QString ExecElapsedText(double seconds, const QLocale& locale)
{
    QLocale l(locale);
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    double v = std::isfinite(seconds) ? seconds : 0.0;
    const double a = std::abs(v);
    if (a >= 1000.0) {
        // Past four integer digits the decimal is a zero and the units are rounded.
        const int digits = int(std::floor(std::log10(a))) + 1;
        // Keeps four significant digits: 12345.6 has 5 digits, so the scale is 10 and the result
        // 12350.0; 1234.4 has 4, so the scale is 1 and the result 1234.0.
        const double scale = std::pow(10.0, digits - 4);
        v = std::round(v / scale) * scale;
    }
    return l.toString(v, 'f', 1);
}

TExecForm::TExecForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_cancel([](TJTransport* connection, int code) { connection->cancelExecution(code); })
{
    setObjectName(QStringLiteral("fmExec"));

    m_header = new QWidget(this);
    m_header->setAutoFillBackground(true);
    QPalette hp = m_header->palette();
    hp.setColor(QPalette::Window, kHeaderColor);
    hp.setColor(QPalette::WindowText, palette().color(QPalette::Base));
    m_header->setPalette(hp);
    // The header is a plain QWidget with no handlers of its own, so eventFilter does its dragging.
    m_header->installEventFilter(this);

    m_title = new QLabel(m_header);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // The header takes the drag, not the title on it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_minimize = new QLabel(m_header);
    m_minimize->setPixmap(minimizePixmap(palette().color(QPalette::Base)));
    m_minimize->setFixedSize(16, 16);
    m_minimize->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter watches for the button release instead.
    m_minimize->installEventFilter(this);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);

    m_caption = new QLabel(this);
    m_caption->setFont(bold);
    QPalette cp = m_caption->palette();
    cp.setColor(QPalette::WindowText, kCaptionColor);
    m_caption->setPalette(cp);

    m_elapsed = new QLabel(this);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar { border: none; background: rgb(192, 192, 192); }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 black, stop:1 rgb(128, 128, 128)); }"));

    m_panel = new QWidget(this);
    m_line = new QWidget(m_panel);
    m_line->setAutoFillBackground(true);
    QPalette lp = m_line->palette();
    lp.setColor(QPalette::Window, kHeaderColor);
    m_line->setPalette(lp);

    m_cancelButton = new QPushButton(m_panel);
    connect(m_cancelButton, &QPushButton::clicked, this, &TExecForm::cancelClicked);

    layoutWindow();
}

// setBusy returns early when not busy, so the last applyCursor is still needed to give back a
// cursor set by a wait alone. Clearing m_waiting first keeps the arrow from being chosen again.
TExecForm::~TExecForm()
{
    m_waiting = false;
    setBusy(false);
    applyCursor();
}

// Sets the texts before measuring them, since the caption and the elapsed label decide the
// window's width and everything below follows from it. It runs again on each showWait, so a
// changed title, icon or translation is picked up.
void TExecForm::layoutWindow()
{
    const QString title = ApplicationTitle();
    setWindowTitle(title);
    m_title->setText(QLatin1Char(' ') + title);

    const QIcon icon = QApplication::windowIcon();
    m_icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));

    m_caption->setText(Translate(QStringLiteral("Выполнение запроса: ")));
    m_cancelButton->setText(Translate(QStringLiteral("Отмена")));

    const QSize captionSize = m_caption->sizeHint();
    const int captionLeft = kMargin + kIconSize + kIconGap;
    const int captionTop = kIconTop + (kIconSize - captionSize.height()) / 2;
    m_icon->move(kMargin, kIconTop);
    m_caption->setGeometry(captionLeft, captionTop, captionSize.width(), captionSize.height());

    const QFontMetrics fm(m_elapsed->font());
    const int elapsedLeft = captionLeft + captionSize.width() + kElapsedGap;
    const int elapsedWidth = fm.horizontalAdvance(widestElapsedText()) + 2;
    m_elapsed->setGeometry(elapsedLeft, captionTop, elapsedWidth, captionSize.height());

    const int width = elapsedLeft + elapsedWidth + kRightSpace;

    m_header->setGeometry(0, 0, width, kHeaderHeight);
    // Leaves the right-hand 20 pixels to the minimise label, which starts 18 from the edge.
    m_title->setGeometry(0, 0, width - 20, kHeaderHeight);
    m_minimize->move(width - 18, (kHeaderHeight - 16) / 2);

    const int stripTop = kIconTop + kIconSize + kSectionGap;
    m_progress->setGeometry(kMargin, stripTop, width - 2 * kMargin, kStripHeight);

    const QSize buttonSize = m_cancelButton->sizeHint().expandedTo(QSize(75, 0));
    const int panelTop = stripTop + kStripHeight + kSectionGap;
    const int panelHeight = kButtonGap + buttonSize.height() + kButtonGap;
    m_panel->setGeometry(0, panelTop, width, panelHeight);
    m_line->setGeometry(0, 0, width, 1);
    m_cancelButton->setGeometry((width - buttonSize.width()) / 2, kButtonGap, buttonSize.width(),
                                buttonSize.height());

    setFixedSize(width, panelTop + panelHeight);
}

// The connection is borrowed: it is kept for the cancel button until closeWait and must live that
// long. A time-out of zero or less means no limit.
void TExecForm::showWait(TJTransport* connection, int timeoutSec)
{
    m_connection = connection;
    m_timeoutSec = std::max(0, timeoutSec);
    layoutWindow();

    // The bar counts tenths of a second, so 30 s gives a range of 0 to 300. An empty range of 0 to
    // 0 makes QProgressBar show a moving busy indicator.
    if (m_timeoutSec > 0)
        m_progress->setRange(0, m_timeoutSec * 10);
    else
        m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_elapsed->setText(TranslateFmt(QStringLiteral("% с."), {ExecElapsedText(0.0, QLocale())}));

    // Centres on the active window's screen, or on the primary one when no window of ours is
    // active.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QWidget* active = QApplication::activeWindow())
        screen = active->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - this->width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    m_waiting = true;
    applyCursor();
    // A disabled window would not take the click on its cancel button.
    setEnabled(true);
    show();
    raise();
}

void TExecForm::updateWait(double elapsedSec)
{
    m_elapsed->setText(TranslateFmt(QStringLiteral("% с."), {ExecElapsedText(elapsedSec, QLocale())}));
    if (m_timeoutSec > 0) {
        // A response may run past its time-out (that bounds only the first
        // byte); the bar then stays full rather than stop where it was.
        const double tenths = std::clamp(elapsedSec * 10.0, 0.0, double(m_progress->maximum()));
        m_progress->setValue(int(tenths));
    }
    // Repaints the window and delivers clicks while the caller keeps control. Slots run inside
    // this call and may even close the wait, so no member is used after it.
    QCoreApplication::processEvents();
}

void TExecForm::closeWait()
{
    // The release that ends a drag may not arrive once the window is hidden.
    m_dragging = false;
    // From here a late click on the cancel button finds no connection and does nothing.
    m_connection = nullptr;
    hide();
    // Minimised with the application, it must not come back minimised with
    // the next batch, out of reach of its "Отмена".
    setWindowState(windowState() & ~Qt::WindowMinimized);
    m_waiting = false;
    applyCursor();
}

// A switch, not a counter: a repeated true is ignored, and one false ends the busy state however
// many calls set it.
void TExecForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        m_disabled.clear();
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            // A window that was already disabled is left off the list, so the end of the busy
            // state doesn't enable it by mistake.
            if (w == this || !w->isEnabled())
                continue;
            w->setEnabled(false);
            // QPointer turns null if the window is destroyed in the meantime, and the loop below
            // then skips it.
            m_disabled.append(QPointer<QWidget>(w));
        }
    } else {
        // Empties the member before enabling anything, because setEnabled sends events whose
        // handlers could call setBusy again.
        const QList<QPointer<QWidget>> disabled = std::exchange(m_disabled, {});
        for (const QPointer<QWidget>& w : disabled) {
            if (w)
                w->setEnabled(true);
        }
    }
    applyCursor();
}

// One override cursor of ours at most: the arrow while the wait window shows,
// otherwise the hourglass while busy. Busy and wait may end in either order.
void TExecForm::applyCursor()
{
    if (!QGuiApplication::instance())
        return;
    // With busy first and a wait inside it, the cursor goes hourglass, arrow, hourglass, and is
    // restored when busy ends.
    const bool want = m_waiting || m_busy;
    const QCursor cursor(m_waiting ? Qt::ArrowCursor : Qt::WaitCursor);
    if (want && !m_ownCursor) {
        QGuiApplication::setOverrideCursor(cursor);
        m_ownCursor = true;
    } else if (want) {
        // Replaces the cursor on top of Qt's override stack; pushing another would need a second
        // restore.
        QGuiApplication::changeOverrideCursor(cursor);
    } else if (m_ownCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_ownCursor = false;
    }
}

// Only passes the request on; the window stays up until closeWait is called.
void TExecForm::cancelClicked()
{
    if (m_cancel && m_connection)
        m_cancel(m_connection, kCancelByUser);
}

// Minimises each visible top-level window, this one included, but not popups or tooltips.
void TExecForm::minimizeApplication()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            w->showMinimized();
    }
}

// Returning true consumes the event; false lets the watched widget handle it as usual.
bool TExecForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_minimize) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            minimizeApplication();
            return true;
        }
        return false;
    }
    if (watched != m_header)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        // The cursor's distance from the window's corner, held for the whole drag: a press at
        // 500,300 on a window at 400,290 gives 100,10, so a move to 520,310 puts the window at
        // 420,300.
        m_dragOffset = me->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        QScreen* s = screen();
        // Without a screen, the window's present rectangle stands in for the work area.
        const QRect area = s ? s->availableGeometry() : QRect(pos(), size());
        move(ClampExecFormPosition(me->globalPosition().toPoint() - m_dragOffset, width(), area));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace zx
