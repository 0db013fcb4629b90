/*
 * Follows one reposting run on the server and shows its count, current document and outcome.
 * startPolling hands the poller three callbacks: one fetches a record, one passes it to showInfo,
 * one reports a failed poll. showInfo updates the window and lets closeOn decide whether the
 * record ends it. The connection, or the Poll function instead of it, and the process id have to
 * be set before polling starts.
 */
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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

TfmReactualizationProgress::TfmReactualizationProgress(QWidget* parent)
    : TfmProcessProgress(QStringLiteral("fmReactualizationProgress"), QStringLiteral("Проведение документов"), parent)
{
}

// The poller's callbacks hold this, so polling is stopped while this class's members still exist;
// the base destructor would run after they are gone.
TfmReactualizationProgress::~TfmReactualizationProgress()
{
    stopPolling();
}

void TfmReactualizationProgress::startPolling()
{
    // A repeated call leaves the running poller alone.
    if (polling())
        return;
    // A copy, so replacing Poll later doesn't affect a run already being polled.
    std::function<void(int, TReactulizationInfo&)> poll = Poll;
    if (!poll) {
        if (!connection())
            throw Error(QStringLiteral("Connection is not defined (TfmReactualizationProgress.startPolling)."));
        poll = [connection = TProgressPoller::ownConnection(*connection())](int processId,
                                                                            TReactulizationInfo& info) {
            TSystemRequests(connection()).getReactualizationInfo(processId, info);
        };
    }
    // A failed poll is said: a window that silently stops moving leaves
    // "Отмена", which stops a run that may be fine, as the only way out with
    // nobody knowing why.
    startPoller<TReactulizationInfo>(
        [poll = std::move(poll), processId = processId()](TReactulizationInfo& info) { poll(processId, info); },
        [this](const TReactulizationInfo& info) { showInfo(info); },
        [this](const QString& message) {
            // Stopping is requested before the warning is shown, not after the user has dismissed
            // it.
            askPollerToStop();
            ShowWarning(message);
        });
}

QString TfmReactualizationProgress::tableCaption(int tableId)
{
    if (TableCaption)
        return TableCaption(tableId);
    if (!connection())
        return QString::number(tableId);
    // The caption, or the table's name when it has none. A table the schema
    // does not know is shown by its id: the record's end or error must still
    // close the window.
    try {
        return DatabaseStructureOf(*connection()).getTableById(tableId)->getCaption();
    } catch (const Error&) {
        return QString::number(tableId);
    }
}

void TfmReactualizationProgress::showInfo(const TReactulizationInfo& info)
{
    showCount(info.docsPosted, info.docsToPost,
              TranslateFmt(QStringLiteral("Проведено % из % документов"), {info.docsPosted, info.docsToPost}));
    // A record without a table id leaves the line of the current document as it was.
    if (info.tableId > 0)
        showCurrentDoc(TranslateFmt(QStringLiteral("% №% от %"),
                                    {tableCaption(info.tableId), info.docNo,
                                     ReactualizationDateTimeText(DaysToDateTime(info.docDate))}));
    // Comes last, so the final record's count is on the window before it closes.
    closeOn(info.errorText, info.isFinished(),
            QStringLiteral("Проведено документов: ") + QString::number(info.docsPosted) + QStringLiteral("."));
}

// With neither the function nor a connection nothing is sent. The record returned by the cancel
// request isn't used.
void TfmReactualizationProgress::cancelProcess()
{
    if (CancelReactualization) {
        CancelReactualization(processId());
    } else if (connection()) {
        TReactulizationInfo info;
        TSystemRequests(*connection()).cancelReactualization(processId(), info);
    }
}

// For callers without a journal: the connection comes from the card context. It and the process id
// are set before exec.
void ShowReactualizationProgress(QWidget* parent, int processId)
{
    TfmReactualizationProgress progress(parent);
    progress.setConnection(&TCardContext::requireConnection());
    progress.setProcessId(processId);
    progress.exec();
}

} // namespace zx
