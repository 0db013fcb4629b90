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
    if (!m_poller.polling())
        Guarded([this] { startPolling(); });
}

void TfmReactualizationProgress::startPolling()
{
    if (m_poller.polling())
        return;
    std::function<void(int, TReactulizationInfo&)> poll = Poll;
    if (!poll) {
        if (!m_connection)
            throw Error(QStringLiteral("Connection is not defined (TfmReactualizationProgress.startPolling)."));
        poll = [connection = TProgressPoller::ownConnection(*m_connection)](int processId,
                                                                            TReactulizationInfo& info) {
            TSystemRequests(connection()).getReactualizationInfo(processId, info);
        };
    }
    // No failure callback: a failed poll is said nowhere, the window keeps
    // its last record until "Отмена".
    m_poller.start<TReactulizationInfo>(
        PollIntervalMs,
        [poll = std::move(poll), processId = m_processId](TReactulizationInfo& info) { poll(processId, info); },
        [this](const TReactulizationInfo& info) { showInfo(info); });
}

void TfmReactualizationProgress::stopPolling()
{
    m_poller.stop();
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
        m_poller.askToStop();
        ShowWarning(info.errorText);
        done(QDialog::Rejected);
        return;
    }
    if (info.isFinished()) {
        m_poller.askToStop();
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
    // From within a record's showing the poller is only told to stop here and
    // joins once the showing has returned.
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
