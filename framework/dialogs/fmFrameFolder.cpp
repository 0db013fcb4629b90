/*
 * Asks for a folder name and closes with OK only when one was entered. It touches no data itself:
 * the text stays in the public edit box, where the calling code can set it before showing the
 * dialog and read it afterwards.
 */
#include "framework/dialogs/fmFrameFolder.h"

#include "framework/controls/FolderTree.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zx {

TfmFrameFolder::TfmFrameFolder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFrameFolder"));
    setWindowTitle(ApplicationTitle());
    QWidget* header = MakeFolderDialogHeader(this, lbTop);

    auto* lbName = new QLabel(QStringLiteral("Наименование:"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(280);

    auto* name = new QHBoxLayout;
    name->addWidget(lbName);
    name->addWidget(edName, 1);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addLayout(name);
    body->addLayout(buttons);
    layout->addLayout(body);

    // The empty-name error is raised inside Guarded, so it is handled there and doesn't escape
    // into Qt's signal code.
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TfmFrameFolder::btOkClick()
{
    // Blanks alone count as empty. Trimming serves the test only, so " A " passes and stays in the
    // box with its blanks; raising skips accept and keeps the dialog open.
    if (edName->text().trimmed().isEmpty())
        throw Error(Translate(QStringLiteral("Введите наименование папки.")));
    accept();
}

} // namespace zx
