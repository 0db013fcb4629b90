#pragma once

// A new record made from scratch as its user makes it: a card opened for a
// new record (or a list's new row), only what the user must fill filled, then
// saved; what reached the server is read back. Shared by the test programs of
// every subsystem that owns directories.

#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "testsupport/ConnectionKit.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace zx::test {

// A value the user gives a field: a text as typed, or, for a lookup (the
// field its shown name), a "select" whose first row gives the chosen record's
// id and shown name, as the chooser would.
struct TNewRecordFill {
    const char* field;
    const char* value;
};

// A directory's new record: the card opened as new, the header fields and at
// most one row of one table page filled.
struct TNewRecordCase {
    const char* card;
    // The update table the record lands in, keyed by "id".
    const char* table;
    std::vector<TNewRecordFill> header;
    const char* page = nullptr;
    std::vector<TNewRecordFill> pageRow = {};
};

// A list without a card whose new rows are typed into its grid.
struct TNewListRowCase {
    const char* list;
    const char* table;
    std::vector<TNewRecordFill> row;
    // The field of table that finds the saved row by the text given to it.
    const char* findBy = "name";
};

inline void FillNewRecord(TDataSet& t, const TSelection* sel, TJTransport& connection,
                          const std::vector<TNewRecordFill>& fills)
{
    if (!t.isEditing())
        t.edit();
    for (const TNewRecordFill& fill : fills) {
        const QString field = QString::fromUtf8(fill.field);
        const QString value = QString::fromUtf8(fill.value);
        if (!value.startsWith(QLatin1String("select "), Qt::CaseInsensitive)) {
            TField* f = t.findField(field);
            ASSERT_TRUE(f) << fill.field;
            f->setAsString(value);
            continue;
        }
        const TModalPair* pair = sel ? sel->findModalPair(field) : nullptr;
        ASSERT_TRUE(pair) << fill.field << " is no lookup";
        TJTable chosen;
        chosen.JClient = &connection;
        chosen.SQL = {value};
        chosen.selectFromDB(30);
        ASSERT_FALSE(chosen.isEmpty()) << fill.value;
        ASSERT_GE(chosen.fieldCount(), 2) << fill.value;
        t.fieldByName(pair->idAlias)->setValue(chosen.field(0)->value());
        t.fieldByName(pair->nameAlias)->setAsString(chosen.field(1)->asString());
    }
}

// The header rows the card marks required that the fills leave out: a case
// must give every one of them, as the user must.
inline QStringList RequiredRowsLeftOut(const TfmCard& card, const std::vector<TNewRecordFill>& fills)
{
    QStringList out;
    const TInspectorModel* model = card.cardEdit->inspectorModel();
    for (int id = 0; id < model->rowTotal(); ++id) {
        const TInspectorModel::Row& row = model->row(id);
        if (row.isCategory || !row.required || model->isRowReadOnly(id))
            continue;
        bool given = false;
        for (const TNewRecordFill& fill : fills)
            given = given || row.fieldName.compare(QString::fromUtf8(fill.field), Qt::CaseInsensitive) == 0;
        if (!given)
            out << row.fieldName;
    }
    return out;
}

// Fills the new record of an open card as the case says and saves it; the
// message the save raised, empty when it saved.
inline QString FillAndSaveNewRecord(TfmCard& card, TJTransport& connection, const TNewRecordCase& c)
{
    FillNewRecord(card.table, &card.selection(), connection, c.header);
    if (c.page) {
        TJTable* rows = card.getTableByPage(QString::fromUtf8(c.page));
        EXPECT_TRUE(rows) << c.page;
        if (!rows)
            return QStringLiteral("<no page>");
        rows->append();
        FillNewRecord(*rows, dynamic_cast<TSelection*>(rows->selection), connection, c.pageRow);
        rows->post();
    }
    try {
        card.apply(true);
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// The saved record's id, as the card holds it after the save.
inline QString SavedRecordId(const TfmCard& card)
{
    TField* id = card.table.findField(QStringLiteral("id"));
    return id && !id->isNull() ? id->asString() : QStringLiteral("null");
}

// The checks every directory's case makes: the case fills every row the card
// marks required, the record saves, and its row is on the server. The saved
// id.
inline QString ExpectNewRecordSaved(TfmCard& card, TJTransport& connection, const TNewRecordCase& c)
{
    EXPECT_EQ(RequiredRowsLeftOut(card, c.header).join(u','), QString()) << "the case fills every required row";
    EXPECT_EQ(FillAndSaveNewRecord(card, connection, c), QString());
    const QString id = SavedRecordId(card);
    EXPECT_EQ(FirstRowText(connection,
                           QStringLiteral("select count(*) from %1 where id = %2").arg(QLatin1String(c.table), id)),
              QStringLiteral("1"))
        << "id " << id.toStdString();
    return id;
}

} // namespace zx::test
