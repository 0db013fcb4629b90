// The register movements of goods documents and the history of a goods
// batch over the suite's zx-server: the demo's nut bar went from receipt
// П-003 by transfer ПМ-001 to Mytishchi, by issue ВО-000004 to Смирнов and by
// his visit ОБ-010622 into ТА-1062; its history is followed back from the
// visit's cell row. Batches of a test's own warehouse show the replay as the
// server's rows order it, and movements made inconsistent by hand end in the
// message, never in a crash or a hang.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "mainwindow/fmMain.h"
#include "stock/registers/RegMovingInterfaces.h"
#include "stock/registers/fmRegMoving.h"
#include "stock/registers/fmRegMovingHistory.h"
#include "stock/tests/WarehouseSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(RegMovingEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kHistory = QStringLiteral("История перемещений товара");
const QString kNotFound = QStringLiteral("Поступление товара не найдено.");

class RegMovingEndToEnd : public WarehouseSuite {
protected:
    void SetUp() override
    {
        WarehouseSuite::SetUp();
        main = std::make_unique<TfmMain>(context);
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        WarehouseSuite::TearDown();
    }

    QString tableId(const QString& name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(name));
    }
    QString journ(const char* table, int id) { return tableId(QLatin1String(table)) + u'-' + QString::number(id); }

    // The movements of a document once loaded; null when the form closed.
    TfmRegMoving* openMoving(const QString& key)
    {
        TFmInterface* moving = fi("fiRegMoving");
        EXPECT_TRUE(moving);
        if (!moving)
            return nullptr;
        moving->open({}, key, false);
        QPointer<TfmRegMoving> form = lastForm<TfmRegMoving>(moving);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || form->loaded() || !form->isVisible(); }, 20000));
        QApplication::processEvents();
        return form && form->loaded() ? form.data() : nullptr;
    }
    // The history form once built; null when it closed.
    TfmRegMovingHistory* lastHistory()
    {
        QPointer<TfmRegMovingHistory> form = lastForm<TfmRegMovingHistory>(fi("fiRegMovingHistory"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || form->loaded() || !form->isVisible(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form && form->loaded() ? form.data() : nullptr;
    }
    // The history of the page's current row, as the page's action opens it.
    TfmRegMovingHistory* history(TfmRegMoving* form, const QString& page)
    {
        form->getFrameByPage(page)->actionClick(kHistory);
        return lastHistory();
    }
    // The history of a register row opened with the values the movements
    // form passes.
    TfmRegMovingHistory* historyOf(const QString& reg, qint64 rowId, bool out, const QString& posting,
                                   const QString& doc)
    {
        fi("fiRegMovingHistory")
            ->open({QStringLiteral("parentFmInterface"), QStringLiteral("fiRegMoving"),
                    QStringLiteral("source_regTableName"), reg, QStringLiteral("posting_docJourn_id"), posting,
                    QStringLiteral("source_doc_id"), doc, QStringLiteral("source_reg_id"), rowId,
                    QStringLiteral("edGoods.Text"), QStringLiteral("Чипсы"), QStringLiteral("source_action_out"), out,
                    QStringLiteral("edDocument.Text"), QStringLiteral("документ"), QStringLiteral("edRegister.Text"),
                    reg, QStringLiteral("edDescr.Text"), QStringLiteral("действие")},
                   tableId(reg) + u'-' + QString::number(rowId), false);
        return lastHistory();
    }
    // The tree as "depth:description:quantity", each node followed by its
    // children.
    static QStringList treeText(const QTreeWidget* tree)
    {
        QStringList lines;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
            lines << QStringLiteral("%1:%2:%3").arg(depth).arg(node->text(0), node->text(1));
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return lines;
    }
    QStringList warnings() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            if (q.kind == TPromptKind::Warning)
                texts << q.text;
        return texts;
    }
    QString docText(const char* table, int id)
    {
        const QStringList row = value(QStringLiteral("select t.caption || '|' || d.docNo || '|' || d.docDt from "
                                                     "tbDocJourn d join tbTable t on t.id = d.table_id where d.id = '%1'")
                                          .arg(journ(table, id)))
                                    .split(u'|');
        return QStringLiteral("%1 №%2 от ").arg(row.value(0), row.value(1));
    }

    std::unique_ptr<TfmMain> main;
};

} // namespace

// One page per register the document's table lists, in that order, with its
// rows counted; the history's action only where a goods batch can be
// followed.
TEST_F(RegMovingEndToEnd, EachRegisterTheDocumentMovesIsAPageWithItsRows)
{
    struct Case {
        const char* table;
        int id;
        const char* docNo;
    };
    for (const Case& c : {Case{"tbDocEntrance", 3, "П-003"}, Case{"tbDocShift", 1, "ПМ-001"},
                          Case{"tbDocEmplDistr", 4, "ВО-000004"}, Case{"tbDocVmService", 10622, "ОБ-010622"}}) {
        SCOPED_TRACE(c.table);
        const QString key = journ(c.table, c.id);
        TfmRegMoving* form = openMoving(key);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), "Движения по регистрам");
        EXPECT_TRUE(form->edDocument->text().startsWith(docText(c.table, c.id))) << form->edDocument->text().toStdString();
        EXPECT_TRUE(form->edDocument->text().contains(QString::fromUtf8(c.docNo)));

        const QStringList registers =
            value(QStringLiteral("select list(g.name, '|') from (select x.register_id from tbTableRegister x "
                                 "where x.table_id = %1 order by x.id) r join tbTable g on g.id = r.register_id")
                      .arg(tableId(QLatin1String(c.table))))
                .split(u'|');
        ASSERT_EQ(form->pageControl->count(), registers.size());
        for (int i = 0; i < registers.size(); ++i) {
            const QString caption = value(QStringLiteral("select caption from tbTable where name = '%1'").arg(registers[i]));
            const int rows = value(QStringLiteral("select count(*) from %1 where table_id = %2 and docId = %3")
                                       .arg(registers[i], tableId(QLatin1String(c.table)))
                                       .arg(c.id))
                                 .toInt();
            EXPECT_EQ(form->pageControl->tabText(i),
                      rows ? caption + QStringLiteral(" (%1 зап.)").arg(rows) : caption)
                << registers[i].toStdString();
            TfrTable* frame = form->getFrameByPage(caption);
            EXPECT_EQ(frame->objectName(), QStringLiteral("frame_") + registers[i]);
            EXPECT_EQ(frame->table.recordCount(), rows);
            // The money registers (the machine's cash, the operator's
            // collections) have no batches to follow.
            const bool goods = QStringList{"tbRegWarehouse", "tbRegEmplGoods", "tbRegVMGoods"}.contains(registers[i]);
            QStringList actions;
            for (QAction* a : frame->pmTableFrameAction->actions())
                actions << a->text();
            EXPECT_EQ(actions, goods ? QStringList{kHistory} : QStringList()) << registers[i].toStdString();
            EXPECT_FALSE(frame->mnInsert->isVisible());
            EXPECT_FALSE(frame->mnEdit->isVisible());
            EXPECT_FALSE(frame->mnDelete->isVisible());
            // Every header is a caption a user reads, never the field's name.
            static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]+$"));
            QStringList raw;
            for (int b = 0; b < frame->layout().bandCount(); ++b)
                if (identifier.match(frame->layout().band(b).caption).hasMatch())
                    raw << frame->layout().band(b).caption;
            for (int col = 0; col < frame->layout().columnCount(); ++col)
                if (identifier.match(frame->layout().column(col).caption).hasMatch())
                    raw << frame->layout().column(col).caption;
            EXPECT_TRUE(raw.isEmpty()) << registers[i].toStdString() << ": " << raw.join(u',').toStdString();
        }
        EXPECT_GT(form->frames()[0]->table.recordCount(), 0) << "the document moved goods";
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The columns come from the register's field names: the owner's keys are
// hidden, references show their names or their documents, the batch's
// posting document is a journal column.
TEST_F(RegMovingEndToEnd, TheColumnsAreDerivedFromTheRegistersFields)
{
    TfmRegMoving* form = openMoving(journ("tbDocShift", 1));
    ASSERT_TRUE(form);
    const QString caption = value(QStringLiteral("select caption from tbTable where name = 'tbRegWarehouse'"));
    TfrTable* frame = form->getFrameByPage(caption);
    QStringList fields;
    for (int i = 0; i < frame->layout().columnCount(); ++i)
        fields << frame->layout().column(i).fieldName.toLower();
    for (const char* hidden : {"id", "table_id", "docid", "docno", "docdt_", "nomenclature_id", "warehouse_id"})
        EXPECT_FALSE(fields.contains(QLatin1String(hidden))) << hidden;
    for (const char* shown : {"docdt", "firm", "warehouse", "nomenclature", "parent_nomenclature", "okei", "keepingtime",
                              "posting_docjourn", "primecost", "quantity_in", "quantity_out"})
        EXPECT_TRUE(fields.contains(QLatin1String(shown))) << shown;
    const GridLayoutModel::Column& posting =
        frame->layout().column(frame->layout().findColumn(frame->layout().column(fields.indexOf("posting_docjourn")).name));
    EXPECT_EQ(posting.editor.kind, TEditorKind::Journ);

    // The batches the transfer moved all came with П-003 or П-002.
    TJTable& rows = frame->table;
    QStringList batches;
    for (rows.first(); !rows.eof(); rows.next())
        batches << rows.fieldByName(QStringLiteral("posting_docJourn_docNo"))->asString();
    batches.removeDuplicates();
    batches.sort();
    EXPECT_EQ(batches, (QStringList{QStringLiteral("П-002"), QStringLiteral("П-003")}));
    EXPECT_THROW(form->getTableByPage(QStringLiteral("Нет такой")), Error);
    EXPECT_EQ(errorOf([&] { form->getFrameByPage(QStringLiteral("Нет такой")); }),
              "Page \"Нет такой\" not found (TfmRegMoving.getFrameByPage).");
}

// From the visit's cell row back to the receipt: the visit took the bars
// from Смирнов, who had them by the issue from Mytishchi, which had them by
// the transfer from the main warehouse, which had them by П-003. Each node
// opens its document.
TEST_F(RegMovingEndToEnd, TheVisitsCellRowLeadsBackThroughTheIssueAndTheTransferToTheReceipt)
{
    TfmRegMoving* form = openMoving(journ("tbDocVmService", 10622));
    ASSERT_TRUE(form);
    const QString vmGoods = value(QStringLiteral("select caption from tbTable where name = 'tbRegVMGoods'"));
    ASSERT_EQ(form->getTableByPage(vmGoods)->recordCount(), 1);
    TfmRegMovingHistory* h = history(form, vmGoods);
    ASSERT_TRUE(h) << warnings().join(u'\n').toStdString();
    EXPECT_EQ(h->windowTitle(), kHistory);
    EXPECT_EQ(h->edGoods->text(), value(QStringLiteral("select name from tbNomenclature where id = 34")));
    EXPECT_EQ(h->edDocument->text(), form->edDocument->text());
    EXPECT_EQ(h->edRegister->text(), vmGoods);
    EXPECT_EQ(h->edDescr->text(), "Оприходование 2,00 шт");

    QTreeWidget* tree = h->tree;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* visit = tree->topLevelItem(0);
    EXPECT_TRUE(visit->isExpanded());
    ASSERT_EQ(visit->childCount(), 1);
    QTreeWidgetItem* issue = visit->child(0);
    ASSERT_EQ(issue->childCount(), 1);
    EXPECT_EQ(issue->child(0)->text(0), "Пожалуйста, подождите...");
    issue->setExpanded(true);
    ASSERT_EQ(issue->childCount(), 1);
    QTreeWidgetItem* transfer = issue->child(0);
    transfer->setExpanded(true);
    ASSERT_EQ(transfer->childCount(), 1);
    QTreeWidgetItem* receipt = transfer->child(0);
    EXPECT_EQ(receipt->childCount(), 0) << "the receipt brought the batch in: nothing before it";

    const QStringList expected{
        QStringLiteral("0:") + docText("tbDocVmService", 10622),  QStringLiteral("1:") + docText("tbDocEmplDistr", 4),
        QStringLiteral("2:") + docText("tbDocShift", 1), QStringLiteral("3:") + docText("tbDocEntrance", 3)};
    const QStringList got = treeText(tree);
    ASSERT_EQ(got.size(), expected.size()) << got.join(u'\n').toStdString();
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].startsWith(expected[i])) << got[i].toStdString();
        EXPECT_TRUE(got[i].endsWith(QStringLiteral(":2"))) << "two bars all the way: " << got[i].toStdString();
    }

    // Each node opens its own document: by the button, a double click, Enter.
    QStringList opened;
    h->OpenDocument = [&](const QString& doc, bool) { opened << doc; };
    tree->setCurrentItem(visit);
    h->mnOpen->trigger();
    tree->setCurrentItem(issue);
    emit tree->itemDoubleClicked(issue, 0);
    tree->setCurrentItem(transfer);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tree, &enter);
    EXPECT_EQ(opened, (QStringList{journ("tbDocVmService", 10622), journ("tbDocEmplDistr", 4), journ("tbDocShift", 1)}));

    // Without the seam the receipt's own card comes up.
    h->OpenDocument = nullptr;
    tree->setCurrentItem(receipt);
    h->mnOpen->trigger();
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocEntranceCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "docNo"), "П-003");
}

// The movements of the document that brought the goods in have nowhere to
// go back to; a batch of the posting document has nothing to open.
TEST_F(RegMovingEndToEnd, ThePostingDocumentItselfIsNotFollowedBack)
{
    TfmRegMoving* form = openMoving(journ("tbDocEntrance", 3));
    ASSERT_TRUE(form);
    const QString warehouse = value(QStringLiteral("select caption from tbTable where name = 'tbRegWarehouse'"));
    EXPECT_EQ(errorOf([&] { form->getFrameByPage(warehouse)->actionClick(kHistory); }),
              "Исходный документ является документом оприходования товара.");
    EXPECT_EQ(lastForm<TfmRegMovingHistory>(fi("fiRegMovingHistory")), nullptr);

    // The transfer's outgoing row: one batch, the receipt's, with nothing
    // under it.
    TfmRegMoving* shift = openMoving(journ("tbDocShift", 1));
    ASSERT_TRUE(shift);
    TJTable* rows = shift->getTableByPage(warehouse);
    bool found = false;
    for (rows->first(); !rows->eof() && !found; rows->next())
        found = CellText(*rows, "quantity_out") == "24";
    ASSERT_TRUE(found);
    rows->prior();
    TfmRegMovingHistory* h = history(shift, warehouse);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->edDescr->text().startsWith("Списание 24,00 ")) << h->edDescr->text().toStdString();
    const QStringList got = treeText(h->tree);
    ASSERT_EQ(got.size(), 2) << got.join(u'\n').toStdString();
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("1:") + docText("tbDocEntrance", 3)));
    QTreeWidgetItem* batch = h->tree->topLevelItem(0)->child(0);
    batch->setExpanded(true);
    EXPECT_EQ(batch->childCount(), 0);
    EXPECT_EQ(warnings(), QStringList());
}

TEST_F(RegMovingEndToEnd, ARolledUpDocumentHasNoMovementsToShow)
{
    const QString key = journ("tbDocPosting", 1);
    exec(QStringLiteral("update tbDocJourn set sys_furl = 2 where id = '%1'").arg(key));
    const auto restore = qScopeGuard(
        [&] { exec(QStringLiteral("update tbDocJourn set sys_furl = 0 where id = '%1'").arg(key)); });
    EXPECT_EQ(openMoving(key), nullptr) << "the form closes";
    EXPECT_EQ(warnings(), (QStringList{QStringLiteral("Данный документ был свёрнут. Движения по регистрам учтены в "
                                                      "соответствующем документе свёртки базы данных.")}));
}

// Rows of one moment are replayed in id order; a later row of R's own
// moment is not read; an outgoing row spanning three batches lists them in
// the order they came, the last one only in part.
TEST_F(RegMovingEndToEnd, TheReplayReadsTheMovementsUpToTheRowInDateAndIdOrder)
{
    warehouse(9101);
    const QDateTime at = demoAt(-3, QTime(10, 0));
    batch(9101, 14, 0, 2, demoAt(-9, QTime(9, 0)), "T-1");
    batch(9101, 14, 0, 3, at, "T-1");
    batch(9101, 14, 0, 10, at, "T-1");
    batch(9101, 14, 0, -7, at, "T-1");
    const qint64 out = value(QStringLiteral("select max(id) from tbRegWarehouse where warehouse_id = 9101")).toLongLong();
    batch(9101, 14, 0, 50, at, "T-1");
    batch(9101, 14, 0, 40, demoAt(-9, QTime(9, 0)), "T-2");
    batch(9101, 14, 20, 30, demoAt(-9, QTime(9, 0)), "T-1");

    // The batches' document taken for the posting document: nothing under them.
    TfmRegMovingHistory* h = historyOf(QStringLiteral("tbRegWarehouse"), out, true, journ("tbDocEntrance", 990000),
                                       journ("tbDocEntrance", 990000));
    ASSERT_TRUE(h) << warnings().join(u'\n').toStdString();
    const QStringList got = treeText(h->tree);
    ASSERT_EQ(got.size(), 4) << got.join(u'\n').toStdString();
    EXPECT_TRUE(got[0].endsWith(":7"));
    EXPECT_TRUE(got[1].endsWith(":2"));
    EXPECT_TRUE(got[2].endsWith(":3"));
    EXPECT_TRUE(got[3].endsWith(":2")) << "of the batch of 10 only what the row took";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h->tree->topLevelItem(0)->child(i)->childCount(), 0);
}

// Movements changed by hand so that they no longer add up, or a row gone:
// the message, the form closed, nothing hanging.
TEST_F(RegMovingEndToEnd, InconsistentMovementsEndInTheMessage)
{
    warehouse(9102);
    batch(9102, 14, 0, 2, demoAt(-9, QTime(9, 0)), "T-3");
    batch(9102, 14, 0, -5, demoAt(-8, QTime(9, 0)), "T-3");
    const qint64 over = value(QStringLiteral("select max(id) from tbRegWarehouse where warehouse_id = 9102")).toLongLong();
    batch(9102, 14, 0, 7, demoAt(-7, QTime(9, 0)), "T-4");
    const qint64 lonely = value(QStringLiteral("select max(id) from tbRegWarehouse where warehouse_id = 9102")).toLongLong();

    struct Case {
        const char* what;
        qint64 row;
        bool out;
        const char* posting;
    };
    const Case cases[] = {
        {"an outgoing row beyond its batches", over, true, "T-3"},
        {"an incoming row whose document took nothing out", lonely, false, "T-0"},
        {"a row that is not there", 987654321, true, "T-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = warnings().size();
        EXPECT_EQ(historyOf(QStringLiteral("tbRegWarehouse"), c.row, c.out, QLatin1String(c.posting),
                            journ("tbDocEntrance", 990000)),
                  nullptr);
        EXPECT_EQ(warnings().mid(before), QStringList{kNotFound});
    }

    // The demo's chain broken in the middle: the transfer's outgoing side
    // no longer the quantity that came in.
    TfmRegMoving* form = openMoving(journ("tbDocVmService", 10622));
    ASSERT_TRUE(form);
    TfmRegMovingHistory* h =
        history(form, value(QStringLiteral("select caption from tbTable where name = 'tbRegVMGoods'")));
    ASSERT_TRUE(h);
    const QString shift = tableId(QStringLiteral("tbDocShift"));
    exec(QStringLiteral("update tbRegWarehouse set quantity_out = 23 where table_id = %1 and docId = 1 and "
                        "nomenclature_id = 34 and quantity_out = 24")
             .arg(shift));
    const auto restore = qScopeGuard([&] {
        exec(QStringLiteral("update tbRegWarehouse set quantity_out = 24 where table_id = %1 and docId = 1 and "
                            "nomenclature_id = 34 and quantity_out = 23")
                 .arg(shift));
    });
    QTreeWidgetItem* issue = h->tree->topLevelItem(0)->child(0);
    issue->setExpanded(true);
    QTreeWidgetItem* transfer = issue->child(0);
    const qsizetype before = warnings().size();
    transfer->setExpanded(true);
    EXPECT_EQ(warnings().mid(before), QStringList{kNotFound});
    EXPECT_EQ(transfer->childCount(), 0);
}

// The history's values are checked before anything is read.
TEST_F(RegMovingEndToEnd, TheHistoryRefusesValuesItDoesNotKnow)
{
    QVariantList good;
    for (const QString& name : TfmRegMovingHistory::paramNames())
        good << name << QString();
    QVariantList swapped = good;
    swapped.swapItemsAt(2, 4);
    struct Case {
        const char* what;
        QVariantList values;
        const char* message;
    };
    const Case cases[] = {
        {"too few", good.mid(0, 18), "Number of params is incorrect (TfmRegMovingHistory.FormCreate)."},
        {"out of order", swapped, "Param \"source_regTableName\" not found (TfmRegMovingHistory.FormCreate)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { fi("fiRegMovingHistory")->open(c.values, QStringLiteral("1-1"), false); }),
                  QLatin1String(c.message));
    }
}

// The cards' command, greyed while no movements window was installed,
// opens the movements of the card's document.
TEST_F(RegMovingEndToEnd, TheCardsCommandOpensTheDocumentsMovements)
{
    TfmCard* card = openCard("fiDocShiftCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->mnRegMoving);
    EXPECT_TRUE(card->mnRegMoving->isVisible());
    EXPECT_TRUE(card->mnRegMoving->isEnabled());
    card->mnRegMoving->trigger();
    TfmRegMoving* form = lastForm<TfmRegMoving>(fi("fiRegMoving"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->key(), journ("tbDocShift", 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->loaded(); }, 20000));
    EXPECT_TRUE(form->edDocument->text().contains(QStringLiteral("ПМ-001")));
}

// The page the user left open is the one the next window opens on, as long
// as the document has that many pages.
TEST_F(RegMovingEndToEnd, TheActivePageIsKeptBetweenWindows)
{
    TfmRegMoving* issue = openMoving(journ("tbDocEmplDistr", 4));
    ASSERT_TRUE(issue);
    ASSERT_EQ(issue->pageControl->count(), 2);
    issue->pageControl->setCurrentIndex(1);
    issue->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fi("fiRegMoving")->getValue(QStringLiteral("pageControl_activePageIndex")).toInt(), 1);

    TfmRegMoving* again = openMoving(journ("tbDocEmplDistr", 4));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pageControl->currentIndex(), 1);
    again->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfmRegMoving* receipt = openMoving(journ("tbDocEntrance", 3));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->pageControl->currentIndex(), 0) << "a document of one page opens on it";
}
