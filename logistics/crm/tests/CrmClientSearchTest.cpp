// The search dialog on the demo server: what each user may find, phones
// typed another way, the caller's row after the first load, the results of
// OK and Enter on a text that finds nothing.

#include "core/connection/JClient.h"
#include "core/text/Prompt.h"
#include "logistics/crm/CrmClientSearch.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

ZX_SUITE_LABELS(CrmClientSearchDialog, "e2e");

namespace {

class CrmClientSearchDialog : public ServerSuite {
protected:
    static void SetUpTestSuite() { shareServer(); }
    void SetUp() override { ASSERT_TRUE(logIn(admin)); }

    // The rows of the tree, clients with their people under them.
    static QStringList treeIds(const TfmCrmClientSearch& dialog)
    {
        QStringList ids;
        QTreeWidget* tree = dialog.tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            ids << top->data(0, Qt::UserRole).toString();
            for (int j = 0; j < top->childCount(); ++j)
                ids << top->child(j)->data(0, Qt::UserRole).toString();
        }
        return ids;
    }
    static QStringList clientIds(const TfmCrmClientSearch& dialog)
    {
        return treeIds(dialog).filter(QRegularExpression(QStringLiteral("^c")));
    }
    static void find(TfmCrmClientSearch& dialog, const QString& text)
    {
        dialog.setSearchText(text);
        dialog.search();
    }

    TJClient admin;
};

} // namespace

TEST_F(CrmClientSearchDialog, LoadQueriesOfTheAdministratorAndOfOtherUsers)
{
    EXPECT_EQ(TfmCrmClientSearch::loadQueries(QStringLiteral("ADMIN"), 1).value(0),
              "select id, name, fullName, phones, email from tbClient where isFolder = 0");
    const QStringList other = TfmCrmClientSearch::loadQueries(QStringLiteral("petrova"), 17);
    EXPECT_TRUE(other.value(0).contains("ClientFilterUser.id = 17 where Main.isFolder = 0")) << other.value(0).toStdString();
    EXPECT_TRUE(other.value(1).contains("ClientFilterUser.id = 17 where Client.isFolder = 0")) << other.value(1).toStdString();
}

TEST_F(CrmClientSearchDialog, PetrovaFindsOnlyHerClientsAndTheirPeople)
{
    TJClient petrova;
    ASSERT_TRUE(logIn(petrova, QStringLiteral("petrova"), QStringLiteral("123")));
    TfmCrmClientSearch mine(petrova);
    mine.refresh();
    find(mine, QStringLiteral("о"));
    ASSERT_FALSE(clientIds(mine).isEmpty());
    for (const QString& id : clientIds(mine))
        EXPECT_TRUE(QStringList({"c3", "c8", "c10"}).contains(id)) << id.toStdString();
    // Ромашка's director is found by the administrator, not by petrova.
    find(mine, QStringLiteral("Смирнова"));
    EXPECT_TRUE(treeIds(mine).isEmpty());

    TfmCrmClientSearch all(admin);
    all.refresh();
    find(all, QStringLiteral("Смирнова"));
    EXPECT_EQ(treeIds(all), QStringList({"c2", "p2", "p1"}));
}

TEST_F(CrmClientSearchDialog, FindsAPhoneWrittenAnotherWay)
{
    TfmCrmClientSearch dialog(admin);
    dialog.refresh();
    // Stored as "+7(926)3000020".
    find(dialog, QStringLiteral("7 926 300-00-20"));
    EXPECT_EQ(treeIds(dialog), QStringList({"c10", "p5"}));
    // Stored as "+7 812 400 00 06, доб. 15".
    find(dialog, QStringLiteral("(812) 400-00-06"));
    EXPECT_EQ(clientIds(dialog), QStringList({"c5"}));
    find(dialog, QStringLiteral("812 400 00 06 доб"));
    EXPECT_TRUE(treeIds(dialog).isEmpty());
}

TEST_F(CrmClientSearchDialog, TheFirstLoadSelectsTheCallersContactPerson)
{
    TfmCrmClientSearch dialog(admin);
    dialog.setCurrent(2, 1);
    dialog.setSearchText(QStringLiteral("ромашка"));
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.loads() == 1; }, 10000));
    EXPECT_EQ(dialog.selectedId(), "p1");

    dialog.acceptSelection();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.resultClientId(), 2);
    EXPECT_EQ(dialog.resultClient(), "ООО \"Ромашка\"");
    EXPECT_EQ(dialog.resultContactPersonId(), 1);
    EXPECT_EQ(dialog.resultContactPerson(), "Смирнова Ольга Ивановна");
}

TEST_F(CrmClientSearchDialog, OkOnAnEmptyTreeGivesEmptyResults)
{
    TfmCrmClientSearch dialog(admin);
    dialog.refresh();
    find(dialog, QStringLiteral("Ромашка"));
    dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
    find(dialog, QStringLiteral("нет такого"));
    dialog.acceptSelection();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.resultClientId(), 0);
    EXPECT_TRUE(dialog.resultClient().isEmpty());
    EXPECT_EQ(dialog.resultContactPersonId(), 0);
}

TEST_F(CrmClientSearchDialog, TypingSearchesAfterAPauseEnterAtOnceAndOffersANewClient)
{
    TfmCrmClientSearch dialog(admin);
    dialog.refresh();
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("brien"));
    EXPECT_TRUE(dialog.searchTimer().isActive());
    EXPECT_EQ(dialog.searchTimer().interval(), 250);
    EXPECT_TRUE(treeIds(dialog).isEmpty());
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.searchTimer().isActive());
    EXPECT_EQ(treeIds(dialog), QStringList({"c3", "p3"}));

    TScriptedPrompt prompt{idNo};
    TPromptServiceScope scope(&prompt);
    dialog.setSearchText(QStringLiteral("  Новый клиент Зорвикс "));
    QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Создать нового контрагента?");
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNo);
    EXPECT_TRUE(treeIds(dialog).isEmpty());
    // No opens nothing and reads nothing again.
    EXPECT_EQ(dialog.loads(), 1);
}
