/*
 * Asks for a folder name in a dialog built by hand from a picture header, a name line and two
 * buttons. The constructor creates and wires the widgets; OK goes through btOkClick(), which
 * accepts only a name that isn't blank, while Cancel rejects at once. The entered text simply
 * stays in edName.
 */
#include "framework/fmFrameFolder.h"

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
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* picture = new QLabel(header);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    lbTop = new QLabel(QStringLiteral("Создание папки"), header);
    lbTop->setObjectName(QStringLiteral("lbTop"));
    QFont bold = lbTop->font();
    bold.setBold(true);
    lbTop->setFont(bold);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(picture);
    headerLayout->addWidget(lbTop, 1);

    auto* lbName = new QLabel(QStringLiteral("Наименование:"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(280);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    // Enter anywhere in the dialog is OK.
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* name = new QHBoxLayout;
    name->addWidget(lbName);
    name->addWidget(edName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addSpacing(8);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    // The outer layout has no side or top margins, so the header's background reaches the dialog's
    // edges; the body layout below brings back its own 8 pixels.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addLayout(name);
    body->addLayout(buttons);
    layout->addLayout(body);

    // btOkClick() reports a blank name by throwing, and Qt does not support exceptions leaving a
    // slot, hence the Guarded wrapper.
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TfmFrameFolder::btOkClick()
{
    // Trimming serves the check only: three spaces are refused, but " a " passes and keeps its
    // spaces. The throw skips accept(), so the dialog stays open.
    if (edName->text().trimmed().isEmpty())
        throw Error(Translate(QStringLiteral("Введите наименование папки.")));
    accept();
}

} // namespace zx
