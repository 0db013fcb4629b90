/*
 * A bar that keeps one button and one menu item for each open window, and switches, minimizes and
 * closes windows through them. Entries are found by window address, and their index is looked up
 * anew for each event because it shifts as windows go. arrange lays out and redraws all buttons,
 * and changes to the list, the captions or the active window end up there. A press on a button
 * records its index in m_popupIndex, which the popup menu's commands use later, so it must be set
 * before the menu opens.
 */
#include "framework/forms/WindowPanel.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace zx {

// ---------------------------------------------------------------------------
// Buttons

TWindowButton::TWindowButton(TWindowPanel* panel, QWidget* window)
    : QFrame(panel), m_panel(panel), m_window(window), m_icon(new QLabel(this))
{
    setObjectName(QStringLiteral("pnWindowButton"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    m_icon->setObjectName(QStringLiteral("imIcon"));
    m_icon->resize(16, 16);
    // The button filters the icon's events, so that eventFilter can let clicks on the icon through
    // to the button.
    m_icon->installEventFilter(this);
}

// Draws the whole face into m_image, which paintEvent merely copies. A change of size, caption or
// active state therefore shows only after another call, and arrange makes it for every button.
void TWindowButton::redraw(bool active)
{
    m_active = active;
    const QString caption = m_window ? m_window->windowTitle() : QString();
    setToolTip(caption);
    m_icon->setToolTip(caption);
    m_icon->move(4, (height() - 16) / 2);

    // At least one pixel each way: arrange can give a button zero width, and an image of no size
    // cannot be painted on.
    QImage image(qMax(1, width()), qMax(1, height()), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    QFont font = this->font();
    font.setBold(active);
    // Crisp glyphs: the checkered face keeps black pixels only.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    m_shown = TWindowPanel::FitTextToWidth(metrics, image.width() - TWindowPanel::kCaptionLeft, caption);
    {
        // The block ends this painter before the loop below writes to the image's pixels directly.
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        // Centred by the height the canvas gives the text "1": a whole line.
        const int top = (image.height() - metrics.height()) / 2;
        p.drawText(TWindowPanel::kCaptionLeft, top + metrics.ascent(), m_shown);
    }
    if (active) {
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        // Whitens every second pixel in a checkerboard: x = 1, 3, 5 in row 0 and x = 0, 2, 4 in
        // row 1. Black pixels are left alone so that the caption stays readable; the mask keeps
        // the unused top byte out of the comparison.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (((x + y) & 1) && (line[x] & 0xFFFFFF) != (black & 0xFFFFFF))
                    line[x] = white;
        }
    }
    m_image = image;
    setFrameShadow(active ? QFrame::Sunken : QFrame::Raised);
    update();
}

void TWindowButton::paintEvent(QPaintEvent* event)
{
    {
        // This painter must be gone before QFrame::paintEvent paints on the same widget. The frame
        // comes second, so it lies over the image.
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }
    QFrame::paintEvent(event);
}

void TWindowButton::mousePressEvent(QMouseEvent* event)
{
    m_panel->buttonMouseDown(m_panel->indexOf(m_window));
    QFrame::mousePressEvent(event);
}

void TWindowButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts on release inside the button; dragging off it before letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const int index = m_panel->indexOf(m_window);
        Guarded([&] { m_panel->buttonClick(index); });
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TWindowButton::contextMenuEvent(QContextMenuEvent* event)
{
    // Recorded again here because a context menu can also come from the keyboard, with no mouse
    // press before it.
    m_panel->buttonMouseDown(m_panel->indexOf(m_window));
    m_panel->popupMenu()->popup(event->globalPos());
}

bool TWindowButton::eventFilter(QObject* watched, QEvent* event)
{
    // The icon is part of the button.
    if (watched == m_icon) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu: {
            // Returning false leaves the event to normal delivery. The label does not take it, so
            // Qt passes it up to its parent, the button.
            event->ignore();
            return false;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The bar

TWindowPanel::TWindowPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("WindowPanel"));
    setWindowTitle(QStringLiteral(" "));
    // Never shown, only measured: its size hint in the current style gives the button height and,
    // three times over, the greatest button width.
    QPushButton standard;
    m_buttonHeight = standard.sizeHint().height();
    m_maxButtonWidth = 3 * standard.sizeHint().width();
    setFixedHeight(m_buttonHeight + 4);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmWindowPanel"));
    const auto item = [this](const char* name, const QString& caption) {
        QAction* action = m_popup->addAction(Translate(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    m_mnCascade = item("mnCascade", QStringLiteral("Каскадом"));
    m_mnHorizontal = item("mnHorizontal", QStringLiteral("Слева направо"));
    m_mnVertical = item("mnVertical", QStringLiteral("Сверху вниз"));
    m_popup->addSeparator();
    m_mnCloseAll = item("mnCloseAll", QStringLiteral("Закрыть все окна"));
    m_mnClosePrevious = item("mnClosePrevious", QStringLiteral("Закрыть предыдущие окна"));
    m_mnCloseNext = item("mnCloseNext", QStringLiteral("Закрыть следующие окна"));
    m_mnCloseWindow = item("mnCloseWindow", QStringLiteral("Закрыть окно"));
    // Wraps each command in Guarded. The bar is the connection's context object, so the connection
    // ends with the bar.
    const auto guarded = [this](QAction* action, auto work) {
        connect(action, &QAction::triggered, this, [work] { Guarded(work); });
    };
    // The manager is checked at the click, not when the connection is made, so it may be set after
    // the bar is built.
    guarded(m_mnCascade, [this] {
        if (m_manager)
            m_manager->cascade();
    });
    guarded(m_mnHorizontal, [this] {
        if (m_manager)
            m_manager->tileHorizontal();
    });
    guarded(m_mnVertical, [this] {
        if (m_manager)
            m_manager->tileVertical();
    });
    guarded(m_mnCloseAll, [this] {
        if (m_manager)
            m_manager->closeAll();
    });
    guarded(m_mnClosePrevious, [this] { closePreviousClick(); });
    guarded(m_mnCloseNext, [this] { closeNextClick(); });
    guarded(m_mnCloseWindow, [this] { closeWindowClick(); });
    connect(m_popup, &QMenu::aboutToShow, this, &TWindowPanel::popupMenuPopup);
}

// The buttons need no delete here: they are child widgets of the bar and go with it.
TWindowPanel::~TWindowPanel()
{
    // The window menu may outlive the bar: its items go with the bar.
    for (Item& item : m_items)
        delete item.menuItem;
    delete m_groupSeparator;
}

// Only stores the menu. Windows already listed get into it at the next Add or Delete, through
// updateGroup.
void TWindowPanel::setMnWindow(QMenu* menu)
{
    m_mnWindow = menu;
}

int TWindowPanel::indexOf(const QWidget* window) const
{
    // By address: a window being destroyed has lost its guard already.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].address == window)
            return int(i);
    return -1;
}

QIcon TWindowPanel::iconOf(const QWidget* window) const
{
    if (!window->windowIcon().isNull())
        return window->windowIcon();
    if (!DefaultIcon.isNull())
        return DefaultIcon;
    return QApplication::windowIcon();
}

void TWindowPanel::Add(QWidget* window)
{
    if (!window)
        throw Error(QStringLiteral("fm is nil (TWindowPanel.Add)."));
    // A second entry for the same window would be out of reach, since indexOf stops at the first
    // match.
    if (indexOf(window) >= 0)
        throw Error(QStringLiteral("fm is already added (TWindowPanel.Add)."));
    Item item;
    item.window = window;
    item.address = window;
    item.button = new TWindowButton(this, window);
    item.button->icon()->setPixmap(iconOf(window).pixmap(16, 16));
    item.menuItem = new QAction(window->windowTitle(), this);
    item.menuItem->setObjectName(QStringLiteral("mnWindowItem"));
    item.menuItem->setCheckable(true);
    m_items.push_back(item);
    // The index is looked up at the moment of the click, because earlier windows may have gone
    // since. The captured pointer is only compared here, never followed.
    connect(item.menuItem, &QAction::triggered, this, [this, window] {
        const int index = indexOf(window);
        if (index >= 0)
            Guarded([&] { menuItemClick(index); });
    });
    // A window that goes without its manager telling takes its button along.
    connect(window, &QObject::destroyed, this, [this, window] {
        // The check is needed because Delete throws for a window that is not in the list.
        if (indexOf(window) >= 0)
            Delete(window);
    });
    arrange();
    item.button->show();
    item.button->icon()->raise();
    updateGroup();
}

void TWindowPanel::Delete(QWidget* window)
{
    const int index = indexOf(window);
    if (index < 0)
        throw Error(QStringLiteral("fm is not in FForms (TWindowPanel.Delete)."));
    // The entry is copied and removed from the list first, so nothing that runs while its button
    // and menu item are deleted can find it there.
    Item item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    // The guard is null when the window is already being destroyed. Otherwise its signals are cut
    // off, so its later destruction does not come back here.
    if (item.window)
        item.window->disconnect(this);
    delete item.button;
    delete item.menuItem;
    if (m_activeForm == window)
        m_activeForm = nullptr;
    if (m_popupIndex >= count())
        m_popupIndex = -1;
    updateGroup();
    arrange();
}

void TWindowPanel::updateGroup()
{
    // The window items form a group of their own below the menu's commands.
    if (!m_mnWindow)
        return;
    if (m_items.empty()) {
        // Deleting an action also takes it out of the menu. The null makes the next added window
        // create a new separator.
        delete m_groupSeparator;
        m_groupSeparator = nullptr;
        return;
    }
    if (!m_groupSeparator) {
        m_groupSeparator = new QAction(this);
        m_groupSeparator->setSeparator(true);
        m_mnWindow->addAction(m_groupSeparator);
    }
    // Only items not yet in the menu are added, so this can run after every change without
    // doubling them.
    for (const Item& item : m_items)
        if (!m_mnWindow->actions().contains(item.menuItem))
            m_mnWindow->addAction(item.menuItem);
}

// Only marks the window as active in the bar and the menu; bringing it forward is up to
// showWindow.
void TWindowPanel::SetActiveForm(QWidget* window)
{
    // The second test matters for a null window: an entry whose window has gone holds null as well
    // and would otherwise be checked.
    for (const Item& item : m_items)
        item.menuItem->setChecked(item.window == window && window);
    m_activeForm = window;
    arrange();
}

void TWindowPanel::UpdateCaptions()
{
    // Only the menu texts are set here; the buttons read the window titles anew when arrange
    // redraws them.
    for (const Item& item : m_items)
        if (item.window)
            item.menuItem->setText(item.window->windowTitle());
    arrange();
}

void TWindowPanel::arrange()
{
    setFixedHeight(m_buttonHeight + 4);
    const int n = count();
    if (n > 0) {
        // Leaves 2 pixels between buttons and at both ends. A width of 600 with 3 windows gives
        // 592 available and w = 197, so the buttons start at 2, 201 and 400 and the last ends at
        // 597.
        const int available = width() - 2 * (n - 1) - 4;
        const int w = qMin(available / n, m_maxButtonWidth);
        for (int i = 0; i < n; ++i) {
            TWindowButton* button = m_items[size_t(i)].button;
            // w turns negative when the gaps alone need more than the bar's width, hence the lower
            // limit of 0.
            button->setGeometry((w + 2) * i + 2, 2, qMax(0, w), m_buttonHeight);
            button->setVisible(true);
            button->redraw(m_items[size_t(i)].window && m_items[size_t(i)].window == m_activeForm);
        }
    }
    update();
}

void TWindowPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // arrange sets the same fixed height each time, so it does not cause another resize.
    arrange();
}

QString TWindowPanel::FitTextToWidth(const QFontMetrics& metrics, int width, const QString& text)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Removes the character just before the dots until the text fits: "Invoice..." becomes
    // "Invoic...", then "Invoi...". This loop stops at one letter plus dots; if even that is too
    // wide, the next one cuts from the end, down to an empty string if need be.
    QString result = text + QStringLiteral("...");
    while (result.size() >= 5 && metrics.horizontalAdvance(result) > width)
        result.remove(result.size() - 4, 1);
    while (!result.isEmpty() && metrics.horizontalAdvance(result) > width)
        result.chop(1);
    return result;
}

// ---------------------------------------------------------------------------
// Window states

bool TWindowPanel::isMinimizedWindow(const QWidget* window)
{
    // An envelope form keeps its own minimized state, which Qt's isMinimized is not asked about.
    // minimizeWindow and showWindow make the same distinction, and the three must agree.
    if (auto* envelope = qobject_cast<const TfmEnvelop*>(window))
        return envelope->isOwnMinimized();
    return window->isMinimized();
}

void TWindowPanel::minimizeWindow(QWidget* window)
{
    if (auto* envelope = qobject_cast<TfmEnvelop*>(window))
        envelope->minimize();
    else
        window->showMinimized();
}

void TWindowPanel::showWindow(QWidget* window)
{
    if (auto* envelope = qobject_cast<TfmEnvelop*>(window))
        envelope->showFromMinimized();
    else if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    // Inside an MDI area the area decides which subwindow is active, so it is asked directly;
    // other windows are activated on their own.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->activateWindow();
}

namespace {

// Gives null for a window outside an MDI area. In buttonClick such a window therefore never counts
// as the active one, and a click shows it rather than minimizing it.
QWidget* activeDocumentWindow(QWidget* window)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(window);
    return sub && sub->mdiArea() ? sub->mdiArea()->activeSubWindow() : nullptr;
}

} // namespace

void TWindowPanel::buttonClick(int index)
{
    if (index < 0 || index >= count())
        return;
    QWidget* window = m_items[size_t(index)].window;
    if (!window)
        return;
    // A click works as a toggle: a window that is inactive or minimized is brought forward, and
    // the active one is minimized.
    if (activeDocumentWindow(window) != window || isMinimizedWindow(window)) {
        if (isMinimizedWindow(window))
            SetActiveForm(window);
        showWindow(window);
        return;
    }
    minimizeWindow(window);
    // The area may have activated another window on minimizing. The mark is cleared only if this
    // one is still the active subwindow.
    if (activeDocumentWindow(window) == window)
        SetActiveForm(nullptr);
}

void TWindowPanel::buttonMouseDown(int index)
{
    m_popupIndex = index;
}

void TWindowPanel::menuItemClick(int index)
{
    if (index < 0 || index >= count())
        return;
    for (const Item& item : m_items)
        item.menuItem->setChecked(false);
    // A checkable action flips its own mark when clicked, so choosing the window already checked
    // would leave it unchecked without this.
    m_items[size_t(index)].menuItem->setChecked(true);
    if (QWidget* window = m_items[size_t(index)].window)
        showWindow(window);
}

void TWindowPanel::popupMenuPopup()
{
    // Offers only commands that have something to close: with three windows and the first button
    // pressed, "previous" is hidden and "next" is shown.
    m_mnCloseAll->setVisible(count() > 1);
    m_mnClosePrevious->setVisible(m_popupIndex > 0);
    m_mnCloseNext->setVisible(m_popupIndex >= 0 && m_popupIndex < count() - 1);
}

void TWindowPanel::closeWindowClick()
{
    if (m_popupIndex >= 0 && m_popupIndex < count())
        if (QWidget* window = m_items[size_t(m_popupIndex)].window)
            window->close();
}

void TWindowPanel::closeNextClick()
{
    const int from = m_popupIndex;
    if (from < 0 || from >= count() - 1)
        return;
    // Goes from the end, so a removed entry does not shift those still to be visited: with four
    // windows and from = 1 it closes 3, then 2.
    for (int i = count() - 1; i > from; --i) {
        // Closing one window may take others along, so the list can already be shorter than i.
        if (i >= count())
            continue;
        const int before = count();
        if (QWidget* window = m_items[size_t(i)].window)
            window->close();
        // If the list is no shorter, the window is taken to have stayed open, and the remaining
        // ones are left alone.
        if (count() == before)
            return;
    }
}

void TWindowPanel::closePreviousClick()
{
    const int from = m_popupIndex;
    if (from <= 0 || from >= count())
        return;
    // Starts next to the chosen window and goes down to 0. Each removal shifts only the entries
    // above it, so the lower indexes still hold: from = 2 closes 1, then 0.
    for (int i = from - 1; i >= 0; --i) {
        if (i >= count())
            continue;
        const int before = count();
        if (QWidget* window = m_items[size_t(i)].window)
            window->close();
        if (count() == before)
            return;
    }
}

} // namespace zx
