/*
 * Exercises the window shown while a request runs: its texts and layout, elapsed time and
 * progress, cancelling, the busy state of the other windows, and dragging and minimising. Most
 * tests go through the same cycle of showWait, updateWait and closeWait, while setBusy is switched
 * independently of it. The elapsed text and the drag limits are also checked directly as plain
 * functions with tables of cases. Default locale, application title and override cursor are global
 * to the process, so they have to be back in their old state when a test ends.
 */
#include "core/gui/ExecForm.h"

#include "core/connection/JTransport.h"
#include "core/text/Translate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <memory>

using namespace zx;

namespace {

// Stands in for a connection: the window only hands the pointer back.
int connectionStandIn = 0;
// Must never be dereferenced. A test that clicks the cancel button with it has to install its own
// handler first, because the default one sets a code on the transport itself.
TJTransport* const kConnection = reinterpret_cast<TJTransport*>(&connectionStandIn);

class ExecFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLocale = QLocale();
        m_savedTitle = ApplicationTitle();
        // The C locale gives a decimal point whatever the machine's settings, so the expected
        // texts are fixed.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        // The window goes first, while the test's locale and title still apply; the saved values
        // are put back afterwards.
        form.reset();
        QLocale::setDefault(m_savedLocale);
        SetApplicationTitle(m_savedTitle);
    }

    std::unique_ptr<TExecForm> form = std::make_unique<TExecForm>();

private:
    QLocale m_savedLocale;
    QString m_savedTitle;
};

TEST_F(ExecFormTest, ShowWaitShowsTheTextsAndLayout)
{
    // The form already exists at this point, so the test also shows that showWait picks up the
    // current title and not the one at construction.
    SetApplicationTitle(QStringLiteral("Торговый учёт"));
    EXPECT_FALSE(form->isVisible());
    form->showWait(kConnection, 30);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Торговый учёт"));
    EXPECT_EQ(form->titleLabel()->text(), QStringLiteral(" Торговый учёт"));
    EXPECT_TRUE(form->titleLabel()->font().bold());
    EXPECT_EQ(form->captionLabel()->text(), QStringLiteral("Выполнение запроса: "));
    EXPECT_TRUE(form->captionLabel()->font().bold());
    EXPECT_EQ(form->captionLabel()->palette().color(QPalette::WindowText), QColor(64, 64, 64));
    EXPECT_EQ(form->elapsedLabel()->text(), QStringLiteral("0.0 с."));
    EXPECT_EQ(form->cancelButton()->text(), QStringLiteral("Отмена"));

    const QRect header = form->header()->geometry();
    EXPECT_EQ(header, QRect(0, 0, form->width(), 20));
    EXPECT_EQ(form->header()->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(form->minimizeImage()->size(), QSize(16, 16));
    // QRect::right() is left + width - 1, so a value of width - 3 leaves two free pixels at the
    // right edge.
    EXPECT_EQ(form->minimizeImage()->geometry().right(), form->width() - 3);

    const QRect caption = form->captionLabel()->geometry();
    const QRect elapsed = form->elapsedLabel()->geometry();
    EXPECT_EQ(elapsed.left(), caption.left() + caption.width() + 16);
    // The form's width follows from the two labels: the elapsed text starts 16 px after the
    // caption, and 64 px stay free behind it for longer times.
    EXPECT_EQ(form->width(), elapsed.left() + elapsed.width() + 64);

    const QRect strip = form->progressBar()->geometry();
    EXPECT_EQ(strip.left(), 16);
    // 16 px are left free on both sides, hence the 32.
    EXPECT_EQ(strip.width(), form->width() - 32);
    EXPECT_EQ(strip.height(), 16);
    EXPECT_GT(strip.top(), caption.bottom());

    const QWidget* panel = form->cancelButton()->parentWidget();
    const QRect button = form->cancelButton()->geometry();
    EXPECT_EQ(button.top(), 6);
    EXPECT_EQ(panel->height() - (button.top() + button.height()), 6);
    // One pixel of tolerance, since halving an odd width rounds.
    EXPECT_LE(std::abs(button.center().x() - panel->width() / 2), 1);
    // The panel ends on the form's last pixel row, so it sits flush with the bottom.
    EXPECT_EQ(panel->geometry().bottom(), form->height() - 1);
    EXPECT_GT(panel->geometry().top(), strip.bottom());

    // Centred on the work area.
    const QRect area = form->screen()->availableGeometry();
    EXPECT_LE(std::abs(form->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(form->geometry().center().y() - area.center().y()), 1);
}

// The locale changes while the window is open, and the next updateWait must already follow it; a
// format fixed in showWait would fail here.
TEST_F(ExecFormTest, ElapsedTimeFollowsTheUsersNumberFormat)
{
    form->showWait(kConnection, 30);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    form->updateWait(2.5);
    EXPECT_EQ(form->elapsedLabel()->text(), QStringLiteral("2,5 с."));
    QLocale::setDefault(QLocale::c());
    form->updateWait(2.5);
    EXPECT_EQ(form->elapsedLabel()->text(), QStringLiteral("2.5 с."));
}

// The value is first rounded to four significant digits and then printed with one decimal. So
// 12.36 gives 12.4, while 1234.56 becomes 1235 and prints as "1235.0", and 12345.6 becomes 12350.
// The Russian column changes the decimal sign but gets no thousands separator.
TEST(ExecElapsedText, OneDecimalFourSignificantDigits)
{
    struct Case {
        double seconds;
        const char* c;
        const char* ru;
    };
    const Case cases[] = {
        {0.0, "0.0", "0,0"},       {2.5, "2.5", "2,5"},         {2.44, "2.4", "2,4"},
        {12.36, "12.4", "12,4"},   {999.94, "999.9", "999,9"},  {1234.56, "1235.0", "1235,0"},
        {3600.0, "3600.0", "3600,0"}, {12345.6, "12350.0", "12350,0"},
    };
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ExecElapsedText(c.seconds, QLocale::c()), QString::fromUtf8(c.c));
        EXPECT_EQ(ExecElapsedText(c.seconds, ru), QString::fromUtf8(c.ru));
    }
}

TEST_F(ExecFormTest, ProgressCountsTenthsUpToTheTimeOut)
{
    form->showWait(kConnection, 30);
    EXPECT_EQ(form->progressBar()->minimum(), 0);
    // The range is in tenths of a second: 30 s make 300 steps, and 2.5 s stand at 25.
    EXPECT_EQ(form->progressBar()->maximum(), 300);
    EXPECT_EQ(form->progressBar()->value(), 0);
    form->updateWait(2.5);
    EXPECT_EQ(form->progressBar()->value(), 25);
    form->updateWait(29.96);
    // 29.96 s are 299.6 tenths; the fraction is cut off and not rounded, so the bar is not full
    // before the time-out is reached.
    EXPECT_EQ(form->progressBar()->value(), 299);
    // A long answer runs past the time-out: the bar stays full.
    form->updateWait(45.0);
    EXPECT_EQ(form->progressBar()->value(), 300);

    // A new batch starts the bar afresh.
    form->closeWait();
    form->showWait(kConnection, 5);
    EXPECT_EQ(form->progressBar()->maximum(), 50);
    EXPECT_EQ(form->progressBar()->value(), 0);
}

// A time-out of 0 gives a maximum of 0, which with a minimum of 0 makes a QProgressBar show a
// moving busy indicator. updateWait must not bring a range back, yet the elapsed text goes on
// counting.
TEST_F(ExecFormTest, NoTimeOutMeansNoRange)
{
    form->showWait(kConnection, 0);
    EXPECT_EQ(form->progressBar()->maximum(), 0);
    form->updateWait(12.0);
    EXPECT_EQ(form->progressBar()->maximum(), 0);
    EXPECT_EQ(form->elapsedLabel()->text(), QStringLiteral("12.0 с."));
}

TEST_F(ExecFormTest, CancelTellsTheWaitingConnection)
{
    QList<std::pair<TJTransport*, int>> calls;
    form->setCancelExecution([&](TJTransport* c, int code) { calls.append({c, code}); });
    form->showWait(kConnection, 30);
    form->cancelButton()->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, kConnection);
    EXPECT_EQ(calls[0].second, 6);

    form->closeWait();
    EXPECT_FALSE(form->isVisible());
    // Nothing waits any more: a late click reaches no connection.
    form->cancelButton()->click();
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ExecFormTest, CancelByDefaultSetsTheConnectionsCancelCode)
{
    // A real transport is needed here, since without a handler the click writes the code into the
    // connection.
    TJTransport connection;
    form->showWait(&connection, 30);
    EXPECT_EQ(connection.cancelCode(), 0);
    form->cancelButton()->click();
    EXPECT_EQ(connection.cancelCode(), kCancelByUser);
    form->closeWait();
}

// b is disabled beforehand and must stay so at the end: only windows that setBusy itself disabled
// may be enabled again. The cursor is expected to nest, with the arrow over the wait cursor while
// the window is shown and the wait cursor back after closeWait.
TEST_F(ExecFormTest, BusyDisablesAndRestoresExactlyTheEnabledWindows)
{
    QWidget a, b, c;
    b.setEnabled(false);
    auto gone = std::make_unique<QWidget>();
    a.show();
    b.show();
    c.show();
    gone->show();
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    form->setBusy(true);
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
    EXPECT_FALSE(c.isEnabled());
    EXPECT_FALSE(gone->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // The wait window itself must stay usable, or "Отмена" could not be pressed.
    form->showWait(kConnection, 30);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->cancelButton()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    form->closeWait();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    gone.reset(); // a window closed while busy is simply left out
    // Busy is a state and not a counter: the second true changes nothing, and a single false ends
    // it. Recording the windows again here would find them all disabled and lose which ones to
    // restore.
    form->setBusy(true);
    form->setBusy(false);
    EXPECT_TRUE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(c.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The two cursors may end in the opposite order to their start. Ending busy first must leave the
// arrow of the open window in place, and closeWait then removes the last override.
TEST_F(ExecFormTest, BusyMayEndBeforeTheWaitWindowCloses)
{
    QWidget a;
    a.show();
    form->setBusy(true);
    form->showWait(kConnection, 30);
    form->setBusy(false);
    EXPECT_TRUE(a.isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    form->closeWait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Neither closeWait nor setBusy(false) is called, so the destructor alone has to enable the window
// and remove both cursors.
TEST_F(ExecFormTest, DestroyedWhileBusyGivesTheWindowsAndCursorBack)
{
    QWidget a;
    a.show();
    form->setBusy(true);
    form->showWait(kConnection, 30);
    form.reset();
    EXPECT_TRUE(a.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// At least 50 px of the window stay inside the area at the left and right, and its top stays
// between the area's top and 50 px above its bottom. For width 300 in the first area, x runs from
// 50 - 300 = -250 to 1920 - 50 = 1870 and y from 0 to 1040 - 50 = 990.
TEST(ExecFormDrag, ClampTable)
{
    struct Case {
        QPoint wanted;
        int width;
        QRect area;
        QPoint expected;
    };
    const QRect hd(0, 0, 1920, 1040);
    // An area that does not start at 0 catches limits that forget its origin: x runs from 1920 +
    // 50 - 300 = 1670 to 3200 - 50 = 3150, y from 30 to 30 + 994 - 50 = 974.
    const QRect second(1920, 30, 1280, 994); // right of the primary, below a top panel
    const Case cases[] = {
        {{100, 100}, 300, hd, {100, 100}},
        {{-250, 100}, 300, hd, {-250, 100}},   // exactly 50 px left inside
        {{-251, 100}, 300, hd, {-250, 100}},
        {{1870, 100}, 300, hd, {1870, 100}},   // exactly 50 px right inside
        {{1900, 100}, 300, hd, {1870, 100}},
        {{100, -20}, 300, hd, {100, 0}},
        {{100, 990}, 300, hd, {100, 990}},
        {{100, 1000}, 300, hd, {100, 990}},
        {{-5000, -5000}, 300, hd, {-250, 0}},
        {{5000, 5000}, 300, hd, {1870, 990}},
        {{1500, 0}, 300, second, {1670, 30}},
        {{3300, 1100}, 300, second, {3150, 974}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted.x() << "," << c.wanted.y());
        EXPECT_EQ(ClampExecFormPosition(c.wanted, c.width, c.area), c.expected);
    }
}

TEST_F(ExecFormTest, DraggingTheHeaderMovesWithinTheWorkArea)
{
    form->showWait(kConnection, 30);
    const QRect area = form->screen()->availableGeometry();
    const QPoint start = form->pos();
    const QPointF grip(10, 10);
    const QPointF gripGlobal = QPointF(start) + grip;

    // The local position stays at the grip in every event and only the global one changes, so the
    // drag has to be worked out from global coordinates.
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, grip, grip, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(form->header(), &e);
    };
    send(QEvent::MouseButtonPress, gripGlobal, Qt::LeftButton);
    send(QEvent::MouseMove, gripGlobal + QPointF(7, 5), Qt::LeftButton);
    EXPECT_EQ(form->pos(), start + QPoint(7, 5));
    // Far beyond the top left corner, so both limits apply at once: 50 px of the width stay
    // visible and the top stops at the work area's edge.
    send(QEvent::MouseMove, gripGlobal - QPointF(10000, 10000), Qt::LeftButton);
    EXPECT_EQ(form->pos(), QPoint(area.left() + 50 - form->width(), area.top()));
    send(QEvent::MouseButtonRelease, gripGlobal, Qt::NoButton);
    // After the release a move no longer drags.
    const QPoint dropped = form->pos();
    send(QEvent::MouseMove, gripGlobal, Qt::NoButton);
    EXPECT_EQ(form->pos(), dropped);
}

TEST_F(ExecFormTest, MinimiseImageMinimisesTheApplicationsWindows)
{
    QWidget main;
    main.show();
    form->showWait(kConnection, 30);
    const QPointF at(8, 8);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Press and release are both sent, at the middle of the 16 x 16 image, to make up a complete
    // click.
    QCoreApplication::sendEvent(form->minimizeImage(), &press);
    QCoreApplication::sendEvent(form->minimizeImage(), &release);
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    // The wait window has to go down together with the main one, or it would stay alone on the
    // screen.
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
}

} // namespace
