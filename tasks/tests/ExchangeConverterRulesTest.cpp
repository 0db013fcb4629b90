// The converter's parts without a window: the pasted table, the field list
// and its stored text, the values as the message writes them, and the
// message itself.

#include "core/text/Error.h"
#include "tasks/exchange/ExchangeConverterRules.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Checks the converter's functions with no card, database or server: text is split into a table,
// fields are paired with its columns by number, and the message is written into a memory buffer
// and compared as a whole string. The helpers build a plan around a given envelope, run the
// writer, and show a null cell as "<null>", which keeps it apart from an empty string. A refusal
// is an Error, and most cases compare its full text, so rewording a message in the converter means
// changing it here too.
QString cell(const TConverterData& d, size_t row, size_t column)
{
    const QVariant& v = d.rows.at(row).at(column);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Only the envelope differs between cases. The two nodes have different names, so a message that
// exchanged them would show.
TConverterPlan plan(const QString& envelope)
{
    TConverterPlan p;
    p.name = QStringLiteral("Бухгалтерия");
    p.thisNode = QStringLiteral("ZX");
    p.remoteNode = QStringLiteral("BUH");
    p.fileTemplate = envelope;
    p.dateTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
    return p;
}

QString written(const TConverterPlan& p, const QString& root, const std::vector<TConverterField>& fields,
                const TConverterData& data, const QString& number = QStringLiteral("7"))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteConverterMessage(buffer, p, number, root, fields, data);
    return QString::fromUtf8(buffer.data());
}

} // namespace

// ---- The pasted table

TEST(ExchangeConverterPaste, ColumnsAreAsWideAsTheirLongestCell)
{
    // Column 0 holds "a" and "ccc", hence width 3; column 1 holds only "b", hence 1. The second
    // line has one cell and is padded with a null to the width of the table.
    const TConverterData d = SplitPastedTable(QStringLiteral("a\tb\r\nccc"));
    ASSERT_EQ(d.names, (QStringList{"f0", "f1"}));
    EXPECT_EQ(d.widths, (std::vector<int>{3, 1}));
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(cell(d, 0, 0), "a");
    EXPECT_EQ(cell(d, 0, 1), "b");
    EXPECT_EQ(cell(d, 1, 0), "ccc");
    EXPECT_EQ(cell(d, 1, 1), "<null>");
}

TEST(ExchangeConverterPaste, LinesAndCellsAsASpreadsheetCopiesThem)
{
    struct Case {
        const char* name;
        const char* text;
        int columns;
        std::vector<std::vector<const char*>> rows; // nullptr: empty cell
    };
    // A missing cell and an empty one differ: "z" beside two columns is padded with a null, while
    // nothing between two TABs is an empty string. Only the word NULL in capitals becomes a null.
    const Case cases[] = {
        {"a trailing TAB opens no cell", "x\ty\t\nz", 2, {{"x", "y"}, {"z", nullptr}}},
        {"empty lines are skipped", "\n\r\nx\n\n\ny\r\n", 1, {{"x"}, {"y"}}},
        {"NULL exactly is empty, other cases stay words", "NULL\tnull\tNull", 3, {{nullptr, "null", "Null"}}},
        {"an empty cell between two TABs stays", "a\t\tc", 3, {{"a", "", "c"}}},
        {"CR alone ends a line too", "a\rb", 1, {{"a"}, {"b"}}},
        {"nothing", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConverterData d = SplitPastedTable(QString::fromUtf8(c.text));
        EXPECT_EQ(d.columnCount(), c.columns);
        // The loops below index both tables by the expected size, so a different number of rows
        // has to stop the case here.
        ASSERT_EQ(d.rows.size(), c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < c.rows[r].size(); ++k)
                EXPECT_EQ(cell(d, r, k), c.rows[r][k] ? QString::fromUtf8(c.rows[r][k]) : "<null>") << r << ":" << k;
    }
}

TEST(ExchangeConverterPaste, AClipboardTooWideOrTooLargeIsRefusedWithTheReason)
{
    const auto line = [](int cells) {
        QStringList c;
        for (int k = 0; k < cells; ++k)
            c << QStringLiteral("x");
        return c.join(QLatin1Char('\t'));
    };
    const auto lines = [](int count, const QString& each) {
        QString text;
        for (int k = 0; k < count; ++k)
            text += each + QStringLiteral("\r\n");
        return text;
    };
    const QString wide = QStringLiteral("В строке %1 вставленной таблицы %2 столбцов, а допускается не более 1000. "
                                        "Таблица не вставлена.");
    const QString large = QStringLiteral("Вставленная таблица слишком велика: каждая строка дополняется до самой "
                                         "широкой, и ячеек получается больше 2000000. Таблица не вставлена.");
    struct Case {
        const char* name;
        QString text;
        QString error; // empty: split
        int columns;
    };
    // The column limit is 1000 and lines are counted as in the clipboard, empty ones included:
    // three short lines and an empty one put the wide line at 5. The cell limit applies after
    // padding: 2001 short lines and one of 1000 cells make 2002 x 1000 = 2002000 cells, over
    // 2000000, although few of them hold text. The order of wide and short lines makes no
    // difference: 2001 x 1000 is refused as well.
    const Case cases[] = {
        {"as many columns as allowed", line(kMaxPastedColumns), {}, kMaxPastedColumns},
        {"a trailing TAB is no column", line(kMaxPastedColumns) + QStringLiteral("\t"), {}, kMaxPastedColumns},
        {"one column more", line(kMaxPastedColumns + 1), wide.arg(1).arg(1001), 0},
        {"a hundred thousand TABs beside short lines, counted by clipboard lines",
         lines(3, QStringLiteral("a\tb")) + QStringLiteral("\n") + QString(100000, QLatin1Char('\t'))
             + QStringLiteral("z\r\n") + lines(3, QStringLiteral("c")),
         wide.arg(5).arg(100001), 0},
        {"empty cells count as cells", QString(kMaxPastedColumns, QLatin1Char('\t')) + QStringLiteral("y"),
         wide.arg(1).arg(1001), 0},
        {"a wide line after many short ones pads them all",
         lines(2001, QStringLiteral("a")) + line(kMaxPastedColumns), large, 0},
        {"many short lines after a wide one", line(kMaxPastedColumns) + QStringLiteral("\n") + lines(2000, QStringLiteral("a")),
         large, 0},
        {"the largest table allowed of short lines", lines(2000, QStringLiteral("a\tb")), {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TConverterData d = SplitPastedTable(c.text);
            // Both mistakes are caught: a split where a refusal was due fails here, and an
            // unexpected refusal fails below, where its text is compared with an empty one.
            EXPECT_TRUE(c.error.isEmpty()) << "split where refused";
            EXPECT_EQ(d.columnCount(), c.columns);
            for (const auto& row : d.rows)
                EXPECT_EQ(row.size(), size_t(c.columns));
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// ---- The field list

TEST(ExchangeConverterFields, CompletionAddsMissingColumnsAndKeepsWhatTheUserSet)
{
    std::vector<TConverterField> fields;
    // Ids count the columns from 1, a new row is ticked, and its node is the column's name.
    CompleteConverterFields(fields, {"f0", "f1"});
    EXPECT_EQ(fields, (std::vector<TConverterField>{{1, 1, "f0"}, {2, 1, "f1"}}));

    // A node renamed and a tick removed survive a new query with one more
    // column; a column named by a number gets no node.
    fields[0].node = "Name";
    fields[1].exported = 0;
    CompleteConverterFields(fields, {"name", "inn", "2"});
    // Only missing rows are added. The second keeps f1 though its column is now called inn,
    // because a node that is not empty is left alone. "2" cannot name an XML node, so the third
    // row stays without one.
    EXPECT_EQ(fields, (std::vector<TConverterField>{{1, 1, "Name"}, {2, 0, "f1"}, {3, 1, ""}}));

    // A row of the list emptied by hand takes the column's name again.
    fields[2].node.clear();
    CompleteConverterFields(fields, {"name", "inn", "kpp"});
    EXPECT_EQ(fields[2].node, "kpp");
}

TEST(ExchangeConverterFields, TheStoredTextReadsBackAndABrokenOneGivesAnEmptyList)
{
    // The ids have a gap, so a reader that numbered the rows by position would give 2 instead of
    // 3. The second node carries markup characters, which must be escaped in the text and come
    // back.
    const std::vector<TConverterField> fields{{1, 1, "Ref"}, {3, 0, "Имя & <фамилия>"}};
    const QString xml = WriteConverterFields(fields);
    EXPECT_TRUE(xml.startsWith("<root>\r\n  <f>\r\n    <id>1</id>\r\n    <export>1</export>\r\n    <node>Ref</node>"))
        << xml.toStdString();
    std::vector<TConverterField> back;
    ASSERT_TRUE(ReadConverterFields(xml, back));
    EXPECT_EQ(back, fields);

    // Cut short, an id that is no number, a foreign root, and a DOCTYPE, which is refused even
    // though the text is well formed.
    const char* broken[] = {"<root><f><id>1</id>", "<root><f><id>x</id><export>1</export></f></root>",
                            "<other/>", "<!DOCTYPE a [<!ENTITY b \"c\">]><root/>"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // Filled again for each text, so an empty list afterwards shows that the reader cleared
        // it.
        back = fields;
        EXPECT_FALSE(ReadConverterFields(QString::fromUtf8(text), back));
        EXPECT_TRUE(back.empty());
    }
    // No text at all is a list never stored, not a broken one: it reads as empty and succeeds.
    EXPECT_TRUE(ReadConverterFields(QString(), back));
    EXPECT_TRUE(back.empty());
}

// ---- Values

TEST(ExchangeConverterValues, NumbersDatesAndMarkupAsTheOtherSideReadsThem)
{
    const QLocale before;
    // A Russian default locale writes a decimal comma and groups thousands, so 1.5 would come out
    // as "1,5" if the values went through it. The guard restores the locale however the case ends,
    // since it is shared by the whole process.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_EQ(ConverterValueText(QVariant(1.5), format), "1.5");
    EXPECT_EQ(ConverterValueText(QVariant(1234567.25), format), "1234567.25");
    EXPECT_EQ(ConverterValueText(QVariant(qint64(42)), format), "42");
    EXPECT_EQ(ConverterValueText(QVariant(QStringLiteral("Рога & Копыта")), format), "Рога &amp; Копыта");
    EXPECT_EQ(ConverterValueText(QVariant(QStringLiteral("a<b>c")), format), "a&lt;b&gt;c");
    EXPECT_EQ(ConverterValueText(QVariant(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))), format),
              "2026-03-01T14:05:09");
    EXPECT_EQ(ConverterValueText(QVariant(QDate(2026, 3, 1)), QStringLiteral("dd.MM.yyyy")), "01.03.2026");
    EXPECT_EQ(ConverterValueText(QVariant(), format), "");
}

// ---- The message

TEST(ExchangeConverterMessage, TheHeadGetsItsTagsTheRowsTheirLinesTheTailStaysAsItIs)
{
    // Tags are found in any case, but only before the message tag: the same #ToNode# in the tail
    // stays as text. The message is written as if the other side had sent it, so ToNode is this
    // node, ZX, and FromNode is the remote one, BUH.
    const TConverterPlan p = plan(QStringLiteral("<M><To>#tonode#</To><From>#FromNode#</From><No>#MessageNo#</No>"
                                                 "<R>#RECEIVEDNO#</R><P>#ExchangePlan#</P><B>#MESSAGE#</B>"
                                                 "<T>#ToNode#</T></M>"));
    // The first line makes three columns and the second is padded. Column 3 is unticked in the
    // list, so neither its "x" nor the null is written.
    TConverterData d = SplitPastedTable(QStringLiteral("1\tООО & Ко\tx\n2\tИП"));
    const QString text = written(p, "Client", {{1, 1, "Ref"}, {2, 1, "Name"}, {3, 0, "Skip"}}, d);
    EXPECT_EQ(text, "<M><To>ZX</To><From>BUH</From><No>7</No><R>0</R><P>Бухгалтерия</P><B>"
                    "<Client>\r\n<Ref>1</Ref>\r\n<Name>ООО &amp; Ко</Name>\r\n</Client>\r\n"
                    "<Client>\r\n<Ref>2</Ref>\r\n<Name>ИП</Name>\r\n</Client>\r\n"
                    "</B><T>#ToNode#</T></M>");
}

TEST(ExchangeConverterMessage, ARowDeletedByHandLeavesTheOthersOnTheirColumns)
{
    const TConverterPlan p = plan(QStringLiteral("#message#"));
    // Each cell equals its column number, so the output shows at a glance which column a field
    // took.
    const TConverterData d = SplitPastedTable(QStringLiteral("1\t2\t3"));
    // The list lost its second row: the third still takes column 3.
    EXPECT_EQ(written(p, "R", {{1, 1, "a"}, {3, 1, "c"}}, d), "<R>\r\n<a>1</a>\r\n<c>3</c>\r\n</R>\r\n");
    // And a list whose order was changed pairs by id as well.
    EXPECT_EQ(written(p, "R", {{3, 1, "c"}, {1, 1, "a"}}, d), "<R>\r\n<c>3</c>\r\n<a>1</a>\r\n</R>\r\n");
}

TEST(ExchangeConverterMessage, RefusalsWriteNothing)
{
    const TConverterData d = SplitPastedTable(QStringLiteral("1"));
    struct Case {
        const char* name;
        const char* envelope;
        const char* root;
        const char* node;
        const char* error;
    };
    // An XML name cannot start with a digit, be empty or contain a space.
    const Case cases[] = {
        {"no message tag", "<M>#Body#</M>", "R", "a",
         "Шаблон файла в плане обмена не содержит подстроку \"#message#\"."},
        {"the element's root", "#message#", "1R", "a", "Недопустимое имя XML-узла \"1R\"."},
        {"an empty root", "#message#", "", "a", "Недопустимое имя XML-узла \"\"."},
        {"a node", "#message#", "R", "a b", "Недопустимое имя XML-узла \"a b\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            WriteConverterMessage(buffer, plan(QString::fromUtf8(c.envelope)), "1", QString::fromUtf8(c.root),
                                  {{1, 1, QString::fromUtf8(c.node)}}, d);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
        // The checks come before the first byte, so a refused message leaves the device as it was.
        EXPECT_TRUE(buffer.data().isEmpty());
    }
    // An unticked row's node is never written, so it may be anything.
    EXPECT_NO_THROW(written(plan("#message#"), "R", {{1, 0, "a b"}}, d));
}

TEST(ExchangeConverterMessage, ADeviceThatRefusesBytesIsAnError)
{
    QBuffer closed; // never opened: every write fails
    EXPECT_THROW(WriteConverterMessage(closed, plan("#message#"), "1", "R", {{1, 1, "a"}},
                                       SplitPastedTable(QStringLiteral("1"))),
                 Error);
}

TEST(ExchangeConverterMessage, FileNamesAreTheSecondOfWriting)
{
    // Month, day, hour, minute and second are padded to two digits, 9:05:07 giving 09_05_07, so
    // names sorted as text are sorted by time.
    EXPECT_EQ(ConverterMessageFileName(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))), "2026_12_16_09_05_07.xml");
}
