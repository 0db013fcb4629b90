// Every card of the reference directories, the machines and terminals and
// the service documents, opened on a record in a 1280 × 800 main window:
// each of its tabs can be reached, none lies under another pane or past the
// window's edge, and its texts read whole: the captions of its grids'
// columns and bands and of its rows, and the values on its pages' first
// screen.

#include "core/text/Error.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "service/tests/CutTexts.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QPointer>
#include <QRegion>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CardLayoutEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class CardLayoutEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    // The key of a record of the card's table ("fiXCard" shows tbX); empty,
    // for a new record, when the table has none or is named otherwise.
    QString someKey(const QString& cardName)
    {
        if (!cardName.startsWith(QLatin1String("fi")) || !cardName.endsWith(QLatin1String("Card")))
            return QString();
        const QString table = QStringLiteral("tb") + cardName.mid(2, cardName.size() - 6);
        try {
            const QString key = value(QStringLiteral("select first 1 id from ") + table + QStringLiteral(" order by id"));
            return key == QLatin1String("null") ? QString() : key;
        } catch (const Error&) {
            return QString();
        }
    }

    // The tabs the user cannot get to: a tab bar not wholly on screen, or a
    // tab outside the bar with no scroll buttons to bring it in.
    static QStringList unreachableTabs(const TfmCard& card)
    {
        QStringList out;
        QTabBar* bar = card.PageControl->tabBar();
        const bool barWhole = bar->visibleRegion().boundingRect().contains(bar->rect());
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const bool inBar = bar->rect().contains(bar->tabRect(i));
            if (!barWhole || (!inBar && !bar->usesScrollButtons()))
                out << bar->tabText(i);
        }
        return out;
    }
};

TEST_F(CardLayoutEndToEnd, EveryTabOfEveryCardCanBeReachedAndItsTextsReadWholeAt1280By800)
{
    TScriptedPrompt answers{idOk};
    TPromptServiceScope answering(&answers);
    TfmMain main(context);
    showAt1280By800(main);
    QStringList cards;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->FormClass == QLatin1String("TfmCard"))
            cards << fi->objectName();
    cards.sort();
    ASSERT_TRUE(cards.contains(QStringLiteral("fiVMCard")));
    ASSERT_TRUE(cards.contains(QStringLiteral("fiTerminalCard")));
    int checked = 0;
    for (const QString& name : cards) {
        SCOPED_TRACE(name.toStdString());
        QPointer<TfmCard> card = openCard(name.toUtf8().constData(), someKey(name));
        if (!card)
            continue;
        QApplication::processEvents();
        if (card->PageControl && card->PageControl->isVisible()) {
            EXPECT_EQ(unreachableTabs(*card), QStringList()) << name.toStdString();
            ++checked;
        }
        // Every page in turn, as the user goes through them: a page loads
        // and lays out its grids once it is shown.
        QStringList cut = CutTexts(*card);
        for (int i = 0; card && card->PageControl && i < card->PageControl->count(); ++i) {
            if (!card->PageControl->isTabVisible(i))
                continue;
            card->PageControl->setCurrentIndex(i);
            QApplication::processEvents();
            if (card && card->PageControl->currentWidget())
                cut << CutTexts(*card->PageControl->currentWidget());
        }
        cut.removeDuplicates();
        EXPECT_EQ(cut, QStringList()) << name.toStdString();
        if (card) {
            card->table.cancel();
            card->close();
        }
        QApplication::processEvents();
    }
    EXPECT_GT(checked, 10);
}

} // namespace
