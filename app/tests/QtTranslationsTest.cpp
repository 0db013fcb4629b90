// Qt's own texts follow the interface language: standard buttons, message
// boxes and file dialogs read Russian in a Russian program.

#include "app/QtTranslations.h"

#include "core/text/Translator.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

namespace {

QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// A translator with an English language file of one entry, as the program
// ships them.
class QtTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(languages.isValid());
        QFile en(languages.filePath(QStringLiteral("en.lng")));
        ASSERT_TRUE(en.open(QIODevice::WriteOnly));
        en.write("\xEF\xBB\xBF" "English\r\nОбновить\tRefresh\r\n");
        en.close();
        translator.setLanguageFolder(languages.path());
    }

    QTemporaryDir languages;
    TTranslator translator;
};

TEST_F(QtTexts, RussianInterfaceTranslatesQtsOwnButtons)
{
    ASSERT_EQ(cancelText(), QStringLiteral("Cancel"));
    {
        TQtTranslations qt;
        translator.addFormTranslator(&qt);
        // Before any language is chosen the interface is Russian.
        qt.translate();
        EXPECT_EQ(qt.language(), QStringLiteral("ru"));
        EXPECT_EQ(cancelText(), QStringLiteral("Отмена"));

        // The user's choice in the login dialog switches Qt's texts too.
        translator.setLanguage(QStringLiteral("en"));
        EXPECT_EQ(qt.language(), QString());
        EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
        translator.setLanguage(QStringLiteral("ru"));
        EXPECT_EQ(cancelText(), QStringLiteral("Отмена"));
    }
    // Gone with its owner.
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

TEST_F(QtTexts, MissingTranslationsLeaveQtsTextsAndSaySo)
{
    QTemporaryDir empty;
    TQtTranslations qt(empty.path());
    EXPECT_FALSE(qt.setLanguage(QStringLiteral("ru")));
    EXPECT_EQ(qt.language(), QString());
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    // English needs no files.
    EXPECT_TRUE(qt.setLanguage(QStringLiteral("en")));
}

} // namespace
