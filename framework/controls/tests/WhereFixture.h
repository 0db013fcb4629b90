// A small goods list for the filter editor and the field picker: a main table
// that keeps folders, a lookup to goods groups (which refer to kinds), a
// joined supplier table, an external table and a document table.
#pragma once

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace zx::test {

// The literal holds UTF-8 captions and is decoded with fromUtf8 when WhereGrid loads it. The
// foreign keys form the paths a picker can follow: tbGoods.group_id to tbGoodsGroup, then kind_id
// to tbKind; client_id to tbClient; and parent_id back to tbGoods itself. tbExt and tbDocX take
// part in no foreign key. The grid below also uses Main columns such as qty, dt and note, which
// tbGoods does not declare here.
inline const char* const kWhereSchemaXml = R"(<?xml version="1.0"?>
<tables>
  <table><name>tbGoods</name><caption>Товары</caption><tableType>1</tableType><table_id>1</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>sync_unload</name><type>4</type></field>
      <field><name>isDeleted</name><type>4</type></field>
      <field><name>parent_id</name><caption>Папка</caption><type>4</type></field>
      <field><name>isFolder</name><type>5</type></field>
      <field><name>name</name><caption>Наименование</caption><type>12</type></field>
      <field><name>price</name><caption>Цена</caption><type>8</type></field>
      <field><name>group_id</name><caption>Группа</caption><type>4</type></field>
      <field><name>client_id</name><caption>Поставщик</caption><type>4</type></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_goods_parent</name><fields>parent_id</fields><refTable>tbGoods</refTable><refFields>id</refFields></fk>
      <fk><name>fk_goods_group</name><fields>group_id</fields><refTable>tbGoodsGroup</refTable><refFields>id</refFields></fk>
      <fk><name>fk_goods_client</name><fields>client_id</fields><refTable>tbClient</refTable><refFields>id</refFields></fk>
    </fkConstraints>
  </table>
  <table><name>tbGoodsGroup</name><caption>Группы товаров</caption><tableType>1</tableType><table_id>2</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>name</name><caption>Наименование</caption><type>12</type></field>
      <field><name>kind_id</name><caption>Вид</caption><type>4</type></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_group_kind</name><fields>kind_id</fields><refTable>tbKind</refTable><refFields>id</refFields></fk>
    </fkConstraints>
  </table>
  <table><name>tbKind</name><caption>Виды</caption><tableType>1</tableType><table_id>3</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>name</name><caption>Название вида</caption><type>12</type></field>
    </fields>
  </table>
  <table><name>tbClient</name><caption>Клиенты</caption><tableType>1</tableType><table_id>4</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>name</name><caption>Наименование</caption><type>12</type></field>
      <field><name>inn</name><caption>ИНН</caption><type>12</type></field>
    </fields>
  </table>
  <table><name>tbExt</name><caption>Внешняя</caption><tableType>1</tableType><table_id>5</table_id><isExternal>1</isExternal>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>sync_unload</name><type>4</type></field>
      <field><name>parent_id</name><type>4</type></field>
      <field><name>isFolder</name><type>5</type></field>
      <field><name>name</name><caption>Имя</caption><type>12</type></field>
    </fields>
  </table>
  <table><name>tbDocX</name><caption>Документ</caption><tableType>3</tableType><table_id>6</table_id>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField></field>
      <field><name>docNum</name><type>4</type></field>
      <field><name>docNo</name><caption>Номер</caption><type>12</type></field>
    </fields>
  </table>
</tables>)";

// The grid of the goods list: its selection, its loaded rows and the schema.
struct WhereGrid {
    // Declared before sel, so it is destroyed after it: the selection is handed this object's
    // address and must not outlive it.
    TDatabaseStructure schema{nullptr};
    TSelection sel;
    TJTable table;

    // With bands set, name and price go under "Товар", qty and dt under "Учёт", and the remaining
    // columns keep an empty band, so one fixture serves both flat and banded layouts.
    explicit WhereGrid(bool bands = false)
    {
        schema.loadFromXML(QString::fromUtf8(kWhereSchemaXml));
        sel.setSchema(&schema);
        sel.setTable(&table);
        sel.tableName = QStringLiteral("tbGoods");
        // The supplier is joined by hand in the from text, under the alias Cl that the client_name
        // column uses. The group lookup is absent here because AddLJColumn adds that join further
        // down.
        sel.from = QStringLiteral("tbGoods Main left join tbClient Cl on Cl.id = Main.client_id");
        column("Main.name", "name", "Наименование", bands ? "Товар" : "");
        column("Main.price", "price", "Цена", bands ? "Товар" : "");
        column("Main.qty", "qty", "Количество", bands ? "Учёт" : "");
        column("Main.dt", "dt", "Дата", bands ? "Учёт" : "");
        column("Main.active", "active", "Активен", "");
        column("Main.note", "note", "Примечание", "");
        // An empty caption is deliberate data: it gives tests a column that has an alias and a
        // loaded field but no title.
        column("Main.hidden", "hidden", "", "");
        // The first argument packs the local key, the lookup table, its key and the field to show;
        // the second is the column alias. The alias of the join itself is not chosen here, so
        // tests read it through groupJoinAlias().
        TSelectionColumn* group = sel.AddLJColumn(QStringLiteral("Main.group_id tbGoodsGroup id name"),
                                                  QStringLiteral("group_name"));
        group->caption = QStringLiteral("Группа");
        column("Cl.name", "client_name", "Поставщик", "");

        // The field names repeat the nine selection aliases one for one, which is what ties a
        // selection column to its loaded data. Add a column above and its field here together.
        // Fields are declared before open().
        table.addField(QStringLiteral("name"), TFieldType::String, 100);
        table.addField(QStringLiteral("price"), TFieldType::Float);
        table.addField(QStringLiteral("qty"), TFieldType::Integer);
        table.addField(QStringLiteral("dt"), TFieldType::DateTime);
        table.addField(QStringLiteral("active"), TFieldType::Boolean);
        table.addField(QStringLiteral("note"), TFieldType::Memo);
        table.addField(QStringLiteral("hidden"), TFieldType::String, 10);
        table.addField(QStringLiteral("group_name"), TFieldType::String, 100);
        table.addField(QStringLiteral("client_name"), TFieldType::String, 100);
        table.setTrackChanges(false);
        table.open();
    }

    // Narrow strings are taken as UTF-8, so Cyrillic captions can be written directly. An empty
    // band string leaves the column without a band title.
    void column(const char* expression, const char* alias, const char* caption, const char* band)
    {
        TSelectionColumn* c = sel.addCol(QString::fromUtf8(expression), QString::fromUtf8(alias));
        c->caption = QString::fromUtf8(caption);
        c->band = QString::fromUtf8(band);
    }

    // name may be null for a Null cell.
    void row(const char* name, double price = 0, int qty = 0)
    {
        // Fields not set below keep whatever append() gives them. A null name skips the
        // assignment, while "" is stored as a string; price and qty are written even when they are
        // the default 0.
        table.append();
        if (name)
            table.fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(name));
        table.fieldByName(QStringLiteral("price"))->setAsFloat(price);
        table.fieldByName(QStringLiteral("qty"))->setAsInteger(qty);
        table.post();
    }

    // The lookup result is dereferenced unchecked, which relies on the constructor having added
    // the group_name column.
    QString groupJoinAlias() const { return sel.findLeftJoinByColumnAlias(QStringLiteral("group_name"))->alias; }
};

// Runs f and turns its outcome into text that a test can compare. An Error yields its message; a
// normal return yields the marker "<no error>", so even an Error with an empty message stays
// distinguishable. Exceptions of other types pass through to the caller.
inline QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Acts on the next modal dialog once ready() says it is the one; the dialog
// is closed afterwards whatever the step did, so that exec() returns.
inline void WhenModal(std::function<bool(QDialog*)> ready, std::function<void(QDialog*)> act)
{
    // The timer has no parent and outlives this call, so the callback must delete it on every path
    // that ends the wait. Call WhenModal before exec(): the dialog's own event loop is what
    // delivers the ticks.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Shared because the callback is stored as a copy; the wait is limited to 20000 ms, polled
    // every 20 ms.
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, act, deadline] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Read once per tick so that the tests below agree with each other even if the deadline
        // passes between them.
        const bool late = deadline->hasExpired();
        // Before the deadline, a missing or unready dialog just means another tick. After it,
        // ready() is no longer asked: without a dialog the wait ends here, and with one the code
        // falls through to close it.
        if (!dialog || (!late && !ready(dialog))) {
            if (late) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before act() because act() may run an event loop of its own, where another tick
        // would start the step again. deleteLater() is used since the timer is still emitting the
        // signal being handled.
        timer->stop();
        timer->deleteLater();
        // On a timeout the step is skipped but the dialog is still closed below, so the test fails
        // on its expectations instead of hanging in exec().
        if (!late)
            act(dialog);
        // If act() has already accepted or closed the dialog, its result is kept. The pointer is
        // used after act(), so the step must not delete the dialog.
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    timer->start();
}

} // namespace zx::test
