#pragma once

#include "core/connection/AppServerInfo.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TJClient;
class TJTable;

// The folder editor of both attachment dialogs: free text with the folders
// already in use to choose from.
QComboBox* MakeAttachmentFolderBox(QWidget* parent);
// Enter in the name or folder editor acts as OK (ok runs guarded), F1 shows
// the help; true when the key was taken.
bool AttachmentDialogKey(QDialog* dialog, QKeyEvent* event, const std::function<void()>& ok);

// The distinct non-empty folders of the attachment list, sorted.
QStringList AttachmentFolders(const TJTable& list);

// "Прикрепление файла": names a chosen file and stores it on the server,
// inside the row or, above the row limit, in the server's "Attachments"
// folder; on OK the list of the card has the new row.
class TfmAttachmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmAttachmentDialog(QWidget* parent = nullptr);

    // list: the card's attachments (id, name, folder, storageFileName).
    void prepare(TJClient* connection, int tableId, qint64 recordId, TJTable* list, const QString& fileName);

    // Read where a stored file is about to be sent.
    std::function<TAppServerInfo()> ServerInfo;
    std::function<bool()> ExtendedMode;

    // Stores the file and closes with OK; raises zx::Error and stays open.
    void btOkClick();
    qint64 newId() const { return m_newId; }

    QLabel* lbHint = nullptr;
    QLineEdit* edName = nullptr;
    QComboBox* cbFolder = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TJClient* m_connection = nullptr;
    int m_tableId = 0;
    qint64 m_recordId = 0;
    TJTable* m_list = nullptr;
    QString m_fileName;
    qint64 m_newId = 0;
};

} // namespace zx
