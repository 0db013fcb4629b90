/*
 * Shows one notification as a frameless popup in the lower right corner of the primary screen.
 * showPopup is the way in: it builds the window, plays the sound, places and shows it, then starts
 * one timer that fades it in and another that keeps it in its corner and in front. The host hears
 * that a popup is open from the constructor, and that it is gone once, from closeEvent or
 * otherwise from the destructor. The popup deletes itself when closed and keeps a reference to the
 * host, which must therefore outlive it.
 */
#include "tasks/notifications/fmNotification.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/NotificationServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iterator>

#ifdef ZX_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace zx {

namespace {

const QColor kTeal(0, 128, 128);

// The picture drawn when the icon theme has none: the check's colour with its
// initial, so each kind still tells itself apart.
QIcon DrawnImage(int index)
{
    // The position is the image index, so the order has to match the theme names in
    // TfmNotification::image. Entry 5 has no letter and also serves any index outside the table,
    // such as -1 or 8.
    static const struct {
        const char* letter;
        QColor colour;
    } kinds[] = {{"Т", QColor(46, 125, 50)},  {"С", QColor(21, 101, 192)}, {"О", QColor(106, 27, 154)},
                 {"А", QColor(0, 131, 143)},  {"Ф", QColor(239, 108, 0)},  {"", QColor(120, 120, 120)},
                 {"Н", QColor(198, 40, 40)},  {"П", QColor(85, 139, 47)}};
    const int i = index >= 0 && index < int(std::size(kinds)) ? index : 5;
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kinds[i].colour);
    p.setPen(Qt::white);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QString::fromUtf8(kinds[i].letter));
    return QIcon(pixmap);
}

int TextWidth(const QString& text, const QFont& font)
{
    // A measured width of 100.2 becomes 102: rounded up to 101, with one more pixel to spare.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

QWidget* MainWindowWidget()
{
    QMdiArea* area = mainMdiArea();
    // Null before the main window has its MDI area; callers have to test for it.
    return area ? area->window() : nullptr;
}

QToolButton* FlatButton(QWidget* parent, const QIcon& icon, const QString& tip, int size)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setFixedSize(size, size);
    b->setIconSize(QSize(size - 2, size - 2));
    // A click on a button does not draw the keyboard focus to it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

QIcon TfmNotification::image(int index)
{
    static const char* const names[] = {"network-wired",   "mail-send",     "system-software-update",
                                        "computer",        "x-office-spreadsheet", "",
                                        "dialog-warning",  "preferences-system"};
    // An empty name skips the theme and goes straight to the drawn picture, as does an index
    // outside the table. A theme that lacks the icon ends there too.
    if (index >= 0 && index < int(std::size(names)) && *names[index]) {
        const QIcon themed = QIcon::fromTheme(QLatin1String(names[index]));
        if (!themed.isNull())
            return themed;
    }
    return DrawnImage(index);
}

// Pure calculation, with no widget needed. On a screen 1920 wide the label may take 384 pixels: a
// shorter text gets just its own width on one line, a longer one wraps at 384 and grows downwards.
TfmNotification::TLayout TfmNotification::layoutFor(const QString& text, const QFont& font, int screenWidth)
{
    const QFontMetrics metrics(font);
    TLayout layout;
    const int fifth = screenWidth / 5;
    // The label lays its text out with fractional advances: the whole pixel
    // above keeps a line that fits from wrapping its last word.
    layout.labelWidth = std::min(TextWidth(text, font), fifth);
    // A screen width below 5 would make the fifth 0, and text cannot be wrapped into no width.
    layout.labelWidth = std::max(layout.labelWidth, 1);
    // The height of 100000 is only room for the wrapped text to grow into; the result is the
    // height it really takes up.
    layout.labelHeight =
        metrics.boundingRect(QRect(0, 0, layout.labelWidth, 100000), Qt::TextWordWrap | Qt::AlignLeft, text).height();
    layout.size = QSize(kLabelLeft + layout.labelWidth + 8, 2 * kLabelTop + layout.labelHeight);
    return layout;
}

TfmNotification::TfmNotification(const TNotificationItem& item, TNotificationPopupHost& host)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_host(host)
{
    setObjectName(QStringLiteral("fmNotification"));
    // After close() the object is deleted, so a pointer from showPopup must not be used beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup still on the screen must not keep the program running once the
    // user has closed its main window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Paired with the single setPopupOpen(false) that m_closed watches over.
    m_host.setPopupOpen(true);

    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);

    btIcon = FlatButton(this, image(item.imageIndex()), QString(), kIconSize);
    btIcon->setObjectName(QStringLiteral("btIcon"));
    // Replaces the icon size FlatButton derived from the button's size, so that a drawn picture of
    // 24 pixels is shown unscaled.
    btIcon->setIconSize(QSize(24, 24));
    btSettings = FlatButton(this, QIcon::fromTheme(QStringLiteral("preferences-other")),
                            Translate(QStringLiteral("Экранные уведомления")), kButtonSize);
    btSettings->setObjectName(QStringLiteral("btSettings"));
    // A theme without this icon would leave the button blank, so a character takes its place; the
    // close button does the same.
    if (btSettings->icon().isNull())
        btSettings->setText(QStringLiteral("…"));
    btClose = FlatButton(this, QIcon::fromTheme(QStringLiteral("window-close")), Translate(QStringLiteral("Закрыть")),
                         kButtonSize);
    btClose->setObjectName(QStringLiteral("btClose"));
    if (btClose->icon().isNull())
        btClose->setText(QStringLiteral("×"));

    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setWordWrap(true);
    // The text may contain data such as names; as plain text, a character like < is shown and not
    // read as markup.
    lbText->setTextFormat(Qt::PlainText);
    lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = lbText->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    lbText->setPalette(palette);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // Measured with the font set on the window above, which the label inherits. A different font
    // on the label would make the computed size wrong.
    const TLayout layout = layoutFor(item.shownText, font, screenWidth);
    lbText->setGeometry(kLabelLeft, kLabelTop, layout.labelWidth, layout.labelHeight);
    lbText->setText(item.shownText);
    setFixedSize(layout.size);
    btIcon->move(8, (layout.size.height() - kIconSize) / 2);
    btClose->move(width() - kButtonSize - 1, 1);
    btSettings->move(btClose->x() - kButtonSize - 1, 1);

    connect(btIcon, &QToolButton::clicked, this, [this] { Guarded([this] { iconClick(); }); });
    connect(btSettings, &QToolButton::clicked, this, [this] { Guarded([this] { settingsClick(); }); });
    connect(btClose, &QToolButton::clicked, this, [this] { close(); });

    // The fade counts opacity from 0 to 255, while Qt takes 0 to 1, hence the division.
    setWindowOpacity(kStartOpacity / 255.0);
    m_fade.setInterval(50);
    connect(&m_fade, &QTimer::timeout, this, [this] {
        if (!fadeStep())
            m_fade.stop();
    });
    m_position.setInterval(100);
    connect(&m_position, &QTimer::timeout, this, [this] { place(); });
    // Starting with the popup itself makes the first other window that becomes active count as a
    // change in place().
    m_lastActive = this;
}

TfmNotification::~TfmNotification()
{
    // Covers a popup destroyed without having been closed, which would otherwise leave the host
    // believing that one is still open.
    if (!m_closed)
        m_host.setPopupOpen(false);
}

TfmNotification* TfmNotification::showPopup(const TNotificationItem& item, TNotificationPopupHost& host)
{
    // A minimized main window is restored first, so that it is on the screen when the popup comes.
    if (QWidget* main = MainWindowWidget(); main && main->isMinimized())
        main->showNormal();
    auto* popup = new TfmNotification(item, host);
    popup->playSound();
    // Made before it shows, so that a dialog already open never blocks it.
    popup->winId();
    // Placed before it is shown, so that it does not appear somewhere else first.
    popup->place();
    popup->show();
    popup->raise();
    popup->m_fade.start();
    popup->m_position.start();
    return popup;
}

void TfmNotification::playSound()
{
#ifdef ZX_HAVE_MULTIMEDIA
    // No file or no audio device: the popup comes silently.
    const QString path = ProgramFilePath(QStringLiteral("notification.wav"));
    if (path.isEmpty() || !QFile::exists(path))
        return;
    // Owned by the popup, so the sound lives no longer than the window does.
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(path));
    sound->play();
#endif
}

void TfmNotification::iconClick()
{
    // The host is told while the popup is still open, and only then does closing report it as
    // gone. If the host raises, the popup stays.
    m_host.itemClicked();
    close();
}

void TfmNotification::settingsClick()
{
    // The popup stays open, so its message can still be read and clicked afterwards.
    m_host.showSettings();
}

void TfmNotification::place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. With a right edge of
    // 1919 and a width of 300, x is 1620 and the popup ends exactly at the edge. The available
    // area leaves out space reserved for panels or a taskbar.
    move(area.right() + 1 - width(), area.bottom() + 1 - height());
    // Done before the early return below, so the owner is kept up to date even when no other
    // window of the program is active.
    followModal();

    QWidget* active = QApplication::activeWindow();
    if (!active || active == this)
        return;
    QWidget* main = MainWindowWidget();
    const bool mainOrItsChild = main && (active == main || main->isAncestorOf(active));
    // Raised only when the active window has changed, not on every tick. The main window and its
    // children do not cause it, nor do windows that ask to stay on top themselves.
    if (active != m_lastActive && !mainOrItsChild && !(active->windowFlags() & Qt::WindowStaysOnTopHint)) {
        // A dialog or window that came up after the popup would cover it.
        raise();
        update();
        ++m_raised;
    }
    // Noted for the main window too, so going back from it to the same dialog counts as a change
    // and raises the popup again.
    m_lastActive = active;
}

void TfmNotification::followModal()
{
    // A modal window blocks every window but its own: made the uppermost
    // modal window's transient, the popup keeps its buttons while the
    // dialog stays active. A window manager keeps a transient above its
    // owner, so the popup is not hidden behind the dialog either.
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window the owner is null, which releases the popup from a dialog that has
    // ended.
    QWindow* owner = modal && modal != this ? modal->windowHandle() : nullptr;
    // The timer comes here ten times a second, so the owner is set only when it differs.
    if (handle->transientParent() != owner)
        handle->setTransientParent(owner);
}

bool TfmNotification::fadeStep()
{
    // From 100 the steps go to 150 and 200; the next one finds 200, sets full opacity and returns
    // false, on which the timer is stopped.
    if (m_opacity >= 200) {
        setWindowOpacity(1.0);
        return false;
    }
    m_opacity += 50;
    setWindowOpacity(m_opacity / 255.0);
    update();
    return true;
}

void TfmNotification::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmNotification::closeEvent(QCloseEvent* event)
{
    m_position.stop();
    m_fade.stop();
    if (!m_closed) {
        // Set before the host is called, so that neither a second close from within that call nor
        // the destructor reports the end twice.
        m_closed = true;
        m_host.setPopupOpen(false);
    }
    QWidget::closeEvent(event);
}

void TfmNotification::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kTeal.lighter(125));
    gradient.setColorAt(1, kTeal.darker(130));
    p.fillRect(rect(), gradient);
    p.setPen(kTeal.darker(200));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height; without the -1 its right and lower edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace zx
