/*
 * Checks the audit unloading settings, kept as an XML text with a root element, and two helpers
 * used with them. Parsing fills in absent elements, setters change the parsed tree, and toXml
 * writes it back with elements it does not know still in place. The helpers put a tag into a text
 * field and work out the end of a period.
 */
#include "audit/formats/AuditUnloadSetting.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

QStringList auditUnloadChildNames(const TAuditUnloadSetting& s)
{
    QStringList out;
    for (const TXmlElement& e : s.root().children)
        out << e.name;
    return out;
}

} // namespace

TEST(AuditUnloadSetting, MissingElementsAreCreatedInOrderAfterThoseThereAndForeignOnesStay)
{
    const QStringList all = TAuditUnloadSetting::elementNames();
    const struct {
        const char* xml;
        // Expected children of the root, in document order.
        QStringList names;
    } cases[] = {
        {"", all},
        {"<root/>", all},
        // What is there keeps its place; the rest follows in order.
        {"<root><file>x</file><unload>1</unload></root>",
         QStringList{"file", "unload"} + (all.mid(1, 1) + all.mid(3))},
        {"<root><mine>7</mine></root>", QStringList{"mine"} + all},
    };
    for (const auto& c : cases)
        EXPECT_EQ(auditUnloadChildNames(TAuditUnloadSetting::parse(QString::fromUtf8(c.xml))), c.names) << c.xml;
}

TEST(AuditUnloadSetting, RoundTripKeepsValuesListsForeignElementsAndEntities)
{
    TAuditUnloadSetting s = TAuditUnloadSetting::parse(
        QStringLiteral("<root><folder>a &amp; b &lt;c&gt;</folder><extra><deep>1</deep></extra>"
                       "<firms><id>3</id><id>x</id><id> 5 </id></firms></root>"));
    EXPECT_EQ(s.text("folder"), QStringLiteral("a & b <c>"));
    // An id that is no number is dropped and blanks around one are ignored: "3", "x" and " 5 "
    // give 3 and 5.
    EXPECT_EQ(s.ids("firms"), (QList<int>{3, 5}));
    s.setText("file", QStringLiteral("R&D <#SERIAL_NUMBER#>"));
    s.setFlag("filter_by_firm", true);
    s.setIds("points", {12, 7});
    // An empty list has to clear the ids read above, not leave them standing.
    s.setIds("firms", {});

    const QString xml = s.toXml();
    // Two-blank indentation, entities in the text.
    EXPECT_TRUE(xml.contains(QStringLiteral("\n  <folder>a &amp; b &lt;c&gt;</folder>"))) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("\n    <id>12</id>"))) << qPrintable(xml);

    const TAuditUnloadSetting back = TAuditUnloadSetting::parse(xml);
    EXPECT_EQ(back.text("folder"), QStringLiteral("a & b <c>"));
    EXPECT_EQ(back.text("file"), QStringLiteral("R&D <#SERIAL_NUMBER#>"));
    EXPECT_TRUE(back.flag("filter_by_firm"));
    // A flag nobody has set reads as false.
    EXPECT_FALSE(back.flag("filter_by_point"));
    EXPECT_EQ(back.ids("points"), (QList<int>{12, 7}));
    EXPECT_TRUE(back.ids("firms").isEmpty());
    ASSERT_TRUE(back.root().child("extra"));
    EXPECT_EQ(back.root().child("extra")->childText("deep"), QStringLiteral("1"));
    // Writing what was just read gives the same text, so repeated loading and saving does not
    // alter the file.
    EXPECT_EQ(back.toXml(), xml);
}

TEST(AuditUnloadSetting, TextsThatAreNoSettingAreRefused)
{
    // In turn: unclosed elements, another root name, plain text, and an end tag that does not
    // match.
    for (const char* xml : {"<root><folder>", "<settings/>", "not xml at all", "<root></r00t>"})
        EXPECT_THROW(TAuditUnloadSetting::parse(QString::fromUtf8(xml)), Error) << xml;
    // This text is well-formed, so its size of just over 5 MiB is the reason for the refusal.
    EXPECT_THROW(TAuditUnloadSetting::parse(QStringLiteral("<root>") + QString(5 * 1024 * 1024, QLatin1Char('a'))
                                            + QStringLiteral("</root>")),
                 Error);
}

TEST(AuditUnloadSetting, TagReplacesTheSelectionAndTheCaretFollowsIt)
{
    const struct {
        const char* text;
        int start;
        int length;
        const char* result;
        int caret;
    } cases[] = {
        {"xabcx", 1, 3, "x#SERIAL_NUMBER#x", 16},
        {"xabcx", 5, 0, "xabcx#SERIAL_NUMBER#", 20},
        {"", 0, 0, "#SERIAL_NUMBER#", 15},
        {"xabcx", 0, 5, "#SERIAL_NUMBER#", 15},
        {"ab", 7, 3, "ab#SERIAL_NUMBER#", 17},  // a stale selection past the end
        {"ab", 1, 99, "a#SERIAL_NUMBER#", 16},
    };
    for (const auto& c : cases) {
        int caret = -1;
        EXPECT_EQ(InsertAuditTag(QString::fromUtf8(c.text), c.start, c.length, QStringLiteral("#SERIAL_NUMBER#"),
                                 &caret),
                  QString::fromUtf8(c.result))
            << c.text << " " << c.start;
        EXPECT_EQ(caret, c.caret) << c.text << " " << c.start;
    }
}

TEST(AuditUnloadSetting, ADateAloneEndsThePeriodAtTheLastSecondOfItsDay)
{
    const QDateTime march1(QDate(2025, 3, 1), QTime(0, 0));
    // The second argument tells whether the time of day counts. When false it is replaced by
    // 23:59:59, even if the value carries 12:30; when true the value is returned unchanged.
    EXPECT_EQ(AuditUnloadPeriodEnd(march1, false), QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59)));
    EXPECT_EQ(AuditUnloadPeriodEnd(march1, true), march1);
    const QDateTime noon(QDate(2024, 12, 31), QTime(12, 30));
    EXPECT_EQ(AuditUnloadPeriodEnd(noon, false), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(AuditUnloadPeriodEnd(noon, true), noon);
}
