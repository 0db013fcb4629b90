#include "logistics/board/fmPointStateSettings.h"

#include "core/gui/FormTranslator.h"
#include "logistics/board/PointStateColorButton.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

namespace {

QDialogButtonBox* okCancel(QDialog* d)
{
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

} // namespace

TfmPointStateSettings::TfmPointStateSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPointStateSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto* layout = new QVBoxLayout(this);

    auto* grouping = new QGroupBox(QStringLiteral("Группировка"), this);
    auto* g = new QVBoxLayout(grouping);
    edGroupByPoint = new QRadioButton(QStringLiteral("По торговым точкам"), grouping);
    edGroupByPoint->setObjectName(QStringLiteral("edGroupByPoint"));
    edGroupBySubdivision = new QRadioButton(QStringLiteral("По подразделениям"), grouping);
    edGroupBySubdivision->setObjectName(QStringLiteral("edGroupBySubdivision"));
    g->addWidget(edGroupByPoint);
    g->addWidget(edGroupBySubdivision);
    layout->addWidget(grouping);

    auto* shown = new QGroupBox(QStringLiteral("Отображаемая информация"), this);
    auto* s = new QVBoxLayout(shown);
    const auto box = [&](QCheckBox*& b, const char* name, const QString& caption, QWidget* parentWidget,
                         QVBoxLayout* into) {
        b = new QCheckBox(caption, parentWidget);
        b->setObjectName(QLatin1String(name));
        into->addWidget(b);
    };
    box(edVmOk, "edVmOk", QStringLiteral("Исправные ТА"), shown, s);
    box(edLastLoading, "edLastLoading", QStringLiteral("Время последней загрузки"), shown, s);
    box(edTodaySale, "edTodaySale", QStringLiteral("Продажи за текущие сутки"), shown, s);
    box(edYesterdaySale, "edYesterdaySale", QStringLiteral("Продажи за прошедшие сутки"), shown, s);
    box(edLastSale, "edLastSale", QStringLiteral("Время последней продажи"), shown, s);
    box(edOperator, "edOperator", QStringLiteral("Оператор"), shown, s);
    box(edOperatorPhone, "edOperatorPhone", QStringLiteral("Телефон оператора"), shown, s);
    layout->addWidget(shown);

    auto* filterRow = new QHBoxLayout;
    edFilterBySubdivision = new QCheckBox(this);
    edFilterBySubdivision->setObjectName(QStringLiteral("edFilterBySubdivision"));
    lbFilterBySubdivision = new QLabel(QStringLiteral("Фильтровать по подразделениям"), this);
    lbFilterBySubdivision->setObjectName(QStringLiteral("lbFilterBySubdivision"));
    lbFilterBySubdivision->installEventFilter(this);
    filterRow->addWidget(edFilterBySubdivision);
    filterRow->addWidget(lbFilterBySubdivision, 1);
    layout->addLayout(filterRow);
    lbSubdivision = new QListWidget(this);
    lbSubdivision->setObjectName(QStringLiteral("lbSubdivision"));
    lbSubdivision->setMinimumHeight(90);
    layout->addWidget(lbSubdivision, 1);

    auto* other = new QGroupBox(QStringLiteral("Прочее"), this);
    auto* o = new QVBoxLayout(other);
    auto* periodRow = new QHBoxLayout;
    edShowVmState = new QCheckBox(QStringLiteral("Отображать состояние автоматов с периодом"), other);
    edShowVmState->setObjectName(QStringLiteral("edShowVmState"));
    edPeriod = new QSpinBox(other);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    edPeriod->setRange(2, 30);
    periodRow->addWidget(edShowVmState);
    periodRow->addWidget(edPeriod);
    periodRow->addWidget(new QLabel(QStringLiteral("с."), other));
    periodRow->addStretch(1);
    o->addLayout(periodRow);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("Цвет фона:"), other));
    edColor = new TPointStateColorButton(other);
    edColor->setObjectName(QStringLiteral("edColor"));
    colorRow->addWidget(edColor);
    colorRow->addStretch(1);
    o->addLayout(colorRow);
    layout->addWidget(other);
    layout->addWidget(okCancel(this));

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             edGroupByPoint, edGroupBySubdivision, edVmOk, edLastLoading, edTodaySale, edYesterdaySale, edLastSale,
             edOperator, edOperatorPhone, edFilterBySubdivision, edShowVmState})
        connect(b, &QAbstractButton::clicked, this, [this] { touch(); });
    connect(edPeriod, &QSpinBox::valueChanged, this, [this] { changed = true; });
    connect(edColor, &TPointStateColorButton::colorChanged, this, [this] { changed = true; });
    connect(lbSubdivision, &QListWidget::itemChanged, this, [this] { changed = true; });
    TranslateComponent(this);
}

void TfmPointStateSettings::applyEnabling()
{
    edPeriod->setEnabled(edShowVmState->isChecked());
    lbSubdivision->setEnabled(edFilterBySubdivision->isChecked());
}

void TfmPointStateSettings::touch()
{
    changed = true;
    applyEnabling();
}

void TfmPointStateSettings::labelClick()
{
    edFilterBySubdivision->setChecked(!edFilterBySubdivision->isChecked());
    touch();
}

void TfmPointStateSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        changed = false;
        applyEnabling();
    }
}

bool TfmPointStateSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbFilterBySubdivision && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        labelClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TfmPointStateContainerProp::TfmPointStateContainerProp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPointStateContainerProp"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Цвет фона:"), this));
    edColor = new TPointStateColorButton(this);
    edColor->setObjectName(QStringLiteral("edColor"));
    edColor->setColorValue(0xFFFFFF);
    row->addWidget(edColor);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
    TranslateComponent(this);
}

} // namespace zx
