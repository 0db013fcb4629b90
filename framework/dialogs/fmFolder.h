#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TButtonEdit;
class TCustomAccessValidator;

// Creates or renames one folder of a hierarchical table straight on the
// server, and sets its parent folder.
class TfmFolder : public QDialog {
    Q_OBJECT
public:
    explicit TfmFolder(QWidget* parent = nullptr);
    ~TfmFolder() override;

    // folderId empty, 0 or less creates a folder (under parentId when that is
    // above 0), else edits that folder. caption: the calling list's, for the
    // folder chooser. validator: the rights check of the post, prepared by the
    // caller (may be null). True when the folder was saved on the server.
    // Raises "Запись удалена." when the folder to edit is gone.
    static bool execute(TJTransport* connection, const QString& tableName, const QString& folderId,
                        const QString& caption, const QString& parentId, const QString& parentName,
                        TCustomAccessValidator* validator);

    // Everything execute does before showing the dialog.
    void prepare(TJTransport* connection, const QString& tableName, const QString& folderId, const QString& caption,
                 const QString& parentId, const QString& parentName, TCustomAccessValidator* validator);
    // Sends a changed folder to the server; raises "Введите наименование
    // папки." for an empty name and the server's or the rights checker's
    // refusal, keeping what the user typed.
    void save();
    // The table holds something the server has not seen yet.
    bool hasChanges() const;

    void btOkClick();
    // 0 chooses the parent folder, 1 clears it.
    void edParentButtonClick(int button);

    TJTable table;
    QLabel* lbTop = nullptr;
    QLineEdit* edName = nullptr;
    TButtonEdit* edParent = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    bool saved = false;

public slots:
    // Cancel, Esc and the window's close button: unsaved changes are offered
    // for saving first.
    void reject() override;

private:
    void editRow();
    void showRecord();
    void nameEdited(const QString& text);
    void checkParent();

    TSelection m_selection;
    QString m_tableName;
    QString m_caption;
    qint64 m_folderId = 0;
    TCustomAccessValidator* m_validator = nullptr;
};

} // namespace zx
