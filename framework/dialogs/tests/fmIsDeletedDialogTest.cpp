/*
 * Runs a real modal dialog three times, with OK, Cancel and Escape, and checks each result code
 * along with the window title, the recursion box and the Cancel caption. One dialog object serves
 * the three runs, so the ticked box carries over.
 */
#include "framework/dialogs/fmIsDeletedDialog.h"

#include "core/text/Translate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zx;

namespace {

int runAndPress(TfmIsDeletedDialog& dialog, const std::function<void()>& press)
{
    // exec() blocks in its own event loop, so the press has to be queued beforehand; the zero
    // timer fires once that loop is running.
    QTimer::singleShot(0, &dialog, press);
    return dialog.exec();
}

TEST(IsDeletedDialog, OkCancelAndEscapeAndTheRecursionBox)
{
    TfmIsDeletedDialog dialog;
    dialog.lbMsg->setText(QStringLiteral("Будет установлена пометка об удалении папки."));
    dialog.chbRecursion->setText(QStringLiteral("Установить пометку об удалении дочерних элементов"));

    EXPECT_EQ(runAndPress(dialog, [&] {
                  dialog.chbRecursion->click();
                  dialog.btOk->click();
              }),
              QDialog::Accepted);
    EXPECT_TRUE(dialog.chbRecursion->isChecked());
    EXPECT_EQ(dialog.windowTitle(), ApplicationTitle());
    EXPECT_EQ(runAndPress(dialog, [&] { dialog.btCancel->click(); }), QDialog::Rejected);
    EXPECT_EQ(runAndPress(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), QDialog::Rejected);
    EXPECT_EQ(dialog.btCancel->text(), QStringLiteral("Отмена"));
}

} // namespace
