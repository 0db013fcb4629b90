/*
 * Checks TValueXml in both directions through three tables and three tree tests. The first table
 * encodes a value and reads the expected text back, the second reads references written in other
 * forms, and the third lists documents that read() must refuse with Error. The remaining tests
 * build TXmlElement trees by hand and check layout, round trip and limits. Cases share no state,
 * so a new one needs only a table row with its own name.
 */
#include "core/text/Error.h"
#include "core/text/ValueXml.h"
#include "core/text/XmlElement.h"

#include <gtest/gtest.h>

#include <QString>

using namespace zx;

namespace {

struct ValueTextCase {
    const char* name;
    QString value;
    QString encoded;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would show the case as raw bytes.
void PrintTo(const ValueTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueXmlText : public ::testing::TestWithParam<ValueTextCase> {};

// The reading half uses the expected text, not the encoder's output, so a failure on one side does
// not hide or cause one on the other.
TEST_P(ValueXmlText, EncodesAndReadsBack)
{
    const ValueTextCase& c = GetParam();
    EXPECT_EQ(TValueXml::encodeText(c.value), c.encoded);
    const TXmlElement root = TValueXml::read(QStringLiteral("<root><v>") + c.encoded + QStringLiteral("</v></root>"));
    EXPECT_EQ(root.childText(QStringLiteral("v")), c.value);
}

// Where cp1251 has the character, the number is its byte there: "А" is byte C0, hence "&#xC0;",
// though its code point is U+0410. An astral character gives one reference for the whole surrogate
// pair, 0x1F600 = 128512. LineBreaksKept needs CR LF to survive reading, where a standard XML
// parser would turn it into a bare LF.
INSTANTIATE_TEST_SUITE_P(Table, ValueXmlText, ::testing::Values(
    ValueTextCase{"Cyrillic", QStringLiteral("Аб"), QStringLiteral("&#xC0;&#xE1;")},
    ValueTextCase{"YoAndNumero", QStringLiteral("Ёё№"), QStringLiteral("&#xA8;&#xB8;&#xB9;")},
    ValueTextCase{"Entities", QStringLiteral("a<b>&\"'"), QStringLiteral("a&lt;b&gt;&amp;&quot;&apos;")},
    ValueTextCase{"Ascii", QStringLiteral("{Сумма} - 1"), QStringLiteral("{&#xD1;&#xF3;&#xEC;&#xEC;&#xE0;} - 1")},
    // cp1251 lacks these: a reference to the code point, never "?"; below
    // 256 in four hex digits, since "&#192;" would read back as "А".
    ValueTextCase{"OutsideCp1251", QStringLiteral("Ā"), QStringLiteral("&#256;")},
    ValueTextCase{"OutsideCp1251Latin1", QStringLiteral("Àé"), QStringLiteral("&#x00C0;&#x00E9;")},
    ValueTextCase{"Astral", QString::fromUcs4(U"\U0001F600", 1), QStringLiteral("&#128512;")},
    ValueTextCase{"Euro", QStringLiteral("€"), QStringLiteral("&#x88;")},
    ValueTextCase{"LineBreaksKept", QStringLiteral("a\r\nb\tc"), QStringLiteral("a\r\nb\tc")},
    ValueTextCase{"ControlCharacter", QStringLiteral("a\x01"), QStringLiteral("a&#1;")}));

struct ValueReferenceCase {
    const char* name;
    const char* text;
    QString value;
};

void PrintTo(const ValueReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueXmlReferences : public ::testing::TestWithParam<ValueReferenceCase> {};

TEST_P(ValueXmlReferences, ReadAsTheSystemWroteThem)
{
    const ValueReferenceCase& c = GetParam();
    // The table holds UTF-8 bytes, hence fromUtf8. The element v is the root itself, so its own
    // text is compared.
    EXPECT_EQ(TValueXml::read(QString::fromUtf8(c.text)).text, c.value);
}

// The number of hex digits matters as well as the value: "&#xC0;" is a cp1251 byte and gives "А",
// while "&#x00C0;" is a code point and gives "À". From 256 up only the code point reading is left,
// so 0x410 and 1040 are both "А". References inside CDATA stay as written, and text on both sides
// of a comment is joined.
INSTANTIATE_TEST_SUITE_P(Table, ValueXmlReferences, ::testing::Values(
    // 128..255 are bytes of the Windows Cyrillic page, not Latin-1.
    ValueReferenceCase{"HexByte", "<v>&#xC0;</v>", QStringLiteral("А")},
    ValueReferenceCase{"LowerHexByte", "<v>&#xc0;</v>", QStringLiteral("А")},
    ValueReferenceCase{"DecimalByte", "<v>&#192;</v>", QStringLiteral("А")},
    ValueReferenceCase{"LargeHex", "<v>&#x410;</v>", QStringLiteral("А")},
    ValueReferenceCase{"FourDigitHexIsACodePoint", "<v>&#x00C0;</v>", QStringLiteral("À")},
    ValueReferenceCase{"LargeDecimal", "<v>&#1040;</v>", QStringLiteral("А")},
    ValueReferenceCase{"AsciiReference", "<v>&#65;&#x42;</v>", QStringLiteral("AB")},
    ValueReferenceCase{"Named", "<v>&lt;&gt;&amp;&quot;&apos;</v>", QStringLiteral("<>&\"'")},
    ValueReferenceCase{"Cdata", "<v><![CDATA[<&#xC0;>]]></v>", QStringLiteral("<&#xC0;>")},
    ValueReferenceCase{"PlainUtf8", "<v>Дата</v>", QStringLiteral("Дата")},
    ValueReferenceCase{"Declaration", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<v>&#xC0;</v>",
                  QStringLiteral("А")},
    ValueReferenceCase{"CommentsAndAttributes", "<!-- c --><v a=\"1\" b='2'>x<!-- y -->z</v>", QStringLiteral("xz")}));

struct ValueRefusedCase {
    const char* name;
    const char* text;
};

void PrintTo(const ValueRefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueXmlRefused : public ::testing::TestWithParam<ValueRefusedCase> {};

TEST_P(ValueXmlRefused, RaisesAnError)
{
    // Only Error, or a type derived from it, satisfies this; another exception fails the case.
    EXPECT_THROW(TValueXml::read(QString::fromUtf8(GetParam().text)), Error);
}

// The numeric rows sit on the edges of what a character may be: zero, the first surrogate D800,
// and 0x110000, one past the last code point. Dtd expects refusal even though the entity it uses
// is declared.
INSTANTIATE_TEST_SUITE_P(Table, ValueXmlRefused, ::testing::Values(
    ValueRefusedCase{"Dtd", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>"},
    ValueRefusedCase{"UnknownEntity", "<r>&nbsp;</r>"},
    ValueRefusedCase{"ZeroReference", "<r>&#0;</r>"},
    ValueRefusedCase{"SurrogateReference", "<r>&#xD800;</r>"},
    ValueRefusedCase{"TooLargeReference", "<r>&#x110000;</r>"},
    ValueRefusedCase{"SignedReference", "<r>&#-65;</r>"},
    ValueRefusedCase{"EmptyReference", "<r>&#x;</r>"},
    ValueRefusedCase{"UnterminatedReference", "<r>&amp</r>"},
    ValueRefusedCase{"MismatchedEnd", "<r><a></b></r>"},
    ValueRefusedCase{"Unclosed", "<r><a>"},
    ValueRefusedCase{"TwoRoots", "<r/><s/>"},
    ValueRefusedCase{"TextOutside", "<r/>x"},
    ValueRefusedCase{"Empty", ""},
    ValueRefusedCase{"OnlyDeclaration", "<?xml version=\"1.0\"?>"}));

TEST(ValueXml, WritesTwoBlankIndentCrLfAndEmptyElements)
{
    TXmlElement root(QStringLiteral("root"));
    TXmlElement& field = root.addChild(QStringLiteral("field"));
    field.addChild(QStringLiteral("name"), QStringLiteral("user_field_1"));
    field.addChild(QStringLiteral("caption"), QStringLiteral("Маржа"));
    field.addChild(QStringLiteral("group"));
    // A child with neither text nor children is written in the short form, as group shows, and the
    // last line also ends in CR LF.
    EXPECT_EQ(TValueXml::write(root),
              QStringLiteral("<root>\r\n"
                             "  <field>\r\n"
                             "    <name>user_field_1</name>\r\n"
                             "    <caption>&#xCC;&#xE0;&#xF0;&#xE6;&#xE0;</caption>\r\n"
                             "    <group/>\r\n"
                             "  </field>\r\n"
                             "</root>\r\n"));
    // The declaration appears only on request; the expectation above starts directly with the root
    // tag.
    EXPECT_TRUE(TValueXml::write(root, true).startsWith(QStringLiteral("<?xml version=\"1.0\"")));
}

TEST(ValueXml, RoundTripKeepsTreeAndBlanksOfValues)
{
    TXmlElement root;
    root.addChild(QStringLiteral("a"), QStringLiteral("  lead and trail  "));
    TXmlElement& b = root.addChild(QStringLiteral("b"));
    b.addChild(QStringLiteral("c"), QStringLiteral("Ж<>&"));
    b.addChild(QStringLiteral("c"));
    const QString text = TValueXml::write(root);
    const TXmlElement back = TValueXml::read(text);
    EXPECT_EQ(back.name, QStringLiteral("root"));
    EXPECT_EQ(back.childText(QStringLiteral("a")), QStringLiteral("  lead and trail  "));
    // ASSERT stops the test here, because the next check indexes the children.
    ASSERT_EQ(back.child(QStringLiteral("b"))->children.size(), 2u);
    EXPECT_EQ(back.child(QStringLiteral("b"))->children[0].text, QStringLiteral("Ж<>&"));
    // The line breaks and indent that write() puts between the two c elements must not come back
    // as text of b.
    EXPECT_TRUE(back.child(QStringLiteral("b"))->text.isEmpty());
    EXPECT_EQ(TValueXml::write(back), text);
    // The written text is ASCII, whatever the values hold.
    for (QChar c : text)
        EXPECT_LT(c.unicode(), 128);
}

TEST(ValueXml, RefusesDeepNestingAndOversizedText)
{
    QString deep;
    for (int i = 0; i < TValueXml::kMaxDepth + 1; ++i)
        deep += QStringLiteral("<a>");
    EXPECT_THROW(TValueXml::read(deep), Error);

    // Exactly kMaxDepth nested elements, all closed, are still accepted, so the limit is
    // inclusive.
    QString nested;
    for (int i = 0; i < TValueXml::kMaxDepth; ++i)
        nested += QStringLiteral("<a>");
    for (int i = 0; i < TValueXml::kMaxDepth; ++i)
        nested += QStringLiteral("</a>");
    EXPECT_NO_THROW(TValueXml::read(nested));

    // The two tags add 7 characters, so the whole document is just over kMaxTextSize.
    const QString big = QStringLiteral("<r>") + QString(TValueXml::kMaxTextSize, u'x') + QStringLiteral("</r>");
    EXPECT_THROW(TValueXml::read(big), Error);
}

} // namespace
