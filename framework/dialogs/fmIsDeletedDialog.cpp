/*
 * Asks a yes-or-no question with an extra check box next to a question icon. The constructor
 * builds the widgets with an empty message and box text, which the caller fills in before running
 * the dialog; OK and Cancel map straight to accept and reject, and the box keeps its state for the
 * caller to read.
 */
#include "framework/dialogs/fmIsDeletedDialog.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zx {

TfmIsDeletedDialog::TfmIsDeletedDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmIsDeletedDialog"));
    image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    chbRecursion = new QCheckBox(this);
    chbRecursion->setObjectName(QStringLiteral("chbRecursion"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    // Aligned to the top so that the icon stays beside the first line when a long message wraps.
    top->addWidget(image, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lbMsg);
    texts->addWidget(chbRecursion);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addSpacing(8);
    buttons->addWidget(btCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(buttons);
    TranslateComponent(this);
}

void TfmIsDeletedDialog::showEvent(QShowEvent* event)
{
    // The title is taken at each showing rather than at construction, so it follows the
    // application title current at that moment.
    setWindowTitle(ApplicationTitle());
    QDialog::showEvent(event);
}

} // namespace zx
