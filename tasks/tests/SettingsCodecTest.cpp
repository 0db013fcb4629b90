// The stored forms of the server's settings: what a dialog reads out of a
// setting and what it writes back must be what the server and the other
// dialogs expect, whatever was stored before.

#include "core/text/Error.h"
#include "core/text/PasswordScrambling.h"
#include "core/text/TextHelpers.h"
#include "tasks/admin/SettingsCodec.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {
using C = TSettingsCodec;
} // namespace

// Checks the codec that turns setting texts into values and back: XML documents, numbers,
// booleans, passwords, dates, times, timetables and tags put into message templates. The cases
// share no state and need no server, so they can run in any order. Many are tables of inputs with
// expected results, and the failing input is printed with the mismatch. Bad input is mostly
// answered with a fallback such as -1, an invalid date or the unchanged text, while malformed XML
// throws.
TEST(SettingsCodec, IntegersReadMinusOneWhenMissingEmptyOrNotANumber)
{
    const TXmlElement doc = C::document(
        QStringLiteral("<root><port>8000</port><empty/><word>abc</word><spaced> 60 </spaced><neg>-5</neg></root>"));
    const struct {
        const char* name;
        int expected;
    } cases[] = {{"port", 8000}, {"empty", -1}, {"word", -1}, {"spaced", 60}, {"neg", -5}, {"missing", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(C::integer(doc, QLatin1String(c.name)), c.expected) << c.name;
}

TEST(SettingsCodec, AnEmptySettingIsAnEmptyRootAndLookUpsAddWhatIsMissing)
{
    // Blank text counts as an empty setting and not as broken XML, so a dialog can fill in a
    // setting that was never stored.
    TXmlElement doc = C::document(QStringLiteral("  "));
    EXPECT_EQ(doc.name, QStringLiteral("root"));
    // element() returns a reference into the document and adds the child if it is absent. The
    // second look-up differs only in case and must find the same child, so "a" plus "b" gives one
    // element holding "ab".
    C::element(doc, QStringLiteral("host")).text = QStringLiteral("a");
    C::element(doc, QStringLiteral("HOST")).text += QStringLiteral("b");
    ASSERT_EQ(doc.children.size(), 1u);
    EXPECT_EQ(doc.childText(QStringLiteral("host")), QStringLiteral("ab"));
    EXPECT_THROW(C::document(QStringLiteral("<root><a></root>")), Error);
}

TEST(SettingsCodec, AnUnknownElementSurvivesAnEditInPlace)
{
    TXmlElement doc = C::document(QStringLiteral("<root><extra>кириллица &amp; co</extra><port>1</port></root>"));
    C::element(doc, QStringLiteral("port")).text = QStringLiteral("8001");
    // host is not in the source text, so this adds it, while port above is changed in place. The
    // extra element is never touched and must come back with its ampersand escaped and unescaped
    // correctly.
    C::element(doc, QStringLiteral("host")).text = QStringLiteral("zx.example");
    const TXmlElement back = C::document(C::text(doc));
    EXPECT_EQ(back.childText(QStringLiteral("extra")), QStringLiteral("кириллица & co"));
    EXPECT_EQ(back.childText(QStringLiteral("port")), QStringLiteral("8001"));
    EXPECT_EQ(back.childText(QStringLiteral("host")), QStringLiteral("zx.example"));
}

TEST(SettingsCodec, BooleansAreTrueInAnyCaseOrANonZeroNumber)
{
    // Numbers are trimmed and compared with zero, so " 2 " and "-3" are true. Words other than
    // "true" are false, even "yes" or the cut-off "Tru".
    const struct {
        const char* stored;
        bool expected;
    } cases[] = {{"True", true},  {"true", true},  {"TRUE", true},  {"1", true},     {"-3", true}, {" 2 ", true},
                 {"False", false}, {"0", false},  {"", false},     {"yes", false},  {"Tru", false}};
    for (const auto& c : cases)
        EXPECT_EQ(C::boolean(QString::fromUtf8(c.stored)), c.expected) << c.stored;
    // Reading is lenient but writing has one spelling, with a capital first letter.
    EXPECT_EQ(C::booleanStored(true), QStringLiteral("True"));
    EXPECT_EQ(C::booleanStored(false), QStringLiteral("False"));
}

TEST(SettingsCodec, PasswordsRoundTripThroughTheKeyAndHex)
{
    // The Cyrillic sample covers characters outside ASCII, and the empty one must also come back
    // as typed. The inner loop holds the stored form to digits and capital A to F.
    for (const QString& typed : {QStringLiteral("secret"), QStringLiteral("Пароль 1"), QStringLiteral("a"),
                                 QStringLiteral("")}) {
        const QString stored = C::passwordStored(typed);
        EXPECT_EQ(C::passwordShown(stored), typed) << typed.toStdString();
        for (const QChar ch : stored)
            EXPECT_TRUE(ch.isDigit() || (ch >= u'A' && ch <= u'F')) << stored.toStdString();
    }
    // The key is the mail servers' own: the same bytes as a direct scramble.
    EXPECT_EQ(C::passwordStored(QStringLiteral("abc")),
              StrToHex(EncodeWithKey(QStringLiteral("abc"), QStringLiteral("qmzhdwcupsyxtfa;obnrkiq71"))));
}

TEST(SettingsCodec, APasswordThatIsNotHexIsShownAsStored)
{
    // A stored password that cannot be decoded is passed through unchanged. "12G4" has an even
    // length and differs from hex by one letter only, so the characters themselves must be
    // checked.
    for (const QString& stored : {QStringLiteral("plain-pass"), QStringLiteral("12G4"), QStringLiteral("пароль")})
        EXPECT_EQ(C::passwordShown(stored), stored) << stored.toStdString();
}

TEST(SettingsCodec, DatesAreStoredWithColonsWhateverTheLocale)
{
    const QDateTime d(QDate(2026, 3, 1), QTime(14, 5, 9));
    // Day and month are padded to two digits and the day comes first. An invalid date is stored as
    // an empty string.
    EXPECT_EQ(C::dateStored(d), QStringLiteral("01.03.2026 14:05:09"));
    EXPECT_EQ(C::dateStored(QDateTime()), QString());
    EXPECT_EQ(C::dateRead(QStringLiteral("01.03.2026 14:05:09")), d);
}

TEST(SettingsCodec, AZeroOrUnreadableDateReadsAsNone)
{
    // 30.12.1899 is day zero of the Delphi date type, so it means no date here. 31.02.2026 has the
    // right shape but no such day exists, and a time written with dots is refused.
    for (const char* stored : {"", "0", "30.12.1899 00:00:00", "31.02.2026 10:00:00", "yesterday", "01.03.2026 14.05.09"})
        EXPECT_FALSE(C::dateRead(QString::fromUtf8(stored)).isValid()) << stored;
    // A date without a time is accepted and means midnight.
    EXPECT_EQ(C::dateRead(QStringLiteral("01.03.2026")), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
}

TEST(SettingsCodec, TypedTimesGetZerosForBlanksAndAreChecked)
{
    // Only blanks are filled: " 9: 5" becomes "09:05", but "1:5" lacks two positions and is
    // refused. Refused text comes back as typed. Non-ASCII digits are refused too, though Unicode
    // counts them as digits.
    const struct {
        const char* typed;
        const char* stored;
        bool ok;
    } cases[] = {{" 9: 5", "09:05", true}, {"09:05", "09:05", true}, {"  :  ", "00:00", true},
                 {"23:59", "23:59", true}, {"24:00", "24:00", false}, {"12:60", "12:60", false},
                 {"1:5", "1:5", false},    {"ab:cd", "ab:cd", false}, {"١٢:٣٠", "١٢:٣٠", false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never sets it fails the
        // check.
        bool ok = !c.ok;
        EXPECT_EQ(C::timeStored(QString::fromUtf8(c.typed), &ok), QString::fromUtf8(c.stored)) << c.typed;
        EXPECT_EQ(ok, c.ok) << c.typed;
    }
}

TEST(SettingsCodec, TimetablesAreLinesEndedByCrLf)
{
    // The last line gets its CR LF as well, and an empty list gives an empty text, not a lone line
    // end.
    EXPECT_EQ(C::timetableStored({QStringLiteral("09:00"), QStringLiteral("18:30")}),
              QStringLiteral("09:00\r\n18:30\r\n"));
    EXPECT_EQ(C::timetableStored({}), QString());
    EXPECT_EQ(C::timetableTimes(QStringLiteral("09:00\r\n18:30\r\n")),
              (QStringList{QStringLiteral("09:00"), QStringLiteral("18:30")}));
    // A hand-written text with bare line feeds and blank lines reads the same.
    EXPECT_EQ(C::timetableTimes(QStringLiteral("18:30\n\n07:15")),
              (QStringList{QStringLiteral("18:30"), QStringLiteral("07:15")}));
    // The stored order is kept: the grid sorts, the text does not.
    const QString text = C::timetableStored({QStringLiteral("20:00"), QStringLiteral("08:00")});
    // XML parsers turn a literal CR LF into a single LF, so this round trip proves that the
    // carriage returns survive being written and read.
    TXmlElement doc(QStringLiteral("root"));
    doc.addChild(QStringLiteral("workday_timetable"), text);
    EXPECT_EQ(C::document(C::text(doc)).childText(QStringLiteral("workday_timetable")), text);
}

TEST(SettingsCodec, ATagReplacesTheSelectionAndTheCaretFollowsIt)
{
    // Positions count UTF-16 units, not bytes: the X in the Cyrillic text is at 7, and the
    // seven-character tag leaves the caret at 14. A reversed selection (2, 0) works as (0, 2), and
    // an end of 99 is cut to the text's length.
    const struct {
        const char* text;
        int start;
        int end;
        const char* expected;
        int caret;
    } cases[] = {{"Точка: X.", 7, 8, "Точка: #POINT#.", 14},   {"abc", 3, 3, "abc#POINT#", 10},
                 {"abc", 0, 0, "#POINT#abc", 7},               {"abc", 2, 0, "#POINT#c", 7},
                 {"", 0, 0, "#POINT#", 7},                     {"abc", 1, 99, "a#POINT#", 8}};
    for (const auto& c : cases) {
        int caret = -1;
        EXPECT_EQ(C::insertTag(QString::fromUtf8(c.text), c.start, c.end, QStringLiteral("#POINT#"), &caret),
                  QString::fromUtf8(c.expected))
            << c.text << " " << c.start;
        EXPECT_EQ(caret, c.caret) << c.text << " " << c.start;
    }
}
