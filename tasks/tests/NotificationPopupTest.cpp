// The popup of a fired screen notification: its size by its text, where it
// stands, its fading in, and what its buttons and Esc tell the thread.

#include "mainwindow/NotificationServices.h"
#include "tasks/notifications/fmNotification.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Writes down what the popup tells its host, in order, so a test can check both that a click was
// told and that it came before the closing.
class FakeHost : public TNotificationPopupHost {
public:
    QStringList calls;
    // The last state told through setPopupOpen, false until a popup is shown.
    bool open = false;
    void itemClicked() override { calls << QStringLiteral("clicked"); }
    void showSettings() override { calls << QStringLiteral("settings"); }
    void setPopupOpen(bool on) override
    {
        open = on;
        calls << (on ? QStringLiteral("open") : QStringLiteral("closed"));
    }
};

// Only the fields set here are filled; an item from a real check would also carry what to open.
TNotificationItem Fired(const QString& text, TNotificationKind kind = TNotificationKind::NewTerminal)
{
    TNotificationItem item;
    item.kind = kind;
    item.shownText = text;
    return item;
}

// Long enough to need several lines at a fifth of 800 or 1280 pixels, yet it fits on one line at a
// fifth of 8000.
const QString kLong = QStringLiteral(
    "Не все файлы аудита для торговой точки \"Бизнес-центр «Северная башня», 2-й этаж, у лифтов\" доставлены за "
    "15 минут (доставлено: 3 из 7).");

} // namespace

TEST(NotificationPopup, ALongTextWrapsAtAFifthOfTheScreenAndAShortOneStaysNarrow)
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    struct Case {
        QString text;
        int screenWidth;
        bool wraps;
    };
    // The widest label allowed is a fifth of the screen: 256 pixels at 1280, 160 at 800 and 1600
    // at 8000. The same long text wraps on the first two and not on the third, so the width
    // decides and not the length alone.
    for (const Case& c : {Case{QStringLiteral("Новый терминал"), 1280, false}, Case{kLong, 1280, true},
                          Case{kLong, 800, true}, Case{kLong, 8000, false}}) {
        SCOPED_TRACE(c.text.toStdString() + " on " + std::to_string(c.screenWidth));
        const TfmNotification::TLayout l = TfmNotification::layoutFor(c.text, font, c.screenWidth);
        // Measured in a rectangle 10000 pixels wide, where the word wrap has no reason to break
        // the text, so this is the height of a single line.
        const int oneLine = metrics.boundingRect(QRect(0, 0, 10000, 1000), Qt::TextWordWrap, c.text).height();
        EXPECT_LE(l.labelWidth, std::max(c.screenWidth / 5, 1));
        if (c.wraps) {
            EXPECT_EQ(l.labelWidth, c.screenWidth / 5);
            // At least two lines, with two pixels of slack for the way font metrics add up line
            // heights.
            EXPECT_GE(l.labelHeight, 2 * oneLine - 2);
        } else {
            // The text's own width, and the pixel that keeps it from wrapping.
            EXPECT_GE(l.labelWidth, metrics.horizontalAdvance(c.text));
            EXPECT_LE(l.labelWidth, metrics.horizontalAdvance(c.text) + 2);
            EXPECT_EQ(l.labelHeight, oneLine);
        }
        // The width is the left offset, the label and 8 pixels at the right; the height is the
        // label with the same margin above and below.
        EXPECT_EQ(l.size, QSize(TfmNotification::kLabelLeft + l.labelWidth + 8,
                                2 * TfmNotification::kLabelTop + l.labelHeight));
    }
}

TEST(NotificationPopup, ItStandsInTheWorkAreasCornerWithTheItemsIconAndText)
{
    FakeHost host;
    TfmNotification* popup = TfmNotification::showPopup(Fired(kLong), host);
    // Becomes null when the popup is destroyed, which is how the end of the test sees that closing
    // also deletes it.
    QPointer<TfmNotification> guard(popup);
    EXPECT_TRUE(host.open);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Both corners come from QRect, which counts the last pixel inside, so they compare without an
    // offset.
    EXPECT_EQ(popup->frameGeometry().bottomRight(), area.bottomRight());
    EXPECT_EQ(popup->lbText->text(), kLong);
    EXPECT_TRUE(popup->lbText->wordWrap());
    EXPECT_GT(popup->height(), 70);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    // right() is x + width - 1, so in a popup 300 wide the button ends at 298 and leaves one pixel
    // free at the edge. The same sum leaves one pixel between the two buttons.
    EXPECT_EQ(popup->btClose->geometry().right(), popup->width() - 2);
    EXPECT_EQ(popup->btSettings->geometry().right(), popup->btClose->x() - 2);
    EXPECT_FALSE(popup->btIcon->icon().isNull());
    popup->close();
    EXPECT_FALSE(host.open);
    // Deferred deletes wait for an event loop, which is not running here, so they are sent by hand
    // before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(NotificationPopup, TheLabelHoldsItsWholeTextAndAShortOneOnOneLine)
{
    // Short enough for one line on any screen the tests run on.
    for (const QString& text : {QStringLiteral("Новый терминал"), kLong}) {
        SCOPED_TRACE(text.toStdString());
        FakeHost host;
        TfmNotification popup(Fired(text), host);
        QLabel* label = popup.lbText;
        // heightForWidth gives the height the text needs at the label's real width; more than the
        // label has would mean a cut last line.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->geometry().bottom(), popup.height() - TfmNotification::kLabelTop);
        if (text != kLong)
            EXPECT_LT(label->height(), 2 * label->fontMetrics().height());
    }
}

TEST(NotificationPopup, ItFadesInFromFiftyInStepsOfFifty)
{
    FakeHost host;
    TfmNotification popup(Fired(QStringLiteral("Текст")), host);
    std::vector<int> steps;
    // The call that ends the fading returns false, so its step is not collected: 100, 150 and 200
    // are, and the window is fully opaque afterwards.
    while (popup.fadeStep())
        steps.push_back(popup.opacityStep());
    EXPECT_EQ(steps, (std::vector<int>{100, 150, 200}));
    EXPECT_DOUBLE_EQ(popup.windowOpacity(), 1.0);
}

TEST(NotificationPopup, ButtonsAndEscTellTheThreadWhatHappened)
{
    struct Case {
        const char* name;
        std::function<void(TfmNotification&)> act;
        QStringList calls;
        bool stays;
    };
    // Only the icon tells the host of a click, and it does so before the closing. The close button
    // and Esc merely close, and the settings button leaves the popup standing.
    const Case cases[] = {
        {"icon", [](TfmNotification& p) { p.btIcon->click(); }, {"open", "clicked", "closed"}, false},
        {"close", [](TfmNotification& p) { p.btClose->click(); }, {"open", "closed"}, false},
        {"Esc", [](TfmNotification& p) { QTest::keyClick(&p, Qt::Key_Escape); }, {"open", "closed"}, false},
        {"settings", [](TfmNotification& p) { p.btSettings->click(); }, {"open", "settings"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        QPointer<TfmNotification> popup = TfmNotification::showPopup(Fired(QStringLiteral("Текст")), host);
        c.act(*popup);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.open, c.stays);
        // The calls were compared above, so closing a popup that is already closed but not yet
        // deleted cannot disturb the result.
        if (popup)
            popup->close();
        // Sent inside the loop so that the popup is gone before the host it was given leaves
        // scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(NotificationPopup, ItComesAboveADialogOpenedAfterIt)
{
    FakeHost host;
    QPointer<TfmNotification> popup = TfmNotification::showPopup(Fired(QStringLiteral("Текст")), host);
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Activation arrives through events, so it is waited for, up to five seconds; without it
    // place() would have no new active window to react to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
    // Called by hand to play a later turn of the popup, which stands below the dialog opened after
    // it.
    popup->place();
    EXPECT_EQ(popup->raisedCount(), 1);
    // The same window still active: once is enough.
    popup->place();
    EXPECT_EQ(popup->raisedCount(), 1);
    EXPECT_TRUE(popup->isVisible());
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(NotificationPopup, EveryKindHasAPicture)
{
    for (int index : {0, 1, 2, 3, 4, 6, 7})
        EXPECT_FALSE(TfmNotification::image(index).isNull()) << index;
}

namespace {

// Whether Qt holds the window blocked by a modal one, as it tells the widget.
class BlockWatch : public QObject {
public:
    bool blocked = false;
    // The latest of the two events decides, so a block that was lifted again reads as false.
    // Returning false lets the events pass on to the popup.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked = false;
        return false;
    }
};

} // namespace

TEST(NotificationPopup, AModalDialogLeavesItClickableAndKeepsTheFocus)
{
    // A dialog open before the popup came, and one opened while it stands.
    for (const bool dialogFirst : {true, false}) {
        SCOPED_TRACE(dialogFirst ? "dialog first" : "popup first");
        FakeHost host;
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        QPointer<TfmNotification> popup;
        BlockWatch watch;
        // Shared by both orders, so that the popup is watched in the same way whether it comes
        // before the dialog or after it.
        const auto showPopup = [&] {
            popup = TfmNotification::showPopup(Fired(QStringLiteral("Текст")), host);
            popup->installEventFilter(&watch);
        };
        if (!dialogFirst)
            showPopup();
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
        if (dialogFirst)
            showPopup();
        else
            popup->place();
        // Shows that the dialog is still the modal one, so the popup is free while the block on
        // other windows holds.
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_FALSE(watch.blocked);
        EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);

        // Through the window, as the mouse comes: a blocked window drops it.
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, popup->btClose->geometry().center());
        // The closing may have deleted the popup already or only hidden it, and either will do.
        EXPECT_TRUE(popup.isNull() || !popup->isVisible());
        EXPECT_EQ(host.calls, (QStringList{"open", "closed"}));
        // The test platform activates every window it shows, whatever the
        // window accepts (a window system goes by the flag above): only a
        // dialog shown after the popup shows that the click left it active.
        if (!dialogFirst)
            EXPECT_EQ(QApplication::activeWindow(), &dialog);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(NotificationPopup, ItFollowsTheOpenDialogAndStandsAloneOnceItCloses)
{
    FakeHost host;
    QPointer<TfmNotification> popup = TfmNotification::showPopup(Fired(QStringLiteral("Текст")), host);
    {
        // The dialog lives only in this block, so the second place() runs when it no longer
        // exists.
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        popup->place();
        // With the dialog as transient parent the popup belongs to it for the window system, which
        // keeps it above the dialog.
        EXPECT_EQ(popup->windowHandle()->transientParent(), dialog.windowHandle());
        dialog.hide();
    }
    popup->place();
    // The link must be gone once the dialog is, or the popup would hang on a window that no longer
    // exists.
    EXPECT_EQ(popup->windowHandle()->transientParent(), nullptr);
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
