/*
 * Builds the dialog over a TServiceSheduleOptions that its owner holds by reference. The
 * constructor creates the controls, connects them and ends with load(), which copies the options
 * into the controls. From then on a user's change sets m_modified and touches nothing else, until
 * apply() copies the controls back. The OK button applies and accepts; closing by another way goes
 * through done(), which asks about unsaved changes first.
 */
#include "logistics/plan/fmServiceSheduleSettings.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Prompt.h"
#include "framework/controls/FolderTree.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

namespace {

QCheckBox* settingsBox(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QCheckBox(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TfmServiceSheduleSettings::TfmServiceSheduleSettings(TServiceSheduleOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options)
{
    setObjectName(QStringLiteral("fmServiceSheduleSettings"));
    setWindowTitle(QStringLiteral("Параметры"));

    auto* actions = new QGroupBox(QStringLiteral("Отображаемые действия"), this);
    actions->setObjectName(QStringLiteral("gbActions"));
    edSHOW_PLACING = settingsBox(actions, "edSHOW_PLACING", "Установки ТА");
    edSHOW_REMOVAL = settingsBox(actions, "edSHOW_REMOVAL", "Снятия ТА");
    edSHOW_VM_SERVICE = settingsBox(actions, "edSHOW_VM_SERVICE", "Обслуживания ТА");
    edSHOW_SERVICE_REQ = settingsBox(actions, "edSHOW_SERVICE_REQ", "Сервисные заявки");
    auto* a = new QVBoxLayout(actions);
    for (QCheckBox* b : {edSHOW_PLACING, edSHOW_REMOVAL, edSHOW_VM_SERVICE, edSHOW_SERVICE_REQ})
        a->addWidget(b);

    auto* other = new QGroupBox(QStringLiteral("Прочее"), this);
    other->setObjectName(QStringLiteral("gbOther"));
    edWAYBILL_CLOSING_DELAY = new QSpinBox(other);
    edWAYBILL_CLOSING_DELAY->setObjectName(QStringLiteral("edWAYBILL_CLOSING_DELAY"));
    // The spin box clamps what load() gives it: a stored delay of 5 shows as 10. The option itself
    // stays 5 until some control is changed, because apply() writes nothing before that.
    edWAYBILL_CLOSING_DELAY->setRange(10, 1440);
    edSHOW_SHEDULE = settingsBox(other, "edSHOW_SHEDULE", "Визуализация расписания обслуживания торговых точек");
    auto* delay = new QHBoxLayout;
    delay->addWidget(new QLabel(QStringLiteral("Время ожидания, мин.:"), other));
    delay->addWidget(edWAYBILL_CLOSING_DELAY);
    delay->addStretch(1);
    auto* o = new QVBoxLayout(other);
    o->addLayout(delay);
    o->addWidget(edSHOW_SHEDULE);

    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(actions);
    root->addWidget(other);
    root->addStretch(1);
    root->addLayout(buttons);

    const auto changed = [this] {
        if (!m_loading)
            m_modified = true;
    };
    // clicked comes from the user and not from setChecked(), so filling the boxes does not mark
    // the dialog as modified. The spin box below has no such signal: valueChanged also fires on
    // setValue(), which is why the handler looks at m_loading.
    for (QCheckBox* b : {edSHOW_PLACING, edSHOW_REMOVAL, edSHOW_VM_SERVICE, edSHOW_SERVICE_REQ, edSHOW_SHEDULE})
        connect(b, &QCheckBox::clicked, this, changed);
    connect(edWAYBILL_CLOSING_DELAY, &QSpinBox::valueChanged, this, changed);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
    load();
}

TfmServiceSheduleSettings::~TfmServiceSheduleSettings() = default;

void TfmServiceSheduleSettings::load()
{
    // Held during the fill, as setValue() with a delay other than the one shown would otherwise
    // report a change by the user.
    m_loading = true;
    edSHOW_PLACING->setChecked(m_options.showPlacing);
    edSHOW_REMOVAL->setChecked(m_options.showRemoval);
    edSHOW_VM_SERVICE->setChecked(m_options.showVmService);
    edSHOW_SERVICE_REQ->setChecked(m_options.showServiceReq);
    edWAYBILL_CLOSING_DELAY->setValue(m_options.closingDelay);
    edSHOW_SHEDULE->setChecked(m_options.showShedule);
    m_loading = false;
    m_modified = false;
    m_applied = false;
}

void TfmServiceSheduleSettings::apply()
{
    if (!m_modified)
        return;
    m_options.showPlacing = edSHOW_PLACING->isChecked();
    m_options.showRemoval = edSHOW_REMOVAL->isChecked();
    m_options.showVmService = edSHOW_VM_SERVICE->isChecked();
    m_options.showServiceReq = edSHOW_SERVICE_REQ->isChecked();
    m_options.closingDelay = edWAYBILL_CLOSING_DELAY->value();
    m_options.showShedule = edSHOW_SHEDULE->isChecked();
    m_applied = true;
    m_modified = false;
}

void TfmServiceSheduleSettings::btOkClick()
{
    // Must come before accept(), which ends in done() with Accepted; that path neither asks nor
    // applies.
    apply();
    accept();
}

// Cancel, Esc and the close box all end here with the changes not applied.
void TfmServiceSheduleSettings::done(int result)
{
    if (result != QDialog::Accepted && m_modified) {
        // Cancel leaves the dialog open with the changes still pending. Yes applies them, but the
        // result passed on stays the rejecting one, so a caller learns of the change from
        // applied() and not from the dialog's result.
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes)
            apply();
        // After No the controls still hold the refused values; clearing the flag keeps a later
        // close from asking about them again.
        m_modified = false;
    }
    QDialog::done(result);
}

void TfmServiceSheduleSettings::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowFormHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx
