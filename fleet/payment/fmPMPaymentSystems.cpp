/*
 * Edits a mask of payment systems through four check boxes. The caller sets mask before showing,
 * the show event turns its bits into check marks, and OK turns the marks back into mask. An empty
 * choice raises an error instead of closing the dialog, and mask changes only after that check has
 * passed.
 */
#include "fleet/payment/fmPMPaymentSystems.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmPMPaymentSystems::TfmPMPaymentSystems(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPMPaymentSystems"));
    setWindowTitle(Translate(QStringLiteral("Платёжные системы")));
    auto* layout = new QVBoxLayout(this);
    const auto box = [&](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };
    chb1 = box("chb1", Translate(QStringLiteral("Монетоприёмник")));
    chb2 = box("chb2", Translate(QStringLiteral("Купюроприёмник")));
    chb3 = box("chb3", QStringLiteral("Cashless 1"));
    chb4 = box("chb4", QStringLiteral("Cashless 2"));
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TfmPMPaymentSystems::maskOf(bool coins, bool bills, bool cashless1, bool cashless2)
{
    // Coins and cashless 1 give 1 | 4 = 5. The active payment systems dialog calls this too, so a
    // changed bit here must also change in the showing code of both dialogs.
    return (coins ? 1 : 0) | (bills ? 2 : 0) | (cashless1 ? 4 : 0) | (cashless2 ? 8 : 0);
}

void TfmPMPaymentSystems::showMask()
{
    // Bits above 8 have no box and are not carried into the mask that OK builds.
    chb1->setChecked(mask & 1);
    chb2->setChecked(mask & 2);
    chb3->setChecked(mask & 4);
    chb4->setChecked(mask & 8);
}

void TfmPMPaymentSystems::btOkClick()
{
    const int chosen = maskOf(chb1->isChecked(), chb2->isChecked(), chb3->isChecked(), chb4->isChecked());
    // Checked on the local value, so the throw leaves mask as the caller gave it.
    if (chosen == 0)
        throw Error(Translate(QStringLiteral("Необходимо выбрать хотя бы одну платёжную систему.")));
    mask = chosen;
    accept();
}

void TfmPMPaymentSystems::showEvent(QShowEvent* event)
{
    showMask();
    QDialog::showEvent(event);
}

} // namespace zx
