// The search dialog with the client cards installed: Enter on a text that
// finds nothing, answered Yes, makes a client of that name in its card and
// finds it; the arrows lead from the text into the tree.

#include "core/text/Prompt.h"
#include "logistics/crm/CrmClientSearch.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CrmClientSearchWithCards, "e2e");

using namespace zx;
using namespace zx::test;

class CrmClientSearchWithCards : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServerWith({}); }

protected:
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(CrmClientSearchWithCards, EnterAnsweredYesMakesTheClientInItsCardAndFindsIt)
{
    TfmMain main(context);
    main.show();
    TfmCrmClientSearch dialog(admin);
    dialog.refresh();
    const QString name = QStringLiteral("Зорвикс Тестовый контрагент");
    QString cardName;
    bool saved = false;
    QTimer::singleShot(0, [&] {
        QPointer<TfmCard> card = lastForm<TfmCard>(fi("fiClientCard"));
        if (!card || !loaded(card))
            return;
        EXPECT_FALSE(card->parentWidget());
        cardName = CellText(card->table, "name");
        saved = card->apply(false);
        card->close();
    });
    prompt.answer(idYes);
    dialog.setSearchText(QStringLiteral(" ") + name + QStringLiteral(" "));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);
    EXPECT_EQ(prompt.lastQuestion().text, "Создать нового контрагента?");
    EXPECT_EQ(cardName, name);
    ASSERT_TRUE(saved);
    // The data was read again and the text searched in it.
    EXPECT_EQ(dialog.loads(), 2);
    const QString id = value("select id from tbClient where name = '" + name + "'");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->data(0, Qt::UserRole).toString(), "c" + id);
}

TEST_F(CrmClientSearchWithCards, ArrowsLeadFromTheTextIntoTheTree)
{
    TfmCrmClientSearch dialog(admin);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.refresh();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        dialog.searchEdit()->setFocus();
        QApplication::processEvents();
        QTest::keyClick(dialog.searchEdit(), key);
        EXPECT_TRUE(dialog.tree()->hasFocus()) << int(key);
        EXPECT_EQ(dialog.searchEdit()->text(), "");
    }
}
