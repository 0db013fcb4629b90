// The list form against zx-server: a goods directory with its folder tree and
// a flat list of sales, loaded, navigated, edited, posted row by row,
// refreshed one row at a time, deleted, refused by the user's rights and
// reopened with the layout the user left.

#include "framework/forms/fmTable.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/dxGridManager.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QPointer>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>

ZX_SUITE_LABELS(FmTableEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kRefusal = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");

// Rows are changed, so the suite has a server of its own.
class FmTableEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpClient(client));
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        m_previousTable = accessValidator().tbAccess();
        m_previousLogin = accessValidator().login();
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));

        fiGoods = new TFmInterface(&owner, QStringLiteral("fiGoods"));
        fiGoods->FormClass = QLatin1String(TfmTable::kFormClass);
        fiGoods->Caption = QStringLiteral("Номенклатура");
        fiGoods->OnFormCreate = [](TFmCreateArgs& a) {
            TSelection& sel = *a.sel;
            TCoverTarget& list = *static_cast<TfmTable*>(a.fm);
            sel.treeMode = true;
            sel.tableName = QStringLiteral("tbNomenclature");
            sel.from = QStringLiteral("tbNomenclature Main");
            sel.orderBy = QStringLiteral("Main.id");
            sel.addCol(QStringLiteral("Main.id"));
            sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            sel.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*"));
            sel.addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("*"));
            column(list, sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")), "Наименование");
            column(list, sel.addCol(QStringLiteral("Main.marking"), QString(), QStringLiteral("*")), "Артикул");
        };

        fiSales = new TFmInterface(&owner, QStringLiteral("fiSales"));
        fiSales->FormClass = QLatin1String(TfmTable::kFormClass);
        fiSales->Caption = QStringLiteral("Реализация");
        fiSales->OnFormCreate = [](TFmCreateArgs& a) {
            TSelection& sel = *a.sel;
            TCoverTarget& list = *static_cast<TfmTable*>(a.fm);
            sel.tableName = QStringLiteral("tbDocSale");
            sel.from = QStringLiteral("tbDocSale Main");
            sel.orderBy = QStringLiteral("Main.id");
            sel.addCol(QStringLiteral("Main.id"));
            sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            column(list, sel.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*")), "№ | Документ");
            column(list, sel.addCol(QStringLiteral("Main.docDate"), QString(), QStringLiteral("*")),
                   "Дата | Документ");
            column(list, sel.addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("*")),
                   "Дата и время | Документ");
            column(list, sel.addCol(QStringLiteral("Main.note"), QString(), QStringLiteral("*")), "Примечание");
        };
    }
    void TearDown() override
    {
        forms.clear();
        manager.reset();
        accessValidator().setTbAccess(m_previousTable);
        accessValidator().setLogin(m_previousLogin);
    }

    static void column(TCoverTarget& list, TSelectionColumn* col, const char* caption)
    {
        TCoverColumnSpec spec;
        spec.alias = col->alias;
        spec.caption = QString::fromUtf8(caption);
        spec.format = QStringLiteral("###,###,##0.##");
        list.addCoverColumn(spec);
    }

    // The list as TFmInterface::open makes it, after its first timer tick.
    TfmTable* open(TFmInterface* fi)
    {
        manager->request().requestInterface = fi;
        manager->request().requestModal = false;
        auto form = std::unique_ptr<TfmTable>(TfmTable::create(&client));
        manager->addForm(form.get());
        form->Timer->stop();
        form->timerTick();
        forms.push_back(std::move(form));
        return forms.back().get();
    }

    // Closes the form as the user does and lets it go.
    void close(TfmTable* form)
    {
        form->close();
        forms.erase(std::remove_if(forms.begin(), forms.end(), [form](const auto& f) { return f.get() == form; }),
                    forms.end());
    }

    static std::set<int> ids(const TfmTable& form)
    {
        std::set<int> out;
        const TField* id = form.table.fieldByName(QStringLiteral("id"));
        for (int r = 0; r < form.table.recordCount(); ++r)
            out.insert(int(id->valueAt(form.table.recordAt(r)).toInt64()));
        return out;
    }

    QString value(const QString& sql) { return FirstRowText(client, sql); }

    void exec(const QString& sql) { RunSQL(client, sql); }

    QTemporaryDir dir;
    TJClient client;
    std::unique_ptr<TfmManager> manager;
    TMemoryRightsTable rights;
    QObject owner;
    TFmInterface* fiGoods = nullptr;
    TFmInterface* fiSales = nullptr;
    std::vector<std::unique_ptr<TfmTable>> forms;

private:
    TRightsTable* m_previousTable = nullptr;
    QString m_previousLogin;
};

// ---- Opening -----------------------------------------------------------------------

TEST_F(FmTableEndToEnd, OpenedThroughItsInterfaceTheListLoadsOnItsFirstTimerTick)
{
    TfmTable::registerFormClass(client);
    QWidget* opened = fiSales->open({}, QStringLiteral("0"), false);
    auto* f = qobject_cast<TfmTable*>(opened);
    ASSERT_NE(f, nullptr);
    QPointer<TfmTable> guard(f);
    EXPECT_EQ(f->windowTitle(), "Реализация");
    EXPECT_TRUE(fiSales->isOpenForm(f));
    // Created, not loaded yet: the first tick loads it.
    EXPECT_FALSE(f->table.active());
    EXPECT_TRUE(f->firstLoad);
    const QDeadlineTimer deadline(30000);
    while (guard && !f->table.active() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(f->table.active());
    EXPECT_FALSE(f->firstLoad);
    EXPECT_FALSE(f->Timer->isActive());
    // The first row is current; the marked sale is not listed.
    EXPECT_EQ(f->table.recNo(), 1);
    EXPECT_FALSE(f->table.locate(QStringLiteral("id"), TJValue(5)));
    // A second opening of the list shows the same window.
    EXPECT_EQ(fiSales->open({}, QStringLiteral("0"), false), opened);

    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_TRUE(fiSales->openForms().empty());
    TfmTable::unregisterFormClass();
}

// ---- Folders -----------------------------------------------------------------------

TEST_F(FmTableEndToEnd, FolderTreeChoosesTheRowsAndTheSwitchesAddOrDropFoldersAndMarkedRows)
{
    TfmTable* f = open(fiGoods);
    // The tree: every folder and the root row named after the table (the
    // confectionery folders 30-32 and the spare parts 50 among them).
    EXPECT_EQ(f->tbTree.recordCount(), 9);
    EXPECT_TRUE(f->treeList->isVisibleTo(f));
    EXPECT_TRUE(f->currentFolderId().isNull());
    EXPECT_EQ(f->treeList->currentFolderName(), "Номенклатура");
    // The root row: the top level, folders included.
    EXPECT_EQ(ids(*f), (std::set<int>{1, 3, 4, 15, 30, 50}));
    EXPECT_EQ(f->stRecords->text(), "Записей: 6");
    // The state picture stands for the text of its column: folders and
    // elements differ.
    const int picture = f->grid->modelColumnOf(f->gridLayout().findColumn(QStringLiteral("colImage")));
    ASSERT_GE(picture, 0);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(1)));
    const TGridCellDrawArgs folderCell =
        f->grid->cellDrawArgs(f->grid->viewModel()->index(f->table.recNo() - 1, picture));
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(15)));
    const TGridCellDrawArgs elementCell =
        f->grid->cellDrawArgs(f->grid->viewModel()->index(f->table.recNo() - 1, picture));
    EXPECT_FALSE(folderCell.picture.isNull());
    EXPECT_TRUE(folderCell.text.isEmpty());
    EXPECT_NE(folderCell.picture.cacheKey(), elementCell.picture.cacheKey());

    ASSERT_TRUE(f->treeList->locateFolder(TJValue(2)));
    EXPECT_EQ(ids(*f), (std::set<int>{10, 11, 17, 6037}));

    // A marked row shows only while the switch is pressed.
    ASSERT_TRUE(f->treeList->locateFolder(TJValue(3)));
    EXPECT_EQ(ids(*f), (std::set<int>{14}));
    f->mnShowDeleted->trigger();
    EXPECT_EQ(ids(*f), (std::set<int>{14, 16}));
    f->mnShowDeleted->trigger();
    EXPECT_EQ(ids(*f), (std::set<int>{14}));

    // Without folders, a folder's subfolders leave the list.
    ASSERT_TRUE(f->treeList->locateFolder(TJValue(1)));
    EXPECT_EQ(ids(*f), (std::set<int>{2, 12, 13}));
    f->mnShowFolder->trigger();
    EXPECT_EQ(ids(*f), (std::set<int>{12, 13}));

    // Without the tree the whole table shows, its folders hidden still.
    f->mnShowTree->trigger();
    EXPECT_FALSE(f->treeList->isVisibleTo(f));
    EXPECT_EQ(ids(*f), (std::set<int>{10, 11, 12, 13, 14, 15, 17, 33, 34, 35, 36, 37, 51, 52, 53, 6037}));
}

// The folder tree widens until the names it shows read whole ("Кондитерские
// изделия" is wider than the tree opens); once the user drags its edge, the
// width he left stays, as folders open and when the list opens again.
TEST_F(FmTableEndToEnd, TheFolderTreeShowsItsNamesWholeUntilTheUserSizesIt)
{
    const auto shown = [](TfmTable* list) {
        list->resize(1000, 600);
        list->show();
        QTest::qWait(50);
    };
    TfmTable* f = open(fiGoods);
    shown(f);
    EXPECT_GT(f->treeList->width(), 200);
    EXPECT_LE(f->treeList->namesWidth(), f->treeList->width());

    // The user drags the splitter, as a drag moves it.
    const int total = f->Splitter->sizes().value(0) + f->Splitter->sizes().value(1);
    f->Splitter->setSizes({120, total - 120});
    emit f->Splitter->splitterMoved(120, 1);
    const int narrowed = f->treeList->width();
    f->treeList->expandAll();
    ASSERT_TRUE(f->treeList->locateFolder(TJValue(30)));
    QTest::qWait(50);
    EXPECT_EQ(f->treeList->width(), narrowed);
    close(f);

    TfmTable* again = open(fiGoods);
    shown(again);
    EXPECT_EQ(again->treeList->width(), narrowed);
}

TEST_F(FmTableEndToEnd, MovingTheTreeWithAnUnpostedRowAsksAndStaysOnTheFolder)
{
    TScriptedPrompt prompt{idCancel, idNo};
    TPromptServiceScope scope(&prompt);
    TfmTable* f = open(fiGoods);
    ASSERT_TRUE(f->treeList->locateFolder(TJValue(2)));
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(11)));
    f->table.edit();
    f->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Чай зелёный"));

    // Cancel: the tree goes back, the list is neither reloaded nor posted.
    f->treeList->locateFolder(TJValue(3));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения?");
    EXPECT_EQ(f->currentFolderId().toInt64(), 2);
    EXPECT_EQ(ids(*f), (std::set<int>{10, 11, 17, 6037}));
    EXPECT_EQ(f->table.state(), TDataSetState::Edit);
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("name"))->asString(), "Чай зелёный");

    // No: the change is dropped and the list stays on its folder.
    f->treeList->locateFolder(TJValue(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(f->currentFolderId().toInt64(), 2);
    EXPECT_EQ(f->table.state(), TDataSetState::Browse);
    EXPECT_EQ(value("select name from tbNomenclature where id = 11"), "Чай");

    // Nothing pending: the move goes through without a question.
    f->treeList->locateFolder(TJValue(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(ids(*f), (std::set<int>{14}));
}

TEST_F(FmTableEndToEnd, ReopenedListReturnsToTheFolderAndTheLayoutTheUserLeft)
{
    TfmTable* f = open(fiGoods);
    ASSERT_TRUE(f->treeList->locateFolder(TJValue(2)));
    GridLayoutModel& layout = f->gridLayout();
    const int marking = layout.findColumn(QStringLiteral("Column_marking"));
    ASSERT_GE(marking, 0);
    layout.column(marking).width = 177;
    layout.column(marking).visible = false;
    f->mnShowFolder->setChecked(false);
    close(f);

    TfmTable* again = open(fiGoods);
    EXPECT_EQ(again->currentFolderId().toInt64(), 2);
    EXPECT_EQ(ids(*again), (std::set<int>{10, 11, 17, 6037}));
    EXPECT_FALSE(again->mnShowFolder->isChecked());
    const int restored = again->gridLayout().findColumn(QStringLiteral("Column_marking"));
    ASSERT_GE(restored, 0);
    EXPECT_EQ(again->gridLayout().column(restored).width, 177);
    EXPECT_FALSE(again->gridLayout().column(restored).visible);
}

// ---- Posting -----------------------------------------------------------------------

TEST_F(FmTableEndToEnd, EditedRowIsPostedAndAnInsertedOneGetsTheServersId)
{
    TfmTable* f = open(fiSales);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(4)));
    f->table.edit();
    f->table.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("Отгрузка в кредит"));
    f->applyClick();
    EXPECT_EQ(f->table.state(), TDataSetState::Browse);
    EXPECT_EQ(f->lastPostedKey, "4");
    EXPECT_EQ(value("select note from tbDocSale where id = 4"), "Отгрузка в кредит");

    f->newElementClick();
    ASSERT_EQ(f->table.state(), TDataSetState::Insert);
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
    f->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Р-100"));
    f->table.fieldByName(QStringLiteral("docDate"))->setValue(TJValue::fromDays(45800));
    f->table.fieldByName(QStringLiteral("docDt"))->setValue(TJValue::fromDays(45800.5));
    const int before = f->table.recordCount();
    f->table.post();
    const qint64 id = f->table.fieldByName(QStringLiteral("id"))->value().toInt64();
    ASSERT_GT(id, 5);
    EXPECT_EQ(f->lastPostedKey, QString::number(id));
    EXPECT_EQ(value(QStringLiteral("select docNo, isDeleted from tbDocSale where id = %1").arg(id)), "Р-100 0");
    // The new row is in the list once, read back from the server.
    EXPECT_EQ(f->table.recordCount(), before);
    EXPECT_EQ(f->stRecords->text(), QStringLiteral("Записей: %1").arg(before));
}

TEST_F(FmTableEndToEnd, FailedPostKeepsTheUsersEditInTheGrid)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmTable* f = open(fiSales);
    DataSetModel* model = f->grid->dataSetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(3)));
    const int row = model->currentRow();
    const int note = model->columnOf(QStringLiteral("note"));
    const int docDt = model->columnOf(QStringLiteral("docDt"));
    ASSERT_GE(note, 0);
    ASSERT_GE(docDt, 0);
    // The moment may not be empty: the server refuses the row. (The number
    // may: the server gives the sale one.)
    const QVariant stamp = model->data(model->index(row, docDt), Qt::EditRole);
    ASSERT_TRUE(model->setData(model->index(row, note), QStringLiteral("Срочно")));
    ASSERT_TRUE(model->setData(model->index(row, docDt), QVariant()));
    EXPECT_FALSE(model->submit());
    ASSERT_EQ(prompt.questions().size(), 1);
    // Told in the words of the list, not the engine's.
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Не заполнено поле \"Дата и время\"."));
    EXPECT_EQ(f->table.state(), TDataSetState::Edit);
    EXPECT_EQ(model->data(model->index(row, note)).toString(), "Срочно");
    EXPECT_EQ(value("select docNo, note from tbDocSale where id = 3"), "Р-003 null");

    // Put right, the same row goes through.
    ASSERT_TRUE(model->setData(model->index(row, docDt), stamp));
    EXPECT_TRUE(model->submit());
    EXPECT_EQ(value("select docNo, note from tbDocSale where id = 3"), "Р-003 Срочно");
}

TEST_F(FmTableEndToEnd, RightsRefuseTheLoadThePostAndTheDeleteAndTheRowStays)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    accessValidator().setLogin(QStringLiteral("ivanov"));
    rights.setRows({{kRightsObjectInterface, "Sales", 1, 0, 0, 0}, {kRightsObjectInterface, "Goods", 1, 0, 0, 0}});
    TfmTable* f = open(fiSales);
    ASSERT_TRUE(f->table.active());
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(2)));
    f->table.edit();
    f->table.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("без права"));
    try {
        f->table.post();
        ADD_FAILURE() << "posted without the right to edit";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kRefusal);
    }
    EXPECT_EQ(f->table.state(), TDataSetState::Edit);
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("note"))->asString(), "без права");
    f->table.cancel();
    EXPECT_EQ(value("select note from tbDocSale where id = 2"), "null");

    // The deletion: the button is off, and the data-set's own delete is refused too.
    EXPECT_FALSE(f->btDelete->isEnabled());
    EXPECT_THROW(f->table.deleteRecord(), Error);
    EXPECT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(value("select count(*) from tbDocSale where id = 2"), "1");

    // The server's deletion mark is an edit too: refused, nothing is sent.
    TfmTable* goods = open(fiGoods);
    ASSERT_TRUE(goods->treeList->locateFolder(TJValue(4)));
    rights.setRows({{kRightsObjectInterface, "Goods", 1, 1, 0, 1}});
    try {
        goods->setDeletedMark(goods->tbTree, true);
        ADD_FAILURE() << "marked without the right to edit";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kRefusal);
    }
    EXPECT_EQ(value("select isDeleted from tbNomenclature where id = 4"), "0");
    rights.setRows({{kRightsObjectInterface, "Goods", 1, 0, 1, 0}});
    goods->setDeletedMark(goods->tbTree, true);
    EXPECT_NE(value("select isDeleted from tbNomenclature where id = 4"), "0");
    goods->setDeletedMark(goods->tbTree, false);
    EXPECT_EQ(value("select isDeleted from tbNomenclature where id = 4"), "0");

    // Without the right to view, the list does not load.
    rights.setRows({{kRightsObjectInterface, "Sales", 0, 0, 0, 0}});
    try {
        f->refreshTable();
        ADD_FAILURE() << "loaded without the right to view";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kRefusal);
    }
}

// ---- One row at a time -------------------------------------------------------------

TEST_F(FmTableEndToEnd, OneRowRefreshMergesTheRowOrDropsItWithoutResettingTheGrid)
{
    exec("insert into tbDocSale (id, docNo, docDate, docDt) values (7001, 'О-1', '2025-04-01', '2025-04-01 10:00:00')");
    exec("insert into tbDocSale (id, docNo, docDate, docDt) values (7002, 'О-2', '2025-04-01', '2025-04-01 11:00:00')");
    TfmTable* f = open(fiSales);
    QAbstractItemModel* model = f->grid->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const int count = f->table.recordCount();
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(7001)));

    // Changed by someone else: the row takes the server's values.
    exec("update tbDocSale set note = 'снаружи' where id = 7002");
    f->refreshTable(QStringLiteral("7002"));
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(7002)));
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("note"))->asString(), "снаружи");
    EXPECT_EQ(f->table.recordCount(), count);

    // A row added elsewhere joins the list.
    exec("insert into tbDocSale (id, docNo, docDate, docDt) values (7003, 'О-3', '2025-04-02', '2025-04-02 10:00:00')");
    f->refreshTable(QStringLiteral("7003"));
    EXPECT_EQ(f->table.recordCount(), count + 1);
    EXPECT_EQ(inserted.count(), 1);

    // Marking a row posts it; it no longer meets the list's condition and
    // leaves the list, while the server keeps it.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(7001)));
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    f->deleteRestoreClick();
    EXPECT_FALSE(f->table.locate(QStringLiteral("id"), TJValue(7001)));
    EXPECT_EQ(value("select isDeleted from tbDocSale where id = 7001"), "7001");
    EXPECT_EQ(f->table.recordCount(), count);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // While a row is being edited the refresh waits.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(7002)));
    f->table.edit();
    exec("update tbDocSale set note = 'ещё раз' where id = 7002");
    f->refreshTable(QStringLiteral("7002"));
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("note"))->asString(), "снаружи");
    f->table.cancel();
}

TEST_F(FmTableEndToEnd, DeleteAsksThenRemovesTheRowOnTheServer)
{
    exec("insert into tbDocSale (id, docNo, docDate, docDt) values (7101, 'У-1', '2025-05-01', '2025-05-01 10:00:00')");
    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    TfmTable* f = open(fiSales);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(7101)));
    const int count = f->table.recordCount();
    f->deleteClick();
    EXPECT_EQ(f->table.recordCount(), count);
    EXPECT_EQ(value("select count(*) from tbDocSale where id = 7101"), "1");
    f->deleteClick();
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().text, "Запись будет удалена.");
    EXPECT_EQ(f->table.recordCount(), count - 1);
    EXPECT_EQ(f->stRecords->text(), QStringLiteral("Записей: %1").arg(count - 1));
    EXPECT_EQ(value("select count(*) from tbDocSale where id = 7101"), "0");
}

} // namespace

// ---- Column widths -----------------------------------------------------------------

TEST_F(FmTableEndToEnd, ColumnsOpenAsWideAsTheirLoadedNamesAndAStoredWidthStays)
{
    // Names under a short caption beside a check column with a long one.
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiNames"));
    fi->FormClass = QLatin1String(TfmTable::kFormClass);
    fi->OnFormCreate = [](TFmCreateArgs& a) {
        TSelection& sel = *a.sel;
        TCoverTarget& list = *static_cast<TfmTable*>(a.fm);
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        sel.orderBy = QStringLiteral("Main.id");
        sel.addCol(QStringLiteral("Main.id"));
        column(list, sel.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*")),
               "Доступ ко всем организациям");
        column(list, sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")), "Имя");
    };
    TfmTable* f = open(fi);
    ASSERT_TRUE(f->table.active());
    const QFontMetrics metrics(f->grid->font());
    const TField* name = f->table.fieldByName(QStringLiteral("name"));
    int longest = 0;
    for (int r = 0; r < f->table.recordCount(); ++r)
        longest = std::max(longest, metrics.horizontalAdvance(name->valueAt(f->table.recordAt(r)).toString()));
    ASSERT_GT(longest, metrics.horizontalAdvance(QStringLiteral("Имя")) + 16)
        << "the names must be wider than their caption";
    GridLayoutModel& layout = f->gridLayout();
    const int column = layout.findColumn(QStringLiteral("Column_name"));
    ASSERT_GE(column, 0);
    // The delegate draws the whole name, with its margins, without eliding it.
    EXPECT_GE(layout.column(column).width, longest + CellTextMargin(*f->grid));

    // What the user made of the column (dragging its edge) comes back instead.
    f->grid->header(TGridPaneSide::Center)->resizeSection(f->grid->columnOf(QStringLiteral("name")), 40);
    ASSERT_EQ(layout.column(column).width, 40);
    close(f);
    TfmTable* again = open(fi);
    EXPECT_EQ(again->gridLayout().column(again->gridLayout().findColumn(QStringLiteral("Column_name"))).width, 40);
}
