#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;
class QPushButton;
class QTableWidget;

namespace zx {

class TJTable;

// The files of a support message being written: a grid over the message's
// attachment rows and what the buttons do with them. Limits hold per file and
// for the whole message.
class TfrBugTrackerAttachments : public QWidget {
    Q_OBJECT
public:
    // attachments: the open detail table (fileName, fileExt, fileSize,
    // fileData) the rows go to.
    TfrBugTrackerAttachments(TJTable& attachments, QWidget* parent = nullptr);

    // Each chosen file must exist and the files together stay within the
    // limits; then they become rows, or, on a refusal, none does.
    void attachFiles(const QStringList& paths);
    // Dropped files: those that exist, under the same limits.
    void attachDropped(const QList<QUrl>& urls);
    // "Вставить картинку" from what the clipboard holds.
    void pastePicture(const QMimeData* data);
    // "Открыть": the current file written anew into the downloads folder and
    // opened there; returns its path.
    QString openCurrent();
    // "Сохранить": the current file into a file the user chooses.
    void saveCurrent();
    // "Удалить": after the question.
    void deleteCurrent();

    int count() const;
    qint64 attachedBytes() const;
    // Makes the grid again from the table.
    void refresh();

    QTableWidget* grid() const { return m_grid; }
    QPushButton* btAttach() const { return m_btAttach; }
    QPushButton* btPaste() const { return m_btPaste; }
    QPushButton* btOpen() const { return m_btOpen; }
    QPushButton* btDelete() const { return m_btDelete; }
    QPushButton* btSave() const { return m_btSave; }

    // Where the user is asked and the desktop acts; tests answer them.
    std::function<QStringList()> ChooseFiles;
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    std::function<void(const QString& path)> OpenFile;
    std::function<const QMimeData*()> Clipboard;
    // Told after every change of the rows.
    std::function<void()> Changed;

private:
    bool locateRow(int row) const;
    void addRow(const QString& name, const QString& ext, const QByteArray& bytes);

    TJTable& m_table;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_btAttach = nullptr;
    QPushButton* m_btPaste = nullptr;
    QPushButton* m_btOpen = nullptr;
    QPushButton* m_btDelete = nullptr;
    QPushButton* m_btSave = nullptr;
    QList<qint64> m_ids;
};

} // namespace zx
