// Reading the operators' handheld forms: the rules a form's text goes
// through before the card shows it.

#include "core/text/Error.h"
#include "fleet/documents/OperatorFormXml.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

// Feeds small form texts to TOperatorFormXml and pins what comes out: header values, product rows
// for snacks and drinks, material rows for fillers, and the ids for the name query. The
// constructor parses the text and throws Error on a bad one; free functions then turn the form
// into QVariantMap rows, with product names supplied as a hash. Many cases set an XML fragment
// beside the whole expected row as one string, so a key that should be absent is tested as
// strictly as a value.
ZX_SUITE_LABELS(OperatorFormXml, "unit");

using namespace zx;

namespace {

// QVariantMap iterates in key order, so expected strings must list their keys sorted. A key with
// an empty value still prints as key=, which tells it from a key that is absent.
QString ofRowText(const QVariantMap& row)
{
    QStringList parts;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    return parts.join(QLatin1Char(' '));
}

// Builds a form with a single snack cell and returns its row. The cell's text goes in unescaped,
// so callers pass XML elements, not plain text.
QVariantMap ofSnack(const QString& cell, const QHash<int, QString>& names = {})
{
    const TOperatorFormXml form(QStringLiteral("<f><snack><c>") + cell + QStringLiteral("</c></snack></f>"));
    const QList<QVariantMap> rows = operatorFormProductRows(form, names);
    EXPECT_EQ(rows.size(), 1);
    // value(0) gives an empty map when there is no row, so a wrong count is reported without
    // indexing out of range.
    return rows.value(0);
}

QVariantMap ofFiller(const QString& container, const QHash<int, QString>& names = {})
{
    const TOperatorFormXml form(QStringLiteral("<f><filler><c>") + container + QStringLiteral("</c></filler></f>"));
    const QList<QVariantMap> rows = operatorFormMaterialRows(form, names);
    EXPECT_EQ(rows.size(), 1);
    return rows.value(0);
}

} // namespace

TEST(OperatorFormXml, AnEmptyFormHasNoRowsNoNoteAndTheInventoryTicked)
{
    // Text that is empty, blank or a bare root counts as a form with nothing filled in, not as a
    // reading error.
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("<form/>")}) {
        const TOperatorFormXml form(text);
        EXPECT_TRUE(form.note().isEmpty());
        EXPECT_EQ(form.snackInventory(), 1);
        EXPECT_EQ(form.complaintAmount(), 0.0);
        EXPECT_TRUE(operatorFormProductRows(form, {}).isEmpty());
        EXPECT_TRUE(operatorFormMaterialRows(form, {}).isEmpty());
        EXPECT_TRUE(form.nomenclatureIds().isEmpty());
    }
}

TEST(OperatorFormXml, HeaderValuesReadAsTheHandheldWritesThem)
{
    struct Case {
        const char* xml;
        double amount;
        int inventory;
    } cases[] = {
        {"<f><complaint_amount>12,5</complaint_amount></f>", 12.5, 1},
        {"<f><complaint_amount>12.5</complaint_amount><snack_inventory>0</snack_inventory></f>", 12.5, 0},
        {"<f><complaint_amount>много</complaint_amount><snack_inventory>да</snack_inventory></f>", 0, 1},
        {"<f><complaint_amount>nan</complaint_amount></f>", 0, 1},
    };
    for (const Case& c : cases) {
        const TOperatorFormXml form(QString::fromUtf8(c.xml));
        EXPECT_EQ(form.complaintAmount(), c.amount) << c.xml;
        EXPECT_EQ(form.snackInventory(), c.inventory) << c.xml;
    }
    EXPECT_EQ(TOperatorFormXml(QStringLiteral("<f><note>Заедает &amp; гудит</note></f>")).note(),
              QStringLiteral("Заедает & гудит"));
}

TEST(OperatorFormXml, SnackCellQuantitiesAndTheirFinalRest)
{
    // The final rest is rest - out - complaint + in, absent parts counting 0. An in of 1,5 reads
    // -1, giving 2 - 1 = 1. In the last case the sum is 4294967294, above the 32-bit maximum, so
    // final_rest is left out while both quantities stay. A rest of 0 drops its key, yet an in of 0
    // is kept.
    struct Case {
        const char* cell;
        const char* row;
    } cases[] = {
        // Found 5, 2 out, 1 returned, 8 in: 10 left.
        {"<no>4</no><rest>5</rest><out>2</out><complaint>1</complaint><in>8</in>",
         "cell=4 complaint=1 final_rest=10 id=1 in_quantity=8 isSnack=1 nomenclature= out_quantity=2 rest=5"},
        // Nothing found and nothing else: both rests empty.
        {"<no>4</no><rest>0</rest>", "cell=4 id=1 isSnack=1 nomenclature="},
        // Emptied: the final rest is empty, the quantities stay.
        {"<no>4</no><rest>3</rest><out>3</out><in>0</in>",
         "cell=4 id=1 in_quantity=0 isSnack=1 nomenclature= out_quantity=3 rest=3"},
        // A quantity that is not whole reads -1 and counts so.
        {"<no>x</no><rest>2</rest><in>1,5</in>",
         "cell=-1 final_rest=1 id=1 in_quantity=-1 isSnack=1 nomenclature= rest=2"},
        // The new capacity only above 0.
        {"<no>1</no><vol>0</vol>", "cell=1 id=1 isSnack=1 nomenclature="},
        {"<no>1</no><vol>12</vol><product>Чипсы</product>", "cell=1 id=1 isSnack=1 new_volume=12 nomenclature=Чипсы"},
        // Sums that do not fit a whole-number column stay empty.
        {"<no>1</no><rest>2147483647</rest><in>2147483647</in>",
         "cell=1 id=1 in_quantity=2147483647 isSnack=1 nomenclature= rest=2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ofRowText(ofSnack(QString::fromUtf8(c.cell))), QString::fromUtf8(c.row)) << c.cell;
}

TEST(OperatorFormXml, NewProductsByTheirValues)
{
    const QHash<int, QString> names{{14, QStringLiteral("Чипсы")}};
    // The wording for 0 depends on whether the place is a cell or a container. -1 and an empty
    // value give no text. An id missing from the hash, or text that is no number, appears inside
    // the not-found message just as written.
    struct Case {
        const char* value;
        bool container;
        const char* shown; // null: empty
    } cases[] = {
        {"0", false, "ПУСТАЯ ЯЧЕЙКА"},
        {"0", true, "ПУСТОЙ КОНТЕЙНЕР"},
        {"14", false, "Чипсы"},
        {"14", true, "Чипсы"},
        {"999", false, "НОМЕНКЛАТУРА 999 НЕ НАЙДЕНА"},
        {"12a", false, "НОМЕНКЛАТУРА 12a НЕ НАЙДЕНА"},
        {"1); delete from tbVM", false, "НОМЕНКЛАТУРА 1); delete from tbVM НЕ НАЙДЕНА"},
        {"-1", false, nullptr},
        {"", true, nullptr},
    };
    for (const Case& c : cases) {
        const QString shown = operatorFormNewName(QString::fromUtf8(c.value), names, c.container);
        EXPECT_EQ(shown, c.shown ? QString::fromUtf8(c.shown) : QString()) << c.value;
    }
    // On the pages: drinks and containers as snacks.
    EXPECT_EQ(ofSnack(QStringLiteral("<new_nomenclature_id>0</new_nomenclature_id>")).value("new_nomenclature"),
              QStringLiteral("ПУСТАЯ ЯЧЕЙКА"));
    // -1 leaves the key out of the row instead of setting it to an empty text.
    EXPECT_FALSE(ofSnack(QStringLiteral("<new_nomenclature_id>-1</new_nomenclature_id>")).contains("new_nomenclature"));
    EXPECT_EQ(ofFiller(QStringLiteral("<new_nomenclature_id>0</new_nomenclature_id>")).value("new_nomenclature"),
              QStringLiteral("ПУСТОЙ КОНТЕЙНЕР"));
    // A drink row carries the new product's id and price, but the 9 written as rest does not reach
    // it.
    const TOperatorFormXml drinks(
        QStringLiteral("<f><drink><c><no>3</no><new_nomenclature_id>14</new_nomenclature_id><price>50</price>"
                       "<rest>9</rest></c></drink></f>"));
    EXPECT_EQ(ofRowText(operatorFormProductRows(drinks, names).value(0)),
              QStringLiteral("cell=3 id=1 isSnack=0 new_nomenclature=Чипсы new_nomenclature_id=14 nomenclature= price=50"));
}

// Only whole numbers reach the statement, each once, from all three lists.
TEST(OperatorFormXml, TheNameQueryTakesWholeNumbersOnly)
{
    // In document order 14 is taken; 0, 12a, -1 and the empty cell are passed over; the second 14
    // is a repeat; 10 is taken; the text with brackets is no number; 17 is taken. First appearance
    // sets the order.
    const TOperatorFormXml form(QStringLiteral(
        "<f><snack><c><new_nomenclature_id>14</new_nomenclature_id></c><c><new_nomenclature_id>0</new_nomenclature_id>"
        "</c><c><new_nomenclature_id>12a</new_nomenclature_id></c><c><new_nomenclature_id>-1</new_nomenclature_id></c>"
        "<c/></snack><drink><c><new_nomenclature_id>14</new_nomenclature_id></c><c><new_nomenclature_id>10"
        "</new_nomenclature_id></c></drink><filler><c><new_nomenclature_id>1) or (1=1</new_nomenclature_id></c>"
        "<c><new_nomenclature_id>17</new_nomenclature_id></c></filler></f>"));
    EXPECT_EQ(form.nomenclatureIds(), (QList<int>{14, 10, 17}));
    EXPECT_EQ(operatorFormNamesSql(form.nomenclatureIds()),
              QStringLiteral("select id, name from tbNomenclature where id in (14,10,17)"));
    // No ids give no statement at all, since an empty in () is not standard SQL; a caller has to
    // check for the empty text.
    EXPECT_TRUE(operatorFormNamesSql({}).isEmpty());
}

TEST(OperatorFormXml, PricePairsTakeEitherSeparatorAndOnlyWhatIsWritten)
{
    // A written price becomes a number, so 45,50 prints as 45.5. Unreadable text gives 0, while an
    // element with no content gives no key.
    struct Case {
        const char* cell;
        const char* row;
    } cases[] = {
        {"<price>45,50</price><new_price>50.25</new_price>", "new_price=50.25 price=45.5"},
        {"<card2_price>abc</card2_price>", "card2_price=0"},
        {"<new_card_price>30</new_card_price>", "new_card_price=30"},
        {"<price1></price1><new_price1/>", ""},
    };
    for (const Case& c : cases) {
        QVariantMap row = ofSnack(QString::fromUtf8(c.cell));
        // These keys belong to the row whatever its prices, so they are removed to leave the price
        // pairs alone for comparison.
        for (const char* fixed : {"id", "isSnack", "cell", "nomenclature"})
            row.remove(QLatin1String(fixed));
        EXPECT_EQ(ofRowText(row), QString::fromUtf8(c.row)) << c.cell;
    }
}

TEST(OperatorFormXml, ContainerQuantities)
{
    // Unlike a snack cell, a container reads in as a decimal, multiplies it by the factor and
    // rounds: 0.2 * 1000 = 200, and the final rest is 120 - 20 + 200 = 300. A final rest of 0, as
    // in 20 - 20, is left out. 1e300 * 1e300 overflows a double to infinity, so there is no
    // in_quantity to write.
    struct Case {
        const char* container;
        const char* row;
    } cases[] = {
        // 1.5 kg loaded by the kilogram: 1500 g.
        {"<no>1</no><in>1.5</in><factor>1000</factor>", "container=1 id=1 in_quantity=1500 nomenclature="},
        // A comma decimal is read too (the handheld's locale).
        {"<no>1</no><in>1,5</in><factor>1000</factor>", "container=1 id=1 in_quantity=1500 nomenclature="},
        // Halves to even; no factor counts 1.
        {"<no>1</no><in>2.5</in>", "container=1 id=1 in_quantity=2 nomenclature="},
        {"<no>1</no><in>3.5</in><factor>x</factor>", "container=1 id=1 in_quantity=4 nomenclature="},
        // Rest, out and in make the final rest; nothing found, no final rest.
        {"<no>2</no><inventory_rest>120</inventory_rest><out>20</out><in>0.2</in><factor>1000</factor>",
         "container=2 final_rest=300 id=1 in_quantity=200 inventory_rest=120 nomenclature= out_quantity=20"},
        {"<no>2</no><out>20</out><in>5</in>", "container=2 id=1 in_quantity=5 nomenclature= out_quantity=20"},
        {"<no>2</no><inventory_rest>20</inventory_rest><out>20</out>",
         "container=2 id=1 inventory_rest=20 nomenclature= out_quantity=20"},
        // An out that is a decimal reads -1 as a whole number.
        {"<no>2</no><out>2.5</out>", "container=2 id=1 nomenclature= out_quantity=-1"},
        // Loads past any whole number are left out rather than wrapped.
        {"<no>2</no><in>1e300</in><factor>1e300</factor>", "container=2 id=1 nomenclature="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ofRowText(ofFiller(QString::fromUtf8(c.container))), QString::fromUtf8(c.row)) << c.container;
}

TEST(OperatorFormXml, RowsAreNumberedPerList)
{
    // The children are called a and b here and c elsewhere: a list's child elements count as cells
    // whatever their tag. The id restarts in the drink list, so it identifies a row only together
    // with isSnack.
    const TOperatorFormXml form(QStringLiteral("<f><snack><a><no>5</no></a><b><no>6</no></b></snack>"
                                               "<drink><a><no>1</no></a></drink></f>"));
    const QList<QVariantMap> rows = operatorFormProductRows(form, {});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("id").toInt(), 1);
    EXPECT_EQ(rows[1].value("id").toInt(), 2);
    EXPECT_EQ(rows[2].value("id").toInt(), 1);
    EXPECT_EQ(rows[2].value("isSnack").toInt(), 0);
}

TEST(OperatorFormXml, TextThatIsNotAFormIsRefusedWithItsPlace)
{
    // Three ways to fail: a text cut off inside an element, no markup at all, and a closing tag
    // that does not match.
    for (const char* bad : {"<form><note>Без конца", "просто текст", "<a></b>"}) {
        try {
            TOperatorFormXml form{QString::fromUtf8(bad)};
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка чтения XML бланка (строка "))) << bad;
        }
    }
    // The note alone has the maximum length, so the tags around it push the text past the limit.
    // The XML is well formed, which leaves size as the reason for refusal.
    const QString huge = QStringLiteral("<f><note>") + QString(kOperatorFormMaxXml, QLatin1Char('x'))
                         + QStringLiteral("</note></f>");
    try {
        TOperatorFormXml form{huge};
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Бланк слишком велик"))) << qPrintable(e.message());
    }
}
