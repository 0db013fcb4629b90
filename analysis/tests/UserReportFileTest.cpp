// The ".var" file a report travels in between installations: the name
// offered for it, the bytes written (against a file written by hand), and
// the reader's answer to files that are not ours.

#include "analysis/reports/UserReportFile.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "testsupport/TestPaths.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Checks the report file's name, writer and reader in memory, with no server or dialog. Writer
// tests fill a structure and compare bytes; reader tests wrap small XML fragments in a common
// frame and compare fields or error texts. The valid fragments share one definition, so most
// refusal cases differ from a readable file in a single place. golden.var serves both directions:
// the writer must produce it and the reader must understand it.
const QString kVarCorpus = zx::test::SourceDir() + QStringLiteral("/fuzz/corpus/uservar/");

// The reader accepts this definition because it is XML and names a source interface; a bare root
// without one is among the refused cases below.
const QString kVarDefinition = QStringLiteral("<root><sourceInterface>fiDocVMServiceSale</sourceInterface><yGrouping>"
                                           "<field>pointName</field></yGrouping></root>");

// The report golden.var holds.
TUserReportFile goldenReport()
{
    // Has to agree with golden.var field by field, so a change to one needs the same change in the
    // other.
    TUserReportFile r;
    r.userReportType_id = 2;
    r.userReportCategory = QStringLiteral("Продажи");
    r.name = QStringLiteral("Выручка <по> точкам & \"дням\" №1");
    r.descr = QStringLiteral("Сумма продаж\nпо точкам за период");
    r.source_fi = QStringLiteral("DocVMServiceSale");
    r.reportXml = kVarDefinition;
    r.isPublic = true;
    return r;
}

QString varHexOf(const QString& text)
{
    // The definition travels as upper-case hex of its code page 1251 bytes, two digits for each
    // byte: "A" becomes "41".
    return QString::fromLatin1(toCp1251(text).toHex().toUpper());
}

QByteArray varFileWith(const QByteArray& elements)
{
    // The closing tag and its line end are exactly nine bytes, 7 + 2. The "unclosed" case cuts off
    // nine bytes to remove just them, so it depends on this ending.
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<root>\r\n" + elements + "</root>\r\n";
}

QByteArray validElements()
{
    // Holds only the elements the reader insists on. Category, description and the public flag are
    // absent, which the last test uses to check their defaults.
    return "<userReportType_id>2</userReportType_id><name>N</name><source_fi>Client</source_fi><reportXml>"
           + varHexOf(kVarDefinition).toLatin1() + "</reportXml>";
}

} // namespace

TEST(UserReportFile, OffersTheTrimmedNameWithForbiddenCharactersReplaced)
{
    // Outer spaces go first, then each forbidden character becomes one underscore and runs are not
    // merged: the three characters between a and b in the fourth case give three underscores.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"a/b: c", "a_b_ c.var"},
        {"  Выручка  ", "Выручка.var"},
        {"x\\y*z?w", "x_y_z_w.var"},
        {"<a>|\"b\"", "_a___b_.var"},
        {"Продажи по дням", "Продажи по дням.var"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserReportFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
}

TEST(UserReportFile, WritesTheBytesOtherInstallationsRead)
{
    EXPECT_EQ(WriteUserReportFile(goldenReport()), LoadStringFromFile(kVarCorpus + QStringLiteral("golden.var")));
}

TEST(UserReportFile, WritesEmptyValuesShortAndAPrivateReportAsZero)
{
    // Category, description and the public flag keep their defaults here, and those are the values
    // under test.
    TUserReportFile r;
    r.name = QStringLiteral("R");
    r.source_fi = QStringLiteral("Client");
    r.reportXml = kVarDefinition;
    const QByteArray bytes = WriteUserReportFile(r);
    EXPECT_TRUE(bytes.contains("\r\n  <userReportCategory/>\r\n  <name>R</name>\r\n  <descr/>\r\n")) << bytes.data();
    EXPECT_TRUE(bytes.endsWith("  <isPublic>0</isPublic>\r\n</root>\r\n"));
    // Lines end in \r\n, so two line feeds in a row would mean a stray bare one.
    EXPECT_FALSE(bytes.contains("\n\n"));
}

TEST(UserReportFile, WritesCharactersCp1251LacksAsDecimalReferences)
{
    // A character outside the code page is written as its decimal code: "★" is U+2605, which is
    // 9733. The emoji takes two UTF-16 units in a QString but must give one reference, 128512, not
    // one for each half. "№", "Ё" and "€" exist in code page 1251 and stay single bytes.
    const struct {
        QString name;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("★"), "&#9733;"},
        {QStringLiteral("a😀b"), "a&#128512;b"},
        {QStringLiteral("№ Ёё €"), toCp1251(QStringLiteral("№ Ёё €"))},
        {QStringLiteral("'\"&<>"), "&apos;&quot;&amp;&lt;&gt;"},
    };
    for (const auto& c : cases) {
        TUserReportFile r;
        r.name = c.name;
        r.source_fi = QStringLiteral("Client");
        r.reportXml = kVarDefinition;
        const QByteArray bytes = WriteUserReportFile(r);
        EXPECT_TRUE(bytes.contains("<name>" + c.written + "</name>")) << c.name.toStdString();
        // Reading the file back shows that the references and entities are undone as well as
        // written.
        EXPECT_EQ(ReadUserReportFile(bytes).name, c.name);
    }
}

TEST(UserReportFile, ADescriptionKeepsItsLineBreaksAsTyped)
{
    // An XML parser turns a plain \r\n or \r in text into \n, so carriage returns survive only if
    // the writer protects them. The last value is nothing but line breaks and must not be dropped
    // as blank space.
    for (const QString& descr : {QStringLiteral("Сумма продаж\r\nпо точкам"), QStringLiteral("одна\nстрока\rещё"),
                                 QStringLiteral("\r\n\r\n")}) {
        TUserReportFile r;
        r.name = QStringLiteral("R");
        r.descr = descr;
        r.source_fi = QStringLiteral("Client");
        r.reportXml = kVarDefinition;
        EXPECT_EQ(ReadUserReportFile(WriteUserReportFile(r)).descr, descr) << descr.toStdString();
    }
}

TEST(UserReportFile, ReadsBackWhatItWrote)
{
    const TUserReportFile in = goldenReport();
    // Reads the stored file and not the writer's output, so a mistake made alike in both
    // directions cannot hide itself.
    const TUserReportFile out = ReadUserReportFile(LoadStringFromFile(kVarCorpus + QStringLiteral("golden.var")));
    EXPECT_EQ(out.userReportType_id, in.userReportType_id);
    EXPECT_EQ(out.userReportCategory, in.userReportCategory);
    // "<", "&" and the quotes come back.
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.descr, in.descr);
    EXPECT_EQ(out.source_fi, in.source_fi);
    EXPECT_EQ(out.reportXml, in.reportXml);
    EXPECT_TRUE(out.isPublic);
}

TEST(UserReportFile, TakesTheBytesAsCp1251WhateverTheDeclarationSays)
{
    // The name's bytes are the same in all four rounds and only the declaration changes. Obeying
    // the UTF-8 or the iso-8859-1 one would garble the Cyrillic name.
    for (const QByteArray& declaration : {QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"),
                                         QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                         QByteArray("<?xml version=\"1.0\"?>"), QByteArray()}) {
        const QByteArray bytes = declaration + "\r\n<root><userReportType_id>2</userReportType_id><name>"
                                 + toCp1251(QStringLiteral("Отчёт")) + "</name><source_fi>Client</source_fi><reportXml>"
                                 + varHexOf(kVarDefinition).toLatin1() + "</reportXml></root>";
        EXPECT_EQ(ReadUserReportFile(bytes).name, QStringLiteral("Отчёт")) << declaration.data();
    }
}

TEST(UserReportFile, ReadsAFileWithAByteOrderMarkAsUtf8)
{
    // The three leading bytes are the UTF-8 mark, and they alone switch the encoding. The
    // definition's hex needs no change, as its text is plain ASCII and has the same bytes in both
    // encodings.
    const QByteArray bytes = "\xEF\xBB\xBF<root><userReportType_id>2</userReportType_id><name>"
                             + QStringLiteral("Отчёт").toUtf8() + "</name><source_fi>Client</source_fi><reportXml>"
                             + varHexOf(kVarDefinition).toLatin1() + "</reportXml></root>";
    EXPECT_EQ(ReadUserReportFile(bytes).name, QStringLiteral("Отчёт"));
}

TEST(UserReportFile, RefusesWhatIsNotAReportWithOneMessage)
{
    const QByteArray definitionHex = varHexOf(kVarDefinition).toLatin1();
    // The order of checks shows in the messages: a definition must first be non-empty hex with an
    // even number of digits, then XML with a source. "ZZZZ" replaces four digits with four
    // letters, so the length stays even and only the digits are wrong. The last case is one byte
    // over the limit.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), "нет элемента \"root\""},
        {"not XML", "just text", "Файл отчёта повреждён"},
        {"unclosed", varFileWith("<name>x</name>").chopped(9), "Файл отчёта повреждён"},
        {"other root", "<report><name>x</name></report>", "корневой элемент \"report\""},
        {"DTD", LoadStringFromFile(kVarCorpus + QStringLiteral("dtd.var")), "DTD"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><root><name>&x;</name></root>",
         "DTD"},
        {"undeclared entity", varFileWith("<name>&nbsp;</name>"), "Файл отчёта повреждён"},
        {"no name", varFileWith("<userReportType_id>2</userReportType_id><source_fi>C</source_fi><reportXml>" + definitionHex
                             + "</reportXml>"),
         "нет элемента \"name\""},
        {"no type", varFileWith("<name>N</name><source_fi>C</source_fi><reportXml>" + definitionHex + "</reportXml>"),
         "нет элемента \"userReportType_id\""},
        {"no definition", varFileWith("<userReportType_id>2</userReportType_id><name>N</name><source_fi>C</source_fi>"),
         "нет элемента \"reportXml\""},
        {"type not a number", varFileWith(validElements().replace("<userReportType_id>2", "<userReportType_id>два")),
         "не число"},
        {"odd hex", varFileWith(validElements().replace("</reportXml>", "A</reportXml>")), "не шестнадцатеричная"},
        {"not hex", varFileWith(validElements().replace(definitionHex.left(4), "ZZZZ")), "не шестнадцатеричная"},
        {"empty definition", varFileWith(validElements().replace(definitionHex, "")), "не шестнадцатеричная"},
        {"definition not XML", varFileWith(validElements().replace(definitionHex, varHexOf(QStringLiteral("<root>")).toLatin1())),
         "не является сводной таблицей"},
        {"definition without source",
         varFileWith(validElements().replace(definitionHex, varHexOf(QStringLiteral("<root><a/></root>")).toLatin1())),
         "не является сводной таблицей"},
        {"nested element", varFileWith(validElements() + "<descr><b>x</b></descr>"), "Файл отчёта повреждён"},
        {"too big", QByteArray(kUserReportFileMaxBytes + 1, ' '), "слишком велик"},
    };
    for (const auto& c : cases) {
        try {
            ReadUserReportFile(c.bytes);
            // Records the failure and goes on, so one accepted file does not hide the results of
            // the remaining cases.
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.message().toStdString();
            // Bounds the message, so that an error cannot carry a large part of the file's content
            // to the user.
            EXPECT_LT(e.message().size(), 300) << c.what;
        }
    }
}

TEST(UserReportFile, LeavesOutOptionalElementsAsEmpty)
{
    const TUserReportFile r = ReadUserReportFile(varFileWith(validElements()));
    // QString compares a null and an empty string as equal, so this checks only that the value is
    // empty.
    EXPECT_EQ(r.userReportCategory, QString());
    EXPECT_EQ(r.descr, QString());
    EXPECT_FALSE(r.isPublic);
    EXPECT_EQ(r.reportXml, kVarDefinition);
}
