/*
 * Opens real message boxes and answers them from a timer, then checks several small GUI helpers. A
 * box blocks its caller in a local event loop, so a test first arms answerNextBox and then calls
 * the asking function; the timer copies what the box shows into a SeenBox and closes it, which
 * lets the call return. The later tests cover colours, fonts written as text, the grid's built-in
 * texts, help routing and the cleaning of numeric input. globalTranslator and the application
 * title are process-wide, so the tests that change them put the earlier value back.
 */
#include "core/gui/GuiCommon.h"
#include "core/gui/MessageBox.h"

#include "core/text/Error.h"
#include "core/text/Translator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace zx;

namespace {

// What the box looked like when the test reached it.
struct SeenBox {
    // Stays false if the timer gave up. The other fields then still hold their defaults and say
    // nothing about a box.
    bool found = false;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Prefers the active modal widget and falls back to a visible top-level message box. Returns
// nullptr when there is none yet, which the timer takes as a reason to look again.
QMessageBox* shownMessageBox()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Waits (in the box's own event loop) for the next message box, notes what it
// shows and lets `act` answer it. Gives up after a bounded number of looks.
void answerNextBox(SeenBox* seen, std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    // On the heap because the lambda captures by value and is not mutable; through the pointer the
    // count survives from one timeout to the next.
    auto* tries = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, seen, act] {
        QMessageBox* box = shownMessageBox();
        // 500 looks 10 ms apart make about five seconds before giving up.
        if (!box && ++*tries < 500)
            return;
        // The timer is stopped before its counter is freed, so the lambda cannot run again and
        // touch it. deleteLater is needed because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        delete tries;
        if (!box)
            return;
        // Everything is copied before act runs, since act closes the box. The caller's SeenBox
        // must still exist when the timer fires.
        seen->found = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        if (QPushButton* d = box->defaultButton())
            seen->defaultButton = box->standardButton(d);
        act(box);
    });
    timer->start();
}

// The key event is sent straight to the box, so the test does not depend on which window has the
// keyboard focus.
void pressEscape(QMessageBox* box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

void closeByTitleBar(QMessageBox* box) { box->close(); }

// If the box lacks the requested button it is closed instead. The blocked call then returns and
// the test can fail on its result rather than hang.
std::function<void(QMessageBox*)> click(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) {
        if (QAbstractButton* b = box->button(which))
            b->click();
        else
            box->close();
    };
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTitle = ApplicationTitle();
        SetApplicationTitle(QStringLiteral("Zorvix [тест]"));
    }
    void TearDown() override { SetApplicationTitle(m_savedTitle); }

    TMessageBoxPrompt prompt;
    // Makes the prompt above the service in use for the test. Declared after it, so the scope ends
    // before the prompt is destroyed.
    TPromptServiceScope scope{&prompt};
    SeenBox seen;

private:
    QString m_savedTitle;
};

TEST_F(MessageBoxTest, YesNoCancelReturnsTheButtonPressed)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> act;
        int expected;
    };
    // Escape and the title bar press no button, yet both must give the same result as Cancel.
    const Case cases[] = {
        {"Yes", click(QMessageBox::Yes), idYes},
        {"No", click(QMessageBox::No), idNo},
        {"Cancel", click(QMessageBox::Cancel), idCancel},
        {"Escape", pressEscape, idCancel},
        {"title bar", closeByTitleBar, idCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a box seen in the previous round cannot satisfy the check on
        // found.
        seen = SeenBox();
        // Must come before the question: the call below does not return until the timer has
        // answered the box.
        answerNextBox(&seen, c.act);
        EXPECT_EQ(AskYesNoCancel(QStringLiteral("Сохранить изменения?")), c.expected);
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.caption, QStringLiteral("Zorvix [тест]"));
        EXPECT_EQ(seen.text, QStringLiteral("Сохранить изменения?"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    }
}

TEST_F(MessageBoxTest, YesNoIsTrueOnlyForYes)
{
    answerNextBox(&seen, click(QMessageBox::Yes));
    EXPECT_TRUE(AskYesNo(QStringLiteral("Удалить?")));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

    // The box has no Cancel button, so Escape and the title bar have to count as a plain "not
    // Yes".
    answerNextBox(&seen, pressEscape);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Удалить?")));
    answerNextBox(&seen, closeByTitleBar);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Удалить?")));
}

TEST_F(MessageBoxTest, OkCancelIsTrueOnlyForOk)
{
    answerNextBox(&seen, click(QMessageBox::Ok));
    EXPECT_TRUE(AskOkCancel(QStringLiteral("Провести?")));
    // This question uses the Information icon, unlike the yes/no boxes, which use Question.
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);

    seen = SeenBox();
    answerNextBox(&seen, pressEscape);
    EXPECT_FALSE(AskOkCancel(QStringLiteral("Провести?")));
    EXPECT_TRUE(seen.found);
}

TEST_F(MessageBoxTest, WarningAndInfoShowOneOkButton)
{
    // With a single button, Escape is enough to dismiss the box, and ShowWarning returns.
    answerNextBox(&seen, pressEscape);
    ShowWarning(QStringLiteral("Нет доступа"));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);

    seen = SeenBox();
    answerNextBox(&seen, click(QMessageBox::Ok));
    // The percent sign is the placeholder: the argument 12 takes its place and the text becomes
    // "Загружено 12 строк".
    ShowInfoFmt(QStringLiteral("Загружено % строк"), {12});
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.text, QStringLiteral("Загружено 12 строк"));
}

TEST_F(MessageBoxTest, TextIsPlainAndTranslated)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("en.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("\uFEFFEnglish\nСохранить изменения?\tSave the changes?\n").toUtf8());
    file.close();
    TTranslator translator;
    translator.setLanguageFolder(dir.path());
    translator.setLanguage(QStringLiteral("en"));
    // The translator is local to this test, so the earlier pointer is put back at the end;
    // otherwise globalTranslator would point to a destroyed object.
    TTranslator* previous = globalTranslator;
    globalTranslator = &translator;

    answerNextBox(&seen, click(QMessageBox::No));
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Сохранить изменения?")), idNo);
    EXPECT_EQ(seen.text, QStringLiteral("Save the changes?"));

    // A server message that looks like markup is shown as it is.
    answerNextBox(&seen, click(QMessageBox::Ok));
    ShowWarning(QStringLiteral("<b>a</b> < b"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, QStringLiteral("<b>a</b> < b"));
    globalTranslator = previous;
}

TEST(MessageBoxInstall, MakesMessageBoxesTheService)
{
    // Clears the service and keeps the old one. With no service left, the one found after the
    // install call must come from that call.
    TPromptService* previous = setPromptService(nullptr);
    installMessageBoxPrompt();
    EXPECT_NE(dynamic_cast<TMessageBoxPrompt*>(promptService()), nullptr);
    setPromptService(previous);
}

// ---------------------------------------------------------------------------

TEST(DarkenColor, LowersRedAndGreenOnly)
{
    // 15 is taken from red and green with a floor of 0, and blue is kept: 10 gives 0, 200 gives
    // 185, 30 stays 30.
    EXPECT_EQ(DarkenColor(QColor(10, 200, 30)), QColor(0, 185, 30));
    EXPECT_EQ(DarkenColor(QColor(255, 255, 255)), QColor(240, 240, 255));
    EXPECT_EQ(DarkenColor(QColor(15, 14, 0)), QColor(0, 0, 0));
    // An HSV colour is pure red here and must come out as the RGB colour (240, 0, 0). QColor's
    // comparison also looks at the colour model, so an HSV result would not be equal.
    EXPECT_EQ(DarkenColor(QColor::fromHsv(0, 255, 255)), QColor(240, 0, 0));
}

TEST(FontText, WritesNameSizeColourAndStyles)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    font.setBold(true);
    font.setUnderline(true);
    // Four fields separated by tabs: family, point size, colour as a signed decimal, and style
    // letters in the fixed order b, i, u, s.
    EXPECT_EQ(FontToStr(font, 255), QStringLiteral("Tahoma\t10\t255\tbu"));

    font.setItalic(true);
    font.setStrikeOut(true);
    EXPECT_EQ(FontToStr(font, -16777201), QStringLiteral("Tahoma\t10\t-16777201\tbius"));

    QFont plain(QStringLiteral("Arial"));
    plain.setPointSize(8);
    // Without styles the fourth field is empty, but the tab before it is still written.
    EXPECT_EQ(FontToStr(plain, 0), QStringLiteral("Arial\t8\t0\t"));
}

TEST(FontText, ReadsBackWhatItWrote)
{
    for (const QString& styles : {QString(), QStringLiteral("b"), QStringLiteral("iu"), QStringLiteral("bius")}) {
        SCOPED_TRACE(styles.toStdString());
        QFont source(QStringLiteral("Tahoma"));
        source.setPointSize(12);
        source.setBold(styles.contains(u'b'));
        source.setItalic(styles.contains(u'i'));
        source.setUnderline(styles.contains(u'u'));
        source.setStrikeOut(styles.contains(u's'));
        const QString text = FontToStr(source, 0x00FF8000);

        QFont read;
        int color = 0;
        StrToFont(text, read, color);
        EXPECT_EQ(color, 0x00FF8000);
        EXPECT_EQ(read.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(read.pointSize(), 12);
        // Writing the font again compares all four styles at once, since the letters have a fixed
        // order.
        EXPECT_EQ(FontToStr(read, color), text);
    }
}

TEST(FontText, StylesAreLettersAnywhereWithCase)
{
    QFont font;
    font.setBold(true);
    font.setItalic(true);
    int color = 1;
    // "x" is skipped, "u" and "s" count wherever they stand, and a capital "B" does not mean bold.
    // Bold and italic were set before the call, so the text replaces the old styles and does not
    // add to them.
    StrToFont(QStringLiteral("Courier\t9\t-5\txuBs"), font, color);
    EXPECT_EQ(color, -5);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    // Without a fourth field every style is cleared.
    StrToFont(QStringLiteral("Courier\t9\t0"), font, color);
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
}

TEST(FontText, RefusesASizeOrColourThatIsNotAnInteger)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    int color = 7;
    // The second text has a valid size but a bad colour. The font must still be unchanged after
    // it, so both numbers have to be read before anything is assigned.
    for (const char* bad : {"Tahoma\tten\t255\tb", "Tahoma\t10\tred\tb", "Tahoma\t10.5\t255\t", "Tahoma", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToFont(QString::fromUtf8(bad), font, color), ConvertError);
        // A refused text leaves the font as it was.
        EXPECT_EQ(font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(color, 7);
    }
}

TEST(GridBuiltInTexts, AreTheRussianTextsTranslated)
{
    TTranslator* previous = globalTranslator;
    // With no translator the texts come out in Russian, as written in the code.
    globalTranslator = nullptr;
    SetBuiltInGridTexts();
    // A reference, so it shows the new texts after the second SetBuiltInGridTexts without being
    // fetched again.
    const TGridBuiltInTexts& t = GridBuiltInTexts();
    EXPECT_EQ(t.groupPanelHint, QStringLiteral("Перетащите заголовок колонки для группировки по этой колонке"));
    EXPECT_EQ(t.deleteRecordQuestion, QStringLiteral("Удалить запись?"));
    // This caption is the application title and not a phrase of its own.
    EXPECT_EQ(t.deleteRecordCaption, ApplicationTitle());
    EXPECT_EQ(t.customizeBandsCaption, QStringLiteral("Группы"));
    EXPECT_EQ(t.customizeColumnsCaption, QStringLiteral("Колонки"));
    EXPECT_EQ(t.dateClearButton, QStringLiteral("Очистить"));
    EXPECT_EQ(t.dateTodayButton, QStringLiteral("Сегодня"));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("en.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Just two of the phrases get an entry, so "Колонки" must remain Russian next to the
    // translated ones.
    file.write(QStringLiteral("\uFEFFEnglish\nГруппы\tBands\nСегодня\tToday\n").toUtf8());
    file.close();
    TTranslator translator;
    translator.setLanguageFolder(dir.path());
    translator.setLanguage(QStringLiteral("en"));
    globalTranslator = &translator;
    // The texts are stored when this is called, so it has to be called again after a change of
    // language.
    SetBuiltInGridTexts();
    EXPECT_EQ(t.customizeBandsCaption, QStringLiteral("Bands"));
    EXPECT_EQ(t.dateTodayButton, QStringLiteral("Today"));
    EXPECT_EQ(t.customizeColumnsCaption, QStringLiteral("Колонки"));
    globalTranslator = previous;
}

} // namespace

// ---- Main window services ----------------------------------------------------


#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>

namespace {

// Notes the requested topics instead of showing help, so a test can compare them.
class RecordingRouter : public zx::THelpRouter {
public:
    using THelpRouter::THelpRouter;
    void showTopic(const QString& topic) override { topics << topic; }
    QStringList topics;
};

TEST(MainWindowServices, WithoutAMainWindowThereIsNothingToFind)
{
    EXPECT_EQ(zx::GetMainBarManager(), nullptr);
    QWidget form;
    zx::ShowFormHelp(&form); // must not fail
}

TEST(MainWindowServices, HelpGoesToTheMainWindowsRouterUnderTheFormsName)
{
    // A second main window is present, so MainWindow() really has to choose between two.
    QMainWindow other;
    QMainWindow main;
    main.setObjectName(QStringLiteral("fmMain"));
    auto* router = new RecordingRouter(&main);
    EXPECT_EQ(zx::MainWindow(), &main);
    EXPECT_EQ(zx::GetMainBarManager(), nullptr); // no bar is made by asking
    // QMainWindow creates its menu bar on the first call to menuBar(). From then on
    // GetMainBarManager must return that same bar.
    QMenuBar* bar = main.menuBar();
    EXPECT_EQ(zx::GetMainBarManager(), bar);
    QWidget form;
    form.setObjectName(QStringLiteral("fmDocSale"));
    // The form has no link to the main window. Its object name alone becomes the topic, and the
    // router made for the main window receives it.
    zx::ShowFormHelp(&form);
    EXPECT_EQ(router->topics, QStringList{QStringLiteral("fmDocSale")});
}

struct NumericEditCase {
    zx::TFieldType kind;
    const char* typed;
    QString expected;
};

TEST(CleanNumericEditText, CleansByTheFieldKind)
{
    // The expected texts use the Russian decimal comma, so the locale is fixed here and does not
    // depend on the machine.
    zx::InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
    // For numeric kinds, spaces and letters go, the minus sign stays, and a point becomes the
    // locale's separator: "1 234.5" gives "1234,5". A String field keeps its text exactly as
    // typed.
    const NumericEditCase cases[] = {
        {zx::TFieldType::Float, "1 234.5", QStringLiteral("1234,5")},
        {zx::TFieldType::Currency, "12,5 р.", QStringLiteral("12,5")},
        {zx::TFieldType::Integer, "1 234", QStringLiteral("1234")},
        {zx::TFieldType::Largeint, "-7 шт", QStringLiteral("-7")},
        {zx::TFieldType::Smallint, "a5", QStringLiteral("5")},
        {zx::TFieldType::String, "1 234,5 р.", QStringLiteral("1 234,5 р.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit editor(QString::fromUtf8(c.typed));
        zx::CleanNumericEditText(&editor, c.kind);
        EXPECT_EQ(editor.text(), c.expected);
    }
    // Puts the default format settings back, because they are shared with other code in the
    // process.
    zx::InitFormatSettings();
    // A null editor is accepted and nothing happens.
    zx::CleanNumericEditText(nullptr, zx::TFieldType::Float);
}

} // namespace
