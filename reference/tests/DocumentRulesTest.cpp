// The conventions every document follows, without a server: the card a
// table's documents open in, and the link a document made from another one
// carries to its source.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/query/DatabaseStructure.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "reference/ReferenceServices.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Checks two naming rules: which card interface belongs to a table id, and which values a document
// made from another one receives. The first fixture loads a small schema and makes one card
// interface, and its tests look up names and interfaces by id, first against that schema and then
// through the form manager. The second fixture posts a single header record and passes it, with a
// table's description, to DocumentLinkValues. What comes back is a flat list of alternating names
// and values, so its tests read it by position.
ZX_SUITE_LABELS(DocumentCardRuleTest, "unit");
ZX_SUITE_LABELS(DocumentLinkValuesTest, "unit");

using namespace zx;

namespace {

// Sales and receipts are documents; a sale's lines and "tb" alone are
// tables no card is named after.
const char* const kRulesSchema =
    "<t>"
    "<table><name>tbDocSale</name><caption>Реализация товаров и услуг</caption><tableType>3</tableType>"
    "<table_id>12</table_id></table>"
    "<table><name>tbDocEntrance</name><caption>Поступление товаров</caption><tableType>3</tableType>"
    "<table_id>14</table_id></table>"
    "<table><name>tbDocSaleDetail</name><tableType>4</tableType><table_id>13</table_id></table>"
    "<table><name>tb</name><table_id>15</table_id></table>"
    "</t>";

class DocumentCardRuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(dir.isValid());
        schema.loadFromXML(QString::fromUtf8(kRulesSchema));
        // Only the sale has a card in this program.
        saleCard = new TFmInterface(&owner, QStringLiteral("fiDocSaleCard"));
    }

    QTemporaryDir dir;
    QObject owner;
    TDatabaseStructure schema{nullptr};
    TFmInterface* saleCard = nullptr;
};

TEST_F(DocumentCardRuleTest, TheCardIsNamedAfterTheTableWithoutItsPrefix)
{
    struct TCase {
        int tableId;
        const char* name;
        bool hasCard;
    };
    // For id 12, "tbDocSale" loses "tb" and gains "fi" and "Card", giving "fiDocSaleCard". The
    // name and the card are separate answers: 14 and 13 still get a name although no such
    // interface was made, and 13 gets one although its tableType differs.
    const TCase cases[] = {
        {12, "fiDocSaleCard", true},
        // A document table whose card this program does not have.
        {14, "fiDocEntranceCard", false},
        {13, "fiDocSaleDetailCard", false},
        // Nothing is left of the name once "tb" goes.
        {15, "", false},
        // No such table in the schema.
        {99, "", false},
        {0, "", false},
    };
    for (const TCase& c : cases) {
        // Qt treats a null and an empty QString as equal, so the "" rows accept either.
        EXPECT_EQ(DocumentCardInterfaceName(schema, c.tableId), QString::fromLatin1(c.name)) << c.tableId;
        // Pointers are compared, so the lookup has to return the very object made in SetUp.
        EXPECT_EQ(DocumentCardInterface(schema, c.tableId), c.hasCard ? saleCard : nullptr) << c.tableId;
    }
}

TEST_F(DocumentCardRuleTest, WithoutASchemaTheFormManagersTableNamesDecide)
{
    // Before the main window exists nothing can be named.
    EXPECT_EQ(DocumentCardInterfaceName(12), QString());
    EXPECT_EQ(DocumentCardInterface(12), nullptr);

    TfmManager manager(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    EXPECT_EQ(DocumentCardInterface(12), nullptr) << "a manager without a schema knows no table";
    // Answers for 12 alone. The fixture's schema also describes 14, yet the checks below expect
    // nothing for it, which shows that the one-argument calls depend on this function and not on
    // that schema.
    manager.TableNameById = [](int id) { return id == 12 ? QStringLiteral("tbDocSale") : QString(); };
    EXPECT_EQ(DocumentCardInterfaceName(12), QStringLiteral("fiDocSaleCard"));
    EXPECT_EQ(DocumentCardInterface(12), saleCard);
    EXPECT_EQ(DocumentCardInterfaceName(14), QString());
    EXPECT_EQ(DocumentCardInterface(14), nullptr);
}

// A sale's header as its card holds it.
class DocumentLinkValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        schema.loadFromXML(QString::fromUtf8(kRulesSchema));
        header.addField(QStringLiteral("id"), TFieldType::Integer);
        header.addField(QStringLiteral("docNo"), TFieldType::String, 20);
        header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
        // Not one of the six linked values. The exact size check in the first test would fail if
        // other header fields got into the list.
        header.addField(QStringLiteral("amount"), TFieldType::Float);
        header.open();
        header.append();
        header.fieldByName(QStringLiteral("id"))->setAsInteger(345);
        header.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Р-00017"));
        header.fieldByName(QStringLiteral("docDt"))->setAsDateTime(dt);
        header.fieldByName(QStringLiteral("amount"))->setAsFloat(171.5);
        header.post();
    }

    TDatabaseStructure schema{nullptr};
    TDataSet header;
    // Initialised with the object, so it is ready when SetUp writes it into the header. The test
    // later expects the same value back.
    const QDateTime dt{QDate(2025, 3, 2), QTime(17, 30)};
};

TEST_F(DocumentLinkValuesTest, SixPairsInTheirOrderNameTheSourceByItsJournalKey)
{
    const QVariantList values = DocumentLinkValues(header, *schema.getTable(QStringLiteral("tbDocSale")));
    // Fatal on purpose, because the checks below index up to 11. Pair i has its name at 2 * i and
    // its value at 2 * i + 1.
    ASSERT_EQ(values.size(), 12);
    const QStringList names = {QStringLiteral("base_docJourn_id"),       QStringLiteral("base_docJourn_docNo"),
                               QStringLiteral("base_docJourn_docId"),    QStringLiteral("base_docJourn_docDt"),
                               QStringLiteral("base_docJourn_table_id"), QStringLiteral("base_docJourn_table_caption")};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(values[2 * i].toString(), names[i]) << i;
    // The journal key is the table id, a hyphen and the record's id: table 12 and record 345 give
    // "12-345". Both parts also travel separately, at 5 and 9.
    EXPECT_EQ(values[1].toString(), QStringLiteral("12-345"));
    EXPECT_EQ(values[3].toString(), QStringLiteral("Р-00017"));
    EXPECT_EQ(values[5].toLongLong(), 345);
    EXPECT_EQ(values[7].toDateTime(), dt);
    EXPECT_EQ(values[9].toInt(), 12);
    EXPECT_EQ(values[11].toString(), QStringLiteral("Реализация товаров и услуг"));
}

TEST_F(DocumentLinkValuesTest, TheKeyTakesTheTableOfTheSourceNotAnyDocumentTable)
{
    // The header is the same sale record. Only the table's description differs, so the key's first
    // part, the table id and the caption must come from that argument while 345 still comes from
    // the header.
    const QVariantList values = DocumentLinkValues(header, *schema.getTable(QStringLiteral("tbDocEntrance")));
    EXPECT_EQ(values[1].toString(), QStringLiteral("14-345"));
    EXPECT_EQ(values[9].toInt(), 14);
    EXPECT_EQ(values[11].toString(), QStringLiteral("Поступление товаров"));
}

TEST_F(DocumentLinkValuesTest, AnUndatedSourceGivesANullDate)
{
    header.edit();
    header.fieldByName(QStringLiteral("docDt"))->clear();
    header.post();
    const QVariantList values = DocumentLinkValues(header, *schema.getTable(QStringLiteral("tbDocSale")));
    // Position 7 is still the date's slot: an empty date keeps its place in the list instead of
    // shifting the pairs after it.
    EXPECT_TRUE(values[7].isNull());
}

} // namespace
