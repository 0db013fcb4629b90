/*
 * Drives a modal progress window around a poller: showing it starts the polling, records update
 * the count, the bar and the document name, and an error, the end of the run or "Отмена" leads to
 * done(). That method is the common exit and stops the poller before the dialog closes. A close
 * request on the visible window and Escape are swallowed, so the run is not left without its
 * window. Subclasses supply startPolling and cancelProcess.
 */
#include "framework/dialogs/fmProcessProgress.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

TfmProcessProgress::TfmProcessProgress(const QString& name, const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    // No window buttons: the run ends by itself or through "Отмена".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCurrentDoc = new QLabel(QStringLiteral("Текущий документ:"), this);
    lbCurrentDoc->setObjectName(QStringLiteral("lbCurrentDoc"));
    lbDoc = new QLabel(this);
    lbDoc->setObjectName(QStringLiteral("lbDoc"));
    lbDoc->setMinimumWidth(380);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btCancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbCount);
    layout->addWidget(lbCurrentDoc);
    layout->addWidget(lbDoc);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    // Ties the window to its size hint, so it grows by itself when the hidden labels appear or a
    // document name needs more than 380 pixels.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Hidden until the server reports documents.
    lbCount->setVisible(false);
    lbCurrentDoc->setVisible(false);

    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btCancelClick(); }); });
    TranslateComponent(this);
}

TfmProcessProgress::~TfmProcessProgress()
{
    stopPolling();
}

// Polling starts here and not in the constructor, where the pure virtual startPolling could not
// reach the subclass. A poller that is running or gave up is not started by another show.
void TfmProcessProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_poller.polling() && !m_poller.ended())
        Guarded([this] { startPolling(); });
}

void TfmProcessProgress::stopPolling()
{
    m_poller.stop();
}

// Nothing changes until one document is done. A total of 0 gives the range 0..0, which Qt draws as
// a busy bar; 7 done of 5 is shown as 5.
void TfmProcessProgress::showCount(int done, int total, const QString& text)
{
    if (done <= 0)
        return;
    lbCount->setText(text);
    lbCount->setVisible(true);
    ProgressBar->setMaximum(std::max(0, total));
    ProgressBar->setValue(std::clamp(done, 0, std::max(0, total)));
}

void TfmProcessProgress::showCurrentDoc(const QString& text)
{
    lbDoc->setText(text);
    lbCurrentDoc->setVisible(true);
}

// An error outranks the end: a record with both closes with Cancel. The poller is asked to stop
// before the message, so that polling does not go on behind it.
bool TfmProcessProgress::closeOn(const QString& error, bool finished, const QString& finishedText)
{
    if (!error.isEmpty()) {
        m_poller.askToStop();
        ShowWarning(error);
        done(QDialog::Rejected);
        return true;
    }
    if (finished) {
        m_poller.askToStop();
        ShowInfo(finishedText);
        done(QDialog::Accepted);
        return true;
    }
    return false;
}

// An Error from the cancel request is shown as a warning and the window still closes with Cancel.
void TfmProcessProgress::btCancelClick()
{
    try {
        cancelProcess();
    } catch (const Error& e) {
        ShowWarning(e.message());
    }
    done(QDialog::Rejected);
}

void TfmProcessProgress::closeEvent(QCloseEvent* event)
{
    // Only the run's end or "Отмена" closes the window.
    if (isVisible()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmProcessProgress::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog without telling the server.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmProcessProgress::done(int result)
{
    // From within a record's showing the poller is only told to stop here and
    // joins once the showing has returned.
    stopPolling();
    QDialog::done(result);
}

} // namespace zx
