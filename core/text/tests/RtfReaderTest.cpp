#include "core/text/RtfReader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace zx;

namespace {

// The body between the frame the reader always writes.
QString rtfBody(const QByteArray& rtf)
{
    QString html = TRtfReader::toHtml(rtf);
    const QString head = QStringLiteral("<html><body><p>");
    const QString tail = QStringLiteral("</p></body></html>");
    EXPECT_TRUE(html.startsWith(head)) << html.toStdString();
    EXPECT_TRUE(html.endsWith(tail)) << html.toStdString();
    return html.mid(head.size(), html.size() - head.size() - tail.size());
}

struct RtfCase {
    const char* what;
    QByteArray rtf;
    const char* html; // UTF-8
};

TEST(RtfReader, ReadsTextEscapesAndFormatting)
{
    const RtfCase cases[] = {
        {"plain text", "{\\rtf1 Hello}", "Hello"},
        {"paragraphs", "{\\rtf1 One\\par Two}", "One</p>\n<p>Two"},
        {"line and tab", "{\\rtf1 a\\line b\\tab c}", "a<br>b&nbsp;&nbsp;&nbsp;&nbsp;c"},
        {"line ends in the file are no text", "{\\rtf1 a\r\nb}", "ab"},
        {"literal braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        {"html specials", "{\\rtf1 a<b & \"c\">}", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"bold on and off", "{\\rtf1 \\b bold\\b0  plain}", "<b>bold</b> plain"},
        {"bold ends with its group", "{\\rtf1 {\\b bold} plain}", "<b>bold</b> plain"},
        {"italic and underline", "{\\rtf1 \\i\\ul x\\ulnone y\\i0 z}", "<i><u>x</u></i><i>y</i>z"},
        {"plain resets the look", "{\\rtf1 \\b\\i x\\plain y}", "<b><i>x</i></b>y"},
        {"formatting closes before a paragraph", "{\\rtf1 \\b a\\par b}", "<b>a</b></p>\n<p><b>b</b>"},
        {"cp1251 escapes", "{\\rtf1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
        {"cp1251 raw bytes", "{\\rtf1 \xcf\xf0}", "Пр"},
        {"a broken hex escape shows nothing", "{\\rtf1 a\\'zzb}", "azzb"},
        {"unicode skips one fallback character", "{\\rtf1 \\u1046?x}", "Жx"},
        {"negative unicode", "{\\rtf1 \\u-4064?}", "\xef\x80\xa0"},
        {"uc0 skips nothing", "{\\rtf1 \\uc0\\u1046 x}", "Жx"},
        {"uc2 skips two", "{\\rtf1 \\uc2\\u1046??x}", "Жx"},
        {"a hex escape is one fallback character", "{\\rtf1 \\u1046\\'c6x}", "Жx"},
        {"a control word is one fallback character", "{\\rtf1 \\uc1\\u1046\\par x}", "Жx"},
        {"uc is local to its group", "{\\rtf1 {\\uc3 a}\\u1046?b}", "aЖb"},
        {"a group end ends the fallback", "{\\rtf1 {\\uc3\\u1046}b}", "Жb"},
        {"non-breaking space", "{\\rtf1 a\\~b}", "a\xc2\xa0" "b"},
        {"optional destination skipped", "{\\rtf1 a{\\*\\generator Writer;}b}", "ab"},
        {"font table skipped", "{\\rtf1{\\fonttbl{\\f0 Arial;}}x}", "x"},
        {"colour table skipped", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}x}", "x"},
        {"style sheet skipped", "{\\rtf1{\\stylesheet{\\s0 Normal;}}x}", "x"},
        {"info skipped", "{\\rtf1{\\info{\\title T}{\\author A}}x}", "x"},
        {"picture skipped with its binary", "{\\rtf1{\\pict\\bin4 }{}\\}x}", "x"},
        {"a destination word not first in its group is a word", "{\\rtf1 a\\b{\\i\\fonttbl b}}", "a<b><i>b</i></b>"},
        {"unknown words show nothing", "{\\rtf1\\ansi\\deff0\\fs24 x}", "x"},
    };
    for (const RtfCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rtfBody(c.rtf), QString::fromUtf8(c.html));
    }
}

TEST(RtfReader, SurvivesMalformedInput)
{
    const RtfCase cases[] = {
        {"stray closing braces", "}}a}b{", "ab"},
        {"missing closing braces", "{\\rtf1 {\\b a", "<b>a</b>"},
        {"a backslash at the end", "{\\rtf1 a\\", "a"},
        {"an escape cut short", "{\\rtf1 a\\'c", "ac"},
        {"a unicode value out of range", "{\\rtf1 \\u99999999999?x}", "x"},
        {"a lone surrogate", "{\\rtf1 \\u55296?x}", "x"},
        {"a binary length past the end", "{\\rtf1 a\\bin999999 bc", "a"},
        {"a long control word", QByteArray("{\\rtf1 \\") + QByteArray(1000, 'a') + " x}", "x"},
        {"empty input", "", ""},
    };
    for (const RtfCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rtfBody(c.rtf), QString::fromUtf8(c.html));
    }
}

TEST(RtfReader, DropsGroupsNestedPastTheBoundAndReadsOnAfterThem)
{
    const int deep = TRtfReader::kMaxDepth + 100;
    const QByteArray rtf = "{\\rtf1 a" + QByteArray(deep, '{') + "hidden" + QByteArray(deep, '}') + "b}";
    EXPECT_EQ(rtfBody(rtf), QStringLiteral("ab"));
    // Just inside the bound the text still shows.
    const int inside = TRtfReader::kMaxDepth - 2;
    const QByteArray shallow = "{\\rtf1 a" + QByteArray(inside, '{') + "c" + QByteArray(inside, '}') + "b}";
    EXPECT_EQ(rtfBody(shallow), QStringLiteral("acb"));
}

TEST(RtfReader, ALargeInputStaysLinear)
{
    // Deep braces and many formatting words: output bounded by the input.
    QByteArray rtf;
    for (int i = 0; i < 10000; ++i)
        rtf += "\\b x\\b0 y";
    rtf += QByteArray(100000, '{') + QByteArray(50000, 'x');
    const QString html = TRtfReader::toHtml(rtf);
    EXPECT_LT(html.size(), rtf.size() * 4);
}

} // namespace
