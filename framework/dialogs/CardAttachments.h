#pragma once

#include "core/connection/AppServerInfo.h"
#include "core/data/JTable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace zx {

class TJClient;
class TfmAttachmentDialog;
class TfmAttachmentProperties;

// Files up to this size travel inside the tbAttachment row; larger ones are
// kept in the server's "Attachments" folder. A file of exactly this size
// still goes into the row.
constexpr qint64 kAttachmentRowLimit = 0xA00000;
// What the refusals on a shared server name in place of "%".
constexpr int kAttachmentRowLimitMb = 10;

inline bool AttachmentGoesToStorage(qint64 size)
{
    return size > kAttachmentRowLimit;
}

// The refusals of stored files on a server several customers share, unless
// the extended mode is on.
void CheckAttachStorageAllowed(const TAppServerInfo& info, bool extendedMode);
void CheckStoredFileAccess(const TAppServerInfo& info, bool extendedMode);

// The first free "<folder>/<base><suffix>.<ext>" with the suffix empty, then
// 1, 2, ...; the file is created empty and exclusively, so two openings at
// once never share a copy. Only the last part of fileName counts, with the
// characters a file name cannot hold replaced: the name comes from the
// server and must not lead out of the folder.
QString AttachmentTempFileName(const QString& folder, const QString& fileName);

// The ids the attachment commands of a menu item carry.
enum class TAttachmentCommand { Open, SaveAs, Delete, Info };

// The "Файлы" menu and its commands for one record of a card: the card (or
// any window that edits a record) embeds one, hands it the button to drive
// and tells it its record. Requests go over the card's connection.
class TCardAttachments : public QObject {
    Q_OBJECT
public:
    // host: the window over which dialogs and questions appear.
    TCardAttachments(QWidget* host, TJClient* connection);
    ~TCardAttachments() override;

    // ---- What the card tells.
    // The schema id of the card's update table.
    int TableId = 0;
    // The record's "id"; 0 or less while it is not saved.
    std::function<qint64()> RecordId;
    // The record's "attachment_count".
    std::function<int()> AttachmentCount;
    // Saves the card with reload; a failure raises. Without it an unsaved
    // record cannot take files.
    std::function<void()> SaveRecord;

    // ---- Seams, each with the program's behaviour by default.
    std::function<TAppServerInfo()> ServerInfo;   // request 4
    std::function<bool()> ExtendedMode;           // the form manager's
    std::function<QString()> ChooseFileToAttach;  // empty: cancelled
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    std::function<void(const QString& path)> OpenWithShell;
    std::function<bool(TfmAttachmentDialog&)> ExecAttachDialog;
    std::function<bool(TfmAttachmentProperties&)> ExecPropertiesDialog;
    // Runs before the menu is built on a press of the button (the card posts
    // its pending edit there); an error stops the menu.
    std::function<void()> BeforeMenu;
    // Where temporary copies go: <per-user folder>/Temp by default.
    QString TempFolder;

    // The "Файлы" button: a drop-down whose menu is rebuilt on each press.
    QToolButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    QAction* attachAction() const { return m_mnAttachFile; }

    // The record changed (another record loaded): the list is read anew
    // when the menu is next built, and the button follows the count.
    void recordChanged();

    // Loads the list (or sorts what is held) and rebuilds the menu below
    // the fixed first item.
    void buildMenu();
    // "Прикрепить файл..."; false when nothing was attached.
    bool attachClick();
    // The commands of one attachment; they raise zx::Error.
    QString attachmentOpenClick(qint64 id); // the temporary copy opened
    bool attachmentSaveClick(qint64 id);
    bool attachmentDeleteClick(qint64 id);
    bool attachmentInfoClick(qint64 id);

    // Fetches the attachment's bytes into target (request 46 for a stored
    // file); raises "Файл был удалён другим пользователем." when the row is gone.
    void fetchTo(qint64 id, const QString& target);

    bool isBold() const;
    void setBold(bool bold);
    // Disables and enables the button so that a new font is drawn.
    void refreshAttachmentButton();

    // The record's attachments: id, name, folder, storageFileName. Rows added
    // to it never make the card count as changed.
    TJTable& list() { return m_list; }
    TJClient* connection() const { return m_connection; }
    QWidget* host() const { return m_host; }

private:
    struct TAttachmentRow {
        QString fileName;
        QString storageFileName;
        QByteArray fileData;
    };
    // The whole row, read once per command.
    TAttachmentRow readRow(qint64 id);
    void writeRow(const TAttachmentRow& row, const QString& target);
    void ensureList();
    void openEmptyList();
    void addFileItem(QMenu* into, qint64 id, const QString& name);
    void runCommand(TAttachmentCommand command, qint64 id);
    TAppServerInfo serverInfo() const;
    bool extendedMode() const;
    qint64 recordId() const;
    QString tempFolder() const;

    QPointer<QWidget> m_host;
    TJClient* m_connection;
    TJTable m_list;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_mnAttachFile = nullptr;
};

} // namespace zx
