// The parcel locker of the demo's terminal 312 (two controllers, cells 1-21
// and 23-32 active, firmware 1.2 of the server's 1.0, 1.2 and 1.10, the
// newest preferred) on a server of the suite's own.

#include "core/data/Field.h"
#include "core/services/KernelAPI.h"
#include "core/text/Prompt.h"
#include "fleet/terminal/fmCellVmLoading.h"
#include "fleet/terminal/fmCellVmSettings.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CellVmEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList cvItems(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Drives the locker's dialog and the kernel's calls on one terminal and reads the outcome back by
// SQL. Count, mask and preferred version take two steps: the dialog's OK writes them into the
// card's record, and the card's apply stores them. Loading, rebooting and the audio upload reach
// the server without the card being saved.
class CellVmEndToEnd : public FleetSuite {
public:
    // Runs once for the whole suite, so the tests share one database: what one leaves in the
    // locker's row, the next one finds.
    static void SetUpTestSuite() { startServer(); }

protected:
    // Reads the stored row, so edits still unsaved in the card don't show. In SQL a NULL operand
    // makes the whole || chain NULL, hence the word put in for a version that is NULL.
    QString locker()
    {
        return value(QStringLiteral("select cellvm_channel_cnt || ' ' || cellvm_channel_mask || ' ' || "
                                    "coalesce(preffered_cellvm_sw_version, 'NULL') from tbTerminal where id = 312"));
    }
    // The dialog over the card's record, shown and its versions loaded.
    std::unique_ptr<TfmCellVmSettings> dialogFor(TfmCard& card)
    {
        auto d = std::make_unique<TfmCellVmSettings>(&admin, &kernel, &card);
        // The dialog works on the card's own table through this pointer, not on a copy, so it has
        // to be gone before the card closes.
        d->terminal = &card.table;
        d->show();
        // The versions come at the first tick of its timer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->Timer1->isActive(); }, 20000));
        return d;
    }
    TKernelAPI kernel{&admin};
};

TEST_F(CellVmEndToEnd, EditsGoIntoTheCardWhichSavesThemAndCancelWithNoChangesNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("312"));
    ASSERT_TRUE(card);
    const QString before = locker();
    // A controller takes 25 bits of the mask, 22 cells and 3 spare, lowest bit of each byte first.
    // FF FF 1F sets bits 0 to 20, cells 1-21, and leaves cell 22 clear. In FE bit 24 is a clear
    // spare and bits 25 to 31 are cells 23-29; 07 adds cells 30-32. Two controllers need 50 bits,
    // so 7 bytes or 14 digits.
    EXPECT_EQ(before, QStringLiteral("2 FFFF1FFE070000 0"));
    {
        auto d = dialogFor(*card);
        // The two fixed choices come first, then the versions ordered by their numbers; ordered as
        // text, 1.10 would stand before 1.2.
        EXPECT_EQ(cvItems(d->edCellVmSW),
                  (QStringList{QStringLiteral("Последняя версия"), QStringLiteral("Обновление отключено"),
                               QStringLiteral("1.0"), QStringLiteral("1.2"), QStringLiteral("1.10")}));
        EXPECT_EQ(d->edCellVmSW->currentText(), QStringLiteral("Последняя версия"));
        EXPECT_EQ(d->lb_cellvm_firmware_version->text(), QStringLiteral("(текущая версия: 1.2)"));
        EXPECT_EQ(d->ed_cellvm_channel_cnt->value(), 2);
        // Two controllers shown, the third hidden; cell 22 and 33 are off.
        EXPECT_FALSE(d->grid->isColumnHidden(2));
        EXPECT_TRUE(d->grid->isColumnHidden(4));
        // Rows count a controller's cells from 0, and the controllers' check boxes stand in every
        // second column. So (21, 0) is cell 22, (0, 2) is cell 23 and (10, 2) is cell 33.
        EXPECT_EQ(d->grid->item(21, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(d->grid->item(0, 2)->checkState(), Qt::Checked);
        EXPECT_EQ(d->grid->item(10, 2)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(d->changed);

        // Ticking a cell and closing with Cancel asks; No leaves the record.
        d->grid->item(21, 0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(d->changed);
        // The answer is set before the click because the question is asked and answered inside
        // click().
        prompt.answer(idNo);
        d->btCancel->click();
        EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(card->table.isEditing());
        EXPECT_EQ(CellText(card->table, "cellvm_channel_mask"), QStringLiteral("FFFF1FFE070000"));
    }
    {
        // Cancel at the question keeps the dialog; OK writes the record.
        auto d = dialogFor(*card);
        d->ed_cellvm_channel_cnt->setValue(1);
        EXPECT_TRUE(d->grid->isColumnHidden(2));
        d->grid->item(0, 0)->setCheckState(Qt::Unchecked);
        d->edCellVmSW->setCurrentText(QStringLiteral("1.2"));
        prompt.answer(idCancel);
        d->btCancel->click();
        EXPECT_TRUE(d->isVisible());
        d->btOk->click();
        EXPECT_FALSE(d->isVisible());
    }
    ASSERT_TRUE(card->table.isEditing());
    EXPECT_EQ(CellText(card->table, "cellvm_channel_cnt"), QStringLiteral("1"));
    // One controller needs 25 bits, so 4 bytes. Cell 1 off turns the first FF into FE, 1F still
    // leaves cell 22 off, and the second controller's cells are dropped although nobody unticked
    // them.
    EXPECT_EQ(CellText(card->table, "cellvm_channel_mask"), QStringLiteral("FEFF1F00"));
    EXPECT_EQ(CellText(card->table, "preffered_cellvm_sw_version"), QStringLiteral("1.2"));
    // Only the card saves.
    EXPECT_EQ(locker(), before);
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(locker(), QStringLiteral("1 FEFF1F00 1.2"));
    {
        // Reopened, the choices are as stored; unchanged, OK writes nothing;
        // all cells off, updates off and no controllers write the empty mask.
        auto d = dialogFor(*card);
        EXPECT_EQ(d->edCellVmSW->currentText(), QStringLiteral("1.2"));
        // The record must not even enter editing here, or the card would have something to save
        // after a mere look at the dialog.
        d->btOk->click();
        EXPECT_FALSE(card->table.isEditing());
        d = dialogFor(*card);
        d->btCheckAll->click();
        // The saved count is 1, so this column, the tenth controller's, is hidden; its last cell,
        // number 220, is ticked all the same.
        EXPECT_EQ(d->grid->item(21, 18)->checkState(), Qt::Checked);
        d->btUncheckAll->click();
        d->ed_cellvm_channel_cnt->setValue(0);
        EXPECT_TRUE(d->grid->isColumnHidden(0));
        d->edCellVmSW->setCurrentText(QStringLiteral("Обновление отключено"));
        d->btOk->click();
    }
    ASSERT_TRUE(card->apply(true));
    // Unlike in locker(), the mask gets a coalesce too, so an empty one reads the same whether it
    // is stored as NULL or as an empty text. The brackets make the emptiness visible.
    EXPECT_EQ(value(QStringLiteral("select cellvm_channel_cnt || '[' || coalesce(cellvm_channel_mask, '') || "
                                   "'] ' || coalesce(preffered_cellvm_sw_version, 'NULL') from tbTerminal where id = 312")),
              QStringLiteral("0[] NULL"));
    // Puts back the settings the other tests start from: the loading test counts on these active
    // cells and on the choice '0', the latest version.
    exec(QStringLiteral("update tbTerminal set cellvm_channel_cnt = 2, cellvm_channel_mask = 'FFFF1FFE070000', "
                        "preffered_cellvm_sw_version = '0' where id = 312"));
    card->close();
    EXPECT_TRUE(main.close());
}

// A load fills free active cells in order and is refused when too few are
// left; the reboot brings the newest file; each is in the terminal's log.
TEST_F(CellVmEndToEnd, LoadingFillsFreeActiveCellsAndTheRebootInstallsThePreferredFirmware)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("312"));
    ASSERT_TRUE(card);
    auto d = dialogFor(*card);
    // Marks the end of the log, so that the check below sees only what this test adds; an empty
    // log gives 0.
    const QString lastEvent = value(QStringLiteral("select coalesce(max(id), 0) from tbTerminalLog"));
    // The quantity dialog, answered 20.
    QTimer::singleShot(0, [] {
        // loadGoods() doesn't return until its modal dialog is closed. The answer is therefore
        // queued beforehand and runs in the dialog's own event loop.
        auto* q = qobject_cast<TfmCellVmLoading*>(QApplication::activeModalWidget());
        ASSERT_TRUE(q);
        EXPECT_EQ(q->edQuantity->value(), 1);
        EXPECT_EQ(q->edQuantity->maximum(), 1000);
        q->edQuantity->setValue(20);
        q->btOk->click();
    });
    d->loadGoods();
    // Same layout as the active mask: FF FF 0F is cells 1-20.
    EXPECT_EQ(value(QStringLiteral("select cellvm_occupied from tbSimTerminal where id = 312")),
              QStringLiteral("FFFF0F00000000"));
    // 1 left on the first controller and 10 on the second: 12 is too many.
    try {
        kernel.loadCellVmGoods(312, 12);
        ADD_FAILURE() << "an overfull load was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("В постамате свободно активных ячеек: 11; загрузить 12 товаров нельзя."));
    }
    // Exactly as many as are left. That they fit shows the refused load took no cell, and the
    // occupied mask now equals the active one.
    kernel.loadCellVmGoods(312, 11);
    EXPECT_EQ(value(QStringLiteral("select cellvm_occupied from tbSimTerminal where id = 312")),
              QStringLiteral("FFFF1FFE070000"));
    // No locker, or a terminal off line: refused with the reason.
    const struct {
        int terminal;
        const char* reason;
    } refusals[] = {{301, "К терминалу 301 не подключён постамат."}, {303, "Терминал 303 не на связи."}};
    // Each terminal gets one reason to be refused: 303 is off line, while 301 is on line, so that
    // only the missing locker can stop it.
    exec(QStringLiteral("update tbTerminal set isConnected = 0 where id = 303"));
    exec(QStringLiteral("update tbTerminal set isConnected = 1 where id = 301"));
    for (const auto& r : refusals)
        for (int kind = 0; kind < 2; ++kind) {
            try {
                // Kind 0 loads and kind 1 reboots; both must give the same reason.
                kind ? kernel.rebootCellVm(r.terminal) : kernel.loadCellVmGoods(r.terminal, 1);
                ADD_FAILURE() << r.terminal;
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(r.reason));
            }
        }

    prompt.clear();
    d->rebootCellVm();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Постамат перезагружается."));
    // The choice '0' brings 1.10, newer than 1.2 by number though not as text. The connection time
    // must lie within the last minute. trim removes the blank that pads 'now' to the length of
    // 'then'.
    EXPECT_EQ(value(QStringLiteral("select cellvm_firmware_version || ' ' || trim(iif(cellvm_connection_tm > "
                                   "dateadd(-1 minute to current_timestamp), 'now', 'then')) from tbTerminal where id = 312")),
              QStringLiteral("1.10 now"));
    // Three entries and no more: the refused load of 12 left none. The second load starts at 21
    // and passes over the inactive cell 22.
    EXPECT_EQ(value(QStringLiteral("select list(event_id || ':' || event_descr, '|') from (select event_id, "
                                   "event_descr from tbTerminalLog where terminal_id = 312 and id > %1 order by id)")
                        .arg(lastEvent)),
              QStringLiteral("73:Постамат: загружено товаров 20, ячейки 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "
                             "15, 16, 17, 18, 19, 20|73:Постамат: загружено товаров 11, ячейки 21, 23, 24, 25, 26, 27, "
                             "28, 29, 30, 31, 32|1:Постамат перезагружен, версия прошивки 1.10"));
    d.reset();
    card->close();
    EXPECT_TRUE(main.close());
}

// The audio file goes to the server at once with the version of its header;
// one too short to hold it is refused before anything is sent.
TEST_F(CellVmEndToEnd, TheAudioFileIsStoredWithItsVersionAndAShortOneIsRefused)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("312"));
    ASSERT_TRUE(card);
    auto d = dialogFor(*card);
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("voice.dat"));
    const QString shortFile = folder.filePath(QStringLiteral("short.dat"));
    // Two leading bytes, then the version with its lowest byte first: 04 03 02 01 is 0x01020304,
    // or 16909060. The 3000 bytes after it run through all 256 values, zero included, so a store
    // that treats the file as text would show.
    QByteArray bytes("AU\x04\x03\x02\x01", 6);
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i * 7));
    // Five bytes is one short of the 6 that the header takes. Each QFile closes at the end of its
    // pass, which flushes the content to disk before the dialog reads it.
    for (const auto& [path, content] : {std::pair{good, bytes}, std::pair{shortFile, bytes.left(5)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Replaces the choice of a file, so no file dialog opens and waits for a user.
    d->chooseAudioFile = [&] { return shortFile; };
    prompt.clear();
    emit d->lbUploadAudio->linkActivated(QStringLiteral("#"));
    // Stops the test here if nothing was asked, as the next line needs a question to look at.
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Файл слишком короткий: в нём нет версии аудиофайла постамата."));
    // The -7 stands for NULL: the refused file left no version behind.
    EXPECT_EQ(value(QStringLiteral("select coalesce(cellvm_audio_file_version, -7) from tbTerminal where id = 312")),
              QStringLiteral("-7"));

    d->chooseAudioFile = [&] { return good; };
    emit d->lbUploadAudio->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Аудиофайл загружен на сервер."));
    // 6 bytes of header and 3000 of content: the file is stored whole, header included.
    EXPECT_EQ(value(QStringLiteral("select cellvm_audio_file_version || ' ' || octet_length(cellvm_audio_file) from "
                                   "tbTerminal where id = 312")),
              QStringLiteral("16909060 3006"));
    // Compares inside the database, byte for byte, with the file written as a hex literal. trim is
    // needed because 'same' is padded to the length of 'differs'.
    EXPECT_EQ(value(QStringLiteral("select trim(iif(cellvm_audio_file = x'%1', 'same', 'differs')) from tbTerminal "
                                   "where id = 312")
                        .arg(QString::fromLatin1(bytes.toHex()))),
              QStringLiteral("same"));
    // The card's record was not touched.
    EXPECT_FALSE(card->table.isEditing());
    d.reset();
    card->close();
    EXPECT_TRUE(main.close());
}
