#include "stock/operators/fmOperatorGoodsDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

namespace {

TfmManager* operatorGoodsManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

QSpinBox* operatorGoodsSpin(QWidget* parent, const char* name, int min, int max)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    return spin;
}

} // namespace

TDialogSettings TDialogSettings::ofFormClass(const QString& formClass)
{
    TDialogSettings s;
    s.read = [formClass](const QString& key, const QVariant& def) {
        TfmManager* manager = operatorGoodsManager();
        return manager ? manager->getValue(QString(), formClass, key, def) : def;
    };
    s.write = [formClass](const QString& key, const QVariant& value) {
        if (TfmManager* manager = operatorGoodsManager())
            manager->putValue(QString(), formClass, key, value);
    };
    return s;
}

TfmOperatorGoodsDialog::TfmOperatorGoodsDialog(QWidget* parent, TDialogSettings settings)
    : QDialog(parent), m_settings(settings.read ? std::move(settings) : TDialogSettings::ofFormClass(formClass()))
{
    setObjectName(formClass());
    setWindowTitle(QStringLiteral("Заполнение списка товаров"));
    auto* form = new QFormLayout;
    edInterval = operatorGoodsSpin(this, "edInterval", 0, 100);
    form->addRow(new QLabel(QStringLiteral("Интервал анализа продаж, дни:"), this), edInterval);
    edPercent = operatorGoodsSpin(this, "edPercent", 0, 100);
    form->addRow(new QLabel(QStringLiteral("Увеличение прогноза расхода товаров, %:"), this), edPercent);
    chbAllNomenclatures = new QCheckBox(QStringLiteral("Добавить в список все реализуемые товары"), this);
    chbAllNomenclatures->setObjectName(QStringLiteral("chbAllNomenclatures"));
    form->addRow(chbAllNomenclatures);
    chbDefineKeepingTime = new QCheckBox(QStringLiteral("Устанавливать сроки годности"), this);
    chbDefineKeepingTime->setObjectName(QStringLiteral("chbDefineKeepingTime"));
    form->addRow(chbDefineKeepingTime);
    edKeepingTimeShift = operatorGoodsSpin(this, "edKeepingTimeShift", -100, 100);
    form->addRow(new QLabel(QStringLiteral("Смещение срока годности:"), this), edKeepingTimeShift);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(MakeOkCancelRow(this, btOk, btCancel));

    const TDialogSettings& s = m_settings;
    edInterval->setValue(s.read(QStringLiteral("edInterval_Value"), 30).toInt());
    edPercent->setValue(s.read(QStringLiteral("edPercent_Value"), 0).toInt());
    chbAllNomenclatures->setChecked(s.read(QStringLiteral("chbAllNomenclatures_checked"), false).toBool());
    chbDefineKeepingTime->setChecked(s.read(QStringLiteral("chbDefineKeepingTime_checked"), false).toBool());
    edKeepingTimeShift->setValue(s.read(QStringLiteral("edKeepingTimeShift_Value"), 0).toInt());
    // The shift means nothing without keeping times; it keeps its value.
    edKeepingTimeShift->setEnabled(chbDefineKeepingTime->isChecked());
    connect(chbDefineKeepingTime, &QCheckBox::toggled, edKeepingTimeShift, &QWidget::setEnabled);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (TfmManager* manager = operatorGoodsManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        m_registered = true;
    }
    TranslateComponent(this);
}

TfmOperatorGoodsDialog::~TfmOperatorGoodsDialog()
{
    unregister();
}

void TfmOperatorGoodsDialog::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmOperatorGoodsDialog::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = operatorGoodsManager())
        m->deleteForm(this);
}

void TfmOperatorGoodsDialog::btOkClick()
{
    m_settings.write(QStringLiteral("edInterval_Value"), edInterval->value());
    m_settings.write(QStringLiteral("edPercent_Value"), edPercent->value());
    m_settings.write(QStringLiteral("chbAllNomenclatures_checked"), chbAllNomenclatures->isChecked());
    m_settings.write(QStringLiteral("chbDefineKeepingTime_checked"), chbDefineKeepingTime->isChecked());
    m_settings.write(QStringLiteral("edKeepingTimeShift_Value"), edKeepingTimeShift->value());
    accept();
}

} // namespace zx
