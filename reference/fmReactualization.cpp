/*
 * Asks which documents to repost and over which range, starts the run on the server and follows it
 * to its end. RepostDocumentsFromJournal drives the sequence: the options dialog, its request, the
 * start call that returns a process id, the progress window for that id, and the journal's reload.
 * In the dialog the radio buttons choose the modes and followRadio keeps each date edit in step
 * with its radio. OK passes through btOkClick, which checks the choices before accepting, and
 * request then turns the widgets' state into numbers.
 */
#include "reference/fmReactualization.h"

#include "reference/fmReactualizationProgress.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/forms/fmTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace zx {

namespace {

// The date of an edit at midnight; invalid when the edit is empty.
QDateTime reactualizationDateOf(const TNullableDateEdit* edit)
{
    const QDate date = edit->value();
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

// Clicks on the label act as a link's.
class TReactualizationLinkFilter : public QObject {
public:
    TReactualizationLinkFilter(QObject* parent, std::function<void()> click)
        : QObject(parent), m_click(std::move(click))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A left release is swallowed even when the label is disabled; just the click is withheld
        // then. Other events go on to the label as usual. The cast to QMouseEvent relies on the
        // type test before it.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isEnabled())
                m_click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_click;
};

} // namespace

QString ReactualizationDateTimeText(const QDateTime& dateTime)
{
    return DateTimeText(dateTime);
}

TfmReactualization::TfmReactualization(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReactualization"));
    setWindowTitle(QStringLiteral("Проведение документов"));
    setModal(true);

    auto radio = [this](const char* name, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QString::fromLatin1(name));
        return r;
    };

    // ---- Начальная дата
    auto* start = new QGroupBox(QStringLiteral("Начальная дата"), this);
    start->setObjectName(QStringLiteral("gbStart"));
    rbStartFirstDoc = radio("rbStartFirstDoc", QStringLiteral("Дата первого документа"));
    rbStartExplicit = radio("rbStartExplicit", QStringLiteral("Дата:"));
    rbStartFirstBadDoc = radio("rbStartFirstBadDoc", QStringLiteral("Дата нарушения последовательности проведения"));
    edStartDate = new TNullableDateEdit(this);
    edStartDate->setObjectName(QStringLiteral("edStartDate"));
    lbRefreshBadDate = new QLabel(QStringLiteral("Обновить"), this);
    lbRefreshBadDate->setObjectName(QStringLiteral("lbRefreshBadDate"));
    {
        QFont f = lbRefreshBadDate->font();
        f.setUnderline(true);
        lbRefreshBadDate->setFont(f);
        lbRefreshBadDate->setForegroundRole(QPalette::Link);
        lbRefreshBadDate->setCursor(Qt::PointingHandCursor);
        // The filter is a child of the label and is freed with it. The refresh runs under Guarded
        // because it may throw, and Qt doesn't support exceptions that leave an event handler.
        lbRefreshBadDate->installEventFilter(
            new TReactualizationLinkFilter(lbRefreshBadDate, [this] { Guarded([this] { refreshBadDate(); }); }));
    }
    // Start and end radios get a group each, so choosing a start mode leaves the end mode as it
    // is.
    auto* startGroup = new QButtonGroup(this);
    for (QRadioButton* r : {rbStartFirstDoc, rbStartExplicit, rbStartFirstBadDoc})
        startGroup->addButton(r);
    auto* startExplicitRow = new QHBoxLayout;
    startExplicitRow->addWidget(rbStartExplicit);
    startExplicitRow->addWidget(edStartDate);
    startExplicitRow->addStretch(1);
    auto* startBadRow = new QHBoxLayout;
    startBadRow->addWidget(rbStartFirstBadDoc, 1);
    // At the right edge of its section, beside the caption it refreshes.
    startBadRow->addWidget(lbRefreshBadDate, 0, Qt::AlignRight);
    auto* startBox = new QVBoxLayout(start);
    startBox->addWidget(rbStartFirstDoc);
    startBox->addLayout(startExplicitRow);
    startBox->addLayout(startBadRow);

    // ---- Типы документов
    auto* kinds = new QGroupBox(QStringLiteral("Типы документов"), this);
    kinds->setObjectName(QStringLiteral("gbKinds"));
    chbActual = new QCheckBox(QStringLiteral("Проведенные документы"), this);
    chbActual->setObjectName(QStringLiteral("chbActual"));
    chbNonactual = new QCheckBox(QStringLiteral("Непроведенные документы"), this);
    chbNonactual->setObjectName(QStringLiteral("chbNonactual"));
    auto* kindsBox = new QVBoxLayout(kinds);
    kindsBox->addWidget(chbActual);
    kindsBox->addWidget(chbNonactual);

    // ---- Конечная дата
    auto* end = new QGroupBox(QStringLiteral("Конечная дата"), this);
    end->setObjectName(QStringLiteral("gbEnd"));
    rbEndExplicit = radio("rbEndExplicit", QStringLiteral("Дата:"));
    rdEndLastDoc = radio("rdEndLastDoc", QStringLiteral("Дата последнего документа"));
    edEndDate = new TNullableDateEdit(this);
    edEndDate->setObjectName(QStringLiteral("edEndDate"));
    auto* endGroup = new QButtonGroup(this);
    endGroup->addButton(rbEndExplicit);
    endGroup->addButton(rdEndLastDoc);
    auto* endExplicitRow = new QHBoxLayout;
    endExplicitRow->addWidget(rbEndExplicit);
    endExplicitRow->addWidget(edEndDate);
    endExplicitRow->addStretch(1);
    auto* endBox = new QVBoxLayout(end);
    endBox->addLayout(endExplicitRow);
    endBox->addWidget(rdEndLastDoc);

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(start);
    layout->addWidget(kinds);
    layout->addWidget(end);
    layout->addLayout(buttons);

    // The same choices as the defaults of TReactualizationRequest: start mode 2, end mode 1, kinds
    // 0. setChecked doesn't emit clicked, so followRadio isn't run by these lines and both date
    // edits have to be disabled by hand.
    rbStartFirstBadDoc->setChecked(true);
    rdEndLastDoc->setChecked(true);
    chbActual->setChecked(true);
    edStartDate->setEnabled(false);
    edEndDate->setEnabled(false);

    // All radios of a section are connected, not just the explicit one, since choosing another has
    // to disable the edit. clicked comes from the user's action; code that checks a radio itself
    // must also set the state of the edit.
    for (QRadioButton* r : {rbStartFirstDoc, rbStartExplicit, rbStartFirstBadDoc})
        connect(r, &QRadioButton::clicked, this, [this] { followRadio(rbStartExplicit, edStartDate); });
    for (QRadioButton* r : {rbEndExplicit, rdEndLastDoc})
        connect(r, &QRadioButton::clicked, this, [this] { followRadio(rbEndExplicit, edEndDate); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    TranslateComponent(this);
}

// Today is filled in at the moment the edit becomes enabled, and then only if it is empty. A user
// who clears the date and clicks the same radio again keeps it empty, as the edit is enabled by
// then. Switching to another mode disables the edit but keeps its date for a later return.
void TfmReactualization::followRadio(QRadioButton* explicitButton, TNullableDateEdit* edit)
{
    const bool on = explicitButton->isChecked();
    if (on && !edit->isEnabled() && edit->isEmpty())
        edit->setDate(QDate::currentDate());
    edit->setEnabled(on);
}

// BadDate, when set, takes precedence over the connection; with neither the method throws. If
// getting the date throws, the caption stays as it was. The choice of start mode isn't touched.
void TfmReactualization::refreshBadDate()
{
    QDateTime date;
    if (BadDate)
        date = BadDate();
    else if (m_connection)
        date = TSystemRequests(*m_connection).getReactualizationBadDate(30);
    else
        throw Error(QStringLiteral("Connection is not defined (TfmReactualization.refreshBadDate)."));
    // The text is built from the bare caption each time, not from what the radio shows now, so
    // repeated refreshes don't pile up dates behind it.
    const QString caption = Translate(QStringLiteral("Дата нарушения последовательности проведения"));
    rbStartFirstBadDoc->setText(caption + QStringLiteral(" - ")
                                + (date.isValid() ? ReactualizationDateTimeText(date)
                                                  : Translate(QStringLiteral("отсутствует"))));
}

void TfmReactualization::btOkClick()
{
    // No return follows RaiseError: the check relies on it leaving the method by exception, which
    // Guarded around the OK handler receives. The dialog then stays open.
    if (!chbActual->isChecked() && !chbNonactual->isChecked())
        RaiseError(QStringLiteral("Укажите тип документов."));
    // Asked whenever unposted documents are included, with or without the posted ones. Any answer
    // but yes leaves the dialog open with its choices intact.
    if (chbNonactual->isChecked()) {
        // Three lines of one question; a message box breaks lines on "\n".
        const QString question = Translate(QStringLiteral("Внимание!")) + QLatin1Char('\n')
                                 + Translate(QStringLiteral("Депроведённые документы будут проведены."))
                                 + QLatin1Char('\n') + Translate(QStringLiteral("Продолжить?"));
        if (!AskYesNo(question))
            return;
    }
    accept();
}

TReactualizationRequest TfmReactualization::request() const
{
    TReactualizationRequest r;
    // Exactly one start radio is checked, so 0 stands for the explicit date.
    r.startMode = rbStartFirstDoc->isChecked() ? 1 : rbStartFirstBadDoc->isChecked() ? 2 : 0;
    r.endMode = rdEndLastDoc->isChecked() ? 1 : 0;
    const bool posted = chbActual->isChecked();
    const bool unposted = chbNonactual->isChecked();
    // Posted alone gives 0, unposted alone 1. With both checked the two tests fail and the result
    // is 2; with neither it is 2 as well, but btOkClick doesn't accept that state.
    r.kinds = posted && !unposted ? 0 : unposted && !posted ? 1 : 2;
    r.startDate = reactualizationDateOf(edStartDate);
    r.endDate = reactualizationDateOf(edEndDate);
    return r;
}

// A null journal is ignored, while a journal without a connection is an error.
void RepostDocumentsFromJournal(TfmTable* journal)
{
    if (!journal)
        return;
    TJClient* connection = journal->connection();
    if (!connection)
        throw Error(QStringLiteral("Connection is not defined (RepostDocumentsFromJournal)."));
    // Owned here, so that an error on the way frees both windows.
    const auto options = std::make_unique<TfmReactualization>(journal);
    // Set before exec, because the refresh link needs it while the dialog is open.
    options->setConnection(connection);
    if (options->exec() != QDialog::Accepted)
        return;
    const TReactualizationRequest r = options->request();
    // The modes go start first, but the dates go the other way round: endDate before startDate.
    // Both are QDateTime, so the compiler wouldn't notice a swap.
    const int processId = TSystemRequests(*connection).startReactualization(
        r.startMode, r.endMode, 30, QString(), r.kinds, r.endDate, r.startDate);
    {
        // The inner block destroys the progress window, and with it the polling, before the
        // journal is reloaded.
        const auto progress = std::make_unique<TfmReactualizationProgress>(journal);
        progress->setConnection(connection);
        progress->setProcessId(processId);
        progress->exec();
    }
    // Runs whatever way the progress window closed, since a cancelled or failed run may already
    // have posted some documents.
    journal->reload();
}

} // namespace zx
