// The exchange plan cards' rules that need no window: the bit of a new plan,
// the guarded renumbering statements, the run documents and the element
// template the structure tree copies.

#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "tasks/exchange/ExchangePlanRules.h"

#include <QDomDocument>

#include <gtest/gtest.h>


using namespace zx;

namespace {

// Checks the exchange plan rules as plain calls, comparing the numbers, SQL text and XML they
// return. Masks, renumbering and run documents each have a case struct, a parameterised test and a
// list of cases, while the template, name and envelope rules use ordinary tests. bits, withZero
// and allButLast build sets of stored masks around the limit of 63 plans: bits(3) gives 1, 2, 4,
// and the count must not pass 63, because the next bit is the sign of a qint64.
std::vector<qint64> bits(int count)
{
    std::vector<qint64> masks;
    for (int i = 0; i < count; ++i)
        masks.push_back(qint64(1) << i);
    return masks;
}

// Zero can stand for a refusal because a mask that is given out always has one bit set.
struct MaskCase {
    const char* name;
    std::vector<qint64> stored;
    qint64 expected; // 0: refused
};

class ExchangePlanMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ExchangePlanMask, TakesTheFirstFreeBitOrRefuses)
{
    const MaskCase& c = GetParam();
    if (c.expected == 0) {
        // Caught by hand because the text of the error matters as well as its type. FAIL is
        // reached only when no error was raised.
        try {
            NextExchangePlanMask(c.stored);
            FAIL() << "a mask was given";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), ExchangePlanLimitMessage());
        }
    } else {
        EXPECT_EQ(NextExchangePlanMask(c.stored), c.expected);
    }
}

// Adds a row that has no bit yet. The argument is a copy, so the caller's list stays as it was.
std::vector<qint64> withZero(std::vector<qint64> masks)
{
    masks.push_back(0);
    return masks;
}

std::vector<qint64> allButLast()
{
    // 62 bits and the zero make 63 rows, which is still within the limit, and leave 2^62 as the
    // only free bit.
    std::vector<qint64> masks = bits(62);
    masks.push_back(0); // the new plan's own row, stored without a bit yet
    return masks;
}

// The lowest free bit wins, whatever the order of the rows: {1, 2, 8} leaves 4, and {0, 2, 0, 1}
// gives 4 as well. There are two ways to be refused, no free bit or more than 63 rows. The lambda
// turns each name into the test's suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangePlanMask,
    ::testing::Values(MaskCase{"None", {}, 1}, MaskCase{"OneTwoEight", {1, 2, 8}, 4},
                      // A plan only marked deleted keeps its row and so its bit.
                      MaskCase{"GapAfterDeletedRowGone", {1, 4}, 2},
                      MaskCase{"UnsortedWithZeros", {0, 2, 0, 1}, 4},
                      // The last bit is 2^62, a value past 32 bits.
                      MaskCase{"LastBit", allButLast(), qint64(1) << 62},
                      MaskCase{"SixtyThreeDistinct", bits(63), 0},
                      MaskCase{"SixtyFourRowsOneWithoutBit", withZero(bits(63)), 0},
                      // Rows beyond 63 refuse even when a bit is free.
                      MaskCase{"SixtyFourRowsAllZero", std::vector<qint64>(64, 0), 0},
                      // Not a power of two: takes nothing.
                      MaskCase{"OddValuesHoldNoBit", {3, 5}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// n is the number the page shows for the row, which may be out of date by the time the statement
// runs.
struct OrderCase {
    const char* name;
    TUnloadOrderMove move;
    int n;
    const char* sql;
};

class ExchangePlanOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ExchangePlanOrder, SendsTheGuardedStatement)
{
    const OrderCase& c = GetParam();
    // 7 is the plan's id and 31 the element's, so both can be recognised in the expected text.
    EXPECT_EQ(UnloadOrderUpdateSql(c.move, QStringLiteral("tbExchangePlanTable"), 7, 31, c.n),
              QString::fromUtf8(c.sql));
}

// Each statement carries an exists clause that requires element 31 still to have number n;
// otherwise no row is updated. First with n = 3 turns 1, 2, 3 into 2, 3, 1 and leaves later rows
// alone. Last with n = 2 among four rows turns 2, 3, 4 into 4, 2, 3. Increase needs a second
// exists: without a row after it, the last one would get a number past the count. Decrease can
// tell from n alone, so for 1 or 0 the statement is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangePlanOrder,
    ::testing::Values(
        OrderCase{"First", TUnloadOrderMove::First, 3,
                  "update tbExchangePlanTable set unloadOrderNumber = case when unloadOrderNumber = 3 then 1 else "
                  "unloadOrderNumber + 1 end where exchangePlan_id = 7 and exists(select * from tbExchangePlanTable "
                  "where id = 31 and exchangePlan_id = 7 and unloadOrderNumber = 3) and unloadOrderNumber <= 3"},
        OrderCase{"Last", TUnloadOrderMove::Last, 2,
                  "update tbExchangePlanTable set unloadOrderNumber = case when unloadOrderNumber = 2 then (select "
                  "count(*) from tbExchangePlanTable where exchangePlan_id = 7) else unloadOrderNumber - 1 end where "
                  "exchangePlan_id = 7 and exists(select * from tbExchangePlanTable where id = 31 and exchangePlan_id "
                  "= 7 and unloadOrderNumber = 2) and unloadOrderNumber >= 2"},
        OrderCase{"Increase", TUnloadOrderMove::Increase, 4,
                  "update tbExchangePlanTable set unloadOrderNumber = case when unloadOrderNumber = 4 then "
                  "unloadOrderNumber + 1 else unloadOrderNumber - 1 end where exchangePlan_id = 7 and exists(select * "
                  "from tbExchangePlanTable where id = 31 and exchangePlan_id = 7 and unloadOrderNumber = 4) and "
                  "exists(select * from tbExchangePlanTable where exchangePlan_id = 7 and unloadOrderNumber > 4) and "
                  "unloadOrderNumber in (4, 5)"},
        OrderCase{"Decrease", TUnloadOrderMove::Decrease, 4,
                  "update tbExchangePlanTable set unloadOrderNumber = case when unloadOrderNumber = 4 then "
                  "unloadOrderNumber - 1 else unloadOrderNumber + 1 end where exchangePlan_id = 7 and exists(select * "
                  "from tbExchangePlanTable where id = 31 and exchangePlan_id = 7 and unloadOrderNumber = 4) and "
                  "unloadOrderNumber in (4, 3)"},
        // The first row has nowhere to go up to: nothing is sent.
        OrderCase{"DecreaseTheFirst", TUnloadOrderMove::Decrease, 1, ""},
        OrderCase{"DecreaseUnnumbered", TUnloadOrderMove::Decrease, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The two numbers go into the run's parameters as they are: unloading is 2 for a full run, 1 for
// an ordinary one and 0 when the run only loads.
struct RunCase {
    const char* name;
    int unloading;
    int loading;
};

class ExchangePlanRun : public ::testing::TestWithParam<RunCase> {};

// The documents as the server's task reads them: the definitions with their
// kinds and flags, and the plan's id as the only value.
TEST_P(ExchangePlanRun, DocumentsCarryThePlanAndTheKindOfRun)
{
    const RunCase& c = GetParam();
    const TExchangeRunDocuments docs = ExchangeRunDocuments(c.unloading, c.loading, 12);
    std::vector<TStepParam> params = ReadStepMetadata(docs.definitions);
    // The checks below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].name, "exchangePlan");
    EXPECT_EQ(params[0].type, "modal");
    EXPECT_TRUE(params[0].hidden);
    // The definition leaves the plan empty; its id travels in the second document alone.
    EXPECT_TRUE(params[0].value.isEmpty());
    EXPECT_EQ(params[1].name, "unloading");
    EXPECT_EQ(params[1].type, "checkBox");
    EXPECT_EQ(params[1].value, QString::number(c.unloading));
    EXPECT_EQ(params[2].name, "loading");
    EXPECT_EQ(params[2].value, QString::number(c.loading));
    for (const TStepParam& p : params)
        EXPECT_FALSE(p.isExpression) << p.name.toStdString();

    const std::vector<TStepValue> values = ReadStepStartValues(docs.values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "exchangePlan");
    EXPECT_EQ(values[0].value, "12");
    // Joins the two documents by parameter name, which puts 12 into the plan's empty value.
    ApplyStepValues(params, values);
    EXPECT_EQ(params[0].value, "12");

    // Parsed once more as bare XML, because the readers above do not show the names of the root
    // elements or how the hidden flag is spelled.
    QDomDocument definitions;
    ASSERT_TRUE(definitions.setContent(docs.definitions));
    EXPECT_EQ(definitions.documentElement().tagName(), "parameters");
    const QDomElement hidden = definitions.documentElement().firstChildElement("parameter").firstChildElement("hidden");
    EXPECT_EQ(hidden.text(), "true");
    QDomDocument valueDoc;
    ASSERT_TRUE(valueDoc.setContent(docs.values));
    EXPECT_EQ(valueDoc.documentElement().tagName(), "params");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangePlanRun,
                         ::testing::Values(RunCase{"FullUnloading", 2, 0}, RunCase{"Unloading", 1, 0},
                                           RunCase{"Loading", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A field named id, or ending in _id, gets the mark #@field#, and any other field gets #field#.
// Tags and marks keep the letter case of the field. With no fields only the two tags remain,
// joined by a single CR LF, and there is no line break at the end.
TEST(ExchangeElementTemplate, MarksIdentifiersAndJoinsLinesWithCrLf)
{
    struct Case {
        QStringList fields;
        QString expected;
    };
    const Case cases[] = {
        {{"id", "name", "client_id"},
         "<tbClient>\r\n  <id>#@id#</id>\r\n  <name>#name#</name>\r\n  <client_id>#@client_id#</client_id>\r\n</tbClient>"},
        // Case does not matter to the marks; a name merely containing "id" is no identifier.
        {{"ID", "ISDELETED", "Parent_ID", "idea", "identity_no"},
         "<tbClient>\r\n  <ID>#@ID#</ID>\r\n  <ISDELETED>#@ISDELETED#</ISDELETED>\r\n  <Parent_ID>#@Parent_ID#</Parent_ID>\r\n"
         "  <idea>#idea#</idea>\r\n  <identity_no>#identity_no#</identity_no>\r\n</tbClient>"},
        {{}, "<tbClient>\r\n</tbClient>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementTemplateText("tbClient", c.fields), c.expected) << c.fields.join(',').toStdString();
}

// Letter case does not matter for system fields, and the prefix alone does not decide:
// sync_relation is one, sync_id is not. A plain identifier has Latin letters, digits and
// underscores and does not start with a digit, so quotes, spaces and Cyrillic letters are all
// refused.
TEST(ExchangeElementTemplate, SystemFieldsAndTableNames)
{
    for (const char* f : {"ATTACHMENT_COUNT", "sync_relation", "Sync_Unload", "SYNC_UPDATER", "sys_ins", "SYS_USER_ID",
                          "SYS_FURL"})
        EXPECT_TRUE(IsSystemSyncField(f)) << f;
    for (const char* f : {"id", "name", "sync_id", "attachment"})
        EXPECT_FALSE(IsSystemSyncField(f)) << f;
    for (const char* n : {"tbClient", "TB_1", "_x"})
        EXPECT_TRUE(IsPlainSqlIdentifier(n)) << n;
    for (const char* n : {"", "1tb", "tbClient; drop table tbUser", "tb Client", "\"tbClient\"", "tbКлиент",
                          "tb--x"})
        EXPECT_FALSE(IsPlainSqlIdentifier(QString::fromUtf8(n))) << n;
    // Made of allowed letters only, so it is the length of 64 that gets it refused.
    EXPECT_FALSE(IsPlainSqlIdentifier(QString(64, u'a')));
}

TEST(ExchangeElementTemplate, DefaultEnvelopeIsElevenLinesJoinedByCrAndWellFormed)
{
    const QString envelope = DefaultExchangeEnvelope();
    // With no line feed present, splitting at the carriage return gives the true number of lines.
    EXPECT_FALSE(envelope.contains('\n'));
    const QStringList lines = envelope.split('\r');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[0].startsWith("<v8msg:Message xmlns:v8msg=\"http"));
    EXPECT_TRUE(lines[0].contains("/messages\""));
    for (const char* tag : {"#ExchangePlan#", "#ToNode#", "#FromNode#", "#MessageNo#", "#ReceivedNo#"})
        EXPECT_TRUE(envelope.contains(tag)) << tag;
    EXPECT_EQ(lines[9], "    #Message#");
    QDomDocument doc;
    // The second argument turns on namespace processing. Without it Qt leaves localName empty, and
    // the v8msg prefix could not be told from the name.
    ASSERT_TRUE(doc.setContent(envelope, true));
    EXPECT_EQ(doc.documentElement().localName(), "Message");
    EXPECT_EQ(doc.documentElement().firstChildElement().localName(), "Header");
}

} // namespace
