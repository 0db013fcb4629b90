#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/InternalForm.h"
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

// The interface a form manager opens the form for; none for a form the test
// makes itself.
static TFmInterface* PendingInterface()
{
    // With no manager alive, as in the first-load tests, there is nobody to ask.
    if (TfmManager::managers().empty())
        return nullptr;
    // An Error from the manager counts as no interface, so a test can still construct a form on
    // the stack while the fixture's manager exists.
    try {
        return TFmInterface::fmManager()->requestedInterface();
    } catch (const Error&) {
        return nullptr;
    }
}

// A card stand-in that notes its close in the log the test reads.
class TfmLoggedCard : public QWidget {
    Q_OBJECT
public:
    TfmLoggedCard() : fi(PendingInterface())
    {
        if (fi)
            setWindowTitle(fi->Caption);
    }

    // QPointer turns null if the interface is destroyed before the card, and closeEvent tests it
    // before use.
    QPointer<TFmInterface> fi;
    QStringList* log = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (log)
            log->append(QStringLiteral("close"));
        // The close is accepted and already logged by the time the interface hears of it, so
        // nothing in formClosed can change the order of the log.
        e->accept();
        if (fi)
            fi->formClosed(this);
    }
};

// An internal form that closes as the workspaces do and notes what it let go.
class TfmClosingForm : public TInternalForm {
    Q_OBJECT
public:
    TfmClosingForm() : fi(PendingInterface()) {}
    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    QPointer<TFmInterface> fi;
    bool modal = false;
    // Passed to closeThroughInterface together with modal. It stays false after a refused close,
    // and once a close has gone through a repeated one is not put to the interface again.
    bool closed = false;
    QList<TCloseAction> released;
    int letGo = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The callback receives the action the form is released with, while the return value tells
        // whether this call let the form go. Keeping them apart in released and letGo lets a test
        // catch a release that happens twice.
        if (closeThroughInterface(e, fi, modal, closed, [this](TCloseAction action) { released.append(action); }))
            ++letGo;
    }
};

} // namespace zx

using namespace zx;

namespace {

// ---- The first load

class CardFirstLoad : public ::testing::Test {
protected:
    TScriptedPrompt prompt;
    // Holds the address of prompt, so prompt is declared first and outlives the scope.
    TPromptServiceScope scope{&prompt};
    TfmLoggedCard form;
    QStringList log;

    void SetUp() override { form.log = &log; }
};

TEST_F(CardFirstLoad, RunsOnceFromTheEventLoopAfterTheConstructor)
{
    int loads = 0;
    QTimer* timer = TCardContext::loadAfterShow(form, [&] { ++loads; });
    // The constructor that asks for it finishes first.
    EXPECT_EQ(loads, 0);
    // Being a child of the form, the timer is destroyed with it and cannot fire for a card that is
    // gone.
    EXPECT_EQ(timer->parent(), &form);
    EXPECT_TRUE(timer->isSingleShot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    // One more turn of the event loop gives a wrongly repeated load the chance to run, which would
    // make the count 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(CardFirstLoad, AFailedLoadClosesTheCardAfterItsHookAndThenTellsTheError)
{
    // The card is shown first so that the later check of isVisible proves a close and not merely a
    // card that never appeared.
    form.show();
    QTimer* timer = TCardContext::loadAfterShow(
        form, [] { throw Error(QStringLiteral("Нет связи с сервером.")); },
        [&] {
            // The close question is silenced before the card is asked to close.
            log.append(QStringLiteral("failure"));
            EXPECT_TRUE(prompt.questions().isEmpty());
        });
    // An inactive timer is not enough to wait for, because a single-shot timer stops before its
    // handler runs; the warning is the last visible effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive() && !prompt.questions().isEmpty(); }, 5000));
    EXPECT_EQ(log, QStringList({"failure", "close"}));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Нет связи с сервером.");
}

// ---- Forms under a form manager

class FormKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mdi.resize(800, 600);
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath("zx.xml"));
        manager->OnFormUpdate = [this](QWidget* w) { updates.append(w); };
        // The registry of form classes is static and outlasts the fixture, so TearDown has to take
        // both entries out again.
        TfmManager::registerFormClass("TfmLoggedCard", [] { return new TfmLoggedCard; });
        TfmManager::registerFormClass("TfmClosingForm", [] { return new TfmClosingForm; });
        fi = new TFmInterface(&owner, "fiGoods");
        fi->FormClass = "TfmLoggedCard";
        fi->Caption = "Товар";
        workspace = new TFmInterface(&owner, "fiWorkspace");
        workspace->FormClass = "TfmClosingForm";
        workspace->Caption = "Монитор";
    }
    void TearDown() override
    {
        // subWindowList returns a separate list, so deleting the windows does not disturb the
        // loop. They go while the manager still exists.
        for (QMdiSubWindow* w : mdi.subWindowList())
            delete w;
        // Reset by hand because updates is declared after manager and would be destroyed before
        // it, leaving OnFormUpdate with a dead list to append to.
        manager.reset();
        TfmManager::unregisterFormClass("TfmLoggedCard");
        TfmManager::unregisterFormClass("TfmClosingForm");
        flush();
    }
    // processEvents does not deliver deleteLater requests made at the same loop level, so they are
    // sent explicitly.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir dir;
    QMdiArea mdi;
    QObject owner;
    TFmInterface* fi = nullptr;
    TFmInterface* workspace = nullptr;
    std::unique_ptr<TfmManager> manager;
    QList<QWidget*> updates;
};

// ---- The caption

using CardCaption = FormKit;

TEST_F(CardCaption, ACardInAnEnvelopeHasItsWindowRetitled)
{
    auto* form = qobject_cast<TfmLoggedCard*>(fi->open({}, QStringLiteral("1"), false));
    ASSERT_NE(form, nullptr);
    TfmEnvelop* envelope = TfmManager::envelopeOf(form);
    ASSERT_NE(envelope, nullptr);
    // Drops whatever opening the card reported, so that the count of 1 below belongs to
    // showCaption alone.
    updates.clear();
    TCardContext::showCaption(*form, QStringLiteral("Товар: Вода 0,5"));
    EXPECT_EQ(form->windowTitle(), "Товар: Вода 0,5");
    EXPECT_EQ(envelope->windowTitle(), "Товар: Вода 0,5");
    EXPECT_EQ(updates.size(), 1);
}

TEST_F(CardCaption, ACardOfItsOwnOnlyChangesItsTitle)
{
    QWidget form;
    TCardContext::showCaption(form, QStringLiteral("Новый товар"));
    EXPECT_EQ(form.windowTitle(), "Новый товар");
    EXPECT_TRUE(updates.isEmpty());
}

// ---- The close of an internal form

struct CloseCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    TCloseAction answer;
    // The expected result of close(), and also whether the form is expected to be destroyed
    // afterwards.
    bool goes;
};

class InternalFormClose : public FormKit, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(InternalFormClose, TheInterfaceDecidesWhetherTheFormGoes)
{
    const TCloseAction answer = GetParam().answer;
    workspace->OnFormClose = [answer](TFmCloseArgs& a) { a.action = answer; };
    // A plain pointer would dangle once flush has freed the form; QPointer becomes null and can be
    // tested.
    QPointer<TfmClosingForm> form = qobject_cast<TfmClosingForm*>(workspace->open({}, QString(), false));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(TfmManager::envelopeOf(form), nullptr);
    ASSERT_EQ(manager->formCount(), 1);

    EXPECT_EQ(form->close(), GetParam().goes);
    flush();
    if (GetParam().goes) {
        // Once released with the interface's answer, the manager forgets it
        // and the form is freed.
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(manager->formCount(), 0);
        EXPECT_TRUE(mdi.subWindowList().isEmpty());
    } else {
        ASSERT_FALSE(form.isNull());
        // A refused close must leave no trace: the flag is unset, the release callback has not
        // run, and the manager still counts the form.
        EXPECT_FALSE(form->closed);
        EXPECT_TRUE(form->released.isEmpty());
        EXPECT_EQ(manager->formCount(), 1);
    }
}

// Only None keeps the form. Hide and Minimize release it just as Free does, so a form closed with
// either answer is gone after flush.
INSTANTIATE_TEST_SUITE_P(Answers, InternalFormClose,
                         ::testing::Values(CloseCase{"Kept", TCloseAction::None, false},
                                           CloseCase{"Freed", TCloseAction::Free, true},
                                           CloseCase{"Hidden", TCloseAction::Hide, true},
                                           CloseCase{"Minimized", TCloseAction::Minimize, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormKit, AModalFormIsReleasedOnceAndLeftToItsOwner)
{
    int asked = 0;
    workspace->OnFormClose = [&](TFmCloseArgs& a) {
        ++asked;
        a.action = TCloseAction::Hide;
    };
    TfmClosingForm form;
    form.fi = workspace;
    // The form lives on the stack, so the close must not schedule its deletion; a posted delete
    // would be carried out by flush below and hit memory that was never allocated with new.
    form.modal = true;
    form.show();
    EXPECT_TRUE(form.close());
    flush();
    EXPECT_EQ(form.released, QList<TCloseAction>({TCloseAction::Hide}));
    EXPECT_EQ(form.letGo, 1);
    // Shown and closed again, it is not asked about nor released twice.
    form.show();
    // close() still returns true the second time, but asked, released and letGo all stay at 1.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form.released.size(), 1);
    EXPECT_EQ(form.letGo, 1);
}

TEST_F(FormKit, AFormWithoutAnInterfaceGoesAsFreed)
{
    TfmClosingForm form;
    form.modal = true;
    form.show();
    EXPECT_TRUE(form.close());
    flush();
    // With no interface to give an answer, the release callback receives Free.
    EXPECT_EQ(form.released, QList<TCloseAction>({TCloseAction::Free}));
}

} // namespace

#include "FormKitTest.moc"
