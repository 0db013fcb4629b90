#pragma once

#include "core/data/JTable.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zx {

class TFmInterface;
class TJTransport;
class TfrBugTrackerAttachments;
struct TBugTrackerInfo;

// The message tables of a support request window: the message on the
// support connection and its files as its detail, posted in one request.
struct TBugTrackerMessageTables {
    TJTable tbMessage;
    TJTable tbAttachment;
    explicit TBugTrackerMessageTables(TJTransport& support);
    // Both opened empty, in one batch, with a new message row begun.
    void open();
    // Posts the message begun (text by the user, or by the desk's staff
    // never: a customer's message is incoming) with its files.
    qint64 post(qint64 taskId, const QString& text, const QString& userId);
};

// "Bug Tracker: новая заявка": the subject, type, priority, privacy, the
// first message and its files. Saving makes the request once, then its first
// message with the files in one post.
class TfmBugTrackerCardNew : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmBugTrackerCardNew";

    TfmBugTrackerCardNew(TFmInterface* fi, TJTransport& support, TBugTrackerInfo& info, QWidget* parent = nullptr);
    ~TfmBugTrackerCardNew() override;

    static void registerFormClass();
    static void unregisterFormClass();

    // OK and Yes on closing: false when refused or failed (shown), the
    // window then stays.
    bool save();
    // OK: saves, then closes.
    void ok();

    QLineEdit* edName() const { return m_edName; }
    QComboBox* cbType() const { return m_cbType; }
    QComboBox* cbPriority() const { return m_cbPriority; }
    QCheckBox* cbPrivate() const { return m_cbPrivate; }
    QPlainTextEdit* edMessage() const { return m_edMessage; }
    TfrBugTrackerAttachments* attachments() const { return m_attachments; }
    qint64 requestId() const { return m_requestId; }
    bool saved() const { return m_saved; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void saveSteps();
    void layoutAttachments();

    TFmInterface* m_fi;
    TJTransport& m_support;
    TBugTrackerInfo& m_info;
    TBugTrackerMessageTables m_tables;
    QLineEdit* m_edName = nullptr;
    QComboBox* m_cbType = nullptr;
    QComboBox* m_cbPriority = nullptr;
    QCheckBox* m_cbPrivate = nullptr;
    QPlainTextEdit* m_edMessage = nullptr;
    TfrBugTrackerAttachments* m_attachments = nullptr;
    QPushButton* m_btOk = nullptr;
    QPushButton* m_btCancel = nullptr;
    qint64 m_requestId = 0;
    bool m_saved = false;
    bool m_positionLoaded = false;
    bool m_closed = false;
};

} // namespace zx
