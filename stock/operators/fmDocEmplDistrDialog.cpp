#include "stock/operators/fmDocEmplDistrDialog.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/fmCard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

TfmManager* emplDistrDialogManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

QSpinBox* emplDistrDialogSpin(QWidget* parent, const char* name, int min, int max)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    return spin;
}

QCheckBox* emplDistrDialogCheck(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TfmDocEmplDistrDialog::TfmDocEmplDistrDialog(TJTransport* connection, QWidget* parent, TDialogSettings settings)
    : QDialog(parent), m_connection(connection ? connection : TfmCard::connection()),
      m_settings(settings.read ? std::move(settings) : TDialogSettings::ofFormClass(formClass()))
{
    setObjectName(formClass());
    setWindowTitle(QStringLiteral("Создание выдач оператору"));
    auto* form = new QFormLayout;
    auto* warehouse = new QHBoxLayout;
    edWarehouse = new QLineEdit(this);
    edWarehouse->setObjectName(QStringLiteral("edWarehouse"));
    edWarehouse->setReadOnly(true);
    btWarehouse = new QToolButton(this);
    btWarehouse->setObjectName(QStringLiteral("btWarehouse"));
    btWarehouse->setText(QStringLiteral("…"));
    warehouse->addWidget(edWarehouse, 1);
    warehouse->addWidget(btWarehouse);
    form->addRow(new QLabel(QStringLiteral("Склад:"), this), warehouse);
    edInterval = emplDistrDialogSpin(this, "edInterval", 0, 100);
    form->addRow(new QLabel(QStringLiteral("Интервал анализа продаж, дни:"), this), edInterval);
    edPercent = emplDistrDialogSpin(this, "edPercent", 0, 100);
    form->addRow(new QLabel(QStringLiteral("Увеличение прогноза расхода товаров, %:"), this), edPercent);
    chbAllNomenclatures =
        emplDistrDialogCheck(this, "chbAllNomenclatures", QStringLiteral("Добавить в список все реализуемые товары"));
    form->addRow(chbAllNomenclatures);
    chbSeparateByPoints = emplDistrDialogCheck(this, "chbSeparateByPoints",
                                               QStringLiteral("Создавать отдельный документ для каждой торговой точки"));
    form->addRow(chbSeparateByPoints);
    chbSkipOnError = emplDistrDialogCheck(this, "chbSkipOnError",
                                          QStringLiteral("Не создавать документы при наличии предупреждений"));
    form->addRow(chbSkipOnError);
    chbIsActual = emplDistrDialogCheck(this, "chbIsActual", QStringLiteral("Провести созданные документы"));
    form->addRow(chbIsActual);
    chbDefineKeepingTime =
        emplDistrDialogCheck(this, "chbDefineKeepingTime", QStringLiteral("Устанавливать сроки годности"));
    form->addRow(chbDefineKeepingTime);
    edKeepingTimeShift = emplDistrDialogSpin(this, "edKeepingTimeShift", -100, 100);
    form->addRow(new QLabel(QStringLiteral("Смещение срока годности:"), this), edKeepingTimeShift);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(MakeOkCancelRow(this, btOk, btCancel));

    const TDialogSettings& s = m_settings;
    edInterval->setValue(s.read(QStringLiteral("edInterval_Value"), 30).toInt());
    edPercent->setValue(s.read(QStringLiteral("edPercent_Value"), 0).toInt());
    chbAllNomenclatures->setChecked(s.read(QStringLiteral("chbAllNomenclatures_checked"), false).toBool());
    chbSeparateByPoints->setChecked(s.read(QStringLiteral("chbSeparateByPoints_checked"), true).toBool());
    chbSkipOnError->setChecked(s.read(QStringLiteral("chbSkipOnError_checked"), false).toBool());
    chbIsActual->setChecked(s.read(QStringLiteral("chbIsActual_checked"), true).toBool());
    chbDefineKeepingTime->setChecked(s.read(QStringLiteral("chbDefineKeepingTime_checked"), false).toBool());
    edKeepingTimeShift->setValue(s.read(QStringLiteral("edKeepingTimeShift_Value"), 0).toInt());
    edKeepingTimeShift->setEnabled(chbDefineKeepingTime->isChecked());
    const qint64 stored = s.read(QStringLiteral("warehouse_id"), 0).toLongLong();
    if (stored > 0 && m_connection) {
        // A warehouse deleted since has no name any more: it is forgotten.
        const TJValue name = TSystemRequests(*m_connection)
                                 .selectValue(QStringLiteral("select name from tbWarehouse where id = ")
                                                  + QString::number(stored),
                                              30);
        if (!name.isNull() && !name.toString().isEmpty())
            setWarehouse(stored, name.toString());
    }

    chooser = [this](qint64& id, QString& name) {
        int chosen = int(id);
        QString shown = name;
        if (!ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiWarehouse")), this,
                              QStringLiteral("tbWarehouse"), QStringLiteral("name"), QString(),
                              QStringLiteral("Склады"), chosen, shown))
            return false;
        id = chosen;
        name = shown;
        return true;
    };
    connect(chbDefineKeepingTime, &QCheckBox::toggled, edKeepingTimeShift, &QWidget::setEnabled);
    connect(btWarehouse, &QToolButton::clicked, this, [this] { Guarded([this] { btWarehouseClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (TfmManager* manager = emplDistrDialogManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        m_registered = true;
    }
    TranslateComponent(this);
}

TfmDocEmplDistrDialog::~TfmDocEmplDistrDialog()
{
    unregister();
}

void TfmDocEmplDistrDialog::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmDocEmplDistrDialog::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (TfmManager* m = emplDistrDialogManager())
        m->deleteForm(this);
}

void TfmDocEmplDistrDialog::setWarehouse(qint64 id, const QString& name)
{
    m_warehouseId = id > 0 ? id : 0;
    edWarehouse->setText(m_warehouseId ? name : QString());
}

void TfmDocEmplDistrDialog::btWarehouseClick()
{
    qint64 id = m_warehouseId;
    QString name = edWarehouse->text();
    if (chooser && chooser(id, name))
        setWarehouse(id, name);
}

void TfmDocEmplDistrDialog::btOkClick()
{
    if (m_warehouseId <= 0)
        throw Error(QStringLiteral("Укажите склад, с которого осуществляется выдача товаров оператору."));
    m_settings.write(QStringLiteral("warehouse_id"), m_warehouseId);
    m_settings.write(QStringLiteral("edInterval_Value"), edInterval->value());
    m_settings.write(QStringLiteral("edPercent_Value"), edPercent->value());
    m_settings.write(QStringLiteral("chbAllNomenclatures_checked"), chbAllNomenclatures->isChecked());
    m_settings.write(QStringLiteral("chbSeparateByPoints_checked"), chbSeparateByPoints->isChecked());
    m_settings.write(QStringLiteral("chbSkipOnError_checked"), chbSkipOnError->isChecked());
    m_settings.write(QStringLiteral("chbIsActual_checked"), chbIsActual->isChecked());
    m_settings.write(QStringLiteral("chbDefineKeepingTime_checked"), chbDefineKeepingTime->isChecked());
    m_settings.write(QStringLiteral("edKeepingTimeShift_Value"), edKeepingTimeShift->value());
    accept();
}

} // namespace zx
