#pragma once

#include "core/data/JTable.h"
#include "tasks/provider/fmBugTrackerCardNew.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace zx {

class TFmInterface;
class TJTransport;
class TfrBugTrackerAttachments;
struct TBugTrackerInfo;

// The card of one support request: its fields, its messages in order with
// their authors and files, and a new message with files sent to the desk.
// Only requests the list would show this person are shown.
class TfmBugTrackerCard : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmBugTrackerCard";

    TfmBugTrackerCard(TFmInterface* fi, TJTransport& support, TBugTrackerInfo& info, qint64 taskId,
                      QWidget* parent = nullptr);
    ~TfmBugTrackerCard() override;

    static void registerFormClass();
    static void unregisterFormClass();

    // The request, its messages and its files in one batch.
    void load();
    // "Отправить": the new message and its files in one post; the person
    // registers first while unknown. False when refused (shown).
    bool send();
    // The bytes of one of the request's files (a row of the files grid).
    QByteArray fileBytes(int row);
    // "Открыть" and "Сохранить" of the request's files; return the path written.
    QString openFile(int row);
    QString saveFile(int row);

    QLabel* lbName() const { return m_lbName; }
    QLabel* lbType() const { return m_lbType; }
    QLabel* lbPriority() const { return m_lbPriority; }
    QLabel* lbStatus() const { return m_lbStatus; }
    QCheckBox* cbPrivate() const { return m_cbPrivate; }
    QTextBrowser* messages() const { return m_messages; }
    QTableWidget* files() const { return m_files; }
    QPlainTextEdit* edMessage() const { return m_edMessage; }
    TfrBugTrackerAttachments* attachments() const { return m_attachments; }
    TJTable& messageTable() { return m_tbMessages; }
    qint64 taskId() const { return m_taskId; }

    // Where the user is asked and the desktop acts; tests answer them.
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    std::function<void(const QString& path)> OpenFile;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sendSteps();

    TFmInterface* m_fi;
    TJTransport& m_support;
    TBugTrackerInfo& m_info;
    qint64 m_taskId;
    TJTable m_tbTask;
    TJTable m_tbMessages;
    TJTable m_tbFiles;
    TBugTrackerMessageTables m_tables;
    QLabel* m_lbName = nullptr;
    QLabel* m_lbType = nullptr;
    QLabel* m_lbPriority = nullptr;
    QLabel* m_lbStatus = nullptr;
    QCheckBox* m_cbPrivate = nullptr;
    QTextBrowser* m_messages = nullptr;
    QTableWidget* m_files = nullptr;
    QPlainTextEdit* m_edMessage = nullptr;
    TfrBugTrackerAttachments* m_attachments = nullptr;
    bool m_positionLoaded = false;
    bool m_closed = false;
};

} // namespace zx
