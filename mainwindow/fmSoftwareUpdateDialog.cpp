/*
 * Asks when a newer version is to be installed: at once, or after the program exits. The
 * constructor builds the whole dialog and sets the preselected answer; the caller runs it and then
 * reads immediate(). The dialog installs nothing itself.
 */
#include "mainwindow/fmSoftwareUpdateDialog.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Translate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

TfmSoftwareUpdateDialog::TfmSoftwareUpdateDialog(const QString& version, const QString& currentVersion,
                                                 bool modalOpen, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSoftwareUpdateDialog"));
    setWindowTitle(ApplicationTitle());
    auto* layout = new QVBoxLayout(this);
    m_lbTop = new QLabel(TranslateFmt(QStringLiteral("Обновление приложения до версии %"), {version}), this);
    m_lbTop->setObjectName(QStringLiteral("lbTop"));
    QFont heading = m_lbTop->font();
    heading.setBold(true);
    // Relative to the inherited font: 10 points become 12.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    m_lbTop->setFont(heading);
    layout->addWidget(m_lbTop);
    m_lbCurrentVersion = new QLabel(Translate(QStringLiteral("Текущая версия:")) + QLatin1Char(' ') + currentVersion, this);
    m_lbCurrentVersion->setObjectName(QStringLiteral("lbCurrentVersion"));
    m_lbCurrentVersion->setAlignment(Qt::AlignRight);
    layout->addWidget(m_lbCurrentVersion);
    layout->addSpacing(8);
    // Both radio buttons have the dialog as parent, which makes them exclusive: checking one
    // unchecks the other.
    m_rbImmediate = new QRadioButton(
        Translate(QStringLiteral("Установить обновление сейчас (потребуется перезапуск программы)")), this);
    m_rbImmediate->setObjectName(QStringLiteral("rbImmediate"));
    m_rbSuspended = new QRadioButton(Translate(QStringLiteral("Установить обновление после выхода из программы")), this);
    m_rbSuspended->setObjectName(QStringLiteral("rbSuspended"));
    layout->addWidget(m_rbImmediate);
    layout->addWidget(m_rbSuspended);
    m_rbImmediate->setChecked(true);
    // The immediate choice is disabled and the selection moved to the other button, so OK cannot
    // confirm a choice that is not available.
    if (modalOpen) {
        m_rbImmediate->setEnabled(false);
        m_rbSuspended->setChecked(true);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Tells only which option is selected, not whether the user pressed OK, so the dialog's result has
// to be checked first. With modalOpen set the first button is disabled and the answer is false.
bool TfmSoftwareUpdateDialog::immediate() const
{
    return m_rbImmediate->isEnabled() && m_rbImmediate->isChecked();
}

} // namespace zx
