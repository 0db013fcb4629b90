// The main window's own directories take a record made from scratch: each
// card opened as new, only what the user must give filled, saved, and the row
// found on zx-server.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/fmPictureCard.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "mainwindow/tests/NewRecordFill.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(MainWindowNewRecordsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const TNewRecordCase kMainWindowCases[] = {
    {"fiRoleCard", "tbRole", {{"name", "Роль с нуля"}}},
    {"fiUserCard", "tbUser", {{"name", "Пользователь с нуля"}, {"login", "scratch"}}},
    {"fiUserReportCategoryCard", "tbUserReportCategory", {{"name", "Категория с нуля"}}},
};

// Writes records.
class MainWindowNewRecordsEndToEnd : public MainWindowSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    template <class Form>
    static Form* openNew(const char* fiName)
    {
        TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(fiName));
        EXPECT_TRUE(fi) << fiName;
        if (!fi)
            return nullptr;
        fi->open({}, QString(), false);
        return lastForm<Form>(fi);
    }
    QString value(const QString& sql) { return FirstRowText(admin, sql); }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(MainWindowNewRecordsEndToEnd, EveryDirectoryCardSavesARecordMadeFromScratch)
{
    TfmMain main(context);
    main.show();
    // A new user is asked for a password as he is saved.
    main.AskUserPassword = [](QString& password) {
        password = QStringLiteral("Пароль1");
        return true;
    };
    for (const TNewRecordCase& c : kMainWindowCases) {
        SCOPED_TRACE(c.card);
        QPointer<TfmCard> card = openNew<TfmCard>(c.card);
        ASSERT_TRUE(card);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card || !card->firstLoad; }, 20000));
        ASSERT_TRUE(card);
        ExpectNewRecordSaved(*card, admin, c);
        card->close();
    }
}

TEST_F(MainWindowNewRecordsEndToEnd, APictureGivenOnlyItsNameIsSaved)
{
    TfmMain main(context);
    main.show();
    QPointer<TfmPictureCard> card = openNew<TfmPictureCard>("fiPictureCard");
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card || card->table.active(); }, 20000));
    ASSERT_TRUE(card);
    // Typed: the form hears of the text as the user edits it.
    card->edName->setText(QStringLiteral("Картинка с нуля"));
    emit card->edName->textEdited(card->edName->text());
    try {
        card->apply(true);
    } catch (const Error& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbPicture where name = 'Картинка с нуля'")),
              QStringLiteral("1"));
    card->close();
}

} // namespace
