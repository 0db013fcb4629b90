/*
 * Lets the user tick which parts of the settings to copy. The checkboxes come from a shared
 * helper, and the choice stays in them after the dialog closes. OK leads to btOkClick, which
 * accepts only when at least one part is ticked and otherwise throws, leaving the dialog open.
 */
#include "service/fmVmStgCopyDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "service/VmStgPartsGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmVmStgCopyDialog::TfmVmStgCopyDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmVmStgCopyDialog"));
    setWindowTitle(QStringLiteral("Копирование настроек"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // The helper sets the five checkbox pointers, which btOkClick uses without a null check.
    layout->addWidget(createVmStgPartsGroup(this, chbNomenclature, chbFiller, chbReceipt, chbPrice, chbTokenPrice));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // btOkClick reports an empty choice by throwing, and an exception must not travel through Qt's
    // signal delivery, hence Guarded.
    connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TfmVmStgCopyDialog::btOkClick()
{
    if (!chbNomenclature->isChecked() && !chbFiller->isChecked() && !chbReceipt->isChecked() && !chbPrice->isChecked()
        && !chbTokenPrice->isChecked())
        throw Error(Translate(QStringLiteral("Укажите загружаемые параметры.")));
    accept();
}

void TfmVmStgCopyDialog::keyPressEvent(QKeyEvent* event)
{
    // Only plain F1 opens help; other keys, Enter and Escape among them, keep QDialog's handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowFormHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx
