/*
 * Asks for the authorised person's name and INN, and lets OK close the dialog only once a name is
 * given. The line edits are the only storage: a name may be put in beforehand with
 * setPersonName(), and the getters read whatever the editors hold.
 */
#include "trade/fiscal/fmCashRegisterFNClosing.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmCashRegisterFNClosing::TfmCashRegisterFNClosing(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmCashRegisterFNClosing"));
    setWindowTitle(QStringLiteral("Закрытие архива ФН"));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(kNameLength);
    edInn = new QLineEdit(this);
    edInn->setObjectName(QStringLiteral("edInn"));
    edInn->setMaxLength(kInnLength);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* form = new QVBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("ФИО уполномоченного лица:"), this));
    form->addWidget(edName);
    form->addWidget(new QLabel(QStringLiteral("ИНН уполномоченного лица:"), this));
    form->addWidget(edInn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    connect(btOk, &QPushButton::clicked, this, &TfmCashRegisterFNClosing::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because the captions above are set as plain texts and must all be in place to be
    // translated.
    TranslateComponent(this);
}

void TfmCashRegisterFNClosing::setPersonName(const QString& name)
{
    // Trimmed before it is cut, so leading spaces do not use up part of the 64 characters.
    edName->setText(name.trimmed().left(kNameLength));
}

QString TfmCashRegisterFNClosing::personName() const
{
    return edName->text().trimmed();
}

QString TfmCashRegisterFNClosing::personInn() const
{
    // May be empty, as accept() insists on the name alone.
    return edInn->text().trimmed();
}

void TfmCashRegisterFNClosing::accept()
{
    // A name of blanks counts as missing because personName() trims it. The focus moves before the
    // error is raised, since raising leaves the lambda; Guarded() then returns false and the
    // dialog stays open.
    const bool named = Guarded([this] {
        if (personName().isEmpty()) {
            edName->setFocus();
            RaiseError(QStringLiteral("Введите ФИО уполномоченного лица."));
        }
    });
    if (named)
        QDialog::accept();
}

} // namespace zx
