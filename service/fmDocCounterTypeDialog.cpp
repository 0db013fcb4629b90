#include "service/fmDocCounterTypeDialog.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "service/CounterActFill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

namespace {

const QString kCounterTypeForm = QStringLiteral("TfmDocCounterTypeDialog");
const QString kCounterTypeIndex = QStringLiteral("edType_ItemIndex");

} // namespace

TfmDocCounterTypeDialog::TfmDocCounterTypeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDocCounterTypeDialog"));
    setWindowTitle(QStringLiteral("Установка счетчиков продаж"));
    setModal(true);
    edOld = new QCheckBox(QStringLiteral("Установить старые счетчики"), this);
    edOld->setObjectName(QStringLiteral("edOld"));
    edNew = new QCheckBox(QStringLiteral("Установить новые счетчики"), this);
    edNew->setObjectName(QStringLiteral("edNew"));
    edPrice = new QCheckBox(QStringLiteral("Установить договорные цены"), this);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    edType = new QComboBox(this);
    edType->setObjectName(QStringLiteral("edType"));
    for (const char* item : {"Любой", "Инкассация", "Загрузка", "Инкассация или загрузка"})
        edType->addItem(Translate(QString::fromUtf8(item)));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(edOld);
    boxes->addWidget(edNew);
    auto* type = new QFormLayout;
    type->addRow(QStringLiteral("Вид обслуживаний:"), edType);
    boxes->addLayout(type);
    boxes->addWidget(edPrice);
    boxes->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(boxes, 1);
    layout->addLayout(buttons);
    for (QCheckBox* box : {edOld, edNew, edPrice})
        box->setChecked(true);
    int index = 0;
    if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front()))
        index = manager->getValue(QString(), kCounterTypeForm, kCounterTypeIndex, 0).toInt();
    edType->setCurrentIndex(index >= 0 && index < edType->count() ? index : 0);
    connect(edNew, &QCheckBox::clicked, this, [this] { updateType(); });
    connect(edPrice, &QCheckBox::clicked, this, [this] { updateType(); });
    connect(btOk, &QPushButton::clicked, this, &TfmDocCounterTypeDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    updateType();
    TranslateComponent(this);
}

void TfmDocCounterTypeDialog::updateType()
{
    edType->setEnabled(edNew->isChecked());
}

void TfmDocCounterTypeDialog::accept()
{
    if (TfmManager* manager = (TfmManager::managers().empty() ? nullptr : TfmManager::managers().front()))
        manager->putValue(QString(), kCounterTypeForm, kCounterTypeIndex, edType->currentIndex());
    m_filter = CounterActKindFilter(edType->currentIndex());
    // Nothing ticked is nothing to do: closed as a cancel, without a word.
    if (edOld->isChecked() || edNew->isChecked() || edPrice->isChecked())
        QDialog::accept();
    else
        QDialog::reject();
}

} // namespace zx
