/*
 * Asks for the sum of a new invoice in whole roubles. OK and Enter both go through okClick, which
 * caps the value before accepting, and execute hands the result to the caller.
 */
#include "tasks/account/fmPersonalAccountInvoiceAmount.h"

#include "core/gui/FormTranslator.h"
#include "tasks/account/PersonalAccountRules.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

TfmPersonalAccountInvoiceAmount::TfmPersonalAccountInvoiceAmount(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPersonalAccountInvoiceAmount"));
    setWindowTitle(QStringLiteral("Счёт на оплату"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Создание счёта на оплату"), this);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    layout->addWidget(header);
    auto* form = new QFormLayout;
    edAmount = new QSpinBox(this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    // Wider than the cap, so that a larger sum typed is capped on OK rather
    // than refused while typing.
    edAmount->setRange(1, 999999);
    // Steps count from the current value and stop at the range's ends: from 1000 one step up gives
    // 2000, one down gives 1.
    edAmount->setSingleStep(1000);
    edAmount->setValue(1000);
    form->addRow(QStringLiteral("Сумма, руб.:"), edAmount);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the field is OK.
    connect(edAmount->findChild<QLineEdit*>(), &QLineEdit::returnPressed, this, [this] { okClick(); });
    TranslateComponent(this);
}

// Capped only once okClick has run; before that it may be anything up to 999999.
int TfmPersonalAccountInvoiceAmount::amount() const
{
    return edAmount->value();
}

void TfmPersonalAccountInvoiceAmount::okClick()
{
    // Turns text still being edited into a value first, so that the cap applies to what the user
    // typed.
    edAmount->interpretText();
    edAmount->setValue(CapInvoiceAmount(edAmount->value()));
    accept();
}

TfmPersonalAccountInvoiceAmount::TRunner& TfmPersonalAccountInvoiceAmount::runner()
{
    static TRunner r;
    return r;
}

// amount is written only on success, so the caller's value survives a Cancel. A runner that
// returns true without calling okClick passes on an uncapped sum.
bool TfmPersonalAccountInvoiceAmount::execute(QWidget* parent, int& amount)
{
    TfmPersonalAccountInvoiceAmount d(parent);
    const bool ok = runner() ? runner()(d) : d.exec() == QDialog::Accepted;
    if (ok)
        amount = d.amount();
    return ok;
}

} // namespace zx
