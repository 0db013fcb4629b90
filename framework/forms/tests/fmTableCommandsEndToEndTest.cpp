// The list form's commands against zx-server: a lookup cell that opens the
// goods list as a chooser and receives the choice, deletion marks of folders
// with and without their contents, a copied record, the filter editor and
// the print callback, the list's own print forms and where the print menu
// opens.

#include "framework/forms/fmTable.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/fmSearchDialog.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmWhere.h"
#include "framework/controls/frWhereCondition.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/dialogs/fmFolderSelection.h"
#include "framework/dialogs/fmIsDeletedDialog.h"
#include "framework/forms/Cover.h"
#include "framework/forms/CoverGUI.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>

ZX_SUITE_LABELS(FmTableCommandsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Waits, while a modal loop runs, for the chooser list to be shown and
// loaded, then acts on it; a chooser still open afterwards is cancelled so
// that the loop ends.
void WhenChooserLoaded(std::function<void(TfmTable*)> act)
{
    // The timer has no parent and lives on after this function returns, because the caller opens
    // the chooser next and blocks in its modal loop. It deletes itself in its own slot.
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        TfmTable* chooser = nullptr;
        // A chooser is a visible top-level list whose interface has chooser() set; that keeps the
        // list that opened it from being taken for one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TfmTable*>(w); t && t->isVisible() && t->fmInterface && t->fmInterface->chooser())
                chooser = t;
        const bool late = deadline->hasExpired();
        // Until the deadline, a missing chooser or one whose table is not yet active means another
        // try in 20 ms. After 20 seconds waiting ends, so a test fails on its expectations instead
        // of hanging.
        if (!late && (!chooser || !chooser->table.active()))
            return;
        // Stopped before acting: if the action lets events run, a further tick would start it a
        // second time.
        timer->stop();
        timer->deleteLater();
        if (!chooser)
            return;
        // After the deadline the action is skipped, as the list may not be loaded; the chooser is
        // just cancelled below.
        if (!late)
            act(chooser);
        if (chooser->isVisible())
            chooser->cancelChoice();
    });
    timer->start();
}

// The text of a PDF as pdftotext reads it; empty when the tool fails.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // False both when the tool could not be started and when it ran longer than a minute.
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Rows are changed, so the suite has a server of its own.
class FmTableCommandsEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpClient(client));
        ASSERT_TRUE(dir.isValid());
        // There is no window area, so lists stand alone as top-level widgets; the history test
        // depends on that. The settings path lies in the temporary directory and disappears with
        // it.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        TPrintReports::of(*manager).setMainConnection(&client);
        // The access validator is shared by the whole process. What it held is remembered here and
        // put back in TearDown, since it is about to point to a member of this fixture.
        m_previousTable = accessValidator().tbAccess();
        m_previousLogin = accessValidator().login();
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));
        TfmTable::registerFormClass(client);

        fiGoods = new TFmInterface(&owner, QStringLiteral("fiGoods"));
        fiGoods->FormClass = QLatin1String(TfmTable::kFormClass);
        fiGoods->Caption = utf8("Номенклатура");
        fiGoods->OnFormCreate = [this](TFmCreateArgs& a) {
            TCover cover = getCover(a.sel, a.fm);
            cover.setTable(QStringLiteral("tbNomenclature"));
            cover.setFrom(QStringLiteral("tbNomenclature Main"));
            cover.setOrderBy(QStringLiteral("Main.id"));
            // Read when a list is created, not when the fixture is set up, so a test must change
            // goodsTree before it calls open().
            cover.setTreeMode(goodsTree);
            cover.addCol(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddColumn(utf8("Наименование"));
            cover.addCol(QStringLiteral("Main.base_weight"), QString(), QStringLiteral("*")).AddColumn(utf8("Вес"));
            cover.addCol(QStringLiteral("Main.base_okei_id"), QString(), QStringLiteral("*"));
        };

        fiSales = new TFmInterface(&owner, QStringLiteral("fiSales"));
        fiSales->FormClass = QLatin1String(TfmTable::kFormClass);
        fiSales->Caption = utf8("Реализация");
        fiSales->OnFormCreate = [](TFmCreateArgs& a) {
            TCover cover = getCover(a.sel, a.fm);
            cover.setTable(QStringLiteral("tbDocSale"));
            cover.setFrom(QStringLiteral("tbDocSale Main"));
            cover.setOrderBy(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*")).AddColumn(utf8("№"));
            cover.addCol(QStringLiteral("Main.docDate"), QString(), QStringLiteral("*")).AddColumn(utf8("Дата"));
            cover.addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.note"), QString(), QStringLiteral("*")).AddColumn(utf8("Примечание"));
            // This is the list's first filter, the one openSales() and the print test fetch with
            // getFilter(0).
            cover.addDateIntervalFilter(QStringLiteral("docDate"), utf8("Период"));
        };

        // Sale lines whose goods are chosen from the goods list; the goods'
        // base unit is copied into the line's unit.
        fiLines = new TFmInterface(&owner, QStringLiteral("fiLines"));
        fiLines->FormClass = QLatin1String(TfmTable::kFormClass);
        fiLines->Caption = utf8("Строки");
        fiLines->OnFormCreate = [this](TFmCreateArgs& a) {
            TCover cover = getCover(a.sel, a.fm);
            cover.setTable(QStringLiteral("tbDocSaleDetail"));
            cover.setFrom(QStringLiteral("tbDocSaleDetail Main"));
            cover.setOrderBy(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.docSale_id"), QString(), QStringLiteral("*"));
            // The condition goes directly behind the table name. With none the text reads
            // "Main.nomenclature_id tbNomenclature id name"; with one, the braces stand between
            // the table and "id name". Like goodsTree it is read when the list is created. The
            // pair at the end names the source field of the goods and then the target field of the
            // line.
            cover.addModalCol(QStringLiteral("Main.nomenclature_id tbNomenclature") + goodsCondition
                                  + QStringLiteral(" id name"),
                              QStringLiteral("goods"), QStringLiteral("*"))
                .AddColumn(utf8("Товар"), QStringLiteral("Modal"), 0, QString(), fiGoods, false,
                           QStringLiteral("base_okei_id,okei_id"));
            cover.addCol(QStringLiteral("Main.okei_id"), QString(), QStringLiteral("*")).AddColumn(utf8("Ед."));
            cover.addCol(QStringLiteral("Main.quantity"), QString(), QStringLiteral("*")).AddColumn(utf8("Кол-во"));
        };
    }
    void TearDown() override
    {
        // The dialog runner is static and outlives the test, while an answer installed by a test
        // may capture the fixture. Putting the plain exec back keeps later tests from calling into
        // a destroyed object.
        TfmTable::execDialog() = [](QDialog& d) { return d.exec(); };
        // The lists go before the manager they were added to, and the form class is unregistered
        // once no list is left.
        forms.clear();
        manager.reset();
        TfmTable::unregisterFormClass();
        accessValidator().setTbAccess(m_previousTable);
        accessValidator().setLogin(m_previousLogin);
    }

    // The list as TFmInterface::open makes it, after its first timer tick.
    TfmTable* open(TFmInterface* fi)
    {
        // create() is handed nothing but the client, so the interface travels in the manager's
        // request, which must be filled in first.
        manager->request().requestInterface = fi;
        manager->request().requestModal = false;
        auto form = std::unique_ptr<TfmTable>(TfmTable::create(&client));
        manager->addForm(form.get());
        // The first tick is run directly rather than waited for, so the list is loaded when open()
        // returns and no second tick comes from the timer.
        form->Timer->stop();
        form->timerTick();
        // The fixture keeps ownership; the returned pointer stays valid until TearDown clears the
        // lists.
        forms.push_back(std::move(form));
        return forms.back().get();
    }

    // The sales with a period wide enough for every demo row.
    TfmTable* openSales()
    {
        TfmTable* f = open(fiSales);
        qobject_cast<TDateInterval*>(f->filterPanel->getFilter(0)->control)
            ->SetDates(QDate(2000, 1, 1), QDate(2099, 12, 31));
        // Changing the dates is followed by an explicit reload, so the rows match the new period
        // on return.
        f->reload();
        return f;
    }

    // The first row comes back as one text with its columns separated by spaces, such as "17 2"
    // for two columns.
    QString value(const QString& sql) { return FirstRowText(client, sql); }

    void exec(const QString& sql) { RunSQL(client, sql); }

    // Translates a field name into a column of the grid's model, which need not equal its place in
    // the layout. Fields without a layout column give -1, so callers check the result or use it
    // only for fields they know are displayed.
    static int columnOf(TfmTable& f, const QString& field)
    {
        for (int lc = 0; lc < f.gridLayout().columnCount(); ++lc)
            if (f.gridLayout().column(lc).fieldName == field)
                return f.grid->modelColumnOf(lc);
        return -1;
    }

    // The answers of the folder mark dialog: OK with the box as given; the
    // dialog's texts are kept.
    void answerMarkDialog(bool recursive)
    {
        // The dialog is never run: its texts are recorded, the box is set and OK is returned. Any
        // other dialog is rejected, so an unexpected one cannot be confirmed by accident.
        TfmTable::execDialog() = [this, recursive](QDialog& d) {
            auto* dialog = qobject_cast<TfmIsDeletedDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            // Message and box label are joined by a bar into one entry, so that one comparison
            // covers both.
            markTexts << dialog->lbMsg->text() + u'|' + dialog->chbRecursion->text();
            dialog->chbRecursion->setChecked(recursive);
            return int(QDialog::Accepted);
        };
    }

    QTemporaryDir dir;
    // Declared before the manager and the lists, so the connection outlives what uses it.
    TJClient client;
    std::unique_ptr<TfmManager> manager;
    TMemoryRightsTable rights;
    QObject owner;
    bool goodsTree = true;
    // The braces of the lines' goods lookup, when it has any.
    QString goodsCondition;
    TFmInterface* fiGoods = nullptr;
    TFmInterface* fiSales = nullptr;
    TFmInterface* fiLines = nullptr;
    std::vector<std::unique_ptr<TfmTable>> forms;
    QStringList markTexts;

private:
    TRightsTable* m_previousTable = nullptr;
    QString m_previousLogin;
};

// ---- Chooser -------------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, ATypedCharacterOnALookupCellOpensTheChooserAndOkWritesTheChoice)
{
    // The goods as one flat list, so that every name can be reached.
    goodsTree = false;
    TfmTable* lines = open(fiLines);
    ASSERT_TRUE(lines->table.locate(QStringLiteral("id"), TJValue(102)));
    const int goods = columnOf(*lines, QStringLiteral("goods"));
    ASSERT_GE(goods, 0);
    QAbstractItemView* pane = lines->grid->paneOfColumn(goods);
    ASSERT_NE(pane, nullptr);
    // Record numbers start at 1 and model rows at 0.
    const int row = lines->table.recNo() - 1;
    pane->setCurrentIndex(pane->model()->index(row, goods));

    QString shownText;
    int shownRow = 0;
    // Has to be armed before the key is sent: sendEvent does not return until the chooser is
    // closed, so nothing after it could operate the chooser.
    WhenChooserLoaded([&](TfmTable* chooser) {
        shownText = chooser->edSearch->text();
        shownRow = chooser->table.fieldByName(QStringLiteral("id"))->asInteger();
        // The user goes on typing; the list follows the longest prefix it knows.
        chooser->edSearch->setText(utf8("Кофе 1000 г"));
        // Called directly, so the search is done before OK is pressed and need not be waited for.
        chooser->searchStep();
        chooser->btOK->click();
    });
    // The key code is the code point of the Cyrillic capital letter that is also passed as the
    // text.
    QKeyEvent typed(QEvent::KeyPress, 0x041A, Qt::NoModifier, utf8("К"));
    QApplication::sendEvent(pane, &typed);

    EXPECT_EQ(shownText, utf8("К"));
    // The first row whose name starts with the typed text.
    EXPECT_EQ(shownRow, 10);
    // The choice is written into the record being edited but not yet stored; post() below sends it
    // to the server.
    ASSERT_TRUE(lines->table.isEditing());
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("nomenclature_id"))->asInteger(), 17);
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("goods"))->asString(), utf8("Кофе 1000 г"));
    // Comes from base_okei_id of the chosen goods, by the field pair given with the column.
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("okei_id"))->asInteger(), 2);
    // The typed letter has been used up; left in place, it would be offered to the next chooser as
    // well.
    EXPECT_TRUE(lines->typedText.isEmpty());
    lines->table.post();
    EXPECT_EQ(value(QStringLiteral("select nomenclature_id, okei_id from tbDocSaleDetail where id = 102")), "17 2");
}

TEST_F(FmTableCommandsEndToEnd, AChooserOpenedWithoutTypingStartsOnTheCurrentValueAndCancelWritesNothing)
{
    // The goods as one flat list, so that every name can be reached.
    goodsTree = false;
    TfmTable* lines = open(fiLines);
    ASSERT_TRUE(lines->table.locate(QStringLiteral("id"), TJValue(201)));
    const QString goodsBefore = lines->table.fieldByName(QStringLiteral("goods"))->asString();
    QString shownText;
    int shownRow = 0;
    bool selected = false;
    WhenChooserLoaded([&](TfmTable* chooser) {
        shownText = chooser->edSearch->text();
        // The whole text is selected, so the first character typed replaces the current value
        // instead of being appended to it.
        selected = chooser->edSearch->selectedText() == shownText;
        shownRow = chooser->table.fieldByName(QStringLiteral("id"))->asInteger();
        chooser->btCancel->click();
    });
    const int goods = columnOf(*lines, QStringLiteral("goods"));
    // gridButtonClick counts columns in the layout, whereas columnOf returns a model column, so
    // the number is converted back.
    lines->gridButtonClick(lines->grid->layoutColumnOf(goods), 0);
    EXPECT_EQ(shownText, goodsBefore);
    EXPECT_TRUE(selected);
    EXPECT_EQ(shownRow, 11);
    // Cancel did not even put the record into editing.
    EXPECT_FALSE(lines->table.isEditing());
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("nomenclature_id"))->asInteger(), 11);
}

TEST_F(FmTableCommandsEndToEnd, AChooserOverTheFolderTreeOpensAtTheValuesFolderAndKeepsToTheTreeCondition)
{
    // Elements only in the list; the snacks folder kept out of the tree.
    goodsCondition = QStringLiteral("{Main.isFolder = 0|Main.id <> 3}");
    TfmTable* lines = open(fiLines);
    ASSERT_TRUE(lines->table.locate(QStringLiteral("id"), TJValue(201)));
    ASSERT_EQ(lines->table.fieldByName(QStringLiteral("nomenclature_id"))->asInteger(), 11);
    // The script has no answers, because nothing should be asked; a question would be recorded and
    // is checked for at the end.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);

    bool shown = false;
    qint64 folder = 0;
    int shownRow = 0;
    std::set<qint64> folders;
    WhenChooserLoaded([&](TfmTable* chooser) {
        // Remembered so that a chooser that never appeared is reported as such, rather than as a
        // wrong folder or row.
        shown = true;
        // A failed assertion here leaves only this lambda. The chooser is then still visible and
        // WhenChooserLoaded cancels it, so the modal loop ends all the same.
        ASSERT_TRUE(chooser->treeShown());
        // The root has no id and is represented by -1, here and in the set of folders below.
        folder = chooser->currentFolderId().isNull() ? -1 : chooser->currentFolderId().toInt64();
        shownRow = chooser->table.fieldByName(QStringLiteral("id"))->asInteger();
        // Read through the model: moving the tree's cursor would move the list.
        const DataSetModel* tree = chooser->treeList->dataModel();
        const int idColumn = tree->columnOf(QStringLiteral("id"));
        for (int r = 0; r < tree->rowCount(); ++r) {
            const QVariant id = tree->index(r, idColumn).data(Qt::EditRole);
            folders.insert(id.isNull() || id.toString().isEmpty() ? -1 : id.toLongLong());
        }
        // OK on the value the line holds takes it again.
        chooser->btOK->click();
    });
    lines->gridButtonClick(lines->grid->layoutColumnOf(columnOf(*lines, QStringLiteral("goods"))), 0);

    ASSERT_TRUE(shown);
    EXPECT_EQ(folder, 2);
    EXPECT_EQ(shownRow, 11);
    // The root and the folders, with 3 absent because of the tree half of the condition.
    EXPECT_EQ(folders, (std::set<qint64>{-1, 1, 2, 4, 30, 31, 32, 50}));
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("nomenclature_id"))->asInteger(), 11);
    EXPECT_EQ(lines->table.fieldByName(QStringLiteral("goods"))->asString(), utf8("Чай"));
}

// ---- Find ----------------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, FindWithTheFolderTreeFocusedSearchesTheFolders)
{
    TfmTable* f = open(fiGoods);
    ASSERT_TRUE(f->treeShown());
    f->show();
    f->activateWindow();
    f->treeList->setFocus();
    // The search command goes by where the focus is, so the window has to be visible and active,
    // and the focus must really have arrived, before it is triggered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->treeList->hasFocus(); }, 5000));

    f->btSearch->trigger();
    // The search box is a child of the view it searches: found under the tree and absent under the
    // grid, it shows which of the two was chosen.
    auto* box = f->treeList->findChild<TfmSearchDialog*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(f->grid->findChild<TfmSearchDialog*>(), nullptr);
    box->edit()->setEditText(utf8("Горяч"));
    EXPECT_TRUE(box->findNext());
    EXPECT_EQ(f->treeList->currentFolderId().toInt64(), 2);
    // The text is remembered for the tree, so that the search can be continued.
    EXPECT_EQ(f->treeFindText, utf8("Горяч"));
    box->close();
    f->hide();
}

// ---- Deletion marks ------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, AFolderIsMarkedWithItsContentsInOneRequestOrAlone)
{
    TfmTable* f = open(fiGoods);
    ASSERT_TRUE(f->treeShown());
    // The root level: the folders and the one loose element.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(3)));
    answerMarkDialog(true);
    f->deleteRestoreClick();
    EXPECT_EQ(markTexts.value(0), utf8("Будет установлена пометка об удалении папки.|"
                                    "Установить пометку об удалении дочерних элементов"));
    // Only the fact of being marked is checked for the folder and for 14 inside it; 15 lies
    // outside the folder and must stay unmarked.
    EXPECT_NE(value(QStringLiteral("select isDeleted from tbNomenclature where id = 3")), "0");
    EXPECT_NE(value(QStringLiteral("select isDeleted from tbNomenclature where id = 14")), "0");
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 15")), "0");
    // Reloaded: the marked folder left the list and the tree shows it marked.
    EXPECT_FALSE(f->table.locate(QStringLiteral("id"), TJValue(3)));

    // Shown again and cleared with its contents.
    f->mnShowDeleted->setChecked(true);
    f->refreshTable();
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(3)));
    f->deleteRestoreClick();
    // The same command now offers the opposite, because the current row carries a mark.
    EXPECT_EQ(markTexts.value(1),
              utf8("Будет снята пометка об удалении папки.|Снять пометку об удалении дочерних элементов"));
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 3")), "0");
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 14")), "0");

    // Without the box only the folder row changes.
    answerMarkDialog(false);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(1)));
    f->deleteRestoreClick();
    // The mark holds the row's own id, which is 1 here and 8101 for the sale in the next test.
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 1")), "1");
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 12")), "0");
    // The marked folder can still be found because showing deleted rows was switched on above.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(1)));
    f->deleteRestoreClick();
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 1")), "0");

    // A dialog closed with Cancel changes nothing.
    TfmTable::execDialog() = [](QDialog&) { return int(QDialog::Rejected); };
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(4)));
    f->deleteRestoreClick();
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbNomenclature where id = 4")), "0");
}

TEST_F(FmTableCommandsEndToEnd, MarkingAnElementAsksStoresItsOwnIdAndDropsItFromTheList)
{
    // A row of its own is inserted before the list is opened, so the list loads it and the demo
    // sales remain untouched.
    exec(QStringLiteral("insert into tbDocSale (id, docNo, docDate, docDt) values (8101, 'М-1', zxDemoDay(2), "
                        "zxDemoAt(2, time '10:00:00'))"));
    TfmTable* f = openSales();
    // The answers are used in order: the first attempt is cancelled and the second confirmed.
    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(8101)));
    f->deleteRestoreClick();
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbDocSale where id = 8101")), "0");
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(8101)));
    f->deleteRestoreClick();
    // Index 1 is the second question, the one that was confirmed.
    EXPECT_EQ(prompt.questions().value(1).text, utf8("Будет установлена пометка об удалении."));
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbDocSale where id = 8101")), "8101");
    EXPECT_FALSE(f->table.locate(QStringLiteral("id"), TJValue(8101)));
}

// ---- Move to folder ------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, MovingARowIntoAFolderReloadsTheListWithoutIt)
{
    TfmTable* f = open(fiGoods);
    // The loose element at the top level.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(15)));
    QString caption;
    // Runs in place of the dialog's exec: the target folder is located and the dialog's own OK
    // handler called, so its result is what the list gets to see.
    TfmTable::execDialog() = [&](QDialog& d) {
        auto* dialog = qobject_cast<TfmFolderSelection*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        caption = dialog->windowTitle();
        dialog->treeList->locateFolder(TJValue(4));
        dialog->btOkClick();
        return dialog->result();
    };
    f->moveToFolderClick();
    EXPECT_TRUE(caption.contains(utf8("Вафли"))) << caption.toStdString();
    EXPECT_EQ(value(QStringLiteral("select parent_id from tbNomenclature where id = 15")), "4");
    // The list still stands at the top level, and the row now belongs to folder 4.
    EXPECT_FALSE(f->table.locate(QStringLiteral("id"), TJValue(15)));
}

// ---- History -------------------------------------------------------------------------

// The history window of a later subsystem, as far as the list sees it.
class FakeHistory : public QWidget {
public:
    // Static, because the window may be gone by the time the command returns and the test looks at
    // what it received.
    static inline QString key;
    static inline QVariantList values;
    FakeHistory()
    {
        // The request is copied in the constructor, while it still describes this window.
        const TOpenRequest& r = TFmInterface::fmManager()->request();
        key = r.requestKey;
        values = r.requestValues;
        modal = r.requestModal;
    }
    static inline bool modal = false;

protected:
    // Shown modally: the user closes it at once.
    void showEvent(QShowEvent*) override
    {
        // Queued instead of closed on the spot, so the window closes once the event loop runs and
        // not in the middle of being shown.
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

TEST_F(FmTableCommandsEndToEnd, HistoryOpensTheHistoryWindowForTheTableAndTheRow)
{
    goodsTree = false;
    TFmInterface card(&owner, QStringLiteral("fiGoodsCard"));
    fiGoods->Card = &card;
    TfmTable* f = open(fiGoods);
    // Without the history subsystem the command says so.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(10)));
    // No form class is registered under the history's name yet, so opening it has to fail with an
    // Error.
    EXPECT_THROW(f->historyClick(), Error);

    TfmManager::registerFormClass(QStringLiteral("TfmHistory"), [] { return new FakeHistory; });
    TFmInterface history(&owner, QStringLiteral("fiHistory"));
    history.FormClass = QStringLiteral("TfmHistory");
    FakeHistory::key.clear();
    f->historyClick();
    const QString tableId = value(QStringLiteral("select id from tbTable where name = 'tbNomenclature'"));
    // The key is the table's id in tbTable, a hyphen and the row's id; the table's id is looked up
    // because it depends on the database.
    EXPECT_EQ(FakeHistory::key, tableId + QStringLiteral("-10"));
    // Names and values alternate. The name passed on is that of the card interface, not that of
    // the list.
    EXPECT_EQ(FakeHistory::values, (QVariantList{QStringLiteral("parentFmInterface"), QStringLiteral("fiGoodsCard")}));
    // The list has no window of its own around it, so the history is modal.
    EXPECT_TRUE(FakeHistory::modal);
    TfmManager::unregisterFormClass(QStringLiteral("TfmHistory"));
    // The card is a local variable and ends with this test, while fiGoods lives on until the
    // fixture is destroyed.
    fiGoods->Card = nullptr;
}

// ---- Copy record ---------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, ACopiedRecordGetsItsOwnIdAndNoDeletionMark)
{
    TfmTable* f = openSales();
    // The sale to be copied is marked as deleted, so it has to be made visible before it can be
    // located.
    f->mnShowDeleted->setChecked(true);
    f->refreshTable();
    // The demo's marked sale.
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(5)));
    const int before = f->table.recordCount();
    f->copyRecClick();
    ASSERT_TRUE(f->table.isEditing());
    // Before posting it is enough that the source's id was not carried over; the final id is read
    // after post().
    EXPECT_NE(f->table.fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("5"));
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("docNo"))->asString(), utf8("Р-005"));
    f->table.post();
    const QString id = f->table.fieldByName(QStringLiteral("id"))->asString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_NE(id, QStringLiteral("5"));
    // The first row's columns come joined by spaces, so number, cleared mark and date are compared
    // in one go, the date against the source row.
    EXPECT_EQ(value(QStringLiteral("select docNo, isDeleted, docDate from tbDocSale where id = ") + id),
              utf8("Р-005 0 ") + value(QStringLiteral("select docDate from tbDocSale where id = 5")));
    EXPECT_EQ(f->table.recordCount(), before + 1);
}

// ---- Filtering -----------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, TheFilterCommandOpensTheEditorAndTheLineShowsTheCondition)
{
    goodsTree = false;
    TfmTable* f = open(fiGoods);
    const int weight = columnOf(*f, QStringLiteral("base_weight"));
    ASSERT_GE(weight, 0);
    // The command filters by the current column. NoUpdate makes the cell current without selecting
    // anything.
    f->grid->selectionModel()->setCurrentIndex(f->grid->model()->index(0, weight), QItemSelectionModel::NoUpdate);

    QString editedField;
    // The hook notes which field it was asked for and then hands over to the real editor, so both
    // the call and its effect can be checked.
    f->EditGridFilter = [&](TdxGridManager& m, const QString& field) {
        editedField = field;
        // The editor itself, answered as the user would.
        auto* timer = new QTimer;
        timer->setInterval(20);
        // editGridFilter blocks until the dialog is closed, so the dialog is operated from a timer
        // that waits for it to become the active modal widget.
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* dialog = qobject_cast<TfmWhere*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            TfrWhereCondition* frame = dialog->frame(0);
            // The entry is found by its data value, so its place in the list may change.
            frame->edCondition->setCurrentIndex(frame->edCondition->findData(11));
            frame->edNumber->setValue(0.2);
            dialog->btOk->click();
        });
        timer->start();
        return TfmWhere::editGridFilter(m, field);
    };
    // A default-constructed QLocale takes over the current default, which is put back once the
    // command has returned.
    const QLocale saved;
    // Russian writes decimals with a comma; the condition line must nevertheless read 0.2 with a
    // point.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    f->mnFiltering->trigger();
    QLocale::setDefault(saved);

    EXPECT_EQ(editedField, QStringLiteral("base_weight"));
    EXPECT_EQ(f->lbFiltering->text(), utf8("{Вес} > 0.2"));
    EXPECT_FALSE(f->pnFilter->isHidden());
    std::set<int> ids;
    // Values are read record by record without moving the current row.
    for (int r = 0; r < f->table.recordCount(); ++r)
        ids.insert(int(f->table.fieldByName(QStringLiteral("id"))->valueAt(f->table.recordAt(r)).toInt64()));
    EXPECT_EQ(ids, (std::set<int>{10, 12, 17}));

    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    f->clearFilterClick();
    EXPECT_TRUE(f->pnFilter->isHidden());
    // The filtered list had three rows, so more than three means that the condition no longer
    // applies.
    EXPECT_GT(f->table.recordCount(), 3);
}

// ---- Print ---------------------------------------------------------------------------

TEST_F(FmTableCommandsEndToEnd, PrintHandsTheCurrentRowAndThePeriodToTheReport)
{
    TfmTable* f = open(fiSales);
    auto* interval = qobject_cast<TDateInterval*>(f->filterPanel->getFilter(0)->control);
    ASSERT_NE(interval, nullptr);
    interval->SetDates(demoDay(-90), demoDay(-89));
    f->reload();
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(3)));

    // With true the menu opens and nothing is printed, but the print service already keeps the
    // form, its name and the callback, which are examined next.
    f->printClick(true);
    TPrintReports& print = TPrintReports::of(*manager);
    EXPECT_EQ(print.lastForm(), f);
    EXPECT_EQ(print.lastInterfaceName(), QStringLiteral("fiSales"));
    print.menu()->close();
    ASSERT_TRUE(bool(print.lastBeforePrint()));

    TReport report;
    bool done = false;
    // The callback is called directly with an empty report, so the variables found afterwards can
    // only come from it.
    print.lastBeforePrint()(f, report, false, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(report.variableValue(QStringLiteral("ID")).toString(), QStringLiteral("3"));
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_1")).toDate(), demoDay(-90));
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_2")).toDate(), demoDay(-89));
    // The single quotes are part of the value, around the period as the filter displays it.
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_PERIOD")).toString(), u'\'' + interval->text() + u'\'');
}

// A print form the sales list brings itself: the menu lists it first, and the
// entity's handler fills the report it is handed before the page is laid out.
TEST_F(FmTableCommandsEndToEnd, TheListsOwnPrintFormIsInTheMenuAndItsHandlerFillsTheReport)
{
    auto registry = std::make_shared<TReport>();
    registry->name = utf8("Реестр продаж");
    registry->loadFromText(utf8(R"xml(<report>
 <page name="Page1">
  <band kind="reportTitle" name="Title" height="12"><text name="T" width="190" height="10">Реестр № [ID], подписал [SIGNER]</text></band>
 </page>
</report>)xml"));
    // A copy of the fixture's handler, needed because the next line replaces it. The new handler
    // runs it first to build the columns and then adds the report.
    const auto create = fiSales->OnFormCreate;
    fiSales->OnFormCreate = [create, registry](TFmCreateArgs& a) {
        create(a);
        getCover(a.sel, a.fm).addPrintReport(registry);
    };
    TReport* handed = nullptr;
    // The handler can be called without a report, hence the check before a variable is set.
    fiSales->OnPrintReport = [&](TFmPrintReportArgs& a) {
        handed = a.report;
        if (a.report)
            a.report->setVariable(QStringLiteral("SIGNER"), utf8("Петров"));
    };
    TfmTable* f = openSales();
    ASSERT_TRUE(f->table.locate(QStringLiteral("id"), TJValue(3)));
    TPrintReports& print = TPrintReports::of(*manager);
    int previews = 0;
    TPreparedReport prepared;
    // Stands in for the preview window. The report is prepared at this point, after the handler
    // has run, so the pages contain the values it set.
    print.ShowPreview = [&](TReport& report) {
        ++previews;
        prepared = report.prepare();
    };

    f->printClick(true);
    QStringList items;
    for (const QAction* a : print.menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The list's own form comes first, then a separator and the settings item.
    EXPECT_EQ(items, (QStringList{utf8("Реестр продаж"), QStringLiteral("-"), utf8("Настройка...")}));
    print.menu()->hide();
    // Opening the menu has not printed anything.
    EXPECT_EQ(previews, 0);

    // A left click on the one print form prints it at once.
    f->printClick(false);
    ASSERT_EQ(previews, 1);
    // The handler gets the very object that was added to the list, not a copy.
    EXPECT_EQ(handed, registry.get());
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("registry.pdf"));
    ExportReportToPdf(prepared, pdf);
    const QString text = PdfText(pdf);
    // The number 3 is the id of the current row and the name comes from the handler, so one line
    // of text proves both ways of filling the report.
    EXPECT_TRUE(text.contains(utf8("Реестр № 3, подписал Петров"))) << text.toStdString();
}

// A list too narrow for its tool bar offers the last commands in the bar's
// overflow menu; chosen there, "Печать" still opens its menu under itself.
TEST_F(FmTableCommandsEndToEnd, ThePrintMenuOpensUnderThePrintCommandInTheToolBarsOverflow)
{
    TfmTable* f = open(fiSales);
    f->move(100, 100);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // Narrow enough that "Печать" goes into the overflow, however wide the
    // commands before it are drawn.
    QWidget* printButton = f->toolBar->widgetForAction(f->mnPrint);
    ASSERT_TRUE(printButton);
    // Half the button's left edge puts it beyond the end of the bar: a button at 600 gives a width
    // of 300. The list is not made narrower than its minimum.
    f->resize(qMax(f->minimumSizeHint().width(), printButton->x() / 2), 400);
    QCoreApplication::processEvents();
    // The tool bar moves commands into the overflow while it lays itself out, so the result is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printButton->isVisible(); }, 2000));
    // The name Qt itself gives to the overflow button of a tool bar.
    auto* extension = f->toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(extension && extension->isVisible() && extension->menu());
    QMenu* overflow = extension->menu();
    overflow->popup(extension->mapToGlobal(QPoint(0, extension->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overflow));
    ASSERT_TRUE(overflow->actions().contains(f->mnPrint));
    // Measured while the overflow menu is open, since the click below closes it.
    const QRect item = overflow->actionGeometry(f->mnPrint);
    // QRect::bottom() is the last row inside the item, so for an item 20 high starting at 0 this
    // is 19 + 2 = 21.
    const QPoint under = overflow->mapToGlobal(QPoint(item.left(), item.bottom() + 2));

    QTest::mouseClick(overflow, Qt::LeftButton, {}, item.center());
    QMenu* menu = TPrintReports::of(*manager).menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    // Horizontal and vertical distance together may differ by at most 2 pixels from the expected
    // point.
    EXPECT_LE((menu->pos() - under).manhattanLength(), 2)
        << menu->pos().x() << "," << menu->pos().y() << " instead of " << under.x() << "," << under.y();
    menu->hide();
    f->hide();
}

} // namespace
