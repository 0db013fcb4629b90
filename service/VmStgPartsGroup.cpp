#include "service/VmStgPartsGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QString>
#include <QVBoxLayout>

namespace zx {

QGroupBox* createVmStgPartsGroup(QWidget* parent, QCheckBox*& nomenclature, QCheckBox*& filler, QCheckBox*& receipt,
                                 QCheckBox*& price, QCheckBox*& tokenPrice)
{
    auto* group = new QGroupBox(QStringLiteral("Загружаемые параметры"), parent);
    auto* boxes = new QVBoxLayout(group);
    const auto box = [&](QCheckBox*& b, const char* name, const char* caption, bool on) {
        b = new QCheckBox(QString::fromUtf8(caption), group);
        b->setObjectName(QLatin1String(name));
        b->setChecked(on);
        boxes->addWidget(b);
    };
    box(nomenclature, "chbNomenclature", "Ассортимент", true);
    box(filler, "chbFiller", "Ингредиенты", true);
    box(receipt, "chbReceipt", "Рецептура напитков", true);
    box(price, "chbPrice", "Цены", false);
    box(tokenPrice, "chbTokenPrice", "Стоимость жетона", false);
    return group;
}

} // namespace zx
