#include "reference/fmReactualizationProgress.h"

#include "reference/ReferenceServices.h"
#include "reference/fmReactualization.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/CardContext.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace zx {

TfmReactualizationProgress::TfmReactualizationProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReactualizationProgress"));
    setWindowTitle(QStringLiteral("Проведение документов"));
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
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Hidden until the server reports documents.
    lbCount->setVisible(false);
    lbCurrentDoc->setVisible(false);

    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btCancelClick(); }); });
    TranslateComponent(this);
}

TfmReactualizationProgress::~TfmReactualizationProgress()
{
    stopPolling();
}

void TfmReactualizationProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_thread)
        Guarded([this] { startPolling(); });
}

void TfmReactualizationProgress::startPolling()
{
    if (m_thread)
        return;
    std::function<void(int, TReactulizationInfo&)> poll = Poll;
    if (!poll) {
        if (!m_connection)
            throw Error(QStringLiteral("Connection is not defined (TfmReactualizationProgress.startPolling)."));
        // The settings are copied here, on the thread that owns the main
        // connection; the poller's own connection is made on its thread.
        auto settings = std::make_shared<TJClient>();
        settings->assignSettings(*m_connection);
        auto own = std::make_shared<std::unique_ptr<TJClient>>();
        poll = [settings, own](int processId, TReactulizationInfo& info) {
            if (!*own) {
                *own = std::make_unique<TJClient>();
                (*own)->assignSettings(*settings);
            }
            TSystemRequests(**own).getReactualizationInfo(processId, info);
        };
    }
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    m_pollEnded = false;
    auto stop = m_stop;
    const int interval = PollIntervalMs;
    const int processId = m_processId;
    m_thread = std::make_unique<std::thread>([this, stop, poll = std::move(poll), interval, processId]() mutable {
        while (!stop->load()) {
            // Short naps, so that a stop is noticed at once.
            for (int slept = 0; slept < interval && !stop->load(); slept += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, interval - slept)));
            if (stop->load())
                break;
            TReactulizationInfo info;
            try {
                poll(processId, info);
            } catch (...) {
                // Said nowhere: the window keeps its last record until "Отмена".
                m_pollEnded = true;
                break;
            }
            if (stop->load())
                break;
            QMetaObject::invokeMethod(this, [this, info] { handOver(info); }, Qt::BlockingQueuedConnection);
        }
        // The connection copy goes with the poller, on this thread.
        poll = nullptr;
        m_running = false;
    });
}

void TfmReactualizationProgress::stopPolling()
{
    if (!m_thread)
        return;
    // Taken first: the events delivered below may ask to stop again.
    const std::unique_ptr<std::thread> thread = std::move(m_thread);
    m_stop->store(true);
    // The thread may be waiting for a hand-over this thread must deliver.
    while (m_running.load()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread->join();
}

void TfmReactualizationProgress::askToStop()
{
    if (m_stop)
        m_stop->store(true);
}

void TfmReactualizationProgress::handOver(const TReactulizationInfo& info)
{
    if (m_stop && m_stop->load())
        return;
    m_inHandOver = true;
    Guarded([&] { showInfo(info); });
    m_inHandOver = false;
}

QString TfmReactualizationProgress::tableCaption(int tableId)
{
    if (TableCaption)
        return TableCaption(tableId);
    if (!m_connection)
        return QString::number(tableId);
    // The caption, or the table's name when it has none. A table the schema
    // does not know is shown by its id: the record's end or error must still
    // close the window.
    try {
        return DatabaseStructureOf(*m_connection).getTableById(tableId)->getCaption();
    } catch (const Error&) {
        return QString::number(tableId);
    }
}

void TfmReactualizationProgress::showInfo(const TReactulizationInfo& info)
{
    if (info.docsPosted > 0) {
        lbCount->setText(
            TranslateFmt(QStringLiteral("Проведено % из % документов"), {info.docsPosted, info.docsToPost}));
        lbCount->setVisible(true);
        ProgressBar->setMaximum(std::max(0, info.docsToPost));
        ProgressBar->setValue(std::clamp(info.docsPosted, 0, std::max(0, info.docsToPost)));
    }
    if (info.tableId > 0) {
        lbDoc->setText(TranslateFmt(QStringLiteral("% №% от %"),
                                    {tableCaption(info.tableId), info.docNo,
                                     ReactualizationDateTimeText(DaysToDateTime(info.docDate))}));
        lbCurrentDoc->setVisible(true);
    }
    if (!info.errorText.isEmpty()) {
        askToStop();
        ShowWarning(info.errorText);
        done(QDialog::Rejected);
        return;
    }
    if (info.isFinished()) {
        askToStop();
        ShowInfo(QStringLiteral("Проведено документов: ") + QString::number(info.docsPosted) + QStringLiteral("."));
        done(QDialog::Accepted);
    }
}

void TfmReactualizationProgress::btCancelClick()
{
    try {
        if (CancelReactualization) {
            CancelReactualization(m_processId);
        } else if (m_connection) {
            TReactulizationInfo info;
            TSystemRequests(*m_connection).cancelReactualization(m_processId, info);
        }
    } catch (const Error& e) {
        ShowWarning(e.message());
    }
    done(QDialog::Rejected);
}

void TfmReactualizationProgress::closeEvent(QCloseEvent* event)
{
    // Only the run's end or "Отмена" closes the window.
    if (isVisible()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmReactualizationProgress::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog without telling the server.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmReactualizationProgress::done(int result)
{
    // Inside a hand-over the poller waits for this very call: it is told to
    // stop here and joined once the hand-over has returned.
    if (m_inHandOver) {
        askToStop();
        QMetaObject::invokeMethod(this, [this] { stopPolling(); }, Qt::QueuedConnection);
    } else
        stopPolling();
    QDialog::done(result);
}

void ShowReactualizationProgress(QWidget* parent, int processId)
{
    TfmReactualizationProgress progress(parent);
    progress.setConnection(&TCardContext::requireConnection());
    progress.setProcessId(processId);
    progress.exec();
}

} // namespace zx
