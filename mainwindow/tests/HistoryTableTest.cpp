// The change history viewer's query pieces and its field chooser, over a
// schema of its own: what each kind of field adds to the query, which fields
// a table shows first and which the chooser offers.

#include "core/query/DatabaseStructure.h"
#include "mainwindow/HistoryTableInterfaces.h"
#include "mainwindow/fmHistoryTableFields.h"
#include "testsupport/SuiteLabels.h"

#include <QListWidget>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(HistoryTableQuery, "unit");
ZX_SUITE_LABELS(HistoryTableFieldsDialog, "unit");

using namespace zx;

namespace {

// A catalogue with history (tbStaff) referring to a table with history
// (tbDept) and one without (tbCity); a document and its lines; a table with
// neither a name nor a parent.
const char* const kHtSchemaXml = R"(<?xml version="1.0"?>
<tables>
  <table>
    <name>tbStaff</name><caption>Сотрудники</caption><tableType>1</tableType><table_id>1</table_id>
    <hasHistoryTable>true</hasHistoryTable>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>name</name><caption>ФИО</caption><type>12</type></field>
      <field><name>dept_id</name><caption>Отдел</caption><type>4</type></field>
      <field><name>city_id</name><caption>Город</caption><type>4</type></field>
      <field><name>note</name><caption>Примечание</caption><type>-1</type></field>
      <field><name>photo</name><caption>Фото</caption><type>2004</type></field>
      <field><name>raw</name><caption>Образ</caption><type>-4</type></field>
      <field><name>isActive</name><caption>Работает</caption><type>5</type><guiType>Check</guiType></field>
      <field><name>password</name><type>12</type></field>
      <field><name>sys_ins</name><caption>Создано</caption><type>93</type></field>
      <field><name>sync_unload</name><caption>Выгрузка</caption><type>4</type></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_staff_dept</name><fields>dept_id</fields><refTable>tbDept</refTable><refFields>id</refFields></fk>
      <fk><name>fk_staff_city</name><fields>city_id</fields><refTable>tbCity</refTable><refFields>id</refFields></fk>
    </fkConstraints>
  </table>
  <table>
    <name>tbDept</name><tableType>1</tableType><table_id>2</table_id><hasHistoryTable>true</hasHistoryTable>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>name</name><type>12</type></field>
    </fields>
  </table>
  <table>
    <name>tbCity</name><tableType>1</tableType><table_id>3</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>title</name><type>12</type></field>
    </fields>
  </table>
  <table>
    <name>tbDocOrder</name><tableType>3</tableType><table_id>4</table_id><hasHistoryTable>true</hasHistoryTable>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>docNo</name><caption>Номер</caption><type>12</type></field>
      <field><name>docDate</name><caption>Дата</caption><type>91</type></field>
      <field><name>docDt</name><caption>Время</caption><type>93</type></field>
      <field><name>postingDt</name><caption>Проведено</caption><type>93</type></field>
      <field><name>actError</name><caption>Ошибки</caption><type>-1</type></field>
      <field><name>amount</name><caption>Сумма</caption><type>8</type></field>
    </fields>
  </table>
  <table>
    <name>tbDocOrderLine</name><tableType>4</tableType><table_id>5</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>docOrder_id</name><type>4</type></field>
      <field><name>name</name><type>12</type></field>
    </fields>
    <parentTables><p><name>tbDocOrder</name><fieldName>docOrder_id</fieldName></p></parentTables>
  </table>
  <table>
    <name>tbTally</name><tableType>4</tableType><table_id>6</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>qty</name><type>4</type></field>
    </fields>
  </table>
</tables>)";

class HistoryTableQuery : public ::testing::Test {
protected:
    void SetUp() override { schema.loadFromXML(QString::fromUtf8(kHtSchemaXml)); }

    // The field's query part as one text: select lines, query columns, the
    // grid's bindings, editor and check mark.
    QString golden(const char* table, const char* field)
    {
        const TFieldStructure* f = schema.getTable(QLatin1String(table))->findField(QLatin1String(field));
        const THistoryFieldQuery q = HistoryFieldQuery(*f, schema);
        QStringList out = q.selectLines;
        for (const THistoryFieldQuery::QueryColumn& c : q.queryColumns)
            out << (c.lookup ? QStringLiteral("LJ ") : QStringLiteral("COL ")) + c.expression + QStringLiteral(" AS ")
                       + c.alias;
        out << QStringLiteral("GRID %1 / %2 | %3 | %4 | %5")
                   .arg(q.oldAlias, q.newAlias, q.caption, q.editorKind.isEmpty() ? QStringLiteral("-") : q.editorKind,
                        q.check ? QStringLiteral("check") : QStringLiteral("-"));
        return out.join(u'\n');
    }

    TDatabaseStructure schema{nullptr};
};

TEST_F(HistoryTableQuery, EachKindOfFieldAddsItsSelectLinesAndColumns)
{
    struct Case {
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"name",
         ", case when isDeleted = 1 then null when ch_name = 1 then new_name else old_name end as new_name\n"
         ", old_name\n"
         "COL Main.old_name AS old_name\n"
         "COL Main.new_name AS new_name\n"
         "GRID old_name / new_name | ФИО | - | -"},
        {"note",
         ", case when isDeleted = 1 then null when ch_note = 1 then new_note else old_note end as new_note\n"
         ", old_note\n"
         "COL Main.old_note AS old_note\n"
         "COL Main.new_note AS new_note\n"
         "GRID old_note / new_note | Примечание | Memo | -"},
        {"photo",
         ", case when isDeleted = 1 then null when ch_photo = 1 then new_photo else old_photo end as new_photo\n"
         ", old_photo\n"
         "COL Main.old_photo AS old_photo\n"
         "COL Main.new_photo AS new_photo\n"
         "GRID old_photo / new_photo | Фото | Memo | -"},
        {"isActive",
         ", case when isDeleted = 1 then null when ch_isActive = 1 then new_isActive else old_isActive end as "
         "new_isActive\n"
         ", old_isActive\n"
         "COL Main.old_isActive AS old_isActive\n"
         "COL Main.new_isActive AS new_isActive\n"
         "GRID old_isActive / new_isActive | Работает | - | check"},
        {"dept_id",
         ", case when isDeleted = 1 then null when ch_dept_id = 1 then new_dept_id else old_dept_id end as "
         "new_dept_id\n"
         ", old_dept_id\n"
         "COL coalesce(({O select * from (}select {F first 1}{M top 1} old_name from htbDept where rec_id = "
         "Main.old_dept_id and tm >= Main.tm order by tm{O ) where rownum <= 1}), (select name from tbDept where id "
         "= Main.old_dept_id) ) AS old_dept_id\n"
         "COL coalesce(({O select * from (}select {F first 1}{M top 1} old_name from htbDept where rec_id = "
         "Main.new_dept_id and tm > Main.tm order by tm{O ) where rownum <= 1}), (select name from tbDept where id "
         "= Main.new_dept_id) ) AS new_dept_id\n"
         "GRID old_dept_id / new_dept_id | Отдел | - | -"},
        {"city_id",
         ", case when isDeleted = 1 then null when ch_city_id = 1 then new_city_id else old_city_id end as "
         "new_city_id\n"
         ", old_city_id\n"
         "LJ Main.old_city_id tbCity id title AS old_city_id_\n"
         "LJ Main.new_city_id tbCity id title AS new_city_id_\n"
         "GRID old_city_id_ / new_city_id_ | Город | - | -"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(golden("tbStaff", c.field), QString::fromUtf8(c.expected)) << c.field;
}

TEST_F(HistoryTableQuery, TheFromTextReadsThePeriodOfTheHistoryTable)
{
    EXPECT_EQ(HistoryFromText(QStringLiteral("tbStaff"), {QStringLiteral(", old_name"), QStringLiteral(", x")}),
              QStringLiteral("(select 'h' || cast(id as varChar(10)) as id, tm, sys_ins, user_id, sys_user_id, rec_id, "
                             "case when isDeleted=1 then 3 else 2 end as dbAction_id \n, old_name\n, x from htbStaff "
                             "where tm between ?dt0_1 and ?dt0_2 ) Main"));
}

TEST_F(HistoryTableQuery, TheDefaultFieldsFollowTheTableType)
{
    struct Case {
        const char* table;
        QStringList expected;
    };
    const Case cases[] = {
        {"tbDocOrder", {QStringLiteral("docNo"), QStringLiteral("docDt")}},
        {"tbDocOrderLine", {QStringLiteral("docOrder_id")}}, // the link, though it has a name
        {"tbStaff", {QStringLiteral("name")}},
        {"tbTally", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryDefaultFields(*schema.getTable(QLatin1String(c.table))), c.expected) << c.table;
}

class HistoryTableFieldsDialog : public HistoryTableQuery {};

TEST_F(HistoryTableFieldsDialog, TheChooserLeavesOutServiceBinaryAndUncaptionedFields)
{
    QStringList staff;
    for (const THistoryChoosableField& f : TfmHistoryTableFields::choosableFields(*schema.getTable("tbStaff")))
        staff << f.name;
    // Not id, sys_ins, sync_unload (service), photo and raw (binary), password (no caption).
    EXPECT_EQ(staff, QStringList({"name", "dept_id", "city_id", "note", "isActive"}));

    QStringList order;
    for (const THistoryChoosableField& f : TfmHistoryTableFields::choosableFields(*schema.getTable("tbDocOrder")))
        order << f.name;
    EXPECT_EQ(order, QStringList({"docNo", "docDt", "amount"}));
}

TEST_F(HistoryTableFieldsDialog, TickedNamesComeBackInSchemaOrder)
{
    TfmHistoryTableFields dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Отображаемые поля"));
    EXPECT_EQ(dialog.size(), QSize(581, 525));
    // Given out of order, with a name the chooser does not offer.
    dialog.setFields(*schema.getTable("tbStaff"), {"isActive", "NAME", "password"});
    ASSERT_EQ(dialog.list()->count(), 5);
    EXPECT_EQ(dialog.list()->item(0)->text(), QStringLiteral("ФИО"));
    EXPECT_EQ(dialog.checkedFields(), QStringList({"name", "isActive"}));
    dialog.list()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.checkedFields(), QStringList({"name", "dept_id", "isActive"}));
    dialog.setAll(true);
    EXPECT_EQ(dialog.checkedFields().size(), 5);
    dialog.setAll(false);
    EXPECT_TRUE(dialog.checkedFields().isEmpty());
}

} // namespace
