// A card made from a list gives the focus back to that list when it closes,
// whatever the user did in it: saved it a first time and closed it, saved
// it with OK, or cancelled it; not to the oldest window of the work space.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CardFocusEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class CardFocusEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

struct TCloseCase {
    const char* title;
    // Saves the new card a first time (or not) and closes it as the user does.
    std::function<void(TfmCard&)> finish;
};

TEST_F(CardFocusEndToEnd, AClosedNewCardGivesTheFocusBackToTheListItWasMadeFrom)
{
    TScriptedPrompt answers{idOk};
    TPromptServiceScope answering(&answers);
    TfmMain main(context);
    main.resize(1280, 800);
    main.show();
    QMdiArea* area = main.mdiArea();
    const TCloseCase cases[] = {
        {"first save, then the card closed",
         [area](TfmCard& card) {
             card.btApply->click();
             QTest::qWait(50);
             // Saved, the card stays where the user works.
             EXPECT_EQ(area->currentSubWindow(), TfmManager::envelopeOf(&card));
             card.btCancel->click();
         }},
        {"first save and close with OK", [](TfmCard& card) { card.btOk->click(); }},
        {"cancelled unsaved", [](TfmCard& card) {
             card.table.cancel();
             card.btCancel->click();
         }},
    };
    // The oldest window, which the work space would bring forward.
    TfmTable* oldest = openLoadedList("fiCurrency");
    ASSERT_TRUE(oldest);
    TfmTable* list = openLoadedList("fiOKEI");
    ASSERT_TRUE(list);
    int n = 0;
    for (const TCloseCase& c : cases) {
        SCOPED_TRACE(c.title);
        area->setActiveSubWindow(TfmManager::envelopeOf(list));
        QApplication::processEvents();
        ASSERT_EQ(area->currentSubWindow(), TfmManager::envelopeOf(list));
        list->newElementClick();
        QPointer<TfmCard> card = loaded(lastForm<TfmCard>(fi("fiOKEICard")));
        ASSERT_TRUE(card);
        ASSERT_EQ(area->currentSubWindow(), TfmManager::envelopeOf(card));
        setField(card->table, "name", TJValue(QStringLiteral("ед. фокус %1").arg(++n)));
        c.finish(*card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card || !card->isVisible(); }, 5000));
        // The opener comes forward once control is back in the event loop.
        QTest::qWait(50);
        EXPECT_EQ(area->currentSubWindow(), TfmManager::envelopeOf(list));
        EXPECT_NE(area->currentSubWindow(), TfmManager::envelopeOf(oldest));
    }
}

} // namespace
