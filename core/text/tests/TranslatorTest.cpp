/*
 * Drives the translator through temporary language files and checks what comes back for interface
 * texts, report lines, form callbacks and the application title. Most tests write a file into a
 * fresh folder, select a language by code and then translate; that order matters, since the table
 * is loaded when the language changes. Russian is the source language, so its texts are the lookup
 * keys and it needs no file. Report lines take a longer path: bracketed expressions are swapped
 * for per-cent marks, the remaining text is looked up, and the expressions are put back. The last
 * fixture-free tests cover the links between translators, forms and the global pointer when one of
 * them is destroyed.
 */
#include "core/text/Translator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace zx;

namespace {

// The loader drops the first three bytes of a file whatever they are, so test files that should
// keep their whole name line must start with this mark.
const QByteArray kBom("\xEF\xBB\xBF");

// Builds a language file: the name on the first line, then one entry per line as Russian key, TAB,
// translation. The entries are deliberately unsorted and include odd ones, such as an empty
// translation, a key ending in a blank, a second TAB and a line with no TAB, which the tables
// below rely on.
QByteArray englishFile(const QByteArray& eol = "\r\n")
{
    const QList<QByteArray> lines = {
        "English",
        "Имя\tName",
        "Открыть\tOpen",
        "Открыть документ\tOpen document",
        "Пусто\t",
        "Да — нет\tYes — no",
        "Ключ \tKey with blank",
        "a line without a tab",
        "Итого: % шт.\tTotal: % pcs.",
        "% Отчёт\t% Report",
        "% из %\t% of %",
        "% и %\tboth",
        "Скидка %\t% off %",
        "Несколько\tone\ttwo",
        "Зорвикс\tZorvix",
    };
    return kBom + lines.join(eol) + eol;
}

class TranslatorTest : public ::testing::Test {
protected:
    // Only the folder is set here. No language is chosen, so each test starts with an empty
    // language code and untranslated texts.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        translator.setLanguageFolder(dir.path());
    }

    // Replaces a file of the same name, which lets a test change a language behind the
    // translator's back. The file is closed when the helper returns, so the bytes are on disk
    // before the next setLanguage. A failed assertion leaves only this helper, not the calling
    // test.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Declared before the translator, so it is destroyed after it and the folder outlives its
    // user.
    QTemporaryDir dir;
    TTranslator translator;
};

// --- Pass-through ---------------------------------------------------------------

const QStringList kAwkwardTexts = {
    QStringLiteral("Имя"),
    QStringLiteral("Имя:"),
    QStringLiteral("  Имя "),
    QStringLiteral("Строка 1\r\nСтрока 2"),
    QStringLiteral("\r\nОткрыть\n"),
    QStringLiteral("Открыть|Открыть документ"),
    QStringLiteral("   "),
    QString(),
    QStringLiteral("\tТаб\t"),
};

TEST_F(TranslatorTest, WithoutLanguageTextsPassByteForByte)
{
    writeFile("en.lng", englishFile());
    EXPECT_TRUE(translator.languageCode().isEmpty());
    for (const QString& text : kAwkwardTexts) {
        SCOPED_TRACE(text.toStdString());
        const QString out = translator.translate(text);
        EXPECT_EQ(out, text);
        // A null and an empty QString compare equal, so the check above would not notice one
        // turning into the other.
        EXPECT_EQ(out.isNull(), text.isNull());
    }
}

TEST_F(TranslatorTest, RussianPassesByteForByteAndNeedsNoFile)
{
    writeFile("en.lng", englishFile());
    // English is loaded first so that the later checks prove the switch to Russian really stops
    // the lookup, instead of merely finding an empty table.
    translator.setLanguage("en");
    ASSERT_EQ(translator.translate("Имя"), "Name");
    translator.setLanguage("ru");
    EXPECT_EQ(translator.languageCode(), "ru");
    EXPECT_EQ(translator.languageName(), "Russian");
    for (const QString& text : kAwkwardTexts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(translator.translate(text), text);
    }
}

// --- Normalisation and lookup -----------------------------------------------------

struct TextCase {
    const char* in;
    const char* out;
};

// Found by googletest through the argument's namespace; a failing case then shows its texts
// instead of raw pointers.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.in << " -> " << c.out;
}

class TranslateText : public TranslatorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TranslateText, WithEnglishLoaded)
{
    writeFile("en.lng", englishFile());
    translator.setLanguage("en");
    ASSERT_EQ(translator.languageCode(), "en");
    EXPECT_EQ(translator.translate(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out);
}

// Normalising turns CR LF into one blank, but LF CR into two, as the second row shows. Surrounding
// blanks and a final colon are set aside for the lookup and restored: "  Имя:  " is searched as
// "Имя" and returns as "  Name:  ". With two colons the key is "Имя:", which has no entry, so the
// text stays as it was.
INSTANTIATE_TEST_SUITE_P(Table, TranslateText, ::testing::Values(
    // no entry: the text comes back normalised
    TextCase{"Строка 1\r\nСтрока 2", "Строка 1 Строка 2"},
    TextCase{"Строка 1\rСтрока 2\nСтрока 3\n\rСтрока 4", "Строка 1 Строка 2 Строка 3  Строка 4"},
    TextCase{"\r\n  Нет записи: ", "Нет записи: "},
    TextCase{"  Нет записи:\r\n", "  Нет записи:"},
    TextCase{"Имя::", "Имя::"},
    // colon and blanks around a known text
    TextCase{"Имя", "Name"},
    TextCase{"Имя:", "Name:"},
    TextCase{"  Имя ", "  Name "},
    TextCase{"  Имя:  ", "  Name:  "},
    TextCase{"\r\nИмя\r\n", "Name"},
    TextCase{"\tИмя", "Name"},
    TextCase{":", ":"},
    // keys without regard to case
    TextCase{"имя", "Name"},
    TextCase{"ИМЯ:", "Name:"},
    TextCase{"открыть ДОКУМЕНТ", "Open document"},
    // hints: each part around "|" is its own text
    TextCase{"Открыть|Открыть документ", "Open|Open document"},
    TextCase{"Открыть|Нет|Имя:", "Open|Нет|Name:"},
    TextCase{"|Имя", "|Name"},
    TextCase{"Имя|", "Name|"},
    TextCase{" Имя | Открыть", " Name | Open"},
    // an empty translation keeps the Russian text
    TextCase{"Пусто", "Пусто"},
    // keys are compared as stored, so one ending in a blank never matches
    TextCase{"Ключ ", "Ключ "},
    TextCase{"Ключ", "Ключ"},
    // the translation holds everything after the first TAB
    TextCase{"Несколько", "one\ttwo"},
    // a line without TAB is no entry
    TextCase{"a line without a tab", "a line without a tab"},
    TextCase{"   ", "   "},
    TextCase{"", ""}));

TEST_F(TranslatorTest, EmDashTextMeetsEntryWrittenWithEmDash)
{
    writeFile("en.lng", englishFile());
    translator.setLanguage("en");
    EXPECT_EQ(translator.translate(QStringLiteral("Да \u2014 нет")), QStringLiteral("Yes \u2014 no"));
    // The C1 control that a byte-wise key once held is a different text.
    EXPECT_EQ(translator.translate(QStringLiteral("Да \u0097 нет")), QStringLiteral("Да \u0097 нет"));
}

// Each i gives its own number because 7919 and 1000 share no factor: i = 1 gives 919, so the file
// holds "Ключ 919ЯЁ" and the test asks for "ключ 919яё", expecting "k1". The numbers have no
// leading zeros, so text order differs from numeric order, and Ё lies outside the А–Я block in
// Unicode, which strains a sort and a search that must fold case alike.
TEST_F(TranslatorTest, BinarySearchFindsEveryKeyOfAnUnsortedFile)
{
    std::vector<int> order(300);
    for (int i = 0; i < int(order.size()); ++i)
        order[size_t(i)] = i;
    // The order differs on every run, so the lookup cannot lean on any particular file order.
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    QByteArray bytes = kBom + "Test\n";
    for (int i : order)
        bytes += "Ключ " + QByteArray::number(i * 7919 % 1000) + (i % 2 ? "ЯЁ" : "аб") + "\tk" +
                 QByteArray::number(i) + "\n";
    writeFile("xx.lng", bytes);
    translator.setLanguage("xx");
    for (int i = 0; i < int(order.size()); ++i) {
        const QString key = QStringLiteral("ключ %1%2").arg(i * 7919 % 1000).arg(i % 2 ? "яё" : "АБ");
        EXPECT_EQ(translator.translate(key), QStringLiteral("k%1").arg(i)) << key.toStdString();
    }
    // A remainder of 1000 ends at 999, so this key is certainly absent and must come back
    // unchanged.
    EXPECT_EQ(translator.translate("Ключ 1000аб"), "Ключ 1000аб");
}

// --- Language files ----------------------------------------------------------------

struct FileCase {
    const char* label;
    QByteArray bytes;
    QString name;
    QString nameTranslation; // translation of "Имя"
};

class LanguageFileFormat : public TranslatorTest, public ::testing::WithParamInterface<FileCase> {};

// The name is read in two ways, by loading the language and by ReadLanguageName alone, and both
// must agree for every file shape.
TEST_P(LanguageFileFormat, Loads)
{
    writeFile("en.lng", GetParam().bytes);
    translator.setLanguage("en");
    EXPECT_EQ(translator.languageName(), GetParam().name);
    EXPECT_EQ(translator.translate("Имя"), GetParam().nameTranslation);
    EXPECT_EQ(ReadLanguageName(dir.filePath("en.lng")), GetParam().name);
}

// In the first row without a mark, the dropped bytes are "en" and its line break, which leaves
// "English" as the name line. In the next, "Eng" is dropped and the line break remains, so the
// name is empty while the entry below still loads.
INSTANTIATE_TEST_SUITE_P(Table, LanguageFileFormat, ::testing::Values(
    FileCase{"crlf", englishFile("\r\n"), "English", "Name"},
    FileCase{"bare LF", englishFile("\n"), "English", "Name"},
    FileCase{"bare CR", englishFile("\r"), "English", "Name"},
    FileCase{"no BOM: three bytes dropped all the same", "en\nEnglish\nИмя\tName", "English", "Name"},
    FileCase{"no BOM, name eaten", "Eng\nИмя\tName\n", "", "Name"},
    FileCase{"no final line break", kBom + "English\r\nИмя\tName", "English", "Name"},
    FileCase{"empty translation", kBom + "English\nИмя\t\n", "English", "Имя"},
    FileCase{"only the mark", kBom, "", "Имя"},
    FileCase{"name only", kBom + "Deutsch", "Deutsch", "Имя"},
    FileCase{"empty file", QByteArray(), "", "Имя"},
    FileCase{"empty name line", kBom + "\nИмя\tName", "", "Name"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite, so "no BOM, name eaten" becomes no_BOM__name_eaten.
        QString n = QString::fromLatin1(info.param.label);
        for (QChar& c : n)
            if (!c.isLetterOrNumber())
                c = u'_';
        return n.toStdString();
    });

// After the fallback the translator reports the code it really uses, not the one requested.
TEST_F(TranslatorTest, MissingLanguageFallsBackToEnglish)
{
    writeFile("en.lng", englishFile());
    translator.setLanguage("de");
    EXPECT_EQ(translator.languageCode(), "en");
    EXPECT_EQ(translator.languageName(), "English");
    EXPECT_EQ(translator.translate("Имя"), "Name");
}

// The code still becomes "en" when that file is absent too; the empty name is what tells this
// state from a loaded English.
TEST_F(TranslatorTest, WithoutEnglishTooNothingIsTranslated)
{
    translator.setLanguage("de");
    EXPECT_EQ(translator.languageCode(), "en");
    EXPECT_TRUE(translator.languageName().isEmpty());
    EXPECT_EQ(translator.translate("Имя:"), "Имя:");
}

TEST_F(TranslatorTest, CodeNeverLeavesTheLanguageFolder)
{
    writeFile("en.lng", englishFile());
    // Opening a file for writing does not create its folder. The file must really exist there,
    // otherwise the fallback to English would prove nothing.
    QDir(dir.path()).mkdir("sub");
    writeFile("sub/xx.lng", kBom + "Outside\nИмя\tOutside\n");
    translator.setLanguage("sub/xx");
    EXPECT_EQ(translator.languageCode(), "en");
    EXPECT_EQ(translator.translate("Имя"), "Name");
}

// Matters on file systems that tell case apart, where opening "de.lng" directly would miss
// "DE.lng".
TEST_F(TranslatorTest, FileNameCaseDoesNotMatter)
{
    writeFile("DE.lng", kBom + "Deutsch\nИмя\tVorname\n");
    translator.setLanguage("de");
    EXPECT_EQ(translator.languageCode(), "de");
    EXPECT_EQ(translator.translate("Имя"), "Vorname");
}

// The file is rewritten between two selections of the same language. "EN" equals the current "en",
// so the old table stays in use; only the detour through Russian makes the new content load.
TEST_F(TranslatorTest, SameCodeIgnoringCaseReadsNothing)
{
    writeFile("en.lng", englishFile());
    translator.setLanguage("en");
    writeFile("en.lng", kBom + "English\nИмя\tFirst name\n");
    translator.setLanguage("EN");
    EXPECT_EQ(translator.translate("Имя"), "Name");
    translator.setLanguage("ru");
    translator.setLanguage("en");
    EXPECT_EQ(translator.translate("Имя"), "First name");
}

TEST_F(TranslatorTest, SwitchingLanguagesReplacesTheWholeTable)
{
    writeFile("en.lng", englishFile());
    writeFile("fr.lng", kBom + "Français\nОткрыть\tOuvrir\n");
    translator.setLanguage("en");
    translator.setLanguage("fr");
    EXPECT_EQ(translator.languageName(), "Français");
    EXPECT_EQ(translator.translate("Открыть"), "Ouvrir");
    // The French file has no such key, so the Russian text returns; "Name" here would mean that
    // English entries survived the switch.
    EXPECT_EQ(translator.translate("Имя"), "Имя");
}

// Nothing about the results is checked: the test fails only if loading or translating random bytes
// crashes. Lengths run from 0 to 1999, so files shorter than the three dropped bytes can occur.
TEST_F(TranslatorTest, GarbageFilesLoadWithoutHarm)
{
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes(int(rng->bounded(2000)), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(rng->bounded(256));
        writeFile("zz.lng", bytes);
        // Selecting the current code again reads nothing, so without this step only the first
        // round's file would be loaded.
        translator.setLanguage("ru");
        translator.setLanguage("zz");
        translator.translate("Имя: | x\r\n");
    }
    SUCCEED();
}

// The extension matches in any case, and the list comparison also fixes the order of the files.
TEST_F(TranslatorTest, LanguageFilesListsOnlyLngFiles)
{
    writeFile("en.lng", englishFile());
    writeFile("de.LNG", kBom + "Deutsch\n");
    writeFile("notes.txt", "x");
    QStringList names;
    for (const QString& path : translator.languageFiles())
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList{"de.LNG", "en.lng"}));
    EXPECT_TRUE(ReadLanguageName(dir.filePath("missing.lng")).isEmpty());
}

// Bytes that are not valid UTF-8 must give an empty name instead of one with replacement
// characters. For example, D0 opens a two-byte sequence, so a line break right after it makes the
// whole line invalid.
TEST_F(TranslatorTest, NameLineThatIsNotUtf8GivesNoName)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        QString name;
    };
    const Case cases[] = {
        {"cp1251 name", kBom + QByteArray("\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n\xC8\xEC\xFF\tName\r\n"), ""},
        {"cut sequence before the line end", kBom + QByteArray("Engl\xD0\n"), ""},
        {"lone continuation byte", kBom + QByteArray("\x80nglish\n"), ""},
        {"overlong slash", kBom + QByteArray("\xC0\xAF\n"), ""},
        // Only the name line counts: a broken entry further on does not hide it.
        {"broken entry below", kBom + QByteArray("English\n\xC8\xEC\xFF\tName\n"), "English"},
        {"cyrillic name", kBom + QStringLiteral("Українська\r\n").toUtf8(), QStringLiteral("Українська")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile("xx.lng", c.bytes);
        EXPECT_EQ(ReadLanguageName(dir.filePath("xx.lng")), c.name);
    }
}

// A locale name with a region, such as en_US, would fail here by its length alone.
TEST(TranslatorLocale, LocaleCodeIsALowerCaseLanguageCode)
{
    const QString code = GetLocaleLanguageCode();
    ASSERT_GE(code.size(), 2);
    ASSERT_LE(code.size(), 3);
    for (QChar c : code)
        EXPECT_TRUE(c >= u'a' && c <= u'z') << code.toStdString();
}

// --- Form translators and the title ---------------------------------------------------

struct CountingForm : TFormTranslatorBase {
    explicit CountingForm(std::vector<int>* log, int id) : log(log), id(id) {}
    // Logging the id makes both the number of calls and their order visible.
    void translate() override { log->push_back(id); }
    // Not owned; the vector must outlive the form.
    std::vector<int>* log;
    int id;
};

// Adding a form calls nothing, and adding it twice neither registers it again nor moves it. A real
// switch appends 1 and 2, repeating "en" appends nothing, and once the first form is gone the
// switch to Russian appends only 2.
TEST_F(TranslatorTest, FormTranslatorsFollowEverySwitchInRegistrationOrder)
{
    writeFile("en.lng", englishFile());
    std::vector<int> log;
    auto a = std::make_unique<CountingForm>(&log, 1);
    auto b = std::make_unique<CountingForm>(&log, 2);
    translator.addFormTranslator(a.get());
    translator.addFormTranslator(b.get());
    translator.addFormTranslator(a.get());
    EXPECT_EQ(translator.formTranslatorCount(), 2);
    EXPECT_TRUE(log.empty());

    translator.setLanguage("en");
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    translator.setLanguage("en");
    EXPECT_EQ(log.size(), 2u);

    // Destroying a form is enough to unregister it; no explicit removal call is needed.
    a.reset();
    EXPECT_EQ(translator.formTranslatorCount(), 1);
    translator.setLanguage("ru");
    EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
}

// The closer destroys the second form while the translator is still going through its forms. A
// loop over pointers copied beforehand would call a dead object, so each form must still be
// registered when its turn comes.
TEST_F(TranslatorTest, FormTranslatorClosedByAnotherDuringASwitchIsNotCalled)
{
    std::vector<int> log;
    auto victim = std::make_unique<CountingForm>(&log, 2);
    struct Closer : TFormTranslatorBase {
        std::unique_ptr<CountingForm>* victim;
        void translate() override { victim->reset(); }
    } closer;
    closer.victim = &victim;
    // The closer has to be registered first, as forms are called in this order; otherwise the
    // victim would log its id before being destroyed.
    translator.addFormTranslator(&closer);
    translator.addFormTranslator(victim.get());
    translator.setLanguage("ru");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(translator.formTranslatorCount(), 1);
}

// The reverse order of destruction: the translator goes first and must clear the form's pointer,
// or the form's own destructor would reach for a dead translator.
TEST(TranslatorLifetime, FormTranslatorOutlivingItsTranslatorForgetsIt)
{
    std::vector<int> log;
    CountingForm form(&log, 1);
    {
        TTranslator translator;
        translator.addFormTranslator(&form);
        EXPECT_EQ(form.translator(), &translator);
    }
    EXPECT_EQ(form.translator(), nullptr);
}

TEST(TranslatorLifetime, DestroyingTheGlobalTranslatorClearsTheGlobal)
{
    auto* t = new TTranslator;
    globalTranslator = t;
    delete t;
    EXPECT_EQ(globalTranslator, nullptr);
}

// The hook runs at once when the title is set and again on each switch. The Russian title is kept
// beside the translated one, which is how going back to Russian restores it without a reverse
// lookup.
TEST_F(TranslatorTest, ApplicationTitleFollowsTheLanguage)
{
    writeFile("en.lng", englishFile());
    QStringList applied;
    translator.setApplicationTitleHook([&](const QString& t) { applied << t; });
    translator.setApplicationTitle("Зорвикс");
    translator.setLanguage("en");
    EXPECT_EQ(translator.applicationTitle(), "Zorvix");
    translator.setLanguage("ru");
    EXPECT_EQ(applied, (QStringList{"Зорвикс", "Zorvix", "Зорвикс"}));
    EXPECT_EQ(translator.untranslatedApplicationTitle(), "Зорвикс");
}

// --- Report lines ------------------------------------------------------------------------

struct SplitCase {
    const char* line;
    const char* text;
    QStringList expressions;
};

// Needs no translator or language file, since splitting does not depend on the language.
class ReportSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReportSplit, TakesOutOutermostExpressions)
{
    const TReportLineParts parts = SplitReportExpressions(QString::fromUtf8(GetParam().line));
    EXPECT_EQ(parts.text.toStdString(), GetParam().text);
    EXPECT_EQ(parts.expressions, GetParam().expressions);
}

// Only a bracket that closes the outermost level ends an expression, so the inner [a], [b] and [c]
// of the IIF stay inside it. In "[a] и [b [c]" the second opening bracket is never closed, so
// everything from there on remains text, the complete [c] included. A closing bracket with nothing
// open is plain text.
INSTANTIATE_TEST_SUITE_P(Table, ReportSplit, ::testing::Values(
    SplitCase{"[Date] Отчёт", "% Отчёт", {"[Date]"}},
    SplitCase{"Итого: [SUM(<Data.\"qty\">)] шт.", "Итого: % шт.", {"[SUM(<Data.\"qty\">)]"}},
    SplitCase{"[IIF([a] > 0, [b], [c])] из [d]", "% из %", {"[IIF([a] > 0, [b], [c])]", "[d]"}},
    SplitCase{"Отчёт ] [x]", "Отчёт ] %", {"[x]"}},
    SplitCase{"Отчёт [Date", "Отчёт [Date", {}},
    SplitCase{"[a] и [b [c]", "% и [b [c]", {"[a]"}},
    SplitCase{"[]", "%", {"[]"}},
    SplitCase{"", "", {}}));

struct ReportCase {
    const char* line;
    const char* out;
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.line << " -> " << c.out;
}

class ReportLine : public TranslatorTest, public ::testing::WithParamInterface<ReportCase> {};

// Takes the whole path: "[A] из [B]" becomes "% из %", is found as "% of %", and the marks are
// then filled from left to right to give "[A] of [B]".
TEST_P(ReportLine, TranslatesAroundExpressions)
{
    writeFile("en.lng", englishFile());
    translator.setLanguage("en");
    EXPECT_EQ(TranslateReportLine(QString::fromUtf8(GetParam().line), &translator).toStdString(), GetParam().out);
}

// "Скидка [x]" is looked up as "Скидка %" and gives "% off %"; the single expression fills the
// first mark and the second stays. For "Скидка 5% на [x]" there is no entry, and filling the first
// mark would put [x] after the 5, so the line must come back as it was.
INSTANTIATE_TEST_SUITE_P(Table, ReportLine, ::testing::Values(
    ReportCase{"[Date] Отчёт", "[Date] Report"},
    ReportCase{"Итого: [SUM(<Data.\"qty\">)] шт.", "Total: [SUM(<Data.\"qty\">)] pcs."},
    ReportCase{"[A] из [B]", "[A] of [B]"},
    // an expression holding "%" is not searched again
    ReportCase{"[Format('%d', x)] из [y]", "[Format('%d', x)] of [y]"},
    // expressions beyond the marks are dropped, marks beyond the expressions stay
    ReportCase{"[a] и [b]", "both"},
    ReportCase{"Скидка [x]", "[x] off %"},
    // unclosed and nested brackets
    ReportCase{"Отчёт [Date", "Отчёт [Date"},
    ReportCase{"[IIF([a]>0, [b], [c])] Отчёт", "[IIF([a]>0, [b], [c])] Report"},
    // an untranslated line keeps its own per-cent signs where they were
    ReportCase{"Скидка 5% на [x]", "Скидка 5% на [x]"},
    ReportCase{"Имя", "Name"}));

// Three ways of having nothing to translate with: no translator, no language yet, and Russian. The
// line's own per-cent sign must not be taken for the place of [Date].
TEST_F(TranslatorTest, ReportLineWithoutTranslatorOrLanguageIsUnchanged)
{
    const QString line = QStringLiteral("[Date] Отчёт 5%");
    EXPECT_EQ(TranslateReportLine(line, nullptr), line);
    EXPECT_EQ(TranslateReportLine(line, &translator), line);
    translator.setLanguage("ru");
    EXPECT_EQ(TranslateReportLine(line, &translator), line);
}

} // namespace
