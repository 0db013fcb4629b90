// A folder tree's root row has no key: with the option set, the rows of the
// top level hang under it instead of standing beside it.

#include "framework/grid/DataSetModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Five records in a fixed order that the tests address by number: 1 Напитки, 2 Номенклатура, 3
// Горячие, 4 Снеки, 5 Вторая без кода. Records 2 and 5 have Null ids; only 3 has a parent. The
// members are declared source first, so the tester and the tree are destroyed before the model and
// dataset they watch.
class NullKeyRootTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        ds.addField("parent_id", TFieldType::Integer);
        ds.addField("name", TFieldType::String, 50);
        ds.open();
        add(1, 0, "Напитки");
        add(0, 0, "Номенклатура"); // the root row
        add(2, 1, "Горячие");
        add(3, 0, "Снеки");
        add(0, 0, "Вторая без кода");
        tree.setSourceModel(&model);
        tree.setFields("id", "parent_id");
    }

    void add(int id, int parent, const char* name)
    {
        ds.append();
        // Zero stands for Null: the field is left unset, so the record has no key or no parent at
        // all instead of the value 0.
        if (id)
            ds.fieldByName("id")->setAsInteger(id);
        if (parent)
            ds.fieldByName("parent_id")->setAsInteger(parent);
        ds.fieldByName("name")->setAsString(QString::fromUtf8(name));
        ds.post();
    }

    QStringList namesUnder(const QModelIndex& parent) const
    {
        QStringList out;
        const int nameColumn = model.columnOf("name");
        for (int r = 0; r < tree.rowCount(parent); ++r)
            out << tree.index(r, nameColumn, parent).data().toString();
        return out;
    }

    TDataSet ds;
    DataSetModel model{&ds};
    SelfRefTreeProxyModel tree;
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(NullKeyRootTree, TopRowsHangUnderTheFirstRowWithoutKey)
{
    EXPECT_EQ(namesUnder({}), (QStringList{"Напитки", "Номенклатура", "Снеки", "Вторая без кода"}));

    tree.setNullParentsUnderNullKey(true);
    ASSERT_EQ(namesUnder({}), (QStringList{"Номенклатура"}));
    const QModelIndex root = tree.index(0, 0);
    // A second row without a key is a leaf, not a second root.
    EXPECT_EQ(namesUnder(root), (QStringList{"Напитки", "Снеки", "Вторая без кода"}));
    EXPECT_EQ(namesUnder(tree.indexOfKey(TJValue(1))), (QStringList{"Горячие"}));
    EXPECT_EQ(tree.indexOfKey(TJValue(1)).parent(), root);

    // Rows leaving keep the shape.
    ds.setRecNo(4);
    // Record 4 is Снеки, a child of the root row, so only the list under the root shrinks.
    ds.deleteRecord();
    EXPECT_EQ(namesUnder(root), (QStringList{"Напитки", "Вторая без кода"}));

    tree.setNullParentsUnderNullKey(false);
    EXPECT_EQ(namesUnder({}), (QStringList{"Напитки", "Номенклатура", "Вторая без кода"}));
}

TEST_F(NullKeyRootTree, WithoutARowWithoutKeyNothingChanges)
{
    // The later record goes first: deleting record 2 before it would make record 5 number 4.
    ds.setRecNo(5);
    ds.deleteRecord();
    ds.setRecNo(2);
    ds.deleteRecord();
    tree.setNullParentsUnderNullKey(true);
    // With both keyless rows gone there is nothing to hang under, so rows without a parent stay at
    // the top; Горячие is still below Напитки.
    EXPECT_EQ(namesUnder({}), (QStringList{"Напитки", "Снеки"}));
}

} // namespace
