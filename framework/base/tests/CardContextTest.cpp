/*
 * Tests two helpers of TCardContext: the delayed first load of a card and the change of its
 * caption. The load tests use a bare card with no form manager and a scripted prompt, and let the
 * event loop run until the load's timer has fired. The caption tests build a manager with a
 * document area and open the card through its interface, so that it sits in an envelope. The order
 * of close and failure hook is read from a log that the card and the test both write to.
 */
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zx {

// A card stand-in that notes its close in the log the test reads.
class TfmLoggedCard : public QWidget {
    Q_OBJECT
public:
    // With a manager alive the card must be made during an open, since it takes its interface from
    // the pending request. Without one, fi stays null and the close is only logged.
    TfmLoggedCard()
    {
        // Made by the test itself when no form manager opens it.
        if (!TfmManager::managers().empty())
            fi = TFmInterface::fmManager()->requestedInterface();
        if (fi)
            setWindowTitle(fi->Caption);
    }

    QPointer<TFmInterface> fi;
    // Not owned: the test's list must exist whenever the card is closed.
    QStringList* log = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (log)
            log->append(QStringLiteral("close"));
        e->accept();
        if (fi)
            fi->formClosed(this);
    }
};

} // namespace zx

using namespace zx;

namespace {

// ---- The first load

class CardFirstLoad : public ::testing::Test {
protected:
    // The scope keeps to this prompt's address, so the prompt is declared first and destroyed
    // last.
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    TfmLoggedCard form;
    QStringList log;

    void SetUp() override { form.log = &log; }
};

TEST_F(CardFirstLoad, RunsOnceFromTheEventLoopAfterTheConstructor)
{
    int loads = 0;
    // The timer is a child of the card, so a card destroyed early takes its pending load with it.
    QTimer* timer = TCardContext::loadAfterShow(form, [&] { ++loads; });
    // The constructor that asks for it finishes first.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(timer->parent(), &form);
    EXPECT_TRUE(timer->isSingleShot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    // One more round of events, so that a second load would show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(CardFirstLoad, AFailedLoadClosesTheCardAfterItsHookAndThenTellsTheError)
{
    // Shown first, because a card that was never visible would pass the isVisible check below
    // without being closed.
    form.show();
    QTimer* timer = TCardContext::loadAfterShow(
        form, [] { throw Error(QStringLiteral("Нет связи с сервером.")); },
        [&] {
            // The close question is silenced before the card is asked to close.
            log.append(QStringLiteral("failure"));
            EXPECT_TRUE(prompt.questions().isEmpty());
        });
    // Waits for the message as well as the timer, as the load fails only once the timer has fired.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive() && !prompt.questions().isEmpty(); }, 5000));
    EXPECT_EQ(log, QStringList({"failure", "close"}));
    EXPECT_FALSE(form.isVisible());
    // ASSERT, because the lines below read the last question and need one to exist.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Нет связи с сервером.");
}

// ---- The caption

class CardCaption : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mdi.resize(800, 600);
        // The settings path lies in the temporary directory, which keeps the user's own settings
        // out of the test.
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath("zx.xml"));
        manager->OnFormUpdate = [this](QWidget* w) { updates.append(w); };
        TfmManager::registerFormClass("TfmLoggedCard", [] { return new TfmLoggedCard; });
        fi = new TFmInterface(&owner, "fiGoods");
        fi->FormClass = "TfmLoggedCard";
        fi->Caption = "Товар";
    }
    void TearDown() override
    {
        // The document windows go before the manager, and the cards inside them go too as their
        // children. The list is a copy, so deleting while walking it is fine.
        for (QMdiSubWindow* w : mdi.subWindowList())
            delete w;
        manager.reset();
        TfmManager::unregisterFormClass("TfmLoggedCard");
        // Carries out pending deleteLater calls, for which no event loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QMdiArea mdi;
    QObject owner;
    TFmInterface* fi = nullptr;
    std::unique_ptr<TfmManager> manager;
    QList<QWidget*> updates;
};

TEST_F(CardCaption, ACardInAnEnvelopeHasItsWindowRetitled)
{
    auto* form = qobject_cast<TfmLoggedCard*>(fi->open({}, QStringLiteral("1"), false));
    ASSERT_NE(form, nullptr);
    TfmEnvelop* envelope = TfmManager::envelopeOf(form);
    ASSERT_NE(envelope, nullptr);
    // Drops whatever opening the card reported, so the count below belongs to the caption alone.
    updates.clear();
    TCardContext::showCaption(*form, QStringLiteral("Товар: Вода 0,5"));
    EXPECT_EQ(form->windowTitle(), "Товар: Вода 0,5");
    EXPECT_EQ(envelope->windowTitle(), "Товар: Вода 0,5");
    // Two titles change, the card's and the envelope's, but the manager reports one update.
    EXPECT_EQ(updates.size(), 1);
}

// A manager exists here too, but this widget has no envelope and was never opened through it, so
// no update may be reported.
TEST_F(CardCaption, ACardOfItsOwnOnlyChangesItsTitle)
{
    QWidget form;
    TCardContext::showCaption(form, QStringLiteral("Новый товар"));
    EXPECT_EQ(form.windowTitle(), "Новый товар");
    EXPECT_TRUE(updates.isEmpty());
}

} // namespace

#include "CardContextTest.moc"
