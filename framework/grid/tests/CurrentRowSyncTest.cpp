#include "framework/grid/CurrentRowSync.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GroupingProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

using namespace zx;

namespace {

class CurrentRowSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField("id", TFieldType::Integer);
        ds.addField("kind", TFieldType::String, 20);
        ds.addField("name", TFieldType::String, 50);
        ds.open();
        const std::vector<std::pair<const char*, const char*>> rows = {
            {"b", "Кофе"}, {"a", "Чай"}, {"b", "Вода"}, {"a", "Сок"}};
        int id = 0;
        for (const auto& [kind, name] : rows) {
            ds.append();
            ds.fieldByName("id")->setAsInteger(++id);
            ds.fieldByName("kind")->setAsString(QString::fromUtf8(kind));
            ds.fieldByName("name")->setAsString(QString::fromUtf8(name));
            ds.post();
        }
        ds.first();
    }

    QString storedName(int row) const
    {
        return DataSetModel::cellText(*ds.fieldByName("name"), ds.recordAt(row));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    TDataSet ds;
    DataSetModel model{&ds};
};

TEST_F(CurrentRowSyncTest, SelectionAndCursorFollowEachOther)
{
    QItemSelectionModel selection(&model);
    CurrentRowSync sync(&model, &selection);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    selection.setCurrentIndex(model.index(2, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.recNo(), 3);
    ds.last();
    EXPECT_EQ(selection.currentIndex().row(), 3);
    EXPECT_EQ(selection.currentIndex().column(), 1);
    EXPECT_TRUE(selection.isRowSelected(3, QModelIndex()));
    // A scroll handler that moves elsewhere wins over the click.
    ds.AfterScroll = [](TDataSet& d) {
        if (d.recNo() == 2)
            d.setRecNo(1);
    };
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(selection.currentIndex().row(), 0);
}

TEST_F(CurrentRowSyncTest, LeavingARowPostsIt)
{
    QItemSelectionModel selection(&model);
    CurrentRowSync sync(&model, &selection);
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("Латте")));
    selection.setCurrentIndex(model.index(3, 2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(storedName(0), QStringLiteral("Латте"));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(CurrentRowSyncTest, ARefusedPostPutsTheSelectionBackAndLosesNothing)
{
    QItemSelectionModel selection(&model);
    CurrentRowSync sync(&model, &selection);
    int refusals = 1;
    ds.BeforePost = [&](TDataSet&) {
        if (refusals-- > 0)
            throw Error(QStringLiteral("Запись не сохранена"));
    };
    selection.setCurrentIndex(model.index(1, 2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(model.setData(model.index(1, 2), QStringLiteral("Улун")));
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    EXPECT_EQ(selection.currentIndex().row(), 1);
    EXPECT_EQ(selection.currentIndex().column(), 2);
    EXPECT_TRUE(selection.isRowSelected(1, QModelIndex()));
    EXPECT_FALSE(selection.isRowSelected(3, QModelIndex()));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.state(), TDataSetState::Edit);
    EXPECT_EQ(ds.fieldByName("name")->asString(), QStringLiteral("Улун"));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Запись не сохранена"));

    // Once the handler accepts, the same move goes through with the typed value.
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(storedName(1), QStringLiteral("Улун"));
}

TEST_F(CurrentRowSyncTest, WorksThroughAGroupingProxy)
{
    GroupingProxyModel groups;
    groups.setSourceModel(&model);
    groups.setGroupColumns({1});
    QAbstractItemModelTester tester(&groups, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&groups);
    CurrentRowSync sync(&model, &selection);
    // Row 0 of the dataset ("Кофе", kind b) is the first row of the second group.
    const QModelIndex groupB = groups.index(1, 0);
    EXPECT_EQ(selection.currentIndex(), groups.index(0, 0, groupB));
    selection.setCurrentIndex(groups.index(1, 0, groupB), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.recNo(), 3);
    // A group row is not a record: the cursor stays.
    selection.setCurrentIndex(groups.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(ds.recNo(), 3);
    ds.setRecNo(4);
    EXPECT_EQ(selection.currentIndex(), groups.index(1, 0, groups.index(0, 0)));
    EXPECT_EQ(sync.sourceRow(selection.currentIndex()), 3);
    // Regrouping rebuilds the proxy; the selection finds the record again.
    ds.edit();
    ds.fieldByName("kind")->setAsString(QStringLiteral("c"));
    ds.post();
    ASSERT_EQ(groups.rowCount(), 3);
    EXPECT_EQ(selection.currentIndex(), groups.index(0, 0, groups.index(2, 0)));
}

} // namespace
