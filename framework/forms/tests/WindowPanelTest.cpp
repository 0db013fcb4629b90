/*
 * Checks the window bar in two settings. The first puts plain widgets on the bar directly and
 * verifies button geometry, captions, the window menu and the order in which windows are closed.
 * The second connects the bar to a form manager through callbacks, so that opening, activating,
 * updating and closing a form reaches the bar the way it does in the program. Bar coordinates are
 * exact pixels, so a bar is sized before windows are added, or arranged again by hand afterwards.
 * Closing commands need a mouse press on a button first, because that press tells the bar which
 * window they count from.
 */
#include "framework/base/FmInterface.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/forms/WindowPanel.h"

#include "core/text/Error.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

// Turns a thrown Error into its message so that it can be compared as text. When nothing is thrown
// the placeholder comes back, and the comparison fails visibly instead of passing unnoticed.
// Exceptions of other types are left to the test framework.
template <class Work>
QString windowErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A window on the bar that leaves it when it closes, unless it refuses.
class BarWindow : public QWidget {
public:
    BarWindow(TWindowPanel* bar, const QString& title) : m_bar(bar) { setWindowTitle(title); }
    bool refuse = false;
    int closeTries = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Counted before the refusal is looked at, so a refused attempt can be told from a window
        // that was never asked.
        ++closeTries;
        if (refuse) {
            e->ignore();
            return;
        }
        e->accept();
        // The fixture owns the window, so closing only hides it; without this call the bar would
        // keep its button and count() would not drop.
        m_bar->Delete(this);
    }

private:
    TWindowPanel* m_bar;
};

class WindowPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.resize(500, 30);
        // The windows are only created here; each test decides with add() how many go on the bar.
        for (int i = 0; i < 10; ++i)
            windows.push_back(std::make_unique<BarWindow>(&bar, QStringLiteral("Окно %1").arg(i)));
    }
    void add(int n)
    {
        for (int i = 0; i < n; ++i)
            bar.Add(windows[size_t(i)].get());
    }

    // Declared before the windows and therefore destroyed after them: windows still on the bar
    // remove their buttons from a bar that exists.
    TWindowPanel bar;
    std::vector<std::unique_ptr<BarWindow>> windows;
};

TEST_F(WindowPanel, TenWindowsOnFiveHundredPixels)
{
    add(10);
    ASSERT_EQ(bar.count(), 10);
    EXPECT_EQ(bar.height(), bar.buttonHeight() + 4);
    for (int i = 0; i < 10; ++i) {
        const QRect r = bar.button(i)->geometry();
        // The 18 is nine gaps of 2 and the 4 is both margins. 478 / 10 is cut to 47, so buttons
        // start every 49 pixels and the last one ends at 490, leaving the remainder free on the
        // right.
        EXPECT_EQ(r.width(), 47) << i; // (500 - 18 - 4) / 10
        EXPECT_EQ(r.left(), 2 + 49 * i) << i;
        EXPECT_EQ(r.top(), 2);
        EXPECT_EQ(r.height(), bar.buttonHeight());
    }
    EXPECT_EQ(bar.button(1)->x(), 51);
}

TEST_F(WindowPanel, ButtonsAreNoWiderThanThreeStandardButtons)
{
    // An equal share would be (3000 - 2 - 4) / 2 = 1497 pixels, so here the upper limit decides
    // the width. The second button then starts at margin 2 + width + gap 2.
    bar.resize(3000, 30);
    add(2);
    EXPECT_EQ(bar.button(0)->width(), bar.maxButtonWidth());
    EXPECT_EQ(bar.button(1)->x(), bar.maxButtonWidth() + 4);
    // Removing a window closes the gap.
    bar.Delete(windows[0].get());
    EXPECT_EQ(bar.button(0)->x(), 2);
    EXPECT_EQ(bar.window(0), windows[1].get());
}

TEST_F(WindowPanel, AddAndDeleteRefuseWhatTheyCannotDo)
{
    EXPECT_EQ(windowErrorText([&] { bar.Add(nullptr); }), "fm is nil (TWindowPanel.Add).");
    add(1);
    EXPECT_EQ(windowErrorText([&] { bar.Add(windows[0].get()); }), "fm is already added (TWindowPanel.Add).");
    EXPECT_EQ(windowErrorText([&] { bar.Delete(windows[1].get()); }), "fm is not in FForms (TWindowPanel.Delete).");
    // Neither refused call changed the bar.
    EXPECT_EQ(bar.count(), 1);
    // A window destroyed without telling takes its button along.
    windows[0].reset();
    // The destructor does not run closeEvent of BarWindow, so Delete was not called; the bar
    // noticed the destruction itself.
    EXPECT_EQ(bar.count(), 0);
}

TEST_F(WindowPanel, WindowMenuGetsACheckItemPerWindowInAGroup)
{
    QMenu menu;
    menu.addAction("Каскадом");
    bar.setMnWindow(&menu);
    add(3);
    // One item of the menu's own, one separator put in by the bar, and three windows; hence the
    // offset of 2 below.
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(menu.actions()[i + 2], bar.menuItem(i));
        EXPECT_TRUE(bar.menuItem(i)->isCheckable());
    }
    bar.SetActiveForm(windows[1].get());
    EXPECT_FALSE(bar.menuItem(0)->isChecked());
    EXPECT_TRUE(bar.menuItem(1)->isChecked());

    windows[1]->setWindowTitle("Новый заголовок");
    bar.UpdateCaptions();
    EXPECT_EQ(bar.menuItem(1)->text(), "Новый заголовок");

    for (int i = 0; i < 3; ++i)
        bar.Delete(windows[size_t(i)].get());
    // The separator goes with the last window, leaving the menu as it was before.
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST_F(WindowPanel, TheActiveButtonIsBoldOnACheckeredFace)
{
    add(2);
    bar.SetActiveForm(windows[1].get());
    TWindowButton* active = bar.button(1);
    TWindowButton* other = bar.button(0);
    EXPECT_TRUE(active->isActiveCaption());
    EXPECT_FALSE(other->isActiveCaption());
    EXPECT_EQ(active->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(other->frameShadow(), QFrame::Raised);
    EXPECT_EQ(bar.activeForm(), windows[1].get());

    const QImage& image = active->captionImage();
    const QRgb face = bar.palette().color(QPalette::Button).rgb();
    // Left of the caption there is no text: odd pixels white, even ones the face.
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    // The pattern follows the parity of x + y: (1, 0) and (2, 1) give 1 and 3 and are white, (0,
    // 0) is even and keeps the face colour.
    EXPECT_EQ(image.pixel(0, 0), face);
    EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(other->captionImage().pixel(1, 0), face);

    bar.SetActiveForm(nullptr);
    EXPECT_FALSE(active->isActiveCaption());
    EXPECT_EQ(active->captionImage().pixel(1, 0), face);
}

TEST_F(WindowPanel, ALongCaptionIsCutOnItsButtonAndWholeInItsHint)
{
    windows[0]->setWindowTitle("Перемещение товаров между складами и торговыми автоматами");
    add(1);
    bar.resize(150, 30);
    // Qt holds back the resize event of a widget that is not visible, so the new width has to be
    // applied by hand. One button gets at most 150 - 4 = 146 pixels.
    bar.arrange();
    TWindowButton* button = bar.button(0);
    EXPECT_TRUE(button->shownCaption().endsWith("...")) << button->shownCaption().toStdString();
    EXPECT_EQ(button->toolTip(), windows[0]->windowTitle());
    EXPECT_EQ(button->icon()->toolTip(), windows[0]->windowTitle());
    // Centred vertically with whole-number division: a button 22 high would put the icon at (22 -
    // 16) / 2 = 3.
    EXPECT_EQ(button->icon()->geometry(), QRect(4, (bar.buttonHeight() - 16) / 2, 16, 16));
}

// The width to fit is given as a sample text plus extra pixels, not as a number, so the cases hold
// for whatever font the application has.
struct FitCase {
    const char* name;
    QString text;
    QString widthOf;
    int extra;
    QString result;
};

class FitText : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitText, DotsFirstThenWhateverFits)
{
    const QFontMetrics metrics(QApplication::font());
    const FitCase& c = GetParam();
    // An empty sample means width 0, which leaves just the extra pixels.
    const int width = (c.widthOf.isEmpty() ? 0 : metrics.horizontalAdvance(c.widthOf)) + c.extra;
    EXPECT_EQ(TWindowPanel::FitTextToWidth(metrics, width, c.text), c.result);
}

// For "Склады", room for "С..." keeps one letter and three dots. Room for only "С.." is too little
// for that, so the dotted text itself loses its last character. The last argument names each case
// in the test output.
INSTANTIATE_TEST_SUITE_P(Texts, FitText,
                         ::testing::Values(FitCase{"Fits", "Склады", "Склады", 0, "Склады"},
                                           FitCase{"DotsAtTheEnd", "Склады и автоматы", "Склады...", 0, "Склады..."},
                                           FitCase{"OneCharacterAndDots", "Склады", "С...", 0, "С..."},
                                           FitCase{"ThenFromTheEnd", "Склады", "С..", 0, "С.."},
                                           FitCase{"NothingFits", "Склады", "", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowPanel, TheContextMenuOffersTheClosingThatMakesSense)
{
    add(1);
    // The press picks the window the menu refers to, and popupMenuPopup then sets which items are
    // visible; the order matters.
    bar.buttonMouseDown(0);
    bar.popupMenuPopup();
    EXPECT_FALSE(bar.mnCloseAll()->isVisible());
    EXPECT_FALSE(bar.mnClosePrevious()->isVisible());
    EXPECT_FALSE(bar.mnCloseNext()->isVisible());

    bar.Add(windows[1].get());
    bar.Add(windows[2].get());
    bar.buttonMouseDown(0);
    bar.popupMenuPopup();
    EXPECT_TRUE(bar.mnCloseAll()->isVisible());
    EXPECT_FALSE(bar.mnClosePrevious()->isVisible());
    EXPECT_TRUE(bar.mnCloseNext()->isVisible());
    bar.buttonMouseDown(2);
    bar.popupMenuPopup();
    EXPECT_TRUE(bar.mnClosePrevious()->isVisible());
    EXPECT_FALSE(bar.mnCloseNext()->isVisible());

    QStringList captions;
    for (QAction* a : bar.popupMenu()->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    // Hidden items stay in actions(), so the complete menu is compared although the last press hid
    // the closing of following windows.
    EXPECT_EQ(captions, (QStringList{"Каскадом", "Слева направо", "Сверху вниз", "-", "Закрыть все окна",
                                     "Закрыть предыдущие окна", "Закрыть следующие окна", "Закрыть окно"}));
}

TEST_F(WindowPanel, ClosingTheFollowingWindowsStopsAtARefusal)
{
    add(4);
    windows[2]->refuse = true;
    bar.buttonMouseDown(0);
    // Closing runs from the end towards the pressed button: 3 closes, 2 refuses, and 1 is not
    // asked any more.
    bar.mnCloseNext()->trigger();
    ASSERT_EQ(bar.count(), 3);
    EXPECT_EQ(windows[3]->closeTries, 1);
    EXPECT_EQ(windows[2]->closeTries, 1);
    EXPECT_EQ(windows[1]->closeTries, 0);
    EXPECT_EQ(bar.window(2), windows[2].get());
}

TEST_F(WindowPanel, ClosingThePreviousWindowsStopsAtARefusal)
{
    add(4);
    windows[1]->refuse = true;
    bar.buttonMouseDown(3);
    // Closing runs from the pressed button towards the start: 2 closes, 1 refuses, and 0 is not
    // asked.
    bar.mnClosePrevious()->trigger();
    ASSERT_EQ(bar.count(), 3);
    EXPECT_EQ(windows[2]->closeTries, 1);
    EXPECT_EQ(windows[1]->closeTries, 1);
    EXPECT_EQ(windows[0]->closeTries, 0);

    windows[1]->refuse = false;
    bar.buttonMouseDown(2); // windows 0, 1, 3 are left
    bar.mnClosePrevious()->trigger();
    ASSERT_EQ(bar.count(), 1);
    EXPECT_EQ(bar.window(0), windows[3].get());

    bar.buttonMouseDown(0);
    bar.mnCloseWindow()->trigger();
    EXPECT_EQ(bar.count(), 0);
}

// ---- With the form manager and envelopes

class TfmBarForm : public QWidget {
public:
    // The interface is taken from the manager's current request, so this form can only be
    // constructed while the manager is opening one.
    TfmBarForm() : fi(TFmInterface::fmManager()->requestedInterface()) { setWindowTitle(fi->Caption); }
    QPointer<TFmInterface> fi;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->accept();
        fi->formClosed(this);
    }
};

class WindowPanelWithManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Without a frame the whole 800 x 500 is available to the windows, which the exact sizes
        // below rely on.
        mdi.setFrameShape(QFrame::NoFrame);
        mdi.resize(800, 500);
        mdi.show();
        bar.resize(800, 30);
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath("zx.xml"));
        // The window has to be on the bar before it can be made the active one.
        manager->OnAddForm = [this](QWidget* w) {
            bar.Add(w);
            bar.SetActiveForm(w);
        };
        manager->OnDeleteForm = [this](QWidget* w) { bar.Delete(w); };
        manager->OnFormActivate = [this](QWidget* w) { bar.SetActiveForm(w); };
        manager->OnFormUpdate = [this](QWidget*) { bar.UpdateCaptions(); };
        bar.setManager(manager.get());
        TfmManager::registerFormClass("TfmBarForm", [] { return new TfmBarForm; });
        fi = new TFmInterface(&owner, "fiBar");
        fi->FormClass = "TfmBarForm";
        fi->Caption = "Окно";
    }
    void TearDown() override
    {
        // The windows go first, while manager and bar can still react. The list is a copy, so
        // deleting while looping over it does not disturb the loop.
        for (QMdiSubWindow* w : mdi.subWindowList())
            delete w;
        manager->OnDeleteForm = nullptr;
        manager.reset();
        TfmManager::unregisterFormClass("TfmBarForm");
        // Deletions that were only scheduled are carried out now, while the fixture's members
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QMdiArea mdi;
    TWindowPanel bar;
    QObject owner;
    TFmInterface* fi = nullptr;
    std::unique_ptr<TfmManager> manager;
};

TEST_F(WindowPanelWithManager, AClickMinimisesTheActiveWindowAndAnotherBringsItBack)
{
    fi->open({}, "1", false);
    fi->open({}, "2", false);
    ASSERT_EQ(bar.count(), 2);
    auto* second = qobject_cast<TfmEnvelop*>(bar.window(1));
    ASSERT_NE(second, nullptr);
    // The click below minimises only an active window, so the starting state is set explicitly.
    mdi.setActiveSubWindow(second);
    ASSERT_EQ(mdi.activeSubWindow(), second);

    bar.buttonClick(1);
    EXPECT_EQ(second->getState(), 1);
    EXPECT_FALSE(second->isVisible());
    EXPECT_NE(bar.activeForm(), second);

    bar.buttonClick(1);
    EXPECT_EQ(second->getState(), 0);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(mdi.activeSubWindow(), second);
    EXPECT_EQ(bar.activeForm(), second);
    EXPECT_TRUE(bar.button(1)->isActiveCaption());

    // A window that is not the active one is brought forward.
    bar.buttonClick(0);
    EXPECT_EQ(mdi.activeSubWindow(), bar.window(0));
    EXPECT_EQ(bar.activeForm(), bar.window(0));
}

TEST_F(WindowPanelWithManager, TheContextMenuArrangesAndClosesThroughTheManager)
{
    for (const char* key : {"1", "2", "3"})
        fi->open({}, QString::fromLatin1(key), false);
    bar.mnHorizontal()->trigger();
    // The left edge is 800 * 2 / 3 = 533, not 2 * 266 = 532: the division comes last, so rounding
    // does not add up from window to window.
    EXPECT_EQ(bar.window(2)->geometry(), QRect(533, 0, 266, 500));
    bar.mnCascade()->trigger();
    EXPECT_EQ(bar.window(0)->size(), QSize(750, 450));
    bar.mnCloseAll()->trigger();
    // Each closed form reports to its interface, and the manager's callback then takes the window
    // off the bar; both counts have to reach zero.
    EXPECT_EQ(bar.count(), 0);
    EXPECT_EQ(manager->formCount(), 0);
}

} // namespace
