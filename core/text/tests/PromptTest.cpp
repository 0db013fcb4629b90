#include "core/text/Prompt.h"

#include "core/text/Translator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zx;

namespace {

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTitle = ApplicationTitle();
        SetApplicationTitle(QStringLiteral("Zorvix test"));
    }
    void TearDown() override { SetApplicationTitle(m_savedTitle); }

    TScriptedPrompt script;

private:
    QString m_savedTitle;
};

TEST_F(PromptTest, AnswersInOrderAndRecordsEveryQuestion)
{
    TPromptServiceScope scope(&script);
    script.answer({idYes, idNo, idCancel, idOk});

    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Сохранить изменения?")), idYes);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Удалить запись?")));
    EXPECT_FALSE(AskOkCancel(QStringLiteral("Провести документы?")));
    ShowWarning(QStringLiteral("Нет доступа"));
    EXPECT_EQ(script.pendingAnswers(), 0);

    const QList<TScriptedPrompt::Question>& q = script.questions();
    ASSERT_EQ(q.size(), 4);
    EXPECT_EQ(q[0].kind, TPromptKind::YesNoCancel);
    EXPECT_EQ(q[1].kind, TPromptKind::YesNo);
    EXPECT_EQ(q[2].kind, TPromptKind::OkCancel);
    EXPECT_EQ(q[3].kind, TPromptKind::Warning);
    EXPECT_EQ(q[0].text, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(q[3].text, QStringLiteral("Нет доступа"));
    for (const auto& question : q)
        EXPECT_EQ(question.caption, QStringLiteral("Zorvix test"));
    EXPECT_EQ(q[1].answer, idNo);
}

TEST_F(PromptTest, BooleanQuestionsAreTrueOnlyForTheirPositiveButton)
{
    TPromptServiceScope scope(&script);
    script.answer({idYes, idOk, idOk, idYes});
    EXPECT_TRUE(AskYesNo(QStringLiteral("?")));
    EXPECT_FALSE(AskYesNo(QStringLiteral("?")));
    EXPECT_TRUE(AskOkCancel(QStringLiteral("?")));
    EXPECT_FALSE(AskOkCancel(QStringLiteral("?")));
}

TEST_F(PromptTest, EmptyScriptAnswersAsADismissedBox)
{
    TPromptServiceScope scope(&script);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("a")), idCancel);
    EXPECT_FALSE(AskYesNo(QStringLiteral("b")));
    EXPECT_FALSE(AskOkCancel(QStringLiteral("c")));
    ShowInfo(QStringLiteral("d"));
    ASSERT_EQ(script.questions().size(), 4);
    EXPECT_EQ(script.questions()[0].answer, idCancel);
    EXPECT_EQ(script.questions()[1].answer, idNo);
    EXPECT_EQ(script.questions()[2].answer, idCancel);
    EXPECT_EQ(script.questions()[3].answer, idOk);
    EXPECT_EQ(script.lastQuestion().kind, TPromptKind::Info);
}

// A change that keeps a box from coming up fails the checks of it, one by
// one, and the rest of the suite still runs.
TEST_F(PromptTest, LastQuestionWithNothingAskedIsEmptyAndOfNoKind)
{
    TPromptServiceScope scope(&script);
    const auto expectNone = [&] {
        const TScriptedPrompt::Question& q = script.lastQuestion();
        EXPECT_TRUE(q.text.isEmpty());
        EXPECT_TRUE(q.caption.isEmpty());
        EXPECT_EQ(q.answer, 0);
        for (const TPromptKind kind : {TPromptKind::YesNoCancel, TPromptKind::YesNo, TPromptKind::OkCancel,
                                       TPromptKind::Warning, TPromptKind::Info})
            EXPECT_NE(q.kind, kind);
    };
    expectNone();
    ShowInfo(QStringLiteral("a"));
    EXPECT_EQ(script.lastQuestion().text, QStringLiteral("a"));
    script.clear();
    expectNone();
}

TEST_F(PromptTest, FmtFormsFormatTheirArguments)
{
    TPromptServiceScope scope(&script);
    script.answer(idNo);
    EXPECT_EQ(AskYesNoCancelFmt(QStringLiteral("Провести % из % документов?"), {3, 10}), idNo);
    AskYesNoFmt(QStringLiteral("Удалить «%»?"), {QStringLiteral("Склад 1")});
    AskOkCancelFmt(QStringLiteral("Скидка %%: %?"), {5});
    ShowWarningFmt(QStringLiteral("Ошибка % в строке %"), {QStringLiteral("E1"), 12});
    ShowInfoFmt(QStringLiteral("Готово"), {});
    const auto& q = script.questions();
    ASSERT_EQ(q.size(), 5);
    EXPECT_EQ(q[0].text, QStringLiteral("Провести 3 из 10 документов?"));
    EXPECT_EQ(q[1].text, QStringLiteral("Удалить «Склад 1»?"));
    EXPECT_EQ(q[2].text, QStringLiteral("Скидка %: 5?"));
    EXPECT_EQ(q[3].text, QStringLiteral("Ошибка E1 в строке 12"));
    EXPECT_EQ(q[3].kind, TPromptKind::Warning);
    EXPECT_EQ(q[4].kind, TPromptKind::Info);
}

TEST_F(PromptTest, TextsAreTranslated)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("en.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("\uFEFFEnglish\nУдалить запись?\tDelete the record?\nУдалено %\t% deleted\n").toUtf8());
    file.close();
    TTranslator translator;
    translator.setLanguageFolder(dir.path());
    translator.setLanguage(QStringLiteral("en"));
    TTranslator* previous = globalTranslator;
    globalTranslator = &translator;

    TPromptServiceScope scope(&script);
    AskYesNo(QStringLiteral("Удалить запись?"));
    ShowInfoFmt(QStringLiteral("Удалено %"), {4});
    globalTranslator = previous;

    ASSERT_EQ(script.questions().size(), 2);
    EXPECT_EQ(script.questions()[0].text, QStringLiteral("Delete the record?"));
    EXPECT_EQ(script.questions()[1].text, QStringLiteral("4 deleted"));
}

TEST_F(PromptTest, HeadlessDefaultNeverWaits)
{
    TPromptServiceScope scope(nullptr);
    ASSERT_NE(promptService(), nullptr);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Сохранить?")), idCancel);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Удалить?")));
    EXPECT_FALSE(AskOkCancel(QStringLiteral("Выполнить?")));
    ShowWarning(QStringLiteral("Предупреждение"));
    ShowInfo(QStringLiteral("Сообщение"));
}

TEST_F(PromptTest, ScopePutsThePreviousServiceBack)
{
    TScriptedPrompt outer;
    TPromptServiceScope outerScope(&outer);
    {
        TPromptServiceScope innerScope(&script);
        EXPECT_EQ(promptService(), &script);
        ShowInfo(QStringLiteral("inner"));
    }
    EXPECT_EQ(promptService(), &outer);
    ShowInfo(QStringLiteral("outer"));
    EXPECT_EQ(script.questions().size(), 1);
    ASSERT_EQ(outer.questions().size(), 1);
    EXPECT_EQ(outer.questions()[0].text, QStringLiteral("outer"));
}

TEST(ScriptedPrompt, ClearForgetsAnswersAndQuestions)
{
    TScriptedPrompt script{idYes, idNo};
    script.ask(TPromptKind::YesNo, QStringLiteral("t"), QStringLiteral("q"));
    script.clear();
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(script.questions().isEmpty());
    EXPECT_EQ(script.ask(TPromptKind::YesNo, QStringLiteral("t"), QStringLiteral("q")), idNo);
}

} // namespace
