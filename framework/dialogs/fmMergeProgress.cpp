/*
 * Follows a merge that runs on the server and shows its progress until it ends. Showing the window
 * starts the poller, which repeats a state request on its own thread and passes each answer to
 * showInfo() or a failure to pollError(). Those handlers decide when polling stops and whether the
 * window closes with Accepted or Rejected. prepare() has to come before the first showing, because
 * the process id is copied when polling starts. Every close through done() stops the poller first.
 */
#include "framework/dialogs/fmMergeProgress.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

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
    // An empty range makes the bar show a busy indicator until the first answer brings a total.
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
    // A repeated show event neither starts a second poller nor resumes after a failed poll.
    if (!m_poller.polling() && !m_pollFailed)
        Guarded([this] { startPolling(); });
}

void TfmMergeProgress::startPolling()
{
    if (m_poller.polling())
        return;
    // Works on a copy of the seam, so changing Poll later does not affect a poller already
    // started.
    std::function<void(int, TMergeInfo&)> poll = Poll;
    if (!poll) {
        if (!m_connection)
            throw Error(QStringLiteral("Connection is not defined (TfmMergeProgress.startPolling)."));
        // The lambda holds the poller's own connection rather than the window's, which the
        // interface thread goes on using, for instance to cancel.
        poll = [connection = TProgressPoller::ownConnection(*m_connection)](int processId, TMergeInfo& info) {
            TSystemRequests(connection()).getMergeInfo(processId, 30, info);
        };
    }
    // The process id is captured by value, so the polling thread does not read the window's
    // members; the two handlers that do touch the window run on the interface thread.
    m_poller.start<TMergeInfo>(
        PollIntervalMs, [poll = std::move(poll), processId = m_processId](TMergeInfo& info) { poll(processId, info); },
        [this](const TMergeInfo& info) { showInfo(info); }, [this](const QString& message) { pollError(message); });
}

void TfmMergeProgress::stopPolling()
{
    m_poller.stop();
}

// Marks the failure and stops asking, but does not close the window: the merge may still be
// running on the server, and the user can still cancel it.
void TfmMergeProgress::pollError(const QString& message)
{
    m_pollFailed = true;
    m_poller.askToStop();
    ShowWarning(message);
}

// The seam comes first, then the database structure; without a connection the caption is empty.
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
    // Counts are clamped into the bar's range: with 40 references to replace and 45 reported as
    // replaced the bar shows 40, and a negative total counts as 0. A total of 0 brings back the
    // busy indicator.
    ProgressBar->setMaximum(std::max(0, info.refsToReplace));
    ProgressBar->setValue(std::clamp(info.refsReplaced, 0, std::max(0, info.refsToReplace)));
    // An answer without a table leaves the last object on display.
    if (info.tableId > 0) {
        const QString caption = tableCaption(info.tableId);
        // An object with a date is shown with its number and date, any other as caption and name.
        if (info.objectDate > 0)
            lbCurrentObject->setText(TranslateFmt(
                QStringLiteral("% №% от %"),
                {caption, info.objectName, InterfaceLocale().toString(DaysToDateTime(info.objectDate), QLocale::ShortFormat)}));
        else
            lbCurrentObject->setText(caption + QStringLiteral(": ") + info.objectName);
    }
    // Checked before the finish, so an answer that carries both an error and the finished state
    // closes with Rejected. Here and below the poller is told to stop before the message appears,
    // so that polling does not go on while the user reads it.
    if (!info.errorText.isEmpty()) {
        m_poller.askToStop();
        ShowWarning(info.errorText);
        done(QDialog::Rejected);
        return;
    }
    if (info.isFinished()) {
        m_poller.askToStop();
        ShowInfo(Translate(QStringLiteral("Выполнено замен: ")) + QString::number(info.refsReplaced) +
                 QStringLiteral("."));
        done(QDialog::Accepted);
    }
}

// The window closes with Rejected even when the cancel request raises an Error; the user then sees
// the warning first.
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
    if (isVisible() && m_poller.polling() && !m_poller.stopAsked()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// accept() and reject() both end up here, so this one place stops the polling for every result.
void TfmMergeProgress::done(int result)
{
    // From within a record's showing the poller is only told to stop here and
    // joins once the showing has returned.
    stopPolling();
    QDialog::done(result);
}

} // namespace zx
