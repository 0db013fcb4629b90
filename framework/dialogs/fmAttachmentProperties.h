#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TJClient;
class TJTable;

// "Прикрепленный файл": shows one attachment and edits its name and folder.
class TfmAttachmentProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmAttachmentProperties(QWidget* parent = nullptr);

    void prepare(TJClient* connection, qint64 id, TJTable* list);
    // Reads the row; false (after the message) when it is gone.
    bool load();
    // Saves a changed name or folder and closes with OK; raises zx::Error.
    void btOkClick();

    QString name() const;
    QString folder() const;

    QLineEdit* edName = nullptr;
    QComboBox* cbFolder = nullptr;
    QLabel* lbFileName = nullptr;
    QLabel* lbFileDt = nullptr;
    QLabel* lbFileSize = nullptr;
    QLabel* lbInsDt = nullptr;
    QLabel* lbInsUser = nullptr;
    QLabel* lbUpdDt = nullptr;
    QLabel* lbUpdUser = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TJClient* m_connection = nullptr;
    qint64 m_id = 0;
    TJTable* m_list = nullptr;
    QString m_loadedName, m_loadedFolder;
    bool m_loaded = false;
};

} // namespace zx
