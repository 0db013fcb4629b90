/*
 * Checks how language files are turned into a list of offered languages and how one code is picked
 * from that list. The first group writes real files into a temporary folder and reads back the
 * name on their first line, where an empty result means the file offers no language. FillLanguages
 * is then run over a mix of good and bad files, and ChooseLanguageCode over lists built by hand.
 * The table cases carry a short label that serves both as test name suffix and as failure text.
 */
#include "app/Languages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace zx;

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // The returned path can be read at once, because f is closed and flushed when it goes out of
    // scope.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

struct NameCase {
    const char* name;
    QByteArray bytes;
    QString expected;
    // GoogleTest calls this to describe the parameter in its output, so a failure shows the label
    // instead of the raw bytes.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class OfferedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OfferedName, ReadsOnlyAUsableNameLine)
{
    QTemporaryDir dir;
    const NameCase& c = GetParam();
    EXPECT_EQ(ReadOfferedLanguageName(writeFile(dir, QStringLiteral("xx.lng"), c.bytes)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OfferedName,
    ::testing::Values(
        NameCase{"crlf", kBom + "English\r\nОК\tOK\r\n", "English"},
        NameCase{"bareLf", kBom + "Deutsch\nОК\tOK\n", "Deutsch"},
        NameCase{"trimmed", kBom + "  Français \r\n", "Français"},
        // The first three bytes go whatever they are.
        NameCase{"noBom", QByteArray("abcEnglish\r\n"), "English"},
        NameCase{"cyrillic", kBom + QString("Українська").toUtf8() + "\r\n", "Українська"},
        NameCase{"notUtf8", kBom + QByteArray("\xC0\xEB\xE0\r\n"), ""},
        NameCase{"truncatedSequence", kBom + QByteArray("Engl\xD0\r\n"), ""},
        NameCase{"noLineEnd", kBom + "English", ""},
        NameCase{"lineEndAfter300Bytes", kBom + QByteArray(300, 'a') + "\r\n", ""},
        NameCase{"empty", QByteArray(), ""},
        NameCase{"onlyBom", kBom, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfferedNameFolder, AFolderHasNoName)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("de.lng"));
    EXPECT_EQ(ReadOfferedLanguageName(dir.filePath(QStringLiteral("de.lng"))), QString());
    EXPECT_EQ(ReadOfferedLanguageName(dir.filePath(QStringLiteral("missing.lng"))), QString());
}

TEST(FillLanguages, OffersRussianAndEveryFileWithAName)
{
    QTemporaryDir dir;
    // bad.lng sits in the middle on purpose: dropping it must remove both its name and its code,
    // or the two parallel lists would shift against each other and "de" would pair with the wrong
    // name.
    const QStringList files = {
        writeFile(dir, QStringLiteral("en.lng"), kBom + "English\r\n"),
        writeFile(dir, QStringLiteral("bad.lng"), kBom + QByteArray("\xFF\xFE\r\n")),
        writeFile(dir, QStringLiteral("de.lng"), kBom + "Deutsch\r\n"),
    };
    const TLanguageList list = FillLanguages(files);
    EXPECT_EQ(list.names, (QStringList{"Russian", "English", "Deutsch"}));
    EXPECT_EQ(list.codes, (QStringList{"ru", "en", "de"}));
}

struct FallbackCase {
    const char* name;
    QStringList codes; // besides "ru"
    QString iniCode;
    QString localeCode;
    QString expected;
    friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }
};

class LanguageFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(LanguageFallback, ChoosesTheIniThenTheLocaleThenEnglishThenRussian)
{
    const FallbackCase& c = GetParam();
    TLanguageList list;
    list.names.append("Russian");
    list.codes.append("ru");
    for (const QString& code : c.codes) {
        list.names.append(code.toUpper());
        list.codes.append(code);
    }
    EXPECT_EQ(ChooseLanguageCode(list, c.iniCode, c.localeCode), c.expected);
}

// With "de" offered, ini "fr" and locale "de", the result is "ru": an ini code that is set but
// unknown skips the locale and goes to English, then Russian. The locale counts only when the ini
// code is empty. For ini "en" against a listed "EN", the match ignores case and the list's
// spelling is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFallback,
    ::testing::Values(FallbackCase{"iniCode", {"en", "de"}, "de", "en", "de"},
                      FallbackCase{"iniRussian", {"en"}, "ru", "en", "ru"},
                      FallbackCase{"localeWhenIniEmpty", {"en", "de"}, "", "de", "de"},
                      FallbackCase{"unknownIniFallsToEnglish", {"en"}, "fr", "de", "en"},
                      FallbackCase{"unknownIniWithoutEnglish", {"de"}, "fr", "de", "ru"},
                      FallbackCase{"unknownLocaleWithoutEnglish", {}, "", "fr", "ru"},
                      FallbackCase{"caseOfTheFileWins", {"EN"}, "en", "", "EN"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
