#include "framework/dialogs/fmMergeProgress.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace zx {

TfmMergeProgress::TfmMergeProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMergeProgress"));
    setWindowTitle(QStringLiteral("Объединение элементов"));
    // No window buttons: the merge ends by itself or through "Отмена".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lbStatus = label("lbStatus");
    lbRefCount = label("lbRefCount");
    lbDoneRefCount = label("lbDoneRefCount");
    lbCurrentObject = label("lbCurrentObject");
    lbCurrentObject->setMinimumWidth(360);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Операция:"), lbStatus);
    form->addRow(QStringLiteral("Обнаружено ссылок:"), lbRefCount);
    form->addRow(QStringLiteral("Выполнено замен:"), lbDoneRefCount);
    form->addRow(QStringLiteral("Текущий объект:"), lbCurrentObject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btCancelClick(); }); });
    TranslateComponent(this);
}

TfmMergeProgress::~TfmMergeProgress()
{
    stopPolling();
}

void TfmMergeProgress::prepare(TJClient* connection, const QString& firstName, const QString& secondName,
                               int processId)
{
    m_connection = connection;
    m_processId = processId;
    setToolTip(firstName + QStringLiteral(" ← ") + secondName);
}

void TfmMergeProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_thread && !m_pollFailed)
        Guarded([this] { startPolling(); });
}

void TfmMergeProgress::startPolling()
{
    if (m_thread)
        return;
    std::function<void(int, TMergeInfo&)> poll = Poll;
    if (!poll) {
        if (!m_connection)
            throw Error(QStringLiteral("Connection is not defined (TfmMergeProgress.startPolling)."));
        // Copied here, on the interface thread that owns the main connection.
        auto settings = std::make_shared<TJClient>();
        settings->assignSettings(*m_connection);
        auto own = std::make_shared<std::unique_ptr<TJClient>>();
        poll = [settings, own](int processId, TMergeInfo& info) {
            if (!*own) {
                *own = std::make_unique<TJClient>();
                (*own)->assignSettings(*settings);
            }
            TSystemRequests(**own).getMergeInfo(processId, 30, info);
        };
    }
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    auto stop = m_stop;
    const int interval = PollIntervalMs;
    const int processId = m_processId;
    m_thread = std::make_unique<std::thread>([this, stop, poll, interval, processId] {
        while (!stop->load()) {
            // Short naps, so that a stop is noticed at once.
            for (int slept = 0; slept < interval && !stop->load(); slept += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, interval - slept)));
            if (stop->load())
                break;
            TMergeInfo info;
            QString failure;
            try {
                poll(processId, info);
            } catch (const Error& e) {
                failure = e.message();
            } catch (const std::exception& e) {
                failure = QString::fromLocal8Bit(e.what());
            } catch (...) {
                failure = QStringLiteral("Unknown error");
            }
            if (stop->load())
                break;
            if (!failure.isEmpty()) {
                QMetaObject::invokeMethod(
                    this, [this, failure] { pollError(failure); }, Qt::BlockingQueuedConnection);
                break;
            }
            QMetaObject::invokeMethod(this, [this, info] { handOver(info); }, Qt::BlockingQueuedConnection);
        }
        // The connection copy goes with the poller, on this thread.
        m_running = false;
    });
}

void TfmMergeProgress::stopPolling()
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

void TfmMergeProgress::handOver(const TMergeInfo& info)
{
    if (m_stop && m_stop->load())
        return;
    m_inHandOver = true;
    Guarded([&] { showInfo(info); });
    m_inHandOver = false;
}

void TfmMergeProgress::pollError(const QString& message)
{
    if (m_stop && m_stop->load())
        return;
    m_pollFailed = true;
    m_stop->store(true);
    ShowWarning(message);
}

QString TfmMergeProgress::tableCaption(int tableId)
{
    if (TableCaption)
        return TableCaption(tableId);
    if (!m_connection)
        return QString();
    return DatabaseStructureOf(*m_connection).getTableById(tableId)->getCaption();
}

void TfmMergeProgress::showInfo(const TMergeInfo& info)
{
    lbStatus->setText(info.status);
    lbRefCount->setText(QString::number(info.refsToReplace));
    lbDoneRefCount->setText(QString::number(info.refsReplaced));
    ProgressBar->setMaximum(std::max(0, info.refsToReplace));
    ProgressBar->setValue(std::clamp(info.refsReplaced, 0, std::max(0, info.refsToReplace)));
    if (info.tableId > 0) {
        const QString caption = tableCaption(info.tableId);
        if (info.objectDate > 0)
            lbCurrentObject->setText(TranslateFmt(
                QStringLiteral("% №% от %"),
                {caption, info.objectName, QLocale().toString(DaysToDateTime(info.objectDate), QLocale::ShortFormat)}));
        else
            lbCurrentObject->setText(caption + QStringLiteral(": ") + info.objectName);
    }
    if (!info.errorText.isEmpty()) {
        if (m_stop)
            m_stop->store(true);
        ShowWarning(info.errorText);
        done(QDialog::Rejected);
        return;
    }
    if (info.isFinished()) {
        if (m_stop)
            m_stop->store(true);
        ShowInfo(Translate(QStringLiteral("Выполнено замен: ")) + QString::number(info.refsReplaced) +
                 QStringLiteral("."));
        done(QDialog::Accepted);
    }
}

void TfmMergeProgress::btCancelClick()
{
    try {
        if (CancelMerge) {
            CancelMerge(m_processId);
        } else if (m_connection) {
            TMergeInfo info;
            TSystemRequests(*m_connection).cancelMerge(m_processId, 30, info);
        }
    } catch (const Error& e) {
        ShowWarning(e.message());
    }
    done(QDialog::Rejected);
}

void TfmMergeProgress::closeEvent(QCloseEvent* event)
{
    // Only the merge's end or "Отмена" closes the window.
    if (isVisible() && m_thread && !(m_stop && m_stop->load())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfmMergeProgress::done(int result)
{
    // Inside a hand-over the poller waits for this very call: it is told to
    // stop here and joined once the hand-over has returned.
    if (m_inHandOver) {
        m_stop->store(true);
        QMetaObject::invokeMethod(this, [this] { stopPolling(); }, Qt::QueuedConnection);
    } else
        stopPolling();
    QDialog::done(result);
}

} // namespace zx
