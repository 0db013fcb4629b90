#include "fleet/link/fmCsdDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"
#include "framework/base/fmManager.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zx {

namespace {

const QString kCsdDialogClass = QStringLiteral("TfmCsdDialog");
const QString kCsdDialogHold = QStringLiteral("delayBeforeDisconnect");
const QString kCsdDialogDelay = QStringLiteral("delay");

// The user's settings live with the form manager; a dialog shown without
// one (no main window) simply starts from the defaults.
TfmManager* csdDialogSettings()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

} // namespace

TfmCsdDialog::TfmCsdDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(kCsdDialogClass);
    setWindowTitle(QStringLiteral("CSD-соединение"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    lbHeader = new QLabel(
        QStringLiteral("Для установки CSD-соединения серверный GSM-модем осуществит вызов терминала"), this);
    lbHeader->setObjectName(QStringLiteral("lbHeader"));
    lbHeader->setWordWrap(true);
    lbWarning = new QLabel(QStringLiteral("Внимание! Обмен данными по CSD может стоить существенно дороже "
                                          "GPRS-трафика."),
                           this);
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    lbWarning->setWordWrap(true);
    QFont bold = lbWarning->font();
    bold.setBold(true);
    lbWarning->setFont(bold);
    chbDelayBeforeDisconnect =
        new QCheckBox(QStringLiteral("Не разрывать соединение для последующих запросов"), this);
    chbDelayBeforeDisconnect->setObjectName(QStringLiteral("chbDelayBeforeDisconnect"));
    lbDelay = new QLabel(QStringLiteral("Время простоя, мин.: "), this);
    lbDelay->setObjectName(QStringLiteral("lbDelay"));
    edDelay = new QDoubleSpinBox(this);
    edDelay->setObjectName(QStringLiteral("edDelay"));
    edDelay->setDecimals(1);
    edDelay->setRange(kMinDelay, kMaxDelay);
    edDelay->setSingleStep(0.5);
    auto* delayRow = new QHBoxLayout;
    delayRow->addSpacing(20);
    delayRow->addWidget(lbDelay);
    delayRow->addWidget(edDelay);
    delayRow->addStretch(1);
    layout->addWidget(lbHeader);
    layout->addWidget(lbWarning);
    layout->addSpacing(6);
    layout->addWidget(chbDelayBeforeDisconnect);
    layout->addLayout(delayRow);
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    btOk = buttons.ok;
    btCancel = buttons.cancel;
    btOk->setFont(bold);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(420);

    connect(chbDelayBeforeDisconnect, &QCheckBox::toggled, edDelay, &QWidget::setEnabled);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });

    bool hold = false;
    double delay = 10000; // past the edit's range: shows its maximum
    if (TfmManager* settings = csdDialogSettings()) {
        hold = settings->getValue(QString(), kCsdDialogClass, kCsdDialogHold, false).toBool();
        bool ok = false;
        const double stored = settings->getValue(QString(), kCsdDialogClass, kCsdDialogDelay, 10000).toDouble(&ok);
        if (ok)
            delay = stored;
    }
    chbDelayBeforeDisconnect->setChecked(hold);
    edDelay->setEnabled(hold);
    edDelay->setValue(delay);
    TranslateComponent(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfmCsdDialog::btOkClick()
{
    if (TfmManager* settings = csdDialogSettings()) {
        settings->putValue(QString(), kCsdDialogClass, kCsdDialogHold, chbDelayBeforeDisconnect->isChecked());
        settings->putValue(QString(), kCsdDialogClass, kCsdDialogDelay, edDelay->value());
    }
    accept();
}

void TfmCsdDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowFormHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx
