// The machine card's tuning page on zx-server: machine 31 is a coffee machine
// of protocol 1, on line; 61 a snack machine of protocol 1, on line; 32 speaks
// protocol 3.
// The server's machines keep what is written to them for the suite's run.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/frVMTuning.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/forms/fmCard.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Works the tuning page of the machine card against a server whose machines answer parameter
// exchanges. A test opens a card, gets the page from tuningPage, picks a block with chooseBlock,
// and then reads it with the refresh action or writes pending edits with the apply action. The
// grid's model carries both the shown values and, in hidden columns, the state of each row;
// exchanges returns the scripts that reached the server and empties its record. Machine 31 serves
// several tests, so a value written in one can be seen in a later one.
ZX_SUITE_LABELS(VMTuningEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class VMTuningEndToEnd : public FleetSuite {
public:
    // The recording feeds exchanges, and the faults option goes with the truncated reply that the
    // last test orders through ControlServer.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The tuning page of the card, shown (its first activation loads it).
    static TfrVMTuning* tuningPage(TfmCard& card)
    {
        // A negative index means that the card has no such page; the helper then reports it and
        // returns null.
        const int index = card.getPageIndex(QStringLiteral("Настройка"));
        EXPECT_GE(index, 0);
        if (index < 0)
            return nullptr;
        card.PageControl->setCurrentIndex(index);
        // The cast gives null for a frame of another class, so callers assert the result before
        // using it.
        return qobject_cast<TfrVMTuning*>(card.findFrameByPage(QStringLiteral("Настройка")));
    }
    // Lists the two visible columns as "caption=value". A parameter without a value ends in the
    // equals sign; the hidden state columns are not included.
    static QStringList shownValues(TfrVMTuning& page)
    {
        QStringList out;
        QAbstractItemModel* m = page.grTuning->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + QLatin1Char('=') + m->index(r, 1).data().toString();
        return out;
    }
    // The scripts of the parameter exchanges the server got since the last call.
    QStringList exchanges()
    {
        // Keeps the lines of kind 1007 and drops the others, which are gone from the record
        // afterwards. Tests also call it without using the result, to discard what came before.
        QStringList out;
        for (const QString& line : ServerCalls(admin, true))
            if (line.startsWith(QLatin1String("1007: ")))
                out << line;
        return out;
    }
};

TEST_F(VMTuningEndToEnd, ThePageShowsForProtocolOneOnlyAndListsTheKindsBlocks)
{
    TfmMain main(context);
    main.show();
    for (const auto& [key, shown] : {std::pair{"31", true}, {"61", true}, {"32", false}}) {
        SCOPED_TRACE(key);
        TfmCard* card = openCard("fiVMCard", QLatin1String(key));
        ASSERT_TRUE(card);
        // The page stays in the tab control for protocol 3 and only its tab is hidden, so the
        // index is still valid for machine 32.
        EXPECT_EQ(card->PageControl->isTabVisible(card->getPageIndex(QStringLiteral("Настройка"))), shown);
        card->close();
    }

    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    TfrVMTuning* page = tuningPage(*card);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->grTree->topLevelItemCount(), 2);
    EXPECT_EQ(page->grTree->topLevelItem(0)->text(0), QStringLiteral("Основные настройки"));
    // No block is chosen at first, shown as -1, and there is nothing to refresh until one is.
    EXPECT_EQ(page->shownBlock(), -1);
    EXPECT_FALSE(page->btTuningRefresh->isEnabled());
    // The coffee machine has no snack block rows, and the service block
    // nothing readable: no rows, nothing to press.
    for (int par : {5, 6}) {
        page->chooseBlock(par);
        EXPECT_EQ(page->grTuning->model()->rowCount(), 0) << par;
        EXPECT_FALSE(page->btTuningRefresh->isEnabled());
        EXPECT_FALSE(page->btTuningApply->isEnabled());
    }
    page->chooseBlock(4);
    EXPECT_EQ(page->pnParCaption->text(), QStringLiteral(" Напитки"));
    EXPECT_EQ(page->grTuning->model()->rowCount(), 3);
    // Apply is enabled as soon as the block has rows that can be written, even with no edit
    // pending.
    EXPECT_TRUE(page->btTuningApply->isEnabled());
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMTuningEndToEnd, ReadEditWriteAndTheMachineKeepsTheValues)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    TfrVMTuning* page = tuningPage(*card);
    ASSERT_TRUE(page);
    // Discards the exchanges recorded before the block is read.
    exchanges();

    page->chooseBlock(1);
    page->btTuningRefresh->trigger();
    // A read script starts with R and has one record for each row of the block, the read-only one
    // included. Records open with the block and the row's number, as in 00101 to 00104.
    EXPECT_EQ(exchanges(), QStringList{QStringLiteral(
                               "1007: 31; R\\r\\n00101211040\\r\\n00102221100\\r\\n00103231010\\r\\n00104001020\\r\\n")});
    // The code shows without its service-mode bit; the read-only firmware
    // version is not bold and cannot be edited.
    EXPECT_EQ(shownValues(*page), (QStringList{QStringLiteral("Код автомата=31"),
                                               QStringLiteral("Текст на дисплее=Кофе у входа    "),
                                               QStringLiteral("Опции=11000001"),
                                               QStringLiteral("Версия прошивки=789")}));
    // The model is refilled in place when another block is chosen, so this pointer stays usable
    // until the card closes.
    QAbstractItemModel* m = page->grTuning->model();
    EXPECT_TRUE(m->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->index(3, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->flags(m->index(3, 1)) & Qt::ItemIsEditable);
    // A foreground colour marks a row that has an error text; a row that was read has none.
    EXPECT_FALSE(m->index(0, 0).data(Qt::ForegroundRole).isValid());

    // The row's state travels in the grid's hidden columns.
    const auto state = [&](int row) {
        // Collects the hidden columns in the order error, write, action_id.
        return QStringList{m->index(row, 2).data().toString(), m->index(row, 3).data().toString(),
                           m->index(row, 4).data().toString()};
    };
    ASSERT_EQ(m->columnCount(), 5);
    const QStringList hidden{QStringLiteral("error"), QStringLiteral("write"), QStringLiteral("action_id")};
    for (int c = 2; c < 5; ++c) {
        EXPECT_TRUE(page->grTuning->isColumnHidden(c)) << c;
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), hidden[c - 2]);
    }
    EXPECT_FALSE(page->grTuning->isColumnHidden(1));
    // An action_id of 1 means nothing is waiting to be written, and 2 marks an edit still to be
    // sent.
    EXPECT_EQ(state(1), (QStringList{QString(), QStringLiteral("34"), QStringLiteral("1")}));
    EXPECT_EQ(state(3), (QStringList{QString(), QString(), QStringLiteral("1")})) << "read-only: no write code";

    // Goes through the model as the grid's editor does; true means the text was accepted.
    EXPECT_TRUE(m->setData(m->index(1, 1), QStringLiteral("Кофе-бар"), Qt::EditRole));
    EXPECT_TRUE(page->modified());
    EXPECT_EQ(state(1)[2], QStringLiteral("2"));
    // Apply asks for confirmation before it sends, so the answer must be ready beforehand.
    prompt.answer(idOk);
    page->btTuningApply->trigger();
    EXPECT_EQ(state(1)[2], QStringLiteral("1")) << "the reply confirmed it";
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Настройки торгового автомата будут изменены."));
    // Only the edited row is sent. Its record differs from the read one in a single digit,
    // 00102222100 against 00102221100, and the value follows: eight bytes for the text and eight
    // spaces that fill it up to 16.
    EXPECT_EQ(exchanges(),
              QStringList{QStringLiteral("1007: 31; W\\r\\n00102222100" "4B6FAC652D926170" "2020202020202020\\r\\n")});
    EXPECT_FALSE(page->modified());

    // Nothing pending: the button sends nothing and asks nothing.
    const qsizetype asked = prompt.questions().size();
    page->btTuningApply->trigger();
    EXPECT_EQ(prompt.questions().size(), asked);
    EXPECT_EQ(exchanges(), QStringList());

    // This block was never refreshed, so its rows carry the not-read error. They can still be
    // edited and written, as the next steps show.
    page->chooseBlock(2);
    EXPECT_TRUE(m->index(0, 0).data(Qt::ForegroundRole).isValid()) << "not read yet";
    EXPECT_EQ(state(0)[0], QStringLiteral("Параметр не считывался"));
    EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("09:15 MtWtFss"), Qt::EditRole));
    prompt.answer(idOk);
    page->btTuningApply->trigger();
    // The time 09:15 can be seen as 0915 at the end of the record.
    EXPECT_EQ(exchanges(), QStringList{QStringLiteral("1007: 31; W\\r\\n00201312030" "0F0915\\r\\n")});
    card->close();

    card = openCard("fiVMCard", QStringLiteral("31"));
    page = tuningPage(*card);
    ASSERT_TRUE(page);
    // A new card knows nothing of the earlier edits, so what the refresh shows comes from the
    // machine. The old model pointer went with the closed card, hence the fresh call to model().
    page->chooseBlock(2);
    page->btTuningRefresh->trigger();
    EXPECT_EQ(page->grTuning->model()->index(0, 1).data().toString(), QStringLiteral("09:15 MtWtFss"));
    page->chooseBlock(1);
    page->btTuningRefresh->trigger();
    // The text comes back with its padding, 16 characters in all.
    EXPECT_EQ(page->grTuning->model()->index(1, 1).data().toString(), QStringLiteral("Кофе-бар        "));
    card->close();
    EXPECT_TRUE(main.close());
}

// The snack machine has nothing in the drinks block and its own rows in the
// spirals block; the parameter its firmware does not answer stays unread.
TEST_F(VMTuningEndToEnd, ASnackMachineReadsTheBlocksOfItsKind)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("61"));
    ASSERT_TRUE(card);
    TfrVMTuning* page = tuningPage(*card);
    ASSERT_TRUE(page);
    QAbstractItemModel* m = page->grTuning->model();
    // Clears the record, so the comparison further down sees the one read of block 5 and nothing
    // earlier.
    exchanges();
    page->chooseBlock(4);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_FALSE(page->btTuningRefresh->isEnabled());

    page->chooseBlock(5);
    page->btTuningRefresh->trigger();
    // One record per row again, this time for the three rows of the snack machine's block.
    EXPECT_EQ(exchanges(), QStringList{QStringLiteral(
                               "1007: 61; R\\r\\n00501611012\\r\\n00502621012\\r\\n00503631062\\r\\n")});
    EXPECT_EQ(shownValues(*page), (QStringList{QStringLiteral("Число спиралей=60"),
                                               QStringLiteral("Охлаждение=00000001"),
                                               QStringLiteral("Надпись лотка=Лоток1")}));

    page->chooseBlock(2);
    page->btTuningRefresh->trigger();
    // The read succeeds for the first two rows. The third gets no answer, keeps an empty value and
    // does not spoil the others.
    EXPECT_EQ(shownValues(*page), (QStringList{QStringLiteral("Начало ночного режима=22:00 MTWTFss"),
                                               QStringLiteral("Конец ночного режима=08:30 MTWTFss"),
                                               QStringLiteral("Энергосбережение, мин=")}));
    // The unanswered row keeps its colour and error text after the refresh, while its neighbour
    // has lost the colour.
    EXPECT_TRUE(m->index(2, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(m->index(2, 2).data().toString(), QStringLiteral("Параметр не считывался"));
    EXPECT_FALSE(m->index(1, 0).data(Qt::ForegroundRole).isValid());

    page->chooseBlock(1);
    page->btTuningRefresh->trigger();
    EXPECT_EQ(shownValues(*page), (QStringList{QStringLiteral("Код автомата=61"),
                                               QStringLiteral("Текст на дисплее=Снеки 24 часа   "),
                                               QStringLiteral("Опции=10100000"),
                                               QStringLiteral("Версия прошивки=288")}));
    card->close();
    EXPECT_TRUE(main.close());
}

// Follows one edit of machine 31 through a refused text, a failed write and both answers to the
// question on closing.
TEST_F(VMTuningEndToEnd, AnOfflineMachineKeepsThePendingChangeAndClosingAsks)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    TfrVMTuning* page = tuningPage(*card);
    ASSERT_TRUE(page);
    page->chooseBlock(2);
    // Reads the block while the machine is still on line, so the rows have real values to start
    // from.
    page->btTuningRefresh->trigger();
    QAbstractItemModel* m = page->grTuning->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(2, 0).data().toString() + QLatin1Char('=') + m->index(2, 1).data().toString(),
              QStringLiteral("Энергосбережение, мин=15"));
    // A refused text is not taken: the message is the codec's own.
    EXPECT_FALSE(m->setData(m->index(2, 1), QStringLiteral("300"), Qt::EditRole));
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Number exceeds maximum value (255)."));
    // A refused text must leave no pending change behind.
    EXPECT_FALSE(page->modified());
    // The row stays in edit with the text as typed, to be mended.
    QCoreApplication::processEvents();
    // indexWidget gives null when the cell has no open editor, so the assertion also proves that
    // the row is still being edited.
    auto* editor = qobject_cast<QLineEdit*>(page->grTuning->indexWidget(m->index(2, 1)));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("300"));
    // The text is only placed in the open editor. Apply has to commit it first, which the value 40
    // in the model shows afterwards.
    editor->setText(QStringLiteral("40"));

    // Takes the terminal of machine 31 off line in the database, after the page has loaded, so the
    // write itself runs into it.
    exec(QStringLiteral("update tbTerminal set isConnected = 0 where id = 301"));
    prompt.answer(idOk);
    page->btTuningApply->trigger();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Терминал 301 автомата 31 не на связи."));
    // Put back at once, because other tests use the same machine on the shared server.
    exec(QStringLiteral("update tbTerminal set isConnected = 1 where id = 301"));
    EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("40"));
    // rowsOfBlock gives positions in the full row list, so its third entry leads to the row shown
    // third in the block. The 2 means that the edit is still waiting to be written.
    EXPECT_EQ(page->data().rows()[size_t(page->data().rowsOfBlock(2)[2])].action_id, 2);
    EXPECT_TRUE(page->modified());

    // The card may be destroyed by closing, and the guard then turns null instead of dangling.
    QPointer<TfmCard> guard(card);
    // Cancel keeps the card open with its pending edit; OK, given further down, drops the edit and
    // lets it close.
    prompt.answer(idCancel);
    card->close();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Настройки торгового автомата не будут изменены."));
    EXPECT_TRUE(guard && guard->isVisible());
    prompt.answer(idOk);
    card->close();
    // Deferred deletions are delivered explicitly, since ordinary event processing may leave them
    // queued. The check that follows accepts a destroyed card as well as a hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard && guard->isVisible());
    EXPECT_TRUE(main.close());
}

TEST_F(VMTuningEndToEnd, ATruncatedReplyShowsTheErrorAndKeepsWhatCameBefore)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    TfrVMTuning* page = tuningPage(*card);
    ASSERT_TRUE(page);
    page->chooseBlock(3);
    // The fault applies to one exchange of kind 1007, so the first refresh gets the cut reply and
    // the second a full one.
    ControlServer(admin, {QStringLiteral("truncate,kind=1007,times=1")});
    page->btTuningRefresh->trigger();
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Reply record at position 24 runs past the end of the reply (TfrVMTuning.applyReply)."));
    // Records are taken over one after another: the three that arrived whole keep their values,
    // and only the fourth, which was cut, stays empty.
    EXPECT_EQ(shownValues(*page), (QStringList{QStringLiteral("Цена 1, коп.=5000"), QStringLiteral("Цена 2, коп.=7000"),
                                               QStringLiteral("Максимальный кредит=50000"),
                                               QStringLiteral("Продаж всего=")}));
    // The next read is whole again.
    page->btTuningRefresh->trigger();
    EXPECT_EQ(page->grTuning->model()->index(3, 1).data().toString(), QStringLiteral("12345"));
    card->close();
    EXPECT_TRUE(main.close());
}
