/*
 * Asks which of two servers to use, with two radio buttons, and reports the answer. A caller makes
 * the dialog, tells setServers what is on offer, and after OK reads testChosen.
 */
#include "trade/fiscal/fmOFDParams.h"

#include "core/gui/FormTranslator.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

TfmOFDParams::TfmOFDParams(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmOFDParams"));
    setWindowTitle(QStringLiteral("Установка параметров ОФД"));
    rbWorking = new QRadioButton(QStringLiteral("Установить параметры рабочего сервера"), this);
    rbWorking->setObjectName(QStringLiteral("rbWorking"));
    rbWorking->setChecked(true);
    rbTest = new QRadioButton(QStringLiteral("Установить параметры тестового сервера"), this);
    rbTest->setObjectName(QStringLiteral("rbTest"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbWorking);
    layout->addWidget(rbTest);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, when all the widgets exist and carry their captions.
    TranslateComponent(this);
}

// The buttons share one parent, so Qt keeps them exclusive: checking the test one clears the
// working one. With working true the choice is left alone, so a new dialog keeps the working
// server its constructor checked.
void TfmOFDParams::setServers(bool working, bool test)
{
    rbWorking->setEnabled(working);
    rbTest->setEnabled(test);
    if (!working)
        rbTest->setChecked(true);
}

bool TfmOFDParams::testChosen() const
{
    return rbTest->isChecked();
}

} // namespace zx
