/*
 * Starts a settings run on the server and follows it in a modal progress window. run() obtains the
 * process id first and then shows the window; startPolling() reads that id and hands the poller
 * three callbacks, for asking, showing and failing. Records reach showInfo(), which moves the
 * counter and decides when to close, while a failure goes to pollError(). Cancelling sends the
 * same id back to the server.
 */
#include "service/fmApplyVmStgProgress.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "mainwindow/MainServices.h"

#include <QLocale>

#include <memory>

namespace zx {

namespace {

// As dates and times are shown to the user: no time at midnight.
QString applyVmStgDateText(const QDateTime& dateTime)
{
    return DateTimeText(dateTime);
}

} // namespace

TfmApplyVmStgProgress::TfmApplyVmStgProgress(QWidget* parent)
    : TfmProcessProgress(QStringLiteral("fmApplyVmStgProgress"), QStringLiteral("Загрузка настроек ТА"), parent)
{
}

TfmApplyVmStgProgress::~TfmApplyVmStgProgress()
{
    // The poller's callbacks capture this, so polling ends here, while the members of this class
    // still exist.
    stopPolling();
}

void TfmApplyVmStgProgress::run(QWidget* parent, TJClient* client, int templateId, int sourceDocId,
                                const QString& docIds, const TVmSettingsApplyFlags& flags)
{
    // Stays empty when the main window has a kernel; otherwise it owns the one made from client
    // until the function returns.
    std::unique_ptr<TKernelAPI> own;
    TKernelAPI* kernel = mainKernelAPI();
    if (!kernel) {
        if (!client)
            throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
        own = std::make_unique<TKernelAPI>(client);
        kernel = own.get();
    }
    const int processId = kernel->startVmSettingsApply(templateId, sourceDocId, docIds, flags);
    const auto progress = std::make_unique<TfmApplyVmStgProgress>(parent);
    progress->setConnection(client);
    progress->setProcessId(processId);
    progress->exec();
}

void TfmApplyVmStgProgress::startPolling()
{
    if (polling())
        return;
    std::function<void(int, TApplyVmStgInfo&)> poll = Poll;
    if (!poll) {
        if (!connection())
            throw Error(QStringLiteral("Connection is not defined (TfmApplyVmStgProgress.startPolling)."));
        // The init-capture calls ownConnection now, on the caller's thread; inside the lambda,
        // connection is the captured callable and not the window's method.
        poll = [connection = TProgressPoller::ownConnection(*connection())](int processId, TApplyVmStgInfo& info) {
            TJClient& own = connection();
            info = TKernelAPI(&own).getVmSettingsApplyInfo(processId);
        };
    }
    // Unlike the reposting window, a failed poll is said: a window that
    // silently stops moving would leave "Отмена", which stops a run that may
    // be fine, as the only way out with nobody knowing why.
    startPoller<TApplyVmStgInfo>(
        [poll = std::move(poll), processId = processId()](TApplyVmStgInfo& info) { poll(processId, info); },
        [this](const TApplyVmStgInfo& info) { showInfo(info); },
        [this](const QString& message) { pollError(message); });
}

void TfmApplyVmStgProgress::pollError(const QString& message)
{
    m_pollFailed = true;
    askPollerToStop();
    ShowWarning(message);
}

void TfmApplyVmStgProgress::showInfo(const TApplyVmStgInfo& info)
{
    // With processedCount 3 and docCount 12 the text reads "Обработано 3 из 12 документов".
    showCount(info.processedCount, info.docCount,
              TranslateFmt(QStringLiteral("Обработано % из % документов"), {info.processedCount, info.docCount}));
    if (info.currentDocId > 0)
        showCurrentDoc(TranslateFmt(QStringLiteral("Обслуживание ТА №% от %"),
                                    {info.currentDocNo,
                                     applyVmStgDateText(DaysToDateTime(info.currentDocDate))}));
    // An endTime above 0 marks a finished run; the error text is passed along with it, so closeOn
    // receives both outcomes in one call.
    closeOn(info.errorText, info.endTime > 0,
            TranslateFmt(QStringLiteral("Обработано документов: %."), {info.processedCount}));
}

void TfmApplyVmStgProgress::cancelProcess()
{
    // The order is the seam, the main window's kernel, then this window's connection, matching the
    // preference for the main kernel in run().
    if (CancelApply) {
        CancelApply(processId());
        return;
    }
    if (TKernelAPI* main = mainKernelAPI()) {
        main->cancelVmSettingsApply(processId());
        return;
    }
    if (!connection())
        throw Error(QStringLiteral("Connection is not defined (TfmApplyVmStgProgress.cancelProcess)."));
    TKernelAPI(connection()).cancelVmSettingsApply(processId());
}

} // namespace zx
