/*
 * Asks which machines a fill should add and whether to set their current cost. The constructor
 * builds the controls, sets defaults and asks the first registered manager for stored values. When
 * the dialog ends, done has the first registered manager save its properties, at most once per
 * dialog.
 */
#include "service/fmVmCostInfill.h"

#include "core/gui/FormTranslator.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

TfmVmCostInfill::TfmVmCostInfill(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmCostInfill"));
    setWindowTitle(QStringLiteral("Заполнение списка торговых автоматов"));
    setModal(true);
    rbAll = new QRadioButton(QStringLiteral("Добавить все торговые автоматы"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbFirm = new QRadioButton(QStringLiteral("Добавить автоматы установленной в документе организации"), this);
    rbFirm->setObjectName(QStringLiteral("rbFirm"));
    chbSetupCost = new QCheckBox(QStringLiteral("Установить текущую стоимость"), this);
    chbSetupCost->setObjectName(QStringLiteral("chbSetupCost"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* options = new QVBoxLayout;
    options->addWidget(rbAll);
    options->addWidget(rbFirm);
    options->addSpacing(8);
    options->addWidget(chbSetupCost);
    options->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(options, 1);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // These defaults stand when no manager is registered.
    rbAll->setChecked(true);
    chbSetupCost->setChecked(true);
    if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front())) {
        manager->loadProperty(QString(), rbAll, QStringLiteral("Checked"), true);
        manager->loadProperty(QString(), chbSetupCost, QStringLiteral("Checked"), true);
    }
    // The firm's option is simply the other one.
    rbFirm->setChecked(!rbAll->isChecked());
    TranslateComponent(this);
}

TfmVmCostInfill::~TfmVmCostInfill() = default;

// accept, reject and closing the window all come through here, so the properties are saved on
// Cancel as well as on OK, and before the dialog is hidden.
void TfmVmCostInfill::done(int result)
{
    // The flag is set before saving, so a further call, even one made while saving is under way,
    // does not save again.
    if (!m_saved) {
        m_saved = true;
        // Without a manager nothing is stored and the dialog still closes normally.
        if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front()))
            manager->saveProperties(this);
    }
    QDialog::done(result);
}

} // namespace zx
