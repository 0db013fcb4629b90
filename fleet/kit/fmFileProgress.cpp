/*
 * Runs a file transfer on a worker thread behind a modal progress dialog and returns its result or
 * throws its error. upload and download pass their work to run, which blocks in exec until the
 * worker queues its final message to the dialog's thread. Progress crosses over the same way,
 * while a cancel goes back through the atomic m_cancel. The widgets and result fields are touched
 * only on the dialog's thread.
 */
#include "fleet/kit/fmFileProgress.h"

#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"
#include "framework/base/WorkerThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace zx {

namespace {

// One hook shared by all these dialogs, called on the worker thread without a lock, so it has to
// be set while no transfer runs.
TfmFileProgress::TWorkerStep& fileProgressWorkerStep()
{
    static TfmFileProgress::TWorkerStep step;
    return step;
}

QString fileProgressCancelledText()
{
    return Translate(QStringLiteral("Операция отменена пользователем."));
}

} // namespace

TfmFileProgress::TfmFileProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmFileProgress"));
    // No caption buttons: the transfer ends through "Отмена" only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setMinimumWidth(360);
    layout->addWidget(pbProgress);
    auto* buttons = new QHBoxLayout;
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btCancel, &QPushButton::clicked, this, [this] { cancelClick(); });
}

// An unknown size, zero or less, keeps the bar at 0. One byte of three gives 33, and 100 appears
// only once all the expected bytes are done.
int TfmFileProgress::percentOf(qint64 done, qint64 expected)
{
    if (expected <= 0 || done <= 0)
        return 0;
    if (done >= expected)
        return 100;
    // Whole per cent, truncated; the product is taken only where it cannot overflow.
    const qint64 percent = done <= std::numeric_limits<qint64>::max() / 100
                               ? done * 100 / expected
                               : qint64(double(done) / double(expected) * 100.0);
    // In the floating-point branch rounding could reach 100 before the end, so the result stops at
    // 99.
    return int(std::clamp<qint64>(percent, 0, 99));
}

void TfmFileProgress::progress(qint64 bytes)
{
    pbProgress->setValue(percentOf(bytes, m_expectedSize));
}

void TfmFileProgress::cancelClick()
{
    // Only raises the flag; workerProgress turns it into an Abort at the next report of bytes.
    m_cancel.store(true);
}

void TfmFileProgress::reject()
{
    // Escape cancels the transfer; the dialog closes when the worker stops.
    if (m_finished)
        QDialog::reject();
    else
        cancelClick();
}

void TfmFileProgress::closeEvent(QCloseEvent* event)
{
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    cancelClick();
    // The dialog has to stay open until the worker's final message closes it through done().
    event->ignore();
}

TfmFileProgress::TWorkerStep TfmFileProgress::setWorkerStep(TWorkerStep step)
{
    // The previous step is handed back so that the caller can restore it.
    TWorkerStep previous = std::move(fileProgressWorkerStep());
    fileProgressWorkerStep() = std::move(step);
    return previous;
}

void TfmFileProgress::workerProgress(qint64 bytes)
{
    // Only whole per cent changes cross over: a large file would otherwise
    // flood the queue with one event per block.
    const int percent = percentOf(bytes, m_expectedSize);
    if (m_postedPercent.exchange(percent) != percent)
        QMetaObject::invokeMethod(
            this, [this, bytes] { progress(bytes); }, Qt::QueuedConnection);
    // The step runs before the flag is read, so a cancel made inside it takes effect at this same
    // report.
    if (const TWorkerStep& step = fileProgressWorkerStep())
        step(*this, bytes);
    // The exception unwinds the transfer from inside its progress callback and is caught in run's
    // worker function.
    if (m_cancel.load())
        throw Abort();
}

QString TfmFileProgress::run(const TJClient& connection,
                             const std::function<QString(TJClient&, const std::function<void(qint64)>&)>& work)
{
    m_cancel.store(false);
    m_error.clear();
    m_result.clear();
    m_finished = false;
    bool failed = false;
    auto worker = std::make_unique<TWorkerThread>(&connection, [this, work, &failed](TWorkerThread& thread) {
        QString result;
        QString error;
        bool bad = false;
        // Errors are caught here and carried over as text, to be thrown again by run on the
        // caller's thread.
        try {
            TWorkerThread::TCancellableConnection client = thread.makeCancellableConnection();
            if (!client)
                throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
            result = work(*client, [this](qint64 bytes) { workerProgress(bytes); });
        } catch (const Abort&) {
            bad = true;
        } catch (const Error& e) {
            bad = true;
            error = e.message();
        } catch (const std::exception& e) {
            bad = true;
            error = QString::fromUtf8(e.what());
        }
        // A failure after "Отмена" (the connection cut under a waiting
        // request) is the cancel the user asked for, not a fault.
        if (bad && (m_cancel.load() || error.isEmpty()))
            error = fileProgressCancelledText();
        // Queued, so the fields are set and the dialog closed on its own thread. The lambda writes
        // to run's local failed, which is why run waits for the worker and delivers this message
        // before it returns.
        QMetaObject::invokeMethod(
            this,
            [this, result, error, bad, &failed] {
                m_result = result;
                m_error = error;
                failed = bad;
                m_finished = true;
                done(bad ? QDialog::Rejected : QDialog::Accepted);
            },
            Qt::QueuedConnection);
    });
    // A request waiting on the worker's connection is cut off at once.
    const QMetaObject::Connection cut =
        connect(btCancel, &QPushButton::clicked, this, [w = worker.get()] { w->terminate(); });
    // A click on the cancel button runs cancelClick first, as it was connected first, and
    // terminate after it. The flag is thus already set when the cut connection fails, and the
    // failure reads as a cancel.
    exec();
    // The slot holds a bare pointer to the worker, so it must go before the worker is destroyed.
    disconnect(cut);
    worker->waitFor();
    // The worker's last message may still be queued when exec ended another way.
    if (!m_finished)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    worker.reset();
    // No final message arrived even after the wait, so there is no result to return and the call
    // counts as cancelled.
    if (!m_finished)
        throw Error(fileProgressCancelledText());
    if (failed)
        throw Error(m_error);
    return m_result;
}

QString TfmFileProgress::upload(const TJClient& connection, const QString& localPath, const QString& serverPath,
                                bool flag, QWidget* parent)
{
    TfmFileProgress dialog(parent);
    dialog.setWindowTitle(Translate(QStringLiteral("Отправка файла")));
    dialog.m_expectedSize = GetFileSize64(localPath);
    // Capturing by reference is enough, because run does not return before the worker has ended.
    return dialog.run(connection, [&](TJClient& client, const std::function<void(qint64)>& progress) {
        return TFileTransfer(client).uploadFile(localPath, serverPath, 30, progress, flag);
    });
}

QString TfmFileProgress::download(const TJClient& connection, const QString& serverPath, const QString& localPath,
                                  bool flag, qint64 expectedSize, QWidget* parent)
{
    TfmFileProgress dialog(parent);
    dialog.setWindowTitle(Translate(QStringLiteral("Загрузка файла")));
    // The caller supplies the size; with zero or less the transfer still runs, but the bar stays
    // at 0.
    dialog.m_expectedSize = expectedSize;
    return dialog.run(connection, [&](TJClient& client, const std::function<void(qint64)>& progress) {
        return TFileTransfer(client).downloadFile(serverPath, localPath, 30, progress, flag);
    });
}

} // namespace zx
