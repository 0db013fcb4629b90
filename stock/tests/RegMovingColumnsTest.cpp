// The columns of a register page of the movements window, derived from the
// register's field names over a small schema: what is hidden, how each kind
// of reference shows and which references are left out.

#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "stock/registers/RegMovingColumns.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(RegMovingColumns, "unit");

using namespace zx;

namespace {

// A register with every kind of field: the hidden ones in mixed case, a
// journal key, a document reference, named references (one through a
// prefix), a reference to a table with neither a number nor a name, and
// plain values.
const char* const kSchema =
    "<t>"
    "<table><name>tbRegTest</name><caption>Тестовый регистр</caption><tableType>4</tableType><table_id>1</table_id>"
    "<fields>"
    "<field><name>ID</name></field>"
    "<field><name>table_id</name><caption>Таблица</caption></field>"
    "<field><name>docID</name></field>"
    "<field><name>docNo</name></field>"
    "<field><name>docDt</name><caption>Дата документа</caption></field>"
    "<field><name>DOCDT_</name></field>"
    "<field><name>warehouse_id</name><caption>Склад</caption></field>"
    "<field><name>parent_nomenclature_id</name><caption>Родитель</caption></field>"
    "<field><name>posting_docJourn_id</name><caption>Партия</caption></field>"
    "<field><name>base_docShift_id</name><caption>Основание</caption></field>"
    "<field><name>tableRegister_id</name><caption>Связь</caption></field>"
    "<field><name>quantity_in</name></field>"
    "</fields></table>"
    "<table><name>tbWarehouse</name><tableType>1</tableType><table_id>2</table_id>"
    "<fields><field><name>id</name></field><field><name>name</name><caption>Наименование</caption></field></fields>"
    "</table>"
    "<table><name>tbNomenclature</name><tableType>1</tableType><table_id>3</table_id>"
    "<fields><field><name>id</name></field><field><name>name</name></field></fields></table>"
    "<table><name>tbDocJourn</name><tableType>4</tableType><table_id>4</table_id>"
    "<fields><field><name>id</name></field><field><name>docNo</name></field></fields></table>"
    "<table><name>tbDocShift</name><tableType>3</tableType><table_id>5</table_id>"
    "<fields><field><name>id</name></field><field><name>docNo</name></field></fields></table>"
    "<table><name>tbTableRegister</name><tableType>4</tableType><table_id>6</table_id>"
    "<fields><field><name>id</name></field><field><name>table_id</name></field></fields></table>"
    "<table><name>tbRegBroken</name><tableType>4</tableType><table_id>7</table_id>"
    "<fields><field><name>id</name></field><field><name>shelf_id</name></field></fields></table>"
    "</t>";

QString describe(const TRegMovingColumn& c)
{
    switch (c.kind) {
    case TRegMovingColumn::Kind::Plain:
        return QStringLiteral("plain ") + c.field + QStringLiteral(" '") + c.caption + u'\'';
    case TRegMovingColumn::Kind::Journ:
        return QStringLiteral("journ ") + c.prefix + QStringLiteral(" '") + c.caption + u'\'';
    case TRegMovingColumn::Kind::Document:
        return QStringLiteral("document ") + c.prefix + u' ' + c.refTable + QStringLiteral(" '") + c.caption + u'\'';
    case TRegMovingColumn::Kind::Lookup:
        return QStringLiteral("lookup ") + c.prefix + u' ' + c.refTable + QStringLiteral(" '") + c.nameCaption
            + QStringLiteral(" | ") + c.caption + u'\'';
    }
    return QString();
}

} // namespace

TEST(RegMovingColumns, EachFieldShowsAsItsNameSays)
{
    TDatabaseStructure schema(nullptr);
    schema.loadFromXML(QString::fromUtf8(kSchema));
    QStringList got;
    for (const TRegMovingColumn& c : RegMovingColumns(*schema.getTable(QStringLiteral("tbRegTest")), schema))
        got << describe(c);
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("plain docDt 'Дата документа'"),
                       QStringLiteral("lookup warehouse tbWarehouse 'Наименование | Склад'"),
                       // The table is named after the part after the last "_".
                       QStringLiteral("lookup parent_nomenclature tbNomenclature 'name | Родитель'"),
                       QStringLiteral("journ posting_docJourn 'Партия'"),
                       QStringLiteral("document base_docShift tbDocShift 'Основание'"),
                       // tbTableRegister has neither a number nor a name: left out.
                       QStringLiteral("plain quantity_in 'quantity_in'"),
                   }));
}

TEST(RegMovingColumns, AReferenceToATableTheSchemaLacksStopsTheForm)
{
    TDatabaseStructure schema(nullptr);
    schema.loadFromXML(QString::fromUtf8(kSchema));
    try {
        RegMovingColumns(*schema.getTable(QStringLiteral("tbRegBroken")), schema);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Table \"tbshelf\" not found (TDatabaseStructure.getTable).");
    }
}
