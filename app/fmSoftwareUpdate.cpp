#include "app/fmSoftwareUpdate.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmSoftwareUpdate::TfmSoftwareUpdate(const QString& target, TFetch fetch, QWidget* parent)
    : QDialog(parent), target(target), m_fetch(std::move(fetch))
{
    setObjectName(QStringLiteral("fmSoftwareUpdate"));
    setWindowTitle(QStringLiteral("Загрузка обновления"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setMinimumWidth(360);
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_btCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_btCancel, &QPushButton::clicked, this, &TfmSoftwareUpdate::btCancelClick);

    m_timer.setSingleShot(true);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &TfmSoftwareUpdate::timerTimer);

    TranslateComponent(this);
}

void TfmSoftwareUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_timer.isActive() && m_progress->value() == 0 && errorText.isEmpty())
        m_timer.start();
}

void TfmSoftwareUpdate::reject()
{
    // Escape or the title-bar button mean the same as "Отмена": the download
    // stops at its next block and the dialog ends from timerTimer.
    btCancelClick();
}

bool TfmSoftwareUpdate::onProgress(int percent)
{
    m_progress->setValue(qBound(0, percent, 100));
    QApplication::processEvents();
    return !cancelled;
}

void TfmSoftwareUpdate::btCancelClick()
{
    cancelled = true;
}

void TfmSoftwareUpdate::timerTimer()
{
    m_timer.stop();
    try {
        if (!m_fetch)
            throw Error(Translate(QStringLiteral("Обновление отсутствует на сервере приложений.")));
        m_fetch(target, [this](int percent) { return onProgress(percent); });
    } catch (const Error& e) {
        errorText = e.message();
    } catch (const Abort&) {
        errorText = Translate(QStringLiteral("Операция отменена пользователем."));
    } catch (const std::exception& e) {
        errorText = QString::fromLocal8Bit(e.what());
    }
    accept();
}

} // namespace zx
