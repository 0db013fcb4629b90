/*
 * Checks the XML form of a report template from both directions: a template with awkward content
 * must be written and read back equal, and bad bodies must be refused with an Error whose message
 * points to the cause. The sample template feeds the round trip, a table of short bodies feeds the
 * error checks, and generated bodies test the limits on size, nesting and entities. Expected
 * messages are matched by a fragment, so their wording can grow around it.
 */
#include "framework/report/ReportTemplate.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Fills fields with values other than plain defaults, so that one the writer or reader drops shows
// up as a difference. When a field is added to the template types, set it here as well.
TReportTemplate sample()
{
    TReportTemplate r;
    // The expression is stored in an XML attribute, where a parser turns raw line breaks and tabs
    // into spaces. The writer has to escape them for this value to come back equal.
    r.variables.push_back({QStringLiteral("Title"), QStringLiteral("'Накладная № ' +\r\n\t<ID>")});
    r.databases.push_back({QStringLiteral("JDatabase1"), QStringLiteral("10.0.0.5"), QStringLiteral("7001"),
                           QStringLiteral("ivanov")});
    TReportQueryDef q;
    q.name = QStringLiteral("Query1");
    q.sql = QStringLiteral("select * from tbGoods\r\nwhere id = ? and name <> 'a&b<c>'");
    q.params.push_back({QStringLiteral("par1"), 3, QStringLiteral("<ID>")});
    q.masterSource = QStringLiteral("table");
    q.masterFields = QStringLiteral("id");
    q.detailFields = QStringLiteral("doc_id");
    r.queries.push_back(q);
    TReportPage page;
    page.leftMargin = 15;
    TReportBand band;
    band.kind = TReportBandKind::MasterData;
    band.name = QStringLiteral("MasterData1");
    band.dataSet = QStringLiteral("table");
    band.height = 7.5;
    TReportText t;
    t.name = QStringLiteral("Memo1");
    // Combines what XML handling tends to lose: spaces at both ends, a tab, a line break, quotes,
    // < and &, the CDATA end mark, and an emoji that takes two UTF-16 units.
    t.text = QStringLiteral("  [<table.\"name\">] — «кавычки» & <теги> ]]> \t😀\nвторая строка ");
    t.font.bold = true;
    t.font.size = 12.5;
    t.align = TReportAlign::Right;
    t.frame = true;
    t.wordWrap = false;
    band.objects.push_back(t);
    TReportBand group;
    group.kind = TReportBandKind::GroupHeader;
    group.name = QStringLiteral("GroupHeader1");
    group.groupBy = QStringLiteral("<table.\"vm\">");
    group.condition = QStringLiteral("<table.\"vm\"> <> ''");
    group.startNewPage = true;
    // The group header goes in first, so it is bands[0] and the master data band is bands[1] in
    // the test below.
    page.bands.push_back(group);
    page.bands.push_back(band);
    r.pages.push_back(page);
    return r;
}

} // namespace

TEST(ReportTemplate, WrittenTemplateReadsBackTheSame)
{
    const TReportTemplate r = sample();
    const QString body = WriteReportTemplate(r);
    const TReportTemplate back = ReadReportTemplate(body);
    EXPECT_EQ(back.variables, r.variables);
    EXPECT_EQ(back.databases, r.databases);
    ASSERT_EQ(back.queries.size(), 1u);
    // Parts are compared before the whole, so a failure shows which part differs and not just that
    // the templates are unequal.
    EXPECT_EQ(back.queries[0].sql, r.queries[0].sql);
    EXPECT_EQ(back.queries[0], r.queries[0]);
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(back.pages[0].bands[1].objects[0].text, r.pages[0].bands[1].objects[0].text);
    EXPECT_EQ(back.pages[0].bands[0], r.pages[0].bands[0]);
    EXPECT_EQ(back, r);
    // And an empty page survives as one page with margins of 10.
    const TReportTemplate empty = ReadReportTemplate(WriteReportTemplate(TReportTemplate::emptyPage()));
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_EQ(empty.pages[0].name, QStringLiteral("Page1"));
    EXPECT_EQ(empty.pages[0].leftMargin, 10);
    EXPECT_EQ(empty.pages[0].bottomMargin, 10);
}

TEST(ReportTemplate, BrokenBodiesGiveAClearRussianErrorNamingTheLine)
{
    struct Case {
        const char* body;
        const char* expected; // part of the message
    };
    const Case cases[] = {
        {"", "Шаблон печатной формы пуст."},
        {"   \n ", "Шаблон печатной формы пуст."},
        {"not xml at all", "Шаблон печатной формы повреждён"},
        {"<report><page name='Page1'>", "неожиданный конец"},
        {"<report>\n<page name='P' width='abc'/></report>", "(строка 2)"},
        {"<report><page name='P' width='1e400'/></report>", "width"},
        {"<report><page name='P' width='nan'/></report>", "width"},
        {"<report><page name='P' width='-5'/></report>", "width"},
        {"<report><page name='P' left='150' right='150'/></report>", "поля страницы"},
        {"<report><page name='P'><band kind='bogus' name='B'/></page></report>", "вид полосы"},
        {"<report><page name='P'><band kind='masterData'/></page></report>", "нет имени"},
        {"<report><page name='P'><band kind='groupHeader' name='G' newpage='yes'/></page></report>", "newpage"},
        {"<report><page name='P'><band kind='masterData' name='B'><text name='T' "
         "align='justify'>x</text></band></page></report>",
         "align"},
        {"<report><page name='P'><band kind='masterData' name='B'><text name='T'><b>x</b></text></band>"
         "</page></report>",
         "неизвестный элемент b"},
        {"<report><script>x</script></report>", "неизвестный элемент script"},
        {"<other/>", "ожидался элемент report"},
        {"<report/><report/>", "Шаблон печатной формы повреждён"},
        {"<!DOCTYPE r [<!ENTITY a 'aaaa'>]><report/>", "DTD"},
        {"<report><variable name='v' expression='&undefined;'/></report>", "Шаблон печатной формы повреждён"},
    };
    for (const Case& c : cases) {
        try {
            ReadReportTemplate(QString::fromUtf8(c.body));
            // Reached when a bad body is read without an error; the body is printed because all
            // cases share this loop.
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << c.body << " -> "
                                                                             << e.message().toStdString();
        }
    }
}

TEST(ReportTemplate, HostileSizesAreRefusedQuickly)
{
    // Entity expansion: refused at the DTD, never expanded.
    QString laughs = QStringLiteral("<!DOCTYPE r [<!ENTITY a 'xxxxxxxxxx'>");
    // Levels 1 to 9 each name the level below ten times, so expanding a9 would mean 10^9
    // references at the bottom. The quick refusal depends on stopping at the DTD.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY a%1 '%2'>").arg(i).arg(QString(QStringLiteral("&a%1;")).arg(i - 1).repeated(10));
    laughs += QStringLiteral("]><report><variable name='v' expression='&a9;'/></report>");
    EXPECT_THROW(ReadReportTemplate(laughs), Error);

    // Deep nesting.
    const QString deep = QStringLiteral("<report>") + QStringLiteral("<page name='p'>").repeated(10000)
                         + QStringLiteral("</page>").repeated(10000) + QStringLiteral("</report>");
    EXPECT_THROW(ReadReportTemplate(deep), Error);

    // Too many objects.
    const QString many = QStringLiteral("<report>") + QStringLiteral("<variable name='v' expression=''/>").repeated(kMaxReportElements + 1)
                         + QStringLiteral("</report>");
    try {
        ReadReportTemplate(many);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("слишком много элементов"))) << e.message().toStdString();
    }

    // Too long a body.
    const QString huge = QStringLiteral("<report>") + QString(kMaxReportBodyChars, u' ') + QStringLiteral("</report>");
    EXPECT_THROW(ReadReportTemplate(huge), Error);
}
