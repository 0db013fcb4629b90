/*
 * Edits one number that says which payment systems are active, either 255 for automatic or a mask
 * of four bits. The caller sets value before showing; the show event spreads it over the radio
 * buttons and boxes, and OK gathers them back into value before accepting. Until OK is clicked
 * value stays as it was given. The mask is built by the sibling dialog's maskOf(), so both dialogs
 * share one bit layout.
 */
#include "fleet/payment/fmPMActivePaymentSystems.h"

#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"
#include "fleet/payment/fmPMPaymentSystems.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

TfmPMActivePaymentSystems::TfmPMActivePaymentSystems(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPMActivePaymentSystems"));
    setWindowTitle(Translate(QStringLiteral("Активные платёжные системы")));
    auto* layout = new QVBoxLayout(this);
    rbAuto = new QRadioButton(Translate(QStringLiteral("Автоматически")), this);
    rbAuto->setObjectName(QStringLiteral("rbAuto"));
    rbList = new QRadioButton(Translate(QStringLiteral("Выбор из списка")), this);
    rbList->setObjectName(QStringLiteral("rbList"));
    layout->addWidget(rbAuto);
    layout->addWidget(rbList);
    const auto box = [&](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setContentsMargins(20, 0, 0, 0);
        layout->addWidget(b);
        return b;
    };
    chb1 = box("chb1", Translate(QStringLiteral("Монетоприёмник")));
    chb2 = box("chb2", Translate(QStringLiteral("Купюроприёмник")));
    chb3 = box("chb3", QStringLiteral("Cashless 1"));
    chb4 = box("chb4", QStringLiteral("Cashless 2"));
    // clicked fires for the user's clicks but not for setChecked(), so showValue() has to call
    // enableBoxes() itself.
    connect(rbAuto, &QRadioButton::clicked, this, [this] { enableBoxes(); });
    connect(rbList, &QRadioButton::clicked, this, [this] { enableBoxes(); });
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        value = chosenValue();
        accept();
    });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfmPMActivePaymentSystems::showValue()
{
    const bool automatic = value == 255;
    // The two buttons exclude each other, and Qt refuses to uncheck the checked one of such a
    // group. The call that passes true does the switch and clears the other button.
    rbAuto->setChecked(automatic);
    rbList->setChecked(!automatic);
    if (!automatic) {
        // A value of 5 (1 + 4) checks chb1 and chb3. With 255 the boxes are left alone, since they
        // are disabled and chosenValue() does not read them.
        chb1->setChecked(value & 1);
        chb2->setChecked(value & 2);
        chb3->setChecked(value & 4);
        chb4->setChecked(value & 8);
    }
    enableBoxes();
}

int TfmPMActivePaymentSystems::chosenValue() const
{
    if (rbAuto->isChecked())
        return 255;
    // Four checked boxes give 15, so a list can never be mistaken for the automatic 255.
    return TfmPMPaymentSystems::maskOf(chb1->isChecked(), chb2->isChecked(), chb3->isChecked(), chb4->isChecked());
}

void TfmPMActivePaymentSystems::enableBoxes()
{
    for (QCheckBox* b : {chb1, chb2, chb3, chb4})
        b->setEnabled(rbList->isChecked());
}

void TfmPMActivePaymentSystems::showEvent(QShowEvent* event)
{
    showValue();
    QDialog::showEvent(event);
}

} // namespace zx
