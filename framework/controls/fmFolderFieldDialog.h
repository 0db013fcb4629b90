#pragma once

#include "core/data/JTable.h"

#include <QDialog>

class QPushButton;

namespace zx {

class TFolderTreeView;

// "Выбор папки": picks a folder of a hierarchical table, or its root, and
// writes it into the id and name fields of a record.
class TfmFolderFieldDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmFolderFieldDialog(QWidget* parent = nullptr);
    ~TfmFolderFieldDialog() override;

    // Shows the chooser over the target's current record; true when the user
    // chose (the record then holds the folder, Null id for the root).
    static bool execute(TJTable* target, const QString& tableName, const QString& idField, const QString& nameField,
                        const QString& rootCaption, bool showDeleted);
    // The same for a plain id and name: folderId 0 or less is the root, and
    // the root chosen gives 0 and an empty name.
    static bool chooseFolder(const QString& tableName, const QString& rootCaption, bool showDeleted,
                             TJTransport* connection, qint64& folderId, QString& folderName);

    void setup(TJTable* target, const QString& tableName, const QString& idField, const QString& nameField,
               const QString& rootCaption, bool showDeleted);
    // Loads the folders on the target's connection and goes to the target's
    // folder; raises the server's error.
    void loadTree();
    // Writes the current folder into the target and closes with OK.
    void btOkClick();

    TJTable tbTree;
    TFolderTreeView* treeList = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TJTable* m_target = nullptr;
    QString m_tableName, m_idField, m_nameField, m_rootCaption;
    bool m_showDeleted = false;
    bool m_loaded = false;
};

} // namespace zx
