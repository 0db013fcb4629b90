/*
 * Shows a window in which a customer writes a new support request and sends it with a first
 * message and files. The constructor builds the widgets and then opens the two message tables
 * empty; the attachment frame edits tbAttachment directly, so the files are already in the table
 * when saving begins. OK and a Yes on closing both run save(), where saveSteps() inserts the
 * request and then posts the message under the id it got. m_requestId, m_saved and m_closed carry
 * the progress between these calls, so a failed step can be repeated without repeating the one
 * before it.
 */
#include "tasks/provider/fmBugTrackerCardNew.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "tasks/provider/BugTrackerIdentity.h"
#include "tasks/provider/fmBTNewUser.h"
#include "tasks/provider/fmBugTracker.h"
#include "tasks/provider/frBugTrackerAttachments.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace zx {

namespace {

// Applies to the opening select of the message tables and to the insert of the request; the post
// of the message does not pass it.
constexpr int kCardNewTimeoutSec = 30;

// Turns an id kept as text into a number. Spaces around it are dropped, so " 42 " gives 42 and "0"
// passes, while "", "12a", "-1" and a number too long for qint64 raise the error. The word in what
// goes into the middle of a Russian sentence, so pass it in the genitive.
qint64 wholeId(const QString& text, const QString& what)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok || id < 0)
        throw Error(TranslateFmt(QStringLiteral("Неверный идентификатор % службы поддержки: \"%\"."), {what, text}));
    return id;
}

} // namespace

TBugTrackerMessageTables::TBugTrackerMessageTables(TJTransport& support)
{
    tbMessage.setJClient(&support);
    tbMessage.TableName = QStringLiteral("tbBTTaskMessage");
    tbMessage.PostedFields = {QStringLiteral("btTask_id"), QStringLiteral("isIncoming"), QStringLiteral("message"),
                              QStringLiteral("btUser_id")};
    // The condition on -1 is there to bring the columns without rows: the window starts a new
    // message and has no old one to load.
    tbMessage.setSQL({QStringLiteral("select Main.id, Main.btTask_id, Main.isIncoming, Main.message, Main.btUser_id "
                                     "from tbBTTaskMessage Main where Main.id = -1")});
    tbAttachment.setJClient(&support);
    tbAttachment.TableName = QStringLiteral("tbBTAttachment");
    tbAttachment.PostedFields = {QStringLiteral("btTaskMessage_id"), QStringLiteral("fileName"),
                                 QStringLiteral("fileExt"), QStringLiteral("fileSize"), QStringLiteral("fileData")};
    tbAttachment.setSQL({QStringLiteral("select Main.id, Main.btTaskMessage_id, Main.fileName, Main.fileExt, "
                                        "Main.fileSize, Main.fileData from tbBTAttachment Main "
                                        "where Main.btTaskMessage_id = -1")});
}

void TBugTrackerMessageTables::open()
{
    // The order matters: both tables must be open before they are linked, and the link must stand
    // before the message row is begun, so that files added later have a master row to belong to.
    TSystemRequests(*tbMessage.JClient.get()).selectTables({&tbMessage, &tbAttachment}, kCardNewTimeoutSec);
    tbAttachment.setMasterSource(&tbMessage, QStringLiteral("id"), QStringLiteral("btTaskMessage_id"));
    tbMessage.append();
}

// Sends the message row and returns the id that applyToDB() gave. It can be called again after a
// failure: a row still being edited is reused and its fields are simply set anew, and a row is
// appended just when none is being edited.
qint64 TBugTrackerMessageTables::post(qint64 taskId, const QString& text, const QString& userId)
{
    // A file row still in edit is completed first, so that it is part of what goes out with the
    // message.
    if (tbAttachment.isEditing())
        tbAttachment.post();
    if (!tbMessage.isEditing())
        tbMessage.append();
    tbMessage.fieldByName(QStringLiteral("btTask_id"))->setAsInteger(taskId);
    tbMessage.fieldByName(QStringLiteral("isIncoming"))->setAsInteger(1);
    tbMessage.fieldByName(QStringLiteral("message"))->setAsString(text);
    tbMessage.fieldByName(QStringLiteral("btUser_id"))->setAsInteger(wholeId(userId, QStringLiteral("пользователя")));
    qint64 id = 0;
    // The post runs before the row is put down, so that a refusal leaves the
    // message and its files as they were, to be sent again.
    tbMessage.BeforePost = [&](TDataSet&) {
        id = tbMessage.applyToDB();
        // The server's id replaces the local key while the row is still in edit, before post()
        // puts it down.
        if (id > 0)
            tbMessage.fieldByName(tbMessage.KeyField)->setAsInteger(id);
    };
    // The handler holds a reference to the local id, so it must not outlive this call. The guard
    // clears it on a normal return and also when post() raises.
    const auto unhook = qScopeGuard([this] { tbMessage.BeforePost = nullptr; });
    tbMessage.post();
    return id;
}

TfmBugTrackerCardNew::TfmBugTrackerCardNew(TFmInterface* fi, TJTransport& support, TBugTrackerInfo& info,
                                           QWidget* parent)
    : QWidget(parent), m_fi(fi), m_support(support), m_info(info), m_tables(support)
{
    setObjectName(QLatin1String(kFormClass));
    setWindowTitle(QStringLiteral("Bug Tracker: новая заявка"));
    resize(720, 600);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AdjustColor(TfmManager::windowColor(), -20));
    pal.setColor(QPalette::Highlight, DarkenColor(TfmManager::windowColor()));
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::WindowText));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_edName = new QLineEdit(this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(1000);
    form->addRow(QStringLiteral("Тема:"), m_edName);
    auto* row = new QHBoxLayout;
    m_cbType = new QComboBox(this);
    m_cbType->setObjectName(QStringLiteral("cbType"));
    // The number of each pair is stored as the item's data and later saved as btTaskType_id, so
    // captions can be reordered or reworded freely, but the numbers must stay as they are.
    const std::pair<const char*, int> types[] = {{"Доработка функционала", 1},
                                                 {"Отчёты и печатные формы", 2},
                                                 {"Ошибки и сбои", 3},
                                                 {"Консультация", 4}};
    for (const auto& [caption, id] : types)
        m_cbType->addItem(QString::fromUtf8(caption), id);
    // No type is preselected: the user has to choose one, and saveSteps() refuses while the index
    // is still -1.
    m_cbType->setCurrentIndex(-1);
    m_cbType->setPlaceholderText(QStringLiteral("(не выбран)"));
    row->addWidget(new QLabel(QStringLiteral("Тип"), this));
    row->addWidget(m_cbType, 1);
    m_cbPriority = new QComboBox(this);
    m_cbPriority->setObjectName(QStringLiteral("cbPriority"));
    m_cbPriority->addItem(QStringLiteral("Высокий"), 3);
    m_cbPriority->addItem(QStringLiteral("Средний"), 2);
    m_cbPriority->addItem(QStringLiteral("Низкий"), 1);
    // Index 2 is the third item added, "Низкий", whose data is 1. The index runs opposite to the
    // stored priority, so a new item placed above it would shift this default.
    m_cbPriority->setCurrentIndex(2);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Приоритет"), this));
    row->addWidget(m_cbPriority);
    form->addRow(row);
    layout->addLayout(form);
    auto* privacy = new QGroupBox(QStringLiteral("Приватность"), this);
    auto* privacyLayout = new QVBoxLayout(privacy);
    m_cbPrivate = new QCheckBox(QStringLiteral("Скрыть заявку от моих коллег"), privacy);
    m_cbPrivate->setObjectName(QStringLiteral("cbPrivate"));
    privacyLayout->addWidget(m_cbPrivate);
    layout->addWidget(privacy);
    layout->addWidget(new QLabel(QStringLiteral("Сообщение"), this));
    m_edMessage = new QPlainTextEdit(this);
    m_edMessage->setObjectName(QStringLiteral("edMessage"));
    layout->addWidget(m_edMessage, 1);
    m_attachments = new TfrBugTrackerAttachments(m_tables.tbAttachment, this);
    // Set before the refresh() below, which calls it, so the grid gets its height or is hidden
    // from the start.
    m_attachments->Changed = [this] { layoutAttachments(); };
    layout->addWidget(m_attachments);
    auto* buttons = new QDialogButtonBox(this);
    m_btOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_btOk->setObjectName(QStringLiteral("btOk"));
    m_btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(m_btOk, &QPushButton::clicked, this, [this] { Guarded([&] { ok(); }); });
    connect(m_btCancel, &QPushButton::clicked, this, [this] { close(); });
    layout->addWidget(buttons);

    // The frame was built over a table that was not open yet and so showed it as empty. Once the
    // tables are open it has to be refreshed by hand. An error raised by open() leaves the
    // constructor, and no window comes into being.
    m_tables.open();
    m_attachments->refresh();
    TranslateComponent(this);
}

TfmBugTrackerCardNew::~TfmBugTrackerCardNew() = default;

void TfmBugTrackerCardNew::registerFormClass()
{
    TfmManager::registerFormClass(QLatin1String(kFormClass), []() -> QWidget* {
        TfmManager* manager = TFmInterface::fmManager();
        TFmInterface* fi = manager ? manager->requestedInterface() : nullptr;
        if (!fi)
            throw Error(QStringLiteral("Unknown TfmInterface."));
        // The unique_ptr owns the form until doFormCreate() has succeeded; if that raises, the
        // form is destroyed instead of being left without an owner.
        auto form = std::make_unique<TfmBugTrackerCardNew>(fi, BugTrackerConnection(), bugTrackerInfo());
        fi->doFormCreate(nullptr, form.get());
        return form.release();
    });
}

void TfmBugTrackerCardNew::unregisterFormClass()
{
    TfmManager::unregisterFormClass(QLatin1String(kFormClass));
}

// Runs the checks and the two server steps in order, raising on the first failure; save() turns
// that into false. The text is checked on every attempt, while the type and priority matter just
// for the insert and are checked only while there is no request yet.
void TfmBugTrackerCardNew::saveSteps()
{
    const QString text = m_edMessage->toPlainText().trimmed();
    if (text.isEmpty())
        throw Error(Translate(QStringLiteral("Введите текст сообщения.")));
    // Zero means that the request has not been made. If the insert returns 57 and the message post
    // then fails, the next OK skips this block and posts the message to request 57, so no second
    // request appears.
    if (m_requestId == 0) {
        if (m_cbType->currentIndex() < 0)
            throw Error(Translate(QStringLiteral("Выберите тип заявки.")));
        if (m_cbPriority->currentIndex() < 0)
            throw Error(Translate(QStringLiteral("Укажите приоритет заявки.")));
        // Both ids are parsed before the insert. post() parses the user id again, but a bad one
        // found there would come too late, with the request already made and no message in it.
        const qint64 clientId = wholeId(m_info.clientId, QStringLiteral("клиента"));
        const qint64 userId = wholeId(m_info.userId, QStringLiteral("пользователя"));
        const QString subject = m_edName->text().trimmed();
        m_requestId = TSystemRequests(m_support).insertRec(
            QStringLiteral("tbBTTask"),
            QStringLiteral("id;customer_id;client_id;name;btTaskType_id;btUser_id;isPrivate;btTaskPriority_id;"
                           "btTaskStatus_id"),
            std::vector<TJValue>{TJValue(m_info.customerId), TJValue(clientId), TJValue(subject),
                                 TJValue(m_cbType->currentData().toInt()), TJValue(userId),
                                 TJValue(m_cbPrivate->isChecked() ? 1 : 0),
                                 TJValue(m_cbPriority->currentData().toInt()), TJValue(1)},
            kCardNewTimeoutSec);
    }
    m_tables.post(m_requestId, text, m_info.userId);
    // Set before the list is reloaded: the request and message are stored by now, so an error in
    // the reload must not make closing ask about saving again.
    m_saved = true;
    if (TfmBugTracker* list = TfmBugTracker::openList())
        list->load();
}

bool TfmBugTrackerCardNew::save()
{
    return Guarded([&] { saveSteps(); });
}

void TfmBugTrackerCardNew::ok()
{
    if (save())
        close();
}

// Fits the grid to its rows, up to a third of the window, and hides it when there are none. It
// runs after each change of the files and on each resize, since the limit depends on the window's
// height.
void TfmBugTrackerCardNew::layoutAttachments()
{
    QTableWidget* grid = m_attachments->grid();
    const int rows = grid->rowCount();
    grid->setVisible(rows > 0);
    if (rows == 0)
        return;
    // Before the first showing the header has no height of its own yet.
    int height = grid->horizontalHeader()->isHidden() ? 0 : grid->horizontalHeader()->sizeHint().height();
    for (int i = 0; i < rows; ++i)
        height += grid->rowHeight(i);
    // With a header of 24, three rows of 30 and a frame of 1, the grid needs 24 + 90 + 2 + 2 = 118
    // and gets it in a window 600 high, where the limit is 200. Ten rows would need 328 and are
    // cut to 200, the rest being scrolled. In a window 90 high the limit is 40, not 30.
    height = std::min(height + 2 + 2 * grid->frameWidth(), std::max(40, this->height() / 3));
    grid->setFixedHeight(height);
}

void TfmBugTrackerCardNew::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stored position is applied on the first showing only; doing it each time would undo a
    // move or resize made by the user. Guarded keeps a failure to load it from stopping the
    // showing.
    if (!m_positionLoaded) {
        m_positionLoaded = true;
        if (m_fi)
            Guarded([&] { m_fi->loadPosition(this, false); });
        setAcceptDrops(true);
    }
    layoutAttachments();
}

void TfmBugTrackerCardNew::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAttachments();
}

void TfmBugTrackerCardNew::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only where the drag was accepted on entering, so this test decides what
    // reaches dropEvent(). Links pass here too; attachDropped() sorts out the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfmBugTrackerCardNew::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    Guarded([&] { m_attachments->attachDropped(urls); });
}

void TfmBugTrackerCardNew::closeEvent(QCloseEvent* event)
{
    // A window already closed may get another close event. It is accepted at once, without a
    // second question or a second formClosed().
    if (m_closed) {
        event->accept();
        return;
    }
    // Only the subject, the message and the files count as entered; a changed type, priority or
    // privacy alone is dropped without asking.
    const bool entered = !m_edName->text().trimmed().isEmpty() ||
                         !m_edMessage->toPlainText().trimmed().isEmpty() || m_attachments->count() > 0;
    if (!m_saved && entered) {
        switch (AskYesNoCancel(QStringLiteral("Сохранить заявку?"))) {
        case idYes:
            // A refused or failed save keeps the window and its contents, so the user can correct
            // them and try again.
            if (!save()) {
                event->ignore();
                return;
            }
            break;
        case idNo:
            break;
        // Cancel, and whatever else is neither Yes nor No, leaves the window open.
        default:
            event->ignore();
            return;
        }
    }
    event->accept();
    m_closed = true;
    setAcceptDrops(false);
    if (m_fi)
        m_fi->formClosed(this);
}

} // namespace zx
