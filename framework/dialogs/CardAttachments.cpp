/*
 * Drives the attachment button of a card: a drop-down menu with one submenu per attached file, and
 * the commands behind it. Pressing the button runs buildMenu, which gets the rows through
 * ensureList and turns them into menu items; an item leads through runCommand to one of the
 * attachment...Click methods. Those that need a file's content read the row afresh with readRow
 * and write it out with writeRow, either from the row's own bytes or by a download from the
 * server. m_list is the shared state: it is filled on first need, kept in step by the commands,
 * and closed by recordChanged, which must be called when another record is loaded. Dialogs, server
 * information and the shell can be replaced through the std::function members, which are tested
 * before each default is used.
 */
#include "framework/dialogs/CardAttachments.h"

#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/fmAttachmentDialog.h"
#include "framework/dialogs/fmAttachmentProperties.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

namespace zx {

namespace {

// The ";;" between entries is the separator QFileDialog expects between name filters. The same
// list serves both choosing a file to attach and saving one.
QString fileFilters()
{
    return QStringList{Translate(QStringLiteral("Все файлы (*.*)")),
                       Translate(QStringLiteral("Изображения (*.bmp; *.gif; *.jpg; *.jpeg; *.tif; *.tiff)")),
                       Translate(QStringLiteral("Текстовые файлы (*.txt)")),
                       Translate(QStringLiteral("Файлы Microsoft Word (*.doc; *.docx; *.rtf)")),
                       Translate(QStringLiteral("Файлы Microsoft Excel (*.xls)"))}
        .join(QStringLiteral(";;"));
}

QIcon glyph(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

// The last part of a name the server sent, whatever separator it used.
QString lastPart(const QString& name)
{
    // lastIndexOf gives -1 when a separator is absent, so the larger result is the last separator
    // of either kind. For "a/b\c.txt" that is the backslash at 3 and the result is "c.txt"; a name
    // ending in a separator gives an empty string, which callers must expect.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? name : name.mid(slash + 1);
}

} // namespace

// Returns quietly unless the server is shared and the extended mode is off; then it throws, with
// kAttachmentRowLimitMb filled into the message.
void CheckAttachStorageAllowed(const TAppServerInfo& info, bool extendedMode)
{
    if (info.isSharedServer && !extendedMode)
        throw Error(TranslateFmt(
            QStringLiteral("Файлы размером более % МБ можно прикреплять только при использовании собственного сервера."),
            {kAttachmentRowLimitMb}));
}

// Same condition as CheckAttachStorageAllowed, but for files already stored. writeRow calls it
// ahead of the download, so a refusal costs no transfer.
void CheckStoredFileAccess(const TAppServerInfo& info, bool extendedMode)
{
    if (info.isSharedServer && !extendedMode)
        throw Error(TranslateFmt(
            QStringLiteral("Работа с файлами больше % МБ возможна только при использовании собственного сервера."),
            {kAttachmentRowLimitMb}));
}

// Returns the path of a file that already exists, empty, and is closed again. The caller
// overwrites it, and has to remove it if that fails.
QString AttachmentTempFileName(const QString& folder, const QString& fileName)
{
    // The folders are cut off before invalid characters are replaced; the other way round,
    // separators could turn into "_" and the whole path would become part of the name.
    QString name = ReplaceInvalidFileNameChars(lastPart(fileName), QStringLiteral("_"));
    // An empty name has nothing to build on, and "." and ".." denote folders, so these three
    // become "file".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    // Only the last extension is split off, so the number lands before it: "report.tar.gz" is
    // tried as itself, then as "report.tar1.gz", "report.tar2.gz" and so on.
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // mkpath also succeeds when the folder is already there, so this throws only if it cannot be
    // made.
    if (!QDir().mkpath(folder))
        throw Error(TranslateFmt(QStringLiteral("Не удалось создать папку \"%\"."), {folder}));
    for (int n = 0; n < 100000; ++n) {
        const QString candidate =
            QDir(folder).filePath(base + (n == 0 ? QString() : QString::number(n)) + ext);
        if (QFileInfo::exists(candidate))
            continue;
        // NewOnly makes the open fail if the file has appeared since the check above. The loop
        // then moves on to the next number instead of sharing the file. Any other failure to
        // create also uses up a number, so an unwritable folder ends in the error after the loop.
        QFile f(candidate);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
    }
    throw Error(TranslateFmt(QStringLiteral("Не удалось создать файл в папке \"%\"."), {folder}));
}

// ---- TCardAttachments ----------------------------------------------------------------

TCardAttachments::TCardAttachments(QWidget* host, TJClient* connection)
    : QObject(host), m_host(host), m_connection(connection)
{
    m_list.JClient = connection;
    m_list.TableName = QStringLiteral("tbAttachment");
    m_list.setTrackChanges(false);

    // The attach action is created once and kept in m_mnAttachFile; buildMenu recognises it by
    // that pointer and leaves it in place when it clears the rest.
    m_menu = new QMenu(host);
    m_menu->setObjectName(QStringLiteral("pmAttachment"));
    m_mnAttachFile = m_menu->addAction(Translate(QStringLiteral("Прикрепить файл...")));
    m_mnAttachFile->setObjectName(QStringLiteral("mnAttachFile"));
    connect(m_mnAttachFile, &QAction::triggered, this, [this] { Guarded([this] { attachClick(); }); });

    m_button = new QToolButton(host);
    m_button->setObjectName(QStringLiteral("mnAttachment"));
    m_button->setText(Translate(QStringLiteral("Файлы")));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Built on press, so that it always shows the list as it stands.
    connect(m_button, &QToolButton::pressed, this, [this] {
        // BeforeMenu runs ahead of buildMenu, so whatever it changes in the record is in effect
        // when the list is read. If either throws, Guarded returns false and no half-built menu
        // pops up.
        if (!Guarded([this] {
                if (BeforeMenu)
                    BeforeMenu();
                buildMenu();
            }))
            return;
        m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
}

TCardAttachments::~TCardAttachments() = default;

qint64 TCardAttachments::recordId() const
{
    return RecordId ? RecordId() : 0;
}

// Without the ServerInfo hook this asks the server on each call; nothing is cached, so callers
// keep the result in a local variable.
TAppServerInfo TCardAttachments::serverInfo() const
{
    if (ServerInfo)
        return ServerInfo();
    TAppServerInfo info;
    TSystemRequests(*m_connection).getAppServerInfo(info, 30);
    return info;
}

bool TCardAttachments::extendedMode() const
{
    if (ExtendedMode)
        return ExtendedMode();
    // The first manager that has an ExtendedMode callback decides, whatever it answers. With no
    // such manager the mode counts as off.
    for (TfmManager* manager : TfmManager::managers())
        if (manager->ExtendedMode)
            return manager->ExtendedMode();
    return false;
}

QString TCardAttachments::tempFolder() const
{
    return TempFolder.isEmpty() ? GetUserDataDir() + QStringLiteral("/Temp") : TempFolder;
}

// Closing the list is what makes ensureList load again; while it stays open, the previous record's
// rows would be shown. The button goes bold for a non-zero count, and plain when there is no
// AttachmentCount callback.
void TCardAttachments::recordChanged()
{
    m_list.close();
    setBold(AttachmentCount && AttachmentCount() != 0);
}

// Declares the same four columns as the query in ensureList, so that code reading or locating rows
// works the same for a record without attachments.
void TCardAttachments::openEmptyList()
{
    m_list.close();
    m_list.clearFields();
    m_list.addField(QStringLiteral("id"), TFieldType::Integer);
    m_list.addField(QStringLiteral("name"), TFieldType::String, 100);
    m_list.addField(QStringLiteral("folder"), TFieldType::String, 100);
    m_list.addField(QStringLiteral("storageFileName"), TFieldType::String, 300);
    m_list.open();
}

// Leaves m_list open, by one of three ways. A list already open is only sorted, without a request,
// so rows changed elsewhere appear after the next recordChanged. A closed one is queried if the
// record reports attachments, and otherwise opened empty, which spares the server a query.
void TCardAttachments::ensureList()
{
    if (m_list.active()) {
        // Rows added or renamed since loading may be out of place. buildMenu needs the rows of one
        // folder side by side, so the order of the query is restored here.
        m_list.setSortFields(QStringLiteral("folder;name"));
        return;
    }
    if (AttachmentCount && AttachmentCount() != 0) {
        m_list.clearFields();
        m_list.SQL = {QStringLiteral("select id, name, folder, storageFileName from tbAttachment where table_id = ") +
                      QString::number(TableId) + QStringLiteral(" and parent_id = ") + QString::number(recordId()) +
                      QStringLiteral(" ") + QStringLiteral("order by folder, name")};
        m_list.selectFromDB(30);
    } else {
        openEmptyList();
    }
}

// Adds a submenu named after the file, holding its four commands. The id is stored in each action
// and captured by its handler, so a command does not depend on where the cursor of m_list stands
// when it is clicked.
void TCardAttachments::addFileItem(QMenu* into, qint64 id, const QString& name)
{
    QMenu* file = into->addMenu(glyph(QStyle::SP_FileIcon), name);
    file->setObjectName(QStringLiteral("mnFile_%1").arg(id));
    // SP_CustomBase serves as the mark for "no icon". This lambda may capture by reference since
    // it is used only inside this method; the inner one outlives the call and therefore copies
    // command and id.
    auto add = [&](const QString& caption, QStyle::StandardPixmap pixmap, TAttachmentCommand command) {
        QAction* a = file->addAction(Translate(caption));
        if (pixmap != QStyle::SP_CustomBase)
            a->setIcon(glyph(pixmap));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, command, id] { runCommand(command, id); });
    };
    add(QStringLiteral("Открыть"), QStyle::SP_DialogOpenButton, TAttachmentCommand::Open);
    add(QStringLiteral("Сохранить как..."), QStyle::SP_DialogSaveButton, TAttachmentCommand::SaveAs);
    file->addSeparator();
    add(QStringLiteral("Удалить"), QStyle::SP_TrashIcon, TAttachmentCommand::Delete);
    add(QStringLiteral("Свойства"), QStyle::SP_CustomBase, TAttachmentCommand::Info);
}

void TCardAttachments::buildMenu()
{
    ensureList();
    // A copy of the action list, since removing actions changes the menu's own.
    const QList<QAction*> items = m_menu->actions();
    for (QAction* a : items) {
        if (a == m_mnAttachFile)
            continue;
        m_menu->removeAction(a);
        // Deletion is deferred because buildMenu can run from a command of these very submenus,
        // for example after a delete, while their signal is still being handled. File submenus
        // inside a folder are its children and go with it.
        if (QMenu* sub = a->menu())
            sub->deleteLater();
        else if (a->parent() == m_menu)
            a->deleteLater();
    }
    m_list.disableControls();
    // The loop below moves the cursor through the whole list, so the current row is remembered and
    // restored afterwards. An empty list has no row to mark and gets a default bookmark.
    const TBookmark keep = m_list.isEmpty() ? TBookmark() : m_list.getBookmark();
    QMenu* currentFolder = nullptr;
    bool first = true;
    for (m_list.first(); !m_list.eof(); m_list.next()) {
        const qint64 id = m_list.fieldByName(QStringLiteral("id"))->asLargeInt();
        const QString name = m_list.fieldByName(QStringLiteral("name"))->asString();
        const QString folder = m_list.fieldByName(QStringLiteral("folder"))->asString();
        // The separator is added with the first row, so a record without files shows just the
        // attach item.
        if (first)
            m_menu->addSeparator();
        first = false;
        if (folder.isEmpty()) {
            currentFolder = nullptr;
        } else if (!currentFolder || currentFolder->title() != folder) {
            currentFolder = m_menu->addMenu(glyph(QStyle::SP_DirIcon), folder);
            currentFolder->setObjectName(QStringLiteral("mnFolder"));
        }
        addFileItem(currentFolder ? currentFolder : m_menu, id, name);
    }
    if (m_list.bookmarkValid(keep))
        m_list.gotoBookmark(keep);
    m_list.enableControls();
}

// Entry point for the menu items: Guarded catches what the commands throw. Code that calls the
// commands directly has to handle their errors itself.
void TCardAttachments::runCommand(TAttachmentCommand command, qint64 id)
{
    Guarded([&] {
        switch (command) {
        case TAttachmentCommand::Open: attachmentOpenClick(id); break;
        case TAttachmentCommand::SaveAs: attachmentSaveClick(id); break;
        case TAttachmentCommand::Delete: attachmentDeleteClick(id); break;
        case TAttachmentCommand::Info: attachmentInfoClick(id); break;
        }
    });
}

bool TCardAttachments::attachClick()
{
    // An attachment row refers to its record by parent_id, so a record without an id is saved
    // first. The id is asked for again after saving, and if it is still not positive nothing is
    // attached.
    if (recordId() <= 0) {
        if (!AskYesNo(QStringLiteral("Перед добавлением файлов необходимо сохранить изменения. Сохранить карточку?")))
            return false;
        if (!SaveRecord)
            throw Error(Translate(QStringLiteral("Карточка не сохранена.")));
        SaveRecord();
        if (recordId() <= 0)
            return false;
    }
    const QString fileName = ChooseFileToAttach
                                 ? ChooseFileToAttach()
                                 : QFileDialog::getOpenFileName(m_host, QString(), QString(), fileFilters());
    if (fileName.isEmpty())
        return false;
    // Refuses empty files before the dialog opens.
    if (GetFileSize64(fileName) <= 0)
        throw Error(Translate(QStringLiteral("Файл не содержит данных .")));
    // The dialog receives a pointer to m_list, so the list has to be open for this record
    // beforehand.
    ensureList();
    TfmAttachmentDialog dialog(m_host);
    dialog.ServerInfo = [this] { return serverInfo(); };
    dialog.ExtendedMode = [this] { return extendedMode(); };
    dialog.prepare(m_connection, TableId, recordId(), &m_list, fileName);
    const bool ok = ExecAttachDialog ? ExecAttachDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return false;
    setBold(true);
    return true;
}

// Goes to the server by id because m_list holds neither fileName nor fileData. An empty result
// means the attachment was deleted after the list was loaded.
TCardAttachments::TAttachmentRow TCardAttachments::readRow(qint64 id)
{
    TJTable row;
    row.JClient = m_connection;
    row.SQL = {QStringLiteral("select * from tbAttachment where id = ") + QString::number(id)};
    row.selectFromDB(30);
    if (row.isEmpty())
        throw Error(Translate(QStringLiteral("Файл был удалён другим пользователем.")));
    TAttachmentRow out;
    out.fileName = row.fieldByName(QStringLiteral("fileName"))->asString();
    out.storageFileName = row.fieldByName(QStringLiteral("storageFileName"))->asString();
    // The bytes are taken from the row only when no stored file is named; writeRow makes the same
    // distinction.
    if (out.storageFileName.isEmpty())
        out.fileData = row.fieldByName(QStringLiteral("fileData"))->asBytes();
    return out;
}

void TCardAttachments::writeRow(const TAttachmentRow& row, const QString& target)
{
    if (!row.storageFileName.isEmpty()) {
        // The stored name is reduced to its last part before the server path is built, so folders
        // in it have no effect. The access check throws before target is touched.
        const TAppServerInfo info = serverInfo();
        CheckStoredFileAccess(info, extendedMode());
        TFileTransfer(*m_connection).downloadFile(info.attachmentPath(lastPart(row.storageFileName)), target, 30);
        return;
    }
    SaveStringToFile(target, row.fileData);
}

void TCardAttachments::fetchTo(qint64 id, const QString& target)
{
    writeRow(readRow(id), target);
}

QString TCardAttachments::attachmentOpenClick(qint64 id)
{
    // The row is read before the temporary file is created, so a deleted attachment leaves no
    // empty file behind.
    const TAttachmentRow row = readRow(id);
    const QString target = AttachmentTempFileName(tempFolder(), row.fileName);
    try {
        writeRow(row, target);
    } catch (...) {
        // The empty placeholder would take the name from the next opening.
        QFile::remove(target);
        throw;
    }
    if (OpenWithShell)
        OpenWithShell(target);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    return target;
}

bool TCardAttachments::attachmentSaveClick(qint64 id)
{
    // Reading before asking for a path means a deleted attachment is reported at once, not after
    // the user has chosen where to save.
    const TAttachmentRow row = readRow(id);
    const QString proposed = lastPart(row.fileName);
    const QString target = ChooseSaveFile ? ChooseSaveFile(proposed)
                                          : QFileDialog::getSaveFileName(m_host, QString(), proposed, fileFilters());
    if (target.isEmpty())
        return false;
    writeRow(row, target);
    return true;
}

// Returns false when the id is no longer in the list or the user declines. The server row goes
// first: if that request throws, the list and the menu still show the attachment.
bool TCardAttachments::attachmentDeleteClick(qint64 id)
{
    ensureList();
    if (!m_list.locate(QStringLiteral("id"), TJValue(id)))
        return false;
    // Both values are copied now, because deleteRecord below removes the row they come from.
    const QString name = m_list.fieldByName(QStringLiteral("name"))->asString();
    const QString stored = m_list.fieldByName(QStringLiteral("storageFileName"))->asString();
    if (!AskYesNoFmt(QStringLiteral("Удалить прикрепленный файл \"%\"?"), {name}))
        return false;
    TSystemRequests(*m_connection).deleteRec(QStringLiteral("tbAttachment"), QStringLiteral("id"), TJValue(id), 30);
    m_list.deleteRecord();
    if (!stored.isEmpty()) {
        // The row is gone already; a stored file left behind is only space.
        try {
            const TAppServerInfo info = serverInfo();
            // On a shared server no request to delete the file is made. An Error raised here
            // becomes a warning and the command still returns true, since the attachment itself is
            // already gone.
            if (!info.isSharedServer)
                TSystemRequests(*m_connection).deleteServerFile(info.attachmentPath(lastPart(stored)), 30);
        } catch (const Error& e) {
            ShowWarning(e.message());
        }
    }
    if (m_list.isEmpty())
        setBold(false);
    buildMenu();
    return true;
}

bool TCardAttachments::attachmentInfoClick(qint64 id)
{
    ensureList();
    if (!m_list.locate(QStringLiteral("id"), TJValue(id)))
        throw Error(QStringLiteral("Record not found (TfmCard.attachmentInfoClick)."));
    TfmAttachmentProperties dialog(m_host);
    dialog.prepare(m_connection, id, &m_list);
    const bool ok = ExecPropertiesDialog ? ExecPropertiesDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return false;
    // The dialog worked with the same list and may have moved the cursor, so the row is located
    // again before it is changed.
    if (!m_list.locate(QStringLiteral("id"), TJValue(id)))
        return false;
    TField* name = m_list.fieldByName(QStringLiteral("name"));
    TField* folder = m_list.fieldByName(QStringLiteral("folder"));
    // Nothing is edited or rebuilt when name and folder are as before, yet the result is still
    // true. An empty folder is written as a default TJValue, not as an empty string.
    if (name->asString() != dialog.name() || folder->asString() != dialog.folder()) {
        m_list.edit();
        name->setValue(TJValue(dialog.name()));
        folder->setValue(dialog.folder().isEmpty() ? TJValue() : TJValue(dialog.folder()));
        m_list.post();
        buildMenu();
    }
    return true;
}

bool TCardAttachments::isBold() const
{
    return m_button->font().bold();
}

void TCardAttachments::setBold(bool bold)
{
    // Leaves early when nothing changes, which avoids toggling the button needlessly.
    if (isBold() == bold)
        return;
    QFont f = m_button->font();
    f.setBold(bold);
    m_button->setFont(f);
    refreshAttachmentButton();
}

void TCardAttachments::refreshAttachmentButton()
{
    // The original state is remembered and put back, so a disabled button stays disabled.
    const bool enabled = m_button->isEnabled();
    m_button->setEnabled(!enabled);
    m_button->setEnabled(enabled);
    m_button->update();
}

} // namespace zx
